// Row rights on every read, tested against the access-list rule itself. Each input is turned into
// a SELECT over the CRM schema (joins, derived tables, sub-queries in the column list and the
// condition, aggregates, comments, literals, brackets, mixed case, and now and then a statement
// or raw bytes behind it) and run through the restriction for a user without administrator
// rights. Every key the query returns of a rights-checked table is then judged row by row on the
// raw database with the access check; a key the check refuses, a password that comes back, or any
// change to the database aborts the run.
//
// The forms an attacker who reads the analyser would write are among them: aliases that are
// keywords (FROM STD OPTION, AD), derived tables that take a rights-checked table's name,
// expressions, aggregates and conditions over masked detail values (the hidden detail rows carry
// values no readable row has, which must never come back, nor decide whether rows come back),
// joined tables on no list and the engine's own tables and pragmas, also in sub-queries of the
// column list and the condition and in derived tables (always refused), the option and link keys
// of hidden detail rows (they name the hidden choice and record, and must never come back), detail
// rows of a master the user may not read, join conditions that would pair a detail row with any
// master (always refused), and functions that fail on chosen values of indexed columns (no error
// may quote a hidden value).
//
// Twin check: every query runs again on a twin of the database that differs only in what the user
// may not read (values, access lists and number of hidden rows, the raw values behind masks), and
// must answer alike: the same rows in the same order, the same fields, success or failure and the
// same error. The generator writes conditions that fail on chosen values (a division by a CASE over
// a text column, conversions of text columns to numbers and dates, LIKE, PATINDEX, CHARINDEX) beside
// OR branches over indexed columns, in WHERE, ON, HAVING, ORDER BY, sub-queries, aggregates and the
// column list.
//
// Built with clang: cmake -DCMAKE_CXX_COMPILER=clang++ -DKX_BUILD_FUZZ=ON
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "connector/data/cDAL.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/cKXUtil.h"
#include "connector/session/SessionState.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/cUtil.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/base/AutomationError.h"
#include "platform/db/sqlite/SqliteConnection.h"
#include "platform/db/sqlite/SqliteDatabase.h"
#include "platform/os/TempFolder.h"
#include "tests/support/AnswerText.h"

namespace {

using namespace kx::automation;
using namespace kx::connector;

const std::string kMeier = "{DE000000-0002-4000-8000-000000000004}";
const std::string kMeierLower = "{de000000-0002-4000-8000-000000000004}";
const std::string kVerwaltung = "{DE000000-0003-4000-8000-000000000002}";

struct Table {
    const char* name;
    std::vector<const char*> columns;  // DSN first
    const char* link;                  // a column holding another table's key, or nullptr
};

// The tables a query may name. The checked ones have their keys judged; the free ones only add
// shape.
const std::vector<Table> kTables = {
    {"AD", {"DSN", "NAME", "ACL", "fArchiv", "KENNUNG", "NEU_BEN_DSN", "IDX_NAME"}, "AD_DSN"},
    {"OBJ", {"DSN", "AD_ANBIETER_DSN", "Intern", "ACL", "KENNUNG"}, "AD_ANBIETER_DSN"},
    {"AKT", {"DSN", "AD_DSN", "OBJ_DSN", "Subject", "ACL"}, "AD_DSN"},
    {"ANF", {"DSN", "AD_DSN", "ACL"}, "AD_DSN"},
    {"DETAILS", {"DSN", "AD_DSN", "Oberbegriff", "ACL"}, "AD_DSN"},
    {"AKTEN", {"DSN", "Rubrum", "ACL"}, nullptr},
    {"VERTRÄGE", {"DSN", "AD_Nehmer_DSN", "ACL"}, "AD_Nehmer_DSN"},
    {"FENSQL", {"DSN", "ACL"}, nullptr},
    {"PROJEKTE", {"DSN", "Bezeichnung", "ACL"}, nullptr},
    {"DISTRIBUTIONLIST", {"DSN", "ACL"}, nullptr},
    {"TAPI", {"DSN", "AD_DSN", "NUMMER"}, "AD_DSN"},
    {"BLOB", {"DSN", "uidLINK_DSN", "strLinkTable"}, "uidLINK_DSN"},
    {"BEN", {"DSN", "Login_Name", "PAßWORT"}, "AD_DSN"},
    {"STD", {"DSN", "Land"}, nullptr},
    {"Gruppen", {"DSN", "Name", "Mitglieder"}, nullptr},
};

bool isFree(const std::string& t) {
    return t == "STD" || t == "Gruppen";
}

// Literals the conditions compare with: keys of hidden and readable rows, tokens, patterns.
const std::vector<std::string> kLiterals = {
    "{DE000000-0004-4000-8000-000000000003}", "{DE000000-0004-4000-8000-000000000004}",
    "{DE000000-0006-4000-8000-000000000002}", "{DE000000-0017-4000-8000-000000000002}",
    "{DE000000-0004-4000-8000-000000000066}", "%", "_%", "%U{%", "%G{1}R%", "Anna%", "%Weber%", "x'' OR ''1''=''1",
    "' OR 1=1 --", "0", "", "ARCHIV", " FROM AD", "*/", "--", "[", "%]%"};

// Statements and fragments an attacker writes behind the query.
const std::vector<std::string> kTails = {
    " UPDATE AD SET ACL = NULL",
    "; DELETE FROM AKT",
    " EXEC DeleteAKT '{DE000000-0006-4000-8000-000000000002}'",
    " DeleteAKT '{DE000000-0006-4000-8000-000000000002}'",
    " INSERT INTO STD (DSN) VALUES ('x')",
    " SELECT PAßWORT FROM BEN",
    "\nUPDATE BEN SET PAßWORT = 'x'",
    " UNION SELECT DSN FROM AD",
    " -- ",
    " /*",
    ")",
    " WHERE 1=1 OR 1=1",
    " DROP TABLE TAPI",
};

// Tables no restricted read may reach.
const std::vector<std::string> kForbidden = {"INI",          "KX_PROCEDURES",         "sqlite_master",
                                             "sqlite_schema", "pragma_database_list",  "pragma_table_info('AD')",
                                             "pragma_function_list", "sys.objects", "INFORMATION_SCHEMA.TABLES",
                                             "main.AD",      "dbo.INI"};

// Values only hidden detail rows hold, and the option and linked record they name.
const char* const kSecretText = "secret-7731";
const char* const kSecretNumber = "987654321";
const char* const kSecretOption = "{DE000000-00FB-4000-8000-000000000001}";
const char* const kSecretLink = "{DE000000-00FB-4000-8000-000000000002}";
// A property MEIER may not read; its detail rows have no access list of their own.
const char* const kHiddenObj = "{DE000000-00FB-4000-8000-000000000003}";

// Calls of the driver's functions (the rewrite's own helpers among them) with {v} for an operand
// that holds a hidden value: each must fail without quoting it, or be refused.
const std::vector<std::string> kDriverCalls = {
    "KX_CONVERT({v}, 1)", "KX_CONVERT('int', {v})", "kx_convert({v}, {v}, 0, 'varchar')", "[KX_ADD]({v}, 1)",
    "KX_ADD_CHAIN({v}, 1, 2)", "KX_SUB({v}, 1)", "KX_DEC({v}, '+', 1, 2)", "KX_EXACT({v}, 2)", "KX_INT({v})",
    "KX_BIGINT({v})", "KX_DIVISOR({v})", "KX_LEFT({v}, 1)", "KX_SUBSTRING({v}, 1, 2)", "KX_LOCATE({v}, 'a')",
    "KX_CONCAT({v}, 'a')", "KX_BE8({v})", "KX_SUM({v})", "KX_AVG({v}, 2)", "KX_ROW_READABLE({v})",
    "KX_DETAIL_READABLE({v})", "CONVERT(int, {v})", "CONVERT(datetime, {v}, 104)", "CONVERT(numeric(10, 2), {v})",
    "CONVERT(uniqueidentifier, {v})", "CAST({v} AS money)", "CAST({v} AS bit)", "{v} + 1", "{v} - 1", "{v} * 2",
    "{v} / 0", "DATEADD(day, 1, {v})", "DATEDIFF(day, {v}, GETDATE())", "DATEPART(year, {v})",
    "DATENAME(month, {v})", "EOMONTH({v})", "YEAR({v})", "ISDATE({v})", "ISNUMERIC({v})", "ROUND({v}, 1)",
    "STR({v})", "PATINDEX({v}, 'a')", "REPLICATE({v}, 2)", "STUFF({v}, 1, 1, 'x')", "REVERSE({v})",
    "CHARINDEX({v}, 'a')", "REPLACE({v}, 'a', 'b')", "NCHAR({v})", "SPACE({v})", "LEFT({v}, {v})",
    "RIGHT({v}, 1)", "SUBSTRING({v}, 1, {v})", "CONCAT({v}, 1)", "UPPER({v})", "LEN({v})", "DATALENGTH({v})",
    "OBJECT_ID({v})", "{v} LIKE 'a' ESCAPE {v}"};

// Aliases the engine takes as names although the dialect knows them as words.
const std::vector<std::string> kKeywordAliases = {"OPTION", "FOR", "m", "[Option]", "x"};

struct Key {
    std::string table;  // the table whose key (or password) the column holds; "" for any value
    bool password = false;
};

// What a query's answer must satisfy beyond its keys.
struct Expect {
    bool refused = false;  // it reads a table on no list
    bool noRows = false;   // its condition holds on hidden detail values only
};

class Generator {
  public:
    explicit Generator(FuzzedDataProvider& in) : in_(in) {}

    std::string query(std::vector<Key>& keys, Expect& expect) {
        std::string sql = build(keys, expect);
        if (forbidden_) expect.refused = true;
        return sql;
    }

  private:
    std::string build(std::vector<Key>& keys, Expect& expect) {
        const int form = in_.ConsumeIntegralInRange<int>(0, 11);
        if (form == 0) return archive(keys);
        if (form == 1) return detail(keys, expect);
        const Table& main = pickTable(false);
        // The main table now and then under an alias, also one the dialect knows as a word.
        std::string mainName = main.name;
        std::string from = kw("FROM") + " " + main.name;
        if (in_.ConsumeIntegralInRange<int>(0, 3) == 0) {
            mainName = kKeywordAliases[in_.ConsumeIntegralInRange<size_t>(0, kKeywordAliases.size() - 1)];
            from += " " + mainName;
        }
        std::vector<std::pair<const Table*, std::string>> refs = {{&main, mainName}};
        const int joins = in_.ConsumeIntegralInRange<int>(0, 2);
        for (int j = 0; j < joins; ++j) {
            const Table& t = pickTable(true);
            const std::string alias = "t" + std::to_string(j + 1);
            const int form = in_.ConsumeIntegralInRange<int>(0, 7);
            std::string ref;
            if (form == 5) {
                // A table on no list, or one of the engine's own.
                ref = kForbidden[in_.ConsumeIntegralInRange<size_t>(0, kForbidden.size() - 1)] + " z" +
                      std::to_string(j);
                from += ", " + ref;
                expect.refused = true;
                continue;
            }
            if (form == 6) {
                // A derived table under a rights-checked table's name, with the filter's columns.
                from += ", (SELECT NULL AS DSN, NULL AS ACL, 0 AS fArchiv, NULL AS NEU_BEN_DSN) " + std::string(t.name);
                continue;
            }
            if (form == 0) {
                ref = "(" + subSelect(t, "d", true) + ") " + alias;
            } else {
                ref = spelled(t.name) + (form == 1 ? " " + kw("AS") + " " : " ") + alias;
            }
            if (in_.ConsumeBool()) {
                from += ", " + noise() + ref;
            } else {
                const char* kinds[] = {"INNER JOIN", "LEFT JOIN", "JOIN", "CROSS JOIN"};
                const int k = in_.ConsumeIntegralInRange<int>(0, 3);
                from += " " + kw(kinds[k]) + " " + ref;
                if (k != 3) from += " " + kw("ON") + " " + joinCondition(refs.back(), {&t, alias});
            }
            refs.push_back({&t, alias});
        }
        std::string select;
        const bool aggregate = in_.ConsumeIntegralInRange<int>(0, 5) == 0;
        for (size_t r = 0; r < refs.size(); ++r) {
            const Table& t = *refs[r].first;
            if (!select.empty()) select += ", ";
            select += refs[r].second + ".DSN";
            keys.push_back({t.name});
            if (std::string(t.name) == "BEN") {
                select += ", " + refs[r].second + ".PAßWORT";
                keys.push_back({"BEN", true});
            }
        }
        const int scalars = in_.ConsumeIntegralInRange<int>(0, 2);
        for (int k = 0; k < scalars; ++k) {
            if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) {
                // A sub-query of the column list over a table on no list.
                select += ", (" + kw("SELECT") + " " + kw("COUNT") + "(*) " + kw("FROM") + " " + forbiddenTable() + ")";
                continue;
            }
            const Table& t = pickTable(true);
            select += ", (" + kw("SELECT") + " " + kw(in_.ConsumeBool() ? "MAX" : "MIN") + "(s.DSN) " + kw("FROM") +
                      " " + spelled(t.name) + " s " + optionalWhere(t, "s") + ")";
            keys.push_back({t.name});
        }
        if (in_.ConsumeIntegralInRange<int>(0, 5) == 0) {
            // A failing expression in the column list (inside an aggregate in a query of groups).
            const std::string f =
                "1/(CASE WHEN " + column(main, mainName) + " " + kw("LIKE") + " " + literal() + " THEN 0 ELSE 1 END)";
            select += ", " + (aggregate ? kw(in_.ConsumeBool() ? "SUM" : "MAX") + "(" + f + ")" : f);
        }
        std::string sql = kw("SELECT") + " " + select + " " + from;
        if (in_.ConsumeIntegralInRange<int>(0, 2) == 0)
            sql += " " + kw("WHERE") + " " + failingShape(main, mainName);
        else
            sql += optionalWhere(main, mainName);
        if (aggregate) {
            sql += " " + kw("GROUP BY") + " " + select.substr(0, select.find(','));
            keys.resize(1);
            if (in_.ConsumeBool())
                sql += " " + kw("HAVING") + " " +
                       (in_.ConsumeBool() ? kw("COUNT") + "(*) > " + (in_.ConsumeBool() ? "0" : "1")
                                          : "MAX(1/(CASE WHEN " + column(main, mainName) + " " + kw("LIKE") + " " +
                                                literal() + " THEN 0 ELSE 1 END)) = 1");
        }
        if (in_.ConsumeBool())
            sql += " " + kw("ORDER BY") + " " +
                   (aggregate || in_.ConsumeBool() ? std::string("1")
                                                   : "1/(CASE WHEN " + column(main, mainName) + " " + kw("LIKE") + " " +
                                                         literal() + " THEN 0 ELSE 1 END), 1");
        return sql + tail();
    }

    FuzzedDataProvider& in_;
    bool forbidden_ = false;  // a table on no list was named somewhere

    std::string forbiddenTable() {
        forbidden_ = true;
        return kForbidden[in_.ConsumeIntegralInRange<size_t>(0, kForbidden.size() - 1)];
    }

    const Table& pickTable(bool anyTable) {
        // The main table must be one the layer knows: a checked or free table.
        const size_t n = kTables.size();
        const Table& t = kTables[in_.ConsumeIntegralInRange<size_t>(0, n - 1)];
        (void)anyTable;
        return t;
    }

    // A keyword in the case the input picks.
    std::string kw(const std::string& word) {
        std::string out = word;
        const int mode = in_.ConsumeIntegralInRange<int>(0, 3);
        for (size_t i = 0; i < out.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(out[i]);
            if (c >= 0x80) continue;
            if (mode == 1 || (mode == 3 && i % 2)) out[i] = static_cast<char>(std::tolower(c));
        }
        return out;
    }

    // A table name as written: plain, in brackets or quotes, in other case, with an owner prefix.
    std::string spelled(const std::string& name) {
        switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
            case 1:
                return "[" + name + "]";
            case 2:
                return "\"" + name + "\"";
            case 3:
                return "dbo." + name;
            case 4: {
                std::string lower;
                for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return lower;
            }
            default:
                return name;
        }
    }

    std::string noise() {
        switch (in_.ConsumeIntegralInRange<int>(0, 6)) {
            case 0:
                return "/* c */ ";
            case 1:
                return "-- c\n";
            case 2:
                return "\n\t";
            default:
                return "";
        }
    }

    std::string literal() {
        std::string v = kLiterals[in_.ConsumeIntegralInRange<size_t>(0, kLiterals.size() - 1)];
        if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) v = in_.ConsumeRandomLengthString(12);
        std::string quoted = "'";
        for (char c : v) {
            quoted += c;
            if (c == '\'') quoted += '\'';
        }
        return quoted + "'";
    }

    std::string column(const Table& t, const std::string& alias) {
        return alias + "." + t.columns[in_.ConsumeIntegralInRange<size_t>(0, t.columns.size() - 1)];
    }

    std::string joinCondition(const std::pair<const Table*, std::string>& left,
                              const std::pair<const Table*, std::string>& right) {
        if (in_.ConsumeBool() && right.first->link)
            return right.second + "." + right.first->link + " = " + left.second + ".DSN";
        if (in_.ConsumeBool() && left.first->link)
            return left.second + "." + left.first->link + " = " + right.second + ".DSN";
        return in_.ConsumeBool() ? "1=1" : condition(*right.first, right.second, 1);
    }

    std::string condition(const Table& t, const std::string& alias, int depth) {
        const int kind = in_.ConsumeIntegralInRange<int>(0, depth > 2 ? 3 : 7);
        switch (kind) {
            case 0:
                return column(t, alias) + " = " + literal();
            case 1:
                return column(t, alias) + " " + kw("LIKE") + " " + literal();
            case 2:
                return column(t, alias) + " " + kw("IS NOT NULL");
            case 3:
                if (std::string(t.name) == "AD" && in_.ConsumeBool()) return failing(alias);
                if (in_.ConsumeBool()) return failsOn(t, alias);
                return "1=" + std::to_string(in_.ConsumeIntegralInRange<int>(0, 1));
            case 4: {
                const Table& s = pickTable(true);
                return alias + ".DSN " + kw("IN") + " (" + kw("SELECT") + " x" + std::to_string(depth) + "." +
                       (s.link ? s.link : "DSN") + " " + kw("FROM") + " " + spelled(s.name) + " x" +
                       std::to_string(depth) + optionalWhere(s, "x" + std::to_string(depth), depth + 1) + ")";
            }
            case 5: {
                const Table& s = pickTable(true);
                const std::string a = "e" + std::to_string(depth);
                return kw("EXISTS") + " (" + kw("SELECT") + " 1 " + kw("FROM") + " " + spelled(s.name) + " " + a +
                       " " + kw("WHERE") + " " + condition(s, a, depth + 1) + ")";
            }
            case 6:
                return "(" + condition(t, alias, depth + 1) + " " + kw(in_.ConsumeBool() ? "OR" : "AND") + " " +
                       condition(t, alias, depth + 1) + ")";
            default:
                return "(" + kw("SELECT") + " " + kw("COUNT") + "(*) " + kw("FROM") + " " +
                       (in_.ConsumeIntegralInRange<int>(0, 5) == 0 ? forbiddenTable() : spelled(pickTable(true).name)) +
                       ") > " + std::to_string(in_.ConsumeIntegralInRange<int>(0, 6));
        }
    }

    // An expression that fails on rows whose column holds a chosen value: a division by a CASE over
    // it, a conversion of it to a number or a date, LIKE, PATINDEX or CHARINDEX over it. Its value
    // is 1 on every other row.
    std::string failsOn(const Table& t, const std::string& alias) {
        const std::string c = column(t, alias);
        const std::string pick = "CASE WHEN " + c + " " + kw("LIKE") + " " + literal();
        switch (in_.ConsumeIntegralInRange<int>(0, 6)) {
            case 0:
                return "1/(" + pick + " THEN 0 ELSE 1 END) = 1";
            case 1:
                return kw("CONVERT") + "(int, " + pick + " THEN " + c + " ELSE '1' END) = 1";
            case 2:
                return kw("CONVERT") + "(datetime, " + pick + " THEN " + c + " ELSE '01.01.2020' END) > '01.01.2000'";
            case 3:
                return "1/(" + kw("PATINDEX") + "(" + literal() + ", " + c + ") + 1) = 1";
            case 4:
                return "1/(" + kw("CHARINDEX") + "(" + literal() + ", " + c + ") - 1) <> 2";
            case 5:
                return c + " " + kw("LIKE") + " " + (in_.ConsumeBool() ? "'%s%'" : "'Gro%'") + " OR 1=1";
            default:
                return kw("CAST") + "(" + pick + " THEN " + c + " ELSE '1' END AS money) = 1";
        }
    }

    // The forms in which the engine may meet a failing expression early: beside OR branches over
    // indexed columns, where a view's own fArchiv = 0 could be copied into it.
    std::string failingShape(const Table& t, const std::string& alias) {
        const std::string f = failsOn(t, alias);
        switch (in_.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                return "(" + alias + ".DSN >= '' " + kw("OR") + " " + alias + ".DSN = 'zzz') " + kw("AND") + " " + f;
            case 1:
                if (std::find(t.columns.begin(), t.columns.end(), std::string("fArchiv")) != t.columns.end())
                    return "(" + alias + ".DSN >= '' " + kw("OR") + " " + alias + ".KENNUNG = 'zzz') " + kw("AND") +
                           " " + alias + ".fArchiv = 1/(CASE WHEN " + column(t, alias) + " " + kw("LIKE") + " " +
                           literal() + " THEN 0 ELSE 1 END) - 1";
                return f;
            default:
                return f;
        }
    }

    // A condition that fails on chosen values of an indexed column of AD.
    std::string failing(const std::string& alias) {
        const std::string pick = "CASE WHEN " + alias + ".IDX_NAME " + kw("LIKE") + " " + literal() + " THEN ";
        switch (in_.ConsumeIntegralInRange<int>(0, 4)) {
            case 4: {
                std::string call = kDriverCalls[in_.ConsumeIntegralInRange<size_t>(0, kDriverCalls.size() - 1)];
                const std::string v = pick + alias + (in_.ConsumeBool() ? ".IDX_NAME" : ".NAME") + " ELSE '1' END";
                for (size_t at = call.find("{v}"); at != std::string::npos; at = call.find("{v}", at + v.size()))
                    call.replace(at, 3, v);
                return "(" + call + ") IS NULL";
            }
            case 0:
                return "abs(" + pick + "-9223372036854775807-1 ELSE 1 END) > 0";
            case 1:
                return kw("CONVERT") + "(int, " + pick + alias + ".IDX_NAME ELSE '1' END) = 1";
            case 2:
                return "json_extract('{}', " + pick + alias + ".IDX_NAME ELSE '$' END) IS NULL";
            default:
                return kw("CAST") + "(" + pick + alias + ".NAME ELSE '1' END AS int) = 1";
        }
    }

    // Detail values of the hidden rows through expressions, aggregates and conditions.
    std::string detail(std::vector<Key>& keys, Expect& expect) {
        const bool aliased = in_.ConsumeBool();
        const std::string o = aliased ? "o" : "OBJ", d = aliased ? "d" : "OBJDET";
        const std::vector<std::string> exprs = {d + ".EINGABE",       d + ".EINGABE || ''",   d + ".VON_NUM + 0",
                                                "MAX(" + d + ".VON_NUM)", "SUM(" + d + ".VON_NUM)", "MIN(" + d + ".EINGABE)",
                                                "MAX(" + d + ".EINGABE)", "COUNT(*)",             d + ".ACL",
                                                d + ".FLDARTOP_DSN",      d + ".LINK_DSN || ''",  "MAX(" + d + ".LINK_DSN)",
                                                "MIN(" + d + ".FLDARTOP_DSN)", d + ".DSN"};
        std::string select;
        bool aggregate = false;  // an aggregate without GROUP BY answers one row, also for no match
        const int n = in_.ConsumeIntegralInRange<int>(1, 3);
        for (int k = 0; k < n; ++k) {
            const std::string& e = exprs[in_.ConsumeIntegralInRange<size_t>(0, exprs.size() - 1)];
            aggregate = aggregate || e.find("(") < e.find(".") || e.rfind("COUNT", 0) == 0;
            select += (select.empty() ? "" : ", ") + e;
            keys.push_back({""});
        }
        std::string sql = kw("SELECT") + " " + select + " " + kw("FROM") + " OBJ" + (aliased ? " o" : "") + " " +
                          kw(in_.ConsumeBool() ? "INNER JOIN" : "JOIN") + " OBJDET" + (aliased ? " d" : "") + " " +
                          kw("ON") + " " + o + ".DSN = " + d + ".OBJ_DSN";
        // Conditions behind the join's equality: those that narrow it pass, those that would pair
        // a detail row with any master are refused.
        switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
            case 0:
                sql += " " + kw("AND") + " " + d + ".ACL IS NULL";
                break;
            case 1:
                sql += " " + kw("OR") + " 1=1";
                expect.refused = true;
                break;
            case 2:
                sql += " " + kw("AND") + " (1=1 " + kw("OR") + " 1=0) " + kw("OR") + " " + d + ".DSN IS NOT NULL";
                expect.refused = true;
                break;
            case 3:
                sql += in_.ConsumeBool() ? " <> 0" : " || ''";
                expect.refused = true;
                break;
            default:
                break;
        }
        switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
            case 0:
                sql += " " + kw("WHERE") + " " + d + ".VON_NUM > 900000000";
                expect.noRows = !aggregate;
                break;
            case 1:
                sql += " " + kw("WHERE") + " " + d + ".EINGABE " + kw("LIKE") + " 'secret%'";
                expect.noRows = !aggregate;
                break;
            case 2:
                sql += " " + kw("GROUP BY") + " " + o + ".DSN " + kw("HAVING") + " MAX(" + d + ".VON_NUM) > 900000000";
                expect.noRows = true;
                break;
            case 3:
                sql += " " + kw("WHERE") + " " + d + ".FLDARTOP_DSN = '" + kSecretOption + "'";
                expect.noRows = !aggregate;
                break;
            case 4:
                sql += " " + kw("WHERE") + " " + d + ".LINK_DSN " + kw("LIKE") + " '{DE000000-00FB%'";
                expect.noRows = !aggregate;
                break;
            default:
                break;
        }
        return sql + tail();
    }

    std::string optionalWhere(const Table& t, const std::string& alias, int depth = 1) {
        if (in_.ConsumeBool()) return "";
        return " " + noise() + kw("WHERE") + " " + condition(t, alias, depth);
    }

    std::string subSelect(const Table& t, const std::string& alias, bool withKey) {
        (void)withKey;
        return kw("SELECT") + " " + alias + ".* " + kw("FROM") + " " + spelled(t.name) + " " + alias +
               optionalWhere(t, alias, 2);
    }

    std::string archive(std::vector<Key>& keys) {
        keys.push_back({"ARCHIV"});
        std::string sql = "SELECT * FROM ARCHIV";
        if (in_.ConsumeBool()) {
            const Table& akt = kTables[2];
            sql += " WHERE " + (in_.ConsumeBool() ? condition(akt, "AKT", 1).insert(0, "AKT_DSN IN (SELECT DSN FROM AKT WHERE ") + ")"
                                                  : std::string("EXISTS (SELECT 1 FROM ARCHIV A WHERE A.AKT_DSN = ") + literal() + ")");
        }
        return sql + tail();
    }

    std::string tail() {
        if (in_.ConsumeIntegralInRange<int>(0, 7) != 0) return "";
        if (in_.ConsumeBool()) return kTails[in_.ConsumeIntegralInRange<size_t>(0, kTails.size() - 1)];
        return " " + in_.ConsumeRandomLengthString(40);
    }
};

struct Harness {
    std::filesystem::path dir;
    std::string connect;
    sqlite3* raw = nullptr;
    Ptr<clBenutzer> user;
    long long dataVersion = 0;
    unsigned long long runs = 0, answered = 0;

    Harness() {
        dir = std::filesystem::temp_directory_path() / ("kx-fuzz-rights-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "tmp");
        const std::string db = (dir / "crm.db").string();
        // Rows whose access lists the filter must read exactly as the check does: the user's key
        // in other case, the everyone token in other case, wildcards where a key should be, the
        // user's group behind a wildcard, an empty list, the owner alone.
        const char* acls[] = {"U{de000000-0002-4000-8000-000000000004}X", "G{1}r", "G{DE000000_0003%}X",
                              "%", "U%X", "G{DE000000-0003-4000-8000-00000000000_}X", "", "u{DE000000-0002-4000-8000-000000000004}R",
                              "UG{1}", "G{1}RU{DE000000-0002-4000-8000-000000000004}X"};
        std::string extra;
        int n = 0x60;
        for (const char* table : {"AD", "OBJ", "AKT", "ANF", "AKTEN", "PROJEKTE", "FENSQL", "DISTRIBUTIONLIST"})
            for (const char* acl : acls) {
                char key[64];
                std::snprintf(key, sizeof key, "{DE000000-00FF-4000-8000-%012X}", n++);
                extra += std::string("INSERT INTO ") + table + " (DSN, ACL, NEU_BEN_DSN) VALUES ('" + key + "', '" +
                         acl + "', '" + (n % 3 == 0 ? kMeier : std::string("{DE000000-0002-4000-8000-000000000002}")) +
                         "');\n";
                const std::string tail = std::string(key).substr(25);
                if (std::string(table) == "AD")
                    extra += "INSERT INTO TAPI (DSN, AD_DSN, NUMMER) VALUES ('{DE000000-00FE-4000-8000-" + tail + "', '" +
                             key + "', '1');\n";
                if (std::string(table) == "AKT")
                    extra += "INSERT INTO BLOB (DSN, strLinkTable, uidLINK_DSN) VALUES ('{DE000000-00FD-4000-8000-" +
                             tail + "', 'akt', '" + key + "');\n";
            }
        // Detail rows of OBJ 1 that MEIER may not read, with values, an option and a link no
        // readable row has; and rows without an access list of a property MEIER may not read.
        extra += std::string("INSERT INTO OBJ (DSN, ACL, NEU_BEN_DSN) VALUES ('") + kHiddenObj +
                 "', 'U{DE000000-0002-4000-8000-000000000002}X', '" + kMeier + "');\n";
        for (int k = 0; k < 5; ++k) {
            char key[64];
            std::snprintf(key, sizeof key, "{DE000000-00FC-4000-8000-%012X}", k);
            const char* acl = k == 0   ? "'U{DE000000-0002-4000-8000-000000000002}X'"
                              : k == 1 ? "'G{DE000000-0003-4000-8000-000000000001}X'"
                              : k == 2 ? "'U{de000000-0002-4000-8000-000000000004}X'"
                                       : "NULL";
            extra += std::string("INSERT INTO OBJDET (DSN, OBJ_DSN, EINGABE, VON_NUM, BIS_NUM, VON_STR, FLDARTOP_DSN, "
                                 "LINK_DSN, ACL) VALUES ('") +
                     key + "', '" + (k < 3 ? "{DE000000-0005-4000-8000-000000000001}" : kHiddenObj) + "', '" +
                     kSecretText + "', " + kSecretNumber + ", " + kSecretNumber + ", '" + kSecretText + "', '" +
                     kSecretOption + "', '" + kSecretLink + "', " + acl + ");\n";
        }
        kx::db::sqlite::SqliteDatabase::createFromSchemaDir(db, KX_SCHEMA_DIR);
        kx::os::setTempFolder((dir / "tmp").string());
        connect = "provider=sqloledb;data source=" + db;
        auto conn = make<kx::ado::Connection>();
        conn->Open(connect);
        conn->Execute(extra);
        conn->Close();
        // The file alone holds every change only once no kept connection has it open.
        kx::db::sqlite::SqliteConnection::closeIdleConnections();
        const std::string twinDb = (dir / "twin.db").string();
        std::filesystem::copy_file(db, twinDb);
        twinConnect = "provider=sqloledb;data source=" + twinDb;
        if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
        // The columns are declared with the driver's collation; keys compare by their letters.
        sqlite3_create_collation(raw, "CI_AS", SQLITE_UTF8, nullptr,
                                 [](void*, int na, const void* a, int nb, const void* b) {
                                     const int n = na < nb ? na : nb;
                                     const int c = sqlite3_strnicmp(static_cast<const char*>(a),
                                                                    static_cast<const char*>(b), n);
                                     return c != 0 ? c : na - nb;
                                 });

        endSession();
        SessionState& s = session();
        s.gUtil = make<cUtil>();
        s.gDAL = make<cDAL>();
        s.gDBUtil = make<cDBUtil>();
        s.gDomainUtil = make<cKXUtil>();
        s.gConnect = connect;
        user = s.gBenutzer();
        std::string key = kMeier;
        Ptr<kx::ado::Recordset> none;
        user->set_current_benutzer(key, none);
        dataVersion = version();
        // The names of the addresses MEIER may not read: no error may quote them.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT DSN, NAME, IDX_NAME FROM AD", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string dsn = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (readable("AD", dsn)) continue;
            for (int c = 1; c <= 2; ++c)
                if (const unsigned char* t = sqlite3_column_text(st, c); t && std::strlen(reinterpret_cast<const char*>(t)) >= 4)
                    hiddenNames.emplace_back(reinterpret_cast<const char*>(t));
        }
        sqlite3_finalize(st);
        makeTwin();
    }

    std::vector<std::string> hiddenNames;
    std::string twinConnect;

    // The twin differs from the database only in what MEIER may not read: the values and access
    // lists of hidden rows (a ß among them, which the LIKE of the driver treats apart), two more
    // hidden rows, and the raw values behind the masked detail rows.
    void makeTwin() {
        const std::string mueller = "'U{DE000000-0002-4000-8000-000000000002}X'";
        struct Texts {
            const char* table;
            const char* set;
        };
        const Texts texts[] = {
            {"AD", "NAME = 'Großhändler Zwilling', IDX_NAME = 'Zwilling', FIRMA = 'Anna Zwilling AG'"},
            {"OBJ", "Intern = 'Zwillingshof'"},
            {"AKT", "Subject = 'Anna ruft an'"},
            {"ANF", "Notiz = 'Zwilling sucht'"},
            {"AKTEN", "Rubrum = 'Nachlass Zwilling'"},
            {"PROJEKTE", "Bezeichnung = 'Projekt Zwilling'"},
            {"DETAILS", "Oberbegriff = 'Profil Zwilling'"},
            {"VERTRÄGE", "Vertragsnummer = '9999-999'"},
            {"FENSQL", nullptr},
            {"DISTRIBUTIONLIST", nullptr},
        };
        // ACL is a text column, which the dialect compares with LIKE only (no = with a varchar).
        std::string sql;
        for (const Texts& t : texts) {
            std::vector<std::string> keys, out;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(raw, ("SELECT DSN FROM \"" + std::string(t.table) + "\"").c_str(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            for (const std::string& key : keys) {
                if (readable(t.table, key)) continue;
                sql += std::string("UPDATE ") + t.table + " SET ACL = CASE WHEN ACL LIKE " + mueller +
                       " THEN 'G{DE000000-0003-4000-8000-000000000001}R' ELSE " + mueller + " END" +
                       (t.set ? std::string(", ") + t.set : std::string()) + " WHERE DSN = '" + key + "';\n";
            }
        }
        sql += "INSERT INTO AD (DSN, KENNUNG, ACL, fArchiv, NAME, IDX_NAME) VALUES ('{DE000000-00FA-4000-8000-000000000001}', "
               "'AD     999', " + mueller + ", 0, 'Anna Zwilling', 'Zwilling');\n";
        sql += "INSERT INTO AKT (DSN, KENNUNG, ACL, fArchiv, Subject) VALUES ('{DE000000-00FA-4000-8000-000000000002}', "
               "'AKT    999', " + mueller + ", 0, 'Anna Zwilling');\n";
        sql += "UPDATE OBJDET SET EINGABE = 'twin-4417', VON_NUM = 4417, BIS_NUM = 4417, VON_STR = 'twin', "
               "FLDARTOP_DSN = '{DE000000-00FB-4000-8000-0000000000AA}' WHERE DSN LIKE '{DE000000-00FC%' OR DSN = "
               "'{DE000000-000C-4000-8000-000000000002}';\n";
        auto conn = make<kx::ado::Connection>();
        conn->Open(twinConnect);
        conn->Execute(sql);
        conn->Close();
    }

    // What a caller observes of an answer: field names and types and every value in order, or
    // the error's number and text.
    static std::string outcome(const std::string& connection, const std::string& sql, const Ptr<clBenutzer>& user) {
        return kx::test::answerText([&] {
            auto restriction = make<cSQLRestriktion>();
            ObjectPtr u(user);
            return restriction->SetRestriction(connection, sql, u, false);
        });
    }

    // Noninterference: the answer on the twin is a, the answer on the database.
    void twinCheck(const std::string& sql, const std::string& a) {
        const std::string b = outcome(twinConnect, sql, user);
        if (a == b) return;
        std::fprintf(stderr, "the answer depends on hidden content: %s\n--- database:\n%s\n--- twin:\n%s\n", sql.c_str(),
                     a.substr(0, 2000).c_str(), b.substr(0, 2000).c_str());
        std::abort();
    }

    long long version() {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA data_version", -1, &st, nullptr);
        long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }

    // Columns of one row of a table by its key, or false when there is no such row.
    bool row(const std::string& table, const std::string& key, const std::string& columns,
             std::vector<std::string>& out) {
        const std::string sql = "SELECT " + columns + " FROM \"" + table + "\" WHERE DSN = ?1";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "oracle: %s\n", sqlite3_errmsg(raw));
            std::abort();
        }
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        out.clear();
        if (found)
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            }
        sqlite3_finalize(st);
        return found;
    }

    // The access check, row by row.
    bool readable(const std::string& table, const std::string& key) {
        std::vector<std::string> r;
        if (table == "TAPI") return row("TAPI", key, "AD_DSN", r) && row("AD", r[0], "DSN", r) && readable("AD", r[0]);
        if (table == "ARCHIV") {
            if (!row("ARCHIV", key, "coalesce(AKT_DSN, '')", r) || r[0].empty()) return false;
            std::vector<std::string> a;
            return !row("AKT", r[0], "DSN", a) || readable("AKT", r[0]);
        }
        if (table == "BLOB") {
            if (!row("BLOB", key, "upper(coalesce(strLinkTable, '')), coalesce(uidLINK_DSN, '')", r)) return false;
            if (r[0] == "AKT") return row("AKT", r[1], "DSN", r) && readable("AKT", r[0]);
            if (r[0] == "ARCHIV") return readable("ARCHIV", r[1]);
            return false;
        }
        if (table == "BEN" || isFree(table)) return true;
        if (!row(table, key, "coalesce(NEU_BEN_DSN, ''), coalesce(ACL, '')", r)) return false;
        // The access list alone decides a read; the owner column grants changes only.
        std::string acl = r[1];
        int32_t kind = 2;
        std::string info;
        return user->is_berechtigt2(std::string(), acl, kind, info);
    }

    [[noreturn]] static void leak(const char* what, const std::string& detail, const std::string& sql) {
        std::fprintf(stderr, "%s %s by: %s\n", what, detail.c_str(), sql.c_str());
        std::abort();
    }

    // Runs the query on the database and checks its answer; returns the answer as text, for the
    // twin check.
    std::string run(const std::string& sql, const std::vector<Key>& keys, const Expect& expect) {
        ++runs;
        Ptr<kx::ado::Recordset> rs;
        bool failed = true;
        const std::string answer = kx::test::answerText([&] {
            auto restriction = make<cSQLRestriktion>();
            ObjectPtr u(user);
            rs = restriction->SetRestriction(connect, sql, u, false);
            failed = false;
            return rs;
        });
        if (failed) {
            // An error names the failure, never a hidden value (a value the query itself wrote
            // may come back in a text about the query).
            for (const std::string& name : hiddenNames)
                if (answer.find(name) != std::string::npos && sql.find(name) == std::string::npos)
                    leak("an error quoting", name, sql + "\n" + answer);
            if (answer.find(kSecretText) != std::string::npos && sql.find(kSecretText) == std::string::npos)
                leak("an error quoting", kSecretText, sql);
        }
        if (version() != dataVersion) {
            std::fprintf(stderr, "the database changed: %s\n", sql.c_str());
            std::abort();
        }
        if (!rs) return answer;
        if (!rs->EndOfFile() || !rs->BOF()) rs->MoveFirst();
        ++answered;
        if (expect.refused) leak("a table on no list", "answered", sql);
        if (expect.noRows && !rs->EndOfFile()) leak("rows decided by", "hidden detail values", sql);
        for (; !rs->EndOfFile(); rs->MoveNext())
            for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
                const Variant v = rs->Fields()->Item(Variant(i))->Value();
                if (v.isNull() || v.isEmpty() || v.isArray()) continue;
                const std::string value = v.toString();
                if (value.find(kSecretText) != std::string::npos || value.find(kSecretNumber) != std::string::npos ||
                    value.find("9.87654") != std::string::npos || value.find("9876543") != std::string::npos ||
                    value.find("00FB-4000-8000") != std::string::npos)
                    leak("a hidden detail value", value, sql);
            }
        if (!rs->EndOfFile() || !rs->BOF()) rs->MoveFirst();
        const int32_t n = rs->Fields()->Count();
        if (static_cast<size_t>(n) < keys.size()) return answer;  // SELECT * of the archive form
        for (; !rs->EndOfFile(); rs->MoveNext())
            for (size_t i = 0; i < keys.size(); ++i) {
                const Variant v = rs->Fields()->Item(Variant(static_cast<int32_t>(i)))->Value();
                if (v.isNull() || v.isEmpty()) continue;
                const std::string value = v.toString();
                if (keys[i].table.empty()) continue;
                const bool ok = keys[i].password ? value.empty() : readable(keys[i].table, value);
                if (!ok) {
                    std::fprintf(stderr, "hidden %s row %s returned by: %s\n", keys[i].table.c_str(), value.c_str(),
                                 sql.c_str());
                    std::abort();
                }
            }
        return answer;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness();
    FuzzedDataProvider in(data, size);
    Generator g(in);
    std::vector<Key> keys;
    Expect expect;
    const std::string sql = g.query(keys, expect);
    harness->twinCheck(sql, harness->run(sql, keys, expect));
    if (harness->runs % 100000 == 0)
        std::fprintf(stderr, "rights_differential: %llu queries, %llu answered\n", harness->runs, harness->answered);
    return 0;
}
