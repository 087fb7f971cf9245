// cDBUtil: the connection string from the login file.
#include <exception>
#include <filesystem>
#include <string>

#include "connector/data/cDBUtil.h"
#include "connector/util/cUtil.h"
#include "platform/base/AutomationError.h"
#include "platform/os/Path.h"

namespace kx::connector {

namespace {

// A server entry that names a folder relative to the login file ("../db", "..\db", "./db"): the
// embedded database of an installation that is copied or moved goes with it. The entry is read
// from the login file's folder, never from the folder the program happens to run in.
bool relativeToLoginFile(const std::string& server) {
    for (const char* start : {"./", ".\\", "../", "..\\"})
        if (server.starts_with(start)) return true;
    return false;
}

// The folder as the connection string's data source: quoted when the installation's path holds a
// ";", which would end the value there.
std::string besideLoginFile(const std::string& loginFile, const std::string& server) {
    const std::filesystem::path folder =
        std::filesystem::absolute(os::resolvePath(loginFile)).parent_path();
    const std::string path = (folder / os::toNative(server)).lexically_normal().string();
    if (path.find(';') == std::string::npos) return path;
    std::string quoted = "\"";
    for (char c : path) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The login file as the file system names it, for a message.
std::string shownLoginFile(const std::string& loginFile) {
    try {
        return os::resolvePath(loginFile);
    } catch (const std::exception&) {
        return loginFile;
    }
}

}  // namespace

std::string cDBUtil::GetConnectString(const std::string& strPathIni, const Variant& PGPKeyToken) {
    // The key first: a key that is no number fails before the file is looked at.
    const int32_t key = PGPKeyToken.toLong();
    std::string none;
    std::string server = util_->IniGet("LOGIN", "SERVERNAME", none, strPathIni);
    if (relativeToLoginFile(server)) server = besideLoginFile(strPathIni, server);
    const std::string login = util_->IniGet("LOGIN", "LOGINNAME", none, strPathIni);
    const std::string enciphered = util_->IniGet("LOGIN", "PASSWORD", none, strPathIni);
    const std::string database = util_->IniGet("LOGIN", "DATABASENAME", none, strPathIni);
    std::string password;
    try {
        password = enciphered.empty() ? std::string() : util_->Decrypt(enciphered, Variant(key));
    } catch (const automation::AutomationError& e) {
        // The cipher's own error names neither the file nor the entry: the one to mend is named.
        throw automation::AutomationError(
            e.number(), e.source(),
            e.description() + ": PASSWORD in section [LOGIN] of the login file " + shownLoginFile(strPathIni) +
                " is not an enciphered password (the entry holds the password as the installation "
                "enciphered it; an empty entry stands for no password)");
    }
    return GetConnectString2(server, login, password, database);
}

std::string cDBUtil::GetConnectString2(const std::string& strSQLServer, const std::string& strLogin,
                                       const std::string& strPassword, const std::string& strDatenbank) {
    // The parts go in as they are; the password is always last, so everything after "password="
    // is the password.
    return "provider=sqloledb;data source=" + strSQLServer + ";Initial Catalog=" + strDatenbank +
           ";user id=" + strLogin + ";password=" + strPassword;
}

}  // namespace kx::connector
