/*
 * Follows one unit and prints its state, first as reported and then at each change, until a stop
 * signal arrives. The session must reach the unit, verify its link and get a first report before
 * the watch starts; a failure in those steps throws.
 */
#include "WatchCommand.h"

#include "Output.h"
#include "SweepSession.h"
#include "StopSignals.h"
#include "UnitSession.h"

#include "control/ListingRules.h"

#include <iostream>

void WatchCommand::run(const std::string& address, bool json)
{
    LoopController remote;
    UnitSession session(remote.controller, remote.loop);
    session.reach(address);
    session.awaitLink();
    const auto first = session.awaitFirstReport();

    // From here on an interruption is the watch's normal end. Caught before the first line is
    // printed, so that whoever has seen it may interrupt.
    StopSignals signals(remote.loop);
    // A reference into the session, so states printed after a rename carry the new name.
    const auto& unit = session.unit();
    const auto print = [](const juce::String& text) { std::cout << text << std::flush; };
    print(json ? Output::documentLine(Output::stateJson(unit, first)) : Output::stateText(unit, first) + "\n");

    UnitSession::WatchEvents events;
    // JSON repeats the whole unit with each change, while text gives just the short state line.
    events.stateChanged = [&](const ControlState& state) {
        print(json ? Output::documentLine(Output::stateJson(unit, state)) : Output::stateLine(state) + "\n");
    };
    events.renamed = [&](const DiscoveredUnit& renamed) {
        if (! json)
        {
            print("name: " + Output::textLine(ListingRules::textFromNetwork(renamed.userName())) + "\n");
            return;
        }
        juce::DynamicObject::Ptr document = new juce::DynamicObject();
        document->setProperty("unit", Output::unitJson(renamed));
        print(Output::documentLine(juce::var(document.get())));
    };
    events.linkLost = [&address] {
        // Link messages go to stderr, which keeps stdout to states and names.
        std::cerr << "rvx-remote: the link to " << address << " was lost; reconnecting" << std::endl;
    };
    events.notAnswering = [&address] { std::cerr << "rvx-remote: " << address << " is not answering" << std::endl; };
    events.answersAgain = [&address] { std::cerr << "rvx-remote: " << address << " answers again" << std::endl; };
    // The session keeps a pointer to `events` while it watches.
    session.watch(events, [&signals] { return signals.stopRequested(); });
}
