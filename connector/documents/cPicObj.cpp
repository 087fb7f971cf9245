// cPicObj: the member table, construction with the log, Init and the file-name scheme.
#include "connector/documents/cPicObj.h"

#include <string_view>

#include "connector/data/cDAL.h"
#include "connector/data/cDBIni.h"
#include "connector/documents/cPicObjSupport.h"
#include "connector/util/cUtil.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/LogFile.h"
#include "platform/os/Path.h"
#include "platform/os/TempFolder.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"
#include "platform/text/VisibleText.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cPicObj::classInfo() const {
    static const ClassInfo info(
        "cPicObj",
        {
            propGet("odal", &cPicObj::odal),
            propSet("odal", &cPicObj::setOdal),
            method("Init", &cPicObj::Init, {"", Variant::nothing(), Variant::nothing()}),
            method("Clone", &cPicObj::Clone),
            method("OpenDir", &cPicObj::OpenDir),
            method("CloseDir", &cPicObj::CloseDir),
            propGet("list", &cPicObj::list),
            method("ListCount", &cPicObj::ListCount),
            method("List_FileNameAndPath", &cPicObj::List_FileNameAndPath),
            method("List_FileCopy", &cPicObj::List_FileCopy),
            method("List_FileMove", &cPicObj::List_FileMove),
            method("List_FileStartDoc", &cPicObj::List_FileStartDoc),
            method("List_FileExists", &cPicObj::List_FileExists),
            propGet("ListIndex", &cPicObj::ListIndex),
            propLet("ListIndex", &cPicObj::setListIndex),
            method("MakeFileName", &cPicObj::MakeFileName),
            method("Reset", &cPicObj::Reset),
            method("ExtractPicNameAndExt", &cPicObj::ExtractPicNameAndExt),
            method("IsPicExt", &cPicObj::IsPicExt),
            method("List_FindMaxPicIndex", &cPicObj::List_FindMaxPicIndex),
            method("FindFileNameAndExt", &cPicObj::FindFileNameAndExt),
            method("List_FindByType", &cPicObj::List_FindByType),
            method("List_Find", &cPicObj::List_Find),
            propGet("PicPath", &cPicObj::PicPath),
            propGet("PicFullPath", &cPicObj::PicFullPath),
            propGet("PicTerm", &cPicObj::PicTerm),
            propGet("CMAXPICTYPE", &cPicObj::CMAXPICTYPE),
            propGet("CMAXINDEX", &cPicObj::CMAXINDEX),
            propGet("TypeNames", &cPicObj::TypeNames),
            propGet("PicTermName", &cPicObj::PicTermName),
            propGet("PicTermPath", &cPicObj::PicTermPath),
            method("MakeWindowsFileName", &cPicObj::MakeWindowsFileName),
            method("SplitFileName_PicType", &cPicObj::SplitFileName_PicType),
            method("SplitFileName_PicIndex", &cPicObj::SplitFileName_PicIndex),
            method("SplitFileName_PicName", &cPicObj::SplitFileName_PicName),
            method("SplitFileName_PicNameAndExt", &cPicObj::SplitFileName_PicNameAndExt),
            method("SplitFileName_PicExt", &cPicObj::SplitFileName_PicExt),
            method("SplitFileName", &cPicObj::SplitFileName),
            method("List_CanMoveUp", &cPicObj::List_CanMoveUp),
            method("List_CanMoveDown", &cPicObj::List_CanMoveDown),
            method("List_MoveUp", &cPicObj::List_MoveUp),
            method("List_MoveDown", &cPicObj::List_MoveDown),
            method("List_Add", &cPicObj::List_Add),
            method("List_AddFile", &cPicObj::List_AddFile),
            method("List_AddOnlineFile", &cPicObj::List_AddOnlineFile),
            method("List_Delete", &cPicObj::List_Delete),
            method("List_NewPicDlg", &cPicObj::List_NewPicDlg),
            method("List_NewOnlinePicDlg", &cPicObj::List_NewOnlinePicDlg),
            method("List_NewDocDlg", &cPicObj::List_NewDocDlg),
            method("List_SaveAsDlg", &cPicObj::List_SaveAsDlg),
            method("List_RenameDialog", &cPicObj::List_RenameDialog),
            method("List_OptionsDialog", &cPicObj::List_OptionsDialog),
        });
    return info;
}

namespace {

std::string documentLogPath() {
    return os::tempFolder() + "PicObj.log";
}

// Every picture object restarts the one log of the user, so the log holds the work since the
// newest object was made. A log that cannot be written is simply not written.
void startLog() {
    try {
        os::restartLog(documentLogPath(), "START " + pics::timeText() + "\r\n");
    } catch (...) {
    }
}

// Every "\\" replaced by "\" in one pass from the left (three in a row become two).
std::string collapseDoubledSeparators(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    }
    return out;
}

}  // namespace

namespace pics {

std::string timeText() {
    return Variant::date(Now()).toString();
}

std::string lastComponent(const std::string& path) {
    return std::string(os::fileNamePart(path));
}

std::string translate(cUtil& util, const std::string& text) {
    return Dispatch(util.LanguagePack()).call("TranslateString", {Variant(text)}).toString();
}

std::string translate(cUtil& util, const std::string& text, const std::string& value) {
    std::string out = Dispatch(util.LanguagePack()).call("TranslateString", {Variant(text), Variant(value)}).toString();
    for (size_t at = out.find("%1"); at != std::string::npos; at = out.find("%1", at + value.size()))
        out.replace(at, 2, value);
    return out;
}

void writeDocumentLog(const std::string& line) {
    try {
        // Names in it come from disk: their control characters are written as in $'...', so that
        // reading the log (cat) runs no escape sequence of a file name. The NULs that part the
        // names of a multiple choice stay as the dialog gives them: they act on no terminal.
        std::string shown;
        for (size_t at = 0;;) {
            const size_t nul = line.find('\0', at);
            shown += text::visibleControls(line.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
            if (nul == std::string::npos) break;
            shown += '\0';
            at = nul + 1;
        }
        os::appendLogLine(documentLogPath(), shown);
    } catch (...) {
    }
}

}  // namespace pics

cPicObj::cPicObj() : odal_(make<cDAL>()), util_(make<cUtil>()) {
    startLog();
}

cPicObj::~cPicObj() = default;

Ptr<cDAL> cPicObj::odal() const {
    return odal_;
}

void cPicObj::setOdal(Ptr<cDAL> value) {
    odal_ = std::move(value);
}

void cPicObj::Init(const std::string& strConnect, std::string& strKXPath, Ptr<cDBIni>& oDBIni,
                   ObjectPtr& oCommonDialog) {
    connect_ = strConnect;
    installPath_ = strKXPath;
    dbIni_ = oDBIni;
    commonDialog_ = oCommonDialog;
    if (!odal_) throw AutomationError::runtime(91);
    auto rs = odal_->GetRecordset(strConnect, "SELECT * FROM Std", ado::adLockReadOnly, true);
    if (!rs) throw AutomationError::runtime(91);
    auto fields = rs->Fields();
    Variant kurz = fields->Item(Variant("MMDateiKurz"))->Value();
    Variant lang = fields->Item(Variant("MMDateiLang"))->Value();
    typeNames_[PT_SHORT] = util_->k(kurz).toString();
    typeNames_[PT_LONG] = util_->k(lang).toString();
}

std::string cPicObj::MakeFileName(int32_t lngPicType, int32_t lngPicIndex, std::string& strPicName,
                                  std::string& strPicExt) const {
    strPicName = MakeWindowsFileName(strPicName);
    strPicExt = MakeWindowsFileName(strPicExt);
    if (lngPicType < PT_SHORT || lngPicType > PT_ONLINE) return "";
    std::string name = picPath_ + "\\" + picTerm_ + "-" + typeNames_[static_cast<size_t>(lngPicType)];
    if (lngPicType != PT_SHORT) name += std::to_string(lngPicIndex);
    name += "#" + strPicName + "." + strPicExt;
    return collapseDoubledSeparators(name);
}

std::string cPicObj::ExtractPicNameAndExt(const std::string& strFileName) const {
    if (const size_t hash = strFileName.find('#'); hash != std::string::npos)
        return strFileName.substr(hash + 1);
    return pics::lastComponent(strFileName);
}

bool cPicObj::IsPicExt(const std::string& strFileName) {
    std::string fallback = "*.jpg";
    const std::string filter = util_->IniGet("PicObj", "PicFilter", fallback, installPath_ + "kexaro.ini");
    const std::string wanted = "." + text::upper(util_->GetFileExtender(strFileName)) + ";";
    return (text::upper(filter) + ";").find(wanted) != std::string::npos;
}

std::string cPicObj::TypeNames(int32_t lngIdx) const {
    if (lngIdx < PT_SHORT || lngIdx > PT_ONLINE) return "";
    return typeNames_[static_cast<size_t>(lngIdx)];
}

std::string cPicObj::MakeWindowsFileName(const std::string& strName) const {
    static constexpr std::string_view kRemoved = "<>?[]:*\\.#";
    std::string out;
    out.reserve(strName.size());
    for (char c : strName)
        if (kRemoved.find(c) == std::string_view::npos) out += c;
    return out;
}

bool cPicObj::SplitFileName(const std::string& strFileName, int32_t& lngPicType, int32_t& lngPicIndex,
                            std::string& strTermName, std::string& strPicName, std::string& strPicExt) const {
    lngPicType = -1;
    lngPicIndex = -1;
    strTermName.clear();
    strPicName.clear();
    try {
        const std::string name = pics::lastComponent(strFileName);
        const size_t hash = name.find('#');
        if (hash == std::string::npos) return false;
        const std::string titleAndExt = name.substr(hash + 1);
        strPicExt = util_->GetFileExtender(titleAndExt);
        strPicName = util_->GetFileNameOhneExtender(titleAndExt);

        const std::string head = name.substr(0, hash);
        const size_t dash = head.find('-');
        if (dash == std::string::npos) return false;
        strTermName = head.substr(0, dash);
        const std::string typeAndIndex = head.substr(dash + 1);
        const std::string folded = text::fold(typeAndIndex);
        for (int32_t type = PT_SHORT; type <= PT_ONLINE; ++type) {
            const std::string prefix = text::fold(typeNames_[static_cast<size_t>(type)]);
            if (folded.compare(0, prefix.size(), prefix) != 0) continue;
            int32_t index = 1;
            if (type != PT_SHORT) {
                // Folding keeps the length in characters, not necessarily in bytes: cut the rest
                // by characters of the original text.
                const std::string rest =
                    text::mid(typeAndIndex, text::len(typeNames_[static_cast<size_t>(type)]) + 1);
                const std::string trimmed = text::trim(rest);
                if (trimmed.empty()) return false;
                // BASIC's CInt: a number text in the regional form, rounded half to even, 16 bits.
                index = Variant(trimmed).toInteger();
            }
            lngPicType = type;
            lngPicIndex = index;
            return true;
        }
        return false;
    } catch (...) {
        // A rest that is no number (or too large) leaves kind and index at -1.
        return false;
    }
}

int32_t cPicObj::SplitFileName_PicType(const std::string& strFileName) const {
    int32_t type, index;
    std::string term, name, ext;
    return SplitFileName(strFileName, type, index, term, name, ext) ? type : -1;
}

int32_t cPicObj::SplitFileName_PicIndex(const std::string& strFileName) const {
    int32_t type, index;
    std::string term, name, ext;
    return SplitFileName(strFileName, type, index, term, name, ext) ? index : -1;
}

std::string cPicObj::SplitFileName_PicName(const std::string& strFileName) const {
    int32_t type, index;
    std::string term, name, ext;
    return SplitFileName(strFileName, type, index, term, name, ext) ? name : "";
}

std::string cPicObj::SplitFileName_PicNameAndExt(const std::string& strFileName) const {
    int32_t type, index;
    std::string term, name, ext;
    return SplitFileName(strFileName, type, index, term, name, ext) ? name + "." + ext : "";
}

std::string cPicObj::SplitFileName_PicExt(const std::string& strFileName) const {
    int32_t type, index;
    std::string term, name, ext;
    return SplitFileName(strFileName, type, index, term, name, ext) ? ext : "";
}

}  // namespace kx::connector
