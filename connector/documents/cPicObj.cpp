// cPicObj: the member table, construction with the log, Init and the file-name scheme.
#include "connector/documents/cPicObj.h"

#include <string_view>

#include "connector/data/cDAL.h"
#include "connector/data/cDBIni.h"
#include "connector/util/cUtil.h"
#include "platform/automation/DateFunctions.h"
#include "platform/os/LogFile.h"
#include "platform/os/TempFolder.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cPicObj::classInfo() const {
    static const ClassInfo info(
        "cPicObj", {
                       propGet("odal", &cPicObj::odal),
                       propSet("odal", &cPicObj::setOdal),
                       method("Init", &cPicObj::Init, {"", Variant::nothing(), Variant::nothing()}),
                       method("MakeFileName", &cPicObj::MakeFileName),
                       propGet("PicPath", &cPicObj::PicPath),
                       propGet("PicTerm", &cPicObj::PicTerm),
                       propGet("CMAXPICTYPE", &cPicObj::CMAXPICTYPE),
                       propGet("CMAXINDEX", &cPicObj::CMAXINDEX),
                       propGet("TypeNames", &cPicObj::TypeNames),
                       method("MakeWindowsFileName", &cPicObj::MakeWindowsFileName),
                   });
    return info;
}

namespace {

// Every picture object restarts the one log of the user, so the log holds the work since the
// newest object was made. A log that cannot be written is simply not written.
void startLog() {
    try {
        os::restartLog(os::tempFolder() + "PicObj.log", "START " + Variant::date(Now()).toString() + "\r\n");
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
                                  std::string& strPicExt) {
    strPicName = MakeWindowsFileName(strPicName);
    strPicExt = MakeWindowsFileName(strPicExt);
    if (lngPicType < PT_SHORT || lngPicType > PT_ONLINE) return "";
    std::string name = picPath_ + "\\" + picTerm_ + "-" + typeNames_[static_cast<size_t>(lngPicType)];
    if (lngPicType != PT_SHORT) name += std::to_string(lngPicIndex);
    name += "#" + strPicName + "." + strPicExt;
    return collapseDoubledSeparators(name);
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

void cPicObj::setFolder(std::string picPath, std::string picTerm) {
    picPath_ = std::move(picPath);
    picTerm_ = std::move(picTerm);
}

}  // namespace kx::connector
