/*
 * Checks a name byte by byte, so any non-ASCII letter is refused.
 */
#include "UnitName.h"

namespace UnitName
{
    bool isValid(const std::string& name)
    {
        return ! name.empty() && name.size() <= static_cast<size_t>(maxLength)
               && name.find_first_not_of(allowedCharacters) == std::string::npos;
    }
}
