// cKXUtil: the access-list check and the right on a detail row.
#include <string_view>

#include "connector/data/cDAL.h"
#include "connector/data/cKXUtil.h"
#include "connector/util/cUtil.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dispatch.h"
#include "platform/text/Strings.h"

namespace kx::connector {

using namespace kx::automation;

namespace {

constexpr std::string_view kEveryone = "G{1}R";

enum class Right { None, Read, Full };

// The right a token grants when it occurs in the access list: only its first occurrence counts,
// and the one character after it decides ("X" full, anything else or nothing read). None when
// the token does not occur. An empty token never occurs: it would otherwise "match" at the start
// of every list and hand out a right taken from the first token's kind letter.
Right rightOf(std::string_view acl, std::string_view token) {
    if (token.empty()) return Right::None;
    const size_t at = acl.find(token);
    if (at == std::string_view::npos) return Right::None;
    const size_t next = at + token.size();
    return next < acl.size() && acl[next] == 'X' ? Right::Full : Right::Read;
}

}  // namespace

bool cKXUtil::checkBerechtigung(const std::string& dsnCurrentUser, const std::string& dsnBesitzer,
                                std::string& sACL, int32_t& zugriffsart, std::string& sInfo,
                                Variant& msGruppen, std::string& strConnectionString) {
    // Every step stands alone: one that fails is skipped and the decision goes on with the next,
    // so the check never raises and never grants more than the steps that ran established.
    Variant groups = msGruppen;
    if (msGruppen.isMissing()) {
        groups = Variant();
        if (!strConnectionString.empty()) {
            std::vector<Variant> tokens;
            try {
                const std::string sql = "Select DSN From Gruppen Where Mitglieder Like '%U" +
                                        text::replace(dsnCurrentUser, "'", "''") + "%'";
                auto rs = dal_->GetRecordset(strConnectionString, sql, ado::adLockReadOnly, true);
                if (rs) {
                    for (; !rs->EndOfFile(); rs->MoveNext())
                        tokens.push_back(
                            Variant("G" + rs->Fields()->Item(Variant("DSN"))->Value().toString()));
                    rs->Close();
                }
            } catch (...) {
                tokens.clear();  // an unusable answer contributes no group
            }
            tokens.push_back(Variant(std::string(kEveryone)));
            groups = Variant(Array::of(std::move(tokens), 1));
        }
    }

    const bool infoWanted = !sInfo.empty();
    std::string info;
    Right right = Right::None;
    // A user without a key is nobody: it owns no row (an ownerless row would otherwise fall to
    // it) and has no token of its own ("U" alone would match every user's token).
    const bool knownUser = !dsnCurrentUser.empty();
    const std::string ownToken = "U" + dsnCurrentUser;
    if (sACL.empty()) {
        right = Right::Full;
        info = "Jeder Vollzugriff";
    } else if (knownUser && sACL == ownToken + "X") {
        right = Right::Full;
        info = "Nur Sie";
    } else if (knownUser && dsnBesitzer == dsnCurrentUser) {
        right = Right::Full;
        info = "Besitzer";
    } else if (Right own = knownUser ? rightOf(sACL, ownToken) : Right::None; own != Right::None) {
        // The user's own token decides alone; the groups are not consulted.
        right = own;
        info = own == Right::Full ? "Indiv. Vollzugriff" : "Indiv. Lesezugriff";
    } else if (groups.isArray()) {
        try {
            const Array& list = groups.arrayRef();
            for (int32_t i = 1; i <= list.ubound(); ++i) {
                const Right r = rightOf(sACL, list.get(i).toString());
                if (r != Right::None) right = r;
                if (r == Right::Full) break;
            }
            info = right == Right::Full   ? "Vollzugriff über Gruppe"
                   : right == Right::Read ? "Nur lesen über Gruppe"
                                          : "Kein Zugriff";
        } catch (...) {
            // A list that cannot be read grants nothing and explains nothing.
        }
    }

    if (infoWanted && !info.empty()) {
        try {
            sInfo = Dispatch(util_->LanguagePack()).call("TranslateString", {Variant(info)}).toString();
        } catch (...) {
            sInfo = info;
        }
    }

    switch (zugriffsart) {
        case 2:
            return right != Right::None;
        case 4:
        case 8:
            return right == Right::Full;
        default:
            return false;
    }
}

std::string cKXUtil::GetSSonBerechtigung(const std::string& strACL, bool blnDarfMutterAendern,
                                         ObjectPtr& oBenutzer) {
    if (strACL.empty()) return blnDarfMutterAendern ? "X" : "R";
    if (blnDarfMutterAendern) return "X";
    // The owner is passed empty, so only the access list decides; the user object adds the user's
    // key and groups. Its failures reach the caller.
    Dispatch user(oBenutzer);
    auto allows = [&](int32_t kind) {
        std::vector<Variant> args = {Variant(std::string()), Variant(strACL), Variant(kind)};
        return user.call("is_berechtigt2", args).toBool();
    };
    if (allows(4)) return "X";
    if (allows(2)) return "R";
    return "";
}

}  // namespace kx::connector
