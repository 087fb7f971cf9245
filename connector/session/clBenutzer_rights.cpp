// clBenutzer: the user's row filter and the single access decision that every rights check of the
// library goes through.
#include <string_view>

#include "connector/session/SessionState.h"
#include "connector/session/clBenutzer.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/Dispatch.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

// The tables whose rows carry an access list, compared with the upper-cased name.
constexpr std::string_view kFilteredTables[] = {
    "AD",       "OBJ",    "AKT",      "ANF",    "DETAILS",          "AKTEN",
    "VERTRÄGE", "FENSQL", "PROJEKTE", "ARCHIV", "DISTRIBUTIONLIST",
};

bool hasFilter(const std::string& table) {
    const std::string upper = text::uCase(table);
    for (auto t : kFilteredTables)
        if (upper == t) return true;
    return false;
}

// Tokens come from keys read out of the database; a quote among them must not end the literal.
std::string likeToken(const std::string& token) {
    std::string out;
    for (char c : token) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out;
}

}  // namespace

std::string clBenutzer::is_berechtigt_sql_expr(std::string& where, std::string& db, const Variant& bFenSql) {
    if (!hasFilter(db)) return {};
    // Before a user was ever loaded there is no group list to build the filter from.
    if (!aGruppen_) throw AutomationError::runtime(9);
    const SessionState& s = session();
    const std::string leadingAnd = where.empty() ? "" : " AND ";
    // An archive entry has no access list of its own: it is readable through its activity, so the
    // condition is put on the joined activity's columns.
    const bool archive = db == "ARCHIV";
    const std::string prefix = archive ? std::string("AKT.") : db + ".";

    std::string acl;
    if (s.gRightsOff) {
        acl = "(1=1)";
    } else {
        acl = "(" + prefix + "ACL IS Null ";
        for (const auto& t : *aGruppen_) acl += "OR " + prefix + "ACL LIKE '%" + likeToken(t) + "%' ";
        acl += "OR " + prefix + "ACL LIKE '%U" + likeToken(strBenDsn_) + "%' ";
        acl += ")";
    }
    if (!bFenSql.isMissing() || archive) return leadingAnd + "(" + acl + ")";
    const char* current = s.gShowArchived ? "fArchiv < 2 AND" : "fArchiv = 0 AND";
    return leadingAnd + "(" + prefix + current + acl + ")";
}

bool clBenutzer::is_berechtigt2(const std::string& dsnBesitzer, std::string& sACL, int32_t& zugriffsart,
                                std::string& sInfo) {
    SessionState& s = session();
    if (s.gRightsOff) return true;
    // Called by name, as any holder of the record operations would; the group list is handed over
    // so the check reads nothing of its own.
    std::vector<Variant> args = {Variant(strBenDsn_),  Variant(dsnBesitzer), Variant(sACL),
                                 Variant(zugriffsart), Variant(sInfo),       groupsArray()};
    const Variant answer = Dispatch(s.gDomainUtil).call("checkBerechtigung", args);
    sACL = args[2].toString();
    zugriffsart = args[3].toLong();
    sInfo = args[4].toString();
    return answer.toBool();
}

}  // namespace kx::connector
