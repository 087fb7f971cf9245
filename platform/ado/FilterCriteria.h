#pragma once
// The criteria text of Recordset.Filter, parsed into a tree of clauses joined by AND and OR.
// The accepted form is the one ADO accepts: `Field op Value` clauses with the operators
// < > <= >= <> = LIKE, values as 'text' (quotes doubled inside), #date#, numbers or Null, field
// names bare or in [brackets], clauses grouped with parentheses and joined with AND / OR.
// `IS NULL` and `IS NOT NULL` are accepted as well.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"

namespace kx::ado::detail {

enum class CompareOp { Less, Greater, LessEqual, GreaterEqual, NotEqual, Equal, Like };

struct CriteriaLiteral {
    enum class Kind { Text, Number, Date, Null } kind = Kind::Null;
    std::string text;  // the literal as written, quotes and # removed
};

struct CriteriaClause {
    std::string field;
    CompareOp op = CompareOp::Equal;
    CriteriaLiteral value;
    // Filled when the criteria are bound to a recordset: the field and the literal in its type.
    int fieldIndex = -1;
    automation::Variant bound;
};

struct CriteriaNode {
    enum class Kind { Clause, And, Or } kind = Kind::Clause;
    CriteriaClause clause;                             // Kind::Clause
    std::vector<std::unique_ptr<CriteriaNode>> items;  // Kind::And / Kind::Or
};

// Parses criteria text; throws AutomationError adErrInvalidArgument (3001) on malformed text.
std::unique_ptr<CriteriaNode> parseCriteria(std::string_view text);

// Evaluates a tree with `test` deciding each clause.
template <class Test>
bool evaluateCriteria(const CriteriaNode& node, Test&& test) {
    switch (node.kind) {
        case CriteriaNode::Kind::Clause:
            return test(node.clause);
        case CriteriaNode::Kind::And:
            for (const auto& i : node.items)
                if (!evaluateCriteria(*i, test)) return false;
            return true;
        case CriteriaNode::Kind::Or:
            for (const auto& i : node.items)
                if (evaluateCriteria(*i, test)) return true;
            return false;
    }
    return false;
}

// Visits every clause (to bind field names before evaluation).
template <class Visit>
void forEachClause(CriteriaNode& node, Visit&& visit) {
    if (node.kind == CriteriaNode::Kind::Clause)
        visit(node.clause);
    else
        for (auto& i : node.items) forEachClause(*i, visit);
}

// LIKE of the filter: `*` and `%` match any run of characters, `_` and `?` one character,
// compared without regard to case.
bool likeMatch(std::string_view value, std::string_view pattern);

}  // namespace kx::ado::detail
