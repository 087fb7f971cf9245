#pragma once
// SOCI with its sqlite3 back end, for the programs that measure against it.
//
// The packaged headers announce Boost support although the package does not bring Boost along;
// nothing here binds Boost types, so the announcement is withdrawn before the headers that act on
// it (it switches templates only, no layout of the library). The back end's own header wraps
// <sqlite3.h> in a namespace, which clashes with the plain C API the programs use beside it; the
// back end is reached through its exported factory instead.
#include <soci/soci-config.h>
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <soci/soci.h>

#include <string>

namespace soci {
extern "C" backend_factory const* factory_sqlite3();
}

namespace kx::bench {

inline soci::backend_factory const& sociSqlite() {
    return *soci::factory_sqlite3();
}

}  // namespace kx::bench
