#pragma once
// RestrictedQuery: a caller's SELECT text as the rights layer reads it, from the tokens of the SQL
// lexer (never from a search in the raw text, so literals, comments, quoted names and
// parentheses cannot hide or fake a clause).
//
// analyse() finds the first table behind the top-level FROM (the main table) and the places where
// the user's filter goes, and refuses every form whose rows the layer could not keep under that
// filter. withFilter() gives the text with the filter added.
#include <cstdint>
#include <string>

namespace kx::connector {

class RestrictedQuery {
  public:
    enum class Refusal : uint8_t { None, MainTable };

    static RestrictedQuery analyse(const std::string& sql);

    Refusal refusal() const { return refusal_; }
    // Upper case; "" when refused.
    const std::string& mainTable() const { return mainTable_; }
    // Whether the query names the archive table anywhere (outside literals).
    bool namesArchive() const { return namesArchive_; }
    // The text that runs: the caller's text with every comment replaced by a blank.
    const std::string& text() const { return text_; }
    // The text with filter (a condition over the main table) in front of the caller's own condition,
    // which is enclosed in parentheses; without a WHERE the filter becomes one.
    std::string withFilter(const std::string& filter) const;

  private:
    Refusal refusal_ = Refusal::None;
    std::string mainTable_;
    bool namesArchive_ = false;
    std::string text_;
    bool hasWhere_ = false;
    size_t whereEnd_ = 0;     // behind the word WHERE
    size_t clauseStart_ = 0;  // the first GROUP BY, HAVING, ORDER BY ... behind the condition
};

}  // namespace kx::connector
