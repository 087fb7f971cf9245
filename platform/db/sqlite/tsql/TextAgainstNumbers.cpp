// A text compared with a number, bit or date: the server converts the text to the other side's type
// (those types rank above every character type), row by row, and a text that does not convert
// fails with the server's conversion error. The engine would compare a computed text with a number
// as unequal (every text sorts after every number), and a column's text that is no number
// silently; so each text operand the rewrite can type is converted by KX_CONVERT before it is
// compared: in =, <>, <, >, <=, >=, !<, !> (in WHERE, ON, HAVING and CASE WHEN alike), IN lists and
// sub-queries, BETWEEN and CASE x WHEN.
//
// Runs after the other rewrites have wrapped their calls around the operands, so that the
// conversion encloses them. A text literal is read at rewrite time instead (Literals.cpp).
#include "platform/db/sqlite/tsql/Rewriter.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/db/DbError.h"

namespace kx::db::sqlite::tsql {

// The type a text operand is converted to when compared with values of `types`: "" when none of
// them ranks above text. Types of different families (a number beside a date) are left to the
// engine's refusals elsewhere and give "".
std::string Rewriter::textTarget(const std::vector<std::string>& types) const {
    std::vector<std::string> others;
    for (const std::string& t : types) {
        const Family f = family(t);
        if (f == Family::Integer || f == Family::Exact || f == Family::Float || f == Family::Bit ||
            f == Family::Date)
            others.push_back(t);
    }
    if (others.empty()) return {};
    if (others.size() == 1) return others.front();
    return mergeTypes(others, "", false);
}

// [b, e) a text operand whose own value the rewrite has not read: not a literal (typed at rewrite
// time) and not of a type the comparison refuses anyway (text, ntext).
bool Rewriter::computedTextOperand(size_t b, size_t e, std::string& type) const {
    if (b >= e || (e == b + 1 && (isLiteral(b, e) || kindAt(b, K::Number)))) return false;
    type = knownType(exprType(b, e));
    if (family(type) != Family::Text) return false;
    const std::string base = lowerAscii(type.substr(0, type.find('(')));
    return base != "text" && base != "ntext";
}

void Rewriter::textAgainstNumbers(size_t b, size_t e) {
    std::string lt, rt;
    for (size_t op = b; op < e; ++op) {
        if (isComparison(op) && !isAssignment(op) && !ed_.aliasIs[op - ed_.base]) {
            const size_t lb = operandStart(op, b), re = operandEnd(op + 1, e);
            if (lb >= op || re <= op + 1) continue;
            if (computedTextOperand(lb, op, lt)) {
                const std::string to = textTarget({knownType(exprType(op + 1, re))});
                if (!to.empty()) textAsNumber(lb, op, lt, to);
            } else if (computedTextOperand(op + 1, re, rt)) {
                const std::string to = textTarget({knownType(exprType(lb, op))});
                if (!to.empty()) textAsNumber(op + 1, re, rt, to);
            }
            continue;
        }
        const size_t before = op > b && is(op - 1, "NOT") ? op - 1 : op;
        const bool in = is(op, "IN") && kindAt(op + 1, K::OpenParen), between = is(op, "BETWEEN");
        const bool simpleCase = is(op, "CASE") && !is(op + 1, "WHEN");
        if (!in && !between && !simpleCase) continue;
        // The operand and the values it is compared with, one by one.
        size_t xb, xe;
        std::vector<std::pair<size_t, size_t>> values;
        const char* construct;
        if (simpleCase) {
            construct = "CASE";
            xb = op + 1;
            const size_t end = caseEnd(op, e);
            xe = xb;
            int nest = 0;
            for (size_t k = op + 1; k < end; ++k) {
                if (t_[k].depth != t_[op].depth) continue;
                if (is(k, "CASE")) ++nest;
                if (is(k, "END") && nest > 0) --nest;
                if (nest != 0 || !is(k, "WHEN")) continue;
                if (xe == xb) xe = k;
                size_t then = k + 1;
                while (then < end && !(t_[then].depth == t_[op].depth && is(then, "THEN"))) ++then;
                values.emplace_back(k + 1, then);
            }
            if (xe == xb) continue;
        } else {
            construct = in ? "IN" : "BETWEEN";
            xb = operandStart(before, b);
            xe = before;
            if (xb >= xe) continue;
            if (in && is(op + 2, "SELECT")) {
                // x IN (SELECT y ...): y is the value x is compared with.
                size_t next = e;
                const auto items = selectItems(op + 2, static_cast<size_t>(match_[op + 1]), 0, next, nullptr);
                const auto own = selectItems(op + 2, static_cast<size_t>(match_[op + 1]));
                if (items.size() != 1 || own.size() != 1 || next != static_cast<size_t>(match_[op + 1]))
                    continue;
                values.emplace_back(own[0].exprBegin, own[0].exprEnd);
            } else if (in) {
                values = arguments(op + 1);
            } else {
                const size_t andAt = betweenAnd(op, e);
                if (andAt >= e) continue;
                values = {{op + 1, andAt}, {andAt + 1, operandEnd(andAt + 1, e)}};
            }
        }
        if (computedTextOperand(xb, xe, lt)) {
            // The text operand meets every value: converted once, to the type of highest
            // precedence among them, unless a computed text among them would be compared as text.
            std::vector<std::string> types;
            bool textValue = false;
            for (const auto& [vb, ve] : values) {
                // A sub-query as an item of an IN list is left to the engine's comparison: the
                // operand converted first would fail before the sub-query's own failure (a
                // second row) that the server meets first.
                if (in && kindAt(vb, K::OpenParen) && is(vb + 1, "SELECT") &&
                    static_cast<size_t>(match_[vb]) + 1 == ve)
                    continue;
                types.push_back(knownType(exprType(vb, ve)));
                // A text literal the list's numbers have not already typed (Literals.cpp) stays a text.
                textValue = textValue || computedTextOperand(vb, ve, rt) ||
                            (ve == vb + 1 && isLiteral(vb, ve) && !ed_.replaced[vb - ed_.base]);
            }
            const std::string to = textTarget(types);
            if (to.empty()) continue;
            if (textValue)
                throw DbError(
                    hresult::kCommandText,
                    std::string("A text compared by ") + construct +
                        " with numbers or dates and with computed texts at once is not supported by the "
                        "embedded database; convert the text with CAST.");
            textAsNumber(xb, xe, lt, to);
        } else {
            const std::string to = textTarget({knownType(exprType(xb, xe))});
            if (to.empty()) continue;
            for (const auto& [vb, ve] : values)
                if (computedTextOperand(vb, ve, rt)) textAsNumber(vb, ve, rt, to);
        }
    }
}

}  // namespace kx::db::sqlite::tsql
