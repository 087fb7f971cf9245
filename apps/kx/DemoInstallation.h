#pragma once
// The demo installation: an installation folder as the CRM's setup leaves it, with the embedded
// database in place of a server.
//
//   <folder>/sql/sql.ini   login file: section LOGIN (SERVERNAME = the database folder "../db",
//                          relative to the login file's folder, so that a copied or moved
//                          installation works on the database it carries; LOGINNAME,
//                          PASSWORD enciphered with the login-file key, DATABASENAME) and section
//                          OPTIONS (isolation level and time-outs)
//   <folder>/kexaro.ini    product INI file: picture and document filters, activity-type names
//   <folder>/PIC.OBJ/      picture folder of property records
//   <folder>/db/kexaro.db  the CRM database, made from the schema scripts with the demo data
//
// An existing demo installation is replaced: the database is made anew and both INI files are
// written again; other files in the folder stay.
#include <string>

namespace kx::apps {

// What a folder holds, for kx demo to decide whether it may make a demo installation there: New
// (no folder, or an empty one), Demo (a demo installation: a login file whose database is the
// folder's own db, or that database without a login file) or Other (a file, other files, or an
// installation of another database), with the reason in words. kx demo never makes or replaces
// an installation in an Other folder, so it never overwrites files that are not its own.
struct DemoFolder {
    enum class Kind { New, Demo, Other };
    Kind kind;
    std::string reason;
};
DemoFolder inspectDemoFolder(const std::string& folder);

void createDemoInstallation(const std::string& folder, const std::string& schemaDir);

}  // namespace kx::apps
