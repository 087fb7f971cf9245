// Blob: the member table, the rights check and the members in interface order.
#include "connector/documents/Blob.h"

#include "connector/data/cDAL.h"
#include "connector/documents/cKXBlob.h"
#include "connector/documents/cKXBlobSupport.h"
#include "connector/documents/cPicObjSupport.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/util/cBrowseDir.h"
#include "connector/util/cUtil.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/FileSystem.h"
#include "platform/os/FolderHandle.h"
#include "platform/os/Path.h"
#include "platform/ui/Ui.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& Blob::classInfo() const {
    static const ClassInfo info(
        "Blob", {
                    method("Checkin", &Blob::Checkin),
                    method("CleanUp", &Blob::CleanUp),
                    method("DeleteAllReadOnlyFiles", &Blob::DeleteAllReadOnlyFiles),
                    method("Checkout", &Blob::Checkout),
                    method("UndoCheckout", &Blob::UndoCheckout),
                    method("DeleteBlobFile", &Blob::DeleteBlobFile),
                    method("ExistSingleFile", &Blob::ExistSingleFile),
                    method("GetSourceFilename", &Blob::GetSourceFilename),
                    method("AddFolder", &Blob::AddFolder),
                    method("OpenBlobFile", &Blob::OpenBlobFile),
                    method("SaveBlobFile", &Blob::SaveBlobFile, {Variant(""), Variant(false)}),
                    method("GetBlobInfos", &Blob::GetBlobInfos),
                    method("Init", &Blob::Init),
                    method("SendAsAttachment", &Blob::SendAsAttachment),
                });
    return info;
}

Blob::Blob() : store_(make<cKXBlob>()), dal_(make<cDAL>()), util_(make<cUtil>()) {}

Blob::~Blob() = default;

namespace {

// The text of a column of the current row; "" for Null.
std::string columnText(const Blob::RecordsetPtr& rs, const char* column) {
    const Variant v = rs->Fields()->Item(Variant(column))->Value();
    return v.isNull() || v.isEmpty() ? std::string() : v.toString();
}

// A user text through the session's translation hook.
std::string translate(cUtil& util, const std::string& text) {
    return Dispatch(util.LanguagePack()).call("TranslateString", {Variant(text)}).toString();
}

bool isDocumentRow(int32_t kind) {
    return kind == blobarchiv || kind == BlobAttachment || kind == BlobAttachmentLink;
}

void cleanFolder(const kx::os::FolderHandle& parent, const std::string& name);

// The line for a check-out member that did nothing because the record or the document may not be
// used: the same words for a missing one and one the user lacks the right to, as the user may not
// learn which of the two it is.
std::string notDone(const std::string& what) {
    return what +
           ": der Datensatz oder die Datei wurde nicht gefunden, oder Sie dürfen den Datensatz nicht ändern.";
}

}  // namespace

// --- binding and rights -----------------------------------------------------------------------------

std::string Blob::userKey() {
    const Variant key = Dispatch(user_).call("GetBenDsn");
    return key.isNull() || key.isEmpty() ? std::string() : key.toString();
}

bool Blob::recordAllowed(const std::string& recordKey, int32_t access, const char* member) {
    std::string why;
    ObjectPtr user = user_;
    if (make<cSQLRestriktion>()->RecordAllowed(connect_, recordKey, user, access, why)) return true;
    pics::writeDocumentLog(pics::timeText() + " Blob." + member + " REFUSED: " + why);
    return false;
}

bool Blob::documentAllowed(const std::string& blobDsn, int32_t access, const char* member) {
    if (blobDsn.empty()) return true;
    const cDAL::QueryResult found =
        dal_->Query(connect_, "Select uidLINK_DSN from BLOB where DSN = " + util_->SqlUid(Variant(blobDsn)));
    if (found.timedOut || !found.recordset) {
        // Which record the document belongs to is not known: nothing is done with it.
        pics::writeDocumentLog(pics::timeText() + " Blob." + member + " REFUSED: the document " + blobDsn +
                               " could not be looked up (time-out)");
        return false;
    }
    const auto& rs = found.recordset;
    if (rs->EndOfFile()) return true;
    return recordAllowed(columnText(rs, "uidLINK_DSN"), access, member);
}

std::string Blob::documentsFolder() {
    return kx::os::toNative(make<cFolder>()->GetDocumentsFolder());
}

std::string Blob::kexaroFolder() {
    return kx::os::joinPath(documentsFolder(), "Kexaro");
}

std::string Blob::workFolder(const std::string& recordKey) {
    return kx::os::safeJoin(kexaroFolder(), util_->TrimGuid(recordKey));
}

std::string Blob::checkedWorkFolder(const std::string& recordKey) {
    const std::string folder = workFolder(recordKey);
    kx::os::FolderHandle::checkBelow(documentsFolder(),
                                     kx::os::safeJoin("Kexaro", util_->TrimGuid(recordKey)));
    return folder;
}

// --- the interface -----------------------------------------------------------------------------------

void Blob::Checkin(const std::string& strBlobDsn, const std::string& strAktDsn, const Variant& /*BlobTyp*/,
                   std::string& strInfo) {
    if (!recordAllowed(strAktDsn, 4, "Checkin") || !documentAllowed(strBlobDsn, 4, "Checkin")) {
        // The working copy stays as it is, writable: it holds the only version of the changes.
        blobsupport::appendLine(strInfo,
                                notDone("Die Datei wurde nicht eingecheckt, es wurde nichts gespeichert"));
        return;
    }
    store_->Checkin(Variant(connect_), Variant(strBlobDsn), checkedWorkFolder(strAktDsn), userKey(), strInfo);
}

void Blob::CleanUp() {
    try {
        // Nothing below the documents folder is reached through a link: a "Kexaro" folder that is a
        // link is left alone, and so is every link inside it.
        const kx::os::FolderHandle kexaro =
            kx::os::FolderHandle::openBelow(documentsFolder(), "Kexaro", false);
        for (const auto& e : kexaro.entries()) {
            if (e.kind != kx::os::FolderHandle::Entry::Kind::Folder) continue;
            try {
                cleanFolder(kexaro, e.name);
            } catch (...) {
                // Go on with the next record's folder.
            }
        }
    } catch (...) {
    }
}

namespace {

// Deletes the read-only files of the folder `name` of `parent` and below it (depth first) and
// removes the folders left empty. The walk goes through folders held open and judges every entry
// as it is: a symbolic link is never followed and never deleted.
void cleanFolder(const kx::os::FolderHandle& parent, const std::string& name) {
    using Kind = kx::os::FolderHandle::Entry::Kind;
    const kx::os::FolderHandle folder = parent.subfolder(name, kx::os::FolderHandle::Links::Refuse);
    std::vector<std::string> subfolders;
    for (const auto& e : folder.entries()) {
        if (e.kind == Kind::Folder) {
            subfolders.push_back(e.name);
        } else if (e.kind == Kind::File && e.readOnly) {
            try {
                folder.removeFile(e.name);
            } catch (...) {
                // A file that cannot go stays.
            }
        }
    }
    for (const auto& sub : subfolders) {
        try {
            cleanFolder(folder, sub);
        } catch (...) {
        }
    }
    try {
        parent.removeFolder(name);
    } catch (...) {
        // Not empty: it keeps a writable file (or a link).
    }
}

// The paths of a folder collection: texts, or objects that tell their Path.
void collectFolders(const Variant& item, std::vector<std::string>& out) {
    if (item.isArray()) {
        const Array& a = item.arrayRef();
        for (int32_t i = a.lbound(); i <= a.ubound(); ++i) collectFolders(a.get(i), out);
        return;
    }
    if (item.isObject()) {
        const ObjectPtr o = item.toObject();
        if (!o) return;
        if (auto collection = objectCast<Collection>(o)) {
            for (const Variant& v : collection->Items()) collectFolders(v, out);
            return;
        }
        out.push_back(Dispatch(o).get("Path").toString());
        return;
    }
    if (item.isString()) out.push_back(item.toString());
}

}  // namespace

void Blob::deleteReadOnlyFiles(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        try {
            if (folder.empty()) continue;
            std::string native = kx::os::resolvePath(folder);
            while (native.size() > 1 && native.back() == '/') native.pop_back();
            const std::string_view name = kx::os::fileNamePart(native);
            if (name.empty()) continue;
            // The folder named is cleaned only when it is a folder itself: a link to one is left
            // alone with everything it points to.
            const std::string_view parent = kx::os::folderPart(native);
            cleanFolder(kx::os::FolderHandle::open(parent.empty() && native[0] == '/' ? std::string_view("/")
                                                                                      : parent),
                        std::string(name));
        } catch (...) {
            // Go on with the next folder.
        }
    }
}

void Blob::DeleteAllReadOnlyFiles(Variant& oFolders) {
    std::vector<std::string> folders;
    try {
        collectFolders(oFolders, folders);
    } catch (...) {
        // Whatever was collected before the failure is still cleaned.
    }
    deleteReadOnlyFiles(folders);
}

std::string Blob::Checkout(const std::string& strBlobDsn, const std::string& strAktDsn,
                           std::string& strInfo) {
    if (!recordAllowed(strAktDsn, 4, "Checkout") || !documentAllowed(strBlobDsn, 4, "Checkout")) {
        blobsupport::appendLine(strInfo, notDone("Die Datei wurde nicht ausgecheckt"));
        return "";
    }
    const Variant path = store_->Checkout(Variant(connect_), Variant(strBlobDsn),
                                          checkedWorkFolder(strAktDsn), userKey(), Variant(false), strInfo);
    return path.isNull() || path.isEmpty() ? std::string() : path.toString();
}

void Blob::UndoCheckout(const std::string& strBlobDsn, const std::string& strAktDsn, std::string& strInfo) {
    if (!recordAllowed(strAktDsn, 4, "UndoCheckout") || !documentAllowed(strBlobDsn, 4, "UndoCheckout")) {
        blobsupport::appendLine(strInfo, notDone("Das Auschecken wurde nicht zurückgenommen"));
        return;
    }
    store_->UndoCheckout(Variant(connect_), Variant(strBlobDsn), checkedWorkFolder(strAktDsn), userKey(),
                         strInfo);
}

void Blob::DeleteBlobFile(const std::string& strBlobDsn, const std::string& strLinkDsn, int32_t BlobTyp,
                          std::string& strInfo) {
    std::string recordKey = strLinkDsn;
    if (strLinkDsn.empty() && isDocumentRow(BlobTyp)) {
        auto rs = dal_->GetRecordset(
            connect_, "Select uidLINK_DSN from BLOB where DSN = " + util_->SqlUid(Variant(strBlobDsn)));
        if (rs && !rs->EndOfFile()) recordKey = columnText(rs, "uidLINK_DSN");
    }
    if (!recordAllowed(recordKey, 8, "DeleteBlobFile")) return;
    switch (BlobTyp) {
        case blobword:
        case blobole:
        case blobsound:
        case blobexcel:
            store_->DeleteSingleFile(Variant(connect_), Variant(strLinkDsn), BlobTyp);
            break;
        case blobarchiv:
        case BlobAttachment:
        case BlobAttachmentLink:
            if (!strLinkDsn.empty() && !documentAllowed(strBlobDsn, 8, "DeleteBlobFile")) return;
            store_->Delete(Variant(connect_), Variant(strBlobDsn), strInfo);
            break;
        default:
            break;
    }
}

// A record the user may not read has no documents to the user, as a record that does not exist.
bool Blob::ExistSingleFile(const std::string& strLinkDsn, int32_t BlobTyp) {
    if (!recordAllowed(strLinkDsn, 2, "ExistSingleFile")) return false;
    return store_->ExistSingleFile(Variant(connect_), Variant(strLinkDsn), BlobTyp);
}

// A document of a record the user may not read answers as a missing one.
std::string Blob::GetSourceFilename(const std::string& strBlobDsn) {
    if (!documentAllowed(strBlobDsn, 2, "GetSourceFilename")) return "";
    return store_->GetSourceFilename(Variant(connect_), Variant(strBlobDsn));
}

void Blob::AddFolder(const std::string& strAktDsn, const std::string& strFolder, int32_t lngLenCut) {
    if (!recordAllowed(strAktDsn, 4, "AddFolder")) return;
    store_->AddFolder(Variant(connect_), strAktDsn, strFolder, lngLenCut);
}

std::string Blob::OpenBlobFile(const std::string& strBlobDsn, const std::string& strLinkDsn,
                               int32_t BlobTyp) {
    if (!recordAllowed(strLinkDsn, 2, "OpenBlobFile") || !documentAllowed(strBlobDsn, 2, "OpenBlobFile"))
        return "";
    const std::string folder = checkedWorkFolder(strLinkDsn);
    std::string name;
    if (BlobTyp != BlobAttachment && BlobTyp != BlobAttachmentLink) {
        // A fresh name for every call: free in the temporary folder and in the working folder.
        const std::string extension = store_->GetBlobExtender(BlobTyp);
        do {
            name = kx::os::joinPath(folder, util_->GetFileName(util_->GetTempFile(extension)));
        } while (kx::os::fileExists(name));
    }
    std::string info;  // OpenDoc's lines are not the caller's concern here
    // A link met on the way to the copy is raised: the caller learns why there is no copy.
    return store_->openDocument(strBlobDsn, folder, name, connect_, userKey(), true, info, false, true);
}

Variant Blob::SaveBlobFile(const std::string& strPathAndFileName, const std::string& strLinkDsn,
                           int32_t BlobTyp, const std::string& strBlobDsn, bool blnSendAsAttachment) {
    if (!recordAllowed(strLinkDsn, 4, "SaveBlobFile") || !documentAllowed(strBlobDsn, 4, "SaveBlobFile"))
        return {};
    Variant result;
    switch (BlobTyp) {
        case blobword:
        case blobsound:
        case blobexcel:
            kx::ui::msgBox(translate(*util_,
                                     "Blob-Typen blobword, blobsound, blobexcel gibt es nicht mehr. "
                                     "Verwenden Sie den Typ BlobAttachment."),
                           0, "");
            return {};
        case blobarchiv:
            store_->SaveSingleFile(Variant(connect_), Variant(strLinkDsn), strPathAndFileName, blobarchiv);
            break;
        case BlobAttachment:
        case BlobAttachmentLink: {
            // Over a stored document only while nobody else holds its lock: the test and the write
            // are one (the row is written back only while its lock is as it was read).
            const std::string user = userKey();
            const cKXBlob::SaveResult saved = store_->saveDocument(
                strPathAndFileName,
                BlobTyp == BlobAttachment ? util_->GetFileName(strPathAndFileName) : strPathAndFileName,
                BlobTyp, Variant("AKT"), Variant(strLinkDsn), Variant(strBlobDsn), connect_, "", user,
                nullptr, true);
            if (saved.refused && !store_->documentGone(connect_, Variant(strBlobDsn))) {
                pics::writeDocumentLog(pics::timeText() + " Blob.SaveBlobFile REFUSED: the document " +
                                       strBlobDsn + " is checked out by another user");
                return {};
            }
            result = Variant(saved.key);
            break;
        }
        default:  // blobole and unknown kinds: nothing to store
            return {};
    }
    store_->MarkVersenden(Variant(connect_), Variant(strBlobDsn), blnSendAsAttachment ? 1 : 0);
    return result;
}

// The documents of a record the user may not read are left out, as if there were none: the key
// names an activity (its attachments), an archive entry (its archived file) or another record, each
// judged as opening the document is.
Blob::RecordsetPtr Blob::GetBlobInfos(const std::string& strLinkDsn) {
    const std::string readable = recordAllowed(strLinkDsn, 2, "GetBlobInfos") ? "" : " and 1=0";
    return dal_->GetRecordset(connect_,
                              "Select dsn, dtmfiledate, lngsize, lngtyp, uidLINK_DSN, strlinktable, "
                              "strsourcefilename,  checkout_ben_dsn, CID, mail_attachment from Blob where "
                              "uidLink_DSN = " +
                                  util_->SqlUid(Variant(strLinkDsn)) + readable);
}

void Blob::Init(const std::string& strConnect, ObjectPtr& oBenutzer) {
    connect_ = strConnect;
    user_ = oBenutzer;
}

void Blob::SendAsAttachment(const std::string& strBlobDsn, bool blnSendAsAttachment) {
    if (!documentAllowed(strBlobDsn, 4, "SendAsAttachment")) return;
    store_->MarkVersenden(Variant(connect_), Variant(strBlobDsn), blnSendAsAttachment ? 1 : 0);
}

}  // namespace kx::connector
