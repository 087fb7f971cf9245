#include "platform/db/sqlite/EngineMessages.h"

#include <cstdlib>
#include <utility>

namespace kx::db::sqlite {
namespace {

// The part of `s` after `prefix` up to `until` (or its end); nullopt-like "" with ok = false when
// `s` does not start so.
bool after(std::string_view s, std::string_view prefix, std::string& out, std::string_view until = {}) {
    if (!s.starts_with(prefix)) return false;
    std::string_view rest = s.substr(prefix.size());
    if (!until.empty()) {
        const size_t at = rest.find(until);
        if (at == std::string_view::npos) return false;
        rest = rest.substr(0, at);
    }
    out.assign(rest);
    return true;
}

bool internalName(std::string_view name) {
    return name.size() >= 3 && (name[0] == 'K' || name[0] == 'k') && (name[1] == 'X' || name[1] == 'x') &&
           name[2] == '_';
}

// "table.column" -> (table, column).
std::pair<std::string, std::string> splitColumn(const std::string& qualified) {
    const size_t dot = qualified.find('.');
    if (dot == std::string::npos) return {std::string(), qualified};
    return {qualified.substr(0, dot), qualified.substr(dot + 1)};
}

// The engine's texts for windows, recursive common table expressions and the forms of a select it
// refuses in words of its own: the server's message for the same fault, or one naming the
// construct. "" for other texts.
std::string windowMessage(std::string_view m) {
    std::string x;
    if (m == "argument of ntile must be a positive integer")
        return "The function 'NTILE' takes only a positive int or bigint expression as its input.";
    if (m == "DISTINCT is not supported for window functions") return "Use of DISTINCT is not allowed with the OVER clause.";
    if (m.starts_with("RANGE with offset PRECEDING/FOLLOWING"))
        return "RANGE is only supported with UNBOUNDED and CURRENT ROW window frame delimiters.";
    if (after(m, "", x, "() may not be used as a window function"))
        return internalName(x) ? std::string("The function is not a valid windowing function, and cannot be used with "
                                             "the OVER clause.")
                               : "The function '" + x +
                                     "' is not a valid windowing function, and cannot be used with the OVER clause.";
    if (m.starts_with("FILTER ")) return "Incorrect syntax near 'FILTER'.";
    // The engine's refusal of a frame it cannot run, whatever it goes on to call the frame.
    if (m.starts_with("unsupported frame "))
        return "This window frame (ROWS or RANGE BETWEEN ... AND ...) is not supported by the embedded database.";
    if (m.starts_with("frame starting offset") || m.starts_with("frame ending offset"))
        return "A window frame's offset must be a constant integer that is not negative.";
    if (after(m, "no such window: ", x)) return "Incorrect syntax near '" + x + "'.";
    if (m.starts_with("cannot override ")) return "A named window (WINDOW) is not supported by the embedded database.";
    if (m == "aggregate functions are not allowed in the GROUP BY clause")
        return "Cannot use an aggregate or a subquery in an expression used for the group by list of a GROUP BY clause.";
    if (m == "DISTINCT aggregates must have exactly one argument") return "Incorrect syntax near ','.";
    if (m == "HAVING clause on a non-aggregate query")
        return "HAVING without GROUP BY or an aggregate in the select is not supported by the embedded database.";
    if (m == "row value misused")
        return "A list of values in parentheses stands where the statement allows a single value.";
    if (after(m, "unsupported use of NULLS ", x)) return "Incorrect syntax near 'NULLS'.";
    if (m == "interrupted") return "The statement was cancelled.";
    if (m == "cannot use window functions in recursive queries")
        return "A window function in the recursive part of a common table expression is not supported by the embedded "
               "database.";
    if (m == "recursive aggregate queries not supported")
        return "GROUP BY, HAVING, or aggregate functions are not allowed in the recursive part of a recursive common "
               "table expression.";
    if (after(m, "multiple references to recursive table: ", x) || after(m, "multiple recursive references: ", x))
        return "Recursive member of a common table expression '" + x + "' has multiple recursive references.";
    if (after(m, "recursive reference in a subquery: ", x)) return "Recursive references are not allowed in subqueries.";
    if (after(m, "circular reference: ", x))
        return "Recursive common table expression '" + x + "' does not contain a top-level UNION ALL operator.";
    if (m.starts_with("parameters are not allowed in views"))
        return "A parameter in the definition of a view is not supported by the embedded database.";
    // expected 2 columns for 'c' but got 1: a column list longer or shorter than the select.
    if (std::string table; after(m, "expected ", x, " columns for '") && after(m.substr(m.find("for '") + 5), "", table, "'")) {
        const size_t got = m.rfind(' ');
        const long want = std::strtol(x.c_str(), nullptr, 10);
        const long have = std::strtol(std::string(m.substr(got + 1)).c_str(), nullptr, 10);
        return "'" + table + "' has " + (have > want ? "more" : "fewer") +
               " columns than were specified in the column list.";
    }
    if (m.starts_with("IN(...) element has"))
        return "Only one expression can be specified in the select list when the subquery is not introduced with "
               "EXISTS.";
    return {};
}

}  // namespace

std::string callerMessage(std::string_view m) {
    static constexpr std::string_view kUnsupported =
        "The statement uses a construct the embedded database does not support.";
    std::string x;
    if (after(m, "near \"", x, "\": syntax error"))
        return internalName(x) ? std::string(kUnsupported) : "Incorrect syntax near '" + x + "'.";
    if (after(m, "unrecognized token: \"", x, "\"")) return "Incorrect syntax near '" + x + "'.";
    if (m == "incomplete input") return "Incorrect syntax near the end of the command.";
    if (after(m, "no such function: ", x))
        return internalName(x) ? std::string(kUnsupported)
                               : "'" + x + "' is not a recognized built-in function name, or not one the embedded "
                                           "database supports.";
    if (after(m, "wrong number of arguments to function ", x, "()"))
        return internalName(x) ? std::string(kUnsupported)
                               : "The " + x + " function was given a number of arguments it does not take.";
    if (after(m, "no such column: ", x)) return "Invalid column name '" + x + "'.";
    if (after(m, "ambiguous column name: ", x)) return "Ambiguous column name '" + x + "'.";
    if (after(m, "no such table: ", x)) return "Invalid object name '" + x + "'.";
    if (after(m, "no such collation sequence: ", x)) return "Invalid collation '" + x + "'.";
    if (after(m, "table ", x, " already exists") || after(m, "view ", x, " already exists") ||
        after(m, "index ", x, " already exists") || after(m, "trigger ", x, " already exists"))
        return "There is already an object named '" + x + "' in the database.";
    if (after(m, "UNIQUE constraint failed: ", x) || after(m, "PRIMARY KEY constraint failed: ", x))
        return "Violation of PRIMARY KEY or UNIQUE constraint. Cannot insert duplicate key in object '" +
               splitColumn(x.substr(0, x.find(','))).first + "'.";
    if (after(m, "NOT NULL constraint failed: ", x)) {
        const auto [table, column] = splitColumn(x);
        return "Cannot insert the value NULL into column '" + column + "', table '" + table +
               "'; column does not allow nulls.";
    }
    if (m.starts_with("FOREIGN KEY constraint failed"))
        return "The statement conflicted with a FOREIGN KEY constraint.";
    if (after(m, "CHECK constraint failed: ", x)) return "The statement conflicted with the CHECK constraint '" + x + "'.";
    if (m.find("do not have the same number of result columns") != std::string_view::npos)
        return "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of "
               "expressions in their target lists.";
    if (m.starts_with("sub-select returns"))
        return "Only one expression can be specified in the select list when the subquery is not introduced with "
               "EXISTS.";
    if (m.find("ORDER BY term does not match any column in the result set") != std::string_view::npos)
        return "ORDER BY items must appear in the select list if the statement contains a UNION, INTERSECT or "
               "EXCEPT operator.";
    if (m.find("ORDER BY term out of range") != std::string_view::npos ||
        m.find("GROUP BY term out of range") != std::string_view::npos)
        return "A position in ORDER BY or GROUP BY is out of range of the number of items in the select list.";
    if (m.find("values were supplied") != std::string_view::npos || m.find(" values for ") != std::string_view::npos)
        return "Column name or number of supplied values does not match table definition.";
    if (std::string w = windowMessage(m); !w.empty()) return w;
    if (after(m, "misuse of aliased aggregate ", x) || after(m, "misuse of aliased window function ", x))
        return "Invalid column name '" + x + "'.";
    if (after(m, "misuse of aggregate", x) || after(m, "misuse of window function", x))
        return "An aggregate or window function stands where the statement allows none.";
    if (m == "datatype mismatch") return "Operand type clash.";
    if (m == "string or blob too big") return "The value is too large for the embedded database.";
    if (m.starts_with("cannot modify ") || m.starts_with("cannot UPDATE") || m.starts_with("cannot INSERT") ||
        m.starts_with("cannot DELETE"))
        return "The view or function cannot be updated.";
    if (m.find("too many") != std::string_view::npos || m.find("too large") != std::string_view::npos ||
        m.find("too deep") != std::string_view::npos || m == "parser stack overflow")
        return "The statement is too complex for the embedded database.";
    if (m == "database schema has changed") return std::string(kStructureChangedMessage);
    if (m == "database disk image is malformed" || m == "file is not a database")
        return "The database file is damaged.";
    if (m == "database or disk is full") return "The disk is full: the database cannot grow.";
    if (m == "disk I/O error" || m == "unable to open database file")
        return "The database file cannot be read or written.";
    return std::string(kUnsupported);
}

}  // namespace kx::db::sqlite
