// cSQLRestriktion: every table a restricted query reads besides its main table is read through
// the user's rights, wherever the query names it (joins, derived tables, sub-queries in the column
// list, WHERE and HAVING). The reference is replaced by a derived table under the same name that
// holds only the rows the user may read, fenced so that the server cannot merge it into the query
// or push the query's conditions into it (RestrictedQuery::fenced): no part of the query (a
// condition, an expression of the column list, an aggregate, a sub-query asking yes or no) ever
// meets a hidden row or a value behind a mask, so whether it fails tells nothing either.
//
//   table with access list   its rows that pass the user's filter (the main table's form)
//   ARCHIV                   entries whose activity passes the filter
//   BLOB                     documents of a readable activity or archive entry
//   TAPI                     phone index rows of a readable address
//   feature link (ADMKM ...) links of a record whose access list lets the user read it
//   BEN                      every user, with the password column empty
//   detail table             every row, with the values of a row whose access list the user may
//                            not read replaced by their masks (db::ReadMask), so that conditions,
//                            sorting, expressions and aggregates see what the user is shown
#include <string_view>

#include "connector/session/cSQLRestriktion.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/db/ReadMask.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// Without a user object nothing is readable.
std::string orNothing(const std::string& filter) {
    return filter.empty() ? std::string("(1=0)") : filter;
}

std::string bracketed(const std::string& name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']') out += ']';
    }
    return out + "]";
}

bool isPasswordColumn(const std::string& name) {
    const std::string upper = text::uCase(name);
    return upper == "PAßWORT" || upper == "PASSWORT" || upper == "PASSWORD";
}

}  // namespace

std::string cSQLRestriktion::aclOnlyFilter(const std::string& table) {
    if (!Benutzer_) return {};
    return Dispatch(Benutzer_)
        .call("is_berechtigt_sql_expr", {Variant(std::string()), Variant(table), Variant(true)})
        .toString();
}

std::string cSQLRestriktion::archiveKeys(const std::string& filter) {
    return "SELECT ARCHIV.DSN FROM ARCHIV LEFT JOIN AKT ON ARCHIV.AKT_DSN = AKT.DSN WHERE "
           "ARCHIV.AKT_DSN IS NOT NULL AND " +
           filter;
}

std::string cSQLRestriktion::userColumns(const std::string& written) {
    if (benColumns_.empty()) {
        Ptr<ado::Recordset> probe = open("SELECT * FROM BEN WHERE 1=0");
        const int32_t n = probe->Fields()->Count();
        for (int32_t i = 0; i < n; ++i) benColumns_.push_back(probe->Fields()->Item(Variant(i))->Name());
    }
    std::string list;
    for (const std::string& c : benColumns_) {
        if (!list.empty()) list += ", ";
        list += isPasswordColumn(c) ? "'' AS " + bracketed(c) : bracketed(c);
    }
    return "SELECT " + list + " FROM " + written;
}

std::string cSQLRestriktion::readThrough(const RestrictedQuery::Reference& r) {
    const std::string from = "SELECT * FROM " + r.written + " WHERE ";
    if (IsAclTable(r.name)) {
        // The main table carries its filter in the query's own WHERE.
        if (r.main) return {};
        return from + orNothing(filterFor(r.name));
    }
    if (r.name == "ARCHIV") {
        if (r.main) return {};
        return from + "DSN IN (" + archiveKeys(orNothing(filterFor("ARCHIV"))) + ")";
    }
    if (r.name == "BLOB")
        return from + "(strLinkTable = 'AKT' AND uidLINK_DSN IN (SELECT AKT.DSN FROM AKT WHERE " +
               orNothing(aclOnlyFilter("AKT")) + ")) OR (strLinkTable = 'Archiv' AND uidLINK_DSN IN (" +
               archiveKeys(orNothing(filterFor("ARCHIV"))) + "))";
    if (r.name == "TAPI")
        return from + "AD_DSN IN (SELECT AD.DSN FROM AD WHERE " + orNothing(aclOnlyFilter("AD")) + ")";
    if (const auto links = LinksOf(r.name); !links.empty()) {
        std::string filter;
        for (const db::RecordLink& l : links)
            filter += (filter.empty() ? "" : " AND ") + l.column + " IN (SELECT " + l.record + ".DSN FROM " + l.record +
                      " WHERE " + orNothing(aclOnlyFilter(l.record)) + ")";
        return from + filter;
    }
    if (r.name == "BEN") return userColumns(r.written);
    if (IsDetTable(r.name)) return maskedDetails(r);
    return {};
}

// The readable rows as they are, the others with masked values (db::ReadMask: the row's own and
// its master's keys stay, its option and link keys become Null). The masked rows come first (the
// columns take their names from the first member). A row is readable when its access list passes
// the user's own filter of the master table and its master is one the user may read, whatever
// condition the query joins it by; inside the derived table the detail table bears the master's
// name, so the filter's column names find its columns (and inside the sub-query, the master's).
std::string cSQLRestriktion::maskedDetails(const RestrictedQuery::Reference& r) {
    const std::string master = r.name.substr(0, r.name.size() - 3);
    const std::string acl = orNothing(aclOnlyFilter(master));
    const std::string masterKey = bracketed(master) + "." + bracketed(master + "_DSN");
    const std::string readable = "(" + acl + " AND " + masterKey + " IS NOT NULL AND " + masterKey + " IN (SELECT " +
                                 master + ".DSN FROM " + master + " WHERE " + acl + "))";
    Ptr<ado::Recordset> probe = open("SELECT * FROM " + r.written + " WHERE 1=0");
    std::string masked;
    const int32_t n = probe->Fields()->Count();
    for (int32_t i = 0; i < n; ++i) {
        Ptr<ado::Field> f = probe->Fields()->Item(Variant(i));
        const std::string column = bracketed(f->Name());
        db::ReadMask::Kind kind = db::ReadMask::forDetailColumn(r.name, f->Name(), f->Type(), f->DefinedSize());
        // A long binary cannot take a text's place in the server's union.
        if (kind == db::ReadMask::Kind::Text && f->Type() == ado::adLongVarBinary) kind = db::ReadMask::Kind::Null;
        std::string value = db::ReadMask::sqlLiteral(kind);
        // A masked key keeps its column's type, so that the server compares it with a text as it
        // compares the key itself.
        if (kind == db::ReadMask::Kind::Null) {
            const int32_t size = f->DefinedSize() > 0 && f->DefinedSize() <= 8000 ? f->DefinedSize() : 38;
            if (f->Type() == ado::adGUID)
                value = "CAST(NULL AS uniqueidentifier)";
            else if (f->Type() == ado::adVarChar || f->Type() == ado::adChar)
                value = "CAST(NULL AS varchar(" + std::to_string(size) + "))";
            else if (f->Type() == ado::adVarWChar || f->Type() == ado::adWChar)
                value = "CAST(NULL AS nvarchar(" + std::to_string(size) + "))";
        }
        masked += (masked.empty() ? "" : ", ") + (value.empty() ? bracketed(master) + "." + column : value) +
                  " AS " + column;
    }
    const std::string from = " FROM " + r.written + " AS " + bracketed(master) + " WHERE ";
    return "SELECT " + masked + from + "NOT " + readable + " UNION ALL SELECT " + bracketed(master) + ".*" + from +
           readable;
}

// The server quotes the value a conversion, a JSON function or an overflow failed on; that value
// may come from a row the user may not read, so the text goes without it. (Texts about the query
// itself, which quote the caller's own words, keep them.)
std::string cSQLRestriktion::withoutValues(const std::string& description) {
    bool aboutValue = false;
    for (const char* kind : {"onversion", "JSON", "json", "value", "overflow", "onvert"})
        if (description.find(kind) != std::string::npos) aboutValue = true;
    if (!aboutValue) return description;
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < description.size(); ++i) {
        const char c = description[i];
        if (c == '\'') {
            if (quoted && i + 1 < description.size() && description[i + 1] == '\'') {
                ++i;
                continue;
            }
            quoted = !quoted;
            if (!quoted) out += "'...'";
            continue;
        }
        if (!quoted) out += c;
    }
    return out;
}

}  // namespace kx::connector
