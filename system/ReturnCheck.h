#pragma once

#include "KnownStates.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Whether a unit came back different: each unit's last known state (the last it reported; a
// write counts once a report shows it) against the first report on each link verified anew. Pure:
// its owner tells it the reports and the operator's choices.
//
// A unit that came back different waits for a choice (restore: the known state goes out; keep:
// the unit's state becomes the known one); until then its reports change nothing known. A report
// that shows the known state again ends the wait by itself (restored elsewhere). States taken
// from the state file count as from an earlier run: the owner never restores those by itself.
class ReturnCheck
{
public:
    struct Different
    {
        std::string mac;
        KnownStates::Known known; // what it had
        ControlState found;       // what it reported on its return
        bool sinceEarlierRun = false; // the known state is the state file's
    };

    enum class Outcome
    {
        unchanged,     // nothing known changed
        recorded,      // the known state is the report's now (for the state file)
        cameBackDifferent, // it waits for a choice now (awaiting)
        endedWait,     // a report showed the known state again: no longer waiting
    };

    // The states of an earlier run (the state file); a unit this run knows keeps what it knows.
    void takeEarlierStates(const KnownStates& states);
    // The state file changed under us (rvx-remote keep): its states are known now, as this run's
    // own, for the units `except` (states this run has not written yet). A unit waiting whose
    // unit shows the new known state (`reported`, by MAC) ends its wait.
    std::vector<std::string> takeStatesFromFile(const KnownStates& states, const std::vector<std::string>& except,
                                                const std::map<std::string, ControlState>& reported);

    // A report of the unit `mac`, of `kind`: `firstOnLink` when it is the first on a link
    // verified anew (the return), else a change.
    Outcome reported(const std::string& mac, VexaDeviceTypes kind, const ControlState& state, bool firstOnLink);

    // The choices. Restore: the state to send (none when the unit waits for nothing); the unit
    // waits on until a report shows it, so a restore that did not take leaves it different. Keep:
    // the unit's state `now` becomes the known one; false when it waits for nothing.
    std::optional<KnownStates::Known> restore(const std::string& mac);
    bool keep(const std::string& mac, const ControlState& now);

    // The known state is taken by another unit (a swap); the unit at `oldMac` is forgotten.
    void moveKnown(const std::string& oldMac, const std::string& newMac);
    void forget(const std::string& mac);

    const std::map<std::string, Different>& awaiting() const { return waiting; }
    std::optional<KnownStates::Known> known(const std::string& mac) const;
    const std::map<std::string, KnownStates::Known>& allKnown() const { return knownStates; }

private:
    std::map<std::string, KnownStates::Known> knownStates;
    std::map<std::string, bool> fromEarlierRun; // by MAC: the known state is the state file's
    std::map<std::string, Different> waiting;
};
