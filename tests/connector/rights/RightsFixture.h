#pragma once
// The session of the test's thread on the demo database, set up as a logon leaves it, with one of
// the demo users loaded.
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "connector/data/cDAL.h"
#include "connector/data/cDBUtil.h"
#include "connector/data/cKXUtil.h"
#include "connector/session/SessionState.h"
#include "connector/session/cSQLRestriktion.h"
#include "connector/session/clBenutzer.h"
#include "connector/util/cUtil.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/base/AutomationError.h"
#include "support/CrmDatabase.h"

namespace kx::connector::test {

inline const std::string kKxAdmin = "{DE000000-0002-4000-8000-000000000001}";
inline const std::string kMueller = "{DE000000-0002-4000-8000-000000000002}";
inline const std::string kSchmidt = "{DE000000-0002-4000-8000-000000000003}";
inline const std::string kMeier = "{DE000000-0002-4000-8000-000000000004}";
inline const std::string kVertrieb = "{DE000000-0003-4000-8000-000000000001}";

inline std::string demoKey(const char* family, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{DE000000-%s-4000-8000-%012X}", family, n);
    return buf;
}

// The rows of a recordset, each as its columns' texts joined by "|" (Null as "NULL").
inline std::multiset<std::string> rowsOf(const kx::automation::Ptr<kx::ado::Recordset>& rs) {
    std::multiset<std::string> out;
    for (; !rs->EndOfFile(); rs->MoveNext()) {
        std::string line;
        for (int32_t i = 0; i < rs->Fields()->Count(); ++i) {
            const kx::automation::Variant v = rs->Fields()->Item(kx::automation::Variant(i))->Value();
            line += (i ? "|" : "") + (v.isNull() ? std::string("NULL") : v.toString());
        }
        out.insert(line);
    }
    return out;
}

class RightsFixture : public CrmDatabase {
  protected:
    void SetUp() override {
        CrmDatabase::SetUp();
        endSession();
        user = startSession();
    }
    // The calling thread's session on the database, as a logon leaves it: its user object, no user
    // loaded yet.
    kx::automation::Ptr<clBenutzer> startSession() const {
        SessionState& s = session();
        s.gUtil = kx::automation::make<cUtil>();
        s.gDAL = kx::automation::make<cDAL>();
        s.gDBUtil = kx::automation::make<cDBUtil>();
        s.gDomainUtil = kx::automation::make<cKXUtil>();
        s.gConnect = connect();
        return s.gBenutzer();
    }
    void TearDown() override {
        endSession();
        CrmDatabase::TearDown();
    }

    kx::automation::Ptr<clBenutzer> logOn(const std::string& dsn) { return logOn(user, dsn); }
    static kx::automation::Ptr<clBenutzer> logOn(const kx::automation::Ptr<clBenutzer>& who,
                                                 const std::string& dsn) {
        std::string key = dsn;
        kx::automation::Ptr<kx::ado::Recordset> none;
        who->set_current_benutzer(key, none);
        return who;
    }

    static int32_t errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const kx::automation::AutomationError& e) {
            return e.number();
        }
        return 0;
    }
    static std::string errorText(const std::function<void()>& f) {
        try {
            f();
        } catch (const kx::automation::AutomationError& e) {
            return e.description();
        }
        return {};
    }

    // A query through the rights layer as the loaded user.
    kx::automation::Ptr<kx::ado::Recordset> query(const std::string& sql) {
        auto r = kx::automation::make<cSQLRestriktion>();
        kx::automation::ObjectPtr u(user);
        return r->SetRestriction(connect(), sql, u, false);
    }
    // The first column of every row of such a query ("" for Null).
    std::set<std::string> firstColumn(const std::string& sql) {
        std::set<std::string> out;
        auto rs = query(sql);
        for (; !rs->EndOfFile(); rs->MoveNext()) {
            const kx::automation::Variant v = rs->Fields()->Item(kx::automation::Variant(0))->Value();
            out.insert(v.isNull() ? std::string() : v.toString());
        }
        return out;
    }

    kx::automation::Ptr<clBenutzer> user;
};

}  // namespace kx::connector::test
