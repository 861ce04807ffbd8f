/*
 * Turns callback-style discovery calls into blocking ones: the callback fulfils a promise while
 * the calling thread sleeps on its future. The wait has no timeout, so the callback must come, and
 * from a thread other than the waiting one.
 */
#pragma once

#include "discovery/NetworkDiscovery.h"

#include <future>
#include <memory>
#include <optional>
#include <string>

// Discovery's direct requests, waited for: a test asks one unit and reads the outcome in line.

inline std::optional<DiscoveredUnit> probeAndWait(NetworkDiscovery& discovery, const std::string& address)
{
    // A promise can only be moved; holding it by shared pointer makes the callback copyable and
    // keeps the promise alive while set_value finishes, even if the waiter has already returned.
    auto answer = std::make_shared<std::promise<std::optional<DiscoveredUnit>>>();
    auto answered = answer->get_future();
    discovery.probe(address, [answer](const std::optional<DiscoveredUnit>& record) { answer->set_value(record); });
    return answered.get();
}

inline bool discoverAndWait(NetworkDiscovery& discovery, const std::string& address)
{
    return probeAndWait(discovery, address).has_value();
}

inline bool identifyAndWait(NetworkDiscovery& discovery, const std::string& address, int32_t deviceType)
{
    auto answer = std::make_shared<std::promise<bool>>();
    auto written = answer->get_future();
    discovery.identify(address, deviceType, [answer](bool done) { answer->set_value(done); });
    return written.get();
}

inline bool renameAndWait(NetworkDiscovery& discovery, const std::string& address, const std::string& name,
                          int32_t deviceType)
{
    auto answer = std::make_shared<std::promise<bool>>();
    auto renamed = answer->get_future();
    // Success means that a record came back; the name in it is not compared.
    discovery.rename(address, name, deviceType,
                     [answer](const std::optional<DiscoveredUnit>& record) { answer->set_value(record.has_value()); });
    return renamed.get();
}
