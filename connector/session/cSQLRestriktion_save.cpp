// cSQLRestriktion: the save side. A caller's pending rows are checked against the user's rights,
// stamped, and written back, all in one write transaction on one connection (SaveContext below).
//
// What a caller may rely on:
// - The recordset must come from one base table that users may write (administrator-only tables
//   need an administrator); otherwise 0x80040203 and nothing happens.
// - Rights are judged on what the database holds, never on values the caller's recordset holds:
//   the owner and access list of a changed or deleted row are read by the row's original key,
//   and so are the master key of a detail row and the activity of an archive entry.
// - After a save that went through, a deleted row is gone from the recordset (also one deleted by
//   the delete step's own statements); a row still there was put back.
// - A row the user may not touch is put back silently (its pending change is withdrawn). A feature
//   link (ADMKM, ...) is the exception: one the user may not add, move or remove (the right to
//   change its record) refuses the whole save with 0x80040203.
// - Everything else is all or nothing: deletions with their delete-log entries, phone-index rows,
//   Kennung codes and the batch write commit together, or roll back together when anything fails
//   (also a row the database refuses). After a failure the caller's rows are still pending as
//   they were given, apart from the stamps and the rows the rights put back.
// - Kennung codes are numbered inside the write transaction, so two saves never hand out the same
//   code, and the new rows of one save that number from one template get consecutive codes.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connector/data/cDAL.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/cKXUtil.h"
#include "connector/data/dalSupport.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/util/IssuedKeys.h"
#include "connector/util/cUtil.h"
#include "platform/ado/AdoConstants.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Properties.h"
#include "platform/ado/Property.h"
#include "platform/ado/RecordsetData.h"
#include "platform/automation/DateFunctions.h"
#include "platform/automation/Dispatch.h"
#include "platform/base/AutomationError.h"
#include "platform/text/Strings.h"
#include "platform/text/Unicode.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

constexpr int32_t kSaveRefused = vbObjectError + 515;
constexpr int32_t kChange = 4, kDelete = 8;
constexpr const char* kZeroKey = "{00000000-0000-0000-0000-000000000000}";
constexpr size_t kKeysPerQuery = 200;

constexpr std::string_view kTimeStamped[] = {"ABRECHNUNG", "AD",       "AKT",  "AKTEN",    "AKTIVITÄTENARTEN",
                                             "ANF",        "ARCHIV",   "BEN",  "BIBLIOTHEK", "DETAILS",
                                             "DEV",        "EMSK",     "FLDART", "GRUPPEN", "MKM",
                                             "OBJ",        "PROJEKTE", "VERTRÄGE"};
constexpr std::string_view kUserStamped[] = {"ABRECHNUNG", "AD",     "AKT", "AKTEN",    "ANF",
                                             "ARCHIV",     "DETAILS", "OBJ", "PROJEKTE", "VERTRÄGE"};

// The detail tables, their masters and the column that holds the master's key.
struct DetailTable {
    std::string_view table, master, keyColumn;
};
constexpr DetailTable kDetailTables[] = {
    {"AKTDET", "AKT", "AKT_DSN"},
    {"AKTENDET", "AKTEN", "AKTEN_DSN"},
    {"ANFDET", "ANF", "ANF_DSN"},
    {"DETAILSDET", "DETAILS", "DETAILS_DSN"},
    {"OBJDET", "OBJ", "OBJ_DSN"},
    {"PROJEKTEDET", "PROJEKTE", "PROJEKTE_DSN"},
    {"VERTRÄGEDET", "VERTRÄGE", "VERTRÄGE_DSN"},
};

// User columns only the database administrator sets; the password also has the logon's own path.
constexpr const char* kProtectedBenColumns[] = {"AUTOTEXT",    "FAXAKT_ACL",       "IMMONET_GRUPPE",
                                                "RECHTE_FENSTER", "RECHTESCHABLONEN", "SCANAKT_ACL",
                                                "SIGNATUR",    "strCalendarOptions", "PAßWORT"};

template <size_t N>
bool listed(const std::string& upper, const std::string_view (&list)[N]) {
    for (auto t : list)
        if (upper == t) return true;
    return false;
}

const DetailTable* detailTable(const std::string& upper) {
    for (const auto& d : kDetailTables)
        if (upper == d.table) return &d;
    return nullptr;
}

constexpr int32_t kIntegrityViolated = static_cast<int32_t>(0x80040E2Fu);

[[noreturn]] void refuseSave(const std::string& reason) {
    throw AutomationError(kSaveRefused, "", "Dieses Recordset wird von abgelehnt. Grund : " + reason);
}

std::string nzText(const Variant& v) {
    return v.isNull() || v.isEmpty() ? std::string() : v.toString();
}

std::string quote(const std::string& s) {
    return "\"" + s + "\"";
}

// A key as an SQL literal: Null for an empty key, else the text in single quotes.
std::string keyLiteral(const std::string& key) {
    return key.empty() ? std::string("Null") : "'" + text::replace(key, "'", "''") + "'";
}

// The column's value has text after removing nothing: Empty (never assigned) or "".
bool holdsNoValue(const Variant& v) {
    return v.isEmpty() || (!v.isNull() && v.toString().empty());
}

// The frame of every row walk: each row of the recordset in order, the step of its status; rows
// with any other status are left alone. The recordset holds at least one row.
template <class OnNew, class OnChanged, class OnDeleted>
void walkRows(const Ptr<ado::Recordset>& rs, OnNew&& onNew, OnChanged&& onChanged, OnDeleted&& onDeleted) {
    rs->MoveFirst();
    do {
        switch (rs->Status()) {
            case ado::adRecNew:
                onNew();
                break;
            case ado::adRecModified:
                onChanged();
                break;
            case ado::adRecDeleted:
                onDeleted();
                break;
            default:
                break;
        }
        rs->MoveNext();
    } while (!rs->EndOfFile());
}

}  // namespace

// The state of one save: the recordset's columns by base column, the stored rights of its rows,
// the codes handed out and what must be undone in the caller's recordset should the save fail.
struct cSQLRestriktion::SaveContext {
    RecordsetPtr rs;
    std::string table;
    double now = Now();  // the time stamp of every row of the save
    std::map<std::string, std::vector<Ptr<ado::Field>>> columns;  // upper-case base column -> fields
    struct Stored {
        std::string owner, acl, masterKey;
        std::vector<std::string> linked;  // a link row's records, one per link column
    };
    std::map<std::string, Stored> stored;  // upper-case key -> what the database holds for the row
    std::vector<std::string> codes;        // Kennung codes handed out by this save
    std::vector<std::pair<double, Variant>> givenCodes;  // bookmark, the caller's Kennung
    std::vector<double> deletedRows;  // rows deleted at once (their pending deletion withdrawn)

    std::vector<Ptr<ado::Field>>* find(const std::string& column) {
        auto it = columns.find(text::uCase(column));
        return it == columns.end() ? nullptr : &it->second;
    }
    // The fields of a column the save must have: a missing one raises what the recordset raises
    // for an unknown column.
    std::vector<Ptr<ado::Field>>& need(const std::string& column) {
        if (auto* f = find(column)) return *f;
        (void)rs->Fields()->Item(Variant(column));
        throw AutomationError(ado::err::adErrItemNotFound, "", "Item cannot be found: " + column);
    }
    Variant value(const std::string& column) { return need(column).front()->Value(); }
    Variant original(const std::string& column) { return need(column).front()->OriginalValue(); }
    void set(const std::string& column, const Variant& v) {
        for (auto& f : need(column)) f->setValue(v);
    }
    // Each assignment on its own; a column the recordset lacks, or any failure, skips it.
    void trySet(const std::string& column, const Variant& v) {
        auto* fields = find(column);
        if (!fields) return;
        for (auto& f : *fields) try {
                f->setValue(v);
            } catch (const AutomationError&) {
            }
    }
    void tryRestore(const std::string& column) {
        auto* fields = find(column);
        if (!fields) return;
        for (auto& f : *fields) try {
                f->setValue(f->OriginalValue());
            } catch (const AutomationError&) {
            }
    }
    std::string originalKey() { return nzText(original("DSN")); }
    const Stored& storedRow() {
        const std::string key = originalKey();
        auto it = stored.find(text::uCase(key));
        if (it == stored.end())
            throw AutomationError(ado::err::adErrNoCurrentRecord, "",
                                  "Der Datensatz " + key + " der Tabelle " + table +
                                      " ist nicht mehr in der Datenbank");
        return it->second;
    }
};

// --- the entry ---------------------------------------------------------------------------------------

void cSQLRestriktion::SaveRecordset(const std::string& m_strConnectionString, RecordsetPtr& rstoSave,
                                    ObjectPtr& oBenutzer, bool blnDBPassWordOK, ObjectPtr& Parent) {
    m_strConnect = m_strConnectionString;
    Parent_ = Parent;
    setBenutzer(oBenutzer);
    blnDBPassWordOK_ = blnDBPassWordOK;
    m_Decisions.clear();
    if (!rstoSave) throw AutomationError::runtime(91);
    RecordsetPtr rs = rstoSave;

    // The base table, also in password mode.
    SaveContext ctx;
    ctx.rs = rs;
    auto fields = rs->Fields();
    for (int32_t i = 0; i < fields->Count(); ++i) {
        Ptr<ado::Field> f = fields->Item(Variant(i));
        auto props = f->Properties();
        const std::string base = text::uCase(nzText(props->Item(Variant("BASETABLENAME"))->Value()));
        if (base.empty()) refuseSave("Die Spalte " + quote(f->Name()) + " kann keiner Tabelle zugeordnet werden");
        if (!ctx.table.empty() && base != ctx.table)
            refuseSave(" Es sind mehrere Tabellen in dieses Recordset eingebunden!");
        ctx.table = base;
        ctx.columns[text::uCase(nzText(props->Item(Variant("BASECOLUMNNAME"))->Value()))].push_back(f);
    }
    const std::string& T = ctx.table;

    if (!blnDBPassWordOK_) {
        // Every save is made for someone: the stamps and rights need the user's key.
        if (BenDSN().empty()) refuseSave("Kein Benutzer angemeldet bzw. initialisiert!");
        if (!IsFreeWriteTable(T)) {
            if (!IsAdminTable(T)) refuseSave("Die Tabelle " + quote(T) + " darf nicht auf diese Weise geändert werden!");
            if (!Benutzer_) refuseSave("");
            if (!Dispatch(Benutzer_).call("is_Administrator").toBool())
                refuseSave("Die Tabelle " + quote(T) + " darf nur von einem KX-Administrator geändert werden!");
        }
    }
    rs->Properties()->Item(Variant("Unique Table"))->setValue(Variant(T));

    std::optional<data_detail::WriteTransaction> tx;
    try {
        tx.emplace(m_strConnect, odal_->ConnectionTimeOut());
        if (rs->BOF() && rs->EndOfFile()) {
            // Nothing pending: nothing to walk or write.
        } else {
            // A saved row keeps its key: its dependants (phone index, links, activities) point at
            // it, and the engine's answer to a key that is taken would tell that the row holding it
            // exists. Nothing is written.
            if (auto* keyFields = ctx.find("DSN")) {
                rs->MoveFirst();
                do {
                    if (rs->Status() == ado::adRecModified)
                        for (auto& f : *keyFields)
                            if (nzText(f->Value()) != nzText(f->OriginalValue()))
                                refuseSave("Der Schlüssel " + quote(f->Name()) + " eines gespeicherten Datensatzes der Tabelle " +
                                           quote(T) + " kann nicht geändert werden");
                    rs->MoveNext();
                } while (!rs->EndOfFile());
            }
            LoadStoredRows(ctx);
            if (T == "AD")
                SaveAdRecords(ctx);
            else if (detailTable(T))
                SaveDetRecords(ctx);
            else if (T == "ARCHIV")
                SaveArchivRecords(ctx);
            else if (T == "BEN")
                SaveBenRecords(ctx);
            else if (const auto links = LinksOf(T); !links.empty())
                SaveLinkRecords(ctx, links);
            else
                SaveRecords(ctx);
        }
    } catch (const AutomationError& e) {
        tx.reset();
        UndoSave(ctx);
        throw AutomationError(e.number(), "",
                              "Fehler vor dem Updaten des Recordsets. Grund: " + e.description() + " (" +
                                  std::to_string(e.number()) + ")");
    }

    try {
        WriteBack(ctx);
        tx->commit();
    } catch (const AutomationError& e) {
        tx.reset();
        UndoSave(ctx);
        throw AutomationError(e.number(), "",
                              "Fehler beim Updatebatch des Recordsets. Grund: " + e.description() +
                                  " (Fehlernr.:" + std::to_string(e.number()) + ")");
    }
    // The rows deleted at once are gone from the database now: they leave the recordset as rows
    // the batch deleted do. So every deleted row that is still in the recordset after a save is
    // one the rights put back.
    rs->data().forgetDeletedRows(ctx.deletedRows);
}

// The batch write of everything still pending. A row the database refuses fails the whole save;
// the error names it by its key.
void cSQLRestriktion::WriteBack(SaveContext& ctx) {
    RecordsetPtr& rs = ctx.rs;
    ado::detail::RecordsetData& data = rs->data();
    data.allOrNothing = true;
    try {
        data_detail::writeBatch(m_strConnect, odal_->ConnectionTimeOut(), rs, ado::adCriteriaKey,
                                "cDAL.UpdateRecordSet");
        data.allOrNothing = false;
    } catch (const AutomationError& e) {
        data.allOrNothing = false;
        const double row = data.refusedBookmark;
        if (row <= 0) throw;
        std::string key;
        try {
            rs->setBookmark(Variant(row));
            key = nzText(ctx.value("DSN"));
        } catch (const AutomationError&) {
        }
        // The engine's constraint texts name columns and may name values of rows the user cannot
        // read; outside password mode the user learns that the database refused the row.
        const std::string why = !blnDBPassWordOK_ && (e.number() == kIntegrityViolated ||
                                                          e.description().find("constraint") != std::string::npos)
                                    ? std::string("Die Datenbank hat den Datensatz abgelehnt (ein Schlüssel oder "
                                                  "eindeutiger Wert ist vergeben oder ein Pflichtwert fehlt).")
                                    : e.description();
        throw AutomationError(e.number(), "", "Datensatz " + (key.empty() ? std::to_string(static_cast<int64_t>(row)) : key) + ": " + why);
    }
}

// After a failed save the caller gets its rows back as pending as it gave them: codes handed out
// go back to what the caller had (they were never stored and may be another save's by now), and
// rows deleted at once and put back are deleted again in the recordset.
void cSQLRestriktion::UndoSave(SaveContext& ctx) noexcept {
    RecordsetPtr& rs = ctx.rs;
    for (const auto& [row, kennung] : ctx.givenCodes) try {
            rs->setBookmark(Variant(row));
            ctx.set("KENNUNG", kennung);
        } catch (...) {
        }
    for (double row : ctx.deletedRows) try {
            rs->setBookmark(Variant(row));
            rs->Delete();
        } catch (...) {
        }
    try {
        rs->Update();
    } catch (...) {
    }
}

// What the database holds for the changed and deleted rows, read by their original keys inside
// the transaction: owner and access list, and for a detail row or an archive entry the key of its
// master. Rows of tables without rights and password mode need none of it.
void cSQLRestriktion::LoadStoredRows(SaveContext& ctx) {
    if (blnDBPassWordOK_) return;
    const std::string& T = ctx.table;
    const DetailTable* det = detailTable(T);
    const std::vector<db::RecordLink> links = LinksOf(T);
    std::string columns;
    if (T == "AD" || IsAclTable(T))
        columns = "NEU_BEN_DSN, ACL";
    else if (det)
        columns = std::string(det->keyColumn) + ", ACL";
    else if (T == "ARCHIV")
        columns = "AKT_DSN";
    else if (!links.empty())
        for (const db::RecordLink& l : links) columns += (columns.empty() ? "" : ", ") + l.column;
    else
        return;

    std::vector<std::string> keys;
    RecordsetPtr& rs = ctx.rs;
    for (rs->MoveFirst(); !rs->EndOfFile(); rs->MoveNext()) {
        const int32_t status = rs->Status();
        if (status != ado::adRecModified && status != ado::adRecDeleted) continue;
        const std::string key = ctx.originalKey();
        if (!key.empty()) keys.push_back(key);
    }
    for (size_t from = 0; from < keys.size(); from += kKeysPerQuery) {
        std::string list;
        for (size_t i = from; i < keys.size() && i < from + kKeysPerQuery; ++i)
            list += (list.empty() ? "" : ",") + keyLiteral(keys[i]);
        RecordsetPtr found =
            odal_->GetRecordset(m_strConnect, "Select DSN, " + columns + " From " + T + " Where DSN In (" + list + ")",
                                ado::adLockReadOnly, false);
        auto f = found->Fields();
        for (; !found->EndOfFile(); found->MoveNext()) {
            SaveContext::Stored s;
            if (det) {
                s.masterKey = nzText(f->Item(Variant(1))->Value());
                s.acl = nzText(f->Item(Variant(2))->Value());
            } else if (T == "ARCHIV") {
                s.masterKey = nzText(f->Item(Variant(1))->Value());
            } else if (!links.empty()) {
                for (size_t i = 0; i < links.size(); ++i)
                    s.linked.push_back(nzText(f->Item(Variant(static_cast<int32_t>(i + 1)))->Value()));
            } else {
                s.owner = nzText(f->Item(Variant(1))->Value());
                s.acl = nzText(f->Item(Variant(2))->Value());
            }
            ctx.stored[text::uCase(nzText(f->Item(Variant(0))->Value()))] = std::move(s);
        }
    }
    rs->MoveFirst();
}

bool cSQLRestriktion::Allowed(const std::string& owner, const std::string& acl, int32_t kind) {
    if (!Benutzer_) return false;
    // Within one save the same owner, list and kind get the same answer: asked once.
    const std::string question = owner + '\n' + acl + '\n' + std::to_string(kind);
    if (auto it = m_Decisions.find(question); it != m_Decisions.end()) return it->second;
    const bool granted =
        Dispatch(Benutzer_)
            .call("is_berechtigt2", {Variant(owner), Variant(acl), Variant(kind), Variant(std::string())})
            .toBool();
    m_Decisions.emplace(question, granted);
    return granted;
}

cSQLRestriktion::RecordsetPtr cSQLRestriktion::RightsLookup(const std::string& sql) {
    cDAL::QueryResult r = odal_->Query(m_strConnect, sql, ado::adLockReadOnly, false);
    if (r.timedOut || !r.recordset)
        throw AutomationError(static_cast<int32_t>(0x80040E31u), "",
                              "Die Abfrage der Zugriffsrechte lief in eine Zeitüberschreitung");
    return r.recordset;
}

// The owner and access list of a master row (or an activity), read inside the transaction;
// nothing when no row has that key.
std::optional<std::pair<std::string, std::string>> cSQLRestriktion::MasterRights(const std::string& master,
                                                                                  const std::string& key) {
    RecordsetPtr rs =
        RightsLookup("Select NEU_BEN_DSN, ACL from " + master + " where DSN = " + util_->SqlUid(Variant(key)));
    if (rs->EndOfFile()) return std::nullopt;
    auto f = rs->Fields();
    return std::pair{nzText(f->Item(Variant("NEU_BEN_DSN"))->Value()), nzText(f->Item(Variant("ACL"))->Value())};
}

namespace {

// A changed or deleted row cannot be judged without its master: the save fails, naming it.
[[noreturn]] void raiseMissingMaster(const std::string& master, const std::string& key) {
    throw AutomationError(ado::err::adErrNoCurrentRecord, "",
                          "Der Datensatz " + (key.empty() ? std::string("(ohne Schlüssel)") : key) + " der Tabelle " +
                              master + " ist nicht in der Datenbank");
}

}  // namespace

bool cSQLRestriktion::JoinAllowed(const std::optional<std::pair<std::string, std::string>>& rights,
                                  const std::string& key, int32_t kind) {
    return rights ? Allowed(rights->first, rights->second, kind) : Benutzer_ && wasIssuedHere(key);
}

bool cSQLRestriktion::RecordAllowed(const std::string& strConnect, const std::string& key,
                                    ObjectPtr& oBenutzer, int32_t kind, std::string& why) {
    const std::string named = "Der Datensatz " + (key.empty() ? std::string("(ohne Schlüssel)") : key);
    const std::string right = kind == kDelete ? "löschen" : kind == kChange ? "ändern" : "lesen";
    try {
        m_strConnect = strConnect;
        setBenutzer(oBenutzer);
        blnDBPassWordOK_ = false;
        m_Decisions.clear();
        bool found = false;
        for (const std::string& table : AclTables()) {
            const auto rights = key.empty() ? std::nullopt : MasterRights(table, key);
            if (!rights) continue;
            found = true;
            if (!JoinAllowed(rights, key, kind)) {
                why = named + " der Tabelle " + table + " darf der Benutzer nicht " + right;
                return false;
            }
        }
        // An archive entry has the rights of its activity; one without an activity has none of its own.
        RecordsetPtr entry =
            key.empty() ? nullptr : RightsLookup("Select AKT_DSN from ARCHIV where DSN = " + util_->SqlUid(Variant(key)));
        if (entry && !entry->EndOfFile()) {
            found = true;
            const std::string akt = nzText(entry->Fields()->Item(Variant("AKT_DSN"))->Value());
            if (!akt.empty() && !JoinAllowed(MasterRights("AKT", akt), std::string(), kind)) {
                why = named + " der Tabelle ARCHIV darf der Benutzer nicht " + right + " (Aktivität " + akt +
                      ")";
                return false;
            }
        }
        if (found || JoinAllowed(std::nullopt, key, kind)) return true;
        why = named +
              " steht in keiner Tabelle mit Zugriffsrechten und ist kein in diesem Programm vergebener "
              "Schlüssel";
        return false;
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const AutomationError*>(&e);
        why = "Die Rechte auf den Datensatz " + key +
              " ließen sich nicht prüfen: " + (error ? error->description() : std::string(e.what()));
        return false;
    }
}

std::pair<std::string, std::string> cSQLRestriktion::StoredMasterRights(const std::string& master,
                                                                         const std::string& key) {
    auto r = MasterRights(master, key);
    if (!r) raiseMissingMaster(master, key);
    return *r;
}

// --- the general walk and its steps -------------------------------------------------------------------

void cSQLRestriktion::SaveRecords(SaveContext& ctx) {
    RecordsetPtr& rs = ctx.rs;
    const bool checked = !blnDBPassWordOK_ && IsAclTable(ctx.table);
    walkRows(
        rs, [&] { StampNewRecord(ctx); },
        [&] {
            if (!checked || RowAllowed(ctx, kChange))
                StampChangedRecord(ctx);
            else
                rs->CancelUpdate();
        },
        [&] {
            if (!checked || RowAllowed(ctx, kDelete))
                DeleteRecord(ctx);
            else
                rs->CancelUpdate();
        });
}

std::string cSQLRestriktion::ColumnSetBySave(const std::string& table, const std::string& column) {
    const std::string T = text::uCase(table), C = text::uCase(column);
    if (C == "TOUCH" && listed(T, kTimeStamped)) return "the time of the change";
    if (C == "ÄN_BEN_DSN" && listed(T, kUserStamped)) return "the user who changes the row";
    if (C == "ANGELEGT") return "the creation time, kept as stored";
    if (C == "NEU_BEN_DSN") return "the owner, kept as stored";
    if (C == "SUCHNAME" || C == "CONTROLS" || C == "STATEMENT") return "a system column, kept as stored";
    if (T == "BEN")
        for (const char* protectedColumn : kProtectedBenColumns)
            if (C == text::uCase(protectedColumn)) return "a column only the database administrator sets";
    return {};
}

bool cSQLRestriktion::RowAllowed(SaveContext& ctx, int32_t kind) {
    if (!Benutzer_) return false;
    const auto& s = ctx.storedRow();
    return Allowed(s.owner, s.acl, kind);
}

void cSQLRestriktion::StampNewRecord(SaveContext& ctx) {
    const std::string& T = ctx.table;
    const bool pw = blnDBPassWordOK_;
    if (listed(T, kTimeStamped)) {
        const Variant now = Variant::date(ctx.now);
        for (const char* column : {"ANGELEGT", "TOUCH"})
            if (!pw || ctx.value(column).isNull() || ctx.value(column).isEmpty()) ctx.set(column, now);
    }
    if (listed(T, kUserStamped)) {
        const Variant ben(BenDSN());
        for (const char* column : {"NEU_BEN_DSN", "ÄN_BEN_DSN"})
            if (!pw || nzText(ctx.value(column)).empty()) ctx.set(column, ben);
    }
    // A new row without a key gets one; Null counts as none.
    const Variant key = ctx.value("DSN");
    if (key.isNull() || holdsNoValue(key) || key.toString() == kZeroKey) ctx.set("DSN", Variant(util_->NewGUID()));
    if (ctx.find("KENNUNG")) {
        const Variant given = ctx.value("KENNUNG");
        std::string code = nzText(given);
        if (code.empty()) code = "#";
        NumberKennung(ctx, given, code);
    }
    if (T == "OBJ") Bilderpfad(ctx.rs);
    ProtectSystemFields(ctx, true);
    odal_->MdbNoNullFields(ctx.rs);
}

void cSQLRestriktion::StampChangedRecord(SaveContext& ctx) {
    const std::string& T = ctx.table;
    const bool pw = blnDBPassWordOK_;
    if (listed(T, kTimeStamped)) {
        const Variant touch = ctx.value("TOUCH");
        const Variant was = ctx.original("TOUCH");
        const bool unchanged = !touch.isNull() && !was.isNull() && touch.toDouble() == was.toDouble();
        if (!pw || unchanged) ctx.set("TOUCH", Variant::date(ctx.now));
    }
    if (listed(T, kUserStamped)) {
        if (!pw || nzText(ctx.value("ÄN_BEN_DSN")) != nzText(ctx.original("ÄN_BEN_DSN")))
            ctx.set("ÄN_BEN_DSN", Variant(BenDSN()));
    }
    if (ctx.find("KENNUNG")) {
        const Variant given = ctx.value("KENNUNG");
        if (nzText(given) != nzText(ctx.original("KENNUNG"))) NumberKennung(ctx, given, nzText(given));
    }
    ProtectSystemFields(ctx, false);
    odal_->MdbNoNullFields(ctx.rs);
}

// Numbers the row's code inside the transaction, counting the codes this save handed out before.
void cSQLRestriktion::NumberKennung(SaveContext& ctx, const Variant& given, const std::string& code) {
    ObjectPtr tb = ctx.rs;
    const std::string made = dbUtil_->makeKennung(m_strConnect, tb, code, ctx.table, ctx.codes);
    ctx.givenCodes.emplace_back(ctx.rs->Bookmark().toDouble(), given);
    ctx.set("KENNUNG", Variant(made));
    if (code.find('#') != std::string::npos) ctx.codes.push_back(made);
}

void cSQLRestriktion::ProtectSystemFields(SaveContext& ctx, bool bNew) {
    for (const char* column : {"SUCHNAME", "CONTROLS", "STATEMENT"})
        if (bNew)
            ctx.trySet(column, Variant::null());
        else
            ctx.tryRestore(column);
    if (!bNew && !blnDBPassWordOK_)
        for (const char* column : {"ANGELEGT", "NEU_BEN_DSN"}) ctx.tryRestore(column);
}

void cSQLRestriktion::DeleteRecord(SaveContext& ctx) {
    const std::string key = ctx.originalKey();
    make<cKXUtil>()->RecordDelete(m_strConnect, key, ctx.table, true, BenDSN());
    ctx.deletedRows.push_back(ctx.rs->Bookmark().toDouble());
    ctx.rs->CancelUpdate();
}

// --- addresses ----------------------------------------------------------------------------------------

void cSQLRestriktion::SaveAdRecords(SaveContext& ctx) {
    RecordsetPtr& rs = ctx.rs;
    const bool pw = blnDBPassWordOK_;
    walkRows(
        rs,
        [&] {
            StampNewRecord(ctx);
            UpdateIdxFirma(ctx);
            kxUtil_->SaveTapiNumbers(m_strConnect, rs, false, true);
        },
        [&] {
            if (!pw && !RowAllowed(ctx, kChange)) return rs->CancelUpdate();
            UpdateIdxFirma(ctx);
            kxUtil_->SaveTapiNumbers(m_strConnect, rs, true, true);
            StampChangedRecord(ctx);
        },
        [&] {
            if (pw || RowAllowed(ctx, kDelete))
                DeleteRecord(ctx);
            else
                rs->CancelUpdate();
        });
}

namespace {

// text cut to the column's defined size when it is longer.
Variant fitted(const Ptr<ado::Field>& f, const std::string& value) {
    const int64_t size = f->DefinedSize();
    return Variant(size > 0 && text::len(value) > size ? text::left(value, size) : value);
}

bool startsNoCase(const std::string& s, const std::string& start) {
    return text::len(s) >= text::len(start) && text::equalsNoCase(text::left(s, text::len(start)), start);
}

}  // namespace

void cSQLRestriktion::UpdateIdxFirma(SaveContext& ctx) {
    const Variant firma = ctx.value("FIRMA");
    if (nzText(firma) != nzText(ctx.original("FIRMA"))) {
        const std::string s = text::trim(nzText(firma));
        std::string key;
        const size_t hash = s.find('#');
        if (hash != std::string::npos) {
            key = s.substr(hash + 1);
        } else if (startsNoCase(s, "Fa. ")) {
            key = text::mid(s, 5);
        } else if (startsNoCase(s, "Firma ")) {
            key = text::mid(s, 7);
        } else if (startsNoCase(s, "Immob")) {
            const size_t blank = s.find(' ', 1);
            key = blank == std::string::npos ? s : s.substr(blank + 1);
        } else {
            key = s;
        }
        for (auto& f : ctx.need("IDX_FIRMA")) f->setValue(fitted(f, key));
        ctx.set("FIRMA", Variant(text::replace(nzText(firma), "#", "")));
    }
    UpdateIdxName(ctx);
}

void cSQLRestriktion::UpdateIdxName(SaveContext& ctx) {
    const Variant name = ctx.value("NAME");
    if (nzText(name) == nzText(ctx.original("NAME"))) return;
    std::string key1 = text::trim(nzText(name)), key2;
    if (const size_t crlf = key1.find("\r\n"); crlf != std::string::npos) {
        key2 = key1.substr(crlf + 2);
        key1 = key1.substr(0, crlf);
    }
    for (std::string* k : {&key1, &key2}) {
        if (const size_t hash = k->find('#'); hash != std::string::npos)
            *k = k->substr(hash + 1);
        else if (const size_t blank = k->find(' '); blank != std::string::npos)
            *k = k->substr(blank + 1);
    }
    for (auto& f : ctx.need("IDX_NAME")) f->setValue(key1.empty() ? Variant::null() : fitted(f, key1));
    for (auto& f : ctx.need("IDX_NAME2")) f->setValue(key2.empty() ? Variant::null() : fitted(f, key2));
    ctx.set("NAME", Variant(text::trim(text::replace(nzText(name), "#", ""))));
}

// --- detail rows ------------------------------------------------------------------------------------------

void cSQLRestriktion::SaveDetRecords(SaveContext& ctx) {
    RecordsetPtr& rs = ctx.rs;
    const DetailTable& det = *detailTable(ctx.table);
    const std::string master(det.master), keyColumn(det.keyColumn);
    const bool pw = blnDBPassWordOK_;

    // The last master asked for: runs of rows of one master cost one query.
    std::optional<std::string> lastKey;
    std::optional<std::pair<std::string, std::string>> lastRights;
    auto lookup = [&](const std::string& key) -> const std::optional<std::pair<std::string, std::string>>& {
        if (!lastKey || text::uCase(*lastKey) != text::uCase(key)) {
            lastRights = MasterRights(master, key);
            lastKey = key;
        }
        return lastRights;
    };
    // A changed or deleted row takes its rights from a master that must be there.
    auto rightsOf = [&](const std::string& key) -> const std::pair<std::string, std::string>& {
        const auto& r = lookup(key);
        if (!r) raiseMissingMaster(master, key);
        return *r;
    };
    auto mayChangeMaster = [&](const std::string& key) {
        const auto& r = rightsOf(key);
        return Allowed(r.first, r.second, kChange);
    };
    // A new row joins its master: that takes the right to change the master. A master that is not
    // saved yet has no owner to ask (a copy saves its detail values before its own row); it counts
    // only when this process issued its key, so a chosen key of a hidden master and a key of no
    // master are refused alike.
    auto mayJoin = [&](const std::string& key) { return JoinAllowed(lookup(key), key, kChange); };
    auto parse = [&] {
        if (Parent_) Dispatch(Parent_).call("ParseAndFill", {Variant(ObjectPtr(rs)), Variant(int16_t{-1})});
    };

    walkRows(
        rs,
        [&] {
            if (!pw && (!Benutzer_ || !mayJoin(nzText(ctx.value(keyColumn))))) return rs->CancelUpdate();
            StampNewRecord(ctx);
            parse();
        },
        [&] {
            if (!pw) {
                if (!Benutzer_) return rs->CancelUpdate();
                const auto& stored = ctx.storedRow();
                const bool darfMutter = mayChangeMaster(stored.masterKey);
                ObjectPtr user = Benutzer_;
                bool granted = kxUtil_->GetSSonBerechtigung(stored.acl, darfMutter, user) == "X";
                // A row moved to another master must be allowed there as well (as a new row).
                const std::string newKey = nzText(ctx.value(keyColumn));
                if (granted && text::uCase(newKey) != text::uCase(stored.masterKey)) granted = mayJoin(newKey);
                if (!granted) return rs->CancelUpdate();
            }
            StampChangedRecord(ctx);
            parse();
        },
        [&] {
            // Detail rows go with the batch, without a delete-log entry.
            if (pw) return;
            if (!Benutzer_) return rs->CancelUpdate();
            const auto& r = rightsOf(ctx.storedRow().masterKey);
            if (!Allowed(r.first, r.second, kDelete)) rs->CancelUpdate();
        });
}

// --- feature links ----------------------------------------------------------------------------------------

// A link is added, moved or removed only by a user who may change each record it names (before
// and after a move). A record not saved yet (a copy links its features before the caller saves its
// row) counts only when this process issued its key. Any row that may not be saved refuses the
// whole save, nothing written; the refusal reads the same whether the record is missing or only
// closed to the user.
void cSQLRestriktion::SaveLinkRecords(SaveContext& ctx, const std::vector<db::RecordLink>& links) {
    RecordsetPtr& rs = ctx.rs;
    if (!blnDBPassWordOK_) {
        const std::string what = text::uCase(ctx.table).ends_with("MKM") ? "Die Merkmale" : "Die Verknüpfungen";
        auto check = [&](const db::RecordLink& l, const std::string& key) {
            const auto rights = Benutzer_ && !key.empty() ? MasterRights(l.record, key) : std::nullopt;
            if (!JoinAllowed(rights, key, kChange))
                refuseSave(what + " des Datensatzes " + (key.empty() ? std::string("(ohne Schlüssel)") : key) +
                           " der Tabelle " + quote(l.record) + " darf der Benutzer nicht ändern");
        };
        auto given = [&](const db::RecordLink& l) -> std::optional<std::string> {
            if (!ctx.find(l.column)) return std::nullopt;
            return nzText(ctx.value(l.column));
        };
        auto stored = [&](size_t i) {
            const auto& linked = ctx.storedRow().linked;
            return i < linked.size() ? linked[i] : std::string();
        };
        walkRows(
            rs,
            [&] {
                for (const db::RecordLink& l : links) check(l, given(l).value_or(std::string()));
            },
            [&] {
                for (size_t i = 0; i < links.size(); ++i) {
                    const std::string before = stored(i);
                    check(links[i], before);
                    if (const auto now = given(links[i]); now && text::uCase(*now) != text::uCase(before))
                        check(links[i], *now);
                }
            },
            [&] {
                for (size_t i = 0; i < links.size(); ++i) check(links[i], stored(i));
            });
    }
    SaveRecords(ctx);
}

// --- archive entries --------------------------------------------------------------------------------------

void cSQLRestriktion::SaveArchivRecords(SaveContext& ctx) {
    RecordsetPtr& rs = ctx.rs;
    const bool pw = blnDBPassWordOK_;
    // The entry's activity decides; an entry without one has no rights of its own.
    auto activityAllows = [&](const std::string& akt, int32_t kind) {
        if (akt.empty()) return true;
        if (!Benutzer_) return false;
        const auto r = StoredMasterRights("AKT", akt);
        return Allowed(r.first, r.second, kind);
    };
    // An activity the caller names: one that is not there is refused like one the user may not
    // change (unless this process issued its key), so the outcome does not tell a hidden key.
    auto mayJoin = [&](const std::string& akt) {
        if (akt.empty()) return true;
        if (!Benutzer_) return false;
        return JoinAllowed(MasterRights("AKT", akt), akt, kChange);
    };
    walkRows(
        rs,
        [&] {
            if (!pw && !mayJoin(nzText(ctx.value("AKT_DSN")))) return rs->CancelUpdate();
            StampNewRecord(ctx);
        },
        [&] {
            if (!pw) {
                const std::string storedAkt = ctx.storedRow().masterKey;
                const std::string newAkt = nzText(ctx.value("AKT_DSN"));
                if (!activityAllows(storedAkt, kChange) ||
                    (text::uCase(newAkt) != text::uCase(storedAkt) && !mayJoin(newAkt)))
                    return rs->CancelUpdate();
            }
            StampChangedRecord(ctx);
        },
        [&] {
            if (pw || activityAllows(ctx.storedRow().masterKey, kDelete))
                DeleteRecord(ctx);
            else
                rs->CancelUpdate();
        });
}

// --- users ------------------------------------------------------------------------------------------------

void cSQLRestriktion::SaveBenRecords(SaveContext& ctx) {
    RecordsetPtr& rs = ctx.rs;
    walkRows(
        rs,
        [&] {
            StampNewRecord(ctx);
            ProtectBenFields(ctx, true);
        },
        [&] {
            StampChangedRecord(ctx);
            ProtectBenFields(ctx, false);
        },
        // Users are never deleted through the connector.
        [&] { rs->CancelUpdate(); });
}

void cSQLRestriktion::ProtectBenFields(SaveContext& ctx, bool bNew) {
    if (blnDBPassWordOK_) return;
    for (const char* column : kProtectedBenColumns)
        if (bNew)
            ctx.trySet(column, Variant::null());
        else
            ctx.tryRestore(column);
}

}  // namespace kx::connector
