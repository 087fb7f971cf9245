#include "platform/db/sqlite/RestrictedReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/ReadMask.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/EngineMessages.h"
#include "platform/db/sqlite/QuotedName.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite {
namespace {

struct LookUpFailed {};

// Limits of a restricted connection: no value longer than 16 MB (documents are read through the
// document services, not through a query), a statement of at most 1 MB, no deep nesting, no
// attached files, no long compounds.
struct Limit {
    int id;
    int value;
};
constexpr Limit kLimits[] = {
    {SQLITE_LIMIT_LENGTH, 16 * 1024 * 1024},
    {SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024},
    {SQLITE_LIMIT_EXPR_DEPTH, 400},
    {SQLITE_LIMIT_COMPOUND_SELECT, 50},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 10000},
    {SQLITE_LIMIT_FUNCTION_ARG, 100},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
};

// Built-in functions a query may use: none reads outside its arguments, reveals the process or the
// engine, or builds a value much larger than its arguments.
constexpr std::string_view kHarmlessBuiltins[] = {
    "ABS",        "AVG",         "CHAR",       "COALESCE",  "COUNT",         "DATE",        "DATETIME",
    "GROUP_CONCAT", "HEX",       "IFNULL",     "IIF",       "INSTR",         "JULIANDAY",   "LENGTH",
    "LIKE",       "LIKELY",      "LOWER",      "LTRIM",     "MAX",           "MIN",         "NULLIF",
    "RANDOM",     "ROUND",       "RTRIM",      "STRFTIME",  "SUBSTR",        "SUBSTRING",   "SUM",
    "TIME",       "TOTAL",       "TRIM",       "TYPEOF",    "UNICODE",       "UNLIKELY",    "UPPER",
    "REPLACE",    "SQLITE_VERSION", "UNIXEPOCH", "ROW_NUMBER", "RANK",       "DENSE_RANK",  "NTILE",
    "LAG",        "LEAD",        "FIRST_VALUE", "LAST_VALUE", "PERCENT_RANK", "CUME_DIST",  "NTH_VALUE",
};

// Tables of the driver itself that a statement of the server's dialect reads (@@DBTS).
constexpr std::string_view kDriverTables[] = {"KX_DBTS"};

std::string up(std::string_view s) {
    return kx::text::upper(s);
}

std::string literal(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// A read of the structure that did not run to its end ends the call: rules built from a structure
// only half read would guard too little, and a setup made from it would be kept for later calls.
// A lock is said as such (the caller may try again); every other failure refuses.
void refuseFailed(int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE) return;
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw DbError(hresult::kLocked, "The database is locked by another connection; try again later.", true, rc);
    // The engine's words are said as the driver says them (a damaged file as damaged, say).
    throw DbError(hresult::kFail, "Cannot read the structure of the database: " + callerMessage(sqlite3_errstr(rc)),
                  false, rc);
}

// Steps a read of the structure to its end, calling row for each row: SQLITE_DONE, or the failure
// that ended it. The caller finalizes the statement, then refuses a failure (refuseFailed).
template <class Row>
int eachRow(sqlite3_stmt* st, Row&& row) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) row();
    return rc;
}

std::vector<std::string> names(sqlite3* db, const char* sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = eachRow(st, [&] {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        });
    sqlite3_finalize(st);
    refuseFailed(rc);
    return out;
}

// The functions the driver registers on its connections: those a connection of ours knows as
// non-built-in, less those every connection of the engine has (its compiled-in extensions).
const std::unordered_set<std::string>& driverFunctions(sqlite3* db) {
    static std::once_flag once;
    static std::unordered_set<std::string> found;
    std::call_once(once, [db] {
        const char* list = "SELECT DISTINCT name FROM pragma_function_list WHERE builtin = 0";
        sqlite3* pristine = nullptr;
        std::unordered_set<std::string> engine;
        if (sqlite3_open_v2(":memory:", &pristine, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) ==
            SQLITE_OK)
            for (const std::string& n : names(pristine, list)) engine.insert(up(n));
        sqlite3_close_v2(pristine);
        for (const std::string& n : names(db, list))
            if (!engine.count(up(n))) found.insert(up(n));
    });
    return found;
}

struct Column {
    std::string name, declared;
    int adoType = 0;
    int64_t definedSize = 0;
    bool notNull = false;
    bool primaryKey = false;
};

std::vector<Column> columnsOf(sqlite3* db, const std::string& table) {
    std::vector<Column> out;
    sqlite3_stmt* st = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1, 'main')",
                                          -1, &st, nullptr);
        rc != SQLITE_OK) {
        sqlite3_finalize(st);
        refuseFailed(rc);
    }
    sqlite3_bind_text(st, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    const int rc = eachRow(st, [&] {
        Column c;
        c.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const unsigned char* t = sqlite3_column_text(st, 1);
        c.declared = t ? reinterpret_cast<const char*>(t) : "";
        const TypeInfo info = typeFromDeclaration(c.declared);
        c.adoType = info.adoType;
        c.definedSize = info.definedSize;
        c.notNull = sqlite3_column_int(st, 2) != 0;
        c.primaryKey = sqlite3_column_int(st, 3) != 0;
        out.push_back(std::move(c));
    });
    sqlite3_finalize(st);
    refuseFailed(rc);
    return out;
}

bool has(const std::vector<Column>& cols, const char* name) {
    return std::any_of(cols.begin(), cols.end(), [&](const Column& c) { return up(c.name) == name; });
}

// The value a reader without the right sees in place of a detail value; "" for the value itself.
std::string maskFor(const std::string& table, const Column& c) {
    return ReadMask::sqlLiteral(ReadMask::forDetailColumn(table, c.name, c.adoType, c.definedSize));
}

bool isPasswordColumn(const std::string& name) {
    const std::string u = up(name);
    return u == "PAßWORT" || u == "PASSWORT" || u == "PASSWORD";
}

}  // namespace

// The guarded tables of a policy (GuardedTable.h), by name (upper case). This is the whole of the
// rights' setup of a connection besides the rule functions: it depends on the schema and the
// policy's tables, not on the user, and is kept per database (setupFor).
struct RestrictedReader::Setup {
    std::vector<GuardedSource> sources;
    std::unordered_map<std::string, size_t> byName;
    // Tables whose rows are judged through another record's access list (upper case): the
    // look-ups of those records are prepared for them.
    std::unordered_map<std::string, std::vector<std::string>> recordOf;
    // Every table the policy judges row by row (upper case), guarded or not: one that could not be
    // guarded (a column or the record table missing, or no key of its own) is not read at all.
    std::unordered_set<std::string> judged;
    // Tables of the main database with a column declared exactly ROWID (upper case): the engine
    // names that column to the authorizer as it names the row number of every other table.
    std::unordered_set<std::string> rowidColumn;
};

namespace {

using Setup = RestrictedReader::Setup;

// The leading columns of a table's indexes (upper case), and those of its unique indexes.
void indexesOf(sqlite3* db, const std::string& table, GuardedSource& s) {
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT ii.name, il.\"unique\" FROM pragma_index_list(?1, 'main') il, pragma_index_info(il.name, 'main') ii "
        "WHERE ii.seqno = 0";
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        rc = eachRow(st, [&] {
            const unsigned char* n = sqlite3_column_text(st, 0);
            if (!n) return;
            const std::string name = up(reinterpret_cast<const char*>(n));
            s.indexed.push_back(name);
            if (sqlite3_column_int(st, 1)) s.unique.push_back(name);
        });
    }
    sqlite3_finalize(st);
    refuseFailed(rc);
}

GuardedSource sourceOf(sqlite3* db, const std::string& table, const std::vector<Column>& cols) {
    GuardedSource s;
    s.table = table;
    // The key only when none of its columns may hold Null (the engine's primary key allows it).
    const bool keyNeverNull =
        std::all_of(cols.begin(), cols.end(), [](const Column& c) { return !c.primaryKey || c.notNull; });
    for (const Column& c : cols) {
        GuardedSource::Column g;
        g.name = c.name;
        g.declared = c.declared;
        g.key = c.primaryKey && keyNeverNull;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, "main", table.c_str(), c.name.c_str(), nullptr, &collation, nullptr,
                                          nullptr, nullptr) == SQLITE_OK &&
            collation)
            g.collation = collation;
        s.columns.push_back(std::move(g));
    }
    indexesOf(db, table, s);
    return s;
}

Setup buildSetup(sqlite3* db, const RowPolicy& p) {
    Setup out;
    // A guarded table stands on the table's own primary key (GuardedTable.h): a table whose key
    // is missing, may hold Null, or is masked or read otherwise is not guarded, and so not read.
    auto add = [&](GuardedSource s) {
        const std::string name = up(s.table);
        bool keyed = false, sound = true;
        for (const GuardedSource::Column& c : s.columns)
            if (c.key) {
                keyed = true;
                sound = sound && c.mask.empty() && c.expr.empty();
            }
        if (!keyed || !sound) {
            out.judged.insert(name);
            return;
        }
        out.byName[name] = out.sources.size();
        out.sources.push_back(std::move(s));
    };
    for (const std::string& t : p.aclTables) out.judged.insert(up(t));
    for (const std::string& t : p.detailTables) out.judged.insert(up(t));
    for (const RecordLink& l : p.linkTables) out.judged.insert(up(l.table));
    const std::string current = p.showArchived ? "kx_r.fArchiv < 2" : "kx_r.fArchiv = 0";
    for (const std::string& t : p.aclTables) {
        const auto cols = columnsOf(db, t);
        if (cols.empty()) continue;
        GuardedSource s = sourceOf(db, t, cols);
        s.readable = "KX_ROW_READABLE(kx_r.ACL)";
        if (has(cols, "FARCHIV")) s.readable = current + " AND " + s.readable;
        add(std::move(s));
    }
    for (const std::string& t : p.detailTables) {
        const auto cols = columnsOf(db, t);
        if (cols.empty()) continue;
        // Every row is shown; the values of a row the user may not read show their masks. The
        // row's keys towards its master and field type stay (db::ReadMask): the master's join and
        // the look-up of a record's value of one field type find every detail row, whose values
        // then show masked. A row is readable only when its master is: the rule looks the master
        // up itself, so no condition of the caller's join can widen what is shown.
        const std::string master = t.size() > 3 ? t.substr(0, t.size() - 3) : t;
        const std::string masterKey = master + "_DSN";
        if (!has(cols, masterKey.c_str()) || columnsOf(db, master).empty()) continue;
        GuardedSource s = sourceOf(db, t, cols);
        for (size_t i = 0; i < cols.size(); ++i) s.columns[i].mask = maskFor(t, cols[i]);
        s.shown = "KX_DETAIL_READABLE(kx_r.ACL, " + literal(master) + ", kx_r." + quoted(masterKey) + ")";
        out.recordOf[up(t)].push_back(up(master));
        add(std::move(s));
    }
    // Links: a link row is read only when every record it names may be read. A link table whose
    // column or record table is missing is not guarded, and so not readable at all.
    std::vector<std::string> linkOrder;
    std::unordered_map<std::string, std::vector<const RecordLink*>> linksOf;
    for (const RecordLink& l : p.linkTables) {
        if (!linksOf.count(l.table)) linkOrder.push_back(l.table);
        linksOf[l.table].push_back(&l);
    }
    for (const std::string& link : linkOrder) {
        const auto cols = columnsOf(db, link);
        if (cols.empty()) continue;
        std::string readable;
        bool complete = true;
        for (const RecordLink* l : linksOf[link]) {
            complete = complete && has(cols, l->column.c_str()) && !columnsOf(db, l->record).empty();
            readable += (readable.empty() ? "" : " AND ") + std::string("KX_LINK_READABLE(") + literal(l->record) +
                        ", kx_r." + quoted(l->column) + ")";
        }
        if (!complete) continue;
        GuardedSource s = sourceOf(db, link, cols);
        s.readable = readable;
        for (const RecordLink* l : linksOf[link]) out.recordOf[up(link)].push_back(up(l->record));
        add(std::move(s));
    }
    // Rows judged through another record: the rule functions look that record up themselves.
    const bool archive = !columnsOf(db, "ARCHIV").empty() && !columnsOf(db, "AKT").empty();
    if (archive) {
        GuardedSource s = sourceOf(db, "ARCHIV", columnsOf(db, "ARCHIV"));
        s.readable = "kx_r.AKT_DSN IS NOT NULL AND KX_ACTIVITY_READABLE(kx_r.AKT_DSN)";
        add(std::move(s));
    }
    if (const auto cols = columnsOf(db, "BLOB"); !cols.empty() && archive) {
        GuardedSource s = sourceOf(db, "BLOB", cols);
        s.readable = "KX_DOCUMENT_READABLE(kx_r.strLinkTable, kx_r.uidLINK_DSN)";
        add(std::move(s));
    }
    if (const auto cols = columnsOf(db, "TAPI"); !cols.empty() && !columnsOf(db, "AD").empty()) {
        GuardedSource s = sourceOf(db, "TAPI", cols);
        s.readable = "KX_ADDRESS_READABLE(kx_r.AD_DSN)";
        add(std::move(s));
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT m.name FROM sqlite_master m, pragma_table_info(m.name, 'main') c "
                                "WHERE m.type = 'table' AND c.name = 'ROWID'",
                                -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = eachRow(st, [&] {
            if (const unsigned char* n = sqlite3_column_text(st, 0))
                out.rowidColumn.insert(up(reinterpret_cast<const char*>(n)));
        });
    sqlite3_finalize(st);
    refuseFailed(rc);
    if (const auto cols = columnsOf(db, "BEN"); !cols.empty()) {
        GuardedSource s = sourceOf(db, "BEN", cols);
        // The password reads as ''.
        for (GuardedSource::Column& c : s.columns)
            if (isPasswordColumn(c.name)) c.expr = "''";
        add(std::move(s));
    }
    return out;
}

// What of a policy the setup depends on: its tables, and whether archived rows are shown.
std::string shapeOf(const RowPolicy& p) {
    std::string key = p.showArchived ? "1" : "0";
    for (const std::string& t : p.aclTables) key += "|" + t;
    key += "|";
    for (const std::string& t : p.detailTables) key += "|" + t;
    key += "|";
    for (const RecordLink& l : p.linkTables) key += "|" + l.table + "." + l.column + ">" + l.record;
    return key;
}

// Whether two policies have the same tables and archive setting (the same shapeOf), compared in
// place: a policy comes with every command, and most are of the shape in force.
bool sameShape(const RowPolicy& a, const RowPolicy& b) {
    const auto sameLink = [](const RecordLink& l, const RecordLink& m) {
        return l.table == m.table && l.column == m.column && l.record == m.record;
    };
    return a.showArchived == b.showArchived && a.aclTables == b.aclTables && a.detailTables == b.detailTables &&
           std::equal(a.linkTables.begin(), a.linkTables.end(), b.linkTables.begin(), b.linkTables.end(), sameLink);
}

// The setup depends on the database's schema and the policy's tables, not on the user: it is made
// once per database file, schema version and policy shape.
std::shared_ptr<const Setup> setupFor(sqlite3* db, const RowPolicy& p, const std::string& version) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::shared_ptr<const Setup>> cache;
    std::string key;
    if (const char* file = sqlite3_db_filename(db, "main"); file && *file) {
        key = std::string(file) + "|" + version + "|" + shapeOf(p);
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    auto made = std::make_shared<const Setup>(buildSetup(db, p));
    if (!key.empty()) {
        std::lock_guard<std::mutex> guard(lock);
        if (cache.size() > 64) cache.clear();
        cache[key] = made;
    }
    return made;
}

}  // namespace

RestrictedReader::RestrictedReader(sqlite3* db, std::shared_ptr<const RowPolicy> policy)
    : db_(db), policy_(std::move(policy)) {}

RestrictedReader::~RestrictedReader() {
    finalizeLookups();
    sqlite3_finalize(schemaVersion_);
}

void RestrictedReader::finalizeLookups() noexcept {
    for (sqlite3_stmt** st : {&activityAcl_, &addressAcl_, &archiveActivity_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    for (auto& [master, st] : masterAcl_) sqlite3_finalize(st);
    masterAcl_.clear();
}

std::unique_ptr<RestrictedReader> RestrictedReader::install(sqlite3* db, std::shared_ptr<const RowPolicy> policy) {
    std::unique_ptr<RestrictedReader> r(new RestrictedReader(db, std::move(policy)));
    const RowPolicy& p = *r->policy_;
    driverFunctions(db);
    // The structure is read first: a lock met there ends the call before anything is registered on
    // the connection that would outlive the reader.
    refuseFailed(r->prepareOwn("PRAGMA main.schema_version", &r->schemaVersion_));
    r->version_ = r->schemaVersion();
    if (r->version_.empty()) refuseFailed(r->versionStep_ == SQLITE_ROW ? SQLITE_ERROR : r->versionStep_);
    r->shape_.showArchived = p.showArchived;
    r->shape_.aclTables = p.aclTables;
    r->shape_.detailTables = p.detailTables;
    r->shape_.linkTables = p.linkTables;
    r->setup_ = setupFor(db, p, r->version_);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "KX_ROW_READABLE", 1, flags, r.get(), &RestrictedReader::rowRule, nullptr,
                                   nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(db, "KX_DETAIL_READABLE", 3, flags, r.get(), &RestrictedReader::detailRule,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(hresult::kFail, "Cannot register the row rules.");
    struct Through {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    for (const Through& f : {Through{"KX_ACTIVITY_READABLE", 1, &RestrictedReader::activityRule},
                             Through{"KX_ADDRESS_READABLE", 1, &RestrictedReader::addressRule},
                             Through{"KX_DOCUMENT_READABLE", 2, &RestrictedReader::documentRule},
                             Through{"KX_LINK_READABLE", 2, &RestrictedReader::linkRule}})
        if (sqlite3_create_function_v2(db, f.name, f.args, flags, r.get(), f.fn, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            throw DbError(hresult::kFail, "Cannot register the row rules.");
    if (!GuardedTable::registerModule(db, r.get())) throw DbError(hresult::kFail, "Cannot register the row rules.");

    // The guarded tables themselves are made when a statement names their tables (ensureViews):
    // most queries read one or two of them.
    for (size_t i = 0; i < std::size(kLimits); ++i)
        r->savedLimits_[i] = sqlite3_limit(db, kLimits[i].id, kLimits[i].value);
    r->limited_ = true;
    return r;
}

void RestrictedReader::uninstall() noexcept {
    if (!db_) return;
    std::string ddl;
    for (const std::string& v : created_) ddl += "DROP TABLE IF EXISTS temp." + quoted(v) + ";";
    if (!ddl.empty()) sqlite3_exec(db_, ddl.c_str(), nullptr, nullptr, nullptr);
    GuardedTable::unregisterModule(db_);
    sqlite3_create_function_v2(db_, "KX_ROW_READABLE", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "KX_DETAIL_READABLE", 3, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    for (const char* f : {"KX_ACTIVITY_READABLE", "KX_ADDRESS_READABLE"})
        sqlite3_create_function_v2(db_, f, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (const char* f : {"KX_DOCUMENT_READABLE", "KX_LINK_READABLE"})
        sqlite3_create_function_v2(db_, f, 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    finalizeLookups();
    sqlite3_finalize(schemaVersion_);
    schemaVersion_ = nullptr;
    if (limited_)
        for (size_t i = 0; i < std::size(kLimits); ++i) sqlite3_limit(db_, kLimits[i].id, savedLimits_[i]);
    limited_ = false;
    created_.clear();
    lastEnsured_.clear();
    db_ = nullptr;
}

std::string RestrictedReader::schemaVersion() {
    std::string out;
    versionStep_ = schemaVersion_ ? stepOwn(schemaVersion_) : SQLITE_MISUSE;
    if (versionStep_ == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(schemaVersion_, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_reset(schemaVersion_);
    return out;
}

bool RestrictedReader::adopt(std::shared_ptr<const RowPolicy> policy) {
    // The guarded tables were made from the schema as it was: after a change of it they are made
    // anew.
    if (!db_ || !policy || !sameShape(*policy, shape_) || schemaVersion() != version_) return false;
    policy_ = std::move(policy);
    rowAnswers_.clear();
    detailAnswers_.clear();
    return true;
}

void RestrictedReader::release() noexcept {
    // A policy without rules: mayReadRow and mayReadDetail refuse, freeRead lets nothing through.
    static const std::shared_ptr<const RowPolicy> none = std::make_shared<const RowPolicy>();
    policy_ = none;
    rowAnswers_.clear();
    detailAnswers_.clear();
}

void RestrictedReader::ensureViews(std::string_view engineSql) {
    // The guarded tables made stay until uninstall: a text seen last time names none to make.
    if (engineSql == lastEnsured_) return;
    std::unordered_set<std::string> named;
    for (const SqlToken& t : SqlLexer::significant(engineSql))
        if (t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedName) {
            const std::string name = up(SqlLexer::nameValue(t.text(engineSql)));
            if (setup_->byName.count(name) && !created_.count(name)) named.insert(name);
        }
    if (named.empty()) {
        lastEnsured_ = engineSql;
        return;
    }
    std::string ddl = "SAVEPOINT kx_rights;\n";
    for (const GuardedSource& s : setup_->sources)
        if (named.count(up(s.table)))
            ddl += "CREATE VIRTUAL TABLE temp." + quoted(s.table) + " USING " + GuardedTable::kModule + ";\n";
    ddl += "RELEASE kx_rights;";
    char* message = nullptr;
    own_ = true;
    const int rc = sqlite3_exec(db_, ddl.c_str(), nullptr, nullptr, &message);
    own_ = false;
    if (rc != SQLITE_OK) {
        const std::string why = message ? message : "";
        sqlite3_free(message);
        sqlite3_exec(db_, "ROLLBACK TO kx_rights; RELEASE kx_rights;", nullptr, nullptr, nullptr);
        throw DbError(hresult::kFail, "Cannot set up the row rights: " + why);
    }
    created_.insert(named.begin(), named.end());
    // The schema changed: the statements of the rules and of the guarded tables are prepared anew.
    ++generation_;
    finalizeLookups();
    auto prepare = [this](sqlite3_stmt*& st, const char* sql) {
        if (prepareOwn(sql, &st) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            st = nullptr;
            throw DbError(hresult::kFail, "Cannot set up the row rights: " + why);
        }
    };
    if (created_.count("ARCHIV") || created_.count("BLOB")) {
        prepare(activityAcl_, "SELECT ACL FROM main.\"AKT\" WHERE DSN = ?1");
        prepare(archiveActivity_, "SELECT AKT_DSN FROM main.\"ARCHIV\" WHERE DSN = ?1");
    }
    if (created_.count("TAPI")) prepare(addressAcl_, "SELECT ACL FROM main.\"AD\" WHERE DSN = ?1");
    for (const auto& [table, records] : setup_->recordOf)
        for (const std::string& record : records)
            if (created_.count(table) && !masterAcl_.count(record)) {
                sqlite3_stmt* st = nullptr;
                prepare(st, ("SELECT ACL FROM main." + quoted(record) + " WHERE DSN = ?1").c_str());
                masterAcl_[record] = st;
            }
}

bool RestrictedReader::guards(const std::string& table) const {
    return created_.count(up(table)) > 0;
}

const GuardedSource* RestrictedReader::guardedSource(const std::string& upperName) const {
    const auto it = setup_->byName.find(upperName);
    return it == setup_->byName.end() ? nullptr : &setup_->sources[it->second];
}

namespace {
// Sets the reader's flag of its own statements for the life of the scope, and puts it back after.
class OwnScope {
  public:
    OwnScope(bool& flag, bool value) : flag_(flag), was_(std::exchange(flag, value)) {}
    ~OwnScope() { flag_ = was_; }
    OwnScope(const OwnScope&) = delete;
    OwnScope& operator=(const OwnScope&) = delete;

  private:
    bool& flag_;
    bool was_;
};
}  // namespace

int RestrictedReader::declareOwn(const std::string& ddl) {
    OwnScope own(own_, true);
    return sqlite3_declare_vtab(db_, ddl.c_str());
}

int RestrictedReader::prepareOwn(const std::string& sql, sqlite3_stmt** st) {
    OwnScope own(own_, true);
    return sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, st, nullptr);
}

int RestrictedReader::stepOwn(sqlite3_stmt* st) {
    OwnScope own(own_, true);
    return sqlite3_step(st);
}

namespace {
// A value's text up to its first zero byte, as every look-up reads an access list ("" for Null);
// valid until the value changes.
std::string_view textOf(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string_view(reinterpret_cast<const char*>(t)) : std::string_view();
}
}  // namespace

void RestrictedReader::rowRule(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* r = static_cast<RestrictedReader*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, r->mayReadRow(textOf(argv[0])) ? 1 : 0);
}

// A detail row: its own access list allows it, and its master exists and may be read (a row
// without a master is read by nobody).
void RestrictedReader::detailRule(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* r = static_cast<RestrictedReader*>(sqlite3_user_data(ctx));
    if (!r->mayReadDetail(textOf(argv[0]))) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const unsigned char* m = sqlite3_value_text(argv[1]);
    sqlite3_result_int(ctx, m && r->recordReadable(up(reinterpret_cast<const char*>(m)), argv[2]) ? 1 : 0);
}

// A feature link: its record exists and may be read.
void RestrictedReader::linkRule(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* r = static_cast<RestrictedReader*>(sqlite3_user_data(ctx));
    const unsigned char* m = sqlite3_value_text(argv[0]);
    sqlite3_result_int(ctx, m && r->recordReadable(up(reinterpret_cast<const char*>(m)), argv[1]) ? 1 : 0);
}

// Whether the row of table record (upper case) with this key exists and its access list allows
// reading it; a look-up that fails refuses.
bool RestrictedReader::recordReadable(const std::string& record, sqlite3_value* key) {
    try {
        const auto found = masterAcl_.find(record);
        if (found == masterAcl_.end() || sqlite3_value_type(key) == SQLITE_NULL) return false;
        const std::optional<std::string> acl = lookUp(found->second, key);
        return acl && mayReadRow(*acl);
    } catch (const LookUpFailed&) {
        return false;
    }
}

bool RestrictedReader::mayReadDetail(std::string_view acl) {
    auto it = detailAnswers_.find(acl);
    if (it == detailAnswers_.end()) {
        bool allowed = false;
        try {
            OwnScope foreign(own_, false);  // the rule is not the driver's: its reads are checked
            allowed = policy_->mayReadDetail && policy_->mayReadDetail(std::string(acl));
        } catch (...) {
            allowed = false;
        }
        it = detailAnswers_.emplace(acl, allowed).first;
    }
    return it->second;
}

bool RestrictedReader::mayReadRow(std::string_view acl) {
    auto it = rowAnswers_.find(acl);
    if (it == rowAnswers_.end()) {
        bool allowed = false;
        try {
            OwnScope foreign(own_, false);  // the rule is not the driver's: its reads are checked
            allowed = policy_->mayReadRow && policy_->mayReadRow(std::string(acl));
        } catch (...) {
            allowed = false;
        }
        it = rowAnswers_.emplace(acl, allowed).first;
    }
    return it->second;
}

// The first column of the row the look-up finds for key: nothing when there is no row, "" for Null.
// A look-up that cannot be made raises LookUpFailed: the rule then refuses the row.
std::optional<std::string> RestrictedReader::lookUp(sqlite3_stmt* st, sqlite3_value* key) {
    if (!st) throw LookUpFailed();
    sqlite3_reset(st);
    sqlite3_bind_value(st, 1, key);
    std::optional<std::string> out;
    const int rc = stepOwn(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw LookUpFailed();
    return out;
}

// An activity that no longer exists passes: its archive entries stay readable, as the access
// check of an archive entry has it.
bool RestrictedReader::activityReadable(sqlite3_value* key) {
    if (sqlite3_value_type(key) == SQLITE_NULL) return false;
    const std::optional<std::string> acl = lookUp(activityAcl_, key);
    return !acl || mayReadRow(*acl);
}

void RestrictedReader::activityRule(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* r = static_cast<RestrictedReader*>(sqlite3_user_data(ctx));
    bool allowed = false;
    try {
        allowed = r->activityReadable(argv[0]);
    } catch (const LookUpFailed&) {
    }
    sqlite3_result_int(ctx, allowed ? 1 : 0);
}

void RestrictedReader::addressRule(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* r = static_cast<RestrictedReader*>(sqlite3_user_data(ctx));
    bool allowed = false;
    try {
        if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
            if (const std::optional<std::string> acl = r->lookUp(r->addressAcl_, argv[0]))
                allowed = r->mayReadRow(*acl);
    } catch (const LookUpFailed&) {
        allowed = false;
    }
    sqlite3_result_int(ctx, allowed ? 1 : 0);
}

// A document of an activity that exists and may be read, or of an archive entry that may be read.
void RestrictedReader::documentRule(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* r = static_cast<RestrictedReader*>(sqlite3_user_data(ctx));
    const unsigned char* t = sqlite3_value_text(argv[0]);
    const std::string link = t ? up(reinterpret_cast<const char*>(t)) : "";
    bool allowed = false;
    try {
        if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
            if (link == "AKT") {
                if (const std::optional<std::string> acl = r->lookUp(r->activityAcl_, argv[1]))
                    allowed = r->mayReadRow(*acl);
            } else if (link == "ARCHIV") {
                // The entry's activity (copied: the look-up's row goes with its next use).
                sqlite3_stmt* st = r->archiveActivity_;
                if (!st) throw LookUpFailed();
                sqlite3_reset(st);
                sqlite3_bind_value(st, 1, argv[1]);
                const int rc = r->stepOwn(st);
                sqlite3_value* activity = rc == SQLITE_ROW ? sqlite3_value_dup(sqlite3_column_value(st, 0)) : nullptr;
                sqlite3_reset(st);
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw LookUpFailed();
                try {
                    allowed = activity && r->activityReadable(activity);
                } catch (const LookUpFailed&) {
                    allowed = false;
                }
                sqlite3_value_free(activity);
            }
        }
    } catch (const LookUpFailed&) {
        allowed = false;
    }
    sqlite3_result_int(ctx, allowed ? 1 : 0);
}

bool RestrictedReader::allowedFunction(const char* name) const {
    if (!name) return false;
    const std::string u = up(name);
    for (auto f : kHarmlessBuiltins)
        if (u == f) return true;
    return driverFunctions(db_).count(u) > 0;
}

int RestrictedReader::authorize(int action, const char* arg1, const char* arg2, const char* schema,
                                const char* context) const {
    (void)context;
    // The guarded tables' own statements read the tables behind them.
    if (own_) return SQLITE_OK;
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_TRANSACTION:
        case SQLITE_SAVEPOINT:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            return allowedFunction(arg2) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_READ: {
            if (!arg1) return SQLITE_DENY;
            const std::string table = up(arg1);
            // A table read without any of its columns (COUNT(*)) comes with the schema as the
            // statement wrote it: without one, the name stands for a guarded table made here (the
            // temporary schema comes first), else for a table of the main database.
            if (!schema && created_.count(table)) return SQLITE_OK;
            const std::string_view where = schema ? schema : "main";
            if (where == "temp") return created_.count(table) ? SQLITE_OK : SQLITE_DENY;
            if (where != "main") return SQLITE_DENY;
            // A guarded table is read through its guard only, also while none is made.
            if (setup_->byName.count(table) || setup_->judged.count(table) || table.starts_with("SQLITE_"))
                return SQLITE_DENY;
            // The engine's row numbers are no column of the server's dialect, of no table (the
            // guarded tables have none): a row number named in a sub-query of a guarded table
            // would otherwise be that of a table around it.
            if (arg2 && std::strcmp(arg2, "ROWID") == 0 && !setup_->rowidColumn.count(table)) {
                rowNumberDenied_ = true;
                return SQLITE_DENY;
            }
            for (auto t : kDriverTables)
                if (table == t) return SQLITE_OK;
            return policy_->freeRead && policy_->freeRead(table) ? SQLITE_OK : SQLITE_DENY;
        }
        default:
            return SQLITE_DENY;
    }
}

std::string RestrictedReader::refusal(std::string_view engineSql) {
    for (const SqlToken& t : SqlLexer::significant(engineSql))
        if (t.kind == SqlTokenKind::Word && (SqlLexer::isWord(engineSql, t, "WITH") ||
                                             SqlLexer::isWord(engineSql, t, "RECURSIVE")))
            return "A common table expression cannot be used here.";
    return {};
}

bool RestrictedReader::takeRowNumberDenial() {
    return std::exchange(rowNumberDenied_, false);
}

std::string RestrictedReader::rowNumberText(std::string_view engineSql) {
    // The first name of a row number as the statement wrote it, with its qualifier, as the engine
    // names an unknown column.
    const std::vector<SqlToken> t = SqlLexer::significant(engineSql);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != SqlTokenKind::Word && t[i].kind != SqlTokenKind::QuotedName) continue;
        if (i + 1 < t.size() && t[i + 1].kind == SqlTokenKind::OpenParen) continue;
        std::string name = SqlLexer::nameValue(t[i].text(engineSql));
        const std::string u = up(name);
        if (u != "ROWID" && u != "OID" && u != "_ROWID_") continue;
        if (i >= 2 && t[i - 1].kind == SqlTokenKind::Dot &&
            (t[i - 2].kind == SqlTokenKind::Word || t[i - 2].kind == SqlTokenKind::QuotedName))
            name = SqlLexer::nameValue(t[i - 2].text(engineSql)) + "." + name;
        return "Invalid column name '" + name + "'.";
    }
    return "Invalid column name 'rowid'.";
}

std::string RestrictedReader::withoutData(const std::string& message) {
    // Quoted parts name values (JSON paths, conversions, the text near a failure); whatever stands
    // behind "near" is a value as well.
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (quote) {
            if (c == quote) {
                if (i + 1 < message.size() && message[i + 1] == quote) {
                    ++i;
                    continue;
                }
                quote = 0;
                out += "...";
                out += c;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        out += c;
    }
    if (quote) out += "...";
    return out;
}

const char* RestrictedReader::deniedText() {
    return "The query reads a table, column or function that is not available under the user's rights.";
}

}  // namespace kx::db::sqlite
