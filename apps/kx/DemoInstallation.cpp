#include "apps/kx/DemoInstallation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "connector/util/FixedSettings.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/IniFile.h"
#include "platform/os/RegularFile.h"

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

// The mode of an existing file or folder, to give back to what replaces it.
std::optional<std::filesystem::perms> modeOf(const std::filesystem::path& p) {
    std::error_code ec;
    const auto st = std::filesystem::status(p, ec);
    if (ec || !std::filesystem::exists(st)) return std::nullopt;
    return st.permissions();
}

// A folder for the owner only (0700) when it is new; an existing one keeps its mode.
void ownersFolder(const std::filesystem::path& p) {
    namespace fs = std::filesystem;
    if (fs::is_directory(p)) return;
    fs::create_directory(p);
    fs::permissions(p, fs::perms::owner_all);
}

// The database folder the login file names, as the connector reads it (a relative entry from the
// login file's folder); nothing when the folder has no login file or the file names no folder.
std::optional<std::filesystem::path> databaseFolderOf(const std::filesystem::path& root) {
    const std::filesystem::path loginFile = root / "sql" / "sql.ini";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(loginFile, ec)) return std::nullopt;
    std::string server = os::IniFile::load(loginFile.string()).get("LOGIN", "SERVERNAME").value_or("");
    for (char& c : server)
        if (c == '\\') c = '/';
    if (server.starts_with("./") || server.starts_with("../"))
        return (loginFile.parent_path() / server).lexically_normal();
    if (server.starts_with("/")) return std::filesystem::path(server).lexically_normal();
    return std::nullopt;
}

std::string withoutTrailingSeparator(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

DemoFolder inspectDemoFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    std::error_code ec;
    if (!fs::exists(root, ec)) return {DemoFolder::Kind::New, {}};
    if (!fs::is_directory(root, ec)) return {DemoFolder::Kind::Other, "it is a file, not a folder"};
    if (fs::is_empty(root, ec)) return {DemoFolder::Kind::New, {}};
    struct stat loginFile {};
    if (::stat((root / "sql" / "sql.ini").c_str(), &loginFile) == 0) {
        if (!S_ISREG(loginFile.st_mode))
            return {DemoFolder::Kind::Other,
                    "its sql/sql.ini is " + os::fileKindText(loginFile.st_mode) + ", not a regular file"};
        const auto database = databaseFolderOf(root);
        if (database && withoutTrailingSeparator(*database) == withoutTrailingSeparator(root / "db"))
            return {DemoFolder::Kind::Demo, {}};
        return {DemoFolder::Kind::Other,
                "it holds an installation whose database is not its own folder db (SERVERNAME in sql/sql.ini)"};
    }
    if (fs::exists(root / "db" / "kexaro.db", ec)) return {DemoFolder::Kind::Demo, {}};
    return {DemoFolder::Kind::Other, "it holds other files and no demo installation"};
}

// The database holds every row, whatever a user may read through the rights layer, and the login
// file the database password: both are the owner's only (files 0600 in folders 0700). What an
// installation held before keeps its mode, so one shared on purpose stays shared.
void createDemoInstallation(const std::string& folder, const std::string& schemaDir) {
    namespace fs = std::filesystem;
    const fs::path root(folder);
    fs::create_directories(root);
    ownersFolder(root / "sql");
    ownersFolder(root / "db");
    fs::create_directories(root / "PIC.OBJ");

    const fs::path database = root / "db" / "kexaro.db";
    const auto databaseMode = modeOf(database);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database.string() + suffix);
    db::sqlite::SqliteDatabase::createFromSchemaDir(database.string(), schemaDir);
    if (databaseMode) fs::permissions(database, *databaseMode);

    // The INI files are written through the connector's own helper, as the installation's tools do.
    Dispatch util = createObject("KXConnector.cUtil");
    auto write = [&](const char* section, const char* key, const std::string& value,
                     const std::string& file) {
        util.call("IniWrite", {Variant(section), Variant(key), Variant(value), Variant(file)});
    };
    const std::string loginFile = (root / "sql" / "sql.ini").string();
    const auto loginMode = modeOf(loginFile);
    fs::remove(loginFile);
    {
        // Created before anything is written into it, so the password is never readable by others.
        const int fd = ::open(loginFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw fs::filesystem_error("cannot create the login file", loginFile,
                                       std::error_code(errno, std::generic_category()));
        ::close(fd);
        if (loginMode) fs::permissions(loginFile, *loginMode);
    }
    const std::string password =
        util.call("Crypt", {Variant(newPassword()), Variant(kx::connector::loginFileKey())}).toString();
    // Relative to the login file's folder: a copy of the installation works on its own database.
    write("LOGIN", "SERVERNAME", "../db", loginFile);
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
