#pragma once
// The demo installation: an installation folder as the CRM's setup leaves it, with the embedded
// database in place of a server.
//
//   <folder>/sql/sql.ini   login file: section LOGIN (SERVERNAME = the database folder, LOGINNAME,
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

void createDemoInstallation(const std::string& folder, const std::string& schemaDir);

}  // namespace kx::apps
