// cPicObj: opening a record's folder, the directory scan that builds the list, the list accessors,
// searches and the folder and term properties.
#include <string_view>

#include "connector/data/cDBIni.h"
#include "connector/documents/cPicObj.h"
#include "connector/documents/cPicObjSupport.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"
#include "platform/text/Unicode.h"

namespace kx::connector {

using namespace kx::automation;

namespace pics {

bool termIsSafe(std::string_view term) { return os::staysBelow(term); }

bool addressableName(std::string_view name) {
    // A name with a backslash would be split into folders by this system's paths, and one with a
    // wildcard would let a copy or a delete reach every file it matches.
    return !name.empty() && name.find_first_of("\\/*?") == std::string_view::npos;
}

std::string shownPath(const std::string& path) {
    try {
        if (!path.empty() && path[0] == '/' && os::resolvePath(path) == path) return path;
        return os::toNative(path);
    } catch (const std::exception&) {
        std::string s = path;
        for (char& c : s)
            if (c == '\\') c = '/';
        return s;
    }
}

std::string joinBackslash(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    if (os::isSeparator(folder.back())) return folder + name;
    return folder + "\\" + name;
}

}  // namespace pics

namespace {

// The native form without trailing separators, for comparing two spellings of one folder.
std::string folderKey(std::string_view folder) {
    std::string native = os::toNative(folder);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return native;
}

size_t lastSeparator(const std::string& s) {
    return s.find_last_of("\\/");
}

// The entry names of the record's folder that the list may hold, in directory order.
std::vector<os::DirEntry> readFolder(const std::string& folder) {
    std::vector<os::DirEntry> out;
    try {
        for (auto& e : os::listFolder(folder, {.files = true, .folders = false, .hidden = true}))
            if (pics::addressableName(e.name)) out.push_back(std::move(e));
    } catch (const AutomationError&) {
        // A missing or unreadable folder holds no files.
    }
    return out;
}

}  // namespace

Ptr<cPicObj> cPicObj::Clone() {
    auto copy = make<cPicObj>();
    std::string path = installPath_;
    Ptr<cDBIni> ini = dbIni_;
    ObjectPtr dialog = commonDialog_;
    copy->Init(connect_, path, ini, dialog);
    copy->OpenDir(picPath_, picTerm_);
    return copy;
}

void cPicObj::OpenDir(const std::string& strPicPath, const std::string& strPicTerm) {
    if (!pics::termIsSafe(strPicTerm)) {
        CloseDir();
        throw AutomationError::runtime(52, "cPicObj.OpenDir");
    }
    picPath_ = strPicPath;
    picTerm_ = strPicTerm;
    Reset();
}

void cPicObj::setFolder(std::string picPath, std::string picTerm) {
    if (!pics::termIsSafe(picTerm)) throw AutomationError::runtime(52, "cPicObj.setFolder");
    picPath_ = std::move(picPath);
    picTerm_ = std::move(picTerm);
}

void cPicObj::CloseDir() {
    picPath_.clear();
    picTerm_.clear();
    list_.clear();
}

std::string cPicObj::list(int32_t lngListIndex) const {
    if (lngListIndex < 0 || lngListIndex >= ListCount()) return "";
    return list_[static_cast<size_t>(lngListIndex)];
}

void cPicObj::setListIndex(int32_t value) {
    if (value < 0) value = -1;
    if (value > ListCount() - 1) value = ListCount() - 1;
    listIndex_ = value;
}

std::string cPicObj::slotPattern(int32_t type, int32_t index) const {
    std::string wildcard = "!!WILDCARD!!", wildcardExt = "!!WILDCARD!!";
    std::string pattern = MakeFileName(type, index, wildcard, wildcardExt);
    for (size_t at = pattern.find("!!WILDCARD!!"); at != std::string::npos;
         at = pattern.find("!!WILDCARD!!", at))
        pattern.replace(at, 12, "*");
    return pattern;
}

bool cPicObj::inRecordFolder(const std::string& path) const {
    // Without a picture folder the scheme's names would land in the root of the file system.
    if (picPath_.empty() || path.empty()) return false;
    try {
        return folderKey(os::folderPart(path)) == folderKey(PicFullPath());
    } catch (const AutomationError&) {
        return false;
    }
}

void cPicObj::Reset() {
    list_.clear();
    const std::string folder = PicFullPath();
    const std::vector<os::DirEntry> entries =
        picPath_.empty() ? std::vector<os::DirEntry>{} : readFolder(folder);

    // Appends every entry that fits a slot pattern (none when the pattern would leave the folder).
    auto appendSlot = [&](const std::string& pattern, bool withHidden) {
        if (pattern.empty() || !inRecordFolder(pattern)) return;
        const std::string_view name = os::fileNamePart(pattern);
        for (const os::DirEntry& e : entries)
            if ((withHidden || !e.hidden) && os::wildcardMatch(name, e.name)) list_.push_back(e.name);
    };
    appendSlot(slotPattern(PT_SHORT, 1), false);
    for (int32_t type = PT_LONG; type <= PT_ONLINE; ++type)
        for (int32_t index = 1; index <= CMAXINDEX(); ++index) appendSlot(slotPattern(type, index), true);

    // Everything else of the record: names that begin with the term and "-" (this also finds
    // records whose term continues with "-", which the scheme cannot tell apart).
    const std::string termPattern = std::string(os::fileNamePart(picTerm_)) + "-*.*";
    for (const os::DirEntry& e : entries) {
        if (e.hidden || !os::wildcardMatch(termPattern, e.name)) continue;
        if (List_Find(e.name) < 0) list_.push_back(e.name);
    }

    if (!selectAfterReset_.empty()) {
        const size_t sep = lastSeparator(selectAfterReset_);
        const std::string name =
            sep == std::string::npos ? selectAfterReset_ : selectAfterReset_.substr(sep + 1);
        if (const int32_t at = List_Find(name); at >= 0) listIndex_ = at;
        selectAfterReset_.clear();
    }
    setListIndex(listIndex_);
}

std::string cPicObj::FindFileNameAndExt(int32_t lngPicType, int32_t lngPicIndex) const {
    const std::string pattern = slotPattern(lngPicType, lngPicIndex);
    if (pattern.empty() || !inRecordFolder(pattern)) return "";
    try {
        for (const os::DirEntry& e :
             os::findFiles(pattern, {.files = true, .folders = false, .hidden = false}))
            if (pics::addressableName(e.name)) return e.name;
    } catch (const AutomationError&) {
    }
    return "";
}

int32_t cPicObj::List_FindByType(int32_t lngPicType, int32_t lngPicIndex) const {
    return List_Find(FindFileNameAndExt(lngPicType, lngPicIndex));
}

int32_t cPicObj::List_FindMaxPicIndex(int32_t lngPicType) const {
    if (lngPicType == PT_SHORT) return FindFileNameAndExt(PT_SHORT, 1).empty() ? 0 : 1;
    if (lngPicType < PT_SHORT || lngPicType > PT_ONLINE) return 0;
    int32_t count = 0;
    while (count < CMAXINDEX() && !FindFileNameAndExt(lngPicType, count + 1).empty()) ++count;
    return count;
}

int32_t cPicObj::List_Find(const std::string& strItem) const {
    if (strItem.empty()) return -1;
    for (size_t i = 0; i < list_.size(); ++i)
        if (text::equalsNoCase(list_[i], strItem)) return static_cast<int32_t>(i);
    return -1;
}

std::string cPicObj::PicFullPath() const {
    return pics::joinBackslash(picPath_, PicTermPath());
}

std::string cPicObj::PicTermName() const {
    const size_t sep = lastSeparator(picTerm_);
    return sep == std::string::npos ? "" : picTerm_.substr(sep + 1);
}

std::string cPicObj::PicTermPath() const {
    const size_t sep = lastSeparator(picTerm_);
    return sep == std::string::npos ? "" : picTerm_.substr(0, sep);
}

}  // namespace kx::connector
