#include "platform/db/Driver.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/odbc/OdbcConnection.h"
#include "platform/db/sqlite/SqliteConnection.h"

namespace kx::db {

std::unique_ptr<Connection> openConnection(std::string_view connectionString, const OpenOptions& options) {
    const ConnectionInfo info = parseConnectionString(connectionString);
    const DriverTarget target = resolveDriver(info);
    if (target.kind == DriverKind::Embedded) {
        sqlite::SqliteOptions o;
        o.connectionTimeout = options.connectionTimeout;
        o.commandTimeout = options.commandTimeout;
        o.catalogFolder = target.folder;
        o.catalog = target.catalog;
        o.pooled = true;
        return sqlite::SqliteConnection::open(target.databaseFile, o);
    }
    // A server: ODBC, with the driver named by the settings and the server's own dialect.
    odbc::OdbcOptions o;
    o.settings = odbc::OdbcSettings::fromEnvironment();
    o.connectionTimeout = options.connectionTimeout;
    o.commandTimeout = options.commandTimeout;
    return odbc::OdbcConnection::open({info.dataSource, info.initialCatalog, info.userId, info.password}, o);
}

}  // namespace kx::db
