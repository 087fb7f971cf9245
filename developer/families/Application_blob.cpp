// Application: the BLOB_ family (documents of a record); its members in interface order.
//
// These members do no database work of their own: every call goes by member name to the Blob object
// of the bound host (the connector session's document facade, or the main program's), which checks
// the user's rights and refuses silently; a refusal shows here as an empty result. Unbound, the
// first call on the host's Blob raises 91.
#include <string>
#include <vector>

#include "developer/Application.h"
#include "developer/ApplicationMembers.h"
#include "developer/clsBase.h"
#include "developer/clsFileSystem.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

// A result of the host as text: "" for Empty and Null.
std::string textOf(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toString(); }

// A folder and a file name joined with one separator, in the form the folder is written in (a
// folder written with backslashes only gets a backslash).
std::string buildPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (kx::os::isSeparator(folder.back())) return folder + name;
    const bool windowsForm = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (windowsForm ? "\\" : "/") + name;
}

// The path of what was written as this system names it ("/", the folders as spelt on disk), in
// whatever form the caller gave the folder, so the caller's own file functions open it.
std::string handedBack(const std::string& path) {
    return kx::os::resolvePath(path);
}

}  // namespace

// Unbound: 601 like every member that needs the host. Bound to a main program without a Blob, a call
// on it fails as a call on an object that is not set (91).
Dispatch Application::hostBlob() const {
    requireHost();
    if (!mBlob) throw AutomationError::runtime(91);
    return Dispatch(mBlob);
}

int32_t Application::blobKind(const RecordsetPtr& rs) {
    const Dispatch hostUtil = util();
    return static_cast<int32_t>(hostUtil.call("d", {clsBase::fieldValue(rs, "lngTyp")}).toDouble());
}

std::string Application::BLOB_Add(const std::string& strFileName, const std::string& strLinkDsn, bool blnAsLink,
                                  bool blnMarkSend) {
    const Dispatch blob = hostBlob();
    const int32_t kind = blnAsLink ? BLOBTYPE_ATTACHMENTLINK : BLOBTYPE_ATTACHMENT;
    std::vector<Variant> args{Variant(strFileName), Variant(strLinkDsn), Variant(kind)};
    std::string key = textOf(blob.call("SaveBlobFile", args));
    // The facade marks only a row it is given by key, so a new document is marked by storing it
    // once more over the row just made. Without a key nothing was stored and nothing is marked.
    if (blnMarkSend && !key.empty()) {
        std::vector<Variant> again{Variant(strFileName), Variant(strLinkDsn), Variant(kind), Variant(key),
                                   Variant(true)};
        key = textOf(blob.call("SaveBlobFile", again));
    }
    return key;
}

void Application::BLOB_Del(const std::string& strBlobDsn, std::string strInfo) {
    // strInfo is the caller's text by value: the facade's lines (a refusal of a checked-out
    // document, say) stay here.
    std::vector<Variant> args{Variant(strBlobDsn), Variant(std::string()), Variant(int32_t{BLOBTYPE_ATTACHMENT}),
                              Variant(strInfo)};
    hostBlob().call("DeleteBlobFile", args);
}

Application::RecordsetPtr Application::BLOB_GetInfo(const std::string& strLinkDsn) {
    std::vector<Variant> args{Variant(strLinkDsn)};
    const Variant result = hostBlob().call("GetBlobInfos", args);
    if (!result.isObject()) throw AutomationError::runtime(13);
    const ObjectPtr object = result.toObject();
    if (!object) return nullptr;
    RecordsetPtr rs = objectCast<kx::ado::Recordset>(object);
    if (!rs) throw AutomationError::runtime(13);
    return rs;
}

std::string Application::BLOB_GetDsnCommaList(const std::string& strLinkDsn) {
    RecordsetPtr rs = BLOB_GetInfo(strLinkDsn);
    std::string out;
    bool first = true;
    for (; rs && !rs->EndOfFile(); rs->MoveNext()) {
        if (!first) out += ",";
        out += oBase()->k(clsBase::fieldValue(rs, "Dsn"));
        first = false;
    }
    return out;
}

std::string Application::BLOB_GetFilename(const std::string& strBlobDsn) {
    std::vector<Variant> args{Variant(strBlobDsn)};
    return textOf(hostBlob().call("GetSourceFilename", args));
}

std::string Application::BLOB_SaveAs(RecordsetPtr& rsBlob, const std::string& strPath,
                                     const std::string& strNewFileName) {
    if (!rsBlob || rsBlob->EndOfFile()) return "";
    requireHost();
    clsBase& base = *oBase();
    const std::string stored = base.k(clsBase::fieldValue(rsBlob, "strsourcefilename"));
    // A link stores the full path of its target; only the name part is joined to the folder.
    const std::string name = strNewFileName.empty() ? std::string(kx::os::fileNamePart(stored)) : strNewFileName;
    const int32_t kind = blobKind(rsBlob);
    clsFileSystem& fso = *oFileSystem();

    if (kind != BLOBTYPE_ATTACHMENTLINK) {
        std::vector<Variant> args{clsBase::fieldValue(rsBlob, "DSN"), clsBase::fieldValue(rsBlob, "uidLINK_DSN"),
                                  Variant(kind)};
        const std::string local = textOf(hostBlob().call("OpenBlobFile", args));
        if (local.empty()) return "";  // refused, or nothing to extract
        const std::string target = buildPath(strPath, name);
        // A read-only copy made for this call is moved. A writable file is the user's own working
        // copy of a checked-out document: moving it would take the edits away from where check-in
        // looks for them, so it is copied.
        if (kx::os::attributes(local).readOnly)
            fso.MoveFile(local, target);
        else
            fso.CopyFile(local, target, false);
        return handedBack(target);
    }

    if (fso.FileExists(stored)) {
        const std::string target = buildPath(strPath, name);
        fso.CopyFile(stored, target, true);
        return handedBack(target);
    }
    if (!stored.empty() && fso.FolderExists(stored)) {
        fso.CopyFolder(stored, strPath, true);
        return handedBack(strPath);
    }
    return "";
}

int32_t Application::BLOB_Copy(const std::string& strSorceLinkDsn, const std::string& strDestLinkDsn) {
    RecordsetPtr rs = BLOB_GetInfo(strSorceLinkDsn);
    clsBase& base = *oBase();
    int32_t count = 0;
    for (; rs && !rs->EndOfFile(); rs->MoveNext()) {
        const int32_t kind = blobKind(rs);
        // A document whose mark was never set (Null) is not marked in the copy either.
        const Variant mark = clsBase::fieldValue(rs, "mail_attachment");
        const bool markSend = !mark.isNull() && util().call("b", {mark}).toBool();
        std::string added;
        if (kind == BLOBTYPE_ATTACHMENT) {
            std::vector<Variant> args{clsBase::fieldValue(rs, "Dsn"), Variant(strSorceLinkDsn), Variant(kind)};
            const std::string local = textOf(hostBlob().call("OpenBlobFile", args));
            if (local.empty() || !oFileSystem()->FileExists(local)) continue;
            added = BLOB_Add(local, strDestLinkDsn, false, markSend);
        } else if (kind == BLOBTYPE_ATTACHMENTLINK) {
            const std::string target = base.k(clsBase::fieldValue(rs, "strsourcefilename"));
            if (target.empty()) continue;
            added = BLOB_Add(target, strDestLinkDsn, true, markSend);
        }
        // Only documents the destination took count: a refused save gives no key.
        if (!added.empty()) ++count;
    }
    return count;
}

namespace members {

MemberList blob() {
    return {
        method("BLOB_Add", &Application::BLOB_Add),
        method("BLOB_Del", &Application::BLOB_Del),
        method("BLOB_GetInfo", &Application::BLOB_GetInfo),
        method("BLOB_GetDsnCommaList", &Application::BLOB_GetDsnCommaList),
        method("BLOB_GetFilename", &Application::BLOB_GetFilename),
        method("BLOB_SaveAs", &Application::BLOB_SaveAs, {Variant("")}),
        method("BLOB_Copy", &Application::BLOB_Copy),
    };
}

}  // namespace members

}  // namespace kx::developer
