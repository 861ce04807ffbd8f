#pragma once

#include "protocol/ControlState.h"

#include <functional>

// A change to one unit's control state, as every front end asks for it, and what became of it.

// What became of a change: `sent` (done) once a report shows it, otherwise why not.
enum class ChangeOutcome
{
    sent,
    notConfirmed, // written, but no report showed it within `StateTimings::confirmWait`
    notListed,
    notLinked,
    stateUnknown, // the unit did not report in time
    busy,         // as many changes as may wait already wait for the unit's report
};

using StateChange = std::function<ControlState(const ControlState&)>;
using ChangeDone = std::function<void(ChangeOutcome)>;
