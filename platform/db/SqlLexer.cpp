#include "platform/db/SqlLexer.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace kx::db {
namespace {

// Reserved words of the dialect, sorted for binary search.
constexpr std::string_view kKeywords[] = {
    "ADD",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "ASC",
    "AUTHORIZATION",
    "BACKUP",
    "BEGIN",
    "BETWEEN",
    "BREAK",
    "BROWSE",
    "BULK",
    "BY",
    "CASCADE",
    "CASE",
    "CHECK",
    "CHECKPOINT",
    "CLOSE",
    "CLUSTERED",
    "COALESCE",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "COMPUTE",
    "CONSTRAINT",
    "CONTAINS",
    "CONTAINSTABLE",
    "CONTINUE",
    "CONVERT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATABASE",
    "DBCC",
    "DEALLOCATE",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DENY",
    "DESC",
    "DISK",
    "DISTINCT",
    "DISTRIBUTED",
    "DOUBLE",
    "DROP",
    "DUMP",
    "ELSE",
    "END",
    "ERRLVL",
    "ESCAPE",
    "EXCEPT",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXIT",
    "EXTERNAL",
    "FETCH",
    "FILE",
    "FILLFACTOR",
    "FOR",
    "FOREIGN",
    "FREETEXT",
    "FREETEXTTABLE",
    "FROM",
    "FULL",
    "FUNCTION",
    "GOTO",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOLDLOCK",
    "IDENTITY",
    "IDENTITYCOL",
    "IDENTITY_INSERT",
    "IF",
    "IN",
    "INDEX",
    "INNER",
    "INSERT",
    "INTERSECT",
    "INTO",
    "IS",
    "JOIN",
    "KEY",
    "KILL",
    "LEFT",
    "LIKE",
    "LINENO",
    "LOAD",
    "MERGE",
    "NATIONAL",
    "NOCHECK",
    "NONCLUSTERED",
    "NOT",
    "NULL",
    "NULLIF",
    "OF",
    "OFF",
    "OFFSETS",
    "ON",
    "OPEN",
    "OPENDATASOURCE",
    "OPENQUERY",
    "OPENROWSET",
    "OPENXML",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OVER",
    "PERCENT",
    "PIVOT",
    "PLAN",
    "PRECISION",
    "PRIMARY",
    "PRINT",
    "PROC",
    "PROCEDURE",
    "PUBLIC",
    "RAISERROR",
    "READ",
    "READTEXT",
    "RECONFIGURE",
    "REFERENCES",
    "REPLICATION",
    "RESTORE",
    "RESTRICT",
    "RETURN",
    "REVERT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWCOUNT",
    "ROWGUIDCOL",
    "RULE",
    "SAVE",
    "SCHEMA",
    "SELECT",
    "SESSION_USER",
    "SET",
    "SETUSER",
    "SHUTDOWN",
    "SOME",
    "STATISTICS",
    "SYSTEM_USER",
    "TABLE",
    "TABLESAMPLE",
    "TEXTSIZE",
    "THEN",
    "TO",
    "TOP",
    "TRAN",
    "TRANSACTION",
    "TRIGGER",
    "TRUNCATE",
    "TSEQUAL",
    "UNION",
    "UNIQUE",
    "UNPIVOT",
    "UPDATE",
    "UPDATETEXT",
    "USE",
    "USER",
    "VALUES",
    "VARYING",
    "VIEW",
    "WAITFOR",
    "WHEN",
    "WHERE",
    "WHILE",
    "WITH",
    "WRITETEXT",
};

bool isWordStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80;
}
bool isWordChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '#' || c == '@' || c == '$' || c >= 0x80;
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Scans a quoted run starting at i (the opening quote) that ends at `close`, where a doubled
// `close` stands for itself. Returns the end offset and whether the closer was found.
std::pair<size_t, bool> scanQuoted(std::string_view s, size_t i, char close) {
    size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == close) {
            if (j + 1 < s.size() && s[j + 1] == close) {
                j += 2;
                continue;
            }
            return {j + 1, true};
        }
        ++j;
    }
    return {s.size(), false};
}

}  // namespace

std::vector<SqlToken> SqlLexer::tokenize(std::string_view s) {
    std::vector<SqlToken> out;
    out.reserve(s.size() / 3 + 4);
    int32_t depth = 0;
    size_t i = 0;
    const size_t n = s.size();
    auto at = [&](size_t k) -> unsigned char { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
    while (i < n) {
        SqlToken t;
        t.begin = static_cast<uint32_t>(i);
        t.depth = depth;
        const unsigned char c = at(i);
        size_t j = i + 1;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            t.kind = SqlTokenKind::Space;
            while (j < n && (at(j) == ' ' || at(j) == '\t' || at(j) == '\r' || at(j) == '\n' ||
                             at(j) == '\f' || at(j) == '\v'))
                ++j;
        } else if (c == '-' && at(i + 1) == '-') {
            t.kind = SqlTokenKind::LineComment;
            while (j < n && at(j) != '\n' && at(j) != '\r') ++j;
        } else if (c == '/' && at(i + 1) == '*') {
            t.kind = SqlTokenKind::BlockComment;
            int nest = 1;
            j = i + 2;
            while (j < n && nest > 0) {
                if (at(j) == '/' && at(j + 1) == '*') {
                    ++nest;
                    j += 2;
                } else if (at(j) == '*' && at(j + 1) == '/') {
                    --nest;
                    j += 2;
                } else {
                    ++j;
                }
            }
            t.terminated = nest == 0;
        } else if (c == '\'') {
            t.kind = SqlTokenKind::String;
            auto [e, ok] = scanQuoted(s, i, '\'');
            j = e;
            t.terminated = ok;
        } else if ((c == 'N' || c == 'n') && at(i + 1) == '\'') {
            t.kind = SqlTokenKind::NString;
            auto [e, ok] = scanQuoted(s, i + 1, '\'');
            j = e;
            t.terminated = ok;
        } else if (c == '[') {
            t.kind = SqlTokenKind::QuotedName;
            auto [e, ok] = scanQuoted(s, i, ']');
            j = e;
            t.terminated = ok;
        } else if (c == '"') {
            t.kind = SqlTokenKind::QuotedName;
            auto [e, ok] = scanQuoted(s, i, '"');
            j = e;
            t.terminated = ok;
        } else if (c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
            t.kind = SqlTokenKind::Binary;
            j = i + 2;
            while (j < n && std::isxdigit(at(j))) ++j;
        } else if (isDigit(c) || (c == '.' && isDigit(at(i + 1)))) {
            t.kind = SqlTokenKind::Number;
            j = i;
            while (j < n && isDigit(at(j))) ++j;
            if (at(j) == '.' && at(j + 1) != '.') {
                ++j;
                while (j < n && isDigit(at(j))) ++j;
            }
            if ((at(j) == 'e' || at(j) == 'E') &&
                (isDigit(at(j + 1)) || ((at(j + 1) == '+' || at(j + 1) == '-') && isDigit(at(j + 2))))) {
                j += 2;
                while (j < n && isDigit(at(j))) ++j;
            }
        } else if (c == '@') {
            if (at(i + 1) == '@') {
                t.kind = SqlTokenKind::SystemVariable;
                j = i + 2;
            } else {
                t.kind = SqlTokenKind::Variable;
            }
            while (j < n && isWordChar(at(j))) ++j;
            if (j == i + 1) t.kind = SqlTokenKind::Other;
        } else if (isWordStart(c)) {
            t.kind = SqlTokenKind::Word;
            while (j < n && isWordChar(at(j))) ++j;
        } else {
            switch (c) {
                case '?':
                    t.kind = SqlTokenKind::Parameter;
                    break;
                case '.':
                    t.kind = SqlTokenKind::Dot;
                    break;
                case ',':
                    t.kind = SqlTokenKind::Comma;
                    break;
                case ';':
                    t.kind = SqlTokenKind::Semicolon;
                    break;
                case '(':
                    t.kind = SqlTokenKind::OpenParen;
                    ++depth;
                    break;
                case ')':
                    t.kind = SqlTokenKind::CloseParen;
                    --depth;
                    t.depth = depth;
                    break;
                case '{':
                    t.kind = SqlTokenKind::OpenBrace;
                    break;
                case '}':
                    t.kind = SqlTokenKind::CloseBrace;
                    break;
                case '<':
                    t.kind = SqlTokenKind::Operator;
                    if (at(i + 1) == '=' || at(i + 1) == '>') j = i + 2;
                    break;
                case '>':
                    t.kind = SqlTokenKind::Operator;
                    if (at(i + 1) == '=') j = i + 2;
                    break;
                case '!':
                    if (at(i + 1) == '=' || at(i + 1) == '<' || at(i + 1) == '>') {
                        t.kind = SqlTokenKind::Operator;
                        j = i + 2;
                    } else {
                        t.kind = SqlTokenKind::Other;
                    }
                    break;
                case '|':
                    t.kind = SqlTokenKind::Operator;
                    if (at(i + 1) == '|') j = i + 2;
                    break;
                case '+':
                case '-':
                case '*':
                case '/':
                case '%':
                case '=':
                case '&':
                case '^':
                case '~':
                    t.kind = SqlTokenKind::Operator;
                    break;
                default:
                    t.kind = SqlTokenKind::Other;
                    break;
            }
        }
        t.end = static_cast<uint32_t>(j);
        out.push_back(t);
        i = j;
    }
    return out;
}

std::vector<SqlToken> SqlLexer::significant(std::string_view sql) {
    std::vector<SqlToken> all = tokenize(sql);
    std::erase_if(all, [](const SqlToken& t) { return t.isTrivia(); });
    return all;
}

bool SqlLexer::isKeyword(std::string_view word) {
    if (word.empty() || word.size() > 32) return false;
    char buf[33];
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x80) return false;
        buf[i] = static_cast<char>(std::toupper(c));
    }
    std::string_view up(buf, word.size());
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), up);
}

bool SqlLexer::isWord(std::string_view sql, const SqlToken& t, std::string_view upperWord) {
    if (t.kind != SqlTokenKind::Word) return false;
    std::string_view w = t.text(sql);
    if (w.size() != upperWord.size()) return false;
    for (size_t i = 0; i < w.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(w[i])) != static_cast<unsigned char>(upperWord[i]))
            return false;
    return true;
}

std::string SqlLexer::stringValue(std::string_view t) {
    if (!t.empty() && (t[0] == 'N' || t[0] == 'n')) t.remove_prefix(1);
    if (t.empty() || t[0] != '\'') return std::string(t);
    t.remove_prefix(1);
    if (!t.empty() && t.back() == '\'') {
        // The closing quote, unless the text ends inside the literal (then the last quote is
        // the first half of a doubled pair only when the count of trailing quotes is even).
        size_t q = 0;
        while (q < t.size() && t[t.size() - 1 - q] == '\'') ++q;
        if (q % 2 == 1) t.remove_suffix(1);
    }
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        out += t[i];
        if (t[i] == '\'' && i + 1 < t.size() && t[i + 1] == '\'') ++i;
    }
    return out;
}

std::string SqlLexer::nameValue(std::string_view t) {
    if (t.empty()) return {};
    char close;
    if (t[0] == '[')
        close = ']';
    else if (t[0] == '"')
        close = '"';
    else
        return std::string(t);
    t.remove_prefix(1);
    if (!t.empty() && t.back() == close) {
        size_t q = 0;
        while (q < t.size() && t[t.size() - 1 - q] == close) ++q;
        if (q % 2 == 1) t.remove_suffix(1);
    }
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        out += t[i];
        if (t[i] == close && i + 1 < t.size() && t[i + 1] == close) ++i;
    }
    return out;
}

}  // namespace kx::db
