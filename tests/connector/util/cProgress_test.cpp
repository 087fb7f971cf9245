#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/util/cProgress.h"
#include "connector/util/frmWait.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Dispatch.h"
#include "platform/os/Clock.h"
#include "platform/ui/ScriptedUi.h"
#include "support/Registration.h"

namespace kx::connector {
namespace {

using namespace kx::automation;
using kx::ui::UiEvent;

class ProgressTest : public ::testing::Test {
  protected:
    kx::ui::ScriptedUi ui{true};
    kx::ui::ScopedUi useUi{ui};

    // The progress events of the journal since `from`, as "detail" texts.
    std::vector<std::string> progressSince(size_t from) const {
        std::vector<std::string> out;
        const auto& j = ui.journal();
        for (size_t i = from; i < j.size(); ++i)
            if (j[i].kind == UiEvent::Kind::Progress) out.push_back(j[i].detail);
        return out;
    }
};

TEST_F(ProgressTest, CounterAndBarFollowThePercentage) {
    auto p = make<cProgress>();
    bool topMost = false;
    p->Show("Import", topMost);
    ASSERT_TRUE(p->form()->shown());
    EXPECT_TRUE(p->form()->animationPlaying());
    EXPECT_EQ(ui.journal().front().detail, "open");
    EXPECT_EQ(ui.journal().front().title, "Import");

    size_t mark = ui.journal().size();
    p->max(120);
    EXPECT_EQ(progressSince(mark), (std::vector<std::string>{"barVisible=1", "bar=0", "counterVisible=1"}));

    struct Step {
        double value;
        std::vector<std::string> events;  // what the window is told
    } steps[] = {
        {0, {}},  // 0 % is the remembered starting value
        {37, {"counter=37/120", "bar=31"}},
        {37.4, {}},  // still 31 %: the counter keeps 37/120
        {150, {"counter=150/120", "bar=100"}},
        {-5, {"counter=-5/120", "bar=0"}},
        {0.6, {"counter=0,6/120", "bar=1"}},  // 0.5 % goes up; numbers in the user's locale
    };
    for (const auto& s : steps) {
        mark = ui.journal().size();
        p->Progress(s.value);
        EXPECT_EQ(progressSince(mark), s.events) << s.value;
    }
    EXPECT_EQ(p->form()->counter(), "0,6/120");
    EXPECT_EQ(p->form()->bar(), 1);

    mark = ui.journal().size();
    p->Info("Datei 3 von 7");
    EXPECT_EQ(progressSince(mark), std::vector<std::string>{"info=Datei 3 von 7"});

    p.reset();
    EXPECT_EQ(ui.journal().back().detail, "close");
}

TEST_F(ProgressTest, ANewMaximumKeepsTheRememberedPercentage) {
    auto p = make<cProgress>();
    p->max(200);
    p->Progress(1);  // 0.5 % goes up to 1
    EXPECT_EQ(p->form()->counter(), "1/200");
    p->Progress(200);
    EXPECT_EQ(p->form()->bar(), 100);

    p->max(50);
    EXPECT_EQ(p->form()->bar(), 0);
    p->Progress(50);  // 100 % again: neither counter nor bar change
    EXPECT_EQ(p->form()->bar(), 0);
    EXPECT_EQ(p->form()->counter(), "200/200");
}

TEST_F(ProgressTest, NoMaximumHidesBarAndCounterAndIgnoresProgress) {
    auto p = make<cProgress>();
    p->max(-1);
    EXPECT_FALSE(p->form()->barVisible());
    EXPECT_FALSE(p->form()->counterVisible());
    p->Progress(5);
    EXPECT_EQ(p->form()->counter(), "");
    EXPECT_EQ(p->form()->bar(), 0);
    // Nothing was shown: the form works without a window.
    EXPECT_TRUE(ui.journal().empty());

    // Showing later brings what the form holds to the window, with the labels cleared.
    p->Info("vorher");
    bool topMost = true;
    p->Show("Kopieren", topMost);
    EXPECT_EQ(p->form()->info(), "");
    EXPECT_EQ(progressSince(0), (std::vector<std::string>{"open", "info=", "counter=", "counterVisible=0",
                                                          "barVisible=0", "bar=0"}));
}

TEST_F(ProgressTest, LateBoundShowTakesItsOptionalArgument) {
    kx::test::useTemporaryClassStore();
    kx::test::registerBuildLibrary("libkxconnector.so");
    Dispatch p = createObject("KXConnector.cProgress");
    p.call("Show", {"Suchen"});
    p.call("Max", {10});
    p.call("progress", {5});
    EXPECT_EQ(ui.journal().back().detail, "bar=50");
}

class WaitTest : public ::testing::Test {
  protected:
    kx::os::ManualClock clock;
    kx::os::ScopedClock useClock{clock};
    kx::ui::ScriptedUi ui{true};
    kx::ui::ScopedUi useUi{ui};
};

TEST_F(WaitTest, ClosesItselfAfterSixtySeconds) {
    frmWait w;
    w.setMessage("Bitte warten");
    ui.clickWaitAfter(-1);  // never clicked
    w.showModal();
    EXPECT_EQ(clock.slept(), std::chrono::seconds(60));
    EXPECT_EQ(w.progressValue(), 60);
    EXPECT_FALSE(w.timerEnabled());
    EXPECT_FALSE(w.visible());
    const auto waits = ui.events(UiEvent::Kind::Wait);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].text, "Bitte warten");
    EXPECT_EQ(waits[0].title, " ");
    EXPECT_EQ(waits[0].detail, "60");
}

TEST_F(WaitTest, AClickOnTheBarClosesItAtOnce) {
    frmWait w;
    ui.clickWaitAfter(3);
    w.showModal();
    EXPECT_EQ(clock.slept(), std::chrono::seconds(3));
    EXPECT_EQ(w.progressValue(), 3);
    EXPECT_FALSE(w.timerEnabled());
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(ui.events(UiEvent::Kind::Wait).at(0).detail, "3 clicked");
}

}  // namespace
}  // namespace kx::connector
