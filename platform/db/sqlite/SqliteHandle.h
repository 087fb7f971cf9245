#pragma once
// The engine's connection as the driver holds it, shared by a connection and its statements and
// cursors: its options and state, the mapping of the engine's errors, the lock waits, the
// authorizer of the row rights, and the translation of a caller's command text.

#include <sqlite3.h>

#include <fcntl.h>
#include <pthread.h>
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

#include "platform/base/AutomationError.h"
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
#include "platform/db/sqlite/SqliteFunctions.h"
#include "platform/db/sqlite/TsqlRewriter.h"
#include "platform/os/HeldFiles.h"
#include "platform/text/Unicode.h"

#include "platform/db/sqlite/SqliteConnection.h"

namespace kx::db::sqlite {

struct Handle {
    sqlite3* db = nullptr;
    SqliteOptions options;
    int commandTimeout = 30;
    // Time spent inside the engine by the current command; the progress handler stops the
    // command when it exceeds commandTimeout.
    Clock::duration used{};
    Clock::time_point stepStart{};
    bool stepping = false;
    bool timedOut = false;
    Clock::time_point readMark{};  // when the last step gave a row, while the caller reads it
    StatementObserver observer;
    std::optional<DbError> lastError;
    int txDepth = 0;
    int procDepth = 0;
    bool attaching = false;                              // the driver itself attaches a catalog
    std::string displayName;                             // the database as messages name it
    std::map<std::string, std::string> catalogToSchema;  // folded catalog name -> schema
    std::map<std::string, std::string> schemaToCatalog;
    std::unique_ptr<RestrictedReader> reader;  // row rights of the thread's RowPolicyScope, if any
    bool trusted = false;                      // the driver's own look-ups run past the row rights
    // Pooling (SqliteOptions::pooled): the pool's key, empty for a connection that is never given
    // back; the permissions of the file when the connection opened it (the file itself is the first
    // of `files`), so that one replaced or changed since is not taken again.
    std::string poolKey;
    mode_t fileMode = 0;
    bool writable = false;  // opened for reading and writing (the file and its folder were writable)
    // Whether a caller may have left something on the connection that the driver does not undo:
    // its engine handle or the engine's own dialect was used (exposed), or a statement made
    // temporary objects or changed a setting (tainted). Such a connection is closed, never pooled.
    bool exposed = false;
    bool tainted = false;
    // The engine's count of changed rows when the connection was taken: @@ROWCOUNT shows 0 until
    // the taker itself changes rows, as on a connection opened anew.
    int64_t changesAtTake = 0;
    bool readUncommitted = false;  // the last transaction set PRAGMA read_uncommitted
    std::chrono::milliseconds ownLockWait{60000};       // see applyBusyTimeout
    std::chrono::steady_clock::time_point lockWaitStart;  // of the present wait for a lock (busy)

    // The files the engine opened for this connection (the database and each attached catalog), as
    // they were when it opened them. The engine keeps locks on them, so nothing else of this process
    // may open them by name meanwhile (HeldFiles).
    struct OpenedFile {
        std::string path;
        kx::os::HeldFile held;
    };
    std::vector<OpenedFile> files;

    ~Handle() { closeEngine(); }

    // Notes a file before the engine opens it: waits while a file function of this process works
    // on it; false (nothing noted) while one keeps it open, and the engine must not open it
    // (HeldFiles).
    bool holdFile(const std::string& path) {
        try {
            files.push_back({path, kx::os::HeldFiles::hold(path)});
            return true;
        } catch (const kx::automation::AutomationError&) {
            return false;
        }
    }
    // The file the engine opened for the last file held: the one its path names now.
    void settleFile() { kx::os::HeldFiles::settle(files.back().held, files.back().path); }

    // Kept idle by the pool, a connection's files give way to the file functions (HeldFiles).
    void markIdle() const {
        for (const OpenedFile& f : files) kx::os::HeldFiles::setIdle(f.held);
    }
    // Taken out of the pool: waits while a file function works on a file of the connection; false
    // while one keeps such a file open (the connection is then not to be used).
    bool takeIntoUse() const {
        for (const OpenedFile& f : files)
            if (!kx::os::HeldFiles::takeIntoUse(f.held)) return false;
        return true;
    }
    bool holds(const kx::os::FileIdentity& file) const {
        for (const OpenedFile& f : files)
            if (f.held.identity == file) return true;
        return false;
    }

    // Whether a file of the connection was removed or replaced since the engine opened it: its path
    // names no file now, or another one.
    bool fileReplaced() const {
        for (const OpenedFile& f : files) {
            if (!f.held.identity.valid()) continue;
            struct stat now {};
            if (::stat(f.path.c_str(), &now) != 0 || now.st_dev != f.held.identity.device ||
                now.st_ino != f.held.identity.inode)
                return true;
        }
        return false;
    }

    // Closes the engine's connection. The last connection to a database in write-ahead-log mode
    // checks the log into the file and then deletes the log and its index by name; when the file
    // was replaced since (a database made anew under the same path), those names are the new
    // database's, in use by others, and deleting them would lose what they hold. Such a connection
    // closes without that clean-up (as the engine itself does for a file moved on the same device):
    // its old files go with their last descriptor.
    void closeEngine() {
        if (db) {
            if (fileReplaced()) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_close_v2(db);
            db = nullptr;
        }
        // Also the files of an open that failed: they were noted before the engine tried them.
        for (const OpenedFile& f : files) kx::os::HeldFiles::release(f.held);
        files.clear();
    }

    [[noreturn]] void raise(DbError e) {
        if (e.number() == hresult::kLocked && e.transient()) countLockedCommand();
        lastError = e;
        throw e;
    }

    DbError mapError(int rc) const {
        const int primary = rc & 0xFF;
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (msg.starts_with(kErrorMarker) && msg.size() > 12 && msg[11] == ':') {
            auto number = static_cast<int32_t>(std::stoul(msg.substr(3, 8), nullptr, 16));
            std::string text = msg.substr(12), function;
            if (const size_t mark = text.rfind(kFunctionMark); mark != std::string::npos) {
                function = text.substr(mark + 1);
                text.erase(mark);
            }
            if (number == hresult::kTimeout) return DbError(number, "Query timeout expired", false, rc);
            // Under row rights a function's message is never shown: whichever function failed, its
            // text may quote an operand, and the operand may be a value of a row the user may not
            // read. The caller learns the kind of failure and the function.
            if (reader) return DbError(number, functionFailure(number, function), false, rc);
            return DbError(number, text, false, rc);
        }
        if (primary == SQLITE_INTERRUPT && timedOut)
            return DbError(hresult::kTimeout, "Query timeout expired", false, rc);
        if (primary == SQLITE_NOMEM)
            return DbError(hresult::kOutOfMemory, "Out of memory: the result is too large to be read.", false, rc);
        // The engine prepares a statement again when the structure changed since it was prepared
        // (a bounded number of times); this is the structure changing still, or a table of the
        // row rights made for the structure as it was.
        if (primary == SQLITE_SCHEMA || msg == "database schema has changed")
            return DbError(hresult::kFail, std::string(kStructureChangedMessage), false, rc);
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            return DbError(hresult::kLocked, "The database is locked by another connection; try again later.",
                           true, rc);
        // From here on the text is the engine's: the caller gets the server's message for the same
        // fault, or one of the driver's own, never the engine's words.
        // A trigger's RAISE text is the database's own message, as a server's RAISERROR is.
        if (rc == SQLITE_CONSTRAINT_TRIGGER) return DbError(hresult::kIntegrity, msg, false, rc);
        if (primary == SQLITE_CONSTRAINT) return DbError(hresult::kIntegrity, callerMessage(msg), false, rc);
        if (primary == SQLITE_READONLY)
            return DbError(hresult::kFail,
                           "The database \"" + displayName +
                               "\" can be read but not changed: its file or folder is read-only.",
                           false, rc);
        // A damaged file is named, as a missing, empty or foreign one is when the connection opens:
        // the user has to know which file to restore.
        if ((primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) && !files.empty()) {
            std::string named;
            for (const OpenedFile& f : files) named += (named.empty() ? "" : " or ") + f.path;
            return DbError(hresult::kFail, "The database file " + named + " is damaged.", false, rc);
        }
        if (primary == SQLITE_ERROR) {
            if (msg.starts_with("no such table: "))
                return DbError(hresult::kUnknownTable, callerMessage(msg), false, rc);
            // The engine's SUM of integers beyond 64 bits (and ABS of the smallest bigint).
            if (msg == "integer overflow")
                return DbError(hresult::kCommandText,
                               "Arithmetic overflow error converting expression to data type bigint.", false, rc);
            return DbError(hresult::kCommandText, callerMessage(msg), false, rc);
        }
        return DbError(hresult::kFail, callerMessage(msg), false, rc);
    }

    static std::string functionFailure(int32_t number, const std::string& function) {
        const std::string where = function.empty() ? std::string("a function") : function;
        if (number == hresult::kCantConvert)
            return "A value could not be converted to the type asked for in " + where + ".";
        return "The computation of " + where + " failed on a value of the rows read.";
    }

    [[noreturn]] void raiseSqlite(int rc) { raise(mapError(rc)); }
    // A failed step of `st`: its error is read before the statement is reset for the next run.
    [[noreturn]] void raiseStep(sqlite3_stmt* st, int rc) {
        DbError e = mapError(rc);
        // Under row rights an error met on a row must not carry its values to the caller.
        if (reader) e = DbError(e.number(), RestrictedReader::withoutData(e.description()), e.transient(), rc);
        sqlite3_reset(st);
        raise(e);
    }

    void startCommand() {
        used = {};
        readMark = {};
        timedOut = false;
    }

    // The end of the command's time for the functions a step calls.
    std::optional<Clock::time_point> deadline(Clock::time_point from) const {
        if (commandTimeout <= 0) return std::nullopt;
        return from + (std::chrono::seconds(commandTimeout) - used);
    }

    int step(sqlite3_stmt* st) {
        stepStart = Clock::now();
        // Reading rows is part of the command: the time the caller spent on the last row (filling
        // its recordset) counts as well, and a command whose time is up does not step again.
        if (readMark != Clock::time_point{}) {
            used += stepStart - readMark;
            readMark = {};
            if (commandTimeout > 0 && used > std::chrono::seconds(commandTimeout)) {
                timedOut = true;
                return SQLITE_INTERRUPT;
            }
        }
        stepping = true;
        CommandDeadline limit(deadline(stepStart));
        int rc = sqlite3_step(st);
        stepping = false;
        const Clock::time_point end = Clock::now();
        used += end - stepStart;
        if (rc == SQLITE_ROW) readMark = end;
        return rc;
    }

    // The step of a command that is one step long (a write without rows). Its time is counted from
    // the engine's first progress call on: a step shorter than that reads no clock at all, and one
    // that runs long is timed all but its first thousand instructions.
    int stepWhole(sqlite3_stmt* st) {
        stepStart = {};
        stepping = true;
        CommandDeadline limit(deadline(Clock::now()));
        int rc = sqlite3_step(st);
        stepping = false;
        if (stepStart != Clock::time_point{}) used += Clock::now() - stepStart;
        return rc;
    }

    // Files are attached by the driver alone (db..table), never by a statement of a caller.
    static int authorize(void* p, int action, const char* a1, const char* a2, const char* schema,
                         const char* context) {
        auto* h = static_cast<Handle*>(p);
        if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return h->attaching ? SQLITE_OK : SQLITE_DENY;
        if (!h->trusted && leavesState(action, a2)) h->tainted = true;
        if (h->reader && !h->trusted) return h->reader->authorize(action, a1, a2, schema, context);
        return SQLITE_OK;
    }

    // Statements that leave something on the connection beyond their own run: temporary tables,
    // views, triggers and indexes, virtual tables, and a pragma given a value.
    static bool leavesState(int action, const char* a2) {
        switch (action) {
            case SQLITE_CREATE_TEMP_INDEX:
            case SQLITE_CREATE_TEMP_TABLE:
            case SQLITE_CREATE_TEMP_TRIGGER:
            case SQLITE_CREATE_TEMP_VIEW:
            case SQLITE_CREATE_VTABLE:
                return true;
            case SQLITE_PRAGMA:
                return a2 != nullptr;
            default:
                return false;
        }
    }

    // Puts the thread's row rights on the connection (or takes them off) before a command is
    // prepared. Rights of the same tables (another user's, or the same user's read anew) take the
    // place of those in force on the guarded tables already made; their rules' answers start
    // afresh, so a change of the user's rights holds from the next policy on. Guarded tables made
    // for a structure of the database that has changed since are made anew, under the same rights
    // as well.
    void followRowPolicy() {
        const std::shared_ptr<const RowPolicy>& policy = RowPolicyScope::current();
        if (policy.get() == (reader ? reader->policy().get() : nullptr) && !(reader && reader->structureChanged()))
            return;
        if (reader && policy) {
            trusted = true;
            bool adopted = false;
            try {
                adopted = reader->adopt(policy);
            } catch (...) {
                adopted = false;
            }
            trusted = false;
            if (adopted) return;
        }
        if (reader) {
            trusted = true;
            reader->uninstall();
            trusted = false;
            reader.reset();
        }
        if (!policy) return;
        try {
            reader = RestrictedReader::install(db, policy);
        } catch (const DbError& e) {
            raise(e);
        }
    }

    static int progress(void* p) {
        auto* h = static_cast<Handle*>(p);
        if (!h->stepping || h->commandTimeout <= 0) return 0;
        if (h->stepStart == Clock::time_point{}) h->stepStart = Clock::now();  // a whole-command step
        if (h->used + (Clock::now() - h->stepStart) > std::chrono::seconds(h->commandTimeout)) {
            h->timedOut = true;
            return 1;
        }
        return 0;
    }

    // The wait for a lock that the connection's own time-outs give one command, in milliseconds:
    // while opening the connection time-out, then the command time-out (without one, a minute).
    void applyBusyTimeout() {
        ownLockWait = commandTimeout > 0 ? std::chrono::milliseconds(std::chrono::seconds(commandTimeout))
                                         : std::chrono::milliseconds(60000);
    }

    // The engine's busy handler, called while another connection holds the lock a command needs
    // (for its schema, a read, a write, the write-ahead log's recovery), `count` times before in
    // this wait; 0 gives up, and the command fails as locked. Under the thread's LockWaitLimit every
    // wait ends at that limit's one deadline, however many the call makes; otherwise each wait
    // lasts the connection's own. The engine's own handler would count only its own sleeps, which
    // is why the clock is read here.
    static int busy(void* p, int count) {
        auto* h = static_cast<Handle*>(p);
        using Steady = std::chrono::steady_clock;
        const Steady::time_point now = Steady::now();
        if (count == 0) h->lockWaitStart = now;
        std::optional<Steady::time_point> end;
        if (LockWaitLimit::current())
            end = LockWaitLimit::deadline();  // none under a limit of 0: as long as the lock is held
        else
            end = h->lockWaitStart + h->ownLockWait;
        if (end && now >= *end) return 0;
        // Short pauses first (most locks are let go within milliseconds), then a tenth of a second.
        static constexpr int kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
        constexpr int kLast = static_cast<int>(std::size(kPauses)) - 1;
        Steady::duration pause = std::chrono::milliseconds(kPauses[std::clamp(count, 0, kLast)]);
        if (end) pause = std::min(pause, *end - now);
        std::this_thread::sleep_for(pause);
        return 1;
    }

    void exec(const std::string& sql) {
        stepStart = Clock::now();
        stepping = true;
        CommandDeadline limit(deadline(stepStart));
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        stepping = false;
        if (rc != SQLITE_OK) raiseSqlite(rc);
    }

    void ensureOpen() {
        if (!db) raise(DbError(hresult::kFail, "The connection is closed."));
    }

    // Whether the connection can serve the next open of its database as a new one would: nothing of
    // its last user is still running or open on it (no statement or cursor alive, no transaction, no
    // attached catalog, no temporary object, no changed setting). When in doubt it is not.
    bool reusable(long owners) const {
        // A database opened for reading only is closed at once: its connection may not clear up
        // the files the engine keeps beside it, which then stay only while it is open.
        if (poolKey.empty() || exposed || tainted || !writable || !db || owners != 1) return false;
        if (txDepth != 0 || procDepth != 0 || stepping || attaching || trusted) return false;
        if (!sqlite3_get_autocommit(db) || !catalogToSchema.empty()) return false;
        for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
            if (sqlite3_stmt_busy(st)) return false;
        return true;
    }

    // What a connection carries from one user to the next is reset when it goes back to the pool:
    // the observer, the last error, the row rights' user (the guarded tables stay, refusing every
    // row until the next user's rights are put on them), the last inserted row's number.
    void resetForPool() {
        observer = {};
        lastError.reset();
        if (reader) reader->release();
        sqlite3_set_last_insert_rowid(db, 0);
        if (readUncommitted) {
            trusted = true;
            sqlite3_exec(db, "PRAGMA read_uncommitted = 0", nullptr, nullptr, nullptr);
            trusted = false;
            readUncommitted = false;
        }
        used = {};
        readMark = {};
        timedOut = false;
    }

    // @@ROWCOUNT: the rows the last data statement changed, 0 before the connection's present user
    // changed any.
    static void rowCount(sqlite3_context* ctx, int, sqlite3_value**) {
        auto* h = static_cast<Handle*>(sqlite3_user_data(ctx));
        sqlite3_result_int64(ctx, sqlite3_total_changes64(h->db) == h->changesAtTake ? 0 : sqlite3_changes64(h->db));
    }

    std::string schemaFor(std::string_view catalog);
    // The statements of a caller's command text in the engine's dialect (kept translations of the
    // database are used while their column look-ups still hold on this connection).
    std::vector<BatchStatement> translate(std::string_view commandText);
};

}  // namespace kx::db::sqlite
