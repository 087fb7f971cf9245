// cSQLRestriktion: the member table, the table lists and the read side.
#include "connector/session/cSQLRestriktion.h"

#include <optional>
#include <string_view>

#include "connector/data/cDAL.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/cKXUtil.h"
#include "connector/session/RestrictedQuery.h"
#include "connector/session/SessionProcedures.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/db/RowPolicy.h"
#include "platform/db/SingleSelect.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

const ClassInfo& cSQLRestriktion::classInfo() const {
    static const ClassInfo info("cSQLRestriktion",
                                {
                                    propGet("odal", &cSQLRestriktion::odal),
                                    propSet("odal", &cSQLRestriktion::setodal),
                                    propGet("Benutzer", &cSQLRestriktion::Benutzer),
                                    propSet("Benutzer", &cSQLRestriktion::setBenutzer),
                                    propLet("BenDSN", &cSQLRestriktion::setBenDSN),
                                    propGet("BenDSN", &cSQLRestriktion::BenDSN),
                                    method("SetRestriction", &cSQLRestriktion::SetRestriction),
                                    method("SaveRecordset", &cSQLRestriktion::SaveRecordset),
                                    method("Bilderpfad", &cSQLRestriktion::Bilderpfad),
                                });
    return info;
}

namespace {

constexpr int32_t kRefused = vbObjectError + 514;

constexpr std::string_view kAclTables[] = {"AD",    "OBJ",      "AKT",    "ANF",      "DETAILS",
                                           "AKTEN", "VERTRÄGE", "FENSQL", "PROJEKTE", "DISTRIBUTIONLIST"};
constexpr std::string_view kDetTables[] = {"AKTDET", "AKTENDET",    "ANFDET",     "DETAILSDET",
                                           "OBJDET", "PROJEKTEDET", "VERTRÄGEDET"};
constexpr std::string_view kFreeReadTables[] = {"ARCHIV",
                                                "ADMKM",
                                                "ABRECHNUNG",
                                                "ABRECHNUNGSSPARTEN",
                                                "ABRECHNUNGSTYPEN",
                                                "AKTIVITÄTENARTEN",
                                                "ANFMKM",
                                                "IDAMKM",
                                                "AKTENMKM",
                                                "AKTMKM",
                                                "AKTIVITÄTENSTATUS",
                                                "BEN",
                                                "BIBLIOTHEK",
                                                "DELLOG",
                                                "DEV",
                                                "DETAILSMKM",
                                                "EMSK",
                                                "EMSKDET",
                                                "COOPOBJ",
                                                "COOPPARTNER",
                                                "FIRMA",
                                                "FLDART",
                                                "FLDARTOP",
                                                "FWA",
                                                "GEWICHTUNGEN",
                                                "GRUPPEN",
                                                "IDA",
                                                "LIZENZEN",
                                                "LIZENZENMKM",
                                                "MKM",
                                                "OBJMKM",
                                                "OBJANF",
                                                "STD",
                                                "TAPI",
                                                "VERSION",
                                                "PROJEKTEMKM",
                                                "VERTRÄGEMKM",
                                                "FWAMKM",
                                                "POSTORTE",
                                                "POSTORTSTEILE",
                                                "POSTPLZ",
                                                "POSTPOFA",
                                                "POSTSTRASSEN",
                                                "BOERSEN",
                                                "BOERSENOBJ",
                                                "ACCOUNTS",
                                                "FAVORITEN"};
constexpr std::string_view kFreeWriteTables[] = {
    "ABRECHNUNG", "AD",          "ADMKM",       "AKT",      "AKTDET",      "AKTMKM",      "AKTEN",
    "AKTENDET",   "AKTENMKM",    "ANF",         "ANFDET",   "ANFMKM",      "ARCHIV",      "BIBLIOTHEK",
    "DETAILS",    "DETAILSDET",  "DETAILSMKM",  "OBJ",      "OBJANF",      "OBJDET",      "OBJMKM",
    "PROJEKTE",   "PROJEKTEDET", "PROJEKTEMKM", "VERTRÄGE", "VERTRÄGEDET", "VERTRÄGEMKM", "BOERSENOBJ"};
constexpr std::string_view kAdminTables[] = {"ABRECHNUNGSSPARTEN",
                                             "ABRECHNUNGSTYPEN",
                                             "AKTIVITÄTENARTEN",
                                             "AKTIVITÄTENSTATUS",
                                             "FLDART",
                                             "FLDARTOP",
                                             "GEWICHTUNGEN",
                                             "GRUPPEN",
                                             "MKM",
                                             "BEN",
                                             "EMSK",
                                             "EMSKDET",
                                             "COOPOBJ",
                                             "COOPPARTNER",
                                             "BOERSEN",
                                             "ACCOUNTS",
                                             "FAVORITEN"};

template <size_t N>
bool onList(const std::string& name, const std::string_view (&list)[N]) {
    const std::string upper = text::uCase(name);
    for (auto t : list)
        if (upper == t) return true;
    return false;
}

bool startsWithX(const std::string& name) {
    return !name.empty() && (name[0] == 'X' || name[0] == 'x');
}

[[noreturn]] void refuse(const std::string& description) {
    throw AutomationError(kRefused, "", description);
}

const char* const kMainTableText =
    "In der verwendeten SQL-Abfrage konnte die Haupttabelle nicht ermittelt werden oder diese darf nicht in "
    "dieser Form abgefragt werden. Die Abfrage wird abgelehnt";
const char* const kDetailText =
    "Eine xxxDET - Tabelle kann nur mit einer From-Klausel wie z.B. \"... from obj inner join objdet ...\" "
    "abgefragt werden!";
std::string unlistedText(const std::string& table) {
    return "Die Tabelle " + table +
           " darf mit den Rechten des Benutzers nicht abgefragt werden oder ist kein Tabellenname. Die Abfrage "
           "wird abgelehnt";
}
const char* const kArchiveText =
    "Eine Abfage auf die Tabelle ARCHIV ist in der übergebenen Form nicht zulässig!";

// The analysis's refusals, each with its text; every path of the read side refuses here.
void refuseIfNeeded(const RestrictedQuery& query) {
    switch (query.refusal()) {
        case RestrictedQuery::Refusal::None:
            return;
        case RestrictedQuery::Refusal::DetailTable:
            refuse(kDetailText);
        case RestrictedQuery::Refusal::UnlistedTable:
            refuse(unlistedText(query.refusedTable()));
        case RestrictedQuery::Refusal::MainTable:
            break;
    }
    refuse(kMainTableText);
}

}  // namespace

cSQLRestriktion::cSQLRestriktion()
    : odal_(make<cDAL>()), kxUtil_(make<cKXUtil>()), util_(make<cUtil>()), dbUtil_(make<cDBUtil>()) {}

cSQLRestriktion::~cSQLRestriktion() = default;

bool cSQLRestriktion::IsAclTable(const std::string& name) {
    return onList(name, kAclTables);
}
const std::vector<std::string>& cSQLRestriktion::AclTables() {
    static const std::vector<std::string> tables(std::begin(kAclTables), std::end(kAclTables));
    return tables;
}
bool cSQLRestriktion::IsDetTable(const std::string& name) {
    return onList(name, kDetTables);
}
bool cSQLRestriktion::IsFreeReadTable(const std::string& name) {
    return startsWithX(name) || onList(name, kFreeReadTables);
}
bool cSQLRestriktion::IsFreeWriteTable(const std::string& name) {
    return startsWithX(name) || onList(name, kFreeWriteTables);
}
bool cSQLRestriktion::IsAdminTable(const std::string& name) {
    return onList(name, kAdminTables);
}
bool cSQLRestriktion::IsReadableTable(const std::string& name) {
    return IsAclTable(name) || IsDetTable(name) || IsFreeReadTable(name) || text::uCase(name) == "BLOB";
}

const std::vector<db::RecordLink>& cSQLRestriktion::LinkTables() {
    static const auto links = [] {
        std::vector<db::RecordLink> out;
        for (std::string_view t : kFreeReadTables)
            if (t.size() > 3 && t.ends_with("MKM") && IsAclTable(std::string(t.substr(0, t.size() - 3))))
                out.push_back({std::string(t), "LINK_DSN", std::string(t.substr(0, t.size() - 3))});
        for (const db::RecordLink& l : {db::RecordLink{"BOERSENOBJ", "OBJ_DSN", "OBJ"},
                                        db::RecordLink{"OBJANF", "OBJ_DSN", "OBJ"},
                                        db::RecordLink{"OBJANF", "ANF_DSN", "ANF"}})
            if (IsFreeReadTable(l.table) && IsAclTable(l.record)) out.push_back(l);
        return out;
    }();
    return links;
}

std::vector<db::RecordLink> cSQLRestriktion::LinksOf(const std::string& name) {
    const std::string upper = text::uCase(name);
    std::vector<db::RecordLink> out;
    for (const db::RecordLink& l : LinkTables())
        if (l.table == upper) out.push_back(l);
    return out;
}

void cSQLRestriktion::setodal(Ptr<cDAL> value) {
    if (value) odal_ = std::move(value);
}

void cSQLRestriktion::setBenutzer(ObjectPtr value) {
    Benutzer_ = std::move(value);
    if (Benutzer_) BenDSN_ = Dispatch(Benutzer_).call("GetBenDsn");
}

void cSQLRestriktion::setBenDSN(const std::string& value) {
    Benutzer_ = nullptr;
    BenDSN_ = value.empty() ? Variant::null() : Variant(value);
}

std::string cSQLRestriktion::BenDSN() const {
    return BenDSN_.isNull() ? std::string() : BenDSN_.toString();
}

Ptr<ado::Recordset> cSQLRestriktion::open(const std::string& sql) {
    return odal_->GetRecordset(m_strConnect, sql, ado::adLockBatchOptimistic, false);
}

std::string cSQLRestriktion::filterFor(const std::string& table) {
    if (!Benutzer_) return {};
    return Dispatch(Benutzer_)
        .call("is_berechtigt_sql_expr", {Variant(std::string()), Variant(table)})
        .toString();
}

Ptr<ado::Recordset> cSQLRestriktion::SetRestriction(const std::string& strConnect,
                                                    const std::string& stroldSQL, ObjectPtr& oBenutzer,
                                                    bool blnDBPassWordOK) {
    setBenutzer(oBenutzer);
    m_strConnect = strConnect;
    if (blnDBPassWordOK) return open(stroldSQL);

    const RestrictedQuery query = RestrictedQuery::analyse(stroldSQL);
    refuseIfNeeded(query);
    const std::string& mainTable = query.mainTable();
    // Behind the analysis, the driver runs each text only as one statement that reads; on the
    // embedded database the engine itself keeps every table under the user's rights.
    db::SingleSelectScope oneSelect;
    const bool engine = enforcedByEngine();
    std::optional<db::RowPolicyScope> rights;
    if (engine) rights.emplace(rowPolicy());
    try {
        if (query.namesArchive()) return OpenArchivRecordset(query, mainTable, engine);
        if (engine) return OpenRestrictedRecordset(query.text(), mainTable);
        return OpenRestrictedRecordset(serverText(query, mainTable), mainTable);
    } catch (const AutomationError& e) {
        throw AutomationError(e.number(), e.source(), withoutValues(e.description()));
    }
}

std::string cSQLRestriktion::ServerText(const std::string& strConnect, const std::string& stroldSQL,
                                        ObjectPtr& oBenutzer) {
    setBenutzer(oBenutzer);
    m_strConnect = strConnect;
    const RestrictedQuery query = RestrictedQuery::analyse(stroldSQL);
    refuseIfNeeded(query);
    return serverText(query, query.mainTable());
}

std::string cSQLRestriktion::serverText(const RestrictedQuery& query, const std::string& mainTable) {
    const auto through = [this](const RestrictedQuery::Reference& r) { return readThrough(r); };
    if (query.namesArchive()) {
        if (mainTable != "ARCHIV" || !query.archiveForm()) refuse(kArchiveText);
        // The caller's condition is never run on its own over all entries: whether it fails or
        // finds rows would tell about entries the user may not read. Without a user there is
        // nothing to read.
        std::string filter = filterFor("ARCHIV");
        if (filter.empty()) filter = "(1=0)";
        return query.withFilter("(Archiv.DSN IN (" + archiveKeys(filter) + "))", through);
    }
    return query.withFilter(IsAclTable(mainTable) ? filterFor(mainTable) : std::string(), through);
}

// Archive entries are asked for only as "SELECT * FROM ARCHIV", with or without a condition and an
// order, and are readable exactly when their activity passes the user's filter (an entry without
// an activity by nobody). The caller's text runs as written, literals included.
Ptr<ado::Recordset> cSQLRestriktion::OpenArchivRecordset(const RestrictedQuery& query, const std::string& mainTable,
                                                         bool engine) {
    if (mainTable != "ARCHIV" || !query.archiveForm()) refuse(kArchiveText);
    return open(engine ? query.text() : serverText(query, mainTable));
}

}  // namespace kx::connector
