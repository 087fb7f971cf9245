// cKXBlob: the check-out protocol. The lock is tested and acted upon in separate statements; it is
// the only coordination between users, and a refusal only adds a line to the caller's info text.
#include "connector/data/cDAL.h"
#include "connector/documents/cKXBlob.h"
#include "connector/documents/cKXBlobSupport.h"
#include "connector/util/cUtil.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/os/FileSystem.h"

namespace kx::connector {

using namespace kx::automation;
using namespace blobsupport;

namespace {
constexpr const char* kSource = "cKXBlob";

std::string notYours(const std::string& name) {
    return "Datei '" + name + "' wurde gar nicht von Ihnen ausgebucht.";
}
}  // namespace

Variant cKXBlob::Checkout(const Variant& strConnectionString, const Variant& dsn,
                          const std::string& strDestFolder, const std::string& strBenDSN,
                          const Variant& blnReadOnly, std::string& strInfo) {
    errorkit::Guard guard("Function Checkout", kSource);
    Variant result;
    guard([&] {
        result = Variant(OpenDoc(text(dsn), strDestFolder, "", text(strConnectionString), strBenDSN,
                                 blnReadOnly.toBool(), strInfo));
    });
    return result;
}

Variant cKXBlob::UndoCheckout(const Variant& strConnectionString, const Variant& dsn,
                              const std::string& strDestFolder, const std::string& strBenDSN,
                              std::string& strInfo) {
    errorkit::Guard guard("Function UndoCheckout", kSource);
    Variant result;
    guard([&] { UnDo(text(strConnectionString), text(dsn), strBenDSN, strInfo); });
    // The stored content replaces the working copy, read-only, also when the undo was refused.
    guard([&] {
        result = Checkout(strConnectionString, dsn, strDestFolder, strBenDSN, Variant(true), strInfo);
    });
    return result;
}

void cKXBlob::UnDo(const std::string& strConnectionString, const std::string& dsn,
                   const std::string& strBenDSN, std::string& strInfo) {
    errorkit::Guard guard("Sub UnDo", kSource);
    cDAL::RecordsetPtr rs;
    if (!guard([&] {
            rs = dal().GetRecordset(
                strConnectionString,
                "Select DSN,checkout_ben_dsn From BLOB Where DSN =" + util().SqlUid(Variant(dsn)) +
                    " And checkout_ben_dsn= " + util().SqlUid(Variant(strBenDSN)));
        }))
        return;
    if (!rs || rs->EndOfFile()) {
        appendLine(strInfo, notYours(GetSourceFilename(Variant(strConnectionString), Variant(dsn))));
        return;
    }
    guard([&] {
        dal().ExecQuery(strConnectionString,
                        "Update BLOB Set checkout_ben_dsn=Null Where DSN=" + util().SqlUid(Variant(dsn)));
    });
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
        appendLine(strInfo, notYours(GetSourceFilename(strConnectionString, dsn)));
        return;
    }
    std::string sourceName;
    std::string localPath;
    if (!guard([&] {
            sourceName = text(columnValue(rs, "strsourcefilename"));
            localPath = documentPathBelow(strDestFolder, sourceName);
        }))
        return;
    if (!util().exist(localPath)) {
        appendLine(strInfo, "Lokale Datei " + localPath + " nicht gefunden!");
        return;
    }
    SaveResult saved;
    if (!guard([&] {
            const Variant typ = columnValue(rs, "lngTyp");
            saved = saveDocument(localPath, sourceName, typ.isNull() ? 0 : typ.toLong(),
                                 columnValue(rs, "strLinkTable"), columnValue(rs, "uidLINK_DSN"),
                                 Variant(text(dsn)), connect, "");
        }))
        return;
    if (!saved.stored) {
        // The working copy still holds the only version of the user's changes: it stays writable,
        // and the lock stays with the user.
        appendLine(strInfo, "Die Datei '" + sourceName + "' konnte nicht eingecheckt werden.");
        return;
    }
    guard([&] { os::setReadOnly(localPath, true); });
}

void cKXBlob::Delete(const Variant& strConnectionString, const Variant& dsn, std::string& strInfo) {
    errorkit::Guard guard("Sub Delete", kSource);
    const std::string connect = text(strConnectionString);
    cDAL::RecordsetPtr rs;
    if (!guard([&] {
            rs = dal().GetRecordset(connect, "Select DSN From BLOB Where DSN =" + util().SqlUid(dsn) +
                                                 " And checkout_ben_dsn Is Null");
        }))
        return;
    if (!rs || rs->EndOfFile()) {
        appendLine(strInfo, "Datei '" + GetSourceFilename(strConnectionString, dsn) +
                                "' wird momentan bearbeitet und kann nicht gelöscht werden.");
        return;
    }
    rs->Close();
    guard([&] { dal().ExecQuery(connect, "Delete From BLOB Where DSN=" + util().SqlUid(dsn)); });
}

}  // namespace kx::connector
