#include "UnitLinkManager.h"

#include <chrono>

UnitLinkManager::UnitLinkManager(LinkTimings linkTimings) : timings(linkTimings)
{
    const auto count = ioThreadCountFor(std::thread::hardware_concurrency());
    for (size_t i = 0; i < count; ++i)
        lanes.push_back(std::make_unique<IoLane>());
    startIoThreads();
}

UnitLinkManager::~UnitLinkManager()
{
    relay->destroying = true;
    shutdown();
    workers.clear();
    for (auto& lane : lanes)
        lane->work.reset();
    // The lanes (contexts and threads) and the callbacks follow in reverse declaration order.
}

size_t UnitLinkManager::ioThreadCountFor(unsigned reportedProcessors)
{
    return reportedProcessors == 0 ? 1 : std::min<size_t>(reportedProcessors, 2);
}

void UnitLinkManager::startIoThreads()
{
    if (runningIoThreads > 0)
        return;

    for (auto& lane : lanes)
    {
        if (lane->context.stopped())
            lane->context.restart();
        lane->work.emplace(boost::asio::make_work_guard(lane->context));
        lane->thread = std::thread([&context = lane->context] { context.run(); });
    }
    runningIoThreads = lanes.size();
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

template <typename Callback, typename... Args>
void UnitLinkManager::forward(const std::weak_ptr<CallbackRelay>& weakRelay, std::mutex CallbackRelay::*mutex,
                                         Callback CallbackRelay::*callback, const Args&... args)
{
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
    return found != workers.end() ? found->second.worker : nullptr;
}

void UnitLinkManager::stop(VexaDeviceTypes kind, const std::string& id)
{
    const auto found = workers.find({ kind, id });
    if (found == workers.end())
        return;
    found->second.worker->stop();
    --found->second.lane->links;
    workers.erase(found);
}

void UnitLinkManager::start(VexaDeviceTypes kind, const std::string& id, const std::string& ip,
                            const std::string& mac, const std::string& displayName)
{
    const auto port = linkPortForDeviceType(kind);
    if (port == 0 || findWorker(kind, id) != nullptr)
        return;

    IoLane* lane = lanes.front().get();
    for (const auto& candidate : lanes)
        if (candidate->links < lane->links)
            lane = candidate.get();

    auto worker = std::make_shared<UnitLink>(lane->context, id, mac, ip, port, kind, displayName, timings);
    std::weak_ptr<CallbackRelay> weakRelay = relay;

    worker->setLinkStatusCallback([weakRelay](VexaDeviceTypes k, const std::string& i, bool verified) {
        forward(weakRelay, &CallbackRelay::statusCallbackMutex, &CallbackRelay::statusCallback, k, i, verified);
    });
    worker->setStateReportCallback([weakRelay](VexaDeviceTypes k, const std::string& i, const ControlState& state) {
        forward(weakRelay, &CallbackRelay::stateCallbackMutex, &CallbackRelay::stateCallback, k, i, state);
    });

    workers.emplace(DeviceKey { kind, id }, Link { worker, lane });
    ++lane->links;
    worker->start();

    if (runningIoThreads == 0)
    {
        startIoThreads();
        // Running again: the next shutdown (or the destructor) must stop these threads too.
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
        entry.second.worker->stop();

    bool allStopped = true;
    for (auto& entry : workers)
    {
        const auto waitStart = std::chrono::steady_clock::now();
        while (entry.second.worker->isRunning())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() - waitStart > std::chrono::seconds(2))
            {
                allStopped = false;
                break;
            }
        }
    }

    for (auto& lane : lanes)
    {
        lane->work.reset();
        lane->context.stop();
        lane->links = 0;
    }
    workers.clear();

    bool joined = true;
    for (auto& lane : lanes)
    {
        if (! lane->thread.joinable())
            continue;
        if (lane->thread.get_id() == std::this_thread::get_id())
        {
            joined = false;
            continue;
        }
        lane->thread.join();
    }
    if (! joined)
        return false;
    runningIoThreads = 0;

    return allStopped;
}
