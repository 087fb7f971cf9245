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
// kProviderNotFound for a provider no driver serves, kFail when no server driver is available.
std::unique_ptr<Connection> openConnection(std::string_view connectionString,
                                           const OpenOptions& options = {});

}  // namespace kx::db
