#pragma once

#include "SystemSupervisor.h"

#include <optional>
#include <string>
#include <vector>

// Every unit of the system at a glance, as the System window and the page show it: one row per
// expected unit (the system's order), then per unexpected unit listed, drawn from what the
// controller and the supervisor hold (nothing is asked of the network).
namespace SystemOverview
{
    enum class Link
    {
        none,         // no verified link
        connected,    // verified, the unit answering
        notAnswering, // verified, the unit silent on it
    };

    struct Channel
    {
        bool muted = false;
        std::string name; // the system's name for it, "" when none
    };

    struct Row
    {
        std::string mac;
        std::string role; // "" when none (and for an unexpected unit)
        std::string name; // the unit's own name as listed, "" when not listed
        std::string ip;   // where it is or was last listed, "" when never
        Supervision::State state = Supervision::State::linking;
        Link link = Link::none;
        int channelCount = 0;          // the kind's
        std::vector<Channel> channels; // the known state's, channel 1 first; empty when unknown
        std::optional<double> attenuationDb;

        bool expected() const { return state != Supervision::State::unexpected; }
        // Missing, not answering or come back different: the row carries the alert mark.
        bool alerting() const;
    };

    std::vector<Row> rows(const SystemSupervisor& supervisor, const UnitController& controller);
}
