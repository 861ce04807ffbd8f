#include "UnitLinkManager.h"

#include <chrono>
#include <thread>

UnitLinkManager::UnitLinkManager(LinkTimings linkTimings) : timings(linkTimings)
{
    io.start();
}

UnitLinkManager::~UnitLinkManager()
{
    relay->destroying = true;
    shutdown();
    workers.clear();
    // The I/O thread (joined by the shutdown) with its context, and the callbacks follow in
    // reverse declaration order.
}

void UnitLinkManager::setLinkStatusCallback(LinkStatusCallback callback)
{
    std::lock_guard<std::mutex> lock(relay->statusCallbackMutex);
    relay->statusCallback = std::move(callback);
}

void UnitLinkManager::setStateReportCallback(StateReportCallback callback)
{
    std::lock_guard<std::mutex> lock(relay->stateCallbackMutex);
    relay->stateCallback = std::move(callback);
}

void UnitLinkManager::setAnsweringCallback(AnsweringCallback callback)
{
    std::lock_guard<std::mutex> lock(relay->answeringCallbackMutex);
    relay->answeringCallback = std::move(callback);
}

template <typename Callback, typename... Args>
void UnitLinkManager::forward(const std::weak_ptr<CallbackRelay>& weakRelay, std::mutex CallbackRelay::*mutex,
                                         Callback CallbackRelay::*callback, const Args&... args)
{
    // The copy is called after the mutex is released, so a callback may itself set a new callback
    // without deadlock.
    Callback copy;
    {
        const auto target = weakRelay.lock();
        if (target == nullptr || target->destroying)
            return;
        std::lock_guard<std::mutex> lock((*target).*mutex);
        copy = (*target).*callback;
    }
    if (copy)
        copy(args...);
}

std::shared_ptr<UnitLink> UnitLinkManager::findWorker(VexaDeviceTypes kind, const std::string& id) const
{
    const auto found = workers.find({ kind, id });
    return found != workers.end() ? found->second : nullptr;
}

void UnitLinkManager::stop(VexaDeviceTypes kind, const std::string& id)
{
    const auto found = workers.find({ kind, id });
    if (found == workers.end())
        return;
    found->second->stop();
    // Handlers still pending hold their own shared pointers, so the link is not freed under them.
    workers.erase(found);
}

void UnitLinkManager::start(VexaDeviceTypes kind, const std::string& id, const std::string& ip,
                            const std::string& mac, const std::string& displayName)
{
    const auto port = linkPortForDeviceType(kind);
    if (port == 0 || findWorker(kind, id) != nullptr)
        return;

    auto worker = std::make_shared<UnitLink>(io.context(), id, mac, ip, port, kind, displayName, timings);
    std::weak_ptr<CallbackRelay> weakRelay = relay;

    worker->setLinkStatusCallback([weakRelay](VexaDeviceTypes k, const std::string& i, bool verified) {
        forward(weakRelay, &CallbackRelay::statusCallbackMutex, &CallbackRelay::statusCallback, k, i, verified);
    });
    worker->setStateReportCallback([weakRelay](VexaDeviceTypes k, const std::string& i, const ControlState& state) {
        forward(weakRelay, &CallbackRelay::stateCallbackMutex, &CallbackRelay::stateCallback, k, i, state);
    });
    worker->setAnsweringCallback([weakRelay](VexaDeviceTypes k, const std::string& i, bool answering) {
        forward(weakRelay, &CallbackRelay::answeringCallbackMutex, &CallbackRelay::answeringCallback, k, i, answering);
    });

    workers.emplace(DeviceKey { kind, id }, worker);
    worker->start();

    if (! io.hasThread())
    {
        io.start();
        // Running again: the next shutdown (or the destructor) must stop this thread too.
        shutdownStarted = false;
    }
}

std::optional<bool> UnitLinkManager::linkVerified(VexaDeviceTypes kind, const std::string& id) const
{
    if (const auto worker = findWorker(kind, id))
        return worker->isVerified();
    return std::nullopt;
}

void UnitLinkManager::send(VexaDeviceTypes kind, const std::string& id, const LinkMessage& message)
{
    if (const auto worker = findWorker(kind, id))
        worker->send(message);
}

bool UnitLinkManager::shutdown()
{
    if (shutdownStarted)
        return true;
    shutdownStarted = true;

    for (auto& entry : workers)
        entry.second->stop();

    bool allStopped = true;
    for (auto& entry : workers)
    {
        const auto waitStart = std::chrono::steady_clock::now();
        while (entry.second->isRunning())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() - waitStart > std::chrono::seconds(2))
            {
                allStopped = false;
                break;
            }
        }
    }

    io.stop();
    workers.clear();

    if (! io.join())
        return false;
    return allStopped;
}
