// The supervision of an expected system over the real controller, against simulated units
// in-process in an isolated network namespace: which unit is present, missing or not answering,
// and the run's alerts, logged once each.

#include "supervision/SystemSupervisor.h"

#include "base/AppFolders.h"
#include "base/AppIdentity.h"

#include "support/ControllerTestSupport.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"
#include "support/TaskQueue.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    constexpr auto bound = 20s;

    struct AlertRecorder : SystemSupervisor::Listener
    {
        std::vector<std::string> texts;
        void alertRaised(const SystemSupervisor::RunAlert& alert) override { texts.push_back(alert.alert.text()); }
    };

    std::string logText()
    {
        const auto log = AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
        return log.loadFileAsString().toStdString();
    }
}

TEST(SystemSupervisorTest, AnExpectedUnitIsPresentOrMissingAndEachChangeIsOneAlertLoggedOnce)
{
    PrivateHome home;
    TaskQueue queue;
    UnitSimulator simulator;
    auto subLConfig = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    simulator.addUnit(subLConfig);
    auto strayConfig = unitAt("10.77.0.12", VantrelRVX24, 0x12);
    simulator.addUnit(strayConfig);
    simulator.start();

    StateTimings sync;
    sync.regularReads = false;
    UnitController controller(queue.executor(), queue.scheduler(), nullptr, quickLinks(), sync);
    SystemSupervisor supervisor(controller, queue.scheduler());
    AlertRecorder heard;
    supervisor.addListener(&heard);

    SystemModel system;
    SystemModel::Unit left;
    left.mac = idOf(subLConfig);
    left.role = "Sub L";
    SystemModel::Unit right; // never powered
    right.mac = "00:1a:2b:3c:4d:0a";
    right.role = "Sub R";
    system.units = { left, right };
    supervisor.setSystem(system);
    EXPECT_EQ(supervisor.stateOf(left.mac), Supervision::State::linking);

    ASSERT_TRUE(controller.scan());
    ASSERT_TRUE(queue.runUntil([&] { return supervisor.stateOf(left.mac) == Supervision::State::present; }, bound));
    EXPECT_EQ(supervisor.stateOf(idOf(strayConfig)), Supervision::State::unexpected);
    // Sub R goes missing 5 s after the first scan ended; until then no alert.
    ASSERT_TRUE(queue.runUntil([&] { return ! heard.texts.empty(); }, bound));
    EXPECT_EQ(heard.texts, std::vector<std::string> { "Sub R (00:1a:2b:3c:4d:0a) missing" });
    EXPECT_EQ(supervisor.summary(), "1 missing: Sub R");

    // Sub L's link goes: missing at once; the unit answers again: back.
    simulator.stop();
    ASSERT_TRUE(queue.runUntil([&] { return heard.texts.size() == 2; }, bound));
    EXPECT_EQ(heard.texts[1], "Sub L (00:1a:2b:3c:4d:09) missing");
    EXPECT_EQ(supervisor.summary(), "2 missing: Sub L, Sub R");
    UnitSimulator again;
    again.addUnit(subLConfig);
    again.start();
    ASSERT_TRUE(queue.runUntil([&] { return heard.texts.size() == 3; }, bound));
    EXPECT_EQ(heard.texts[2], "Sub L back at 10.77.0.9");
    EXPECT_EQ(supervisor.stateOf(left.mac), Supervision::State::present);

    // Each alert in the run's list, numbered, and in the log once.
    const auto& alerts = supervisor.alerts();
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[2].number, 3u);
    EXPECT_TRUE(supervisor.acknowledge(1));
    EXPECT_TRUE(supervisor.alerts()[0].acknowledged);
    EXPECT_FALSE(supervisor.acknowledge(9));
    const auto log = logText();
    for (const auto& text : heard.texts)
    {
        const auto first = log.find(text);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(log.find(text, first + 1), std::string::npos) << text << " logged twice";
    }
    supervisor.removeListener(&heard);
}
