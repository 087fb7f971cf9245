// cSQLRestriktion: the rights the embedded database enforces itself. A restricted read on it runs
// the caller's text as written, inside a db::RowPolicyScope: the driver puts guarded tables in
// front of every table with access lists, every detail table (masked values), the feature links,
// the archive, documents, phone index and users, and refuses every other table, the engine's own
// and every function outside its allow list (platform/db/sqlite/RestrictedReader.h). The rules they use
// are the user object's own access check, so filter and check cannot disagree: the access list
// alone decides a read (the owner is passed empty; ownership grants changes only).
#include <string>
#include <vector>

#include "connector/data/cKXUtil.h"
#include "connector/session/SessionState.h"
#include "connector/session/cSQLRestriktion.h"
#include "platform/automation/Dispatch.h"
#include "platform/db/ConnectionString.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

const std::vector<std::string> kAclNames = {"AD",    "OBJ",      "AKT",    "ANF",      "DETAILS",
                                            "AKTEN", "VERTRÄGE", "FENSQL", "PROJEKTE", "DISTRIBUTIONLIST"};
const std::vector<std::string> kDetailNames = {"AKTDET", "AKTENDET",    "ANFDET",     "DETAILSDET",
                                               "OBJDET", "PROJEKTEDET", "VERTRÄGEDET"};

// Whether the user may read a row with this access list; the check's own reads (if any) run
// without the rights of the query it decides for.
bool mayRead(const ObjectPtr& user, std::string_view acl) {
    if (!user) return false;
    db::RowPolicyScope unrestricted(nullptr);
    std::vector<Variant> args = {Variant(std::string()), Variant(std::string(acl)), Variant(int32_t{2})};
    return Dispatch(user).call("is_berechtigt2", args).toBool();
}

}  // namespace

bool cSQLRestriktion::enforcedByEngine() const {
    try {
        return db::driverKind(db::parseConnectionString(m_strConnect)) == db::DriverKind::Embedded;
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<const db::RowPolicy> cSQLRestriktion::rowPolicy() const {
    auto p = std::make_shared<db::RowPolicy>();
    p->aclTables = kAclNames;
    p->detailTables = kDetailNames;
    p->linkTables = LinkTables();
    p->freeRead = [](const std::string& upper) { return IsFreeReadTable(upper); };
    const ObjectPtr user = Benutzer_;
    p->mayReadRow = [user](std::string_view acl) { return mayRead(user, acl); };
    // A detail row is read as its masking decides (the detail's own access list, through the
    // same check, then the rights the list gives on the master).
    p->mayReadDetail = [user, kxUtil = kxUtil_](std::string_view acl) {
        if (!user) return false;
        const bool master = mayRead(user, acl);
        db::RowPolicyScope unrestricted(nullptr);
        ObjectPtr benutzer = user;
        return !kxUtil->GetSSonBerechtigung(std::string(acl), master, benutzer).empty();
    };
    p->showArchived = session().gShowArchived;
    return p;
}

}  // namespace kx::connector
