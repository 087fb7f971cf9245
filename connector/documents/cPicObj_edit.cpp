// cPicObj: editing the record's files: copy, move, open, delete, add at the next free place and
// renumber by swapping names with the neighbour.
#include <algorithm>

#include "connector/documents/cPicObj.h"
#include "connector/documents/cPicObjSupport.h"
#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/text/Unicode.h"
#include "platform/text/VisibleText.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

std::string describe(const std::exception& e) {
    if (const auto* a = dynamic_cast<const AutomationError*>(&e)) return a->description();
    return e.what();
}

// A wildcard in either name would turn the operation into one on every matching file.
void refuseWildcards(const std::string& source, const std::string& dest) {
    if (os::hasWildcards(os::fileNamePart(source)) || os::hasWildcards(os::fileNamePart(dest)))
        throw AutomationError::runtime(52);
}

}  // namespace

bool pics::fileExistsQuietly(const std::string& path) {
    try {
        return os::fileExists(path);
    } catch (const AutomationError&) {
        return false;  // an unmapped drive or share holds no file
    }
}

// The hook after a file was created or renamed; nothing to do on this platform.
static void afterFileChange(const std::string&) {}

bool cPicObj::fileMove(const std::string& source, const std::string& dest, bool replace, bool respell) const {
    pics::writeDocumentLog(pics::timeText() + " FileMove '" + pics::shownPath(source) + "', '" +
                           pics::shownPath(dest) + "'");
    try {
        if (respell ? dest != source : !text::equalsNoCase(dest, source)) {
            if (dest.empty() || source.empty()) return false;
            refuseWildcards(source, dest);
            if (replace)
                os::replaceFile(source, dest);
            else
                os::moveFile(source, dest);
            pics::writeDocumentLog(pics::timeText() + " FileMove OK");
        }
        afterFileChange(dest);
        return true;
    } catch (const std::exception& e) {
        failure_ = describe(e);
        pics::writeDocumentLog(pics::timeText() + " FileMove ERROR: " + failure_);
        return false;
    }
}

bool cPicObj::fileCopy(const std::string& source, const std::string& dest) const {
    pics::writeDocumentLog(pics::timeText() + " FileCopy '" + pics::shownPath(source) + "', '" +
                           pics::shownPath(dest) + "'");
    try {
        if (!text::equalsNoCase(dest, source)) {
            if (dest.empty() || source.empty()) return false;
            refuseWildcards(source, dest);
            os::copyFile(source, dest, true);
            pics::writeDocumentLog(pics::timeText() + " FileCopy OK");
        }
        afterFileChange(dest);
        return true;
    } catch (const std::exception& e) {
        failure_ = describe(e);
        pics::writeDocumentLog(pics::timeText() + " FileCopy ERROR: " + failure_);
        return false;
    }
}

bool cPicObj::exchangeFiles(const MovePlan& p) const {
    pics::writeDocumentLog(pics::timeText() + " ExchangeFiles START");
    bool ok = true;
    if (text::equalsNoCase(p.neighbourOld, p.itemNew)) {
        // Same title and extension: the entry's new name is the neighbour's current one, so both
        // go through temporary names. A failed step takes back the steps before it, so no file is
        // left under a temporary name.
        if (!text::equalsNoCase(p.itemOld, p.neighbourOld)) {
            const std::string tp1 = util_->GetTempFile("tp1");
            const std::string tp2 = util_->GetTempFile("tp2");
            if (!fileMove(p.itemOld, tp1)) {
                ok = false;
            } else if (!fileMove(p.neighbourOld, tp2)) {
                fileMove(tp1, p.itemOld);
                ok = false;
            } else if (!fileMove(tp1, p.itemNew)) {
                fileMove(tp2, p.neighbourOld);
                fileMove(tp1, p.itemOld);
                ok = false;
            } else if (!fileMove(tp2, p.neighbourNew)) {
                fileMove(p.itemNew, tp1);
                fileMove(tp2, p.neighbourOld);
                fileMove(tp1, p.itemOld);
                ok = false;
            }
        }
    } else if (!fileMove(p.itemOld, p.itemNew)) {
        ok = false;
    } else if (!fileMove(p.neighbourOld, p.neighbourNew)) {
        // Without a neighbour both paths are "" and the move succeeds; a failing neighbour move
        // puts the entry back, so the two slots never end up holding a half-made swap.
        fileMove(p.itemNew, p.itemOld);
        ok = false;
    }
    pics::writeDocumentLog(pics::timeText() + " ExchangeFiles OK");
    return ok;
}

bool cPicObj::getMoveFiles(int32_t lngListIndex, bool up, MovePlan& plan) const {
    plan = {};
    if (lngListIndex < 0 || lngListIndex >= ListCount()) return false;
    plan.itemOld = List_FileNameAndPath(lngListIndex);
    int32_t type = -1, index = -1;
    std::string term, title, ext;
    if (!SplitFileName(plan.itemOld, type, index, term, title, ext) || type == PT_SHORT) return false;
    const int32_t target = up ? index + 1 : index - 1;
    if (target < 1 || target > CMAXINDEX()) return false;
    plan.itemNew = MakeFileName(type, target, title, ext);
    if (!inRecordFolder(plan.itemNew) || !pics::addressableName(os::fileNamePart(plan.itemNew))) return false;

    const int32_t neighbour = List_FindByType(type, target);
    if (neighbour < 0) return true;
    plan.neighbourOld = List_FileNameAndPath(neighbour);
    std::string neighbourTitle = SplitFileName_PicName(plan.neighbourOld);
    std::string neighbourExt = SplitFileName_PicExt(plan.neighbourOld);
    plan.neighbourNew = MakeFileName(type, index, neighbourTitle, neighbourExt);
    return inRecordFolder(plan.neighbourNew) && pics::addressableName(os::fileNamePart(plan.neighbourNew));
}

bool cPicObj::moveEntry(int32_t lngListIndex, bool up) {
    MovePlan plan;
    if (!getMoveFiles(lngListIndex, up, plan)) return false;
    if (!exchangeFiles(plan)) return false;
    selectAfterReset_ = plan.itemNew;
    return true;
}

bool cPicObj::List_CanMoveUp(int32_t lngListIndex) const {
    MovePlan plan;
    return getMoveFiles(lngListIndex, true, plan);
}

bool cPicObj::List_CanMoveDown(int32_t lngListIndex) const {
    MovePlan plan;
    return getMoveFiles(lngListIndex, false, plan);
}

bool cPicObj::List_MoveUp(int32_t lngListIndex) {
    return moveEntry(lngListIndex, true);
}

bool cPicObj::List_MoveDown(int32_t lngListIndex) {
    return moveEntry(lngListIndex, false);
}

std::string cPicObj::List_FileNameAndPath(int32_t lngListIndex) const {
    return pics::joinBackslash(PicFullPath(), list(lngListIndex));
}

// The members that act on an entry's file refuse a position outside the list: its path would be
// the record's folder itself.
bool cPicObj::List_FileCopy(int32_t lngListIndex, const std::string& strDestFileName) {
    if (list(lngListIndex).empty()) return false;
    return fileCopy(List_FileNameAndPath(lngListIndex), strDestFileName);
}

bool cPicObj::List_FileMove(int32_t lngListIndex, const std::string& strDestFileName) {
    if (list(lngListIndex).empty()) return false;
    return fileMove(List_FileNameAndPath(lngListIndex), strDestFileName);
}

bool cPicObj::List_FileStartDoc(int32_t lngListIndex) {
    if (list(lngListIndex).empty()) return false;
    try {
        return util_->StartDoc(List_FileNameAndPath(lngListIndex)) > 32;
    } catch (const std::exception& e) {
        pics::writeDocumentLog(pics::timeText() + " FileStartDoc ERROR: " + describe(e));
        return false;
    }
}

bool cPicObj::List_FileExists(int32_t lngListIndex) const {
    if (list(lngListIndex).empty()) return false;
    return pics::fileExistsQuietly(List_FileNameAndPath(lngListIndex));
}

bool cPicObj::List_Delete(int32_t lngListIndex) {
    if (list(lngListIndex).empty()) return false;
    try {
        const std::string path = List_FileNameAndPath(lngListIndex);
        if (os::hasWildcards(os::fileNamePart(path))) return false;
        os::deleteFile(path, true);
        return true;
    } catch (const AutomationError&) {
        return false;
    }
}

Variant cPicObj::List_Add(const std::string& strFileName, int32_t lngPicType, int32_t lngPicIndex,
                          std::string& strPicName, std::string& strPicExt) {
    pics::writeDocumentLog("List_Add-SourceFile: " + pics::shownPath(strFileName));
    const std::string dest = MakeFileName(lngPicType, lngPicIndex, strPicName, strPicExt);
    pics::writeDocumentLog("List_Add-DestFile: " + pics::shownPath(dest));
    // A title with a slash (kept by the cleaning) would name a subfolder; the file must land in
    // the record's folder itself. A control character or one of " | (also kept) makes a name the
    // stricter platforms cannot create: refused as their copy fails, before anything is written.
    const std::string name(os::fileNamePart(dest));
    if (!inRecordFolder(dest) || !pics::addressableName(name) || !os::isPortableFileName(name)) {
        failure_ = "Der Name " + text::quoted(name) + " ist kein Dateiname im Ordner des Datensatzes";
        pics::writeDocumentLog(pics::timeText() + " List_Add ERROR: " + failure_);
        return Variant(false);
    }
    if (!fileCopy(strFileName, dest)) return Variant(false);
    selectAfterReset_ = dest;
    return Variant(true);
}

bool cPicObj::addFile(const std::string& strFileName, bool online, bool isDoc) {
    std::string ext = util_->GetFileExtender(strFileName);
    // A file named by the scheme keeps its title; any other its base name. The "#" is looked for
    // in the whole path, so a folder with "#" gives the rest of the path; its separators (either
    // kind) are removed by the cleaning like the backslash.
    std::string source = ExtractPicNameAndExt(strFileName);
    if (strFileName.front() == '/' && strFileName.find('\\') != std::string::npos &&
        os::resolvePath(strFileName) == strFileName) {
        // A native path as a file dialog returns it: its name may hold a backslash, an ordinary
        // character there, so the name is what follows the last "/".
        const std::string name = strFileName.substr(strFileName.rfind('/') + 1);
        const size_t hash = name.find('#');
        source = hash == std::string::npos ? name : name.substr(hash + 1);
    }
    std::string title = util_->GetFileNameOhneExtender(source);
    std::replace(title.begin(), title.end(), '/', '\\');

    auto addInto = [&](int32_t type, int32_t index) {
        return List_Add(strFileName, type, index, title, ext).toBool();
    };
    auto overflow = [&](int32_t type) {
        if (const int32_t n = List_FindMaxPicIndex(type); n < CMAXINDEX()) return addInto(type, n + 1);
        if (const int32_t m = List_FindMaxPicIndex(PT_INTERN); m < CMAXINDEX())
            return addInto(PT_INTERN, m + 1);
        return false;
    };
    const auto full = [this] {
        failure_ = "Alle Plätze sind belegt";
        return false;
    };
    if (online) return overflow(PT_ONLINE) || (failure_.empty() && full());
    if (isDoc) {
        const int32_t n = List_FindMaxPicIndex(PT_DOC);
        return n < CMAXINDEX() ? addInto(PT_DOC, n + 1) : full();
    }
    if (List_FindMaxPicIndex(PT_SHORT) == 0) return addInto(PT_SHORT, 1);
    return overflow(PT_LONG) || (failure_.empty() && full());
}

bool cPicObj::List_AddFile(const std::string& strFileName, bool blnIsDoc) {
    pics::writeDocumentLog("List_AddFile: " + pics::shownPath(strFileName));
    if (!pics::fileExistsQuietly(strFileName)) {
        failure_ = "Datei nicht gefunden";
        pics::writeDocumentLog("List_AddFile-NotExists: " + pics::shownPath(strFileName));
        return false;
    }
    return addFile(strFileName, false, blnIsDoc);
}

bool cPicObj::List_AddOnlineFile(const std::string& strFileName) {
    if (!pics::fileExistsQuietly(strFileName)) {
        failure_ = "Datei nicht gefunden";
        return false;
    }
    return addFile(strFileName, true, false);
}

}  // namespace kx::connector
