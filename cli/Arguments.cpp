#include "Arguments.h"

#include "protocol/DeviceIdentity.h"

#include <sstream>

namespace Arguments
{
    std::optional<std::string> address(const std::string& text)
    {
        auto canonical = validateIpv4Address(text);
        if (canonical.empty())
            return std::nullopt;
        return canonical;
    }

    std::optional<Channels> channels(const std::string& text)
    {
        if (text == "all")
            return Channels { true, {} };

        Channels result;
        std::istringstream parts(text);
        std::string part;
        while (std::getline(parts, part, ','))
        {
            // At most two digits: a leading zero is fine, anything longer is not a channel.
            if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            // One or two digits are certain here, so stoi cannot throw: "07" gives 7, and "00"
            // gives 0, which the range test refuses.
            const int channel = std::stoi(part);
            if (channel < 1 || channel > 24)
                return std::nullopt;
            // A repeated channel is kept: "3,3" gives two entries.
            result.numbers.push_back(channel);
        }
        // getline drops a trailing empty part: "1," must not pass as "1".
        if (result.numbers.empty() || text.back() == ',')
            return std::nullopt;
        return result;
    }
}
