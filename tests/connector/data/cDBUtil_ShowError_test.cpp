#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "connector/data/cDBUtil.h"
#include "connector/util/cLangPack.h"
#include "platform/automation/ClassInfo.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/Clock.h"
#include "platform/ui/HeadlessUi.h"
#include "platform/ui/ScriptedUi.h"
#include "support/Registration.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using kx::ui::UiEvent;

const std::string kExplanation =
    "Es ist eine Störung beim Zugriff auf den Datenbank-Server aufgetreten. Bitte haben Sie einen Moment "
    "Geduld. Es wird in Kürze erneut Versucht auf den Server zuzugreifen.\r\nMeldung des Servers:\r\n";

class ShowErrorTest : public ::testing::Test {
  protected:
    kx::os::ManualClock clock;
    kx::os::ScopedClock useClock{clock};
    Ptr<cDBUtil> db = make<cDBUtil>();
};

TEST_F(ShowErrorTest, WaitsSixtySecondsOrUntilTheBarIsClicked) {
    kx::ui::ScriptedUi ui(true);
    kx::ui::ScopedUi useUi(ui);

    db->ShowError("80004005 [DBNETLIB] Server nicht gefunden");
    EXPECT_EQ(clock.slept(), std::chrono::seconds(60));

    ui.clickWaitAfter(2);
    db->ShowError("");
    EXPECT_EQ(clock.slept(), std::chrono::seconds(62));

    const auto waits = ui.events(UiEvent::Kind::Wait);
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].text, kExplanation + "80004005 [DBNETLIB] Server nicht gefunden");
    EXPECT_EQ(waits[0].title, " ");
    EXPECT_EQ(waits[0].detail, "60");
    EXPECT_EQ(waits[1].text, kExplanation);  // an empty server text leaves the third line empty
    EXPECT_EQ(waits[1].detail, "2 clicked");
}

// A language pack that marks every text it translates.
class MarkingPack : public Object {
  public:
    std::string TranslateString(const std::string& s, ParamArray) { return "»" + s; }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info("MarkingPack",
                                    {method("TranslateString", &MarkingPack::TranslateString)});
        return info;
    }
};

TEST_F(ShowErrorTest, TheFixedLinesPassTheTranslationHookAndTheServerTextDoesNot) {
    kx::ui::ScriptedUi ui(true);
    kx::ui::ScopedUi useUi(ui);
    setThreadLanguagePack(make<MarkingPack>());
    db->ShowError("Fehler 17");
    setThreadLanguagePack(nullptr);
    const std::string text = ui.events(UiEvent::Kind::Wait).at(0).text;
    EXPECT_TRUE(text.starts_with("»Es ist eine Störung")) << text;
    EXPECT_NE(text.find("\r\n»Meldung des Servers:\r\nFehler 17"), std::string::npos) << text;
}

TEST_F(ShowErrorTest, HeadlessCallersWaitWithoutAWindow) {
    std::vector<UiEvent> sink;
    kx::ui::HeadlessUi headless([&](const UiEvent& e) { sink.push_back(e); });
    kx::ui::ScopedUi useUi(headless);
    kx::test::useTemporaryClassStore();
    kx::test::registerBuildLibrary("libkxconnector.so");
    Dispatch byName = createObject("KXConnector.cDBUtil");
    byName.call("ShowError", {"Zeitüberschreitung"});
    EXPECT_EQ(clock.slept(), std::chrono::seconds(60));
    ASSERT_EQ(sink.size(), 1u);
    EXPECT_EQ(sink[0].kind, UiEvent::Kind::Wait);
}

TEST(DBUtilTableTest, MembersInInterfaceOrder) {
    auto db = make<cDBUtil>();
    const char* names[] = {"CopyFields",   "GetConnectString", "GetConnectString2",
                           "ShowError",    "mdb_make_kennung", "valid_kennung",
                           "srcTable",     "ExistsField",      "GetCurrentStampValue",
                           "GetDBVersion", "rs2Text"};
    const auto& members = db->classInfo().members();
    ASSERT_EQ(members.size(), std::size(names));
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i].name(), names[i]);
    EXPECT_EQ(members[4].requiredArgs(), 3);
    EXPECT_EQ(members[9].requiredArgs(), 1);
}

}  // namespace
}  // namespace kx::connector
