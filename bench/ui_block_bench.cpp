// Message-thread block benchmark: the main component on its own controller, as the application
// hosts it, while the selected unit is identified and renamed although it stays silent. Runs
// inside `scripts/netns-run --lan` under a virtual display (scripts/bench app starts it so),
// where an absent host does not refuse: a request to it waits for its full time-out. Prints
//
//   ui.max_message_thread_block_ms   the longest the message thread was kept from running a
//                                    10 ms timer, beyond its period, during the actions below
//
// and one line per action on stderr. The unit, an RVX16 on 10.77.0.9 (a route makes it local),
// is found by the component's first scan and its link verified. Then, with the Identify and
// Rename... buttons' handlers run as their clicks run them (the rename dialog accepted with a new
// name):
//   - switched off: its address is made absent, so the attach of each request waits 2.5 s;
//   - hung: its address answers again but its discovery port accepts and never replies, so the
//     rename's attach succeeds and the wait for the unit's new record runs out.
// Each action is watched for longer than its time-outs, whether the click's handler returns at
// once (the request runs elsewhere) or only when the request has ended.

#include "ui/EmbeddedTypefaces.h"
#include "ui/MainComponent.h"
#include "ui/MessageThread.h"
#include "ui/TextFieldScreen.h"
#include "ui/Palette.h"
#include "unitsim/UnitSimulator.h"

#include <boost/asio/ip/tcp.hpp>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace
{
    const std::string unitAddress = "10.77.0.9";
    constexpr int probePeriodMs = 10;

    // Records the largest gap between two callbacks of a 10 ms timer on the message thread, less
    // the period: how long the thread was kept from its messages.
    class LatenessProbe : private juce::Timer
    {
    public:
        LatenessProbe() { startTimer(probePeriodMs); }
        ~LatenessProbe() override { stopTimer(); }

        void reset()
        {
            last = steady_clock::now();
            worst = 0ms;
        }
        milliseconds worstLateness() const { return worst; }

    private:
        void timerCallback() override
        {
            const auto now = steady_clock::now();
            worst = std::max(worst, duration_cast<milliseconds>(now - last) - milliseconds(probePeriodMs));
            last = now;
        }

        steady_clock::time_point last = steady_clock::now();
        milliseconds worst { 0 };
    };

    void pump(milliseconds duration)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(duration.count()));
    }

    bool pumpUntil(const std::function<bool()>& done, milliseconds timeout)
    {
        const auto deadline = steady_clock::now() + timeout;
        while (! done())
        {
            if (steady_clock::now() > deadline)
                return false;
            pump(5ms);
        }
        return true;
    }

    juce::Component* findChild(juce::Component& parent, const juce::String& id)
    {
        for (auto* child : parent.getChildren())
        {
            if (child->getComponentID() == id || child->getName() == id)
                return child;
            if (auto* found = findChild(*child, id))
                return found;
        }
        return nullptr;
    }

    // Accepts the open rename dialog with a new name, as Return in its field does; looks again
    // every 10 ms until the dialog is open.
    void acceptRenameDialogWith(juce::String name)
    {
        auto* dialog = dynamic_cast<juce::DialogWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
        auto* screen = dialog != nullptr ? dynamic_cast<TextFieldScreen*>(dialog->getContentComponent()) : nullptr;
        if (screen == nullptr)
        {
            juce::Timer::callAfterDelay(10, [name] { acceptRenameDialogWith(name); });
            return;
        }
        screen->field.setText(name, juce::dontSendNotification);
        screen->textEditorReturnKeyPressed(screen->field);
    }

    bool runCommand(const std::string& command)
    {
        if (std::system(command.c_str()) == 0)
            return true;
        std::fprintf(stderr, "ui_block_bench: '%s' failed\n", command.c_str());
        return false;
    }

    // Makes the unit's address local (true) or absent (false) with netns-run's helper.
    bool setAddressLocal(bool local)
    {
        const char* helper = std::getenv("RVX_LAN_ADDRESS");
        return helper != nullptr
            && runCommand(std::string("'") + helper + "' " + (local ? "local " : "absent ") + unitAddress);
    }

    struct Bench
    {
        UnitController controller { MessageThread::executor(), MessageThread::scheduler() };
        MainComponent main { controller }; // its first scan starts from the message loop
        LatenessProbe probe;
        milliseconds worst { 0 };

        juce::Button& button(const char* id) { return *dynamic_cast<juce::Button*>(findChild(main, id)); }

        // Runs the button's click handler from the message loop, as a click does, and records the
        // timer's worst lateness over `watch`.
        void clickAndWatch(const char* what, const char* buttonId, milliseconds watch)
        {
            pump(200ms); // settle
            probe.reset();
            juce::MessageManager::callAsync([this, buttonId] { button(buttonId).onClick(); });
            pump(watch);
            std::fprintf(stderr, "ui_block_bench: %s: the message thread was blocked up to %lld ms\n", what,
                         static_cast<long long>(probe.worstLateness().count()));
            worst = std::max(worst, probe.worstLateness());
        }

        void renameAndWatch(const char* what, const juce::String& name, milliseconds watch)
        {
            juce::MessageManager::callAsync([name] { acceptRenameDialogWith(name); });
            clickAndWatch(what, "renameButton", watch);
        }
    };

    int run()
    {
        if (std::getenv("RVX_LAN_ADDRESS") == nullptr)
        {
            std::fprintf(stderr, "ui_block_bench: run it inside scripts/netns-run --lan (no RVX_LAN_ADDRESS)\n");
            return 2;
        }
        if (! setAddressLocal(true))
            return 1;

        UnitSimulator simulator;
        UnitConfig config;
        config.kind = VantrelRVX16;
        config.ip = unitAddress;
        config.mac = { 0x02, 0x77, 0x00, 0x00, 0x00, 0x09 };
        config.name = "Bench-Block";
        simulator.addUnit(config);
        simulator.start();

        Bench bench;
        auto& scanButton = bench.button("scanButton");
        const bool ready = pumpUntil(
            [&] {
                const auto* unit = bench.controller.selectedUnit();
                return unit != nullptr && ipToString(unit->ip()) == unitAddress && ! bench.controller.isScanning()
                    && scanButton.getButtonText() == "Scan Network" && bench.main.getStatusColour() == Palette::connected;
            },
            60s);
        if (! ready)
        {
            std::fprintf(stderr, "ui_block_bench: the unit was not listed, selected and linked within 60 s of the start\n");
            return 1;
        }

        // For comparison: the same timer with nothing to do.
        bench.probe.reset();
        pump(1000ms);
        std::fprintf(stderr, "ui_block_bench: idle, for comparison: %lld ms\n",
                     static_cast<long long>(bench.probe.worstLateness().count()));

        // Switched off: nobody answers the attach.
        if (! setAddressLocal(false))
            return 1;
        bench.clickAndWatch("identify, unit switched off", "identifyButton", 4000ms);
        bench.renameAndWatch("rename, unit switched off", "Bench Off", 7000ms);

        // Hung: the address answers and the discovery port accepts (the kernel completes the
        // handshake on a listening socket), but nothing is ever read or answered.
        if (! setAddressLocal(true))
            return 1;
        simulator.stop();
        boost::asio::io_context context;
        boost::asio::ip::tcp::acceptor hungPort(
            context, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4(unitAddress), kDiscoveryPort));
        bench.renameAndWatch("rename, unit hung", "Bench Hung", 7000ms);
        bench.clickAndWatch("identify, unit hung", "identifyButton", 4000ms);

        std::printf("ui.max_message_thread_block_ms %lld\n", static_cast<long long>(bench.worst.count()));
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
