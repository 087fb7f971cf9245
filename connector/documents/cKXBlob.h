#pragma once
// cKXBlob: the lower layer of the document store ("KXConnector.cKXBlob"). Documents are rows of
// table BLOB; their content moves between files and the long binary column in pieces of 163840
// bytes. Every member takes the connection string (and, where it needs them, the local folder and
// the acting user's key) as arguments and opens a connection of its own for each statement;
// nothing but the helper objects survives a call. No member checks rights: the session's document
// facade does that before it calls in.
//
// Local copies: a document of kind 6 is written below the record's working folder into a folder of
// its own, named after its key (documentFolderBelow), under its stored name. A copy is written under
// exactly that name: a file whose name differs only in case is never replaced.
//
// Check-out lock: column checkout_ben_dsn, Null while the document is free, else the key of the
// user who has it checked out. OpenDoc takes it, UnDo frees it, and every save by SaveDoc frees it.
// Each of them tests and changes the lock in one conditional statement, so a document is never held
// by two users and a check-in never overwrites what another user checked in: OpenDoc takes a free
// lock before it reads the content (and frees it again when the copy cannot be written), Checkin
// writes only while the lock is still the user's, undo frees only the user's own lock and Delete
// removes only a free row. Local copies the user may not change are made read-only, so a writable
// copy in the working folder means that this user has the document checked out.
//
// Members that can refuse append one line per event, each ending in CR LF, to the caller's
// strInfo; a refusal raises nothing. Failures of members with a handler go to the error-report kit
// under source "cKXBlob". SaveDoc and OpenDoc, which report a failure only as "" or a fixed line,
// write the database's (or the file system's) error to kxdb.log under their name.
//
// File names stored in the table are outside input: a document's name is joined below the folder
// it belongs to and never leaves it (no "..", no leading separators, no drive).
//
// Implementations by topic: cKXBlob.cpp (member table, single-file members, SaveDoc, OpenDoc,
// names), cKXBlob_checkout.cpp (check-out, check-in, undo, delete), cKXBlob_import.cpp (folder
// import).
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "connector/documents/BlobType.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"
#include "platform/os/FolderHandle.h"

namespace kx::os {
class OpenFile;
}  // namespace kx::os

namespace kx::connector {

class cDAL;
class cProgress;
class cUtil;

class cKXBlob : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;

    cKXBlob();
    ~cKXBlob() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    // Single files (kinds 1 to 5), addressed by the record's key and the kind.
    // A temporary copy of the record's document of that kind (with the kind's extension), or "".
    std::string GetSingleFile(const Variant& strConnectionString, const Variant& dsn, int32_t typ);
    bool ExistSingleFile(const Variant& strConnectionString, const Variant& dsn, int32_t typ);
    void DeleteSingleFile(const Variant& strConnectionString, const Variant& dsn, int32_t typ);
    // Replaces the record's document of that kind by the file (link table "Archiv" for kind 3, "AKT"
    // otherwise); an empty file name only deletes. The old document goes only once the new one is
    // stored. Returns the new row's key (Empty when nothing was stored).
    Variant SaveSingleFile(const Variant& strConnectionString, const Variant& AktDsn,
                           const std::string& strFileName, int32_t typ);
    // "DOC", "OLE", "XXX", "WAV", "XLS" for kinds 1 to 5, "XXX" for every other value.
    std::string GetBlobExtender(int32_t typ);

    // Check-out protocol (cKXBlob_checkout.cpp).
    Variant Checkout(const Variant& strConnectionString, const Variant& dsn, const std::string& strDestFolder,
                     const std::string& strBenDSN, const Variant& blnReadOnly, std::string& strInfo);
    // Frees the user's lock and refreshes the working copy read-only from the stored content;
    // returns the refreshed copy's path.
    Variant UndoCheckout(const Variant& strConnectionString, const Variant& dsn,
                         const std::string& strDestFolder, const std::string& strBenDSN,
                         std::string& strInfo);
    void Checkin(const Variant& strConnectionString, const Variant& dsn, const std::string& strDestFolder,
                 const std::string& strBenDSN, std::string& strInfo);
    void Delete(const Variant& strConnectionString, const Variant& dsn, std::string& strInfo);

    // The document's stored name; "" for Null or no row.
    std::string GetSourceFilename(const Variant& strConnectionString, const Variant& dsn);

    // Folder import (cKXBlob_import.cpp).
    void AddFolder(const Variant& strConnectionString, const std::string& dsnAkt,
                   const std::string& strFolder, int32_t lngLenCut);
    void AddFile(const Variant& strConnectionString, const std::string& AktDsn,
                 const std::string& strFileName, const std::string& strDisplayName, int32_t typ,
                 const Variant& strCID);

    // Stores a file as a document: a new row for an empty uidDSN, else the row of that key is
    // overwritten (and its lock freed). Kind 7 stores a link: no content, size 0, date Null, and the
    // file is never opened. Returns the row's key, or "" when nothing was stored; raises nothing.
    std::string SaveDoc(const std::string& strFileName, const std::string& strSourceFilename, int32_t lngTyp,
                        const Variant& strLinkTable, const Variant& uidLink, const Variant& uidDSN,
                        const std::string& strConnect, const std::string& strCID);
    // Writes the document's content to a local file and returns its path ("" when there is no such
    // row or the file could not be written). Kind 6 with a folder goes to the folder under its
    // stored name; other kinds to strFileName; kind 7 returns its link target and writes nothing.
    // With a user key the check-out lock is decided and, for a free document opened for writing,
    // taken before the content is read.
    std::string OpenDoc(const std::string& uidDSN, const std::string& strFolder,
                        const std::string& strFileName, const std::string& strConnect,
                        const std::string& strCurrentBENDSN, bool blnReadOnly, std::string& strInfo);
    // Changes the stored name only; no local file is renamed.
    void Rename(const Variant& strConnectionString, const Variant& dsn, const std::string& strNewName);
    // Sets mail_attachment (1: send with the activity's e-mail). Failures are raised.
    void MarkVersenden(const Variant& strConnectionString, const Variant& strBlobDsn, int32_t lngversenden);

    // --- C++ only -----------------------------------------------------------------------------------
    // OpenDoc. A working copy (kind 6 in a folder) that is writable holds changes that were never
    // checked in: it is replaced only with `discardLocalChanges` (an undo of the user's own
    // check-out); otherwise the call refuses with a line and returns "". The copy is written under
    // a temporary name beside it and takes its name only when complete: a copy that cannot be
    // written whole (a full disk) leaves nothing behind and the document free. A link met below
    // the folder, or at the copy's name, is refused with a line naming it, or raised as a
    // RefusedEntry with `raiseRefusal`.
    std::string openDocument(const std::string& uidDSN, const std::string& strFolder,
                             const std::string& strFileName, const std::string& strConnect,
                             const std::string& strCurrentBENDSN, bool blnReadOnly, std::string& strInfo,
                             bool discardLocalChanges, bool raiseRefusal = false);
    struct SaveResult {
        std::string key;       // the row's key; "" when the row could not be opened or written
        bool stored = false;   // true only when the row was written back
        bool refused = false;  // the row's lock is not (or no longer) as the save required
    };
    // SaveDoc with its outcome: Checkin must know whether the content reached the database. With
    // `expectedLock` the row is overwritten only while that user holds its lock, and with `orFree` also
    // while nobody does (expectedLock may then be "": only while free). With `content` the
    // content, length and date come from that open file, and strFileName only names it in the log.
    SaveResult saveDocument(const std::string& strFileName, const std::string& strSourceFilename,
                            int32_t lngTyp, const Variant& strLinkTable, const Variant& uidLink,
                            const Variant& uidDSN, const std::string& strConnect, const std::string& strCID,
                            const std::string& expectedLock = {}, kx::os::OpenFile* content = nullptr,
                            bool orFree = false);
    // AddFile for a file the import holds open (strFileName names it in the log).
    void addOpenFile(const std::string& strConnectionString, const std::string& AktDsn,
                     kx::os::OpenFile& file, const std::string& strDisplayName);

    // The helper objects, each made on first use.
    cUtil& util();
    cDAL& dal();

    // True when the database says that no document has the key (a failed look-up is not).
    bool documentGone(const std::string& strConnectionString, const Variant& dsn);

  private:
    // True when it freed this user's lock.
    bool UnDo(const std::string& strConnectionString, const std::string& dsn, const std::string& strBenDSN,
              std::string& strInfo);
    // `folder` is held open and `shownPath` is its path as names are made from it. Each entry is
    // read through the folder held, by its own name. `visited` holds the folders (device and inode)
    // entered so far: a folder reached again through a link is not imported a second time, so a
    // link to an enclosing folder cannot loop.
    void AddFolder2(const std::string& strConnectionString, const std::string& dsnAkt,
                    const kx::os::FolderHandle& folder, const std::string& shownPath, cProgress& progress,
                    int32_t lngLenCut, std::set<std::pair<uint64_t, uint64_t>>& visited);

    kx::automation::Ptr<cUtil> util_;
    kx::automation::Ptr<cDAL> dal_;
};

// The folder of one document's local copies below a record's working folder: the document's key
// without braces and dashes, in upper case. Every document has a folder of its own, so no two
// documents ever share a file, whatever their names and however those differ in case; keys that
// differ only in case name the same row, and so the same folder. A key that is not a plain run of
// letters, digits and "_" (after the braces and dashes are gone) raises 52.
std::string documentFolderBelow(const std::string& folder, const std::string& documentKey);
// The path of a document's local copy: its stored name below its own folder (see above).
std::string workingCopyPath(const std::string& folder, const std::string& documentKey,
                            const std::string& storedName);

// Where a document's local copy lies below `folder` (see above), with that folder held open: no
// folder below `folder` on the way to it is a link (RefusedEntry otherwise). With `create` missing
// folders are made, the user's own (0700). `name` is the copy's name in `place`.
struct WorkingCopyPlace {
    kx::os::FolderHandle place;
    std::string name;
};
WorkingCopyPlace openWorkingCopyPlace(const std::string& folder, const std::string& documentKey,
                                      const std::string& storedName, bool create);

// The local path of a stored name below `folder`. The name comes from the database: its leading
// separators are dropped, and a name with a ".." component or a drive raises 52, so the result
// always lies below the folder.
std::string documentPathBelow(const std::string& folder, const std::string& storedName);

}  // namespace kx::connector
