#pragma once
// Opening a connection from the system's connection string: the provider mapping of
// ConnectionString.h picks the driver.
#include <memory>
#include <string_view>

#include "platform/db/Connection.h"

namespace kx::db {

struct OpenOptions {
    int connectionTimeout = 15;  // seconds to wait for the database (0: no limit)
    int commandTimeout = 30;     // seconds a command may run (0: no limit)
};

// Raises DbError: kLoginFailed when the database does not exist or refuses the login,
// kProviderNotFound for a provider no driver serves, kFail when the server cannot be reached (a
// transient one when the connection failed on the way) or its ODBC driver is not installed.
std::unique_ptr<Connection> openConnection(std::string_view connectionString,
                                           const OpenOptions& options = {});

}  // namespace kx::db
