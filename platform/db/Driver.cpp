#include "platform/db/Driver.h"

#include "platform/db/ConnectionString.h"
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
        return sqlite::SqliteConnection::open(target.databaseFile, o);
    }
    throw DbError(hresult::kFail, "The server \"" + info.dataSource +
                                      "\" cannot be reached: no driver for server connections is installed.");
}

}  // namespace kx::db
