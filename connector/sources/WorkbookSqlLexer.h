#pragma once
// The lexer of the SQL that callers write for a workbook connection (the desktop database
// engine's dialect): texts in '...' and "..." (a doubled quote inside stands for one), dates in
// #...#, names in [...] or `...`, numbers, words, the markers ? and the operators of the dialect
// (= <> < > <= >= + - * / \ ^ &). It never fails: an unterminated literal or name runs to the end
// of the text and is marked as such; a character that starts no token is a token of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::connector::sources_detail {

enum class WbTokenKind : uint8_t {
    Word,
    Name,
    Text,
    Date,
    Number,
    Parameter,
    Operator,
    Comma,
    Dot,
    Open,
    Close,
    Semicolon,
    Other,
    End
};

struct WbToken {
    WbTokenKind kind = WbTokenKind::End;
    bool terminated = true;
    uint32_t begin = 0, end = 0;  // byte offsets into the text
    std::string value;            // Text, Date, Name: the content; Word, Operator, Number: the text
};

// The tokens of the text without the blanks between them, closed by one of kind End.
std::vector<WbToken> lexWorkbookSql(std::string_view sql);

// True when the word token is `upperWord` (ASCII case ignored).
bool isWbWord(const WbToken& t, std::string_view upperWord);

}  // namespace kx::connector::sources_detail
