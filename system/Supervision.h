#pragma once

#include "system/SystemModel.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Which of the units the system expects are there, and the alerts when one goes missing, stops
// answering or comes back. Pure: its owner tells it the facts (the system, each unit's link as the
// controller holds it, the first scan's end, the time) and passes its alerts on.
//
// An expected unit is
// - present: its link verified and the unit answering on it (connected);
// - notAnswering: its link verified, the unit not answering on it (over present);
// - linking: no verified link yet, while the first scan runs and for `missingGrace` after it ended
//   (no alert);
// - missing: no verified link once that grace is over, or its verified link lost; it stays missing
//   until its link is verified again.
// A listed unit the system does not name is unexpected. Every change into or out of notAnswering
// and missing is an alert.
class Supervision
{
public:
    using Clock = std::chrono::steady_clock;

    enum class State
    {
        present,
        notAnswering,
        linking,
        missing,
        unexpected,
        // Present, but it came back with another state than the one known, and waits for the
        // operator's choice (its owner's rule: ReturnCheck); never one of these rules' own.
        different,
    };
    // "present", "not answering", "linking", "missing", "unexpected", "different": as OSC, the
    // page and the CLI say it.
    static const char* describe(State state);

    // What the owner knows of a unit, listed or not.
    struct Facts
    {
        bool listed = false;
        bool linkVerified = false;
        bool answering = true; // on a verified link
        std::string ip;        // where it is listed, "" when not
    };

    struct Alert
    {
        std::string mac;
        std::string role; // "" when the unit has none
        std::string ip;   // where it was last listed, "" when never
        State state = State::present;
        State was = State::present;
        Clock::time_point at {};
        // different: how ("channels 1-4 unmuted, attenuation 0.0 dB (was -12.0 dB)").
        std::string detail;

        // The log's line: "Sub L (00:1a:2b:3c:4d:09) missing", "Sub L back at 10.77.0.9",
        // "Sub L (00:1a:2b:3c:4d:09) not answering", "Sub L came back different: channels 1-4
        // unmuted"; the MAC stands for a role there is none of.
        std::string text() const;
    };

    struct Row
    {
        std::string mac;
        std::string role;
        std::string ip;
        State state = State::linking;
    };

    static constexpr std::chrono::milliseconds missingGrace { 5000 };

    // The units expected from now on; a unit no longer named is forgotten (no alert), one newly
    // named starts as linking and is told at the next update.
    void setSystem(const SystemModel& system);
    // The first scan ended at `at` (later calls change nothing).
    void firstScanEnded(Clock::time_point at);
    // The facts of the unit `mac` at `now` (a unit the system does not name is kept as unexpected
    // while listed); the alerts it causes.
    std::vector<Alert> update(const std::string& mac, const Facts& facts, Clock::time_point now);
    // Every expected unit looked at again at `now` with its last facts (the grace may be over);
    // the alerts that causes. The owner calls it at nextCheck().
    std::vector<Alert> check(Clock::time_point now);
    // When check() must run next, if ever: the end of the grace while a unit is still linking.
    std::optional<Clock::time_point> nextCheck() const;

    // The expected units in the system's order, then the unexpected ones by MAC.
    std::vector<Row> rows() const;
    std::optional<State> stateOf(const std::string& mac) const;
    // Grows with every change of the system, of a unit's state or of the units watched.
    uint64_t version() const { return changes; }

private:
    struct Watched
    {
        std::string role;
        Facts facts;
        std::string lastIp;
        State state = State::linking;
        bool expected = false;
    };

    State next(const Watched& unit, Clock::time_point now) const;
    std::optional<Alert> settle(const std::string& mac, Watched& unit, Clock::time_point now);
    bool graceOver(Clock::time_point now) const;

    std::vector<std::string> order; // the expected units' MACs, the system's order
    std::map<std::string, Watched> units;
    std::optional<Clock::time_point> scanEnded;
    uint64_t changes = 0;
};
