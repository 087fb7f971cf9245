# platform/db/odbc: the server driver through the unixODBC driver manager.
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
target_link_libraries(kxplatform PUBLIC PkgConfig::ODBC)
