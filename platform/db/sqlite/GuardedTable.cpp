#include "platform/db/sqlite/GuardedTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/sqlite/QuotedName.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite {
namespace {

// The engine's text for a statement whose structure of the database changed under it.
constexpr const char* kStructureChanged = "database schema has changed";

// The engine's affinity of a declared type, by its own rule.
enum class Affinity : uint8_t { Text, Numeric, None };
Affinity affinityOf(const std::string& declared) {
    const std::string u = kx::text::upper(declared);
    if (u.find("INT") != std::string::npos) return Affinity::Numeric;
    if (u.find("CHAR") != std::string::npos || u.find("CLOB") != std::string::npos ||
        u.find("TEXT") != std::string::npos)
        return Affinity::Text;
    if (u.empty() || u.find("BLOB") != std::string::npos) return Affinity::None;
    return Affinity::Numeric;
}

// The comparisons a guarded table answers with its own statement.
struct Op {
    unsigned char code;
    const char* sql;
};
constexpr Op kOps[] = {
    {SQLITE_INDEX_CONSTRAINT_EQ, "="}, {SQLITE_INDEX_CONSTRAINT_GT, ">"},  {SQLITE_INDEX_CONSTRAINT_LE, "<="},
    {SQLITE_INDEX_CONSTRAINT_LT, "<"}, {SQLITE_INDEX_CONSTRAINT_GE, ">="}, {SQLITE_INDEX_CONSTRAINT_IS, "IS"},
};
const Op* opOf(unsigned char code) {
    for (const Op& o : kOps)
        if (o.code == code) return &o;
    return nullptr;
}

struct Constraint {
    int column;
    const Op* op;
    bool operator==(const Constraint& o) const { return column == o.column && op == o.op; }
};

// A way of reading the table chosen by the planner: the comparisons handed in, and the columns the
// query reads (their places in the statement's row; -1 for a column not read).
struct Plan {
    std::vector<Constraint> constraints;
    std::vector<int> place;
};

struct Vtab : sqlite3_vtab {
    sqlite3* db = nullptr;
    GuardedHost* host = nullptr;
    GuardedSource source;
    std::vector<Affinity> affinity;
    std::vector<bool> filterable;  // the caller sees the stored value in every row returned
    std::vector<sqlite3_value*> masks;
    std::deque<Plan> plans;  // stable: a cursor keeps its plan
    // A statement's text follows from its plan and the comparisons bound (statementKey); the
    // texts made so far, and the statements not in use, by that key.
    std::unordered_map<uint64_t, std::string> texts;
    std::unordered_map<uint64_t, std::vector<sqlite3_stmt*>> idle;
    unsigned generation = 0;

    ~Vtab() { dropIdle(); for (sqlite3_value* m : masks) sqlite3_value_free(m); }
    void dropIdle() {
        for (auto& [key, list] : idle)
            for (sqlite3_stmt* st : list) sqlite3_finalize(st);
        idle.clear();
    }
    void fail(const std::string& why) {
        sqlite3_free(zErrMsg);
        zErrMsg = sqlite3_mprintf("%s", why.c_str());
    }
    // The failure of the table's own statement (prepared, or prepared again by the engine inside a
    // step) as the caller's statement reports it. A structure of the database changed since the
    // table was made is told as such, whatever the engine said (a column the table reads may be
    // gone): in the engine's own words, which the driver turns into its message, and as a plain
    // error, since the engine runs a statement whose table reports a change of structure again from
    // its start, rows it returned already included.
    int failOwn(int rc) {
        if ((rc & 0xFF) == SQLITE_SCHEMA || host->structureChanged()) {
            fail(kStructureChanged);
            return SQLITE_ERROR;
        }
        fail(sqlite3_errmsg(db));
        return rc;
    }
};

// The key of a table statement: the plan's number and which of its comparisons are bound (those
// past the 32nd never are).
uint64_t statementKey(int idxNum, uint32_t bound) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(idxNum)) << 32) | bound;
}

struct Cursor : sqlite3_vtab_cursor {
    sqlite3_stmt* st = nullptr;
    uint64_t key = 0;
    unsigned generation = 0;
    const Plan* plan = nullptr;
    bool eof = true;
    bool shown = true;
};

Vtab* tableOf(sqlite3_vtab_cursor* c) {
    return static_cast<Vtab*>(c->pVtab);
}

void release(Cursor* c) {
    if (!c->st) return;
    Vtab* t = tableOf(c);
    sqlite3_reset(c->st);
    sqlite3_clear_bindings(c->st);
    if (c->generation == t->host->generation() && t->generation == c->generation)
        t->idle[c->key].push_back(c->st);
    else
        sqlite3_finalize(c->st);
    c->st = nullptr;
}

int vtCreate(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* host = static_cast<GuardedHost*>(aux);
    const GuardedSource* source = argc >= 3 ? host->guardedSource(kx::text::upper(argv[2])) : nullptr;
    if (!source || source->columns.empty()) {
        *err = sqlite3_mprintf("no guarded table of this name");
        return SQLITE_ERROR;
    }
    auto t = std::make_unique<Vtab>();
    t->db = db;
    t->host = host;
    t->source = *source;
    t->generation = host->generation();
    std::string ddl, masks, key;
    bool keyShown = true;
    for (const GuardedSource::Column& c : source->columns) {
        ddl += (ddl.empty() ? "CREATE TABLE x(" : ", ") + quoted(c.name) + " " + c.declared;
        if (!c.collation.empty()) ddl += " COLLATE " + quoted(c.collation);
        t->affinity.push_back(affinityOf(c.declared));
        t->filterable.push_back(c.mask.empty() && c.expr.empty());
        masks += (masks.empty() ? "SELECT " : ", ") + (c.mask.empty() ? std::string("NULL") : c.mask);
        if (c.key) {
            key += (key.empty() ? "" : ", ") + quoted(c.name);
            keyShown = keyShown && t->filterable.back();
        }
    }
    // No row number (GuardedTable.h): the table's own key, which must be shown as stored.
    if (key.empty() || !keyShown) {
        *err = sqlite3_mprintf("a guarded table needs a key of its own");
        return SQLITE_ERROR;
    }
    ddl += ", PRIMARY KEY(" + key + ")) WITHOUT ROWID";
    if (int rc = host->declareOwn(ddl); rc != SQLITE_OK) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    // The masks, once: the values a masked row shows.
    sqlite3_stmt* st = nullptr;
    if (host->prepareOwn(masks, &st) != SQLITE_OK || host->stepOwn(st) != SQLITE_ROW) {
        *err = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return SQLITE_ERROR;
    }
    for (size_t i = 0; i < source->columns.size(); ++i)
        t->masks.push_back(source->columns[i].mask.empty() ? nullptr
                                                            : sqlite3_value_dup(sqlite3_column_value(st, static_cast<int>(i))));
    sqlite3_finalize(st);
    *out = t.release();
    return SQLITE_OK;
}

int vtDisconnect(sqlite3_vtab* v) {
    delete static_cast<Vtab*>(v);
    return SQLITE_OK;
}

bool among(const std::vector<std::string>& list, const std::string& upperName) {
    return std::find(list.begin(), list.end(), upperName) != list.end();
}

int vtBestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
    auto* t = static_cast<Vtab*>(v);
    Plan plan;
    bool unique = false, seek = false, range = false;
    int argument = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0 || static_cast<size_t>(c.iColumn) >= t->source.columns.size()) continue;
        if (!t->filterable[static_cast<size_t>(c.iColumn)]) continue;
        const Op* op = opOf(c.op);
        if (!op) continue;
        const GuardedSource::Column& col = t->source.columns[static_cast<size_t>(c.iColumn)];
        const char* collation = sqlite3_vtab_collation(info, i);
        if (!kx::text::equalsNoCase(collation ? collation : "BINARY", col.collation.empty() ? "BINARY" : col.collation))
            continue;
        info->aConstraintUsage[i].argvIndex = ++argument;
        info->aConstraintUsage[i].omit = 0;  // the engine checks it again on every row returned
        plan.constraints.push_back({c.iColumn, op});
        const std::string name = kx::text::upper(col.name);
        const bool equal = c.op == SQLITE_INDEX_CONSTRAINT_EQ || c.op == SQLITE_INDEX_CONSTRAINT_IS;
        if (among(t->source.indexed, name)) {
            if (equal) {
                seek = true;
                unique = unique || among(t->source.unique, name);
            } else {
                range = true;
            }
        }
    }
    // The columns the query reads (the last bit stands for every column from the 64th on), and the
    // key, which the engine reads on its own to tell rows apart.
    int place = 1;
    for (size_t i = 0; i < t->source.columns.size(); ++i) {
        const bool used =
            t->source.columns[i].key || (info->colUsed & (uint64_t{1} << std::min<size_t>(i, 63))) != 0;
        plan.place.push_back(used ? place++ : -1);
    }
    // Costs in the engine's own terms: a scan reads every row, a seek a few.
    constexpr double kRows = 100000;
    if (unique) {
        info->estimatedRows = 1;
        info->estimatedCost = 10;
        info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
    } else if (seek) {
        info->estimatedRows = 10;
        info->estimatedCost = 40;
    } else if (range) {
        info->estimatedRows = kRows / 4;
        info->estimatedCost = kRows / 2;
    } else {
        info->estimatedRows = argument > 0 ? kRows / 10 : kRows;
        info->estimatedCost = kRows * 2;
    }
    auto same = [&](const Plan& p) { return p.constraints == plan.constraints && p.place == plan.place; };
    auto it = std::find_if(t->plans.begin(), t->plans.end(), same);
    if (it == t->plans.end()) {
        t->plans.push_back(std::move(plan));
        it = t->plans.end() - 1;
    }
    info->idxNum = static_cast<int>(it - t->plans.begin());
    return SQLITE_OK;
}

int vtOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    *out = new Cursor();
    return SQLITE_OK;
}

int vtClose(sqlite3_vtab_cursor* c) {
    auto* cur = static_cast<Cursor*>(c);
    release(cur);
    delete cur;
    return SQLITE_OK;
}

int vtNext(sqlite3_vtab_cursor* c) {
    auto* cur = static_cast<Cursor*>(c);
    const int rc = tableOf(c)->host->stepOwn(cur->st);
    if (rc == SQLITE_ROW) {
        cur->eof = false;
        cur->shown = sqlite3_column_int(cur->st, 0) != 0;
        return SQLITE_OK;
    }
    cur->eof = true;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(cur->st);
        return SQLITE_OK;
    }
    Vtab* t = tableOf(c);
    const int failed = t->failOwn(rc);
    sqlite3_reset(cur->st);
    return failed;
}

// A value of the column's own kind: compared with the column in the table's statement it means
// what it means in the caller's query (the column's affinity applies in both).
bool sameKind(Affinity a, sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) return true;
    switch (a) {
        case Affinity::Text:
            return type == SQLITE_TEXT;
        case Affinity::Numeric:
            return type == SQLITE_INTEGER || type == SQLITE_FLOAT || type == SQLITE_TEXT;
        case Affinity::None:
            return false;
    }
    return false;
}

int vtFilter(sqlite3_vtab_cursor* c, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* cur = static_cast<Cursor*>(c);
    Vtab* t = tableOf(c);
    if (idxNum < 0 || static_cast<size_t>(idxNum) >= t->plans.size()) {
        release(cur);
        return SQLITE_INTERNAL;
    }
    const Plan& plan = t->plans[static_cast<size_t>(idxNum)];
    const GuardedSource& s = t->source;
    // The comparisons whose value is of the column's own kind go into the statement.
    sqlite3_value* bound[32];
    int nBound = 0;
    uint32_t mask = 0;
    for (size_t k = 0; k < plan.constraints.size() && k < 32 && static_cast<int>(k) < argc; ++k) {
        if (!sameKind(t->affinity[static_cast<size_t>(plan.constraints[k].column)], argv[k])) continue;
        bound[nBound++] = argv[k];
        mask |= uint32_t{1} << k;
    }
    const uint64_t key = statementKey(idxNum, mask);
    if (t->generation != t->host->generation()) {
        release(cur);
        t->dropIdle();
        t->generation = t->host->generation();
    }
    cur->plan = &plan;
    // The inner loop of a join filters the same cursor again and again with the same plan: its
    // statement runs anew with the new values (every parameter is bound again).
    if (cur->st && cur->key == key && cur->generation == t->generation) {
        sqlite3_reset(cur->st);
        for (int k = 0; k < nBound; ++k) sqlite3_bind_value(cur->st, k + 1, bound[k]);
        return vtNext(c);
    }
    release(cur);
    if (auto it = t->idle.find(key); it != t->idle.end() && !it->second.empty()) {
        cur->st = it->second.back();
        it->second.pop_back();
    } else {
        auto text = t->texts.find(key);
        if (text == t->texts.end()) {
            std::string sql = "SELECT " + (s.shown.empty() ? std::string("1") : s.shown);
            for (size_t i = 0; i < s.columns.size(); ++i)
                if (plan.place[i] >= 0)
                    sql += ", " + (s.columns[i].expr.empty() ? "kx_r." + quoted(s.columns[i].name) : s.columns[i].expr);
            sql += " FROM main." + quoted(s.table) + " AS kx_r WHERE " + (s.readable.empty() ? "1" : s.readable);
            size_t place = 0;
            for (size_t k = 0; k < plan.constraints.size() && k < 32; ++k) {
                if (!(mask & (uint32_t{1} << k))) continue;
                const Constraint& con = plan.constraints[k];
                sql += " AND kx_r." + quoted(s.columns[static_cast<size_t>(con.column)].name) + " " + con.op->sql +
                       " ?" + std::to_string(++place);
            }
            text = t->texts.emplace(key, std::move(sql)).first;
        }
        if (const int rc = t->host->prepareOwn(text->second, &cur->st); rc != SQLITE_OK) {
            const int failed = t->failOwn(rc);
            sqlite3_finalize(cur->st);
            cur->st = nullptr;
            return failed;
        }
    }
    cur->key = key;
    cur->generation = t->generation;
    for (int k = 0; k < nBound; ++k) sqlite3_bind_value(cur->st, k + 1, bound[k]);
    return vtNext(c);
}

int vtEof(sqlite3_vtab_cursor* c) {
    return static_cast<Cursor*>(c)->eof ? 1 : 0;
}

int vtColumn(sqlite3_vtab_cursor* c, sqlite3_context* ctx, int i) {
    auto* cur = static_cast<Cursor*>(c);
    Vtab* t = tableOf(c);
    const auto n = static_cast<size_t>(i);
    if (!cur->shown && n < t->masks.size() && t->masks[n]) {
        sqlite3_result_value(ctx, t->masks[n]);
        return SQLITE_OK;
    }
    const int place = n < cur->plan->place.size() ? cur->plan->place[n] : -1;
    if (place < 0) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    // Each value by its kind: a text or blob is copied into the room the caller's register kept
    // from the row before (sqlite3_result_value would give it up and allocate anew every time).
    sqlite3_value* v = sqlite3_column_value(cur->st, place);
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            sqlite3_result_int64(ctx, sqlite3_value_int64(v));
            break;
        case SQLITE_FLOAT:
            sqlite3_result_double(ctx, sqlite3_value_double(v));
            break;
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            if (!p) return SQLITE_NOMEM;
            // A length of -1 tells the engine the copy ends in a zero byte, so that reading it
            // as text later copies nothing; a text with a zero byte inside keeps its length.
            const int bytes = sqlite3_value_bytes(v);
            const bool plain = std::memchr(p, 0, static_cast<size_t>(bytes)) == nullptr;
            sqlite3_result_text(ctx, p, plain ? -1 : bytes, SQLITE_TRANSIENT);
            break;
        }
        case SQLITE_BLOB: {
            const void* p = sqlite3_value_blob(v);
            const int bytes = sqlite3_value_bytes(v);
            if (bytes == 0)
                sqlite3_result_zeroblob(ctx, 0);
            else if (!p)
                return SQLITE_NOMEM;
            else
                sqlite3_result_blob(ctx, p, bytes, SQLITE_TRANSIENT);
            break;
        }
        default:
            sqlite3_result_null(ctx);
            break;
    }
    return SQLITE_OK;
}

// Never asked of a table without row numbers; refuses should the engine ever ask.
int vtRowid(sqlite3_vtab_cursor* c, sqlite3_int64*) {
    tableOf(c)->fail("a guarded table has no row numbers");
    return SQLITE_ERROR;
}

const sqlite3_module kGuardedModule = {
    /* iVersion */ 0,
    /* xCreate */ &vtCreate,
    /* xConnect */ &vtCreate,
    /* xBestIndex */ &vtBestIndex,
    /* xDisconnect */ &vtDisconnect,
    /* xDestroy */ &vtDisconnect,
    /* xOpen */ &vtOpen,
    /* xClose */ &vtClose,
    /* xFilter */ &vtFilter,
    /* xNext */ &vtNext,
    /* xEof */ &vtEof,
    /* xColumn */ &vtColumn,
    /* xRowid */ &vtRowid,
    /* xUpdate */ nullptr,
    /* xBegin */ nullptr,
    /* xSync */ nullptr,
    /* xCommit */ nullptr,
    /* xRollback */ nullptr,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ nullptr,
    /* xRelease */ nullptr,
    /* xRollbackTo */ nullptr,
    /* xShadowName */ nullptr,
};

}  // namespace

bool GuardedTable::registerModule(sqlite3* db, GuardedHost* host) {
    return sqlite3_create_module_v2(db, kModule, &kGuardedModule, host, nullptr) == SQLITE_OK;
}

void GuardedTable::unregisterModule(sqlite3* db) {
    sqlite3_create_module_v2(db, kModule, nullptr, nullptr, nullptr);
}

}  // namespace kx::db::sqlite
