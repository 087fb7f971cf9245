// cKXBlob: importing a folder tree as attachments of an activity. Every file (the library's own
// temporary files aside) becomes a new document named by its path relative to the import (the
// caller's lngLenCut decides how much of the path is cut), so the tree's structure survives in the
// names. A progress window shows the file being stored; ESC, once confirmed, stops the import
// before the next file.
#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "connector/data/cDAL.h"
#include "connector/documents/cKXBlob.h"
#include "connector/documents/cKXBlobSupport.h"
#include "connector/util/cProgress.h"
#include "connector/util/cUtil.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/os/FolderHandle.h"
#include "platform/os/OpenFile.h"
#include "platform/os/Path.h"
#include "platform/os/TemporaryFile.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;
using namespace blobsupport;

namespace {

constexpr const char* kSource = "cKXBlob";

// Holds the busy state of a cUtil for as long as it lives, so that every way out of the import
// leaves it again (the hourglass and the nesting count never stay behind).
class BusyState {
  public:
    explicit BusyState(cUtil& util) : util_(util) { util_.Wait(true); }
    ~BusyState() { util_.Wait(false); }
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

  private:
    cUtil& util_;
};

// The folder as its path is shown: without trailing separators (a root stays as it is).
std::string withoutTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && os::isSeparator(folder.back())) folder.pop_back();
    return folder;
}

}  // namespace

void cKXBlob::AddFolder(const Variant& strConnectionString, const std::string& dsnAkt,
                        const std::string& strFolder, int32_t lngLenCut) {
    errorkit::Guard guard("Sub AddFolder", kSource);
    const std::string connect = text(strConnectionString);
    const std::string folder = withoutTrailingSeparator(strFolder);
    BusyState busy(util());
    Ptr<cProgress> progress;
    if (!guard([&] {
            progress = make<cProgress>();
            bool topMost = false;
            progress->Show("Verzeichnis hinzufügen", topMost);
        }))
        return;
    guard([&] {
        // A folder that does not exist fails here, before anything is stored.
        const os::FolderHandle root = os::FolderHandle::open(folder);
        std::set<std::pair<uint64_t, uint64_t>> visited;
        AddFolder2(connect, dsnAkt, root, folder, *progress, lngLenCut, visited);
    });
}

void cKXBlob::AddFolder2(const std::string& strConnectionString, const std::string& dsnAkt,
                         const os::FolderHandle& folder, const std::string& shownPath, cProgress& progress,
                         int32_t lngLenCut, std::set<std::pair<uint64_t, uint64_t>>& visited) {
    errorkit::Guard guard("Sub AddFolder2", kSource);
    struct stat st {};
    if (::fstat(folder.fd(), &st) == 0 &&
        !visited.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}).second)
        return;
    // Links are taken for what they point to: a file linked into the folder is imported as well.
    using Links = os::FolderHandle::Links;
    using Kind = os::FolderHandle::Entry::Kind;
    std::vector<os::FolderHandle::Entry> entries;
    if (!guard([&] { entries = folder.entries(Links::Follow); })) return;
    for (const os::FolderHandle::Entry& entry : entries) {
        if (entry.kind != Kind::File) continue;
        // A temporary file of the library (a copy being written, or one a killed writer left) is
        // no document: at best a part of one.
        if (os::isTemporaryName(entry.name)) continue;
        if (util().WaitIsEsc()) break;
        // The full path as it is shown; the display name is its tail from character lngLenCut + 1
        // on. The file itself is read through the folder by its own name, which is never taken
        // apart again (a backslash in it is part of the name).
        const std::string fullPath = shownPath + "\\" + entry.name;
        const std::string displayName = text::mid(fullPath, static_cast<int64_t>(lngLenCut) + 1);
        os::OpenFile file;
        if (!guard([&] {
                file = folder.openFile(entry.name, Links::Follow);
                const int64_t kilobytes = file.length() / 1024;
                progress.Info(displayName + " (" + std::to_string(kilobytes) + "kb)");
            }))
            return;
        if (!file.isOpen()) continue;
        addOpenFile(strConnectionString, dsnAkt, file, displayName);
    }
    // Subfolders after the folder's own files, depth first. After a confirmed cancel each of them
    // stops before its first file.
    for (const os::FolderHandle::Entry& entry : entries) {
        if (entry.kind != Kind::Folder) continue;
        if (!guard([&] {
                const os::FolderHandle sub = folder.subfolder(entry.name, Links::Follow);
                AddFolder2(strConnectionString, dsnAkt, sub, shownPath + "\\" + entry.name, progress,
                           lngLenCut, visited);
            }))
            return;
    }
}

void cKXBlob::AddFile(const Variant& strConnectionString, const std::string& AktDsn,
                      const std::string& strFileName, const std::string& strDisplayName, int32_t typ,
                      const Variant& strCID) {
    errorkit::Guard guard("Sub AddFile", kSource);
    guard([&] {
        SaveDoc(strFileName, strDisplayName, typ, Variant("AKT"), Variant(AktDsn), Variant(""),
                text(strConnectionString), text(strCID));
    });
}

void cKXBlob::addOpenFile(const std::string& strConnectionString, const std::string& AktDsn,
                          os::OpenFile& file, const std::string& strDisplayName) {
    errorkit::Guard guard("Sub AddFile", kSource);
    guard([&] {
        saveDocument(file.path(), strDisplayName, BlobAttachment, Variant("AKT"), Variant(AktDsn),
                     Variant(""), strConnectionString, "", "", &file);
    });
}

}  // namespace kx::connector
