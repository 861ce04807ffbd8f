#pragma once

#include "protocol/ControlState.h"

#include <string>

// How a unit's state differs from the one it had, in the operator's words: "channels 1-4
// unmuted, channel 9 muted, attenuation 0.0 dB (was -12.0 dB)"; "" when they are the same.
// Channels beyond `now`'s count are not compared.
std::string describeStateDifference(const ControlState& was, const ControlState& now);
