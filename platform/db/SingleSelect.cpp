#include "platform/db/SingleSelect.h"

#include <algorithm>
#include <vector>

#include "platform/db/SqlLexer.h"

namespace kx::db {
namespace {

// Words that start another statement, write, call a procedure or change the session: none of them
// has a place in a SELECT, at any depth.
constexpr std::string_view kForbidden[] = {
    "ALTER",     "ANALYZE",    "ATTACH",      "BACKUP",     "BEGIN",     "BREAK",       "BULK",
    "CHECKPOINT", "CLOSE",     "COMMIT",      "CONTINUE",   "CREATE",    "DBCC",        "DEALLOCATE",
    "DECLARE",   "DELETE",     "DENY",        "DETACH",     "DISABLE",   "DROP",        "DUMP",
    "ENABLE",    "EXEC",       "EXECUTE",     "GOTO",       "GRANT",     "IF",          "INSERT",
    "INTO",      "KILL",       "LOAD",        "MERGE",      "OPEN",      "PRAGMA",      "PRINT",
    "PROC",      "PROCEDURE",  "RAISERROR",   "READTEXT",   "RECONFIGURE", "REINDEX",   "RELEASE",
    "RESTORE",   "RETURN",     "RETURNING",   "REVERT",     "REVOKE",    "ROLLBACK",    "SAVE",
    "SAVEPOINT", "SET",        "SETUSER",     "SHUTDOWN",   "TABLE",     "THROW",       "TRAN",
    "TRANSACTION", "TRIGGER",  "TRUNCATE",    "UPDATE",     "UPDATETEXT", "UPSERT",     "USE",
    "VACUUM",    "VIEW",       "WAITFOR",     "WHILE",      "WRITETEXT",
};

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool forbidden(const std::string& upper) {
    return std::find(std::begin(kForbidden), std::end(kForbidden), std::string_view(upper)) !=
           std::end(kForbidden);
}

bool fail(std::string* why, const std::string& reason) {
    if (why) *why = reason;
    return false;
}

thread_local int scopeDepth = 0;

}  // namespace

bool SingleSelect::check(std::string_view sql, std::string* why) {
    const std::vector<SqlToken> t = SqlLexer::significant(sql);
    if (t.empty()) return fail(why, "empty command");
    for (const SqlToken& tok : t)
        if (!tok.terminated) return fail(why, "unterminated literal, name or comment");
    auto word = [&](size_t i) -> std::string {
        if (i >= t.size() || t[i].kind != SqlTokenKind::Word) return {};
        return upperAscii(t[i].text(sql));
    };
    if (word(0) != "SELECT") return fail(why, "not a SELECT");
    int32_t depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const SqlToken& tok = t[i];
        if (tok.kind == SqlTokenKind::OpenParen) ++depth;
        if (tok.kind == SqlTokenKind::CloseParen && --depth < 0) return fail(why, "unbalanced parentheses");
        if (tok.kind == SqlTokenKind::Semicolon) return fail(why, "a second statement");
        const std::string w = word(i);
        if (w.empty()) continue;
        if (forbidden(w)) return fail(why, "the word " + w);
        if (w == "REPLACE" && !(i + 1 < t.size() && t[i + 1].kind == SqlTokenKind::OpenParen))
            return fail(why, "the word REPLACE");
        if (w == "FETCH" && !(word(i - 1) == "ROWS" || word(i - 1) == "ROW"))
            return fail(why, "the word FETCH");
        if (w == "WITH") {
            // Table hints, TOP n WITH TIES and GROUP BY ... WITH ROLLUP/CUBE; a common table
            // expression is a statement prefix.
            const std::string next = word(i + 1);
            const bool hint = i + 1 < t.size() && t[i + 1].kind == SqlTokenKind::OpenParen;
            if (!hint && next != "TIES" && next != "ROLLUP" && next != "CUBE") return fail(why, "the word WITH");
        }
        if (w == "SELECT" && i > 0 && tok.depth == 0) {
            size_t p = i - 1;
            if (word(p) == "ALL" && p > 0) --p;
            const std::string before = word(p);
            if (before != "UNION" && before != "EXCEPT" && before != "INTERSECT")
                return fail(why, "a second statement");
        }
    }
    if (depth != 0) return fail(why, "unbalanced parentheses");
    return true;
}

const char* SingleSelect::refusalText() {
    return "Only one SELECT statement may run here.";
}

SingleSelectScope::SingleSelectScope() {
    ++scopeDepth;
}

SingleSelectScope::~SingleSelectScope() {
    --scopeDepth;
}

bool SingleSelectScope::active() {
    return scopeDepth > 0;
}

}  // namespace kx::db
