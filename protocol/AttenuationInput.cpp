#include "protocol/AttenuationInput.h"

#include "protocol/ControlState.h"

#include <algorithm>
#include <cmath>

namespace AttenuationInput
{
namespace
{
    constexpr std::string_view spaces = " \t\r\n";

    Checked refuse(const char* reason) { return { std::nullopt, reason }; }

    bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool isUnit(std::string_view rest)
    {
        if (! rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        return rest.size() == 2 && (rest[0] == 'd' || rest[0] == 'D') && (rest[1] == 'b' || rest[1] == 'B');
    }

    // Decimal fractions compared digit by digit ("3" is more than "25": 0.30 > 0.25).
    int compareFractions(std::string_view a, std::string_view b)
    {
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        {
            const char x = i < a.size() ? a[i] : '0', y = i < b.size() ? b[i] : '0';
            if (x != y)
                return x < y ? -1 : 1;
        }
        return 0;
    }
}

Checked fromText(std::string_view typed)
{
    const auto first = typed.find_first_not_of(spaces);
    if (first == std::string_view::npos)
        return refuse("no number");
    auto text = typed.substr(first, typed.find_last_not_of(spaces) - first + 1);

    if (text.front() == '+')
        return refuse("no + sign (20 and -20 both mean -20 dB)");
    if (text.front() == '-')
        text.remove_prefix(1);
    if (! text.empty() && (text.front() == '-' || text.front() == '+'))
        return refuse("one - sign at most");
    if (! text.empty() && spaces.find(text.front()) != std::string_view::npos)
        return refuse("no space after the - sign");

    // The digits as typed: whole part, then the fraction after one decimal mark.
    size_t end = 0;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    auto whole = text.substr(0, end);
    std::string_view fraction;
    if (end < text.size() && (text[end] == '.' || text[end] == ','))
    {
        const size_t start = ++end;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        fraction = text.substr(start, end - start);
    }
    if (whole.empty() && fraction.empty())
        return refuse("not a number");
    const auto rest = text.substr(end);
    if (rest.size() >= 2 && (rest[0] == 'e' || rest[0] == 'E') && (isDigit(rest[1]) || rest[1] == '-' || rest[1] == '+'))
        return refuse("no exponent (write the number out)");
    if (! rest.empty() && ! isUnit(rest))
        return refuse("nothing but dB after the number");

    // The size, exactly as typed: at most 127.5.
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove_prefix(1);
    if (whole.size() > 3)
        return refuse("at most 127.5 dB");
    int units = 0;
    for (const char c : whole)
        units = units * 10 + (c - '0');
    if (units > 127 || (units == 127 && compareFractions(fraction, "5") > 0))
        return refuse("at most 127.5 dB");

    // The nearest 0.5 dB step, of two equally near the one toward 0 dB: a fraction up to .25
    // adds no step, up to .75 one, beyond that two.
    const int extra = compareFractions(fraction, "25") <= 0 ? 0 : compareFractions(fraction, "75") <= 0 ? 1 : 2;
    return { static_cast<uint8_t>(2 * units + extra), {} };
}

Checked fromDb(double decibels)
{
    if (std::isnan(decibels))
        return refuse("not a number");
    if (! (decibels >= ControlState::lowestAttenuationDb && decibels <= 0.0))
        return refuse("not from 0 to -127.5 dB");
    // Steps above the lowest value, computed as the slider computes them, so that a value goes
    // out as the knob shows it, down to the last bit of a double.
    const double stepsUp = std::floor((decibels - ControlState::lowestAttenuationDb) / ControlState::attenuationStepDb + 0.5);
    return { static_cast<uint8_t>(255 - static_cast<int>(stepsUp)), {} };
}
}
