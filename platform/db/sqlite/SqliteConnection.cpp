#include "platform/db/sqlite/SqliteConnection.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/db/ColumnInfo.h"
#include "platform/db/IdlePool.h"
#include "platform/db/LockWaits.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/CommandClock.h"
#include "platform/db/sqlite/EngineMessages.h"
#include "platform/db/RowPolicy.h"
#include "platform/db/SingleSelect.h"
#include "platform/db/sqlite/RestrictedReader.h"
#include "platform/db/sqlite/RewriteCache.h"
#include "platform/db/sqlite/SqliteHandle.h"
#include "platform/db/sqlite/SqliteFunctions.h"
#include "platform/db/sqlite/TsqlRewriter.h"
#include "platform/os/HeldFiles.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite {

namespace {
// The engine keeps no statistics of its memory: nothing here reads them, and keeping them takes a
// lock shared by the whole process on every allocation and release of every connection. Set when
// the library is loaded, before the engine starts (later it would be refused, and change nothing).
[[maybe_unused]] const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}  // namespace

namespace {

// `keep`: the value outlives every step of the statement with this binding, so the engine may
// read it in place instead of copying it.
void bindValue(Handle& h, sqlite3_stmt* st, int index, const Value& v, bool keep = false) {
    int rc = SQLITE_OK;
    const sqlite3_destructor_type lifetime = keep ? SQLITE_STATIC : SQLITE_TRANSIENT;
    switch (v.type()) {
        case Value::Type::Null:
            rc = sqlite3_bind_null(st, index);
            break;
        case Value::Type::Integer:
            rc = sqlite3_bind_int64(st, index, v.asInteger());
            break;
        case Value::Type::Real:
            rc = sqlite3_bind_double(st, index, v.asReal());
            break;
        case Value::Type::Text:
            rc = sqlite3_bind_text64(st, index, v.bytes().data(), v.bytes().size(), lifetime, SQLITE_UTF8);
            break;
        case Value::Type::Blob:
            rc = sqlite3_bind_blob64(st, index, v.bytes().data(), v.bytes().size(), lifetime);
            break;
    }
    if (rc != SQLITE_OK) h.raiseSqlite(rc);
}

// A value borrowed for one run of execute: the engine reads it in place.
void bindCell(Handle& h, sqlite3_stmt* st, int index, const CellView& v) {
    int rc;
    // The kinds by how often a batch binds them, without a jump table.
    if (v.type == Value::Type::Text)
        rc = sqlite3_bind_text64(st, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
    else if (v.type == Value::Type::Integer)
        rc = sqlite3_bind_int64(st, index, v.integer);
    else if (v.type == Value::Type::Null)
        rc = sqlite3_bind_null(st, index);
    else if (v.type == Value::Type::Real)
        rc = sqlite3_bind_double(st, index, v.real);
    else
        rc = sqlite3_bind_blob64(st, index, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
    if (rc != SQLITE_OK) [[unlikely]]
        h.raiseSqlite(rc);
}

Value columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<int64_t>(sqlite3_column_int64(st, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(st, i));
        case SQLITE_TEXT: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return Value::text(std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i))));
        }
        case SQLITE_BLOB: {
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, i));
            int n = sqlite3_column_bytes(st, i);
            return Value::blob(p ? std::string(p, static_cast<size_t>(n)) : std::string());
        }
        default:
            return Value::null();
    }
}

Value::Type columnType(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
            return Value::Type::Integer;
        case SQLITE_FLOAT:
            return Value::Type::Real;
        case SQLITE_TEXT:
            return Value::Type::Text;
        case SQLITE_BLOB:
            return Value::Type::Blob;
        default:
            return Value::Type::Null;
    }
}

// Column metadata. `hasRow`: the statement stands on its first row, whose values give the types
// of computed columns.
// `src`: the translated statement, with the server types the rewrite knows for computed columns
// and the names as the statement wrote them ("" where it knows none).
std::vector<ColumnInfo> describe(Handle& h, sqlite3_stmt* st, bool hasRow, const BatchStatement* src = nullptr) {
    const std::vector<std::string>* typed = src ? &src->columnTypes : nullptr;
    const int n = sqlite3_column_count(st);
    std::vector<ColumnInfo> cols(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ColumnInfo& c = cols[static_cast<size_t>(i)];
        const char* name = sqlite3_column_name(st, i);
        c.name = name ? name : "";
        if (src && static_cast<size_t>(i) < src->columnNames.size() && src->columnNames[static_cast<size_t>(i)])
            c.name = *src->columnNames[static_cast<size_t>(i)];
        const char* decl = sqlite3_column_decltype(st, i);
        const char* table = sqlite3_column_table_name(st, i);
        const char* origin = sqlite3_column_origin_name(st, i);
        const char* dbName = sqlite3_column_database_name(st, i);
        // A guarded table of the row rights stands for the main table of its name.
        if (table && dbName && h.reader && std::strcmp(dbName, "temp") == 0 && h.reader->guards(table))
            dbName = "main";
        if (table && origin) {
            c.baseTable = table;
            c.baseColumn = origin;
            if (dbName && std::strcmp(dbName, "main") != 0) {
                auto it = h.schemaToCatalog.find(dbName);
                c.baseCatalog = it != h.schemaToCatalog.end() ? it->second : dbName;
            }
            const char* dt = nullptr;
            const char* coll = nullptr;
            int notNull = 0, pk = 0, autoinc = 0;
            if (sqlite3_table_column_metadata(h.db, dbName, table, origin, &dt, &coll, &notNull, &pk,
                                              &autoinc) == SQLITE_OK) {
                c.nullable = notNull == 0 && pk == 0;
                c.isKey = pk != 0;
                if (!decl) decl = dt;
            }
        }
        TypeInfo t;
        // The rewrite's type may come first: the engine reports a compound's column with the
        // declared type of its first member, where the server's type is that of highest precedence.
        const bool hinted = typed && static_cast<size_t>(i) < typed->size() && !(*typed)[static_cast<size_t>(i)].empty();
        if (decl && *decl) c.declaredType = decl;
        if (hinted && (src->typesOverDeclared || !(decl && *decl))) {
            t = typeFromDeclaration((*typed)[static_cast<size_t>(i)]);
        } else if (decl && *decl) {
            t = typeFromDeclaration(decl);
        } else {
            // A computed column: the type of its first value, as the server would type it.
            switch (hasRow ? sqlite3_column_type(st, i) : SQLITE_NULL) {
                case SQLITE_INTEGER: {
                    int64_t v = sqlite3_column_int64(st, i);
                    t = v >= INT32_MIN && v <= INT32_MAX ? typeFromDeclaration("int")
                                                         : typeFromDeclaration("bigint");
                    break;
                }
                case SQLITE_FLOAT:
                    t = typeFromDeclaration("float");
                    break;
                case SQLITE_BLOB:
                    t = typeFromDeclaration("varbinary(max)");
                    break;
                default:
                    t = typeFromDeclaration("varchar(8000)");
                    break;
            }
        }
        c.adoType = t.adoType;
        c.definedSize = t.definedSize;
        c.precision = t.precision;
        c.scale = t.scale;
        c.isLong = t.isLong;
        c.isRowVersion = t.isRowVersion;
    }
    return cols;
}

// A cursor over a statement the engine still steps: the common case of one SELECT.
class StreamCursor : public Cursor {
  public:
    StreamCursor(std::shared_ptr<Handle> h, sqlite3_stmt* st, bool hasRow, const BatchStatement* src = nullptr)
        : h_(std::move(h)), st_(st), pending_(hasRow), done_(!hasRow) {
        cols_ = describe(*h_, st_, hasRow, src);
    }
    ~StreamCursor() override { sqlite3_finalize(st_); }

    const std::vector<ColumnInfo>& columns() const override { return cols_; }
    bool next() override {
        if (pending_) {
            pending_ = false;
            return true;
        }
        if (done_) return false;
        int rc = h_->step(st_);
        if (rc == SQLITE_ROW) return true;
        done_ = true;
        if (rc != SQLITE_DONE) h_->raiseStep(st_, rc);
        return false;
    }
    Value::Type type(int c) const override { return columnType(st_, c); }
    int64_t integer(int c) const override { return sqlite3_column_int64(st_, c); }
    double real(int c) const override { return sqlite3_column_double(st_, c); }
    std::string_view text(int c) const override {
        if (sqlite3_column_type(st_, c) == SQLITE_BLOB) {
            const void* p = sqlite3_column_blob(st_, c);
            return p ? std::string_view(static_cast<const char*>(p),
                                        static_cast<size_t>(sqlite3_column_bytes(st_, c)))
                     : std::string_view();
        }
        const unsigned char* p = sqlite3_column_text(st_, c);
        return p ? std::string_view(reinterpret_cast<const char*>(p),
                                    static_cast<size_t>(sqlite3_column_bytes(st_, c)))
                 : std::string_view();
    }
    // Each value is looked up once and read through its handle. The handle is used on this
    // connection's thread only and before the next step, which is all it needs.
    void row(CellView* out) const override {
        const int n = static_cast<int>(cols_.size());
        for (int c = 0; c < n; ++c) {
            CellView& cell = out[c];
            sqlite3_value* v = sqlite3_column_value(st_, c);
            switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    cell.type = Value::Type::Integer;
                    cell.integer = sqlite3_value_int64(v);
                    break;
                case SQLITE_FLOAT:
                    cell.type = Value::Type::Real;
                    cell.real = sqlite3_value_double(v);
                    break;
                case SQLITE_TEXT: {
                    cell.type = Value::Type::Text;
                    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    cell.bytes =
                        p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
                    break;
                }
                case SQLITE_BLOB: {
                    cell.type = Value::Type::Blob;
                    const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
                    cell.bytes =
                        p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
                    break;
                }
                default:
                    cell.type = Value::Type::Null;
                    break;
            }
        }
    }

  private:
    std::shared_ptr<Handle> h_;
    sqlite3_stmt* st_;
    std::vector<ColumnInfo> cols_;
    bool pending_;
    bool done_;
};

// A cursor over rows read in full (a result that other statements of the command followed).
class RowsCursor : public Cursor {
  public:
    RowsCursor(std::vector<ColumnInfo> cols, std::vector<Value> values)
        : cols_(std::move(cols)), values_(std::move(values)) {}

    const std::vector<ColumnInfo>& columns() const override { return cols_; }
    bool next() override {
        if (cols_.empty()) return false;
        if (row_ + 1 >= static_cast<long>(values_.size() / cols_.size())) {
            row_ = static_cast<long>(values_.size() / cols_.size());
            return false;
        }
        ++row_;
        return true;
    }
    Value::Type type(int c) const override { return at(c).type(); }
    int64_t integer(int c) const override {
        const Value& v = at(c);
        return v.type() == Value::Type::Real      ? static_cast<int64_t>(v.asReal())
               : v.type() == Value::Type::Integer ? v.asInteger()
                                                  : std::strtoll(std::string(v.bytes()).c_str(), nullptr, 10);
    }
    double real(int c) const override {
        const Value& v = at(c);
        return v.type() == Value::Type::Real      ? v.asReal()
               : v.type() == Value::Type::Integer ? static_cast<double>(v.asInteger())
                                                  : std::strtod(std::string(v.bytes()).c_str(), nullptr);
    }
    std::string_view text(int c) const override { return at(c).bytes(); }

  private:
    const Value& at(int c) const {
        return values_[static_cast<size_t>(row_) * cols_.size() + static_cast<size_t>(c)];
    }
    std::vector<ColumnInfo> cols_;
    std::vector<Value> values_;
    long row_ = -1;
};

// One translated statement with its engine statement, prepared on first use (a statement may
// name a table that an earlier statement of the same command creates).
struct Compiled {
    BatchStatement src;
    sqlite3_stmt* stmt = nullptr;
    bool noRows = false;    // `stmt` returns no columns (a write)
    bool readOnly = false;  // `stmt` changes nothing
    // The bindings of `stmt` are those the last executeViews made, every one of them: values it is
    // told are kept need no new binding. Any other run binds its own.
    bool viewsBound = false;
    std::vector<Compiled> body, elseBody;

    explicit Compiled(BatchStatement s) : src(std::move(s)) {
        for (auto& b : src.body) body.emplace_back(std::move(b));
        for (auto& b : src.elseBody) elseBody.emplace_back(std::move(b));
        src.body.clear();
        src.elseBody.clear();
    }
    Compiled(Compiled&& o) noexcept
        : src(std::move(o.src)),
          stmt(std::exchange(o.stmt, nullptr)),
          noRows(o.noRows),
          readOnly(o.readOnly),
          viewsBound(o.viewsBound),
          body(std::move(o.body)),
          elseBody(std::move(o.elseBody)) {}
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() { sqlite3_finalize(stmt); }
};

class SqliteStatement : public Statement {
  public:
    SqliteStatement(std::shared_ptr<Handle> h, std::vector<BatchStatement> batch, bool readOnly)
        : h_(std::move(h)), readOnly_(readOnly) {
        for (auto& s : batch) items_.emplace_back(std::move(s));
    }

    int64_t execute(std::span<const Value> params) override {
        Run r{*h_, params, false, nullptr};
        h_->ensureOpen();
        h_->startCommand();
        runItems(r, items_, false);
        return r.changes;
    }

    int64_t executeViews(std::span<const CellView> params, uint64_t kept) override {
        if (items_.size() != 1 || items_.front().src.kind != BatchStatement::Kind::Sql)
            return Statement::executeViews(params, kept);
        // One plain statement, the batch writer's: bound straight from the views.
        Compiled& c = items_.front();
        h_->ensureOpen();
        h_->startCommand();
        sqlite3_stmt* st = c.stmt ? c.stmt : prepared(c);
        observe(c.src.sent, c.src.sql);
        const size_t first = static_cast<size_t>(c.src.firstParameter);
        const int count = c.src.parameterCount;
        if (count > 0 && first + static_cast<size_t>(count) > params.size())
            h_->raise(DbError(hresult::kCommandText, "No value given for one or more required parameters."));
        // Bit k of `kept` for the statement's k-th value from here on.
        kept = c.viewsBound && first < 64 ? kept >> first : 0;
        c.viewsBound = false;  // until every value is bound
        for (int k = 0; k < count; ++k, kept >>= 1)
            if (!(kept & 1)) bindCell(*h_, st, k + 1, params[first + static_cast<size_t>(k)]);
        c.viewsBound = true;
        if (c.noRows) {
            // A statement without rows (a write) runs in one step.
            const int rc = h_->stepWhole(st);
            if (rc != SQLITE_DONE) h_->raiseStep(st, rc);
            const int64_t changes = c.readOnly ? -1 : sqlite3_changes64(h_->db);
            sqlite3_reset(st);
            return changes;
        }
        Run r{*h_, {}, false, nullptr};
        runStatement(r, st, false, nullptr);
        return r.changes;
    }

    std::unique_ptr<Cursor> query(std::span<const Value> params) override {
        Run r{*h_, params, true, nullptr};
        h_->ensureOpen();
        h_->startCommand();
        runItems(r, items_, false);
        if (!r.result)
            r.result = std::make_unique<RowsCursor>(std::vector<ColumnInfo>{}, std::vector<Value>{});
        return std::move(r.result);
    }

  private:
    struct Run {
        Handle& h;
        std::span<const Value> params;
        bool wantRows;
        std::unique_ptr<Cursor> result;
        int64_t changes = -1;
    };

    void observe(const std::string& sent, std::string_view sql) {
        if (h_->observer) h_->observer(sent, sql);
    }

    sqlite3_stmt* prepared(Compiled& c) {
        if (!c.stmt) {
            const char* tail = nullptr;
            if (h_->reader) h_->reader->takeRowNumberDenial();
            int rc = sqlite3_prepare_v3(h_->db, c.src.sql.c_str(), static_cast<int>(c.src.sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &c.stmt, &tail);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(c.stmt);
                c.stmt = nullptr;
                if (h_->reader && h_->reader->takeRowNumberDenial())
                    h_->raise(DbError(hresult::kCommandText, RestrictedReader::rowNumberText(c.src.sql)));
                h_->raiseSqlite(rc);
            }
            if (!c.stmt) h_->raise(DbError(hresult::kCommandText, "The command text holds no statement."));
            // One statement only: anything the engine would leave behind is refused, not dropped.
            while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
            if (tail && *tail) {
                sqlite3_finalize(c.stmt);
                c.stmt = nullptr;
                h_->raise(DbError(hresult::kCommandText,
                                  "Incorrect syntax near '" + std::string(tail).substr(0, 20) + "'."));
            }
            if (readOnly_ && !sqlite3_stmt_readonly(c.stmt)) {
                sqlite3_finalize(c.stmt);
                c.stmt = nullptr;
                h_->raise(DbError(hresult::kCommandText, SingleSelect::refusalText()));
            }
            c.noRows = sqlite3_column_count(c.stmt) == 0;
            c.readOnly = sqlite3_stmt_readonly(c.stmt);
            c.viewsBound = false;
        }
        return c.stmt;
    }

    void bind(Run& r, sqlite3_stmt* st, const BatchStatement& s) {
        for (int k = 0; k < s.parameterCount; ++k) {
            const size_t idx = static_cast<size_t>(s.firstParameter + k);
            if (idx >= r.params.size())
                h_->raise(
                    DbError(hresult::kCommandText, "No value given for one or more required parameters."));
            // A command run by execute() is stepped to its end before the call returns, while the
            // caller's values are alive; a query's statement may go on in a cursor.
            bindValue(*h_, st, k + 1, r.params[idx], !r.wantRows);
        }
    }

    // Steps a prepared, bound statement: rows go to the run's result when it wants them and has
    // none yet, the others are passed over.
    void runStatement(Run& r, sqlite3_stmt* st, bool ownable, Compiled* owner) {
        const bool rows = sqlite3_column_count(st) > 0;
        int rc = h_->step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) h_->raiseStep(st, rc);
        if (rows && r.wantRows && !r.result) {
            if (ownable && owner) {
                owner->stmt = nullptr;  // the cursor owns it now; the next run prepares anew
                r.result = std::make_unique<StreamCursor>(h_, st, rc == SQLITE_ROW, &owner->src);
                return;
            }
            std::vector<ColumnInfo> cols =
                describe(*h_, st, rc == SQLITE_ROW, owner ? &owner->src : nullptr);
            std::vector<Value> values;
            const int n = static_cast<int>(cols.size());
            while (rc == SQLITE_ROW) {
                for (int i = 0; i < n; ++i) values.push_back(columnValue(st, i));
                rc = h_->step(st);
            }
            if (rc != SQLITE_DONE) h_->raiseStep(st, rc);
            r.result = std::make_unique<RowsCursor>(std::move(cols), std::move(values));
        } else {
            while (rc == SQLITE_ROW) rc = h_->step(st);
            if (rc != SQLITE_DONE) h_->raiseStep(st, rc);
            if (!rows && !sqlite3_stmt_readonly(st))
                r.changes = std::max<int64_t>(r.changes, 0) + sqlite3_changes64(h_->db);
        }
        sqlite3_reset(st);
        // A query's values were copied in and are let go at once. Values of execute() stay bound
        // in place: every run binds each parameter again before it steps, so nothing stale is read.
        if (r.wantRows) sqlite3_clear_bindings(st);
    }

    void runItems(Run& r, std::vector<Compiled>& items, bool nested) {
        for (size_t i = 0; i < items.size(); ++i) {
            Compiled& c = items[i];
            switch (c.src.kind) {
                case BatchStatement::Kind::Sql: {
                    sqlite3_stmt* st = prepared(c);
                    observe(c.src.sent, c.src.sql);
                    c.viewsBound = false;
                    bind(r, st, c.src);
                    runStatement(r, st, !nested && i + 1 == items.size(), &c);
                    break;
                }
                case BatchStatement::Kind::If: {
                    sqlite3_stmt* st = prepared(c);
                    observe(c.src.sent, c.src.sql);
                    bind(r, st, c.src);
                    int rc = h_->step(st);
                    if (rc != SQLITE_ROW && rc != SQLITE_DONE) h_->raiseStep(st, rc);
                    const bool yes = rc == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
                    sqlite3_reset(st);
                    sqlite3_clear_bindings(st);
                    runItems(r, yes ? c.body : c.elseBody, true);
                    break;
                }
                case BatchStatement::Kind::Block:
                    runItems(r, c.body, true);
                    break;
                case BatchStatement::Kind::Call:
                    call(r, c.src);
                    break;
                case BatchStatement::Kind::Begin:
                    beginTx(*h_, IsolationLevel::Unspecified);
                    break;
                case BatchStatement::Kind::Commit:
                    commitTx(*h_);
                    break;
                case BatchStatement::Kind::Rollback:
                    rollbackTx(*h_);
                    break;
                case BatchStatement::Kind::Nop:
                    break;
            }
        }
    }

    void call(Run& r, const BatchStatement& s) {
        Handle& h = *h_;
        std::string params, body;
        {
            sqlite3_stmt* st = nullptr;
            const char* q = "SELECT PARAMS, BODY FROM KX_PROCEDURES WHERE NAME = ?1 COLLATE NOCASE";
            bool found = false;
            if (sqlite3_prepare_v2(h.db, q, -1, &st, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(st, 1, s.procedure.c_str(), static_cast<int>(s.procedure.size()),
                                  SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    found = true;
                    auto txt = [&](int i) {
                        const unsigned char* p = sqlite3_column_text(st, i);
                        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
                    };
                    params = txt(0);
                    body = txt(1);
                }
            }
            sqlite3_finalize(st);
            if (!found)
                h.raise(
                    DbError(hresult::kCommandText, "Could not find stored procedure '" + s.procedure + "'."));
        }
        // Parameter names in call order.
        std::vector<std::string> names;
        for (size_t pos = 0; pos <= params.size();) {
            size_t comma = params.find(',', pos);
            if (comma == std::string::npos) comma = params.size();
            std::string n = params.substr(pos, comma - pos);
            while (!n.empty() && std::isspace(static_cast<unsigned char>(n.front()))) n.erase(n.begin());
            while (!n.empty() && std::isspace(static_cast<unsigned char>(n.back()))) n.pop_back();
            if (!n.empty() && n[0] == '@') n.erase(n.begin());
            if (!n.empty()) names.push_back(n);
            pos = comma + 1;
        }
        std::vector<Value> values(names.size());
        size_t positional = 0;
        for (const ProcedureArg& a : s.args) {
            size_t slot;
            if (!a.name.empty()) {
                std::string n = a.name.substr(1);
                auto it = std::find_if(names.begin(), names.end(),
                                       [&](const std::string& x) { return kx::text::equalsNoCase(x, n); });
                if (it == names.end())
                    h.raise(DbError(hresult::kCommandText, "Procedure or function " + s.procedure +
                                                               " has no parameter named " + a.name + "."));
                slot = static_cast<size_t>(it - names.begin());
            } else {
                slot = positional++;
            }
            if (slot >= names.size())
                h.raise(DbError(hresult::kCommandText, "Procedure or function " + s.procedure +
                                                           " has too many arguments specified."));
            if (a.kind == ProcedureArg::Kind::Parameter) {
                if (static_cast<size_t>(a.parameter) >= r.params.size())
                    h.raise(DbError(hresult::kCommandText,
                                    "No value given for one or more required parameters."));
                values[slot] = r.params[static_cast<size_t>(a.parameter)];
            } else if (a.kind == ProcedureArg::Kind::Literal) {
                values[slot] = a.value;
            }
        }
        const std::string savepoint = "kx_proc_" + std::to_string(h.procDepth++);
        struct Depth {
            Handle& h;
            ~Depth() { --h.procDepth; }
        } depth{h};
        h.exec("SAVEPOINT " + savepoint);
        try {
            const char* p = body.c_str();
            const char* end = p + body.size();
            while (p < end) {
                sqlite3_stmt* st = nullptr;
                const char* tail = nullptr;
                int rc = sqlite3_prepare_v2(h.db, p, static_cast<int>(end - p), &st, &tail);
                if (rc != SQLITE_OK) {
                    sqlite3_finalize(st);
                    h.raiseSqlite(rc);
                }
                if (!st) break;  // only blanks or comments left
                struct Finalize {
                    sqlite3_stmt* st;
                    ~Finalize() { sqlite3_finalize(st); }
                } fin{st};
                std::string_view one(p, static_cast<size_t>(tail - p));
                while (!one.empty() &&
                       (one.back() == ';' || std::isspace(static_cast<unsigned char>(one.back()))))
                    one.remove_suffix(1);
                while (!one.empty() && std::isspace(static_cast<unsigned char>(one.front())))
                    one.remove_prefix(1);
                observe(s.sent, one);
                for (int k = 1; k <= sqlite3_bind_parameter_count(st); ++k) {
                    const char* pn = sqlite3_bind_parameter_name(st, k);
                    if (!pn || (pn[0] != '@' && pn[0] != ':' && pn[0] != '$')) continue;
                    for (size_t x = 0; x < names.size(); ++x)
                        if (kx::text::equalsNoCase(names[x], pn + 1)) bindValue(h, st, k, values[x]);
                }
                runStatement(r, st, false, nullptr);
                p = tail;
            }
        } catch (...) {
            sqlite3_exec(h.db, ("ROLLBACK TO " + savepoint + "; RELEASE " + savepoint).c_str(), nullptr,
                         nullptr, nullptr);
            throw;
        }
        h.exec("RELEASE " + savepoint);
    }

  public:
    static void beginTx(Handle& h, IsolationLevel level) {
        h.ensureOpen();
        if (h.txDepth == 0) {
            // The driver's own setting: it passes the row rights' authorizer, and does not count as
            // one a caller left (a pooled connection is set back to 0).
            h.trusted = true;
            try {
                h.exec(level == IsolationLevel::ReadUncommitted ? "PRAGMA read_uncommitted = 1"
                                                                : "PRAGMA read_uncommitted = 0");
            } catch (...) {
                h.trusted = false;
                throw;
            }
            h.trusted = false;
            h.readUncommitted = level == IsolationLevel::ReadUncommitted;
            h.exec(level == IsolationLevel::RepeatableRead || level == IsolationLevel::Serializable
                       ? "BEGIN IMMEDIATE"
                       : "BEGIN DEFERRED");
        } else {
            h.exec("SAVEPOINT kx_tx_" + std::to_string(h.txDepth));
        }
        ++h.txDepth;
    }
    static void commitTx(Handle& h) {
        h.ensureOpen();
        if (h.txDepth == 0) h.raise(DbError(static_cast<int32_t>(0x8004D00Eu), "No transaction is active."));
        if (h.txDepth == 1)
            h.exec("COMMIT");
        else
            h.exec("RELEASE kx_tx_" + std::to_string(h.txDepth - 1));
        --h.txDepth;
    }
    static void rollbackTx(Handle& h) {
        h.ensureOpen();
        if (h.txDepth == 0) h.raise(DbError(static_cast<int32_t>(0x8004D00Eu), "No transaction is active."));
        --h.txDepth;
        if (h.txDepth == 0) {
            h.exec("ROLLBACK");
        } else {
            const std::string sp = "kx_tx_" + std::to_string(h.txDepth);
            h.exec("ROLLBACK TO " + sp + "; RELEASE " + sp);
        }
    }

  private:
    std::shared_ptr<Handle> h_;
    std::vector<Compiled> items_;
    bool readOnly_ = false;
};

}  // namespace

namespace {

// Whether this process may change a file or folder (a read-only mount counts as well).
bool mayWrite(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A file name as an SQLite URI path.
std::string uriPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

namespace {

// Idle connections, per database: a script's many small calls each open a connection (as every
// query does) and find one of an earlier call ready, without the engine opening the file, reading
// its schema and setting its write-ahead log up anew. Bounded, and closed after a minute unused.
constexpr size_t kIdlePerDatabase = 8;
constexpr size_t kIdleInAll = 32;
constexpr auto kIdleTime = std::chrono::seconds(60);

IdlePool<Handle>& pool() {
    static IdlePool<Handle> idle(kIdlePerDatabase, kIdleInAll, kIdleTime);
    // A process that forks closes its idle connections first: the engine keeps the locks and shared
    // memory of a database file per process, and a child that opened the file while its parent
    // still held it open would share that state without holding the parent's locks. The file is
    // then left as after the last close (nothing of it waits in the write-ahead log). The pool's
    // sweeping thread ends too, so that no thread of ours holds a lock the child inherits; it
    // starts again with the next connection given back.
    // A file function that meets a database held only by idle connections has them closed, as
    // their time-out would, and goes on.
    static const bool givesWay = [] {
        kx::os::HeldFiles::setIdleCloser(
            [](const kx::os::FileIdentity& file) { pool().closeIf([&](const Handle& h) { return h.holds(file); }); });
        return true;
    }();
    (void)givesWay;
    static const bool closedOnFork = [] {
        return ::pthread_atfork(
                   [] {
                       pool().clear();
                       pool().stopSweeping();
                   },
                   nullptr, nullptr) == 0;
    }();
    (void)closedOnFork;
    return idle;
}

// The pool belongs to the process that made it: a child made by fork neither takes a connection
// of its parent (the engine's handles must not be used across a fork) nor gives one back to it.
bool poolIsOurs() {
    static const pid_t owner = ::getpid();
    return owner == ::getpid();
}

std::string poolKeyOf(const std::string& path, const SqliteOptions& options) {
    return path + '\n' + options.catalogFolder + '\n' + options.catalog;
}

// A connection of the pool for path, or nullptr. It must have opened the very file that path names
// now, with the same permissions (of the file and its folder): a file replaced since (a database made anew) has another inode,
// which cannot be the old one's while the pooled connection holds that open. A connection that
// carries the row rights' guarded tables serves only callers under row rights, and one without
// only callers without: neither kind is turned into the other on its way through the pool (the
// pool keeps some of each), and a caller without row rights never gets one that had them.
std::shared_ptr<Handle> takePooled(const std::string& path, const SqliteOptions& options) {
    if (!poolIsOurs()) return nullptr;
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) return nullptr;
    const std::filesystem::path file(path);
    const bool writable = mayWrite(file.has_parent_path() ? file.parent_path() : ".") && mayWrite(file);
    const bool restricted = RowPolicyScope::current() != nullptr;
    std::shared_ptr<Handle> h = pool().take(
        poolKeyOf(path, options),
        [&](const Handle& c) {
            return c.db && c.files.front().held.identity.device == now.st_dev &&
                   c.files.front().held.identity.inode == now.st_ino && c.fileMode == now.st_mode &&
                   c.writable == writable;
        },
        [&](const Handle& c) { return (c.reader != nullptr) == restricted; }, /*preferredOnly=*/true);
    if (!h) return nullptr;
    // A connection whose file a file function keeps open is closed here; the open anew that follows
    // says why it cannot be made.
    if (!h->takeIntoUse()) return nullptr;
    h->options = options;
    h->commandTimeout = options.commandTimeout;
    h->applyBusyTimeout();
    h->changesAtTake = sqlite3_total_changes64(h->db);
    return h;
}

}  // namespace

size_t SqliteConnection::idleConnections() {
    return pool().idle();
}

void SqliteConnection::closeIdleConnections() {
    pool().clear();
}

std::unique_ptr<SqliteConnection> SqliteConnection::open(const std::string& path,
                                                         const SqliteOptions& options) {
    if (options.pooled && !options.create)
        if (std::shared_ptr<Handle> pooled = takePooled(path, options))
            return std::unique_ptr<SqliteConnection>(new SqliteConnection(std::move(pooled)));
    auto h = std::make_shared<Handle>();
    h->options = options;
    h->commandTimeout = options.commandTimeout;
    const std::string shown =
        options.catalog.empty() ? std::filesystem::path(path).filename().string() : options.catalog;
    h->displayName = shown;
    // Every refusal names the file it tried, so that a login file that points elsewhere (an
    // installation copied or moved with an absolute database folder) shows where.
    auto loginFailed = [&](const std::string& reason = "cannot be opened") {
        return DbError(hresult::kLoginFailed, "Cannot open database \"" + shown +
                                                  "\" requested by the login: the file " + path + " " + reason +
                                                  ". The login failed.");
    };
    std::error_code ec;
    bool readOnly = false;
    std::string target = path;
    int flags = SQLITE_OPEN_NOMUTEX;
    if (options.create) {
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else {
        // Only looked at by its attributes: this process may hold the file open through the engine
        // already (another connection, one kept idle), and opening and closing it here would drop
        // the engine's locks on it (HeldFiles). Whether it holds a database the engine tells below,
        // before it writes anything.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) h->raise(loginFailed("does not exist"));
        if (!S_ISREG(st.st_mode)) h->raise(loginFailed("is not a regular file"));
        if (st.st_size == 0) h->raise(loginFailed("is empty and holds no database"));
        // A database that this process may not change (the file, or the folder where the engine
        // keeps the write-ahead log and its index) is opened for reading: reads work, and a change
        // fails with a clear error. In a folder where that index cannot be made, a file without a
        // write-ahead log beside it is in use by nobody, and is read as it stands.
        const std::filesystem::path file(path);
        const bool folderWritable = mayWrite(file.has_parent_path() ? file.parent_path() : ".");
        readOnly = !folderWritable || !mayWrite(file);
        if (!readOnly) {
            flags |= SQLITE_OPEN_READWRITE;
        } else if (folderWritable || std::filesystem::exists(path + "-wal", ec)) {
            flags |= SQLITE_OPEN_READONLY;
        } else {
            flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
            target = "file:" + uriPath(path) + "?mode=ro&immutable=1";
        }
    }
    // Noted before the engine opens the file: from here on no file function of this process opens
    // it, and the engine does not open it while one does (HeldFiles).
    if (!h->holdFile(path)) h->raise(loginFailed("is open as a file in this program"));
    int rc = sqlite3_open_v2(target.c_str(), &h->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(h->db);
        h->db = nullptr;
        h->raise(loginFailed());
    }
    h->settleFile();
    sqlite3_extended_result_codes(h->db, 1);
    sqlite3_db_config(h->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(h->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    h->ownLockWait = options.connectionTimeout > 0
                         ? std::chrono::milliseconds(std::chrono::seconds(options.connectionTimeout))
                         : std::chrono::milliseconds(60000);
    sqlite3_busy_handler(h->db, &Handle::busy, h.get());
    try {
        // The engine reads the file's header first: a file that holds no database is refused here
        // and left as it was.
        h->exec("PRAGMA schema_version");
        if (!readOnly) h->exec("PRAGMA journal_mode = WAL");
        // Temporary tables, sorts and the journals of statements and savepoints stay in memory: a
        // batch written inside an open transaction (under a savepoint) would otherwise copy every
        // page it changes out to a temporary file.
        h->exec(
            "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = OFF; PRAGMA recursive_triggers = OFF; "
            "PRAGMA temp_store = MEMORY");
    } catch (const DbError& e) {
        if ((e.nativeCode() & 0xFF) == SQLITE_NOTADB) h->raise(loginFailed("is not a database"));
        throw;
    }
    registerFunctions(h->db);
    sqlite3_create_function_v2(h->db, "KX_ROWCOUNT", 0, SQLITE_UTF8, h.get(), &Handle::rowCount, nullptr, nullptr,
                               nullptr);
    sqlite3_progress_handler(h->db, 1000, &Handle::progress, h.get());
    sqlite3_set_authorizer(h->db, &Handle::authorize, h.get());
    h->applyBusyTimeout();
    if (options.pooled && !options.create && !h->fileReplaced())
        if (struct stat opened {}; h->files.front().held.identity.valid() && ::stat(path.c_str(), &opened) == 0) {
            h->poolKey = poolKeyOf(path, options);
            h->fileMode = opened.st_mode;
            h->writable = !readOnly;
        }
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(std::move(h)));
}

SqliteConnection::~SqliteConnection() {
    try {
        close();
    } catch (...) {
    }
}

std::unique_ptr<Statement> SqliteConnection::prepare(std::string_view commandText) {
    h_->ensureOpen();
    Handle* h = h_.get();
    h->followRowPolicy();
    std::vector<BatchStatement> batch = h->translate(commandText);
    if (h->reader)
        for (const BatchStatement& b : batch) {
            if (std::string why = RestrictedReader::refusal(b.sql); !why.empty())
                h_->raise(DbError(hresult::kCommandText, why));
            h->trusted = true;
            try {
                h->reader->ensureViews(b.sql);
            } catch (const DbError& e) {
                h->trusted = false;
                h_->raise(e);
            }
            h->trusted = false;
        }
    // A caller that may only read gets one statement that the engine itself reports as read-only.
    const bool readOnly = SingleSelectScope::active();
    if (readOnly && (batch.size() != 1 || batch.front().kind != BatchStatement::Kind::Sql))
        h_->raise(DbError(hresult::kCommandText, SingleSelect::refusalText()));
    return std::make_unique<SqliteStatement>(h_, std::move(batch), readOnly);
}

std::unique_ptr<Statement> SqliteConnection::prepareNative(std::string sql, int parameterCount,
                                                            std::vector<std::string> columnTypes) {
    h_->ensureOpen();
    h_->exposed = true;
    BatchStatement s;
    s.kind = BatchStatement::Kind::Sql;
    s.sent = sql;
    s.sql = std::move(sql);
    s.parameterCount = parameterCount;
    s.columnTypes = std::move(columnTypes);
    std::vector<BatchStatement> batch;
    batch.push_back(std::move(s));
    return std::make_unique<SqliteStatement>(h_, std::move(batch), false);
}

void SqliteConnection::beginTransaction(IsolationLevel level) {
    SqliteStatement::beginTx(*h_, level);
}
void SqliteConnection::commit() {
    SqliteStatement::commitTx(*h_);
}
void SqliteConnection::rollback() {
    SqliteStatement::rollbackTx(*h_);
}
int SqliteConnection::transactionDepth() const {
    return h_->txDepth;
}

void SqliteConnection::setCommandTimeout(int seconds) {
    h_->commandTimeout = seconds < 0 ? 0 : seconds;
    if (h_->db) h_->applyBusyTimeout();
}
int SqliteConnection::commandTimeout() const {
    return h_->commandTimeout;
}

std::vector<std::string> SqliteConnection::primaryKeyColumns(std::string_view table) {
    h_->ensureOpen();
    std::string name = SqlLexer::nameValue(table);
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        name = kx::text::upper(name);
    auto rows = [&](const char* sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        // The look-up is the driver's own: it reads the schema past the row rights, in its steps as
        // well (the engine prepares it again there when the structure changed meanwhile).
        struct Trusted {
            Handle& h;
            explicit Trusted(Handle& handle) : h(handle) { h.trusted = true; }
            ~Trusted() { h.trusted = false; }
        };
        int rc = SQLITE_OK;
        {
            Trusted own(*h_);
            rc = sqlite3_prepare_v2(h_->db, sql, -1, &st, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_text(st, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
                while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                if (rc == SQLITE_DONE) rc = SQLITE_OK;
            }
        }
        DbError err = rc == SQLITE_OK ? DbError(0, "") : h_->mapError(rc);
        sqlite3_finalize(st);
        if (rc != SQLITE_OK) h_->raise(err);
        return out;
    };
    auto found =
        rows("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE");
    if (found.empty())
        h_->raise(DbError(hresult::kUnknownTable, "Invalid object name '" + std::string(table) + "'."));
    name = found.front();
    return rows("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
}

void SqliteConnection::setObserver(StatementObserver observer) {
    h_->observer = std::move(observer);
}
const std::optional<DbError>& SqliteConnection::lastError() const {
    return h_->lastError;
}

void SqliteConnection::close() {
    if (!h_->db) return;
    if (h_->txDepth > 0) {
        sqlite3_exec(h_->db, "ROLLBACK", nullptr, nullptr, nullptr);
        h_->txDepth = 0;
    }
    if (h_->reusable(h_.use_count()) && poolIsOurs() && !h_->fileReplaced()) {
        h_->resetForPool();
        h_->markIdle();
        const std::string key = h_->poolKey;
        pool().give(key, std::exchange(h_, std::make_shared<Handle>()));
        return;
    }
    h_->closeEngine();
}

bool SqliteConnection::isOpen() const {
    return h_->db != nullptr;
}

void SqliteConnection::executeNative(std::string_view sql) {
    h_->ensureOpen();
    h_->exposed = true;
    h_->startCommand();
    h_->exec(std::string(sql));
}

sqlite3* SqliteConnection::nativeHandle() const {
    h_->exposed = true;
    return h_->db;
}

}  // namespace kx::db::sqlite
