#pragma once

#include <string>

// What a unit's name may be when the operator gives it one: at most 29 letters, digits, spaces,
// '_', '-' and '.' (ASCII only). The unit's name field holds 31 bytes; the rule keeps a name
// readable on the unit's own display and in every front end. Names the units report are shown as
// they are, whatever they hold.
namespace UnitName
{
    inline constexpr int maxLength = 29;
    inline constexpr const char* allowedCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-. ";

    // True for a name of 1 to maxLength allowed characters.
    bool isValid(const std::string& name);
}
