// clsBase: the generic SQL layer (Sql_ and SQL_ members). Reads go through KX_GetRecordset and
// saves through KX_UpdateRecordset, so the host, the database password and the log apply to all.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "developer/Application.h"
#include "developer/clsBase.h"
#include "developer/clsTools.h"
#include "platform/base/AutomationError.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

// The condition tail of Sql_Find, Sql_GetDSN and SQL_DeleteWhere.
std::string tail(const std::string& strWhere, const std::string* order) {
    // A where text of only blanks adds no WHERE, and a null order (as SQL_DeleteWhere passes) adds
    // no ORDER BY; strWhere itself goes in untrimmed. Example: tail("A=1", &"DSN") gives " WHERE
    // A=1 ORDER BY DSN".
    std::string out;
    if (!kx::text::trim(strWhere).empty()) out += " WHERE " + strWhere;
    if (order && !kx::text::trim(*order).empty()) out += " ORDER BY " + *order;
    return out;
}

// A code padded on the left with blanks to ten characters (a longer one unchanged).
std::string paddedKennung(const std::string& code) {
    // Example: "AB12" has length 4, so six blanks go before it, giving "      AB12".
    const int64_t n = kx::text::len(code);
    return n >= 10 ? code : std::string(static_cast<size_t>(10 - n), ' ') + code;
}

// A null recordset counts as being at its end, so the readers below return their empty result
// instead of dereferencing it.
bool atEnd(const clsBase::RecordsetPtr& rs) { return !rs || rs->EndOfFile(); }

}  // namespace

// Deletes from the current row onward, not from the first row; callers that mean all rows move
// first. The count is the number of Delete calls. Nothing is saved until KX_UpdateRecordset.
int32_t clsBase::deleteToEnd(const RecordsetPtr& rs) {
    // Once the last row left is deleted the recordset reports its end and has no row to move from.
    int32_t count = 0;
    while (!rs->EndOfFile()) {
        rs->Delete();
        ++count;
        if (!rs->EndOfFile()) rs->MoveNext();
    }
    return count;
}

// Doubles each single quote inside the literal, so O'Neil becomes 'O''Neil'.
std::string clsBase::sqlText(const std::string& text) { return "'" + kx::text::replace(text, "'", "''") + "'"; }

std::string clsBase::Sql_GetField(const std::string& strTable, std::string& strDsn, std::string& strFieldName) {
    // strFieldName goes into the select list as it stands and is read back by the same name; only
    // the first row counts.
    RecordsetPtr rs =
        KX_GetRecordset("SELECT " + strFieldName + " FROM " + strTable + " WHERE dsn=" + sqlUid(strDsn) + " ");
    if (atEnd(rs)) return "";
    return k(fieldValue(rs, strFieldName));
}

std::string clsBase::Sql_GetKennung(const std::string& strTable, std::string& strDsn, bool& blnWithBlank) {
    std::string column = "Kennung";
    std::string code = Sql_GetField(strTable, strDsn, column);
    // Removes every blank, not only the left padding, so " A B" becomes "AB".
    if (!blnWithBlank) std::erase(code, ' ');
    return code;
}

bool clsBase::Sql_SetField(const std::string& strTable, std::string& strDsn, std::string& strFieldName,
                           Variant& varValue) {
    RecordsetPtr rs = KX_GetRecordset("SELECT * FROM " + strTable + " WHERE dsn=" + sqlUid(strDsn) + " ");
    if (atEnd(rs)) return false;
    // The row is taken before the change so that saveChangedRow can compare it with the row after
    // the save. That comparison happens only when the table has a STAMP or TOUCH column; otherwise
    // a save without error counts as done.
    const std::vector<Variant> before = rowValues(rs);
    setFieldValue(rs, strFieldName, varValue);
    // A row the rights put back is a failure the caller must see: False, as with a save that
    // FlagSqlLog swallowed.
    return saveChangedRow(rs, before) == SaveOutcome::Saved;
}

clsBase::RecordsetPtr clsBase::Sql_Find(const std::string& strTable, const std::string& strWhere,
                                        const std::string& strOderBy) {
    // strWhere and strOderBy are raw SQL text and are not quoted.
    return KX_GetRecordset("SELECT * FROM " + strTable + " " + tail(strWhere, &strOderBy));
}

bool clsBase::SQL_Delete(const RecordsetPtr& rs) {
    if (atEnd(rs)) return false;
    // The key is read before Delete, and saveDeletedRows counts the delete only when no row with
    // that key is left. Without a DSN column the list is empty, and then only the update's own
    // result decides.
    const std::vector<std::string> keys = keysOf(rs, false);
    rs->Delete();
    return saveDeletedRows(rs, keys);
}

bool clsBase::SQL_DeleteAll(const RecordsetPtr& rs) {
    if (atEnd(rs)) return false;
    // MoveFirst makes the delete cover all rows. If it raises, the error is ignored and deleting
    // starts at the current row.
    try {
        rs->MoveFirst();
    } catch (const AutomationError&) {
    }
    const std::vector<std::string> keys = keysOf(rs, true);
    deleteToEnd(rs);
    return saveDeletedRows(rs, keys);
}

// The number of rows the save deleted, not of those it was given: the rights put back the rows the
// user may read but not delete, and those are still there afterwards.
int32_t clsBase::SQL_DeleteWhere(const std::string& strTable, const std::string& strWhere) {
    RecordsetPtr rs = KX_GetRecordset("SELECT * FROM " + strTable + " " + tail(strWhere, nullptr));
    if (!rs) return 0;
    std::vector<std::string> keys;
    bool keyed = false;
    // Item("DSN") raises when the column is missing. keyed then stays false and the count of
    // Delete calls is returned unchecked. After the keys are collected the recordset goes back to
    // its first row, so deleteToEnd covers all of them.
    try {
        (void)rs->Fields()->Item(Variant("DSN"));
        keyed = true;
        for (; !rs->EndOfFile(); rs->MoveNext()) keys.push_back(fieldValue(rs, "DSN").toString());
        // With no keys the recordset is already at its end, and deleteToEnd deletes nothing.
        if (!keys.empty()) rs->MoveFirst();
    } catch (const AutomationError&) {
        keyed = false;
    }
    const int32_t count = deleteToEnd(rs);
    if (!KX_UpdateRecordset(rs)) return 0;
    if (!keyed) return count;
    int32_t left = 0;
    constexpr size_t kChunk = 200;
    // The keys are asked for again in IN lists of at most 200. For example, 450 keys make three
    // queries of 200, 200 and 50 keys. Each row found is one that the save put back.
    for (size_t from = 0; from < keys.size(); from += kChunk) {
        std::string list;
        for (size_t i = from; i < std::min(keys.size(), from + kChunk); ++i)
            list += (list.empty() ? "" : ", ") + sqlText(keys[i]);
        RecordsetPtr still = KX_GetRecordset("SELECT DSN FROM " + strTable + " WHERE DSN IN (" + list + ")");
        for (; still && !still->EndOfFile(); still->MoveNext()) ++left;
    }
    // Example: 5 rows deleted and 2 still found gives 3. std::min keeps the result from going
    // below zero.
    return count - std::min(count, left);
}

std::string clsBase::Sql_GetDSN(const std::string& strTable, const std::string& strWhere,
                                const std::string& strOderBy) {
    // Only the first row's Dsn is returned, so strOderBy decides which one that is.
    RecordsetPtr rs = KX_GetRecordset("SELECT Dsn FROM " + strTable + " " + tail(strWhere, &strOderBy));
    if (atEnd(rs)) return "";
    return fieldValue(rs, "Dsn").toString();
}

clsBase::RecordsetPtr clsBase::Sql_FindByDSN(const std::string& strTable, const std::string& strDsn) {
    return Sql_Find(strTable, "DSN = " + sqlUid(strDsn), "");
}

clsBase::RecordsetPtr clsBase::Sql_FindByKennung(const std::string& strTable, const std::string& strKennung) {
    // The code is padded to ten characters before the search, so "AB12" is looked for as '
    // AB12'.
    return Sql_Find(strTable, "Kennung = " + sqlText(paddedKennung(strKennung)), "DSN");
}

std::string clsBase::Sql_FindDsnByKennung(const std::string& strTable, const std::string& strKennung) {
    return Sql_GetDSN(strTable, "Kennung = " + sqlText(paddedKennung(strKennung)), "DSN");
}

void clsBase::Sql_CopyFields(const RecordsetPtr& rsSource, const RecordsetPtr& rsDest,
                             const std::string& strNegFieldList) {
    // Raises runtime error 91 when either recordset is null.
    if (!rsSource || !rsDest) throw AutomationError::runtime(91);
    auto fields = rsSource->Fields();
    const int32_t n = fields->Count();
    for (int32_t i = 0; i < n; ++i) {
        auto f = fields->Item(Variant(i));
        const std::string name = f->Name();
        // strNegFieldList must hold upper-case names, each with a pipe on both sides, for example
        // "|DSN|STAMP|". A field named Stamp is then skipped. Every other field name must also
        // exist in the destination.
        if (strNegFieldList.find("|" + kx::text::upper(name) + "|") != std::string::npos) continue;
        rsDest->Fields()->Item(Variant(name))->setValue(f->Value());
    }
}

// Only builds the statement text and returns it; nothing is run here.
std::string clsBase::Sql_CrossTable(const std::string& strMainTable, const std::string& strTblFieldPipeList,
                                    const std::string& strDetailPipeList, const std::string& strWhere,
                                    const std::string& strOrderBy) {
    using kx::text::replace;
    using kx::text::trim;
    using kx::text::upper;
    // Items of a pipe list, trimmed, empty ones skipped.
    auto items = [](const std::string& list) {
        std::vector<std::string> out;
        std::string buffer = list;
        while (!buffer.empty()) {
            std::string item = trim(clsTools::deleteFirst(buffer, "|"));
            if (!item.empty()) out.push_back(std::move(item));
        }
        return out;
    };
    // Text after the first occurrence of c, and the text before it.
    auto split = [](const std::string& s, char c, std::string& before, std::string& after) {
        const size_t at = s.find(c);
        if (at == std::string::npos) return false;
        before = s.substr(0, at);
        after = s.substr(at + 1);
        return true;
    };

    std::string select;
    for (const std::string& f : items(strTblFieldPipeList)) select += ", t1." + f;
    std::string inner;
    std::string grouping;
    if (!select.empty()) {
        // substr(1) drops the leading comma. The same columns are then named from the main table
        // for the inner query.
        inner = trim(replace(select, ", t1.", ", " + strMainTable + ".").substr(1));
        inner += ", t2.Kürzel, t2.Eingabe, t2.Sortierung, t2.Von_Num, t2.Bis_Num, t2.Typ, t2.Bezeichnung, t2.Wert, "
                 "t2.FldArt_Dsn, t2.FldArtOp_Dsn ";
        // §MainTbl§ stands in for the main table's name until the replace further down.
        inner += " FROM §MainTbl§ ";
        inner += "LEFT OUTER JOIN ";
        inner += "(SELECT FldArt.Kürzel, FldArt.Sortierung, FldArt.Typ";
        inner += ", FldArtOp.Bezeichnung, FldArtOp.Wert";
        inner += ", §MainTbl§Det.§MainTbl§_Dsn, §MainTbl§Det.Eingabe, §MainTbl§Det.Von_Num, "
                 "§MainTbl§Det.Bis_Num, §MainTbl§Det.FldArt_Dsn, §MainTbl§Det.FldArtOp_Dsn ";
        inner += "FROM §MainTbl§ ";
        inner += "INNER JOIN §MainTbl§Det ON §MainTbl§.Dsn = §MainTbl§Det.§MainTbl§_Dsn ";
        inner += "INNER JOIN FldArt ON §MainTbl§Det.FldArt_Dsn = FldArt.Dsn ";
        inner += "LEFT OUTER JOIN FldArtOp ON §MainTbl§Det.FldArtOp_Dsn = FldArtOp.Dsn ";
        // Grouping by the table fields turns the detail rows of one record into one result row,
        // with MAX picking each detail value.
        grouping = "GROUP BY " + trim(select.substr(1));
    }

    std::string filter;
    std::set<std::string> keyValues;
    // An item reads name[.column][=keyColumn[#keyValue]], split at '=' first, then '.', then '#'.
    // "Farbe" gives CASE Kürzel WHEN 'Farbe' THEN Eingabe AS 'Farbe'. "Farbe.Von_Num=FldArt_Dsn#X"
    // gives CASE FldArt_Dsn WHEN 'X' THEN Von_Num AS 'Farbe_Von_Num'.
    for (const std::string& item : items(strDetailPipeList)) {
        std::string namePart = item, keyCol = "Kürzel", before, after;
        if (split(item, '=', before, after)) {
            namePart = before;
            keyCol = after;
        }
        std::string name = namePart, detCol = "Eingabe";
        if (split(namePart, '.', before, after)) {
            name = before;
            detCol = after;
        }
        std::string keyValue = name;
        if (split(keyCol, '#', before, after)) {
            keyCol = before;
            keyValue = after;
        }
        const std::string detUpper = upper(detCol);
        const std::string alias = detUpper == "EINGABE" ? name : name + "_" + detCol;
        // Key values and aliases stand inside literals: their quotes are doubled.
        const std::string keyLiteral = replace(keyValue, "'", "''");
        select += ", MAX (CASE " + keyCol + " " + "WHEN '" + keyLiteral + "' ";
        // Columns named DSN or ending in _DSN are cast to CHAR(36), so that the key comes back as
        // text.
        const bool isKey = detUpper == "DSN" || (detUpper.size() >= 4 && detUpper.ends_with("_DSN"));
        select += isKey ? "THEN CAST(" + detCol + " AS CHAR(36)) " : "THEN " + detCol + " ";
        select += "END ) AS '" + replace(alias, "'", "''") + "'";
        // Each key value adds only one condition to the filter, even when several items use it for
        // different columns.
        if (keyValues.insert(keyValue).second) {
            // FldArt_Dsn is compared on the detail table's column; any other key column is
            // compared on FldArt.
            filter += upper(keyCol) == "FLDART_DSN" ? "OR " + strMainTable + "Det." + keyCol : "OR FldArt." + keyCol;
            filter += "='" + keyLiteral + "' ";
        }
    }
    // Drops the leading ", " from the first column.
    if (!select.empty()) select = select.substr(2);
    // Raises an error when strDetailPipeList has no usable item, because the detail join needs at
    // least one condition.
    if (filter.empty())
        throw AutomationError(static_cast<int32_t>(0x80040000u), "", "Keine Feldart in strDetailPipeList angegeben");
    // Drops the leading "OR" of the first condition.
    filter = trim(filter.substr(2));
    inner += "WHERE (" + filter + ") ";
    inner += ") AS t2 on §MainTbl§.Dsn = t2.§MainTbl§_dsn ";
    inner = replace(inner, "§MainTbl§", strMainTable);

    std::string sql = "SELECT " + trim(select) + " FROM Version , " + " (SELECT " + inner;
    // strWhere applies inside t1, before the grouping, so it can filter on the main table's
    // columns.
    if (!strWhere.empty()) sql += "WHERE (" + strWhere + ") ";
    sql += ") AS t1 " + grouping + " ";
    if (!strOrderBy.empty()) sql += "ORDER BY " + strOrderBy + " ";
    return sql;
}

}  // namespace kx::developer
