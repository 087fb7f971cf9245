#include "apps/kx/DemoInstallation.h"

#include <filesystem>
#include <random>

#include "connector/util/FixedSettings.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/sqlite/SqliteDatabase.h"

namespace kx::apps {

using namespace kx::automation;

namespace {

// The database login's password. The embedded database checks none, so any value serves; a fresh
// one per installation means no demo folder carries a password that others know.
std::string newPassword() {
    static constexpr char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string password;
    for (int i = 0; i < 16; ++i) password += kChars[pick(random)];
    return password;
}

}  // namespace

void createDemoInstallation(const std::string& folder, const std::string& schemaDir) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    fs::create_directories(root / "sql");
    fs::create_directories(root / "db");
    fs::create_directories(root / "PIC.OBJ");

    const fs::path database = root / "db" / "kexaro.db";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database.string() + suffix);
    db::sqlite::SqliteDatabase::createFromSchemaDir(database.string(), schemaDir);

    // The INI files are written through the connector's own helper, as the installation's tools do.
    Dispatch util = createObject("KXConnector.cUtil");
    auto write = [&](const char* section, const char* key, const std::string& value,
                     const std::string& file) {
        util.call("IniWrite", {Variant(section), Variant(key), Variant(value), Variant(file)});
    };
    const std::string loginFile = (root / "sql" / "sql.ini").string();
    fs::remove(loginFile);
    const std::string password =
        util.call("Crypt", {Variant(newPassword()), Variant(kx::connector::loginFileKey())}).toString();
    write("LOGIN", "SERVERNAME", (root / "db").string(), loginFile);
    write("LOGIN", "LOGINNAME", "kexaro", loginFile);
    write("LOGIN", "PASSWORD", password, loginFile);
    write("LOGIN", "DATABASENAME", "kexaro", loginFile);
    write("OPTIONS", "IsolationLevel", "0", loginFile);
    write("OPTIONS", "SqlTimeOut", "-1", loginFile);
    write("OPTIONS", "ConnectionTimeOut", "-1", loginFile);

    const std::string productFile = (root / "kexaro.ini").string();
    fs::remove(productFile);
    write("PicObj", "PicFilter", "*.jpg", productFile);
    write("PicObj", "DocFilter", "*.pdf;*.tif;*.avi;*.jpg", productFile);
    write("Aktivitätenarten", "A_Brief", "A Brief", productFile);
    write("Aktivitätenarten", "A_Fax", "A Fax", productFile);
    write("Aktivitätenarten", "A_Rechnung", "A Rechnung", productFile);
}

}  // namespace kx::apps
