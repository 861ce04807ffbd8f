// System window benchmark: the main component and its System window on a controller and a
// supervisor of their own, as the application hosts them, against 253 in-process simulated units,
// all of them in the system, every link verified and every state known. Runs inside
// `scripts/netns-run` under a virtual display (scripts/bench system starts it so). Prints
//
//   system.window_open_ms        the command (openSystemWindow, as F6 and the menu run it) to the
//                                window's first whole paint with its 253 rows: the median of 5
//                                openings of a new window (system.window_open_max_ms the worst)
//   system.window_idle_points    what the open System window costs the message thread at idle,
//                                above what an empty window of the same size costs it: 5 rounds
//                                of three intervals of 12 s in turn (no window, the System
//                                window, an empty window), the median of (System less none) less
//                                the median of (empty less none), in points of one core
//
// and progress on stderr.

#include "ui/EmbeddedTypefaces.h"
#include "ui/MainComponent.h"
#include "ui/MessageThread.h"
#include "supervision/SystemEditing.h"
#include "unitsim/UnitSimulator.h"

#include "BenchSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
    constexpr int unitCount = 253;
    constexpr int openings = 5;
    constexpr int rounds = 5;
    constexpr auto interval = 12s;

    bool pumpUntil(const std::function<bool()>& done, milliseconds timeout)
    {
        const auto until = steady_clock::now() + timeout;
        while (! done())
        {
            if (steady_clock::now() > until)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        return true;
    }

    // The calling thread's run time so far, as the scheduler counts it.
    nanoseconds threadRunTime()
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/schedstat");
        long long run = 0;
        stat >> run;
        return nanoseconds(run);
    }

    // The message thread's CPU over one interval of the loop running, in points of one core.
    double messageThreadIdle()
    {
        const auto before = threadRunTime();
        const auto start = steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(duration_cast<milliseconds>(interval).count()));
        const auto used = threadRunTime() - before;
        return 100.0 * duration<double>(used).count() / duration<double>(steady_clock::now() - start).count();
    }

    double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }


    class EmptyWindow : public juce::DocumentWindow
    {
    public:
        explicit EmptyWindow(juce::Rectangle<int> size)
            : DocumentWindow("Empty", juce::Colours::black, DocumentWindow::closeButton, true)
        {
            setUsingNativeTitleBar(true);
            auto content = std::make_unique<juce::Component>();
            content->setSize(size.getWidth(), size.getHeight());
            setContentOwned(content.release(), true);
            setResizable(true, false);
            centreWithSize(getWidth(), getHeight());
            setVisible(true);
        }
    };

    int run()
    {
        UnitSimulator simulator;
        for (int i = 0; i < unitCount; ++i)
            simulator.addUnit(bench::unitNumber(i));
        simulator.start();

        const auto home = juce::File::createTempFile("rvx-system-window-bench");
        home.createDirectory();
        UnitController controller(MessageThread::executor(), MessageThread::scheduler());
        SystemSupervisor supervisor(controller, MessageThread::scheduler());
        SystemEditing editing(supervisor, controller, MessageThread::executor(), SystemStore(home.getChildFile("system.json")));
        SystemModel system;
        for (int i = 0; i < unitCount; ++i)
        {
            SystemModel::Unit unit;
            unit.mac = macToString(bench::unitNumber(i).mac);
            unit.kind = bench::unitNumber(i).kind;
            unit.role = "Unit " + std::to_string(i + 1);
            system.units.push_back(unit);
        }
        supervisor.setSystem(system);
        MainComponent main(controller); // its first scan starts from the message loop
        main.showSupervision(&supervisor, &editing);
        const bool ready = pumpUntil([&] {
            return std::all_of(system.units.begin(), system.units.end(), [&](const auto& unit) {
                return supervisor.stateOf(unit.mac) == Supervision::State::present && controller.knownState(unit.mac);
            });
        }, 120s);
        if (! ready)
        {
            std::fprintf(stderr, "not every unit came to be present with its state\n");
            return 1;
        }
        std::fprintf(stderr, "%d units present\n", unitCount);

        std::vector<double> opened;
        for (int i = 0; i < openings; ++i)
        {
            main.showSupervision(&supervisor, &editing); // the window made anew
            pumpUntil([] { return false; }, 500ms);
            bool painted = false;
            const auto asked = steady_clock::now();
            main.openSystemWindow();
            main.getSystemWindow()->content().onPainted = [&painted] { painted = true; };
            if (! pumpUntil([&] { return painted; }, 10s))
            {
                std::fprintf(stderr, "the System window was not painted\n");
                return 1;
            }
            opened.push_back(duration<double, std::milli>(steady_clock::now() - asked).count());
            std::fprintf(stderr, "opened in %.1f ms (%zu rows)\n", opened.back(),
                         main.getSystemWindow()->content().getTable().getRows().size());
        }
        std::printf("%-38s %.1f\n", "system.window_open_ms", median(opened));
        std::printf("%-38s %.1f\n", "system.window_open_max_ms", *std::max_element(opened.begin(), opened.end()));
        std::fflush(stdout);

        const auto size = main.getSystemWindow()->getBounds();
        std::vector<double> windowCost, emptyCost;
        for (int round = 0; round < rounds; ++round)
        {
            main.getSystemWindow()->setVisible(false);
            const auto without = messageThreadIdle();
            main.getSystemWindow()->setVisible(true);
            const auto withWindow = messageThreadIdle();
            main.getSystemWindow()->setVisible(false);
            double withEmpty = 0;
            {
                EmptyWindow empty(size);
                withEmpty = messageThreadIdle();
            }
            windowCost.push_back(withWindow - without);
            emptyCost.push_back(withEmpty - without);
            std::fprintf(stderr, "message thread: %.3f without, %.3f with the System window, %.3f with an empty one\n",
                         without, withWindow, withEmpty);
        }
        std::printf("%-38s %.3f\n", "system.window_idle_points", median(windowCost) - median(emptyCost));
        std::fflush(stdout);
        main.showSupervision(nullptr);
        home.deleteRecursively();
        return 0;
    }
}

int main()
{
    // No application object: Xlib errors go to JUCE's handler instead of Xlib's default one.
    juce::JUCEApplicationBase::createInstance = +[]() -> juce::JUCEApplicationBase* { return nullptr; };
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        EmbeddedTypefaces::load();
        result = run();
        EmbeddedTypefaces::release();
    }
    return result;
}
