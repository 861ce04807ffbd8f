#pragma once

#include "DataQueue.h"
#include "DeviceIdentity.h"
#include "LinkProtocol.h"
#include "TxPacketQueue.h"
#include "VexaDeviceTypes.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// (kind, device id, connected): the link became verified (true) or failed / was lost (false).
using ConnectionStatusCallback = std::function<void(VexaDeviceTypes, const std::string&, bool)>;
// (kind, device id, packet bytes with header): a data packet arrived on a verified link.
using DataCallback = std::function<void(VexaDeviceTypes, const std::string&, const std::vector<uint8_t>&)>;

// One persistent, self-healing TCP link to one unit. It owns no thread: its asynchronous tasks run
// on the manager's I/O context, every handler through this worker's own strand. It connects,
// proves with a heartbeat that the right unit answers (verified), sends queued items only while
// verified, queues received data packets, reports connection changes, and reconnects by itself
// after every failure until stop() is called.
//
// Always created with std::make_shared; every pending handler holds a shared pointer to it.
class CommunicationThread : public std::enable_shared_from_this<CommunicationThread>
{
public:
    using RawRxPacket = LinkRawRxPacket;
    static constexpr size_t rxQueueCapacity = 512;

    CommunicationThread(boost::asio::io_context& ioContext, std::string fullId, std::string macText,
                        std::string ipText, unsigned short port, VexaDeviceTypes deviceKind);
    ~CommunicationThread();

    CommunicationThread(const CommunicationThread&) = delete;
    CommunicationThread& operator=(const CommunicationThread&) = delete;

    void setConnectionStatusCallback(ConnectionStatusCallback callback);
    void setDataCallback(DataCallback callback);

    // Marks the worker active and hands the first connection attempt to the worker's strand.
    void start();
    // Begins one connection attempt.
    void run();
    // Ends all activity; blocks up to 5 s until the worker's strand has torn the link down.
    // Must not be called from an I/O thread of the same context. A stopped worker stays stopped.
    void stop();

    bool queueRVXPacketTxItem(const RVXPacketTxItem& item);
    bool popRawRxPacket(RawRxPacket& packet);

    bool isVerified() const { return verified; }
    bool isRunning() const { return tasksRunning; }

    const std::string& getFullId() const { return fullId; }
    std::string getTxQueueName() { return txQueue.getName(); }
    std::string getRxQueueName() { return rxQueue.getName(); }

    // Protocol timing.
    static constexpr auto connectTimeout = std::chrono::seconds(3);
    static constexpr auto fastReconnectDelay = std::chrono::seconds(2);
    static constexpr auto slowReconnectDelay = std::chrono::seconds(5);
    static constexpr auto heartbeatInterval = std::chrono::seconds(1);
    static constexpr auto heartbeatReplyTimeout = std::chrono::milliseconds(1500);
    static constexpr auto bodyReadTimeout = std::chrono::milliseconds(1500);
    static constexpr auto writeTimeout = std::chrono::seconds(1);
    static constexpr auto txPollPeriod = std::chrono::milliseconds(10);
    static constexpr uint32_t maxHeartbeatRetries = 8;
    static constexpr uint32_t reconnectAttemptsCeiling = 604800;

private:
    struct WriteEntry
    {
        std::vector<uint8_t> bytes;
        bool isHeartbeat = false;
    };

    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

    void handleConnect(const boost::system::error_code& error);
    void scheduleReconnect();
    void startReadHeader();
    void handleReadHeader(const boost::system::error_code& error, size_t bytesRead);
    void startReadBody(size_t bodyLength);
    void handleReadBody(const boost::system::error_code& error, size_t bytesRead, size_t expected);
    void processPacket(const uint8_t* packet, size_t length);
    void deliverPacket(const uint8_t* packet, size_t length);
    void startStopHeartbeatTimer(bool start);
    void sendHeartbeat();
    void checkHeartbeatReply();
    void startWrite();
    void handleWrite(const boost::system::error_code& error, size_t bytesWritten);
    void postRecurringPacketTask(uint64_t connection);
    void runRecurringPacketTask(uint64_t connection);
    void processTxQueue();
    void notifyConnectionStatus(bool isConnected);
    void handleDisconnection(const boost::system::error_code& error, const char* reason);
    void cancelAll();
    // Arms `timer`; if it expires before being cancelled, while the link it was armed for still
    // stands, it cancels every pending operation of the socket.
    void armSocketTimeout(boost::asio::steady_timer& timer, boost::asio::steady_timer::duration timeout);

    boost::asio::io_context& ioContext;
    boost::asio::ip::tcp::socket socket;
    const std::string fullId;
    const std::string macText;
    const std::string ipText;
    const unsigned short port;
    const VexaDeviceTypes deviceKind;
    MacBytes macBytes {};
    bool macIsValid = false;

    std::atomic<bool> tasksRunning { false };
    std::atomic<bool> isStopping { false };
    std::atomic<bool> connected { false };
    std::atomic<bool> verified { false };

    std::deque<WriteEntry> writeQueue;
    std::vector<uint8_t> txBatch;
    std::vector<uint8_t> activeWrite;
    bool activeIsHeartbeat = false;
    bool writeInProgress = false;
    boost::asio::steady_timer writeTimeoutTimer;

    std::vector<uint8_t> receiveBuffer;
    boost::asio::steady_timer connectTimeoutTimer;
    boost::asio::steady_timer reconnectTimer;
    boost::asio::steady_timer recurringTaskTimer;
    boost::asio::steady_timer bodyReadTimeoutTimer;
    boost::asio::steady_timer heartbeatIntervalTimer;
    boost::asio::steady_timer heartbeatReplyTimer;

    uint32_t reconnectAttempts = 0;
    const uint32_t fastRetryLimit = 5;
    uint32_t heartbeatRetries = 0;
    // Counts link teardowns. A completion or a disconnection request that belongs to a link
    // already torn down (an aborted read or write, a poll loop left over) is stale: it must not
    // act on the link that replaced it.
    uint64_t linkGeneration = 0;
    bool isStale(uint64_t generation) const { return generation != linkGeneration; }

    Strand strand;
    TxPacketQueue txQueue;
    DataQueueStd<RawRxPacket, rxQueueCapacity> rxQueue { "CommunicationThreadRawRxQueue" };

    std::mutex callbackMutex;
    ConnectionStatusCallback statusCallback;
    DataCallback dataCallback;
};
