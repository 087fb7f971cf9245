#include "platform/db/sqlite/AddChain.h"

#include <sqlite3.h>

namespace kx::db::sqlite {

// Each step runs KX_ADD itself on the connection, so the chain follows every rule of a single
// addition (types, conversions, errors and their numbers).
void addChainFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc == 0) return sqlite3_result_null(ctx);
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT KX_ADD(?1, ?2)", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
        sqlite3_finalize(st);
        return;
    }
    sqlite3_value* sum = sqlite3_value_dup(argv[0]);
    for (int i = 1; i < argc && sum; ++i) {
        sqlite3_bind_value(st, 1, sum);
        sqlite3_bind_value(st, 2, argv[i]);
        if (sqlite3_step(st) != SQLITE_ROW) {
            sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
            sqlite3_value_free(sum);
            sqlite3_finalize(st);
            return;
        }
        sqlite3_value* next = sqlite3_value_dup(sqlite3_column_value(st, 0));
        sqlite3_value_free(sum);
        sum = next;
        sqlite3_reset(st);
    }
    if (sum)
        sqlite3_result_value(ctx, sum);
    else
        sqlite3_result_error_nomem(ctx);
    sqlite3_value_free(sum);
    sqlite3_finalize(st);
}

}  // namespace kx::db::sqlite
