#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <string>

// The program's options of one of its network services (show control's "--osc-port 9100", the web
// remote's "--web-bind 0.0.0.0"): each is "--PREFIX-NAME VALUE", applied over the service's
// settings for one run. ProgramOptions has sorted them by service and checked their shape.
namespace ServiceOptions
{
    // Takes one option's value: empty when it applied, else one line naming the bad value.
    using Take = std::function<std::string(const std::string& value)>;

    // Hands each of `arguments` that starts with `prefix` ("--osc-") and its value to its entry
    // in `takers` (keyed by the whole option, "--osc-port"), in order; other arguments are passed
    // over. Empty when every one applied; else the first problem: "OPTION needs a value",
    // "unknown option OPTION", or what its taker said. A caller that applies nothing on a problem
    // lets the takers work on a copy.
    std::string apply(const juce::StringArray& arguments, const std::string& prefix,
                      const std::map<std::string, Take>& takers);
}
