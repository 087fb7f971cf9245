/*
 * Splits the workbook query text into tokens in one left-to-right pass. Blanks are skipped, and
 * each token records its kind and its byte span. Quoted texts, bracketed names and dates keep only
 * their content, while other tokens keep their text as written. Nothing is rejected: a literal
 * with no closing mark runs to the end of the text with terminated false. The list always ends
 * with an End token, so a parser can look ahead without bounds checks.
 */
#include "connector/sources/WorkbookSqlLexer.h"

#include <cctype>

namespace kx::connector::sources_detail {

namespace {

// Bytes from 0x80 up count as letters, so a name in a multi-byte encoding lexes as one word
// without being decoded.
bool wordStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
// A '$' may continue a word but not start one, so Mid$ is one word while a lone '$' becomes an
// Other token.
bool wordPart(unsigned char c) {
    return wordStart(c) || std::isdigit(c) || c == '$';
}

}  // namespace

// upperWord must already be upper case, because only the token's bytes are upper-cased. The
// lengths are compared first, so isWbWord(t, "from") never holds.
bool isWbWord(const WbToken& t, std::string_view upperWord) {
    if (t.kind != WbTokenKind::Word || t.value.size() != upperWord.size()) return false;
    for (size_t i = 0; i < upperWord.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.value[i])) != upperWord[i]) return false;
    return true;
}

std::vector<WbToken> lexWorkbookSql(std::string_view s) {
    std::vector<WbToken> out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        WbToken t;
        t.begin = static_cast<uint32_t>(i);
        // Inside quotes a doubled mark stands for one and reading goes on, so 'It''s' gives It's.
        // The other kind of quote is ordinary text, so "a'b" gives a'b.
        if (c == '\'' || c == '"') {
            t.kind = WbTokenKind::Text;
            t.terminated = false;
            ++i;
            while (i < s.size()) {
                if (s[i] == static_cast<char>(c)) {
                    if (i + 1 < s.size() && s[i + 1] == static_cast<char>(c)) {
                        t.value += static_cast<char>(c);
                        i += 2;
                        continue;
                    }
                    ++i;
                    t.terminated = true;
                    break;
                }
                t.value += s[i++];
            }
        } else if (c == '[' || c == '`' || c == '#') {
            // Brackets, backticks and # take everything up to the first closing mark, with no
            // escape. ']' closes '[', and the other two close themselves.
            t.kind = c == '#' ? WbTokenKind::Date : WbTokenKind::Name;
            const char close = c == '[' ? ']' : static_cast<char>(c);
            const size_t end = s.find(close, i + 1);
            t.terminated = end != std::string_view::npos;
            const size_t stop = t.terminated ? end : s.size();
            t.value = std::string(s.substr(i + 1, stop - i - 1));
            i = t.terminated ? end + 1 : s.size();
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // A dot starts a number only before a digit, as in .5; otherwise it is a Dot token, as
            // between a table and its column.
            t.kind = WbTokenKind::Number;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            if (i < s.size() && s[i] == '.') {
                ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            }
            // The exponent is taken only when a digit follows the e and its optional sign, so "1e"
            // lexes as Number 1 followed by Word e.
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
                }
            }
            t.value = std::string(s.substr(t.begin, i - t.begin));
        } else if (wordStart(c)) {
            t.kind = WbTokenKind::Word;
            while (i < s.size() && wordPart(static_cast<unsigned char>(s[i]))) ++i;
            t.value = std::string(s.substr(t.begin, i - t.begin));
        } else {
            // Every other byte is a one-byte token. '<' may take a following '>' or '=', and '>' a
            // following '=', so <>, <= and >= are single Operators while "=<" is two.
            ++i;
            switch (c) {
                case '?':
                    t.kind = WbTokenKind::Parameter;
                    break;
                case ',':
                    t.kind = WbTokenKind::Comma;
                    break;
                case '.':
                    t.kind = WbTokenKind::Dot;
                    break;
                case '(':
                    t.kind = WbTokenKind::Open;
                    break;
                case ')':
                    t.kind = WbTokenKind::Close;
                    break;
                case ';':
                    t.kind = WbTokenKind::Semicolon;
                    break;
                case '<':
                    t.kind = WbTokenKind::Operator;
                    if (i < s.size() && (s[i] == '>' || s[i] == '=')) ++i;
                    break;
                case '>':
                    t.kind = WbTokenKind::Operator;
                    if (i < s.size() && s[i] == '=') ++i;
                    break;
                case '=':
                case '+':
                case '-':
                case '*':
                case '/':
                case '\\':
                case '^':
                case '&':
                    t.kind = WbTokenKind::Operator;
                    break;
                default:
                    t.kind = WbTokenKind::Other;
                    // A character of several bytes stays whole.
                    while (c >= 0x80 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
                        ++i;
            }
            t.value = std::string(s.substr(t.begin, i - t.begin));
        }
        t.end = static_cast<uint32_t>(i);
        out.push_back(std::move(t));
    }
    // The closing End token is empty, sits at the text's length and is terminated, so run()'s
    // check for open literals passes it.
    WbToken end;
    end.begin = end.end = static_cast<uint32_t>(s.size());
    out.push_back(end);
    return out;
}

}  // namespace kx::connector::sources_detail
