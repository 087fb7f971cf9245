// clsBase: feature links of any record table (Mkm_ members). A record of table T carries a feature
// through a row of T + "MKM" (DSN, LINK_DSN = the record, MKM_DSN = the feature); the families
// pass their table name and the record's key, so one implementation serves all of them.
//
// Every save is its own KX_UpdateRecordset call without a transaction around a list; a list stops
// at the first item whose save raises. A member reports a change only when the host kept it: a
// row that the host put back (the user may not change the record) counts as not saved.
#include <set>
#include <string>

#include "developer/Application.h"
#include "developer/clsBase.h"
#include "developer/clsTools.h"
#include "platform/text/Strings.h"

namespace kx::developer {

using namespace kx::automation;

namespace {

// The link rows of one record and one feature key (an empty key is the literal Null and finds
// nothing). The table name is upper-cased the German way, so "Verträge" reads VERTRÄGEMKM.
clsBase::RecordsetPtr linkRows(clsBase& base, const std::string& strTable, const std::string& strLinkDsn,
                               const std::string& mkmDsn) {
    return base.KX_GetRecordset("SELECT * FROM " + text::uCase(strTable) + "MKM WHERE (link_dsn=" +
                                base.sqlUid(strLinkDsn) + ") AND (mkm_dsn=" + base.sqlUid(mkmDsn) + ")");
}

bool hasRow(const clsBase::RecordsetPtr& rs) { return rs && !rs->EndOfFile(); }

}  // namespace

clsBase::SaveOutcome clsBase::switchFeature(const std::string& strTable, const std::string& strLinkDsn,
                                            const std::string& strDSNOld, const std::string& strDSNNew) {
    if (strDSNOld.empty()) {
        RecordsetPtr rs = linkRows(*this, strTable, strLinkDsn, strDSNNew);
        if (strDSNNew.empty() || hasRow(rs) || !rs) return SaveOutcome::Unchanged;
        rs->AddNew();
        const std::string key = newGuid();
        setFieldValue(rs, "DSN", Variant(key));
        setFieldValue(rs, "Link_DSN", sqlStrNull(strLinkDsn));
        setFieldValue(rs, "MKM_DSN", sqlStrNull(strDSNNew));
        return saveRow(rs, key, {{"MKM_DSN", sqlStrNull(strDSNNew)}});
    }
    RecordsetPtr rs = linkRows(*this, strTable, strLinkDsn, strDSNOld);
    if (!hasRow(rs)) return SaveOutcome::Unchanged;
    const std::string key = k(fieldValue(rs, "DSN"));
    if (!strDSNNew.empty()) {
        // Replacing does not ask whether the record carries the new feature already.
        setFieldValue(rs, "MKM_DSN", sqlStrNull(strDSNNew));
        return saveRow(rs, key, {{"MKM_DSN", sqlStrNull(strDSNNew)}});
    }
    rs->Delete();
    return saveDeletes(rs, [&] {
        return hasRow(KX_GetRecordset("SELECT DSN FROM " + text::uCase(strTable) + "MKM WHERE DSN=" + sqlUid(key)));
    });
}

bool clsBase::Mkm_Exists(const std::string& strTable, const std::string& strLinkDsn, const std::string& strMkmDSN) {
    return hasRow(linkRows(*this, strTable, strLinkDsn, strMkmDSN));
}

bool clsBase::Mkm_Switch(const std::string& strTable, const std::string& strLinkDsn, const std::string& strDSNOld,
                         std::string& strDSNNew) {
    return switchFeature(strTable, strLinkDsn, strDSNOld, strDSNNew) == SaveOutcome::Saved;
}

namespace {

// Mkm_Add and Mkm_Del: one switch per item of the list (items untrimmed, empty ones change
// nothing). True when some item changed the record and none failed to save. An item repeated in
// the list changes nothing more: a record not saved yet (a copy's) does not show its links, so the
// switch could not see that the first one added it.
template <class Switch>
bool eachFeature(const std::string& strMkmDSNCommaList, Switch switchOne) {
    std::string rest = strMkmDSNCommaList;
    std::set<std::string> seen;
    bool changed = false;
    bool failed = false;
    while (!rest.empty()) {
        const std::string item = clsTools::deleteFirst(rest, ",");
        if (!seen.insert(text::uCase(item)).second) continue;
        const clsBase::SaveOutcome outcome = switchOne(item);
        changed = changed || outcome == clsBase::SaveOutcome::Saved;
        failed = failed || outcome == clsBase::SaveOutcome::NotSaved;
    }
    return changed && !failed;
}

}  // namespace

bool clsBase::Mkm_Add(const std::string& strTable, const std::string& strLinkDsn,
                      const std::string& strMkmDSNCommaList) {
    return eachFeature(strMkmDSNCommaList,
                       [&](const std::string& item) { return switchFeature(strTable, strLinkDsn, "", item); });
}

bool clsBase::Mkm_Del(const std::string& strTable, const std::string& strLinkDsn,
                      const std::string& strMkmDSNCommaList) {
    return eachFeature(strMkmDSNCommaList,
                       [&](const std::string& item) { return switchFeature(strTable, strLinkDsn, item, ""); });
}

std::string clsBase::Mkm_Get(const std::string& strTable, const std::string& strLinkDsn) {
    RecordsetPtr rs = KX_GetRecordset("SELECT * FROM " + strTable + "Mkm WHERE Link_dsn=" + sqlText(strLinkDsn));
    std::string out;
    for (; rs && !rs->EndOfFile(); rs->MoveNext()) out += "," + k(fieldValue(rs, "Mkm_Dsn"));
    return out.empty() ? out : out.substr(1);
}

void clsBase::Mkm_Copy(const std::string& strTable, const std::string& strSourceDsn, const std::string& strDestDsn) {
    Mkm_Add(strTable, strDestDsn, Mkm_Get(strTable, strSourceDsn));
}

}  // namespace kx::developer
