#pragma once
// The login file sql/sql.ini of an installation folder around a test database: the folder is the
// server, the database file's stem the catalogue, and the password is enciphered under the
// login-file key as the installation's tools write it.
#include <filesystem>

#include "connector/util/FixedSettings.h"
#include "connector/util/cUtil.h"
#include "platform/os/IniFile.h"

namespace kx::connector::test {

inline void writeLoginFile(const std::filesystem::path& folder, const std::filesystem::path& database) {
    std::filesystem::create_directories(folder / "sql");
    os::IniFile ini;
    ini.set("LOGIN", "SERVERNAME", folder.string());
    ini.set("LOGIN", "LOGINNAME", "kexaro");
    ini.set("LOGIN", "PASSWORD", kx::automation::make<cUtil>()->Crypt("Dem0;pw=x", loginFileKey()));
    ini.set("LOGIN", "DATABASENAME", database.stem().string());
    ini.set("OPTIONS", "SqlTimeOut", "-1");
    ini.save((folder / "sql" / "sql.ini").string());
}

}  // namespace kx::connector::test
