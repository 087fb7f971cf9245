#pragma once
// An installation in a scratch folder for the benches that go through the classes: the project's
// libraries registered in a class store of its own, a database made from the schema (no rows), and
// the login file that names it. KX_LOGIN_FILE_KEY is set for the process unless the caller set it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/IniFile.h"

namespace kx::bench {

struct Installation {
    ScratchDir dir;
    std::filesystem::path db;

    explicit Installation(const std::string& name) : dir(name), db(dir.path() / "kexaro.db") {
        using kx::automation::Variant;
        ::setenv("KX_LOGIN_FILE_KEY", "4711", 0);
        kx::automation::setClassStorePath((dir.path() / "classes").string());
        for (const char* lib : {"libkxconnector.so", "libkxdeveloper.so", "libkxhosts.so"})
            kx::automation::registerServer(std::string(KX_LIB_DIR) + "/" + lib);
        kx::db::sqlite::SqliteDatabase::createFromSchemaDir(db.string(), KX_SCHEMA_DIR);
        kx::automation::Dispatch util(kx::automation::createObject("KXConnector.cUtil"));
        const auto fileKey = static_cast<int32_t>(std::atol(std::getenv("KX_LOGIN_FILE_KEY")));
        const std::string password = util.call("Crypt", {Variant("bench-pw"), Variant(fileKey)}).toString();
        std::filesystem::create_directories(dir.path() / "sql");
        kx::os::IniFile ini;
        ini.set("LOGIN", "SERVERNAME", dir.path().string());
        ini.set("LOGIN", "LOGINNAME", "kexaro");
        ini.set("LOGIN", "PASSWORD", password);
        ini.set("LOGIN", "DATABASENAME", "kexaro");
        ini.save((dir.path() / "sql" / "sql.ini").string());
    }
    std::string folder() const { return dir.path().string(); }
};

}  // namespace kx::bench
