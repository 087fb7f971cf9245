// clsBase: detail values of any record table (Det_ members). The detail rows of table T live in
// T + "DET" (one row per record and field type) and are always reached through their master
// record, "FROM T INNER JOIN TDET ON T.dsn = TDET.T_dsn": that is the form in which a connector
// session accepts a query on a detail table, and it filters it by the rights on the master.
//
// Reads ask for the detail row's ACL as well: a detail value carries an access list of its own,
// and a connector session hands a value back unmasked only when it can tell from that list that
// the user may read it. Where the session masks a value, it returns a read-only copy whose columns
// are named TDET.column; the readers then show what the session shows, and the writers change
// nothing and report False (such a copy cannot be written back).
//
// The range columns (Von_Num, Bis_Num, Von_Str, Bis_Str) are derived by the host when it saves a
// row; these members write them only to clear them.
#include "developer/Application.h"
#include "developer/clsBase.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

constexpr int64_t kEingabeLength = 100;

std::string detailTable(const std::string& strTable) { return text::uCase(strTable) + "DET"; }

// The detail rows of one record and field type, in DSN order, with the column list `columns`
// (written behind the detail table's name: ".Eingabe, TDET.ACL " or ".* ").
clsBase::RecordsetPtr detailRows(clsBase& base, const std::string& strTable, const std::string& strTableDsn,
                                 const std::string& strFldArtDsn, const std::string& columns) {
    const std::string d = detailTable(strTable);
    return base.KX_GetRecordset("SELECT " + d + columns + "FROM " + strTable + " INNER JOIN " + d + " ON " +
                                strTable + ".dsn = " + d + "." + strTable + "_dsn " + "WHERE (" + strTable +
                                ".DSN=" + base.sqlUid(strTableDsn) + ") AND (" + d +
                                ".FLDART_DSN=" + base.sqlUid(strFldArtDsn) + ") " + "ORDER BY " + d + ".DSN");
}

// One column of a read plus the detail row's ACL.
std::string readColumns(const std::string& strTable, const std::string& columns) {
    return columns + ", " + detailTable(strTable) + ".ACL ";
}

bool guarded(const std::string& strTable, const std::string& strTableDsn, const std::string& strFldArtDsn) {
    return strTable.empty() || strTableDsn.empty() || strFldArtDsn.empty();
}

bool hasRow(const clsBase::RecordsetPtr& rs) { return rs && !rs->EndOfFile(); }

// A recordset a writer may change: the host's own rows, not a masked copy.
bool writable(const clsBase::RecordsetPtr& rs) { return rs && rs->Fields()->find("DSN"); }

// The value of `column` in the current row: the column itself, or in a masked copy the column of
// that name behind the table's name.
Variant readValue(const clsBase::RecordsetPtr& rs, const std::string& strTable, const std::string& column) {
    if (rs->Fields()->find(column)) return clsBase::fieldValue(rs, column);
    return clsBase::fieldValue(rs, detailTable(strTable) + "." + column);
}

}  // namespace

std::string clsBase::Det_GetValue(const std::string& strTable, const std::string& strTableDsn,
                                  const std::string& strFldArtDsn) {
    if (guarded(strTable, strTableDsn, strFldArtDsn)) return "";
    RecordsetPtr rs = detailRows(*this, strTable, strTableDsn, strFldArtDsn, readColumns(strTable, ".Eingabe"));
    if (!hasRow(rs)) return "";
    return k(readValue(rs, strTable, "Eingabe"));
}

bool clsBase::Det_GetNumValue(const std::string& strTable, const std::string& strTableDsn,
                              const std::string& strFldArtDsn, Variant& lngVonNum, Variant& lngBisNum) {
    lngVonNum = Variant(int16_t{0});
    lngBisNum = Variant(int16_t{0});
    if (guarded(strTable, strTableDsn, strFldArtDsn)) return false;
    const std::string d = detailTable(strTable);
    RecordsetPtr rs =
        detailRows(*this, strTable, strTableDsn, strFldArtDsn, readColumns(strTable, ".Von_Num, " + d + ".Bis_Num"));
    if (!hasRow(rs)) return false;
    lngVonNum = util().call("d", {readValue(rs, strTable, "Von_Num")});
    lngBisNum = util().call("d", {readValue(rs, strTable, "Bis_Num")});
    return true;
}

bool clsBase::Det_SetValue(const std::string& strTable, const std::string& strTableDsn,
                           const std::string& strFldArtDsn, std::string& strValue, const std::string& strAcl,
                           const std::string& strLinkDsn) {
    if (guarded(strTable, strTableDsn, strFldArtDsn)) return false;
    RecordsetPtr rs = detailRows(*this, strTable, strTableDsn, strFldArtDsn, ".* ");
    if (!writable(rs)) return false;
    if (rs->EndOfFile()) {
        rs->AddNew();
        setFieldValue(rs, "DSN", Variant(newGuid()));
        setFieldValue(rs, strTable + "_DSN", sqlStrNull(strTableDsn));
        setFieldValue(rs, "FldArt_DSN", sqlStrNull(strFldArtDsn));
    }
    const std::string key = k(fieldValue(rs, "DSN"));
    const Variant entry(text::left(strValue, kEingabeLength));
    setFieldValue(rs, "Eingabe", entry);
    if (strAcl != kNoPassword) setFieldValue(rs, "ACL", Variant(strAcl));
    if (strLinkDsn != kNoPassword) setFieldValue(rs, "Link_DSN", sqlStrNull(strLinkDsn));
    return saveRow(rs, key, {{"Eingabe", entry}}) == SaveOutcome::Saved;
}

bool clsBase::Det_Delete(const std::string& strTable, const std::string& strTableDsn,
                         const std::string& strFldArtDsn) {
    if (guarded(strTable, strTableDsn, strFldArtDsn)) return false;
    RecordsetPtr rs = detailRows(*this, strTable, strTableDsn, strFldArtDsn, ".* ");
    if (!hasRow(rs) || !writable(rs)) return false;
    deleteToEnd(rs);
    return saveDeletes(rs, [&] {
               return hasRow(detailRows(*this, strTable, strTableDsn, strFldArtDsn, readColumns(strTable, ".DSN")));
           }) == SaveOutcome::Saved;
}

bool clsBase::Det_SetValueWithEMSK(const std::string& strTable, const std::string& strTableDsn,
                                   const std::string& strFldArtDsn, std::string& strValue,
                                   const std::string& strEmskDsn, const std::string& strLinkDsn) {
    // A mask's default ACL is written even when it is empty; without a mask the ACL stays.
    const std::string acl = strEmskDsn.empty() ? kNoPassword : app().EMSK_GetDefaultACL(strEmskDsn, strFldArtDsn);
    return Det_SetValue(strTable, strTableDsn, strFldArtDsn, strValue, acl, strLinkDsn);
}

int32_t clsBase::Det_Copy(const std::string& strTable, const std::string& strSourceDsn,
                          const std::string& strDestDsn) {
    const std::string d = strTable + "Det";
    const std::string base = "SELECT " + d + ".* FROM " + strTable + " INNER JOIN " + d + " ON " + strTable +
                             ".Dsn = " + d + "." + strTable + "_Dsn WHERE ";
    RecordsetPtr source = KX_GetRecordset(base + d + "." + strTable + "_dsn=" + sqlText(strSourceDsn));
    if (!hasRow(source) || !writable(source)) return 0;
    RecordsetPtr dest = KX_GetRecordset(base + "1=2");
    if (!writable(dest)) return 0;
    std::vector<std::string> keys;
    for (; !source->EndOfFile(); source->MoveNext()) {
        dest->AddNew();
        keys.push_back(newGuid());
        setFieldValue(dest, "Dsn", Variant(keys.back()));
        Sql_CopyFields(source, dest, "|DSN|STAMP|");
        setFieldValue(dest, strTable + "_Dsn", Variant(strDestDsn));
    }
    if (!KX_UpdateRecordset(dest)) return 0;
    for (const std::string& key : keys)
        if (!holdsRow(dest, key)) return 0;
    return static_cast<int32_t>(keys.size());
}

std::string clsBase::Det_GetOptionDsn(const std::string& strTable, const std::string& strTableDsn,
                                      const std::string& strFldArtDsn) {
    if (guarded(strTable, strTableDsn, strFldArtDsn)) return "";
    RecordsetPtr rs =
        detailRows(*this, strTable, strTableDsn, strFldArtDsn, readColumns(strTable, ".FldArtOp_Dsn"));
    if (!hasRow(rs)) return "";
    return k(readValue(rs, strTable, "FldArtOp_Dsn"));
}

bool clsBase::Det_SetOptionDsn(const std::string& strTable, const std::string& strTableDsn,
                               const std::string& strFldArtDsn, const std::string& strValue,
                               const std::string& strAcl) {
    if (guarded(strTable, strTableDsn, strFldArtDsn) || strValue.empty()) return false;
    RecordsetPtr rs = detailRows(*this, strTable, strTableDsn, strFldArtDsn, ".* ");
    if (!writable(rs)) return false;
    if (!rs->EndOfFile()) {
        // An option replaces whatever the row held as an entry.
        for (const char* column : {"Eingabe", "von_str", "bis_str", "Link_DSN"})
            setFieldValue(rs, column, Variant::null());
        setFieldValue(rs, "von_num", Variant(int16_t{0}));
        setFieldValue(rs, "bis_num", Variant(int16_t{0}));
    } else {
        rs->AddNew();
        setFieldValue(rs, "DSN", Variant(newGuid()));
        setFieldValue(rs, strTable + "_DSN", Variant(strTableDsn));
        setFieldValue(rs, "FldArt_DSN", Variant(strFldArtDsn));
    }
    const std::string key = k(fieldValue(rs, "DSN"));
    if (strAcl != kNoPassword) setFieldValue(rs, "ACL", Variant(strAcl));
    const Variant option = sqlStrNull(strValue);
    setFieldValue(rs, "FldArtOp_Dsn", option);
    return saveRow(rs, key, {{"FldArtOp_Dsn", option}}) == SaveOutcome::Saved;
}

}  // namespace kx::developer
