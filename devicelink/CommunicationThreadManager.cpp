/*
 * Keeps one worker per device, keyed by kind and id, and spreads the workers over one or two I/O
 * lanes, each an I/O context with its own thread. A Start command creates a worker on a lane;
 * status queries, outgoing items and received packets then go through a lookup of that worker.
 * Worker callbacks travel through a shared relay, which lets them outlive the manager harmlessly.
 * Shutdown stops the workers while the contexts still run, then stops and joins the lanes, and a
 * later Start brings the lanes back. The worker map has no lock here, so a call that changes it
 * must not overlap another that uses it.
 */
#include "CommunicationThreadManager.h"

#include <chrono>

CommunicationThreadManager::CommunicationThreadManager(LinkTimings linkTimings) : timings(linkTimings)
{
    const auto count = ioThreadCountFor(std::thread::hardware_concurrency());
    for (size_t i = 0; i < count; ++i)
        lanes.push_back(std::make_unique<IoLane>());
    startIoThreads();
}

CommunicationThreadManager::~CommunicationThreadManager()
{
    // Set before the shutdown so that status changes caused by stopping the workers are dropped in
    // forward() and do not reach the owner's callback.
    relay->destroying = true;
    shutdownCommunication();
    workers.clear();
    for (auto& lane : lanes)
        lane->work.reset();
    // The lanes (contexts and threads) and the callbacks follow in reverse declaration order.
}

size_t CommunicationThreadManager::ioThreadCountFor(unsigned reportedProcessors)
{
    // The processor count may be reported as 0 when unknown, which still needs one lane: 0 gives
    // 1, 1 gives 1, 8 gives 2.
    return reportedProcessors == 0 ? 1 : std::min<size_t>(reportedProcessors, 2);
}

void CommunicationThreadManager::startIoThreads()
{
    if (ioThreadCount > 0)
        return;

    for (auto& lane : lanes)
    {
        // A context stopped by an earlier shutdown would make run() return at once until it is
        // restarted.
        if (lane->context.stopped())
            lane->context.restart();
        // The guard must exist before the thread starts, or run() could return for lack of work
        // while no link is pending.
        lane->work.emplace(boost::asio::make_work_guard(lane->context));
        lane->thread = std::thread([&context = lane->context] { context.run(); });
    }
    ioThreadCount = lanes.size();
}

void CommunicationThreadManager::setConnectionStatusCallback(ConnectionStatusCallback callback)
{
    std::lock_guard<std::mutex> lock(relay->statusCallbackMutex);
    relay->statusCallback = std::move(callback);
}

void CommunicationThreadManager::setDataCallback(DataCallback callback)
{
    std::lock_guard<std::mutex> lock(relay->dataCallbackMutex);
    relay->dataCallback = std::move(callback);
}

template <typename Callback, typename... Args>
void CommunicationThreadManager::forward(const std::weak_ptr<CallbackRelay>& weakRelay, std::mutex CallbackRelay::*mutex,
                                         Callback CallbackRelay::*callback, const Args&... args)
{
    // The callback is copied under the lock but called after both the lock and the relay reference
    // are released, so it may itself replace a callback without deadlock.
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

std::shared_ptr<CommunicationThread> CommunicationThreadManager::findWorker(VexaDeviceTypes kind, const std::string& id) const
{
    const auto found = workers.find({ kind, id });
    return found != workers.end() ? found->second.worker : nullptr;
}

void CommunicationThreadManager::manageCommunicationThread(VexaDeviceTypes kind, const std::string& id,
                                                           const std::string& ip, const std::string& mac,
                                                           enCommunicationThreadControl command,
                                                           const std::string& displayName)
{
    const auto port = linkPortForDeviceType(kind);
    if (port == 0)
        return;

    if (command == Stop)
    {
        const auto found = workers.find({ kind, id });
        if (found != workers.end())
        {
            // The worker is stopped before it is erased, while its lane still runs, because stop()
            // waits for a teardown on the worker's strand.
            found->second.worker->stop();
            --found->second.lane->links;
            workers.erase(found);
        }
        return;
    }

    // A second Start for the same device is ignored, even with a new address; the link must be
    // stopped first.
    if (command != Start || findWorker(kind, id) != nullptr)
        return;

    // Picks the lane with the fewest links; a tie keeps the earlier lane, so counts 1 and 1 choose
    // the first and 2 and 1 the second.
    IoLane* lane = lanes.front().get();
    for (const auto& candidate : lanes)
        if (candidate->links < lane->links)
            lane = candidate.get();

    auto worker = std::make_shared<CommunicationThread>(lane->context, id, mac, ip, port, kind, displayName, timings);
    std::weak_ptr<CallbackRelay> weakRelay = relay;

    worker->setConnectionStatusCallback([weakRelay](VexaDeviceTypes k, const std::string& i, bool isConnected) {
        forward(weakRelay, &CallbackRelay::statusCallbackMutex, &CallbackRelay::statusCallback, k, i, isConnected);
    });
    worker->setDataCallback([weakRelay](VexaDeviceTypes k, const std::string& i, const std::vector<uint8_t>& bytes) {
        forward(weakRelay, &CallbackRelay::dataCallbackMutex, &CallbackRelay::dataCallback, k, i, bytes);
    });

    workers.emplace(DeviceKey { kind, id }, Link { worker, lane });
    ++lane->links;
    worker->start();

    if (ioThreadCount == 0)
    {
        startIoThreads();
        // Running again: the next shutdown (or the destructor) must stop these threads too.
        shutdownStarted = false;
    }
}

std::optional<bool> CommunicationThreadManager::getDeviceConnectionStatus(VexaDeviceTypes kind, const std::string& id)
{
    // An empty result means the device has no worker, while false means its link exists but is not
    // verified.
    if (const auto worker = findWorker(kind, id))
        return worker->isVerified();
    return std::nullopt;
}

bool CommunicationThreadManager::popRawRxPacketFromDevice(VexaDeviceTypes kind, const std::string& id,
                                                          CommunicationThread::RawRxPacket& packet)
{
    // False covers both an unknown device and an empty receive queue.
    const auto worker = findWorker(kind, id);
    return worker != nullptr && worker->popRawRxPacket(packet);
}

void CommunicationThreadManager::queueRVXPacketTxItemToDevice(VexaDeviceTypes kind, const std::string& id,
                                                              const RVXPacketTxItem& item)
{
    // Without a worker the item is dropped, and a refusal by the worker is not reported either.
    if (const auto worker = findWorker(kind, id))
        worker->queueRVXPacketTxItem(item);
}

bool CommunicationThreadManager::shutdownCommunication()
{
    if (shutdownStarted)
        return true;
    shutdownStarted = true;

    for (auto& entry : workers)
        entry.second.worker->stop();

    bool allStopped = true;
    for (auto& entry : workers)
    {
        // Each worker gets its own two-second limit; one that exceeds it makes the result false
        // but does not hold up the rest of the shutdown.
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
        // The workers are cleared together below without the per-link decrement, so the counts are
        // reset here for the next Start.
        lane->links = 0;
    }
    workers.clear();

    bool joined = true;
    for (auto& lane : lanes)
    {
        if (! lane->thread.joinable())
            continue;
        // A thread cannot join itself, so a shutdown called from an I/O thread skips that lane and
        // returns false with the thread count unchanged.
        if (lane->thread.get_id() == std::this_thread::get_id())
        {
            joined = false;
            continue;
        }
        lane->thread.join();
    }
    if (! joined)
        return false;
    // Zero, set only once the lane threads are joined, lets the next Start launch them again.
    ioThreadCount = 0;

    return allStopped;
}
