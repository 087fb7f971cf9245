// The connector members the developer library calls by name answer as it relies on: names in any
// case, 438 for a missing member, 450 for a wrong argument count, 600 before a logon and 602 without
// a user. The session state is per thread, so each check runs on a fresh thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "../DeveloperFixture.h"
#include "platform/automation/Dispatch.h"
#include "support/ErrorOf.h"

namespace kx::developer::test {
namespace {

using namespace kx::automation;
using kx::test::errorOf;

class ConnectorNamesTest : public DeveloperSession {
  protected:
    // Runs f on a thread of its own (a thread without a session) and returns what it returned.
    template <class F>
    static auto onFreshThread(F f) {
        decltype(f()) result{};
        std::thread([&] { result = f(); }).join();
        return result;
    }
};

TEST_F(ConnectorNamesTest, BeforeLogonAndWithoutAUser) {
    struct Case {
        const char* member;
        CallKind kind;
        int args;
        int32_t beforeLogon;  // error on a session that never logged on
        int32_t noUser;       // error after a logon that was refused (connection, but no user)
    };
    const Case cases[] = {
        {"getrecordset", CallKind::Method, 1, 600, static_cast<int32_t>(0x80040202u)},
        {"DbIni", CallKind::Get, 0, 602, 602},
        {"BLOB", CallKind::Get, 0, 602, 602},
        {"currentuserrs", CallKind::Get, 0, 602, 602},
        {"isloggedin", CallKind::Method, 0, 0, 0},
        {"util", CallKind::Get, 0, 0, 0},
        {"PROGRESS", CallKind::Get, 0, 0, 0},
        {"folder", CallKind::Method, 0, 0, 0},
        {"NoSuchMember", CallKind::Method, 0, 438, 438},
        {"Logon", CallKind::Method, 2, 450, 450},
    };
    const std::string dir = folder();
    for (const Case& c : cases) {
        for (bool loggedOn : {false, true}) {
            const int32_t error = onFreshThread([&] {
                Dispatch session(createObject("KXConnector.Application"));
                if (loggedOn)
                    errorOf([&] { session.call("Logon", {Variant(dir), Variant("MUELLER"), Variant("wrong")}); });
                std::vector<Variant> args;
                for (int i = 0; i < c.args; ++i) args.emplace_back("SELECT DSN FROM AD");
                return errorOf([&] { session.invoke(c.member, c.kind | CallKind::Method, args); });
            });
            EXPECT_EQ(error, loggedOn ? c.noUser : c.beforeLogon) << c.member << (loggedOn ? " without user" : "");
        }
    }
}

TEST_F(ConnectorNamesTest, LoggedOnMembersAnswerInAnyCase) {
    Dispatch session = dev.get("Kexaro_Connector");
    for (const char* name : {"STDRS", "stdrs", "CurrentUserRS", "CURRENTUSERRS"})
        EXPECT_TRUE(session.call(name).isObject()) << name;
    for (const char* name : {"Util", "Blob", "DbIni", "DBINI", "Progress"})
        EXPECT_FALSE(Dispatch(session.get(name)).isNothing()) << name;
    EXPECT_EQ(session.call("FOLDER").toString(), folder());
}

}  // namespace
}  // namespace kx::developer::test
