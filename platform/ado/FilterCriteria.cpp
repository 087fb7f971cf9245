/*
 * Parses Recordset filter text into a CriteriaNode tree, and matches LIKE patterns. Parser is a
 * recursive descent reader over one string with a single position p_. orExpr holds andExpr terms,
 * andExpr holds factors, and a factor is either a parenthesized orExpr or one clause of field,
 * operator and literal, so AND binds tighter than OR. Every syntax error throws through malformed
 * with the whole filter text. likeMatch applies text::fold to both strings, decodes them to code
 * points and matches wildcards with back-tracking.
 */
#include "platform/ado/FilterCriteria.h"

#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/text/Unicode.h"

#include <cctype>
#include <string>

namespace kx::ado::detail {

namespace {

using automation::AutomationError;

// Every parse failure ends here, naming the whole filter rather than the position that failed.
[[noreturn]] void malformed(std::string_view text) {
    throw AutomationError(err::adErrInvalidArgument, "ADODB.Recordset",
                          "Arguments are of the wrong type, are out of acceptable range, or are in conflict "
                          "with one another. (Filter: " +
                              std::string(text) + ")");
}

// Parentheses inside each other: every level holds a few frames of the parser and a level of the
// criteria tree (walked and freed recursively), so deeper criteria are refused.
constexpr int kMaxNesting = 100;

// Bytes from 0x80 up count as name characters, so UTF-8 letters pass in unbracketed names and in
// the whole-word check after keywords. '.' and '$' are accepted too.
bool identChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '$' || c >= 0x80;
}

class Parser {
  public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::unique_ptr<CriteriaNode> parse() {
        auto n = orExpr();
        skipBlanks();
        // Text left after a whole expression, as in "a=1 b=2", is an error rather than being
        // ignored.
        if (p_ != s_.size()) malformed(s_);
        return n;
    }

  private:
    void skipBlanks() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }

    // Matches a keyword as a whole word, without regard to case.
    bool keyword(std::string_view kw) {
        skipBlanks();
        if (s_.size() - p_ < kw.size()) return false;
        // kw must be given in upper case, as only the input side is upper-cased.
        for (size_t i = 0; i < kw.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(s_[p_ + i])) != kw[i]) return false;
        // A keyword followed by a name character is part of a longer word. At "ORDER=1",
        // keyword("OR") fails and leaves p_ unmoved.
        if (p_ + kw.size() < s_.size() && identChar(static_cast<unsigned char>(s_[p_ + kw.size()])))
            return false;
        p_ += kw.size();
        return true;
    }

    std::unique_ptr<CriteriaNode> orExpr() {
        auto first = andExpr();
        // A single term is returned as it is. Several become one flat Or node, so "a=1 OR b=2 OR
        // c=3" gives one node with three items.
        if (!keyword("OR")) return first;
        auto n = std::make_unique<CriteriaNode>();
        n->kind = CriteriaNode::Kind::Or;
        n->items.push_back(std::move(first));
        do n->items.push_back(andExpr());
        while (keyword("OR"));
        return n;
    }

    std::unique_ptr<CriteriaNode> andExpr() {
        auto first = factor();
        if (!keyword("AND")) return first;
        auto n = std::make_unique<CriteriaNode>();
        n->kind = CriteriaNode::Kind::And;
        n->items.push_back(std::move(first));
        do n->items.push_back(factor());
        while (keyword("AND"));
        return n;
    }

    std::unique_ptr<CriteriaNode> factor() {
        skipBlanks();
        if (p_ < s_.size() && s_[p_] == '(') {
            // The depth is checked before '(' is consumed, so the 101st nested level is refused.
            if (nesting_ >= kMaxNesting)
                throw AutomationError(err::adErrInvalidArgument, "ADODB.Recordset",
                                      "Arguments are of the wrong type, are out of acceptable range, or are in "
                                      "conflict with one another. (Filter: parentheses nest more than " +
                                          std::to_string(kMaxNesting) + " levels deep)");
            ++p_;
            ++nesting_;
            auto n = orExpr();
            // Restored after the group, so sibling groups at the same level do not add up toward
            // the limit.
            --nesting_;
            skipBlanks();
            if (p_ >= s_.size() || s_[p_] != ')') malformed(s_);
            ++p_;
            return n;
        }
        auto n = std::make_unique<CriteriaNode>();
        n->clause = clause();
        return n;
    }

    std::string fieldName() {
        skipBlanks();
        if (p_ >= s_.size()) malformed(s_);
        // A bracketed name runs to the first ']' and may hold blanks or operators, as in [Unit
        // Price]. It has no escape for ']' itself.
        if (s_[p_] == '[') {
            size_t close = s_.find(']', p_ + 1);
            if (close == std::string_view::npos) malformed(s_);
            std::string name(s_.substr(p_ + 1, close - p_ - 1));
            p_ = close + 1;
            return name;
        }
        size_t start = p_;
        while (p_ < s_.size() && identChar(static_cast<unsigned char>(s_[p_]))) ++p_;
        if (p_ == start) malformed(s_);
        return std::string(s_.substr(start, p_ - start));
    }

    CompareOp op() {
        skipBlanks();
        auto rest = s_.substr(p_);
        auto take = [&](std::string_view o, CompareOp r) {
            if (rest.substr(0, o.size()) != o) return false;
            p_ += o.size();
            result_ = r;
            return true;
        };
        // Two-character operators are tried first, so "<=" is not read as "<" followed by a
        // literal starting with "=".
        if (take("<=", CompareOp::LessEqual) || take(">=", CompareOp::GreaterEqual) ||
            take("<>", CompareOp::NotEqual) || take("<", CompareOp::Less) || take(">", CompareOp::Greater) ||
            take("=", CompareOp::Equal))
            return result_;
        if (keyword("LIKE")) return CompareOp::Like;
        malformed(s_);
    }

    CriteriaLiteral literal() {
        skipBlanks();
        if (p_ >= s_.size()) malformed(s_);
        CriteriaLiteral lit;
        char c = s_[p_];
        // Either quote may open a text, and only the same quote closes it. Doubling that quote
        // inside gives one: 'O''Brien' reads O'Brien, while a double quote inside single quotes is
        // kept as it is.
        if (c == '\'' || c == '"') {
            // Quoted text; the quote character is doubled inside.
            ++p_;
            lit.kind = CriteriaLiteral::Kind::Text;
            for (;;) {
                if (p_ >= s_.size()) malformed(s_);
                if (s_[p_] == c) {
                    if (p_ + 1 < s_.size() && s_[p_ + 1] == c) {
                        lit.text += c;
                        p_ += 2;
                        continue;
                    }
                    ++p_;
                    break;
                }
                lit.text += s_[p_++];
            }
            return lit;
        }
        // The text between the '#' signs is kept unparsed as a Date literal.
        if (c == '#') {
            size_t close = s_.find('#', p_ + 1);
            if (close == std::string_view::npos) malformed(s_);
            lit.kind = CriteriaLiteral::Kind::Date;
            lit.text = std::string(s_.substr(p_ + 1, close - p_ - 1));
            p_ = close + 1;
            return lit;
        }
        // NULL leaves the literal as it was default-constructed.
        if (keyword("NULL")) return lit;
        // True and False as BASIC writes them.
        for (auto [word, value] : {std::pair{"TRUE", "-1"}, std::pair{"FALSE", "0"}}) {
            if (keyword(word)) {
                lit.kind = CriteriaLiteral::Kind::Number;
                lit.text = value;
                return lit;
            }
        }
        size_t start = p_;
        // A number is an optional sign, then digits and dots, then an optional exponent; it is
        // kept as text.
        if (s_[p_] == '-' || s_[p_] == '+') ++p_;
        while (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) ++p_;
        if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
            ++p_;
            if (p_ < s_.size() && (s_[p_] == '-' || s_[p_] == '+')) ++p_;
            while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
        }
        // A scan that took nothing, as for a bare word like abc, is refused. So is a name
        // character right after the number, as in 12abc.
        if (p_ == start || (p_ < s_.size() && identChar(static_cast<unsigned char>(s_[p_])))) malformed(s_);
        lit.kind = CriteriaLiteral::Kind::Number;
        lit.text = std::string(s_.substr(start, p_ - start));
        return lit;
    }

    CriteriaClause clause() {
        CriteriaClause c;
        c.field = fieldName();
        // IS NULL and IS NOT NULL become Equal and NotEqual with a default literal, the same
        // literal that "= NULL" gives.
        if (keyword("IS")) {
            bool negate = keyword("NOT");
            if (!keyword("NULL")) malformed(s_);
            c.op = negate ? CompareOp::NotEqual : CompareOp::Equal;
            return c;
        }
        c.op = op();
        c.value = literal();
        // LIKE only takes a quoted text pattern, so "a LIKE 5" is refused.
        if (c.op == CompareOp::Like && c.value.kind != CriteriaLiteral::Kind::Text) malformed(s_);
        return c;
    }

    std::string_view s_;
    size_t p_ = 0;
    int nesting_ = 0;
    CompareOp result_ = CompareOp::Equal;
};

// The sequence length comes from the lead byte alone, and continuation bytes are taken without
// checking. A sequence cut off at the end uses the bytes present. For example, C3 A9 gives (0x03
// << 6) | 0x29 = U+00E9.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

}  // namespace

std::unique_ptr<CriteriaNode> parseCriteria(std::string_view text) {
    return Parser(text).parse();
}

bool likeMatch(std::string_view value, std::string_view pattern) {
    // Both sides go through text::fold before decoding, so matching is on folded code points.
    std::u32string v = codePoints(text::fold(value));
    std::u32string p = codePoints(text::fold(pattern));
    // Iterative wildcard match with back-tracking to the last star.
    size_t vi = 0, pi = 0, star = std::u32string::npos, mark = 0;
    while (vi < v.size()) {
        // '_' and '?' each match one code point. There is no escape, so a '?' or '_' in the
        // pattern is always a wildcard.
        if (pi < p.size() && (p[pi] == U'_' || p[pi] == U'?' || p[pi] == v[vi])) {
            ++vi;
            ++pi;
        } else if (pi < p.size() && (p[pi] == U'*' || p[pi] == U'%')) {
            star = pi++;
            mark = vi;
        } else if (star != std::u32string::npos) {
            pi = star + 1;
            vi = ++mark;
        } else {
            // A mismatch with no star before it fails at once.
            return false;
        }
    }
    while (pi < p.size() && (p[pi] == U'*' || p[pi] == U'%')) ++pi;
    return pi == p.size();
}

}  // namespace kx::ado::detail
