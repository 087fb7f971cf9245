// cKXBlob: the member table, the single-file members, SaveDoc and OpenDoc (the only members that
// move content), and the name members.
#include "connector/documents/cKXBlob.h"

#include <sys/stat.h>

#include "connector/data/cDAL.h"
#include "connector/documents/cKXBlobSupport.h"
#include "connector/documents/cPicObjSupport.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/base/AutomationError.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/os/FileSystem.h"
#include "platform/os/FolderHandle.h"
#include "platform/os/OpenFile.h"
#include "platform/os/OsError.h"
#include "platform/os/Path.h"
#include "platform/os/RefusedEntry.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cKXBlob::classInfo() const {
    static const ClassInfo info("cKXBlob", {
                                               method("GetSingleFile", &cKXBlob::GetSingleFile),
                                               method("ExistSingleFile", &cKXBlob::ExistSingleFile),
                                               method("DeleteSingleFile", &cKXBlob::DeleteSingleFile),
                                               method("SaveSingleFile", &cKXBlob::SaveSingleFile),
                                               method("GetBlobExtender", &cKXBlob::GetBlobExtender),
                                               method("Checkout", &cKXBlob::Checkout),
                                               method("UndoCheckout", &cKXBlob::UndoCheckout),
                                               method("Checkin", &cKXBlob::Checkin),
                                               method("Delete", &cKXBlob::Delete),
                                               method("GetSourceFilename", &cKXBlob::GetSourceFilename),
                                               method("AddFolder", &cKXBlob::AddFolder),
                                               method("AddFile", &cKXBlob::AddFile, {Variant("")}),
                                               method("SaveDoc", &cKXBlob::SaveDoc, {std::string()}),
                                               method("OpenDoc", &cKXBlob::OpenDoc),
                                               method("Rename", &cKXBlob::Rename),
                                               method("MarkVersenden", &cKXBlob::MarkVersenden),
                                           });
    return info;
}

cKXBlob::cKXBlob() = default;
cKXBlob::~cKXBlob() = default;

cUtil& cKXBlob::util() {
    if (!util_) util_ = make<cUtil>();
    return *util_;
}

cDAL& cKXBlob::dal() {
    if (!dal_) dal_ = make<cDAL>();
    return *dal_;
}

namespace blobsupport {

std::string text(const Variant& v) {
    return v.isNull() || v.isEmpty() ? std::string() : v.toString();
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

Variant columnValue(const cDAL::RecordsetPtr& rs, const char* column) {
    return rs->Fields()->Item(Variant(column))->Value();
}

void appendLine(std::string& info, const std::string& line) {
    info += line;
    info += "\r\n";
}

std::string refusedLine(const std::string& localPath, const os::RefusedEntry& refused) {
    std::string what;
    switch (refused.kind()) {
        case os::RefusedEntry::Kind::Link:
            what = " ist ein symbolischer Link.";
            break;
        case os::RefusedEntry::Kind::NotFile:
            what = " ist keine gewöhnliche Datei.";
            break;
        case os::RefusedEntry::Kind::NotFolder:
            what = " ist kein Ordner.";
            break;
    }
    return "Die lokale Datei " + localPath + " wird nicht verwendet: " + refused.path() + what;
}

AutomationError currentFailure() {
    try {
        throw;
    } catch (const AutomationError& e) {
        return e;
    } catch (const std::exception& e) {
        return AutomationError(ado::err::E_FAIL, "cKXBlob", e.what());
    } catch (...) {
        return AutomationError(ado::err::E_FAIL, "cKXBlob", "Unknown failure.");
    }
}

}  // namespace blobsupport

using namespace blobsupport;

std::string documentPathBelow(const std::string& folder, const std::string& storedName) {
    // A drive ("C:") at the start of the name would make it absolute where drives are mapped.
    size_t start = 0;
    while (start < storedName.size() && os::isSeparator(storedName[start])) ++start;
    const std::string_view rest = std::string_view(storedName).substr(start);
    if (rest.size() >= 2 && rest[1] == ':') os::raiseFileError(52, storedName);
    return os::safeJoin(folder, rest);
}

std::string documentFolderBelow(const std::string& folder, const std::string& documentKey) {
    std::string name;
    for (char c : documentKey) {
        if (c == '{' || c == '}' || c == '-') continue;
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!plain) os::raiseFileError(52, documentKey);
        name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (name.empty()) os::raiseFileError(52, documentKey);
    return os::joinPath(folder, name);
}

std::string workingCopyPath(const std::string& folder, const std::string& documentKey,
                            const std::string& storedName) {
    return documentPathBelow(documentFolderBelow(folder, documentKey), storedName);
}

WorkingCopyPlace openWorkingCopyPlace(const std::string& folder, const std::string& documentKey,
                                      const std::string& storedName, bool create) {
    const std::string below = documentPathBelow("", storedName);  // "/sub/name" or "/name"
    WorkingCopyPlace out;
    if (create) os::createFolders(folder, 0700);
    out.place = os::FolderHandle::openBelow(
        folder, documentFolderBelow("", documentKey) + "/" + std::string(os::folderPart(below)), create,
        0700);
    out.name = std::string(os::fileNamePart(below));
    return out;
}

// --- single files -------------------------------------------------------------------------------

namespace {

constexpr const char* kSource = "cKXBlob";

std::string singleFileWhere(cUtil& util, const Variant& dsn, int32_t typ) {
    return " Where uidLink_DSN=" + util.SqlUid(dsn) + " And lngTyp= " + std::to_string(typ);
}

}  // namespace

std::string cKXBlob::GetSingleFile(const Variant& strConnectionString, const Variant& dsn, int32_t typ) {
    errorkit::Guard guard("Function GetSingleFile", kSource);
    std::string result;
    cDAL::RecordsetPtr rs;
    const std::string connect = text(strConnectionString);
    if (!guard([&] {
            rs = dal().GetRecordset(connect, "Select DSN From Blob" + singleFileWhere(util(), dsn, typ));
        }))
        return result;
    if (!rs || rs->EndOfFile()) return result;
    guard([&] {
        const std::string file = util().GetTempFile(GetBlobExtender(typ));
        std::string info;
        // No user: the content is written without looking at or taking the lock.
        result = OpenDoc(text(columnValue(rs, "DSN")), "", file, connect, "", false, info);
    });
    return result;
}

bool cKXBlob::ExistSingleFile(const Variant& strConnectionString, const Variant& dsn, int32_t typ) {
    errorkit::Guard guard("Function ExistSingleFile", kSource);
    bool found = false;
    guard([&] {
        auto rs = dal().GetRecordset(text(strConnectionString),
                                     "Select DSN From Blob" + singleFileWhere(util(), dsn, typ));
        found = rs && !rs->EndOfFile();
    });
    return found;
}

void cKXBlob::DeleteSingleFile(const Variant& strConnectionString, const Variant& dsn, int32_t typ) {
    errorkit::Guard guard("Sub DeleteSingleFile", kSource);
    guard([&] {
        dal().ExecQuery(text(strConnectionString), "Delete From Blob" + singleFileWhere(util(), dsn, typ));
    });
}

Variant cKXBlob::SaveSingleFile(const Variant& strConnectionString, const Variant& AktDsn,
                                const std::string& strFileName, int32_t typ) {
    errorkit::Guard guard("Function SaveSingleFile", kSource);
    const std::string connect = text(strConnectionString);
    const std::string where = singleFileWhere(util(), AktDsn, typ);
    if (strFileName.empty()) {
        guard([&] { dal().ExecQuery(connect, "Delete From BLOB" + where); });
        return Variant();
    }
    // The new document is stored first and the record's older ones of that kind go afterwards, so a
    // file that cannot be read never costs the document that was stored before.
    SaveResult saved;
    if (!guard([&] {
            saved = saveDocument(strFileName, "", typ, Variant(typ == blobarchiv ? "Archiv" : "AKT"), AktDsn,
                                 Variant(""), connect, "");
        }))
        return Variant();
    if (!saved.stored) return Variant();
    guard([&] {
        dal().ExecQuery(connect,
                        "Delete From BLOB" + where + " And DSN <> " + util().SqlUid(Variant(saved.key)));
    });
    return Variant(saved.key);
}

std::string cKXBlob::GetBlobExtender(int32_t typ) {
    switch (typ) {
        case blobword:
            return "DOC";
        case blobole:
            return "OLE";
        case blobsound:
            return "WAV";
        case blobexcel:
            return "XLS";
        default:
            return "XXX";
    }
}

// --- content ------------------------------------------------------------------------------------

std::string cKXBlob::SaveDoc(const std::string& strFileName, const std::string& strSourceFilename,
                             int32_t lngTyp, const Variant& strLinkTable, const Variant& uidLink,
                             const Variant& uidDSN, const std::string& strConnect,
                             const std::string& strCID) {
    return saveDocument(strFileName, strSourceFilename, lngTyp, strLinkTable, uidLink, uidDSN, strConnect,
                        strCID)
        .key;
}

cKXBlob::SaveResult cKXBlob::saveDocument(const std::string& strFileName,
                                          const std::string& strSourceFilename, int32_t lngTyp,
                                          const Variant& strLinkTable, const Variant& uidLink,
                                          const Variant& uidDSN, const std::string& strConnect,
                                          const std::string& strCID, const std::string& expectedLock,
                                          os::OpenFile* content, bool orFree) {
    SaveResult result;
    Ptr<ado::Connection> con;
    std::string statement;
    try {
        con = make<ado::Connection>();
        con->setCommandTimeout(600);
        con->Open(strConnect);
        auto rs = make<ado::Recordset>();
        rs->setCursorLocation(ado::adUseServer);
        const std::string key = text(uidDSN);
        statement =
            key.empty() ? "Select * From BLOB Where 1=2" : "Select * From BLOB Where DSN=" + quoted(key);
        const bool lockRequired = !expectedLock.empty() || orFree;
        if (!key.empty() && lockRequired)
            statement +=
                orFree ? " And (checkout_ben_dsn Is Null Or checkout_ben_dsn=" + quoted(expectedLock) + ")"
                       : " And checkout_ben_dsn=" + quoted(expectedLock);
        const std::string source = statement;
        rs->Open(Variant(source), Variant(con), ado::adOpenDynamic, ado::adLockOptimistic);
        // The row is written back only if the columns this save changes still hold what was read
        // (the lock among them): a save never overwrites what another user stored meanwhile.
        rs->Properties()
            ->Item(Variant("Update Criteria"))
            ->setValue(Variant(int32_t{ado::adCriteriaUpdCols}));
        auto field = [&](const char* name) { return rs->Fields()->Item(Variant(name)); };
        if (key.empty()) {
            rs->AddNew();
            field("DSN")->setValue(Variant(util().NewGUID()));
        } else if (rs->EndOfFile()) {
            // No row of that key (or not one held by the expected user): nothing to overwrite.
            con->Close();
            result.refused = lockRequired;
            return result;
        }
        field("strSourceFilename")->setValue(Variant(strSourceFilename));
        field("lngTyp")->setValue(Variant(lngTyp));
        field("strLinkTable")->setValue(strLinkTable);
        field("uidLINK_DSN")->setValue(uidLink);
        field("checkout_ben_dsn")->setValue(Variant::null());
        field("lngSize")->setValue(Variant(int32_t{0}));
        if (lngTyp == BlobAttachmentLink) {
            field("dtmFileDate")->setValue(Variant::null());
        } else {
            statement = strFileName;
            const int64_t length = content ? content->length() : os::fileLength(strFileName);
            field("lngSize")->setValue(Variant(static_cast<int32_t>(length)));
            field("dtmFileDate")
                ->setValue(Variant::date(content ? content->modified() : os::fileDate(strFileName)));
            auto blob = field("Blob");
            int32_t chunk = 163840;
            if (content)
                dal().OpenFileToBlob(*content, blob, chunk);
            else
                dal().FileToBlob(strFileName, blob, chunk);
        }
        field("blnFullTextIsUptoDate")->setValue(Variant(false));
        result.key = text(field("DSN")->Value());
        if (!strCID.empty()) field("CID")->setValue(Variant(strCID));
        statement = source;
        rs->Update();
        rs->Close();
        con->Close();
        result.stored = true;
        return result;
    } catch (...) {
        // A save reports nothing to its caller; the log keeps the reason. A row that was not
        // written back has no key to hand out.
        const AutomationError failure = currentFailure();
        dal().LogFailure("cKXBlob.SaveDoc", failure, statement, strConnect);
        pics::writeDocumentLog(pics::timeText() + " SaveDoc ERROR: '" + pics::shownPath(strFileName) + "' " +
                               failure.description());
        if (con && con->isOpen()) {
            try {
                con->Close();
            } catch (...) {
            }
        }
        return SaveResult{};
    }
}

std::string cKXBlob::OpenDoc(const std::string& uidDSN, const std::string& strFolder,
                             const std::string& strFileName, const std::string& strConnect,
                             const std::string& strCurrentBENDSN, bool blnReadOnly, std::string& strInfo) {
    return openDocument(uidDSN, strFolder, strFileName, strConnect, strCurrentBENDSN, blnReadOnly, strInfo,
                        false);
}

std::string cKXBlob::openDocument(const std::string& uidDSN, const std::string& strFolder,
                                  const std::string& strFileName, const std::string& strConnect,
                                  const std::string& strCurrentBENDSN, bool blnReadOnly, std::string& strInfo,
                                  bool discardLocalChanges, bool raiseRefusal) {
    std::string localPath = strFileName;
    std::string statement;   // what ran last, for the log
    bool holdsLock = false;  // this call took the lock and still has it
    Ptr<ado::Connection> con;
    auto releaseLock = [&] {
        if (!holdsLock) return;
        holdsLock = false;
        const std::string release =
            "Update BLOB Set checkout_ben_dsn = Null Where DSN=" + util().SqlUid(Variant(uidDSN)) +
            " And checkout_ben_dsn = " + util().SqlUid(Variant(strCurrentBENDSN));
        try {
            dal().ExecAffected(strConnect, release);
        } catch (const AutomationError& e) {
            dal().LogFailure("cKXBlob.OpenDoc", e, release, strConnect);
        }
    };
    try {
        con = make<ado::Connection>();
        con->Open(strConnect);
        // An installation may keep content elsewhere and bring it into the row on demand.
        statement = "if object_id('x_NeedBlob','p') is not null execute x_NeedBlob " + quoted(uidDSN);
        con->Execute(statement);

        // The lock is taken in one conditional statement before the content is read: only one user
        // can take a free document, and the copy holds what was stored when this user became the
        // one who may check it in. A lock freed between the attempt and the read is tried again.
        const bool wantsLock = !strCurrentBENDSN.empty() && !blnReadOnly;
        const std::string user = util().SqlUid(Variant(strCurrentBENDSN));
        Ptr<ado::Recordset> rs;
        Variant lock;
        int32_t typ = 0;
        bool lockTaken = false;
        for (int attempt = 1;; ++attempt) {
            if (wantsLock) {
                statement = "Update BLOB Set checkout_ben_dsn = " + user +
                            " Where DSN=" + util().SqlUid(Variant(uidDSN)) +
                            " And checkout_ben_dsn Is Null And (lngTyp Is Null Or lngTyp <> " +
                            std::to_string(BlobAttachmentLink) + ")";
                Variant affected;
                con->Execute(statement, affected, ado::adExecuteNoRecords);
                lockTaken = affected.toLong() > 0;
            }
            statement = "Select * From BLOB Where DSN=" + quoted(uidDSN);
            rs = con->Execute(statement);
            if (!rs || rs->EndOfFile()) {
                con->Close();
                return "";
            }
            const Variant kind = columnValue(rs, "lngTyp");
            typ = kind.isNull() ? 0 : kind.toLong();
            lock = columnValue(rs, "checkout_ben_dsn");
            holdsLock = lockTaken && text(lock) == strCurrentBENDSN;
            if (!wantsLock || typ == BlobAttachmentLink || !lock.isNull() || attempt == 3) break;
            rs->Close();
        }
        const std::string sourceName = text(columnValue(rs, "strSourceFilename"));
        if (typ == BlobAttachmentLink) {
            con->Close();
            return sourceName;
        }
        bool readOnly = blnReadOnly;
        bool ownCheckout = false;
        if (!strCurrentBENDSN.empty() && !holdsLock) {
            if (text(lock) == strCurrentBENDSN) {
                ownCheckout = true;
                appendLine(strInfo, "Die Datei '" + sourceName + "' ist bereits von Ihnen in Bearbeitung.");
            } else if (!blnReadOnly) {
                appendLine(strInfo, "Die Datei '" + sourceName +
                                        "' ist bereits von einem anderen Benutzer in Bearbeitung.");
                readOnly = true;
            }
        }
        const bool workingCopy = typ == BlobAttachment && !strFolder.empty();
        if (workingCopy) localPath = workingCopyPath(strFolder, uidDSN, sourceName);
        statement = localPath;
        // The copy's folder, held open. Below a working folder nothing is reached through a link:
        // every folder on the way is a folder itself (made when missing, the user's own: others on
        // the machine read nothing), and a link at the copy's name is refused.
        os::FolderHandle folder;
        std::string name;
        if (workingCopy) {
            WorkingCopyPlace place = openWorkingCopyPlace(strFolder, uidDSN, sourceName, true);
            folder = std::move(place.place);
            name = std::move(place.name);
        } else {
            os::createFolders(os::folderPart(localPath), 0700);
            folder = os::FolderHandle::open(os::folderPart(localPath));
            name = std::string(os::fileNamePart(localPath));
        }
        const std::optional<os::FolderHandle::Entry> present = folder.entry(name, false);
        using Kind = os::FolderHandle::Entry::Kind;
        if (present && present->kind == Kind::Link)
            throw os::RefusedEntry(os::joinPath(folder.path(), name), os::RefusedEntry::Kind::Link);
        if (!ownCheckout && workingCopy && !discardLocalChanges && present && present->kind == Kind::File &&
            !present->readOnly) {
            // A writable copy here was written by a check-out whose changes never came back (its
            // lock went meanwhile): neither a view nor a new check-out may take them away.
            rs->Close();
            con->Close();
            releaseLock();
            appendLine(strInfo, "Die lokale Datei " + localPath +
                                    " enthält Änderungen, die nicht eingecheckt sind, und wird nicht "
                                    "überschrieben.");
            return "";
        }
        // The user's own check-out keeps the working copy as it is. Where there is none (the user
        // removed it, or a program was killed while writing it) it is written anew, writable, as
        // the check-out wrote it: the path handed back always names the copy check-in stores. A
        // read-only file there is no working copy (an earlier copy for viewing that a killed
        // check-out left in place) and holds no changes: it is replaced as well.
        const bool copyPresent = present && present->kind == Kind::File;
        if (!ownCheckout || !copyPresent || present->readOnly) {
            // A replaced file keeps its permissions (the owner may read and write); a new one is
            // the owner's only, as its content comes from rows not everyone may read.
            unsigned mode = (copyPresent ? present->mode : 0u) | 0600u;
            if (readOnly && !ownCheckout) mode &= ~0222u;
            auto blob = rs->Fields()->Item(Variant("Blob"));
            folder.writeReplacing(name, mode,
                                  [&](os::OpenFile& out) { dal().BlobToOpenFile(blob, out, -1, 1048576); });
        }
        rs->Close();
        con->Close();
        return localPath;
    } catch (...) {
        const AutomationError failure = currentFailure();
        dal().LogFailure("cKXBlob.OpenDoc", failure, statement, strConnect);
        pics::writeDocumentLog(pics::timeText() + " OpenDoc ERROR: " + uidDSN + " " + failure.description());
        if (con && con->isOpen()) {
            try {
                con->Close();
            } catch (...) {
            }
        }
        // A check-out whose copy could not be written leaves the document free again.
        releaseLock();
        try {
            throw;
        } catch (const os::RefusedEntry& refused) {
            if (raiseRefusal) throw;
            appendLine(strInfo, refusedLine(localPath, refused));
            return "";
        } catch (...) {
        }
        appendLine(strInfo,
                   localPath + " konnte nicht erzeugt werden. Evtl. ist die Zieldatei noch geöffnet.");
        return "";
    }
}

// --- names and marks ----------------------------------------------------------------------------

std::string cKXBlob::GetSourceFilename(const Variant& strConnectionString, const Variant& dsn) {
    errorkit::Guard guard("Function GetSourceFilename", kSource);
    std::string name;
    guard([&] {
        auto rs = dal().GetRecordset(text(strConnectionString),
                                     "Select strsourcefilename From Blob Where DSN= " + util().SqlUid(dsn));
        if (rs && !rs->EndOfFile()) name = text(columnValue(rs, "strsourcefilename"));
    });
    return name;
}

void cKXBlob::Rename(const Variant& strConnectionString, const Variant& dsn, const std::string& strNewName) {
    errorkit::Guard guard("Sub Rename", kSource);
    guard([&] {
        dal().ExecQuery(
            text(strConnectionString),
            "Update BLOB Set strsourcefilename = " + quoted(strNewName) + " Where DSN=" + util().SqlUid(dsn));
    });
}

void cKXBlob::MarkVersenden(const Variant& strConnectionString, const Variant& strBlobDsn,
                            int32_t lngversenden) {
    dal().ExecQuery(text(strConnectionString),
                    "Update Blob Set mail_attachment = " + std::to_string(lngversenden) +
                        " Where DSN = " + util().SqlUid(strBlobDsn));
}

}  // namespace kx::connector
