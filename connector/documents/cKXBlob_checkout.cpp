// cKXBlob: the check-out protocol. The lock is the only coordination between users; every member
// tests it and acts in one statement, and a refusal only adds a line to the caller's info text.
#include "connector/data/cDAL.h"
#include "connector/documents/cKXBlob.h"
#include "connector/documents/cKXBlobSupport.h"
#include "connector/util/cUtil.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/os/FolderHandle.h"
#include "platform/os/OpenFile.h"
#include "platform/os/RefusedEntry.h"

namespace kx::connector {

using namespace kx::automation;
using namespace blobsupport;

namespace {
constexpr const char* kSource = "cKXBlob";

std::string notYours(const std::string& name) {
    return "Datei '" + name + "' wurde gar nicht von Ihnen ausgebucht.";
}

// The end of the line for a member that did nothing because the document's row is gone (another
// program deleted it, or its record, meanwhile).
constexpr const char* kGone = "die Datei ist nicht mehr in der Datenbank.";

}  // namespace

// False only when the database answered that no row has the key: a failed look-up leaves the
// member's own lines to tell what happened.
bool cKXBlob::documentGone(const std::string& strConnectionString, const Variant& dsn) {
    try {
        const cDAL::QueryResult found =
            dal().Query(strConnectionString, "Select DSN From BLOB Where DSN=" + util().SqlUid(dsn));
        return !found.timedOut && found.recordset && found.recordset->EndOfFile();
    } catch (const AutomationError&) {
        return false;
    }
}

Variant cKXBlob::Checkout(const Variant& strConnectionString, const Variant& dsn,
                          const std::string& strDestFolder, const std::string& strBenDSN,
                          const Variant& blnReadOnly, std::string& strInfo) {
    errorkit::Guard guard("Function Checkout", kSource);
    Variant result;
    guard([&] {
        result = Variant(OpenDoc(text(dsn), strDestFolder, "", text(strConnectionString), strBenDSN,
                                 blnReadOnly.toBool(), strInfo));
    });
    if (text(result).empty() && documentGone(text(strConnectionString), dsn))
        appendLine(strInfo, std::string("Die Datei wurde nicht ausgecheckt: ") + kGone);
    return result;
}

Variant cKXBlob::UndoCheckout(const Variant& strConnectionString, const Variant& dsn,
                              const std::string& strDestFolder, const std::string& strBenDSN,
                              std::string& strInfo) {
    errorkit::Guard guard("Function UndoCheckout", kSource);
    Variant result;
    bool undone = false;
    guard([&] { undone = UnDo(text(strConnectionString), text(dsn), strBenDSN, strInfo); });
    // The stored content replaces the copy, read-only, also when the undo was refused. The user's
    // changes in a writable working copy are discarded only when the undo freed the user's own lock:
    // a refused undo leaves them where they are.
    guard([&] {
        result = Variant(openDocument(text(dsn), strDestFolder, "", text(strConnectionString), strBenDSN,
                                      true, strInfo, undone));
    });
    return result;
}

bool cKXBlob::UnDo(const std::string& strConnectionString, const std::string& dsn,
                   const std::string& strBenDSN, std::string& strInfo) {
    errorkit::Guard guard("Sub UnDo", kSource);
    // Frees the lock only while it is this user's: one statement tests and frees it.
    int64_t freed = 0;
    if (!guard([&] {
            freed = dal().ExecAffected(
                strConnectionString,
                "Update BLOB Set checkout_ben_dsn=Null Where DSN=" + util().SqlUid(Variant(dsn)) +
                    " And checkout_ben_dsn= " + util().SqlUid(Variant(strBenDSN)));
        }))
        return false;
    if (freed == 0) {
        if (documentGone(strConnectionString, Variant(dsn)))
            appendLine(strInfo, std::string("Das Auschecken wurde nicht zurückgenommen: ") + kGone);
        else
            appendLine(strInfo, notYours(GetSourceFilename(Variant(strConnectionString), Variant(dsn))));
    }
    return freed > 0;
}

void cKXBlob::Checkin(const Variant& strConnectionString, const Variant& dsn,
                      const std::string& strDestFolder, const std::string& strBenDSN, std::string& strInfo) {
    errorkit::Guard guard("Sub Checkin", kSource);
    const std::string connect = text(strConnectionString);
    cDAL::RecordsetPtr rs;
    if (!guard([&] {
            rs = dal().GetRecordset(
                connect,
                "Select DSN,strsourcefilename,lngTyp,strLinkTable,uidLINK_DSN From BLOB Where DSN =" +
                    util().SqlUid(dsn) + " And checkout_ben_dsn= " + util().SqlUid(Variant(strBenDSN)));
        }))
        return;
    if (!rs || rs->EndOfFile()) {
        // The working copy is left as it is, writable: it holds the only version of the changes.
        if (documentGone(connect, dsn))
            appendLine(
                strInfo,
                std::string("Die Datei wurde nicht eingecheckt, es wurde nichts gespeichert: ") + kGone);
        else
            appendLine(strInfo, notYours(GetSourceFilename(strConnectionString, dsn)));
        return;
    }
    std::string sourceName;
    std::string localPath;
    if (!guard([&] {
            sourceName = text(columnValue(rs, "strsourcefilename"));
            localPath = workingCopyPath(strDestFolder, text(dsn), sourceName);
        }))
        return;
    // The working copy is read through its folder, held open: no link is followed on the way to it
    // or at its name, and only a regular file is a working copy. What is stored, what is marked
    // read-only afterwards and what was tested is one and the same file, whatever its name.
    os::OpenFile copy;
    std::string refusal;
    if (!guard([&] {
            try {
                const WorkingCopyPlace place =
                    openWorkingCopyPlace(strDestFolder, text(dsn), sourceName, false);
                copy = place.place.openFile(place.name, os::FolderHandle::Links::Refuse);
            } catch (const os::RefusedEntry& refused) {
                refusal = refusedLine(localPath, refused);
            } catch (const AutomationError& e) {
                if (e.number() != 53 && e.number() != 76) throw;  // missing: told below
            }
        }))
        return;
    if (!refusal.empty()) {
        appendLine(strInfo, refusal);
        return;
    }
    if (!copy.isOpen()) {
        appendLine(strInfo, "Lokale Datei " + localPath + " nicht gefunden!");
        return;
    }
    // Only a writable copy in the document's own folder is what a check-out wrote (and what the user
    // edited); a read-only one is a copy for viewing and is never stored in the document's row.
    bool workingCopy = false;
    guard([&] { workingCopy = !copy.readOnly(); });
    if (!workingCopy) {
        appendLine(strInfo,
                   "Die lokale Datei " + localPath +
                       " ist schreibgeschützt, also keine Arbeitskopie, und wird nicht eingecheckt.");
        return;
    }
    // The save overwrites the row only while the lock is still this user's.
    SaveResult saved;
    if (!guard([&] {
            const Variant typ = columnValue(rs, "lngTyp");
            saved = saveDocument(localPath, sourceName, typ.isNull() ? 0 : typ.toLong(),
                                 columnValue(rs, "strLinkTable"), columnValue(rs, "uidLINK_DSN"),
                                 Variant(text(dsn)), connect, "", strBenDSN, &copy);
        }))
        return;
    if (saved.refused) {
        appendLine(strInfo, notYours(sourceName));
        return;
    }
    if (!saved.stored) {
        // The working copy still holds the only version of the user's changes: it stays writable,
        // and the lock stays with the user.
        appendLine(strInfo, "Die Datei '" + sourceName + "' konnte nicht eingecheckt werden.");
        return;
    }
    guard([&] { copy.setReadOnly(true); });
}

void cKXBlob::Delete(const Variant& strConnectionString, const Variant& dsn, std::string& strInfo) {
    errorkit::Guard guard("Sub Delete", kSource);
    const std::string connect = text(strConnectionString);
    // Removes the row only while it is free: one statement tests and deletes.
    int64_t deleted = 0;
    if (!guard([&] {
            deleted = dal().ExecAffected(connect, "Delete From BLOB Where DSN=" + util().SqlUid(dsn) +
                                                      " And checkout_ben_dsn Is Null");
        }))
        return;
    if (deleted == 0)
        appendLine(strInfo, "Datei '" + GetSourceFilename(strConnectionString, dsn) +
                                "' wird momentan bearbeitet und kann nicht gelöscht werden.");
}

}  // namespace kx::connector
