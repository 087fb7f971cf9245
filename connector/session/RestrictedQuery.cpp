#include "connector/session/RestrictedQuery.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "connector/session/cSQLRestriktion.h"
#include "platform/db/SqlLexer.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using db::SqlLexer;
using db::SqlToken;
using db::SqlTokenKind;

namespace {

// A table named behind FROM, JOIN, APPLY or a comma of a FROM list.
struct TableRef {
    std::string name;  // upper case, the last part of a dotted name
    int32_t depth = 0;
    bool plain = false;   // one unquoted word
    size_t token = 0;     // index of its first significant token
    long fromToken = -1;  // the FROM it stands behind, if any
};

bool isName(const SqlToken& t) {
    return t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedName;
}

std::string nameOf(std::string_view sql, const SqlToken& t) {
    return text::uCase(SqlLexer::nameValue(t.text(sql)));
}

bool oneOf(std::string_view sql, const SqlToken& t, std::initializer_list<std::string_view> words) {
    if (t.kind != SqlTokenKind::Word) return false;
    for (auto w : words)
        if (SqlLexer::isWord(sql, t, w)) return true;
    return false;
}

bool checkedOrDetail(const std::string& name) {
    return cSQLRestriktion::IsAclTable(name) || cSQLRestriktion::IsDetTable(name);
}

}  // namespace

RestrictedQuery RestrictedQuery::analyse(const std::string& sql) {
    RestrictedQuery q;
    auto refuse = [&q] {
        q.refusal_ = Refusal::MainTable;
        q.mainTable_.clear();
        return q;
    };
    // Comments go: a filter appended behind a line comment would otherwise be commented out.
    for (const SqlToken& t : SqlLexer::tokenize(sql)) {
        if (!t.terminated) return refuse();
        if (t.kind == SqlTokenKind::LineComment || t.kind == SqlTokenKind::BlockComment)
            q.text_ += ' ';
        else
            q.text_ += t.text(sql);
    }
    const std::string_view s = q.text_;
    const std::vector<SqlToken> tokens = SqlLexer::significant(s);
    if (tokens.empty() || !SqlLexer::isWord(s, tokens.front(), "SELECT")) return refuse();

    int32_t opened = 0, closed = 0, maxDepth = 0;
    for (const SqlToken& t : tokens) {
        if (!t.terminated || t.kind == SqlTokenKind::Semicolon || t.depth < 0) return refuse();
        if (t.kind == SqlTokenKind::OpenParen) ++opened;
        if (t.kind == SqlTokenKind::CloseParen) ++closed;
        maxDepth = std::max(maxDepth, t.depth);
        // Each of these carries rows past the one condition the filter is put on, or writes.
        if (oneOf(s, t,
                  {"UNION", "INTERSECT", "EXCEPT", "OPENROWSET", "OPENQUERY", "OPENDATASOURCE", "OPENXML"}))
            return refuse();
        if (t.depth == 0 && oneOf(s, t, {"INTO"})) return refuse();
        if (isName(t) && nameOf(s, t) == "ARCHIV") q.namesArchive_ = true;
    }
    if (opened != closed) return refuse();

    // The tables the query reads, scope by scope (a parenthesis opens a new one).
    std::vector<TableRef> refs;
    std::vector<bool> inFrom(static_cast<size_t>(maxDepth) + 2, false);
    auto expectRef = [&](size_t j, int32_t depth, long fromToken) {
        if (j >= tokens.size() || !isName(tokens[j])) return;  // a derived table or nothing
        TableRef r;
        r.depth = depth;
        r.token = j;
        r.fromToken = fromToken;
        r.plain = tokens[j].kind == SqlTokenKind::Word;
        r.name = nameOf(s, tokens[j]);
        size_t k = j + 1;
        while (k < tokens.size() && tokens[k].kind == SqlTokenKind::Dot) {
            // A dotted name counts by its last part; a dot with no name behind it leaves no name.
            r.plain = false;
            while (k < tokens.size() && tokens[k].kind == SqlTokenKind::Dot) ++k;
            if (k < tokens.size() && isName(tokens[k])) {
                r.name = nameOf(s, tokens[k]);
                ++k;
            } else {
                r.name.clear();
            }
        }
        refs.push_back(r);
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        const auto d = static_cast<size_t>(std::max(t.depth, 0));
        if (t.kind == SqlTokenKind::OpenParen) {
            inFrom[d + 1] = false;
        } else if (t.kind == SqlTokenKind::Comma) {
            if (inFrom[d]) expectRef(i + 1, t.depth, -1);
        } else if (oneOf(s, t, {"SELECT", "WHERE", "GROUP", "HAVING", "ORDER", "FOR", "OPTION"})) {
            inFrom[d] = false;
        } else if (oneOf(s, t, {"FROM"})) {
            inFrom[d] = true;
            expectRef(i + 1, t.depth, static_cast<long>(i));
        } else if (oneOf(s, t, {"JOIN", "APPLY"})) {
            expectRef(i + 1, t.depth, -1);
        }
    }

    // The main table: the first one behind the top-level FROM, a bare name behind a single blank.
    const TableRef* main = nullptr;
    for (const TableRef& r : refs)
        if (r.depth == 0 && r.fromToken >= 0) {
            main = &r;
            break;
        }
    if (!main || !main->plain) return refuse();
    const SqlToken& from = tokens[static_cast<size_t>(main->fromToken)];
    if (s.substr(from.end, tokens[main->token].begin - from.end) != " ") return refuse();
    if (!cSQLRestriktion::IsAclTable(main->name) && !cSQLRestriktion::IsFreeReadTable(main->name))
        return refuse();

    for (const TableRef& r : refs) {
        if (&r == main || !checkedOrDetail(r.name)) continue;
        // Rows of a table with access lists behind a freely readable main table would pass no filter.
        if (!cSQLRestriktion::IsAclTable(main->name)) return refuse();
        // Nor would the values a sub-query in the column list reads.
        if (r.depth > 0 && tokens[r.token].begin < from.begin) return refuse();
    }
    q.mainTable_ = main->name;

    // Where the filter goes: the top-level WHERE, and the first clause behind the condition.
    q.clauseStart_ = s.size();
    for (size_t i = static_cast<size_t>(main->fromToken) + 1; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i];
        if (t.depth != 0) continue;
        if (!q.hasWhere_ && oneOf(s, t, {"WHERE"})) {
            q.hasWhere_ = true;
            q.whereEnd_ = t.end;
        } else if (oneOf(s, t, {"GROUP", "HAVING", "ORDER", "FOR", "OPTION"})) {
            q.clauseStart_ = t.begin;
            break;
        }
    }
    return q;
}

std::string RestrictedQuery::withFilter(const std::string& filter) const {
    if (filter.empty()) return text_;
    if (hasWhere_)
        return text_.substr(0, whereEnd_) + " " + filter + " AND (" +
               text_.substr(whereEnd_, clauseStart_ - whereEnd_) + ")" + text_.substr(clauseStart_);
    if (clauseStart_ < text_.size())
        return text_.substr(0, clauseStart_) + " Where " + filter + " " + text_.substr(clauseStart_);
    return text_ + " Where " + filter;
}

}  // namespace kx::connector
