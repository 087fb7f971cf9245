#pragma once
// The lexer of the SQL Server dialect that the system and its callers write. It splits a command
// text into tokens that point into the original text by byte offsets, so callers can find clauses
// outside literals, comments and parentheses and cut or insert text at exact places. It never
// fails: an unterminated literal, quoted name or comment runs to the end of the text and is
// marked as such; a character that starts no token becomes a one-byte token of kind Other.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::db {

enum class SqlTokenKind : uint8_t {
    Space,           // blanks, tabs, line breaks
    LineComment,     // -- up to the end of the line (the line break is not part of it)
    BlockComment,    // /* ... */, nested as the server nests them
    Word,            // unquoted identifier or keyword; letters (any script), digits, _ @ # $
    QuotedName,      // [name] with ]] for ], or "name" with "" for "
    String,          // 'text' with '' for '
    NString,         // N'text'
    Number,          // 12  1.5  .5  1e-3
    Binary,          // 0x1F2E (also the bare 0x)
    Variable,        // @name
    SystemVariable,  // @@name
    Parameter,       // ?
    Operator,        // + - * / % = < > <= >= <> != !< !> || & | ^ ~
    Dot,
    Comma,
    Semicolon,
    OpenParen,
    CloseParen,
    OpenBrace,   // { of an ODBC escape
    CloseBrace,  // }
    Other,       // any other single byte
};

struct SqlToken {
    SqlTokenKind kind = SqlTokenKind::Other;
    // False for a literal, quoted name or block comment that the text ends inside.
    bool terminated = true;
    // Parentheses open before this token. A closing parenthesis carries the depth of the opening
    // one it matches, so both show the same depth; an unmatched one gives -1 and deeper.
    int32_t depth = 0;
    uint32_t begin = 0;  // byte offsets into the lexed text: [begin, end)
    uint32_t end = 0;

    std::string_view text(std::string_view sql) const { return sql.substr(begin, end - begin); }
    bool isTrivia() const {
        return kind == SqlTokenKind::Space || kind == SqlTokenKind::LineComment ||
               kind == SqlTokenKind::BlockComment;
    }
};

class SqlLexer {
  public:
    // All tokens of the text, trivia included; together they cover every byte exactly once.
    static std::vector<SqlToken> tokenize(std::string_view sql);
    // The tokens without blanks and comments.
    static std::vector<SqlToken> significant(std::string_view sql);

    // True for a reserved word of the dialect (ASCII case ignored). Words with other letters never are.
    static bool isKeyword(std::string_view word);
    // Compares a token's text with an upper-case ASCII word, ignoring ASCII case.
    static bool isWord(std::string_view sql, const SqlToken& t, std::string_view upperWord);

    // The content of a string literal ('..' or N'..'), quotes removed and doubled quotes undone.
    static std::string stringValue(std::string_view tokenText);
    // The name inside [..] or ".." with doubled closers undone; a Word comes back unchanged.
    static std::string nameValue(std::string_view tokenText);
};

}  // namespace kx::db
