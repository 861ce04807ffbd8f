#pragma once

#include "UnitLink.h"

#include "base/IoThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// A unit's key: its kind and its device id (the MAC text made by macToString).
using DeviceKey = std::pair<VexaDeviceTypes, std::string>;

struct DeviceKeyHash
{
    size_t operator()(const DeviceKey& key) const
    {
        return std::hash<int32_t>()(static_cast<int32_t>(key.first)) ^ (std::hash<std::string>()(key.second) << 1);
    }
};

// The single owner of all unit links: their one I/O thread and one link per unit. Every public
// operation is called on one thread (the user interface thread); the callbacks arrive on the I/O
// thread and must be handed over by the receiver.
//
// One thread serves every link: an idle link costs a few system calls a second, and what many
// links need at about the same moment (their heartbeats on the shared grid, the replies that
// follow) is served by one wake-up of one thread. Two threads, each with half of the links, each
// woke for its half, and the whole program idled measurably higher for it.
//
// Created with std::make_shared. The workers' callbacks reach the manager's callbacks through a
// weak reference to its CallbackRelay, never to the manager itself: a report in flight on an I/O
// thread can then never hold the last reference, so the destructor (which joins the I/O thread)
// always runs on the owner's thread.
class UnitLinkManager : public std::enable_shared_from_this<UnitLinkManager>
{
public:
    // Every worker runs with `timings`; the default is the program's own timing.
    explicit UnitLinkManager(LinkTimings timings = {});
    ~UnitLinkManager();

    UnitLinkManager(const UnitLinkManager&) = delete;
    UnitLinkManager& operator=(const UnitLinkManager&) = delete;

    void setLinkStatusCallback(LinkStatusCallback callback);
    void setStateReportCallback(StateReportCallback callback);
    // Told in order with the link status of the same unit.
    void setAnsweringCallback(AnsweringCallback callback);

    // Creates and starts a link unless one exists for (kind, id); `displayName` is the unit's name
    // in the link's log entries. Kinds without a link port are ignored.
    void start(VexaDeviceTypes kind, const std::string& id, const std::string& ip, const std::string& mac,
               const std::string& displayName = {});
    // Stops and removes the unit's link (blocks up to 5 s); nothing when it has none.
    void stop(VexaDeviceTypes kind, const std::string& id);

    // Empty when the unit has no link; otherwise whether its link is verified.
    std::optional<bool> linkVerified(VexaDeviceTypes kind, const std::string& id) const;
    // Dropped silently when the unit has no link or its outgoing queue is full.
    void send(VexaDeviceTypes kind, const std::string& id, const LinkMessage& message);

    // Stops every link, stops the I/O context and joins its thread. True when every link stopped
    // within its time limit; a second call returns true at once.
    bool shutdown();

    // 1 while the I/O thread runs, 0 after a shutdown until the next start.
    size_t ioThreadCount() const { return io.hasThread() ? 1 : 0; }
    size_t linkCount() const { return workers.size(); }

private:
    std::shared_ptr<UnitLink> findWorker(VexaDeviceTypes kind, const std::string& id) const;

    // The manager's callbacks, each behind its own mutex, and the flag that silences them
    // once destruction has begun. Owned by the manager alone; the workers hold it weakly.
    struct CallbackRelay
    {
        std::atomic<bool> destroying { false };
        std::mutex statusCallbackMutex;
        std::mutex stateCallbackMutex;
        std::mutex answeringCallbackMutex;
        LinkStatusCallback statusCallback;
        StateReportCallback stateCallback;
        AnsweringCallback answeringCallback;
    };

    // A worker's callback: unless the manager is gone or being destroyed, copies the manager's
    // callback under its mutex and calls the copy after releasing it.
    template <typename Callback, typename... Args>
    static void forward(const std::weak_ptr<CallbackRelay>& weakRelay, std::mutex CallbackRelay::*mutex,
                        Callback CallbackRelay::*callback, const Args&... args);

    const LinkTimings timings;
    const std::shared_ptr<CallbackRelay> relay = std::make_shared<CallbackRelay>();
    // The I/O context and the thread that alone runs it: from the construction, and from the first
    // start after a shutdown, until the next shutdown. Declared before the workers, which are
    // destroyed first.
    IoThread io { 1 };
    std::unordered_map<DeviceKey, std::shared_ptr<UnitLink>, DeviceKeyHash> workers;
    bool shutdownStarted = false;
};
