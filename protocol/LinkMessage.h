#pragma once

#include "protocol/ControlState.h"

#include <optional>

// What the program sends a unit over its link.
struct LinkMessage
{
    std::optional<ControlState> state; // empty: a status request; otherwise the state to take
    // The message may wait for the link's next write, at the latest its next heartbeat, and leave
    // with it: a regular read costs the link no write and no wake of its own. Messages still leave
    // in the order they were sent.
    bool mayWait = false;

    static LinkMessage statusRequest() { return {}; }
    static LinkMessage statusRequestThatMayWait() { return { {}, true }; }
    static LinkMessage controlState(const ControlState& wanted) { return { wanted }; }
};
