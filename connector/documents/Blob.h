#pragma once
// Blob: the session's facade for documents stored in table BLOB. A document row belongs to an
// activity (strLinkTable "AKT") or to an archive entry (strLinkTable "Archiv", documents of kind
// blobarchiv) through uidLINK_DSN.
//
// The session binds the facade on every read of Application.Blob (Init: connection string and the
// current user object). Each member checks the user's right on the record a document belongs to
// and hands the work to cKXBlob. A refused right is silent: the member does nothing and returns its
// empty result, without a message or an error. Only Checkout, UndoCheckout and Checkin, whose
// callers read the info text to learn what happened to the user's work, add a line there that
// nothing was done, in words that do not tell a missing record from one the user may not change.
// Errors of the layers below reach the caller unchanged.
//
// Rights are checked on the record key the caller names and, for members that act on one stored
// document, also on the record that document really belongs to: a caller cannot reach a document
// of an activity it may not change by naming an activity it may change. The key is judged in
// whichever table with rights its record stands (an address, say, by the address's rights); a key
// that names no record is refused unless this process handed it out (a record not saved yet). A
// refusal's reason goes to the documents' log, PicObj.log.
//
// Local copies live in the working folder of a record: the user's documents folder, "Kexaro", then
// the record's key without braces and dashes. Writable files there are working copies of checked-out
// documents; CleanUp and DeleteAllReadOnlyFiles remove only read-only copies. No step below the
// documents folder (view, check-out, check-in, undo, clean-up) goes through a symbolic link: a
// link met there is refused with an error (or an info line) naming it, or left alone by a clean-up.
#include <cstdint>
#include <string>
#include <vector>

#include "connector/documents/BlobType.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace kx::connector {

class cDAL;
class cKXBlob;
class cUtil;

class Blob : public kx::automation::Object {
  public:
    using Variant = kx::automation::Variant;
    using ObjectPtr = kx::automation::ObjectPtr;
    using RecordsetPtr = kx::automation::Ptr<kx::ado::Recordset>;

    Blob();
    ~Blob() override;
    const kx::automation::ClassInfo& classInfo() const override;

    // --- the interface, in order ----------------------------------------------------------------
    // Saves the user's working copy back and frees the lock (BlobTyp is not used).
    void Checkin(const std::string& strBlobDsn, const std::string& strAktDsn, const Variant& BlobTyp,
                 std::string& strInfo);
    // Removes the read-only copies below the documents folder's "Kexaro" folder and the folders that
    // end up empty; ignores every error.
    void CleanUp();
    // For each folder of the collection (a Collection or array of folder objects with a Path, or of
    // paths): deletes its read-only files, depth first, and removes folders left empty. Writable
    // files stay wherever they lie. Symbolic links are neither followed nor deleted. Ignores every
    // error and goes on with the next entry.
    void DeleteAllReadOnlyFiles(Variant& oFolders);
    // Checks the document out to the working folder of strAktDsn; the local path.
    std::string Checkout(const std::string& strBlobDsn, const std::string& strAktDsn, std::string& strInfo);
    void UndoCheckout(const std::string& strBlobDsn, const std::string& strAktDsn, std::string& strInfo);
    // Kinds 1, 2, 4, 5: the record's single file of that kind; kinds 3, 6, 7: the document row
    // (refused while checked out). An empty strLinkDsn with kind 3, 6 or 7 checks the right on the
    // record the document belongs to.
    void DeleteBlobFile(const std::string& strBlobDsn, const std::string& strLinkDsn, int32_t BlobTyp,
                        std::string& strInfo);
    // Whether the record has a single file of that kind; False for a record the user may not read.
    bool ExistSingleFile(const std::string& strLinkDsn, int32_t BlobTyp);
    std::string GetSourceFilename(const std::string& strBlobDsn);
    void AddFolder(const std::string& strAktDsn, const std::string& strFolder, int32_t lngLenCut);
    // A read-only copy for viewing: kind 6 under its stored name in the working folder, kinds 1 to 5
    // under a new name there, the target for kind 7; the user's own working copy unchanged while the
    // user has the document checked out; "" on failure. Takes no lock.
    std::string OpenBlobFile(const std::string& strBlobDsn, const std::string& strLinkDsn, int32_t BlobTyp);
    // Stores a file for the record; the stored row's key for kinds 6 and 7, Empty otherwise. Kinds 1,
    // 4 and 5 are no longer stored (a message says so), kind 2 stores nothing. Afterwards the row
    // named by strBlobDsn (none for a new document) is marked for sending or unmarked. A document
    // that another user has checked out is not overwritten (nor marked): the lock holder's check-in
    // would find its edit gone. The refusal's reason goes to the documents' log.
    Variant SaveBlobFile(const std::string& strPathAndFileName, const std::string& strLinkDsn,
                         int32_t BlobTyp, const std::string& strBlobDsn, bool blnSendAsAttachment);
    // The record's documents without content (disconnected, read-only).
    RecordsetPtr GetBlobInfos(const std::string& strLinkDsn);
    // Keeps the connection string and the user object; opens nothing and raises nothing.
    void Init(const std::string& strConnect, ObjectPtr& oBenutzer);
    // Marks the document for sending with its activity's e-mail (or unmarks it).
    void SendAsAttachment(const std::string& strBlobDsn, bool blnSendAsAttachment);

    // --- C++ only -----------------------------------------------------------------------------------
    const std::string& connect() const { return connect_; }
    const ObjectPtr& user() const { return user_; }
    // The working folder of a record: documents folder/Kexaro/key without braces and dashes. Raises
    // 52 for a key that would lead outside the "Kexaro" folder.
    std::string workFolder(const std::string& recordKey);
    // DeleteAllReadOnlyFiles for native or Windows-form folder paths.
    static void deleteReadOnlyFiles(const std::vector<std::string>& folders);

  private:
    // The user's right (2, 4, 8) on the record the key names, wherever it stands, as the rights
    // layer judges it (cSQLRestriktion::RecordAllowed): an archive entry by its activity, a key that
    // names no record only when this process handed it out. A refusal is written, with its reason
    // and the member's name, to the documents' log (PicObj.log).
    bool recordAllowed(const std::string& recordKey, int32_t access, const char* member);
    // The same right on the record the stored document belongs to; passes when there is no such row.
    bool documentAllowed(const std::string& blobDsn, int32_t access, const char* member);
    std::string userKey();
    std::string documentsFolder();
    std::string kexaroFolder();
    // workFolder, refused (RefusedEntry) when the "Kexaro" folder or the record's folder is a link:
    // nothing below the documents folder is reached through one.
    std::string checkedWorkFolder(const std::string& recordKey);

    kx::automation::Ptr<cKXBlob> store_;
    kx::automation::Ptr<cDAL> dal_;
    kx::automation::Ptr<cUtil> util_;
    std::string connect_;
    ObjectPtr user_;
};

}  // namespace kx::connector
