// Statements: where each statement of a command text ends, IF / BEGIN .. END / transactions and
// procedure calls as their own kinds, the passes that translate one statement in order, TOP (also
// PERCENT and WITH TIES) as limits, and the edited token list written back out as text.
#include "platform/db/sqlite/tsql/Rewriter.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/db/ColumnInfo.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlLexer.h"
#include "platform/db/sqlite/ServerDate.h"
#include "platform/text/Unicode.h"

namespace kx::db::sqlite::tsql {

std::vector<BatchStatement> Rewriter::batch() {
    std::vector<BatchStatement> out;
    size_t pos = 0;
    bool first = true;
    while (pos < n_) {
        if (t_[pos].kind == K::Semicolon) {
            ++pos;
            continue;
        }
        out.push_back(statement(pos, first));
        first = false;
    }
    return out;
}

// Where a statement that begins at `start` ends: at a semicolon, or at a word (outside
// parentheses) that begins another statement.
size_t Rewriter::statementEnd(size_t start) const {
    const std::string first = kindAt(start, K::Word) ? upperAt(start) : std::string();
    int caseDepth = 0;
    bool sawSet = false, sawRows = false, sawMain = false;
    for (size_t k = start + 1; k < n_; ++k) {
        const SqlToken& tk = t_[k];
        if (tk.depth != 0) continue;
        if (tk.kind == K::Semicolon) return k;
        if (tk.kind != K::Word) continue;
        const std::string w = upperAt(k);
        const std::string prev = kindAt(k - 1, K::Word) ? upperAt(k - 1) : std::string();
        if (w == "CASE") {
            ++caseDepth;
            continue;
        }
        if (w == "END") {
            if (caseDepth > 0) {
                --caseDepth;
                continue;
            }
            return k;
        }
        if (w == "ELSE") {
            if (caseDepth > 0) continue;
            return k;
        }
        if (w == "VALUES") sawRows = true;
        if (!isStatementKeyword(w) && w != "WITH") continue;
        if (w == "FETCH" && (prev == "ROWS" || prev == "ROW")) continue;  // OFFSET n ROWS FETCH NEXT ..
        if (w == "WITH") {
            if (kindAt(k + 1, K::OpenParen) || is(k + 1, "TIES") || is(k + 1, "CHECK") ||
                is(k + 1, "NOCHECK"))
                continue;
            return k;
        }
        if (w == "SELECT") {
            if (prev == "UNION" || prev == "ALL" || prev == "EXCEPT" || prev == "INTERSECT") continue;
            if (first == "INSERT" && !sawRows) {
                sawRows = true;
                continue;
            }
            if ((first == "WITH" && !sawMain) || (first == "CREATE" && prev == "AS")) {
                sawMain = true;
                continue;
            }
            return k;
        }
        if (w == "INSERT" || w == "UPDATE" || w == "DELETE") {
            if (prev == "ON") continue;  // ON DELETE / ON UPDATE of a key declaration
            if (first == "WITH" && !sawMain) {
                sawMain = true;
                continue;
            }
            return k;
        }
        if (w == "SET") {
            if (first == "UPDATE" && !sawSet) {
                sawSet = true;
                continue;
            }
            if (prev == "DELETE" || prev == "UPDATE" || first == "CREATE" || first == "ALTER") continue;
            return k;
        }
        if (w == "IF" && (prev == "TABLE" || prev == "VIEW" || prev == "INDEX" || prev == "TRIGGER"))
            continue;
        return k;
    }
    return n_;
}

BatchStatement Rewriter::statement(size_t& pos, bool first) {
    if (++nesting_ > kMaxNesting) syntaxError("Some part of your SQL statement is nested too deeply.");
    struct Leave {
        int& n;
        ~Leave() { --n; }
    } leave{nesting_};
    const size_t start = pos;
    BatchStatement s;
    const std::string w = kindAt(pos, K::Word) ? upperAt(pos) : std::string();
    if (w == "IF") {
        size_t condEnd = statementEnd(pos);
        if (condEnd == pos + 1 || condEnd >= n_ || t_[condEnd].kind == K::Semicolon)
            syntaxError("Incorrect syntax near '" + std::string(text(condEnd < n_ ? condEnd : pos)) +
                        "'.");
        s.kind = BatchStatement::Kind::If;
        if (const size_t at = nonCondition(pos + 1, condEnd, condEnd); at != kTop)
            syntaxError("An expression of non-boolean type specified in a context where a condition is expected, "
                        "near '" + std::string(text(at)) + "'.");
        Translated c = translate(pos + 1, condEnd);
        s.sql = "SELECT CASE WHEN (" + c.sql + ") THEN 1 ELSE 0 END";
        s.firstParameter = c.firstParameter;
        s.parameterCount = c.parameterCount;
        pos = condEnd;
        s.body.push_back(statement(pos, false));
        while (kindAt(pos, K::Semicolon)) ++pos;
        if (is(pos, "ELSE")) {
            ++pos;
            if (pos >= n_) syntaxError("Incorrect syntax near 'ELSE'.");
            s.elseBody.push_back(statement(pos, false));
        }
    } else if (w == "ELSE" || w == "END") {
        syntaxError("Incorrect syntax near the keyword '" + std::string(text(pos)) + "'.");
    } else if (w == "BEGIN") {
        if (is(pos + 1, "TRAN") || is(pos + 1, "TRANSACTION")) {
            s.kind = BatchStatement::Kind::Begin;
            pos += 2;
            if (isNameAt(pos)) ++pos;
        } else {
            s.kind = BatchStatement::Kind::Block;
            ++pos;
            while (pos < n_ && !is(pos, "END")) {
                if (t_[pos].kind == K::Semicolon) {
                    ++pos;
                    continue;
                }
                s.body.push_back(statement(pos, false));
            }
            if (pos >= n_) syntaxError("Incorrect syntax: BEGIN without END.");
            ++pos;
        }
    } else if (w == "COMMIT" || w == "ROLLBACK") {
        s.kind = w == "COMMIT" ? BatchStatement::Kind::Commit : BatchStatement::Kind::Rollback;
        ++pos;
        if (is(pos, "TRAN") || is(pos, "TRANSACTION") || is(pos, "WORK")) ++pos;
        if (isNameAt(pos)) ++pos;
    } else if (w == "EXEC" || w == "EXECUTE") {
        ++pos;
        call(s, pos);
    } else if (first && isNameAt(pos)) {
        call(s, pos);
    } else if (w == "SET") {
        if (kindAt(pos + 1, K::Variable))
            syntaxError("Variables are not supported: " + std::string(text(pos + 1)));
        s.kind = BatchStatement::Kind::Nop;
        pos = statementEnd(pos);
        sessionOption(start, pos);
    } else if (w == "PRINT") {
        s.kind = BatchStatement::Kind::Nop;
        pos = statementEnd(pos);
    } else if (w == "MERGE" || w == "OPEN" || w == "FETCH" || w == "CLOSE" || w == "DEALLOCATE" || w == "BULK") {
        syntaxError("The statement " + w + " is not supported by the embedded database.");
    } else if (w == "DECLARE" || w == "WHILE" || w == "GOTO" || w == "USE" || w == "RETURN" ||
               w == "WAITFOR" || w == "RAISERROR") {
        syntaxError("The statement " + w + " is not supported.");
    } else {
        // Only statements of the dialect: the engine's own (ATTACH, PRAGMA, VACUUM ...) never
        // reach it from a command text.
        if (!(w == "SELECT" || w == "INSERT" || w == "UPDATE" || w == "DELETE" || w == "WITH" ||
              w == "CREATE" || w == "DROP" || w == "ALTER" || w == "TRUNCATE" ||
              kindAt(pos, K::OpenParen)))
            syntaxError("Incorrect syntax near '" + std::string(text(pos)) + "'.");
        size_t end = statementEnd(pos);
        Translated tr = translate(pos, end);
        s.kind = BatchStatement::Kind::Sql;
        s.sql = std::move(tr.sql);
        s.columnTypes = std::move(tr.columnTypes);
        s.typesOverDeclared = true;
        s.columnNames = std::move(tr.columnNames);
        s.firstParameter = tr.firstParameter;
        s.parameterCount = tr.parameterCount;
        pos = end;
    }
    if (pos == start) syntaxError("Incorrect syntax near '" + std::string(text(pos)) + "'.");
    s.sent = rawText(start, pos);
    return s;
}

// SET options: the embedded database answers as a German login does, with ANSI behaviour and
// without row limits. An option that keeps those answers passes; one that would change them (another
// first day of the week, language or order of date parts, a row count, Nulls compared as values ...)
// is refused naming the statement, never ignored.
void Rewriter::sessionOption(size_t b, size_t e) const {
    std::string words;
    for (size_t k = b + 1; k < e; ++k) {
        if (!words.empty()) words += ' ';
        words += kindAt(k, K::String) || kindAt(k, K::NString) ? upperAscii(SqlLexer::stringValue(text(k)))
                                                                 : upperAscii(SqlLexer::nameValue(text(k)));
    }
    const std::string option = b + 1 < e ? upperAt(b + 1) : std::string();
    // Options whose every value leaves the answers as they are.
    static constexpr std::string_view kHarmless[] = {
        "NOCOUNT", "DEADLOCK_PRIORITY", "LOCK_TIMEOUT", "QUERY_GOVERNOR_COST_LIMIT", "STATISTICS",
        "TRANSACTION",
    };
    for (std::string_view h : kHarmless)
        if (option == h) return;
    // Options that keep the answers at the one value the embedded database has.
    static constexpr std::string_view kFixed[] = {
        "DATEFIRST 1",        "DATEFORMAT DMY",        "LANGUAGE DEUTSCH",      "LANGUAGE GERMAN",
        "ANSI_NULLS ON",      "ANSI_WARNINGS ON",      "ANSI_PADDING ON",       "ARITHABORT ON",
        "QUOTED_IDENTIFIER ON", "CONCAT_NULL_YIELDS_NULL ON", "ANSI_NULL_DFLT_ON ON", "NUMERIC_ROUNDABORT OFF",
        "IMPLICIT_TRANSACTIONS OFF", "ROWCOUNT 0", "XACT_ABORT ON", "XACT_ABORT OFF", "ARITHIGNORE OFF",
        "NOEXEC OFF", "PARSEONLY OFF", "FMTONLY OFF", "CURSOR_CLOSE_ON_COMMIT OFF", "ANSI_DEFAULTS ON",
    };
    for (std::string_view f : kFixed)
        if (words == f) return;
    throw DbError(hresult::kCommandText,
                  "The statement SET " + (option.empty() ? std::string() : option + " ") +
                      "with this value is not supported by the embedded database: it answers as a German login "
                      "does (DATEFIRST 1, DATEFORMAT dmy, LANGUAGE Deutsch, ANSI options on).");
}

// A stored-procedure call: name, then literal arguments separated by commas.
void Rewriter::call(BatchStatement& s, size_t& pos) {
    s.kind = BatchStatement::Kind::Call;
    if (kindAt(pos, K::Variable)) syntaxError("Return values of procedures are not supported.");
    if (!isNameAt(pos))
        syntaxError("Incorrect syntax near '" + std::string(pos < n_ ? text(pos) : "EXEC") + "'.");
    // db.owner.name: only the last part names the procedure.
    std::string name = SqlLexer::nameValue(text(pos++));
    while (kindAt(pos, K::Dot)) {
        while (kindAt(pos, K::Dot)) ++pos;
        if (!isNameAt(pos)) syntaxError("Incorrect syntax near '.'.");
        name = SqlLexer::nameValue(text(pos++));
    }
    s.procedure = name;
    bool expectArg = true;
    bool any = false;
    while (pos < n_ && t_[pos].kind != K::Semicolon) {
        if (!expectArg) {
            if (t_[pos].kind == K::Comma) {
                expectArg = true;
                ++pos;
                continue;
            }
            break;
        }
        if (any == false && kindAt(pos, K::Word) && isStatementKeyword(upperAt(pos))) break;
        ProcedureArg a;
        if (kindAt(pos, K::Variable) && isOp(pos + 1, "=")) {
            a.name = std::string(text(pos));
            pos += 2;
        }
        argument(a, pos);
        if (is(pos, "OUTPUT") || is(pos, "OUT")) ++pos;
        s.args.push_back(std::move(a));
        any = true;
        expectArg = false;
    }
    if (expectArg && any) syntaxError("Incorrect syntax near ','.");
    if (pos < n_ && t_[pos].kind != K::Semicolon &&
        !(kindAt(pos, K::Word) && (isStatementKeyword(upperAt(pos)) || is(pos, "WITH"))))
        syntaxError("Incorrect syntax near '" + std::string(text(pos)) + "'.");
}

void Rewriter::argument(ProcedureArg& a, size_t& pos) {
    if (pos >= n_) syntaxError("Incorrect syntax near the end of the command.");
    const SqlToken& tk = t_[pos];
    if (!tk.terminated)
        syntaxError("Unclosed quotation mark after the character string '" +
                    SqlLexer::stringValue(text(pos)) + "'.");
    bool negative = false;
    if (isOp(pos, "-") || isOp(pos, "+")) {
        negative = text(pos) == "-";
        ++pos;
        if (!kindAt(pos, K::Number)) syntaxError("Incorrect syntax near '-'.");
    }
    const SqlToken& v = t_[pos];
    switch (v.kind) {
        case K::String:
        case K::NString:
            a.value = Value::text(SqlLexer::stringValue(text(pos)));
            break;
        case K::Number: {
            std::string num(text(pos));
            if (num.find_first_of(".eE") == std::string::npos && num.size() < 19) {
                int64_t x = std::strtoll(num.c_str(), nullptr, 10);
                a.value = Value(negative ? -x : x);
            } else {
                double x = std::strtod(num.c_str(), nullptr);
                a.value = Value(negative ? -x : x);
            }
            break;
        }
        case K::Binary:
            a.value = Value::blob(hexBytes(text(pos).substr(2)));
            break;
        case K::Parameter:
            a.kind = ProcedureArg::Kind::Parameter;
            a.parameter = paramNo_[pos];
            break;
        case K::OpenBrace: {
            // {ts '..'}, {d '..'}, {t '..'}
            std::string lit = odbcLiteral(pos);
            a.value = Value::text(SqlLexer::stringValue(lit));
            pos = closingBrace(pos);
            break;
        }
        case K::Word:
            if (is(pos, "NULL")) {
                a.value = Value::null();
            } else if (is(pos, "DEFAULT")) {
                a.kind = ProcedureArg::Kind::Default;
            } else if (!SqlLexer::isKeyword(text(pos))) {
                a.value = Value::text(std::string(text(pos)));  // an unquoted word passes as text
            } else {
                syntaxError("Incorrect syntax near the keyword '" + std::string(text(pos)) + "'.");
            }
            break;
        case K::Variable:
            syntaxError("Must declare the scalar variable \"" + std::string(text(pos)) + "\".");
        default:
            syntaxError("Incorrect syntax near '" + std::string(text(pos)) + "'.");
    }
    ++pos;
}

size_t Rewriter::closingBrace(size_t open) const {
    for (size_t k = open + 1; k < n_; ++k) {
        if (t_[k].kind == K::CloseBrace && t_[k].depth == t_[open].depth) return k;
        if (t_[k].depth < t_[open].depth) break;
    }
    syntaxError("Incorrect syntax near '{'.");
}

Rewriter::Translated Rewriter::translate(size_t b, size_t e) {
    ed_ = Edits();
    ed_.init(b, e);
    int params = 0;
    for (size_t i = b; i < e; ++i) {
        if (t_[i].kind == K::Parameter) {
            if (ed_.firstParameter < 0) ed_.firstParameter = paramNo_[i];
            ++params;
        }
    }
    refusedConstructs(b, e);
    joined_ = findJoinedWrite(b, e);
    collectScope(b, e);
    if (joined_) bindJoinedTarget(b, e);
    exposedNames();
    findAliasAssignments(b, e);
    clauseChecks(b, e);  // names are bound (error 207) before groups are checked (8120)
    ungroupedColumns(b, e);
    bitwiseOperands(b, e);
    largeTextColumns(b, e);
    typedLiterals(b, e);
    averages(b, e);
    numberResults(b, e);
    byteLengths(b, e);
    tokens(b, e);
    queryOptions(b, e);
    valueTables(b, e);
    exclusiveOr(b, e);
    conversions(b, e);
    divisions(b, e);
    additions(b, e);
    finishConversions();
    nullFunctions(b, e);
    precedenceResults(b, e);
    valuesAsText(b, e);
    computedTextCollation(b, e);
    scalarSubqueries(b, e);
    aliasAssignments(b, e);
    tops(b, e);
    offsetFetch(b, e);
    windowOffsets(b, e);
    trimFrom(b, e);
    unionMembers(b, e);
    intersectRuns(b, e);
    recursions(b, e);
    textAgainstNumbers(b, e);
    namedCollations(b, e);
    realComparisons(b, e);
    Translated tr;
    tr.columnTypes = resultTypes(b, e);
    tr.columnNames = resultNames(b, e);
    tr.sql = joined_ ? joinedWriteText(b, e) : emit(b, e, true);
    tr.firstParameter = ed_.firstParameter < 0 ? 0 : ed_.firstParameter;
    tr.parameterCount = params;
    return tr;
}

std::string Rewriter::paramText(size_t i) const {
    return "?" + std::to_string(paramNo_[i] - ed_.firstParameter + 1);
}

// Token-by-token replacements.
void Rewriter::tokens(size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
        const SqlToken& tk = t_[i];
        if (!tk.terminated) {
            if (tk.kind == K::QuotedName)
                syntaxError("Unclosed quotation mark before the name " + std::string(text(i)) + ".");
            syntaxError("Unclosed quotation mark after the character string '" +
                        SqlLexer::stringValue(text(i)) + "'.");
        }
        switch (tk.kind) {
            case K::Other:
                syntaxError("Incorrect syntax near '" + std::string(text(i)) + "'.");
            case K::Variable:
                syntaxError("Must declare the scalar variable \"" + std::string(text(i)) + "\".");
            case K::String:
            case K::NString:
                if (ed_.replaced[i - ed_.base]) break;
                if (tk.kind == K::NString) ed_.set(i, std::string(text(i).substr(1)));
                if (unicodeLike(i)) {
                    const std::string_view lit = tk.kind == K::NString ? text(i).substr(1) : text(i);
                    ed_.set(i, "'\xEF\xB7\x90" + std::string(lit.substr(1)));
                }
                // Literals compare as columns do: without case, trailing blanks ignored.
                if (collateLiterals_ && !is(i + 1, "COLLATE") && !isAlias(i) && !ed_.aliasIs[i + 1 - ed_.base])
                    ed_.suffix[i + 1 - ed_.base] += " COLLATE CI_AS";
                break;
            case K::QuotedName:
                if (!qualifiedName(i, e)) ed_.set(i, quoteName(SqlLexer::nameValue(text(i))));
                break;
            case K::Binary:
                ed_.set(i, "X'" + hexText(text(i).substr(2)) + "'");
                break;
            case K::Parameter:
                ed_.set(i, paramText(i));
                if (unicodeLike(i)) ed_.set(i, "('\xEF\xB7\x90' || " + paramText(i) + ")");
                break;
            case K::SystemVariable:
                ed_.set(i, systemVariable(i));
                break;
            case K::Number:
                exactNumber(i);
                break;
            case K::Operator:
                // The server has no || (the engine would join texts with it).
                if (text(i) == "||") syntaxError("Incorrect syntax near '|'.");
                if (text(i) == "!<")
                    ed_.set(i, ">=");
                else if (text(i) == "!>")
                    ed_.set(i, "<=");
                break;
            case K::OpenBrace:
                i = escape(i, e);
                break;
            case K::Word:
                word(i, e);
                break;
            default:
                break;
        }
    }
}

void Rewriter::tops(size_t b, size_t e) {
    int percents = 0;
    for (size_t i = b; i < e; ++i) {
        if (!is(i, "SELECT")) continue;
        size_t j = i + 1;
        if (is(j, "ALL") || is(j, "DISTINCT")) ++j;
        if (!is(j, "TOP")) continue;
        const size_t topAt = j++;
        std::string limit;
        if (kindAt(j, K::Number)) {
            limit = std::string(text(j++));
        } else if (kindAt(j, K::Parameter)) {
            limit = paramText(j++);
        } else if (kindAt(j, K::OpenParen)) {
            // TOP (expression): the expression as the other rewrites made it (a sum is KX_ADD ..),
            // moved to the LIMIT; its edits leave the select list.
            const size_t close = static_cast<size_t>(match_[j]);
            for (size_t k = j + 1; k < close; ++k)
                if (!(t_[k].kind == K::Parameter || t_[k].kind == K::Number || t_[k].kind == K::Operator ||
                      t_[k].kind == K::OpenParen || t_[k].kind == K::CloseParen))
                    syntaxError("Incorrect syntax near '" + std::string(text(k)) + "'.");
            limit = emit(j, close + 1, false);
            for (size_t k = j; k <= close + 1 && k <= e; ++k) {
                if (k <= close) ed_.prefix[k - ed_.base].clear();
                if (k > j) ed_.suffix[k - ed_.base].clear();
            }
            j = close + 1;
        } else {
            syntaxError("Incorrect syntax near 'TOP'.");
        }
        const bool percent = is(j, "PERCENT");
        // A constant count the server refuses (the engine's LIMIT takes a negative one as none).
        if (const std::optional<double> n = constantNumber(topAt + 1, j)) {
            if (percent && (*n < 0 || *n > 100))
                throw DbError(hresult::kCommandText, "Percent values must be between 0 and 100.");
            if (*n < 0)
                throw DbError(hresult::kCommandText, "A TOP N or FETCH rows count value may not be negative.");
        } else {
            limit = "KX_COUNT(" + limit + (percent ? ", 2)" : ", 1)");
        }
        if (percent) ++j;
        const bool ties = is(j, "WITH") && is(j + 1, "TIES");
        if (ties) j += 2;
        if (j >= e) syntaxError("Incorrect syntax near '" + std::string(text(j - 1)) + "'.");
        if (is(j, "DISTINCT") || is(j, "ALL"))
            syntaxError("Incorrect syntax near the keyword '" + std::string(text(j)) + "'.");
        for (size_t k = topAt; k < j; ++k) ed_.skip[k - ed_.base] = 1;
        const int32_t d = t_[i].depth;
        // The select ends at the end of its parentheses (or the statement), or, as the first
        // member of a UNION, at the set operator: one scan, so that long unions stay linear.
        size_t at = j;
        bool member = false;
        while (at < e && t_[at].depth >= d) {
            if (t_[at].depth == d && isSetOperator(at)) {
                member = true;
                break;
            }
            ++at;
        }
        // A later member's TOP limits that member alone; the ORDER BY after it belongs to the
        // whole compound, so the member ends there.
        const bool laterMember = i > b && t_[i - 1].depth == d &&
                                 (isSetOperator(i - 1) || (is(i - 1, "ALL") && i - 1 > b && is(i - 2, "UNION")));
        if (laterMember && !member) {
            if (percent || ties)
                throw DbError(hresult::kCommandText,
                              "TOP ... PERCENT or WITH TIES in a later member of a UNION, EXCEPT or INTERSECT is "
                              "not supported by the embedded database.");
            size_t end = j;
            while (end < at && !(t_[end].depth == d && is(end, "ORDER") && is(end + 1, "BY"))) ++end;
            at = end;
            member = true;
        }
        if (member) ed_.prefix[i - ed_.base] = "SELECT * FROM (" + ed_.prefix[i - ed_.base];
        if (percent || ties) {
            if (++percents > kMaxPercentLimits) syntaxError("Too many TOP ... PERCENT or WITH TIES clauses.");
            size_t orderBy = j;
            while (orderBy < at && !(t_[orderBy].depth == d && is(orderBy, "ORDER"))) ++orderBy;
            if (ties) checkTiesOrder(i, j, orderBy, at);
            ed_.percent.push_back({at, i + 1, orderBy, limit, member, percent, ties});
        } else {
            ed_.limit[at - ed_.base] += " LIMIT " + limit + (member ? ")" : "");
        }
    }
}

// TOP n WITH TIES takes the rows whose rank in the ORDER BY is at most n: the limit counts them
// with RANK() OVER (the statement's ORDER BY). The window's ORDER BY sees the FROM clause's
// columns only, so an ORDER BY that names a column of the select list by its position or alias
// (which the window would read otherwise) is refused.
void Rewriter::checkTiesOrder(size_t select, size_t listBegin, size_t orderBy, size_t at) const {
    if (orderBy >= at)
        throw DbError(hresult::kCommandText,
                      "The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause.");
    if (is(select + 1, "DISTINCT"))
        throw DbError(hresult::kCommandText,
                      "SELECT DISTINCT TOP ... WITH TIES is not supported by the embedded database.");
    const int32_t d = t_[select].depth;
    std::vector<std::string> aliases;
    for (size_t k = listBegin; k < orderBy && !(t_[k].depth == d && is(k, "FROM")); ++k) {
        if (t_[k].depth != d) continue;
        if (is(k, "AS") && k + 1 < orderBy && (isNameAt(k + 1) || kindAt(k + 1, K::String)))
            aliases.push_back(kindAt(k + 1, K::String) ? SqlLexer::stringValue(text(k + 1))
                                                       : SqlLexer::nameValue(text(k + 1)));
        else if ((k == listBegin || kindAt(k - 1, K::Comma)) && isNameAt(k) && isOp(k + 1, "="))
            aliases.push_back(SqlLexer::nameValue(text(k)));
    }
    size_t k = orderBy + 1;
    if (is(k, "BY")) ++k;
    for (size_t item = k; item < at; ++item) {
        if (t_[item].depth != d || !(item == k || kindAt(item - 1, K::Comma))) continue;
        const bool single = item + 1 >= at || kindAt(item + 1, K::Comma) || is(item + 1, "ASC") ||
                            is(item + 1, "DESC") || is(item + 1, "COLLATE");
        if (!single) continue;
        if (kindAt(item, K::Number))
            throw DbError(hresult::kCommandText,
                          "TOP ... WITH TIES with ORDER BY a column position is not supported by the embedded "
                          "database; order by the expression.");
        if (!isNameAt(item)) continue;
        const std::string name = SqlLexer::nameValue(text(item));
        for (const std::string& a : aliases)
            if (kx::text::equalsNoCase(a, name))
                throw DbError(hresult::kCommandText,
                              "TOP ... WITH TIES with ORDER BY a column alias ('" + name +
                                  "') is not supported by the embedded database; order by the expression.");
    }
}

// ((select ..) union (select ..)): the engine takes no parentheses around compound members.
void Rewriter::unionMembers(size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
        if (t_[i].kind != K::OpenParen || !is(i + 1, "SELECT")) continue;
        const size_t close = static_cast<size_t>(match_[i]);
        const bool before =
            i > b && (isSetOperator(i - 1) || (is(i - 1, "ALL") && i - 1 > b && isSetOperator(i - 2)));
        // A first member stands where a query begins; (SELECT ..) after SELECT, a comma or an
        // operator is a sub-query used as a value of the select list.
        const bool first = i == b || kindAt(i - 1, K::OpenParen) || kindAt(i - 1, K::CloseParen);
        const bool after = first && close + 1 < e && isSetOperator(close + 1);
        if (before || after) ed_.prefix[i - ed_.base] = "SELECT * FROM " + ed_.prefix[i - ed_.base];
    }
}

// INTERSECT binds tighter than UNION and EXCEPT on the server; the engine reads all three from the
// left. A run of members joined by INTERSECT after a UNION or EXCEPT becomes one member of its
// own: SELECT * FROM (a INTERSECT b).
void Rewriter::intersectRuns(size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
        if (!is(i, "INTERSECT")) continue;
        const int32_t d = t_[i].depth;
        // Back to the set operator before the run; none (the compound's first member) leaves the
        // run where the engine's reading from the left already puts it.
        size_t start = kTop;
        for (size_t k = i; k > b;) {
            const size_t p = k - 1;
            if (t_[p].depth < d) break;
            if (t_[p].depth == d && isSetOperator(p)) {
                if (is(p, "INTERSECT")) {
                    k = p;
                    continue;
                }
                start = is(p + 1, "ALL") ? p + 2 : p + 1;
                break;
            }
            k = p;
        }
        // On to the end of the run: the next UNION or EXCEPT, the compound's ORDER BY or OPTION,
        // or the end of its parentheses.
        size_t end = i + 1;
        while (end < e && t_[end].depth >= d &&
               !(t_[end].depth == d && ((isSetOperator(end) && !is(end, "INTERSECT")) || is(end, "ORDER") ||
                                        is(end, "OPTION") || kindAt(end, K::Semicolon))))
            ++end;
        if (start != kTop) {
            ed_.prefix[start - ed_.base].insert(0, "SELECT * FROM (");
            ed_.limit[end - ed_.base] += ")";
        }
        i = end;
    }
}

std::string Rewriter::emit(size_t b, size_t e, bool withEndLimits) const {
    std::string out;
    bool pendingBlank = false;
    for (size_t k = b; k <= e; ++k) {
        const size_t x = k - ed_.base;
        if (k > b) {
            out += ed_.suffix[x];
            if (k < e || withEndLimits) {
                out += ed_.limit[x];
                for (const PercentLimit& p : ed_.percent) {
                    if (p.at != k) continue;
                    // The share of the rows, rounded up.
                    std::string n = p.expr;
                    if (p.percent)
                        n = "(SELECT CAST(x AS INTEGER) + (x > CAST(x AS INTEGER)) FROM (SELECT COUNT(*) * " +
                            p.expr + " / 100.0 AS x FROM (SELECT " + emit(p.bodyBegin, p.bodyEnd, false) + ")))";
                    // With ties: as many rows as rank within the first n.
                    if (p.ties)
                        n = "(SELECT COUNT(*) FROM (SELECT RANK() OVER (" + emit(p.bodyEnd, p.at, false) +
                            ") AS KX_RANK, " + emit(p.bodyBegin, p.bodyEnd, false) + ") WHERE KX_RANK <= " + n +
                            ")";
                    out += " LIMIT " + n;
                    if (p.closeWrap) out += ")";
                }
            }
        }
        if (k == e) break;
        // A dropped token takes its leading blanks with it, but what follows it stays
        // apart from what came before.
        const bool dropped = ed_.skip[x] && ed_.prefix[x].empty();
        if (k > b) {
            std::string_view g = gap(k);
            if (dropped) {
                pendingBlank = pendingBlank || !g.empty();
            } else {
                out += g.empty() && pendingBlank ? std::string_view(" ") : g;
                pendingBlank = false;
            }
        }
        out += ed_.prefix[x];
        if (!ed_.skip[x]) out += ed_.replaced[x] ? ed_.replace[x] : std::string(text(k));
    }
    return out;
}

void Rewriter::findAliasAssignments(size_t b, size_t e) {
    for (size_t s = b; s < e; ++s) {
        if (!is(s, "SELECT")) continue;
        const int32_t d = t_[s].depth;
        const size_t j = afterSelectHead(s);
        for (size_t k = j; k + 2 < e && t_[k].depth >= d; ++k) {
            if (t_[k].depth != d) continue;
            if (is(k, "FROM") || is(k, "INTO") || is(k, "WHERE") || is(k, "GROUP") || is(k, "HAVING") ||
                is(k, "ORDER") || isSetOperator(k) || kindAt(k, K::Semicolon))
                break;
            const bool itemStart = k == j || kindAt(k - 1, K::Comma);
            if (itemStart && (isNameAt(k) || kindAt(k, K::String)) && isOp(k + 1, "=") && t_[k + 2].depth >= d)
                ed_.aliasIs[k + 1 - ed_.base] = 1;
        }
    }
}

void Rewriter::aliasAssignments(size_t b, size_t e) {
    for (size_t k = b + 1; k < e; ++k) {
        if (!ed_.aliasIs[k - ed_.base]) continue;
        const size_t name = k - 1;
        const int32_t d = t_[name].depth;
        size_t end = k + 1;
        while (end < e && t_[end].depth >= d &&
               !(t_[end].depth == d && (kindAt(end, K::Comma) || kindAt(end, K::Semicolon) || is(end, "FROM") ||
                                        is(end, "INTO") || is(end, "WHERE") || is(end, "GROUP") || is(end, "HAVING") ||
                                        is(end, "ORDER") || isSetOperator(end))))
            ++end;
        const std::string alias = kindAt(name, K::String) ? SqlLexer::stringValue(text(name))
                                                          : SqlLexer::nameValue(text(name));
        ed_.skip[name - ed_.base] = 1;
        ed_.skip[k - ed_.base] = 1;
        ed_.suffix[end - ed_.base] += " AS " + quoteName(alias);
    }
}

bool Rewriter::isAssignment(size_t op) const {
    if (!isOp(op, "=") || op < ed_.base) return false;
    if (op - ed_.base < ed_.aliasIs.size() && ed_.aliasIs[op - ed_.base]) return true;
    // A column right after SET, or after a comma of its list, at the same level.
    std::string q, c;
    const size_t x = colRefBefore(op, ed_.base, q, c);
    if (x == op) return false;
    for (size_t y = x; y-- > ed_.base;) {
        if (t_[y].depth != t_[x].depth) {
            if (t_[y].depth < t_[x].depth) return false;
            continue;
        }
        if (is(y, "SET")) return y + 1 == x || kindAt(x - 1, K::Comma);
        if (is(y, "WHERE") || is(y, "FROM") || is(y, "SELECT")) return false;
    }
    return false;
}

// Whether the pattern at `i` (a literal or parameter right after LIKE) is matched under the rules
// of nvarchar: an N'' literal on either side, or an nvarchar/nchar/ntext column before LIKE. There
// the server keeps the trailing blanks of the text too; the pattern is then led by a mark (a
// noncharacter) that tells LIKE so and is no part of the pattern.
bool Rewriter::unicodeLike(size_t i) const {
    if (i == 0 || !is(i - 1, "LIKE")) return false;
    const size_t before = i >= 2 && is(i - 2, "NOT") ? i - 2 : i - 1;
    if (kindAt(i, K::NString) || (before > 0 && kindAt(before - 1, K::NString))) return true;
    std::string q, c;
    const size_t ref = colRefBefore(before, 0, q, c);
    if (ref == before) return false;
    const std::string t = lowerAscii(columnType(q, c, ref));
    return t.rfind("nvarchar", 0) == 0 || t.rfind("nchar", 0) == 0 || t.rfind("ntext", 0) == 0;
}

// Whether the parenthesis at `open` (around a SELECT) stands where a value goes: beside a comparison
// or an arithmetic operator (either side), after THEN / ELSE / WHEN / CASE / BETWEEN / AND / OR /
// NOT / WHERE / ON / HAVING / ORDER BY (T-SQL has no sub-query that is itself a condition), as a
// function's argument or an item of VALUES, or as an item of a select list; not after IN, EXISTS,
// ANY / ALL / SOME, FROM or JOIN, nor as a member of a UNION. Parentheses around it change nothing.
bool Rewriter::usedAsValue(size_t open) const {
    size_t close = static_cast<size_t>(match_[open]);
    if (close + 1 < n_ && isSetOperator(close + 1)) return false;
    auto plainParen = [&](size_t q) {  // a parenthesis that groups, not one of a call or a list
        if (q == 0 || !kindAt(q - 1, K::Word)) return true;
        for (const char* w : {"AND", "OR", "NOT", "WHERE", "ON", "HAVING", "WHEN", "THEN", "ELSE", "CASE", "BETWEEN",
                              "SELECT", "DISTINCT"})
            if (is(q - 1, w)) return true;
        return false;
    };
    while (open > 0 && kindAt(open - 1, K::OpenParen) && static_cast<size_t>(match_[open - 1]) == close + 1 &&
           plainParen(open - 1)) {
        --open;
        ++close;
    }
    if (open == 0) return false;
    const size_t p = open - 1;
    if (isSetOperator(p) || is(p, "ALL") || is(p, "ANY") || is(p, "SOME") || is(p, "IN") || is(p, "EXISTS")) return false;
    if (isComparison(p) || isArithmetic(p) || is(p, "THEN") || is(p, "ELSE") || is(p, "WHEN") || is(p, "SELECT") ||
        is(p, "DISTINCT") || is(p, "CASE") || is(p, "BETWEEN") || is(p, "AND") || is(p, "OR") || is(p, "NOT") ||
        is(p, "WHERE") || is(p, "ON") || is(p, "HAVING") || (is(p, "BY") && p > 0 && is(p - 1, "ORDER")))
        return true;
    if (close + 1 < n_ && (isComparison(close + 1) || isArithmetic(close + 1) || is(close + 1, "IS") ||
                           is(close + 1, "BETWEEN") || is(close + 1, "LIKE") || is(close + 1, "IN") ||
                           (is(close + 1, "NOT") && (is(close + 2, "LIKE") || is(close + 2, "IN") || is(close + 2, "BETWEEN"))) || is(close + 1, "COLLATE")))
        return true;
    auto inCall = [&](size_t paren) {
        return paren != kTop && paren > 0 && kindAt(paren - 1, K::Word) &&
               !(is(paren - 1, "IN") || is(paren - 1, "EXISTS") || is(paren - 1, "AS") ||
                 is(paren - 1, "OVER") || is(paren - 1, "INTO") || is(paren - 1, "FROM") || is(paren - 1, "JOIN"));
    };
    // An item of an IN list of values: IN ((SELECT ..), 5), and IN ((SELECT ..)) too, which the
    // engine would read as the first row alone; one row is the same answer either way.
    auto inValueList = [&](size_t paren) { return paren != kTop && paren > 0 && is(paren - 1, "IN"); };
    if (kindAt(p, K::OpenParen)) return inCall(p) || inValueList(p);
    if (!kindAt(p, K::Comma)) return false;
    if (parent_[p] != kTop && (inCall(parent_[p]) || inValueList(parent_[p]))) return true;
    // A comma of a select list: no clause of its select lies between the SELECT and it.
    const size_t s = ownSelect_[p];
    if (s == kTop) return false;
    for (size_t k = s + 1; k < p; ++k)
        if (t_[k].depth == t_[s].depth && (is(k, "FROM") || is(k, "WHERE") || is(k, "GROUP") || is(k, "HAVING") ||
                                           is(k, "ORDER") || is(k, "INTO")))
            return false;
    return true;
}

void Rewriter::scalarSubqueries(size_t b, size_t e) {
    static constexpr std::string_view kAggregates[] = {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX",
                                                       "STDEV", "STDEVP", "VAR", "VARP", "KX_SUM", "KX_AVG", "STRING_AGG"};
    for (size_t o = b; o + 1 < e; ++o) {
        if (!kindAt(o, K::OpenParen) || !is(o + 1, "SELECT") || !usedAsValue(o)) continue;
        const size_t s = o + 1, close = static_cast<size_t>(match_[o]);
        const int32_t d = t_[s].depth;
        size_t from = close;
        bool columns = false, rowsOfTheirOwn = is(s + 1, "DISTINCT") || is(s + 1, "TOP");
        for (size_t k = s + 1; k < close; ++k) {
            if (t_[k].depth != d) continue;
            if (kindAt(k, K::Comma) && from == close) columns = true;  // more than one column: the server refuses it
            if (is(k, "FROM") && from == close) from = k;
            if (is(k, "GROUP") || is(k, "HAVING") || is(k, "ORDER") || isSetOperator(k)) rowsOfTheirOwn = true;
        }
        if (columns) continue;
        for (size_t k = s + 1; k < from; ++k) rowsOfTheirOwn = rowsOfTheirOwn || is(k, "OVER");
        if (rowsOfTheirOwn) {
            // Groups, DISTINCT, TOP, a window or a UNION make the rows: the select as it stands
            // becomes a named query whose rows KX_SINGLE then takes.
            const std::string q = "KX_Q" + std::to_string(o);
            ed_.suffix[s - ed_.base] += "WITH " + q + "(KX_V) AS (";
            ed_.prefix[close - ed_.base] += ") SELECT KX_SINGLE(KX_V) FROM " + q;
            continue;
        }
        if (from == close) continue;  // no FROM: one row
        bool aggregate = false;
        for (size_t k = s + 1; k < from; ++k) {
            if (!kindAt(k, K::Word) || !kindAt(k + 1, K::OpenParen)) continue;
            const std::string u = upperAt(k);
            if (std::find(std::begin(kAggregates), std::end(kAggregates), u) == std::end(kAggregates)) continue;
            size_t owner = parent_[k];
            while (owner != kTop && !is(owner + 1, "SELECT")) owner = parent_[owner];
            if (owner == kTop || owner == o) aggregate = true;  // one row without GROUP BY
        }
        if (aggregate) continue;
        // The item without its alias.
        size_t ib = s + 1, ie = from;
        if (ie >= ib + 2 && is(ie - 2, "AS")) {
            ie -= 2;
        } else if (ie >= ib + 2 && (isNameAt(ie - 1) || kindAt(ie - 1, K::String)) && !kindAt(ie - 2, K::Dot) &&
                   !kindAt(ie - 2, K::Operator) && !is(ie - 2, "COLLATE")) {
            ie -= 1;
        } else if (ed_.aliasIs[std::min(ib + 1, e) - ed_.base]) {
            ib += 2;
        }
        if (ie <= ib) continue;
        ed_.prefix[ib - ed_.base].insert(0, "KX_SINGLE(");
        ed_.suffix[ie - ed_.base] += ")";
    }
}

}  // namespace kx::db::sqlite::tsql
