#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one rule for an attenuation the operator gives, whichever front end it comes through: a
// value is checked before anything is sent and becomes either the unit's attenuation code or a
// refusal that says why. Nothing is ever clamped toward 0 dB.
namespace AttenuationInput
{
    struct Checked
    {
        std::optional<uint8_t> code; // the unit's attenuation code (0.5 dB steps below 0 dB), when taken
        std::string refusal;         // when refused: why, short, for the operator ("not a number")
    };

    // Typed text (the knob's value box, the page's field, an OSC string, rvx-remote's operand):
    // a decimal number with '.' or ',' as its decimal mark and an optional leading '-', optionally
    // followed by "dB" in any case, with or without one space; spaces around it are ignored. The
    // number is attenuation with or without its '-' ("20" and "-20" are both -20 dB). Its size is
    // checked as typed (at most 127.5), then taken to the nearest 0.5 dB step, of two equally near
    // the one toward 0 dB (20.3 is -20.5 dB, 20.25 is -20.0 dB). Refused: no number, '+', an
    // exponent, two signs, more than 127.5, anything else after the number.
    Checked fromText(std::string_view typed);

    // A number in dB (an OSC float, the page's slider, a preset file): from -127.5 to 0, then the
    // same nearest step as the knob's slider takes (lowest + step x floor((dB - lowest) / step + 0.5)).
    // NaN and anything outside the range are refused.
    Checked fromDb(double decibels);
}
