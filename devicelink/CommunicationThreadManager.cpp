#include "CommunicationThreadManager.h"

#include <chrono>

CommunicationThreadManager::CommunicationThreadManager(LinkTimings linkTimings) : timings(linkTimings)
{
    startIoThreads();
}

CommunicationThreadManager::~CommunicationThreadManager()
{
    relay->destroying = true;
    shutdownCommunication();
    workers.clear();
    workGuard.reset();
    // ioContext, ioThreads and the callbacks follow in reverse declaration order.
}

size_t CommunicationThreadManager::ioThreadCountFor(unsigned reportedProcessors)
{
    return reportedProcessors == 0 ? 1 : std::min<size_t>(reportedProcessors, 2);
}

void CommunicationThreadManager::startIoThreads()
{
    if (! ioThreads.empty())
        return;

    workGuard = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
        boost::asio::make_work_guard(ioContext));

    const auto count = ioThreadCountFor(std::thread::hardware_concurrency());
    for (size_t i = 0; i < count; ++i)
        ioThreads.emplace_back([this] { ioContext.run(); });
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
    return found != workers.end() ? found->second : nullptr;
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
            found->second->stop();
            workers.erase(found);
        }
        return;
    }

    if (command != Start || findWorker(kind, id) != nullptr)
        return;

    auto worker = std::make_shared<CommunicationThread>(ioContext, id, mac, ip, port, kind, displayName, timings);
    std::weak_ptr<CallbackRelay> weakRelay = relay;

    worker->setConnectionStatusCallback([weakRelay](VexaDeviceTypes k, const std::string& i, bool isConnected) {
        forward(weakRelay, &CallbackRelay::statusCallbackMutex, &CallbackRelay::statusCallback, k, i, isConnected);
    });
    worker->setDataCallback([weakRelay](VexaDeviceTypes k, const std::string& i, const std::vector<uint8_t>& bytes) {
        forward(weakRelay, &CallbackRelay::dataCallbackMutex, &CallbackRelay::dataCallback, k, i, bytes);
    });

    workers.emplace(DeviceKey { kind, id }, worker);
    worker->start();

    if (ioContext.stopped())
        ioContext.restart();
    if (ioThreads.empty())
    {
        startIoThreads();
        // Running again: the next shutdown (or the destructor) must stop these threads too.
        shutdownStarted = false;
    }
}

std::optional<bool> CommunicationThreadManager::getDeviceConnectionStatus(VexaDeviceTypes kind, const std::string& id)
{
    if (const auto worker = findWorker(kind, id))
        return worker->isVerified();
    return std::nullopt;
}

bool CommunicationThreadManager::popRawRxPacketFromDevice(VexaDeviceTypes kind, const std::string& id,
                                                          CommunicationThread::RawRxPacket& packet)
{
    const auto worker = findWorker(kind, id);
    return worker != nullptr && worker->popRawRxPacket(packet);
}

void CommunicationThreadManager::queueRVXPacketTxItemToDevice(VexaDeviceTypes kind, const std::string& id,
                                                              const RVXPacketTxItem& item)
{
    if (const auto worker = findWorker(kind, id))
        worker->queueRVXPacketTxItem(item);
}

bool CommunicationThreadManager::shutdownCommunication()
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

    workGuard.reset();
    ioContext.stop();
    workers.clear();

    bool joined = true;
    for (auto& thread : ioThreads)
    {
        if (! thread.joinable())
            continue;
        if (thread.get_id() == std::this_thread::get_id())
        {
            joined = false;
            continue;
        }
        thread.join();
    }
    if (! joined)
        return false;
    ioThreads.clear();

    return allStopped;
}
