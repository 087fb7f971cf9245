#pragma once
// KX_ADD_CHAIN(a, b, c, ...): a + b + c + ... of the server's dialect, added from the left exactly
// as nested KX_ADD calls would add it, for chains too long to nest (the engine's parser has a
// fixed depth). Registered with the other server functions (SqliteFunctions.h).
struct sqlite3_context;
struct sqlite3_value;

namespace kx::db::sqlite {

void addChainFn(sqlite3_context* ctx, int argc, sqlite3_value** argv);

}  // namespace kx::db::sqlite
