// cKXUtil: record deletion with its dependants, the clean-up lines and the delete log.
#include <array>
#include <string_view>

#include "connector/data/cDAL.h"
#include "connector/data/cKXUtil.h"
#include "connector/util/cUtil.h"
#include "platform/automation/DateFunctions.h"
#include "platform/base/AutomationError.h"
#include "platform/errorkit/ErrorKit.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// A delete refused because something of the record is in use (the save's refusal).
constexpr int32_t kRecordInUse = vbObjectError + 515;

// Tables whose rows have feature links (T + "MKM") and tables whose rows have detail rows
// (T + "Det"), by upper-cased name.
constexpr std::array<std::string_view, 9> kFeatureTables = {"AD",      "OBJ",      "ANF",      "AKT",  "IDA",
                                                            "DETAILS", "VERTRÄGE", "PROJEKTE", "AKTEN"};
constexpr std::array<std::string_view, 7> kDetailTables = {"OBJ",      "ANF",   "DETAILS", "VERTRÄGE",
                                                           "PROJEKTE", "AKTEN", "AKT"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& tables, const std::string& name) {
    const std::string upper = text::uCase(name);
    for (std::string_view t : tables)
        if (t == upper) return true;
    return false;
}

// The table name is pasted into the statements as an identifier, and derived names (T + "MKM",
// T + "_DSN") are built from it, so it may hold only letters (umlauts included), digits and "_".
// Anything else could change what the statements do; it is refused with error 5.
void requirePlainTableName(const std::string& table) {
    bool ok = !table.empty();
    for (unsigned char c : table)
        ok = ok && (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                    (c >= 'a' && c <= 'z'));
    if (!ok) throw AutomationError(5, "cKXUtil.RecordDelete", "Invalid table name: " + table);
}

// The documents a record's clean-up removes with it, as a condition on BLOB: an activity's own
// (every row linked to its key) and those of its archive entries; an archive entry's document.
// Other records' clean-up removes no documents ("" here).
std::string documentsRemovedWith(const std::string& upperTable, const std::string& key) {
    if (upperTable == "AKT")
        return "(uidLINK_DSN = " + key +
               " Or (strLinkTable = 'Archiv' And uidLINK_DSN In (Select DSN From ARCHIV Where AKT_DSN = " +
               key + ")))";
    if (upperTable == "ARCHIV") return "(strLinkTable = 'Archiv' And uidLINK_DSN = " + key + ")";
    return "";
}

}  // namespace

// A record whose clean-up would remove a document that someone has checked out is not deleted, as
// the document's own delete is refused: the lock holder's edit would have nowhere to go. The test
// reads through the caller's write transaction when there is one (the save's), so no check-out
// comes in between the test and the delete; a test that cannot be made refuses as well.
void cKXUtil::RefuseWhileDocumentsCheckedOut(const std::string& strConnectionString, const std::string& upper,
                                             const std::string& strDSN) {
    const std::string removed = documentsRemovedWith(upper, util_->SqlUid(Variant(strDSN)));
    if (removed.empty()) return;
    const cDAL::QueryResult found =
        dal_->Query(strConnectionString,
                    "Select strSourceFilename From BLOB Where checkout_ben_dsn Is Not Null And " + removed);
    if (found.timedOut || !found.recordset)
        throw AutomationError(kRecordInUse, "cKXUtil.RecordDelete",
                              "Der Datensatz " + strDSN + " der Tabelle " + upper +
                                  " kann nicht gelöscht werden: ob seine Dateien bearbeitet werden, "
                                  "ließ sich nicht feststellen.");
    if (found.recordset->EndOfFile()) return;
    const Variant name = found.recordset->Fields()->Item(Variant("strSourceFilename"))->Value();
    throw AutomationError(
        kRecordInUse, "cKXUtil.RecordDelete",
        "Der Datensatz " + strDSN + " der Tabelle " + upper + " kann nicht gelöscht werden: die Datei '" +
            (name.isNull() ? std::string() : name.toString()) + "' wird momentan bearbeitet.");
}

bool cKXUtil::IsMerkmal(const std::string& db) {
    return listed(kFeatureTables, db);
}

bool cKXUtil::HasDetails(const Variant& strhaupttabelle) {
    // Null and Empty name no table. A value without a text form (an object, an array) is reported
    // to the error kit; whatever it answers, no table is named.
    if (strhaupttabelle.isNull() || strhaupttabelle.isEmpty()) return false;
    bool result = false;
    errorkit::Guard guard("Function HasDetails", "cMorvel");
    guard([&] { result = listed(kDetailTables, strhaupttabelle.toString()); });
    return result;
}

void cKXUtil::DelLinks(std::string& strSQL, const std::string& strTochterTabelle,
                       const std::string& strLinkFeld, const std::string& strDSNVater) {
    strSQL += "DELETE FROM " + strTochterTabelle + " Where " + strLinkFeld + " = " +
              util_->SqlUid(Variant(strDSNVater)) + "\r\n";
}

void cKXUtil::AddtoDelLog(const std::string& strConnectionString, const std::string& strTabelle,
                          const std::string& strDSN, const std::string& strDSNBenutzer) {
    const std::string sql = "InsertDellog " + util_->SqlUid(Variant(util_->NewGUID())) + "," +
                            util_->SqlUid(Variant(strDSN)) + "," + util_->SQLDate(Date{Now()}) + "," +
                            util_->SqlStr(strTabelle) + "," + util_->SqlUid(Variant(strDSNBenutzer));
    dal_->ExecQuery(strConnectionString, sql);
}

bool cKXUtil::RecordDelete(const std::string& strConnectionString, const std::string& strDSN,
                           const std::string& strTabelle, bool blnDelLog, const std::string& strDSNBenutzer) {
    requirePlainTableName(strTabelle);
    // The database takes a table's name in any letter case, so every rule below decides on the
    // upper-cased name: "Akt" loses its documents and "ad" its phone index as "AKT" and "AD" do.
    // The dependants' tables are named as the schema names them (all upper case), and the delete
    // log records that name, as a save through the session does.
    const std::string T = text::uCase(strTabelle);
    const std::string k = util_->SqlUid(Variant(strDSN));
    RefuseWhileDocumentsCheckedOut(strConnectionString, T, strDSN);

    // No transaction: each command runs on a connection of its own, in this order, and the first
    // failure is raised with what ran before left done.
    if (blnDelLog && T != "IDA" && T != "STD") AddtoDelLog(strConnectionString, T, strDSN, strDSNBenutzer);

    std::string script;
    if (IsMerkmal(T)) DelLinks(script, T + "MKM", "LINK_DSN", strDSN);
    if (HasDetails(Variant(T))) DelLinks(script, T + "Det", T + "_DSN", strDSN);
    if (T == "AD") DelLinks(script, "TAPI", "AD_DSN", strDSN);
    if (T == "AKT") script += "Exec DeleteAKT " + k + "\r\n";
    if (T == "FLDART") DelLinks(script, "FLDARTOP", "FLDART_DSN", strDSN);
    if (T == "EMSK") DelLinks(script, "EMSKDET", "EMSK_DSN", strDSN);
    if (T == "ARCHIV")
        dal_->ExecQuery(strConnectionString,
                        "Delete From BLOB Where strLinkTable='Archiv' and uidLINK_DSN = " + k);
    if (T == "OBJ") dal_->ExecQuery(strConnectionString, "Delete From Boersenobj Where obj_dsn = " + k);
    if (T == "BOERSEN")
        dal_->ExecQuery(strConnectionString, "Delete From Boersenobj Where boersen_dsn = " + k);
    // The row itself under the name the caller gave: a table outside the rules above is found as
    // the database finds any name it is given.
    script += "Delete From " + strTabelle + " Where DSN=" + k;
    dal_->ExecQuery(strConnectionString, script);
    return false;
}

}  // namespace kx::connector
