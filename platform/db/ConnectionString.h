#pragma once
// The connection string of the system ("provider=sqloledb;data source=...;Initial Catalog=...;
// user id=...;password=...") and the one place that decides which driver serves it.
//
// Provider mapping:
//   - Provider sqloledb (also "SQLOLEDB.1", "SQLNCLI..", "MSOLEDBSQL") or none; MSDataShape with
//     such a "Data Provider".
//   - A data source that names a local path (it begins with "/", "./" or "../") is served by the
//     embedded driver: when it names an existing file, that file is the database; otherwise it is
//     a folder and the database is "<data source>/<Initial Catalog>.db" (the name matched exactly
//     first, then without regard to case). Other databases named in SQL text (db..table) are the
//     files "<catalog>.db" in the same folder.
//   - Any other data source names a server, served by ODBC (odbc/OdbcConnection.h): the driver
//     named by the setting KX_ODBC_DRIVER (default "FreeTDS") gets SERVER = data source,
//     DATABASE = Initial Catalog, UID and PWD; command texts reach the server unchanged.
// User id and password are kept for the server driver; the embedded database does not check them.
// The password never appears in an error text or a log.
#include <map>
#include <string>
#include <string_view>

namespace kx::db {

struct ConnectionInfo {
    std::string provider;  // as written, "" when absent
    std::string dataSource;
    std::string initialCatalog;
    std::string userId;
    std::string password;
    std::map<std::string, std::string> options;  // every key, lower-cased, with its value
};

// Parses "key=value;key=value". Keys ignore case and surrounding blanks; a value may be quoted
// with "..." or '...' (doubled quotes inside) to hold ";". A later key replaces an earlier one.
ConnectionInfo parseConnectionString(std::string_view text);

enum class DriverKind { Embedded, Odbc };

struct DriverTarget {
    DriverKind kind = DriverKind::Odbc;
    std::string databaseFile;  // Embedded: the database file (it may not exist)
    std::string folder;        // Embedded: where the files of other catalogs are looked up
    std::string catalog;       // the catalog the connection opens ("" when a file was named)
};

// Decides the driver; raises DbError (provider not found, no catalog) when no driver can serve it.
DriverTarget resolveDriver(const ConnectionInfo& info);
// The kind of driver resolveDriver picks, from the text alone (no file is looked at); raises
// DbError for a provider no driver serves.
DriverKind driverKind(const ConnectionInfo& info);

// The connection string with the password replaced by "***", for messages. The whole value goes,
// quotes and whatever follows them up to the next ";", so nothing of the password is left behind.
std::string redactedConnectionString(std::string_view text);

}  // namespace kx::db
