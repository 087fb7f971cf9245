/*
 * Turns the text of a shape command into a tree of ShapeNode values, or throws. A
 * recursive-descent Parser walks the text with one cursor, skipping whitespace before each token.
 * shape reads SHAPE, a parent command in braces, an optional alias, then an APPEND list or a
 * COMPUTE clause. A chapter's child may be another shape in parentheses, which recurses up to
 * kMaxShapeDepth. Every error throws an AutomationError with DB_E_ERRORSINCOMMAND that names the
 * character, counted from 1, where parsing stopped.
 */
#include "platform/ado/ShapeCommand.h"

#include <array>
#include <cctype>
#include <charconv>

#include "platform/ado/AdoConstants.h"
#include "platform/base/AutomationError.h"
#include "platform/db/SqlLexer.h"
#include "platform/text/Unicode.h"

namespace kx::ado {

namespace {

// The types NEW may name, with the size a column of the type has when none is given.
struct NewType {
    std::string_view name;
    // The type code copied into ShapeColumn::type.
    int32_t type;
    // The size a column gets when NEW gives none; also the size kept when the number in
    // parentheses is taken as a precision instead.
    int64_t size;
};
// Searched linearly and without regard to case by newColumn; the names are all distinct, so at
// most one entry matches.
constexpr std::array kNewTypes{
    NewType{"adBigInt", 20, 8},
    NewType{"adBinary", 128, 255},
    NewType{"adBoolean", 11, 2},
    NewType{"adBSTR", 8, 255},
    NewType{"adChar", 129, 255},
    NewType{"adCurrency", 6, 8},
    NewType{"adDate", 7, 8},
    NewType{"adDBDate", 133, 6},
    NewType{"adDBTime", 134, 6},
    NewType{"adDBTimeStamp", 135, 16},
    NewType{"adDecimal", 14, 19},
    NewType{"adDouble", 5, 8},
    NewType{"adGUID", 72, 16},
    NewType{"adInteger", 3, 4},
    NewType{"adLongVarBinary", 205, 2147483647},
    NewType{"adLongVarChar", 201, 2147483647},
    NewType{"adLongVarWChar", 203, 1073741823},
    NewType{"adNumeric", 131, 19},
    NewType{"adSingle", 4, 4},
    NewType{"adSmallInt", 2, 2},
    NewType{"adTinyInt", 16, 1},
    NewType{"adUnsignedBigInt", 21, 8},
    NewType{"adUnsignedInt", 19, 4},
    NewType{"adUnsignedSmallInt", 18, 2},
    NewType{"adUnsignedTinyInt", 17, 1},
    NewType{"adVarBinary", 204, 255},
    NewType{"adVarChar", 200, 255},
    NewType{"adVarNumeric", 139, 19},
    NewType{"adVarWChar", 202, 255},
    NewType{"adWChar", 130, 255},
};

// The only words computedItem accepts before '('; a match is stored upper-cased, so sum( and SUM(
// give the same function.
constexpr std::array<std::string_view, 7> kAggregates{"SUM", "AVG", "MIN", "MAX", "COUNT", "STDEV", "ANY"};

// Words that end an alias written without AS.
constexpr std::array<std::string_view, 8> kKeywords{"APPEND", "COMPUTE", "BY",        "RELATE",
                                                    "TO",     "AS",      "PARAMETER", "SHAPE"};

// Bytes that may form a plain word; every byte from 0x80 up counts, so the bytes of a multibyte
// UTF-8 character stay inside the word.
bool isWordByte(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '@' || c >= 0x80;
}

// Compares byte by byte after toupper, so only ASCII letters fold; texts of different lengths
// never match, so SHAPES is not SHAPE.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Holds a view of the text, which must outlive the parse, and the cursor p_, a 0-based offset that
// only moves forward.
class Parser {
  public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::shared_ptr<ShapeNode> whole() {
        auto node = shape(0);
        skip();
        // Only whitespace may follow the outer command; a stray ')' or word fails here.
        if (p_ < s_.size()) fail("unexpected text after the end of the shape command");
        return node;
    }

  private:
    // at is 0-based and the message adds one, so a failure at offset 0 reports character 1.
    [[noreturn]] void failAt(size_t at, const std::string& what) const {
        throw automation::AutomationError(
            err::DB_E_ERRORSINCOMMAND, "MSDataShape",
            "Shape command: " + what + " (at character " + std::to_string(at + 1) + ").");
    }
    [[noreturn]] void fail(const std::string& what) const { failAt(p_, what); }

    // The parameter markers of a command text (outside literals, quoted names and comments).
    static int markers(std::string_view command) {
        int n = 0;
        // Used by appendItem to check that a PARAMETER number names a marker the child command
        // has.
        for (const auto& t : db::SqlLexer::significant(command)) n += t.kind == db::SqlTokenKind::Parameter;
        return n;
    }

    void skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    bool atChar(char c) {
        // The skip runs even when the character does not match, so p_ may move past whitespace on
        // a false result.
        skip();
        return p_ < s_.size() && s_[p_] == c;
    }
    bool takeChar(char c) {
        if (!atChar(c)) return false;
        ++p_;
        return true;
    }
    void expectChar(char c, const char* what) {
        if (!takeChar(c)) fail(std::string("expected ") + what);
    }
    std::string_view peekWord() {
        skip();
        // Reads the longest run of word bytes without consuming it; an empty result means the next
        // byte is not a word byte, such as '{' or ','.
        size_t e = p_;
        while (e < s_.size() && isWordByte(static_cast<unsigned char>(s_[e]))) ++e;
        return s_.substr(p_, e - p_);
    }
    bool takeWord(std::string_view w) {
        std::string_view got = peekWord();
        // The whole run must match, so takeWord("APPEND") refuses APPENDX instead of taking its
        // prefix.
        if (!sameWord(got, w)) return false;
        p_ += got.size();
        return true;
    }
    void expectWord(std::string_view w) {
        if (!takeWord(w)) fail("expected " + std::string(w));
    }
    static bool isKeyword(std::string_view w) {
        for (auto k : kKeywords)
            if (sameWord(w, k)) return true;
        return false;
    }

    // A name: [bracketed] (]] for ]), "quoted" ("" for "), or a plain word.
    std::string name(const char* what) {
        skip();
        if (p_ < s_.size() && (s_[p_] == '[' || s_[p_] == '"' || s_[p_] == '`')) {
            // A bracket closes with ']', and a double or back quote closes with the same
            // character.
            const char close = s_[p_] == '[' ? ']' : s_[p_];
            const size_t start = p_;
            std::string out;
            for (++p_;; ++p_) {
                if (p_ >= s_.size()) failAt(start, std::string("the name that begins here is not closed"));
                if (s_[p_] == close) {
                    // A doubled closer stands for one closer in the name: [a]]b] gives a]b.
                    if (p_ + 1 < s_.size() && s_[p_ + 1] == close) {
                        out += close;
                        ++p_;
                        continue;
                    }
                    ++p_;
                    break;
                }
                out += s_[p_];
            }
            // An empty quoted name such as [] fails at its opening character.
            if (out.empty()) failAt(start, std::string("empty ") + what);
            return out;
        }
        std::string_view w = peekWord();
        if (w.empty()) fail(std::string("expected ") + what);
        p_ += w.size();
        return std::string(w);
    }

    // [[AS] alias]: an alias without AS is any name that is not a keyword.
    std::string optionalAlias() {
        // Returns an empty string when there is no alias; nameUnnamed later fills empty column
        // names.
        if (takeWord("AS")) return name("a name after AS");
        skip();
        // A quoted name in this position is always an alias, even one spelled like a keyword, such
        // as [APPEND].
        if (p_ < s_.size() && (s_[p_] == '[' || s_[p_] == '"' || s_[p_] == '`')) return name("an alias");
        std::string_view w = peekWord();
        if (!w.empty() && !isKeyword(w)) {
            p_ += w.size();
            return std::string(w);
        }
        return {};
    }

    // The text of a command in braces: ends at the brace that closes the first one. String
    // literals and bracketed names may hold any brace; other braces must balance.
    std::string braced() {
        // Callers reach here only after atChar('{'), so the byte skipped below is the opening
        // brace.
        skip();
        const size_t open = p_;
        ++p_;  // '{'
        int depth = 1;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            // Quotes and brackets are stepped over whole, with doubled closers skipped, so {select
            // '}' from t} yields select '}' from t.
            if (c == '\'' || c == '"' || c == '[') {
                const char close = c == '[' ? ']' : c;
                const size_t start = p_;
                for (++p_;; ++p_) {
                    if (p_ >= s_.size())
                        failAt(start,
                               "the literal that begins here is not closed before the end of the command");
                    if (s_[p_] == close) {
                        if (p_ + 1 < s_.size() && s_[p_ + 1] == close) {
                            ++p_;
                            continue;
                        }
                        break;
                    }
                }
                // Steps past the closing quote or bracket.
                ++p_;
                continue;
            }
            if (c == '{') ++depth;
            if (c == '}' && --depth == 0) {
                // The returned text excludes the outer braces themselves.
                std::string text(s_.substr(open + 1, p_ - open - 1));
                ++p_;
                return text;
            }
            ++p_;
        }
        failAt(open, "the brace that begins here is not closed");
    }

    ShapeSource source(int depth) {
        ShapeSource src;
        skip();
        // A 1-based position of the source, kept for later messages about it.
        src.position = p_ + 1;
        if (atChar('{')) {
            src.command = braced();
            // A command that is only whitespace, such as { }, is refused at its brace.
            if (src.command.find_first_not_of(" \t\r\n") == std::string::npos)
                failAt(src.position - 1, "the command in braces is empty");
            return src;
        }
        if (takeChar('(')) {
            src.shape = shape(depth + 1);
            expectChar(')', "')' after the nested shape command");
            return src;
        }
        fail("expected a command in braces or a shape command in parentheses");
    }

    std::shared_ptr<ShapeNode> shape(int depth) {
        // Each nested shape reached through source adds one to depth, so the check fails before
        // reading the nested SHAPE.
        if (depth >= kMaxShapeDepth) fail("shape commands are nested too deeply");
        expectWord("SHAPE");
        auto node = std::make_shared<ShapeNode>();
        skip();
        const size_t parentAt = p_;
        node->parent = source(depth);
        // A nested shape is parsed whole before it is refused as a parent, and the error points at
        // its opening parenthesis.
        if (node->parent.shape) failAt(parentAt, "the parent of a shape command must be a command in braces");
        node->alias = optionalAlias();
        if (takeWord("APPEND")) {
            do node->columns.push_back(appendItem(depth));
            while (takeChar(','));
        } else if (takeWord("COMPUTE")) {
            node->compute = true;
            compute(*node);
        } else if (p_ < s_.size() && !atChar(')')) {
            fail("expected APPEND or COMPUTE");
        }
        nameUnnamed(*node);
        return node;
    }

    void compute(ShapeNode& node) {
        skip();
        const size_t at = p_;
        // COMPUTE's first item must repeat the command's alias without regard to case, as in SHAPE
        // {select * from t} AS o COMPUTE o, SUM(o.x) BY k; it becomes a chapter column.
        std::string chapter = name("the alias of the rows to group");
        if (node.alias.empty() || !text::equalsNoCase(chapter, node.alias))
            failAt(at, "COMPUTE must name the alias of its command (" +
                           (node.alias.empty() ? std::string("it has none") : node.alias) + ")");
        ShapeColumn c;
        c.kind = ShapeColumn::Kind::Chapter;
        c.name = chapter;
        c.position = at + 1;
        node.columns.push_back(std::move(c));
        while (takeChar(',')) node.columns.push_back(computedItem());
        expectWord("BY");
        // BY takes at least one name, separated by commas.
        do node.by.push_back(name("a column after BY"));
        while (takeChar(','));
    }

    // An aggregate, NEW or CALC item (what COMPUTE and APPEND share).
    ShapeColumn computedItem() {
        skip();
        const size_t at = p_;
        ShapeColumn c;
        c.position = at + 1;
        std::string_view w = peekWord();
        // NEW is checked before the aggregate names, so a column can never be parsed as an
        // aggregate called NEW.
        if (sameWord(w, "NEW")) {
            p_ += w.size();
            newColumn(c);
        } else if (sameWord(w, "CALC")) {
            fail("CALC expressions are not supported: the shaping provider has no expression service");
        } else {
            if (w.empty()) fail("expected a chapter in parentheses, an aggregate or NEW");
            p_ += w.size();
            // A word not followed by '(' fails at the word's start, naming the word.
            if (!atChar('('))
                failAt(at, "expected a chapter in parentheses, an aggregate or NEW, found '" +
                               std::string(w) + "'");
            bool known = false;
            for (auto a : kAggregates) known = known || sameWord(w, a);
            if (!known) failAt(at, "unknown aggregate function '" + std::string(w) + "'");
            c.kind = ShapeColumn::Kind::Aggregate;
            c.function = std::string(w);
            for (char& ch : c.function) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            expectChar('(', "'('");
            c.chapter = name("a chapter name");
            // Only COUNT may name a chapter without a column: COUNT(o) passes, and SUM(o) fails.
            if (takeChar('.')) {
                c.column = name("a column name");
            } else if (c.function != "COUNT") {
                failAt(at, c.function + " needs a column of a chapter (chapter.column)");
            }
            expectChar(')', "')' after the aggregate's argument");
        }
        c.name = optionalAlias();
        return c;
    }

    void newColumn(ShapeColumn& c) {
        c.kind = ShapeColumn::Kind::New;
        skip();
        const size_t at = p_;
        std::string_view w = peekWord();
        const NewType* found = nullptr;
        // Moves found to any matching entry; since the names are distinct, it is at most one.
        for (const NewType& t : kNewTypes)
            if (sameWord(w, t.name)) found = &t;
        if (!found)
            failAt(at, w.empty() ? std::string("expected a type after NEW")
                                 : "unknown type '" + std::string(w) + "'");
        p_ += w.size();
        c.type = found->type;
        c.size = found->size;
        // One number is the size, except for types 131, 14 and 139, where it is the precision and
        // the size stays the default. Two numbers are precision and scale, each capped at 255, and
        // the size returns to the default: adNumeric(10,2) gives precision 10, scale 2 and size
        // 19, while adVarChar(50) gives size 50.
        if (takeChar('(')) {
            c.size = number();
            if (takeChar(',')) {
                c.precision = static_cast<int>(std::min<int64_t>(c.size, 255));
                c.scale = static_cast<int>(std::min<int64_t>(number(), 255));
                c.size = found->size;
            } else if (c.type == 131 || c.type == 14 || c.type == 139) {
                c.precision = static_cast<int>(std::min<int64_t>(c.size, 255));
                c.size = found->size;
            }
            expectChar(')', "')' after the size");
        }
    }

    int64_t number() {
        skip();
        int64_t v = 0;
        // from_chars reads no leading sign and no whitespace, so the skip above is needed, and +5
        // fails.
        auto [end, ec] = std::from_chars(s_.data() + p_, s_.data() + s_.size(), v);
        // Only 1 to 2147483647 is accepted, the largest size in kNewTypes.
        if (ec != std::errc() || v <= 0 || v > 2147483647) fail("expected a positive size");
        p_ = static_cast<size_t>(end - s_.data());
        return v;
    }

    ShapeColumn appendItem(int depth) {
        skip();
        // A '(' starts a chapter with RELATE; anything else is parsed like a COMPUTE item.
        if (!atChar('(')) return computedItem();
        const size_t at = p_;
        ++p_;
        ShapeColumn c;
        c.kind = ShapeColumn::Kind::Chapter;
        c.position = at + 1;
        // The current depth is passed on because source adds one itself when the child is a nested
        // shape.
        c.child = source(depth);
        c.childAlias = optionalAlias();
        expectWord("RELATE");
        do {
            ShapeRelation r;
            r.parentColumn = name("a parent column after RELATE");
            expectWord("TO");
            if (takeWord("PARAMETER")) {
                skip();
                const size_t numberAt = p_;
                int v = -1;
                auto [end, ec] = std::from_chars(s_.data() + p_, s_.data() + s_.size(), v);
                // The number must lie between 0 and 1000.
                if (ec != std::errc() || v < 0 || v > 1000) fail("expected a parameter number");
                p_ = static_cast<size_t>(end - s_.data());
                r.parameter = v;
                // Parameters count from 0 over the child command's markers; one it has no marker
                // for could never be given, and every chapter would come back empty.
                if (!c.child.shape && v >= markers(c.child.command))
                    failAt(numberAt, "PARAMETER " + std::to_string(v) + " names a parameter the child command does not have (it has " +
                                         std::to_string(markers(c.child.command)) + " parameter markers '?')");
            } else {
                r.childColumn = name("a child column after TO");
            }
            c.relations.push_back(std::move(r));
        } while (takeChar(','));
        expectChar(')', "')' after the relation");
        // The alias after the closing parenthesis names the chapter column, and childAlias is the
        // one inside it.
        c.name = optionalAlias();
        return c;
    }

    // Names the items given none, and refuses a name used twice.
    void nameUnnamed(ShapeNode& node) const {
        // Unnamed chapters become Chapter1, Chapter2 and so on, and unnamed aggregates use their
        // text as written, such as SUM(o.x). Other items become Expr1, Expr2 and so on. Chapters
        // and other items are counted separately.
        int chapters = 0, others = 0;
        for (ShapeColumn& c : node.columns) {
            if (!c.name.empty()) continue;
            if (c.kind == ShapeColumn::Kind::Chapter)
                c.name = "Chapter" + std::to_string(++chapters);
            else if (c.kind == ShapeColumn::Kind::Aggregate)
                c.name = c.function + "(" + c.chapter + (c.column.empty() ? "" : "." + c.column) + ")";
            else
                c.name = "Expr" + std::to_string(++others);
        }
        // Compares every pair without regard to case, so a given name may also collide with a
        // generated one. The error points at the later of the two items.
        for (size_t i = 0; i < node.columns.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (text::equalsNoCase(node.columns[i].name, node.columns[j].name))
                    failAt(node.columns[i].position - 1,
                           "the name '" + node.columns[i].name + "' is used twice");
    }

    std::string_view s_;
    size_t p_ = 0;
};

}  // namespace

// Tells whether the text starts with the word SHAPE in any case after leading whitespace: shape{
// passes, and SHAPEX fails.
bool isShapeCommand(std::string_view text) {
    size_t p = 0;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    // p never passes the text's size, so the unsigned subtraction cannot wrap.
    if (text.size() - p < 5 || !sameWord(text.substr(p, 5), "SHAPE")) return false;
    return p + 5 == text.size() || !isWordByte(static_cast<unsigned char>(text[p + 5]));
}

std::shared_ptr<ShapeNode> parseShapeCommand(std::string_view text) {
    // The parser only views the text during this call; the returned tree holds its own strings.
    return Parser(text).whole();
}

}  // namespace kx::ado
