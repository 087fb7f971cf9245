// kx: the command-line client.
//
//   kx demo [folder]   creates a complete demo installation in `folder` (default "kexaro-demo" in
//                      the current folder) and reads from it the way client programs do: the
//                      connector's classes by ProgID, the connection string from the login file,
//                      a disconnected recordset from the data-access class; then shows the whole
//                      system at work on it (two users' views, a script through the developer
//                      object: see WholeSystemDemo.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "apps/kx/DemoInstallation.h"
#include "apps/kx/WholeSystemDemo.h"
#include "connector/util/FixedSettings.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dispatch.h"
#include "platform/text/Strings.h"

namespace {

using namespace kx::automation;

// Makes the connector's classes creatable. Unless the caller chose a registration store, the demo
// keeps its own inside the installation, so running it leaves the user's store alone.
void registerConnector(const std::string& folder) {
    if (!std::getenv("KX_CLASS_STORE")) setClassStorePath(folder + "/classes");
    registerServer(std::string(KX_LIB_DIR) + "/libkxconnector.so");
}

// The text filled with blanks to `width` characters (not bytes: names carry umlauts).
std::string padded(const std::string& s, int64_t width) {
    const int64_t n = kx::text::len(s);
    return n >= width ? s : s + std::string(static_cast<size_t>(width - n), ' ');
}

// Reads the addresses through cDBUtil and cDAL and prints them; the number of rows.
int printAddresses(const std::string& folder) {
    const std::string loginFile = folder + "\\sql\\sql.ini";
    Dispatch dbUtil = createObject("KXConnector.cDBUtil");
    const std::string connect =
        dbUtil.call("GetConnectString", {Variant(loginFile), Variant(kx::connector::loginFileKey())})
            .toString();

    Dispatch dal = createObject("KXConnector.cDAL");
    dal.call("Init", {Variant(loginFile)});
    Dispatch rs =
        dal.call("GetRecordset", {Variant(connect), Variant("SELECT KENNUNG, FIRMA, NAME, Ort FROM AD "
                                                            "WHERE fArchiv = 0 ORDER BY KENNUNG")});
    std::printf("Addresses (%d):\n", rs.get("RecordCount").toLong());
    int rows = 0;
    for (; !rs.get("EOF").toBool(); rs.call("MoveNext")) {
        Dispatch fields = rs.get("Fields");
        auto text = [&](const char* name) {
            const Variant v = Dispatch(fields.item(Variant(name))).get("Value");
            return v.isNull() ? std::string() : v.toString();
        };
        std::printf("  %s | %s | %s | %s\n", text("KENNUNG").c_str(), padded(text("FIRMA"), 24).c_str(),
                    padded(text("NAME"), 20).c_str(), text("Ort").c_str());
        ++rows;
    }
    return rows;
}

int demo(const std::string& requestedFolder) {
    const std::string folder = std::filesystem::absolute(requestedFolder).lexically_normal().string();
    registerConnector(folder);
    kx::apps::createDemoInstallation(folder, KX_SCHEMA_DIR);
    std::printf("Demo installation: %s\n", folder.c_str());
    if (printAddresses(folder) == 0) return 1;
    return kx::apps::showWholeSystem(folder);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "demo") != 0) {
        std::fprintf(stderr, "usage: kx demo [folder]\n");
        return 2;
    }
    try {
        return demo(argc == 3 ? argv[2] : "kexaro-demo");
    } catch (const AutomationError& e) {
        std::fprintf(stderr, "kx: error %s: %s\n", Hex(Variant(e.number())).toString().c_str(),
                     e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx: %s\n", e.what());
    }
    return 1;
}
