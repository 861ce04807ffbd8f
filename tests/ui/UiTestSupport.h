#pragma once

#include "protocol/VexaDeviceTypes.h"
#include "protocol/DiscoveryProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <ostream>

// Helpers for tests of the interface's components.

namespace juce
{
    // Colours in test messages as ARGB text.
    inline void PrintTo(const Colour& colour, std::ostream* out) { *out << colour.toDisplayString(true); }
}

// The child of `parent` whose component ID or name is `key`, searched depth first.
inline juce::Component* findControl(juce::Component& parent, const juce::String& key)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == key || child->getName() == key)
            return child;
        if (auto* found = findControl(*child, key))
            return found;
    }
    return nullptr;
}

template <typename ComponentType>
ComponentType& control(juce::Component& parent, const juce::String& key)
{
    auto* found = dynamic_cast<ComponentType*>(findControl(parent, key));
    if (found == nullptr)
        throw std::runtime_error(("no control " + key).toStdString());
    return *found;
}

// Runs the message loop for `duration`, so posted tasks and timers run.
inline void pumpMessages(std::chrono::milliseconds duration)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(duration.count()));
}

// Runs the message loop until `done` holds (checked every 5 ms); false when `timeout` passes first.
inline bool pumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pumpMessages(std::chrono::milliseconds(5));
    }
    return true;
}

inline DiscoveredUnit record(int32_t type, const std::string& name, Ipv4Bytes ip, uint8_t lastMacByte, uint8_t update = 0)
{
    DiscoveredUnit unit;
    unit.setDeviceType(type);
    unit.setUserName(name);
    unit.setIp(ip);
    unit.setMac({ 0x00, 0x1a, 0x2b, 0x3c, 0x4d, lastMacByte });
    unit.setUpdateFlag(update);
    return unit;
}
