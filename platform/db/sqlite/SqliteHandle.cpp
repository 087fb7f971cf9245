/*
 * Resolves catalog names to attached schemas and translates a caller's command text into engine
 * statements. schemaFor attaches a catalog's file on its first use and records the mapping both
 * ways. translate reuses a translation kept for the database file while the column types it
 * consulted still match. Otherwise it rewrites the text, passing schemaFor and a column-type
 * look-up to the rewriter as callbacks, and keeps the result only when no catalog was named.
 */
#include "platform/db/sqlite/SqliteHandle.h"

namespace kx::db::sqlite {

namespace {

std::string foldName(std::string_view s) {
    return kx::text::fold(s);
}

}  // namespace

std::string Handle::schemaFor(std::string_view catalog) {
    const std::string key = foldName(catalog);
    // The connection's own catalog, compared folded, is the main schema and is never attached.
    if (!options.catalog.empty() && key == foldName(options.catalog)) return "main";
    if (auto it = catalogToSchema.find(key); it != catalogToSchema.end()) return it->second;
    const std::string name(catalog);
    auto unknown = [&] { return DbError(hresult::kUnknownTable, "Database '" + name + "' does not exist."); };
    // Names with a path separator, or a dot name, are refused, so a catalog can only be a .db file
    // directly inside catalogFolder.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == ".." ||
        options.catalogFolder.empty())
        raise(unknown());
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = fs::path(options.catalogFolder) / (name + ".db");
    // An exact file name is tried first, then a case-insensitive scan: catalog "Sales" finds
    // "sales.db". Folder errors only set ec, so an unreadable folder ends in the unknown-database
    // error.
    if (!fs::is_regular_file(file, ec)) {
        file.clear();
        for (const auto& e : fs::directory_iterator(options.catalogFolder, ec)) {
            std::string fn = e.path().filename().string();
            if (fn.size() > 3 && fn.ends_with(".db") &&
                kx::text::equalsNoCase(fn.substr(0, fn.size() - 3), name)) {
                file = e.path();
                break;
            }
        }
        if (file.empty()) raise(unknown());
    }
    // The first catalog attached becomes kxcat_1 and the second kxcat_2.
    const std::string schema = "kxcat_" + std::to_string(catalogToSchema.size() + 1);
    // holdFile pushes onto files; the failure path below pops that same last entry, so nothing may
    // be pushed between here and there.
    if (!holdFile(file.string()))
        raise(DbError(hresult::kFail, "Database '" + name + "' cannot be opened: its file " + file.string() +
                                          " is open as a file in this program."));
    sqlite3_stmt* st = nullptr;
    const std::string sql = "ATTACH DATABASE ?1 AS " + schema;
    // The authorizer admits ATTACH only while attaching is set, and it is consulted while the
    // statement is prepared.
    attaching = true;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    attaching = false;
    if (rc == SQLITE_OK) {
        const std::string path = file.string();
        sqlite3_bind_text(st, 1, path.c_str(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // The error is mapped before finalize, while the connection's message is still the one for
    // this failure.
    DbError err = rc == SQLITE_OK ? DbError(0, "") : mapError(rc);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
        kx::os::HeldFiles::release(files.back().held);
        files.pop_back();
        raise(err);
    }
    settleFile();
    catalogToSchema[key] = schema;
    // The reverse map keeps the stem of the file actually found, so the scan's match gives the
    // file's spelling.
    schemaToCatalog[schema] = file.stem().string();  // the database's own spelling
    return schema;
}

namespace {

// A call in the caller's text of a name that the driver keeps for the rewrite's own functions: the
// refusal's text, "" when there is none. A name of that namespace followed by an opening
// parenthesis is a call unless it names a table (after INTO, TABLE, REFERENCES or INDEX .. ON).
std::string internalCallIn(std::string_view sql) {
    const std::vector<SqlToken> t = SqlLexer::significant(sql);
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != SqlTokenKind::Word && t[i].kind != SqlTokenKind::QuotedName) continue;
        if (t[i + 1].kind != SqlTokenKind::OpenParen) continue;
        const std::string name = SqlLexer::nameValue(t[i].text(sql));
        if (name.size() < kInternalPrefix.size() ||
            !kx::text::equalsNoCase(std::string_view(name).substr(0, kInternalPrefix.size()), kInternalPrefix))
            continue;
        size_t j = i;  // the start of a qualified name
        while (j >= 2 && t[j - 1].kind == SqlTokenKind::Dot) j -= 2;
        if (j > 0) {
            const SqlToken& before = t[j - 1];
            if (SqlLexer::isWord(sql, before, "INTO") || SqlLexer::isWord(sql, before, "TABLE") ||
                SqlLexer::isWord(sql, before, "EXISTS") || SqlLexer::isWord(sql, before, "REFERENCES"))
                continue;
            // CREATE INDEX ix ON name ( — the index name sits between INDEX and ON.
            if (j > 2 && SqlLexer::isWord(sql, before, "ON") && SqlLexer::isWord(sql, t[j - 3], "INDEX")) continue;
        }
        return "'" + name + "' is not a recognized built-in function name.";
    }
    return {};
}

}  // namespace
std::vector<BatchStatement> Handle::translate(std::string_view commandText) {
    // A database without a file of its own (in memory, or temporary) keeps no translations.
    const char* file = sqlite3_db_filename(db, "main");
    const std::string_view database = file ? std::string_view(file) : std::string_view();
    if (!database.empty())
        if (const auto kept = RewriteCache::find(database, commandText)) {
            // A kept translation holds only if every column type it looked up is still the
            // declared type on this connection.
            const bool holds = std::all_of(kept->lookups.begin(), kept->lookups.end(), [&](const auto& l) {
                return declaredColumnType(db, l.table, l.column) == l.type;
            });
            if (holds) return kept->batch;
        }
    // Text answered from the cache had already passed this check before it was kept.
    if (std::string why = internalCallIn(commandText); !why.empty()) raise(DbError(hresult::kCommandText, why));
    bool namedCatalog = false;
    std::vector<RewriteCache::ColumnLookup> lookups;
    TsqlRewriter rewriter(
        [this, &namedCatalog](std::string_view catalog) {
            namedCatalog = true;
            return schemaFor(catalog);
        },
        [this, &lookups](std::string_view table, std::string_view column) {
            // A column asked for again (in every row of a VALUES list, say) is looked up once.
            const auto known = std::find_if(lookups.begin(), lookups.end(), [&](const auto& l) {
                return l.table == table && l.column == column;
            });
            if (known != lookups.end()) return known->type;
            std::string type = declaredColumnType(db, table, column);
            lookups.push_back({std::string(table), std::string(column), type});
            return type;
        });
    std::vector<BatchStatement> batch;
    // Rethrowing through raise records lastError and counts locked commands.
    try {
        batch = rewriter.rewrite(commandText);
    } catch (const DbError& e) {
        raise(e);
    }
    // A catalog's schema name depends on this connection's order of attachment, so such
    // translations are not shared through the cache.
    if (!database.empty() && !namedCatalog)
        RewriteCache::keep(database, commandText,
                           std::make_shared<const RewriteCache::Entry>(RewriteCache::Entry{batch, std::move(lookups)}));
    return batch;
}

}  // namespace kx::db::sqlite
