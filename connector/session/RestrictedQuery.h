#pragma once
// RestrictedQuery: a caller's SELECT text as the rights layer reads it, from the tokens of the SQL
// lexer (never from a search in the raw text, so literals, comments, quoted names and
// parentheses cannot hide or fake a clause).
//
// analyse() finds the first table behind the top-level FROM (the main table), every other place
// where the text reads a table by name, and the places where the user's filter goes. It refuses
// every form whose rows the layer could not keep under that filter: anything but one SELECT
// (db::SingleSelect), a table read by a name it cannot see as one (a quoted string, a parenthesised
// join, IN followed by a table name), and a detail table anywhere but joined to the main table it
// belongs to. withFilter() gives the text with the main table's filter added and each other
// reference read through a filtered derived table under the same name. Every table the text reads
// must be on one of the layer's lists: the rights the server path adds cover no other table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx::connector {

class RestrictedQuery {
  public:
    // UnlistedTable: a table on none of the rights layer's lists (cSQLRestriktion::IsReadableTable),
    // one named with a schema or database other than dbo, or a function or variable in a table's
    // place, wherever the text reads it.
    enum class Refusal : uint8_t { None, MainTable, DetailTable, UnlistedTable };

    // A table the text reads by name.
    struct Reference {
        std::string name;     // upper case, the last part of a dotted name
        std::string written;  // the whole name as the caller wrote it (dotted, quoted)
        std::string alias;    // the name the query knows the rows by when it gives no alias
        bool hasAlias = false;
        std::string exposed;  // the name the query knows the rows by (the alias, else the name)
        size_t lastToken = 0;  // index among the significant tokens of the name's (or alias's) last
        bool main = false;
        int32_t depth = 0;
        size_t begin = 0, end = 0;  // byte range of the name in text()
    };
    // The body of the derived table that reference r is read through ("SELECT ... FROM <written>
    // WHERE ..."), or "" to leave the reference as it stands.
    using ReadThrough = std::function<std::string(const Reference& r)>;

    static RestrictedQuery analyse(const std::string& sql);
    // body as a derived table the server can neither merge into the query around it nor push the
    // query's conditions into: a TOP stands above its rows, so that every expression of the caller
    // (conditions, the column list, sorting, grouping, aggregates) meets only rows that passed the
    // filter inside, whatever plan the server picks.
    static std::string fenced(const std::string& body);

    Refusal refusal() const { return refusal_; }
    // The caller's own words for the table an UnlistedTable refusal is about.
    const std::string& refusedTable() const { return refusedTable_; }
    // Upper case; "" when refused.
    const std::string& mainTable() const { return mainTable_; }
    // Whether the query reads the archive table anywhere (a table reference, not a literal, a
    // column or an alias that merely bears the name).
    bool namesArchive() const { return namesArchive_; }
    // Whether the query is "SELECT * FROM ARCHIV" with nothing, a WHERE or an ORDER BY behind.
    bool archiveForm() const { return archiveForm_; }
    const std::vector<Reference>& references() const { return refs_; }
    // The text that runs: the caller's text with every comment replaced by a blank.
    const std::string& text() const { return text_; }
    // The text with the main table read through a derived table that holds the rows passing filter
    // (a condition over the main table), and each reference for which readThrough gives a body
    // read through that body instead, each under the name the query knows it by (the caller's
    // alias kept). Every such derived table is fenced (fenced()).
    std::string withFilter(const std::string& filter, const ReadThrough& readThrough = {}) const;

  private:
    Refusal refusal_ = Refusal::None;
    std::string refusedTable_;
    std::string mainTable_;
    bool namesArchive_ = false;
    bool archiveForm_ = false;
    std::string text_;
    std::vector<Reference> refs_;
};

}  // namespace kx::connector
