/*
 * Walks the arguments once, left to right, and stops at the first problem, so takers called before
 * it have already applied their values.
 */
#include "ServiceOptions.h"

namespace ServiceOptions
{
    std::string apply(const juce::StringArray& arguments, const std::string& prefix,
                      const std::map<std::string, Take>& takers)
    {
        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto option = arguments[i].toStdString();
            if (option.rfind(prefix, 0) != 0)
                continue;
            if (i + 1 >= arguments.size())
                return option + " needs a value";
            // Stepping `i` here keeps the value from being read as an option itself: in
            // "--osc-port --osc-bind" the second word is the port's value.
            const auto value = arguments[++i].toStdString();
            const auto taker = takers.find(option);
            if (taker == takers.end())
                return "unknown option " + option;
            if (auto problem = taker->second(value); ! problem.empty())
                return problem;
        }
        return {};
    }
}
