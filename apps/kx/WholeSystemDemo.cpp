#include "apps/kx/WholeSystemDemo.h"

#include "apps/kx/VisibleText.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/os/TempFolder.h"
#include "platform/os/TextFileIo.h"

namespace kx::apps {

using namespace kx::automation;

namespace {

std::string text(const Variant& v) { return v.isNull() || v.isEmpty() ? std::string() : v.toString(); }

std::string field(Dispatch& rs, const char* column) {
    return text(Dispatch(Dispatch(rs.get("Fields")).item(Variant(column))).get("Value"));
}

void setField(Dispatch& rs, const char* column, const Variant& value) {
    Dispatch(Dispatch(rs.get("Fields")).item(Variant(column))).let("Value", value);
}

// The activities one user may read, through a connector session of that user.
void showActivitiesOf(const std::string& folder, const std::string& user, const std::string& password) {
    Dispatch session = createObject("KXConnector.Application");
    session.call("Logon", {Variant(folder), Variant(user), Variant(password)});
    Dispatch rs = session.call("GetRecordset", {Variant("SELECT KENNUNG, Subject FROM AKT ORDER BY KENNUNG")});
    printVisible(stdout, "  %s sees %d activities:\n", user.c_str(), rs.get("RecordCount").toLong());
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext"))
        printVisible(stdout, "    %s  %s\n", field(rs, "KENNUNG").c_str(), field(rs, "Subject").c_str());
}

// A new row of a table through the developer object's SQL layer, saved by the bound session; its
// key and the code the session gave it. The row is private to the user.
struct Created {
    std::string key;
    std::string code;
};

Created createRow(Dispatch& dev, const char* table, const char* codeTemplate,
                  const std::vector<std::pair<const char*, Variant>>& columns) {
    Dispatch base = dev.get("oBase");
    Dispatch rs = base.call("Sql_Find", {Variant(table), Variant("1=2"), Variant("")});
    rs.call("AddNew");
    const std::string key = text(Dispatch(dev.get("oUtil")).call("NewGUID"));
    setField(rs, "DSN", Variant(key));
    setField(rs, "Kennung", dev.call("STD_GetField", {Variant(codeTemplate)}));
    // MUELLER's private template: the demo's other users keep seeing the installation as it was made.
    setField(rs, "ACL", base.call("BEN_Rechteschablone", {Variant(int32_t{1})}));
    setField(rs, "fArchiv", Variant(int32_t{0}));
    for (const auto& [column, value] : columns) setField(rs, column, value);
    base.call("KX_UpdateRecordset", {Variant(rs.object())});
    return {key, base.call("Sql_GetKennung", {Variant(table), Variant(key), Variant(true)}).toString()};
}

std::string readFile(const std::string& path) {
    return kx::os::readFileBytes(path);
}

// A new folder of the demo's own in the user's private temporary folder.
std::string newWorkFolder() {
    std::string pattern = kx::os::tempFolder() + "kx-demo-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw AutomationError(75, "kx demo", "cannot create a working folder in " + kx::os::tempFolder());
    return pattern;
}

// Removes the demo's working folder when the demo ends, however it ends: nothing of it is left in
// the temporary folder.
class WorkFolder {
  public:
    WorkFolder() : path_(newWorkFolder()) {}
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (ec) std::fprintf(stderr, "kx: cannot remove the working folder %s: %s\n", visible(path_).c_str(),
                         ec.message().c_str());
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

int showWholeSystem(const std::string& folder) {
    registerServer(std::string(KX_LIB_DIR) + "/libkxdeveloper.so");
    const WorkFolder workFolder;
    const std::string& work = workFolder.path();
    printVisible(stdout, "Working files of the demo (removed when it ends): %s\n", visible(work).c_str());
    if (!std::getenv("XDG_DOCUMENTS_DIR")) {
        const std::string documents = work + "/Dokumente";
        std::filesystem::create_directories(documents);
        ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    }

    printVisible(stdout, "\n1. Two users, one query (through KXConnector.Application):\n");
    showActivitiesOf(folder, "MUELLER", "mueller");
    showActivitiesOf(folder, "SCHMIDT", "schmidt");

    printVisible(stdout, "\n2. A script through KXDeveloper.Application, bound to a session of MUELLER:\n");
    Dispatch dev = createObject("KXDeveloper.Application");
    dev.call("Kexaro_InitConnector", {Variant(folder), Variant("MUELLER"), Variant("mueller")});
    if (dev.get("Kexaro_InitType").toLong() != 2)
        throw AutomationError(601, "kx demo", "KXDeveloper could not bind to a connector session");
    printVisible(stdout, "  KXDeveloper %s, bound to the installation %s\n", dev.call("GetVersion").toString().c_str(),
                visible(text(dev.call("Kexaro_Folder"))).c_str());

    const Created address = createRow(dev, "AD", "Kennung_AD",
                                      {{"FIRMA", Variant("Lindner Bau GmbH")},
                                       {"NAME", Variant("Petra #Lindner")},
                                       {"Ort", Variant("München")}});
    printVisible(stdout, "  address created:          %s  Lindner Bau GmbH, München\n", address.code.c_str());
    const Created object = createRow(dev, "OBJ", "Kennung_OBJ",
                                     {{"Aktiv", Variant(int32_t{1})},
                                      {"PRIORITÄT", Variant(int32_t{1})},
                                      {"Notiz", Variant("Reihenhaus am Westpark, 5 Zimmer")},
                                      {"AD_ANBIETER_DSN", Variant(address.key)}});
    printVisible(stdout, "  property object created:  %s  Reihenhaus am Westpark\n", object.code.c_str());

    const std::string typeName = "Termin Besichtigung";
    const std::string type = dev.call("AKTART_FindDsnByName", {Variant(typeName)}).toString();
    const double start = Now() + 1;
    const std::string activity =
        dev.call("AKT_Create", {Variant(type), Variant("Besichtigung Reihenhaus Westpark"),
                                Variant("Frau Lindner zeigt das Haus."), Variant(false), Variant::date(start),
                                Variant::date(0), Variant::date(0), Variant::date(0), Variant::date(0),
                                Variant("Besichtigung"), Variant(""), Variant(""), Variant(address.key), Variant(""),
                                Variant(object.key)})
            .toString();
    if (activity.empty()) throw AutomationError(601, "kx demo", "the activity was not saved");
    dev.call("AKT_SetAktArtByDsn", {Variant(activity), Variant(type)});
    Dispatch base = dev.get("oBase");
    printVisible(stdout, "  activity created:         %s  of type '%s', follow-up from the type\n",
                base.call("Sql_GetKennung", {Variant("AKT"), Variant(activity), Variant(true)}).toString().c_str(),
                typeName.c_str());

    const std::string notes = work + "/Besichtigung.txt";
    std::ofstream(notes, std::ios::binary | std::ios::trunc) << "Besichtigung am Westpark\r\n";
    const std::string document = dev.call("AKT_Blob_Add", {Variant(activity), Variant(notes)}).toString();
    printVisible(stdout, "  document attached:        %s\n", dev.call("BLOB_GetFilename", {Variant(document)}).toString().c_str());

    Dispatch blob = dev.get("oBlob");
    std::vector<Variant> out{Variant(document), Variant(activity), Variant("")};
    const std::string working = blob.call("Checkout", out).toString();
    printVisible(stdout, "  checked out to:           %s\n", visible(working).c_str());
    std::ofstream(working, std::ios::binary | std::ios::app) << "Interessent: Familie Berg\r\n";
    std::vector<Variant> in{Variant(document), Variant(activity), Variant(int32_t{6}), Variant("")};
    blob.call("Checkin", in);
    printVisible(stdout, "  changed and checked in\n");

    printVisible(stdout, "\n3. Read back through the developer object:\n");
    Dispatch rs = base.call("Sql_FindByDSN", {Variant("AKT"), Variant(activity)});
    printVisible(stdout, "  activity  %s  \"%s\"\n", field(rs, "Kennung").c_str(), field(rs, "Subject").c_str());
    printVisible(stdout, "    type      %s\n",
                dev.call("AKTART_NameByDSN", {Variant(field(rs, "Art_Dsn"))}).toString().c_str());
    printVisible(stdout, "    date      %s, follow-up %s\n", field(rs, "Datum").c_str(), field(rs, "Vorlage").c_str());
    printVisible(stdout, "    address   %s\n",
                base.call("Sql_GetKennung", {Variant("AD"), Variant(field(rs, "AD_Dsn")), Variant(true)})
                    .toString()
                    .c_str());
    printVisible(stdout, "    object    %s\n",
                base.call("Sql_GetKennung", {Variant("OBJ"), Variant(field(rs, "OBJ_Dsn")), Variant(true)})
                    .toString()
                    .c_str());
    // The user's default features were linked on creation.
    printVisible(stdout, "    features  %s\n",
                dev.call("MKM_NameByDSNList", {dev.call("AKT_Merkmal_Get", {Variant(activity)})}).toString().c_str());
    Dispatch documents = dev.call("BLOB_GetInfo", {Variant(activity)});
    for (; !documents.get("EOF").toBool(); documents.call("MoveNext"))
        printVisible(stdout, "    document  %s, %s bytes, checked out: %s\n", field(documents, "strsourcefilename").c_str(),
                    field(documents, "lngsize").c_str(),
                    field(documents, "checkout_ben_dsn").empty() ? "no" : "yes");
    documents.call("MoveFirst");
    const std::string exportFolder = work + "/Export";
    std::filesystem::create_directories(exportFolder);
    std::filesystem::remove(exportFolder + "/Besichtigung.txt");
    const std::string saved =
        dev.call("BLOB_SaveAs", {Variant(documents.object()), Variant(exportFolder)}).toString();
    printVisible(stdout, "  saved as %s:\n", visible(saved).c_str());
    std::string content = readFile(saved);
    for (size_t at; (at = content.find('\r')) != std::string::npos;) content.erase(at, 1);
    for (size_t from = 0, to; from < content.size(); from = to + 1) {
        to = content.find('\n', from);
        if (to == std::string::npos) to = content.size();
        printVisible(stdout, "    | %s\n", content.substr(from, to - from).c_str());
    }
    dev.call("Kexaro_Done");
    return 0;
}

}  // namespace kx::apps
