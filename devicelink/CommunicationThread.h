#pragma once

#include "DataQueue.h"
#include "protocol/DeviceIdentity.h"
#include "protocol/LinkProtocol.h"
#include "TxPacketQueue.h"
#include "protocol/VexaDeviceTypes.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// (kind, device id, connected): the link became verified (true) or failed / was lost (false).
using ConnectionStatusCallback = std::function<void(VexaDeviceTypes, const std::string&, bool)>;
// (kind, device id, packet bytes with header): a data packet arrived on a verified link.
using DataCallback = std::function<void(VexaDeviceTypes, const std::string&, const std::vector<uint8_t>&)>;

// The link's timing. A default-constructed value holds the program's own timing; tests shorten it.
struct LinkTimings
{
    using Duration = std::chrono::milliseconds;

    Duration connectTimeout { 3000 };         // per connect attempt
    Duration fastReconnectDelay { 2000 };     // after each of the first failed connects
    Duration slowReconnectDelay { 5000 };     // after every later one
    Duration heartbeatInterval { 1000 };      // from a valid reply (or the connect) to the next heartbeat
    Duration heartbeatReplyTimeout { 1500 };  // wait for a reply once a heartbeat is written
    Duration bodyReadTimeout { 1500 };        // per body read
    Duration writeTimeout { 1000 };           // per write
    Duration txPollPeriod { 10 };             // outgoing-queue poll while connected
    Duration unreachableLogInterval { 60000 }; // at most one "unreachable" log entry per unit this often
};

// One persistent, self-healing TCP link to one unit. It owns no thread: its asynchronous tasks run
// on the manager's I/O context, every handler through this worker's own strand. It connects,
// proves with a heartbeat that the right unit answers (verified), sends queued items only while
// verified, queues received data packets, reports connection changes, and reconnects by itself
// after every failure until stop() is called. It writes to the application log when its link
// becomes verified, when a verified link is lost (with the failure's reason and error), and, at
// most once per unreachableLogInterval, while the unit cannot be reached.
//
// Always created with std::make_shared; every pending handler holds a shared pointer to it.
class CommunicationThread : public std::enable_shared_from_this<CommunicationThread>
{
public:
    using RawRxPacket = LinkRawRxPacket;
    static constexpr size_t rxQueueCapacity = 512;

    // `displayName` is the unit's name as the log shows it (may be empty).
    CommunicationThread(boost::asio::io_context& ioContext, std::string fullId, std::string macText,
                        std::string ipText, unsigned short port, VexaDeviceTypes deviceKind,
                        std::string displayName = {}, LinkTimings timings = {});
    ~CommunicationThread();

    CommunicationThread(const CommunicationThread&) = delete;
    CommunicationThread& operator=(const CommunicationThread&) = delete;

    void setConnectionStatusCallback(ConnectionStatusCallback callback);
    void setDataCallback(DataCallback callback);

    // Marks the worker active and hands the first connection attempt to the worker's strand.
    void start();
    // Begins one connection attempt.
    void run();
    // Ends all activity; blocks up to 5 s until the worker's strand has torn the link down. Once it
    // has returned in time, nothing of the worker runs any more and isRunning() is false. Must not
    // be called from an I/O thread of the same context. A stopped worker stays stopped.
    void stop();

    bool queueRVXPacketTxItem(const RVXPacketTxItem& item);
    bool popRawRxPacket(RawRxPacket& packet);

    bool isVerified() const { return verified; }
    bool isRunning() const { return tasksRunning; }

    const std::string& getFullId() const { return fullId; }
    std::string getTxQueueName() { return txQueue.getName(); }
    std::string getRxQueueName() { return rxQueue.getName(); }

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
    // stands, it cancels every pending operation of the socket and notes `what` timed out.
    void armSocketTimeout(boost::asio::steady_timer& timer, LinkTimings::Duration timeout, const char* what);
    // Cancels a socket time-out and marks it as not due, so a handler already queued ignores it.
    static void disarm(boost::asio::steady_timer& timer);

    // Log entries: "Link <ip> (<kind>, <name>): <event>".
    void logLinkEvent(const std::string& event) const;
    // "<reason> (<error text>[, <what> timed out])"
    std::string describeFailure(const char* reason, const boost::system::error_code& error) const;
    // A failure while the unit has no verified link: logged at most once per unreachableLogInterval.
    void logUnreachable(const char* reason, const boost::system::error_code& error);

    boost::asio::io_context& ioContext;
    boost::asio::ip::tcp::socket socket;
    const std::string fullId;
    const std::string macText;
    const std::string ipText;
    const unsigned short port;
    const VexaDeviceTypes deviceKind;
    const std::string displayName;
    const LinkTimings timings;
    MacBytes macBytes {};
    bool macIsValid = false;

    // Set by start(), cleared only by stop()'s teardown task on the strand: no task that runs
    // after that teardown can set it again.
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
    // The socket time-out that fired on the current link or connect attempt ("connect", "body
    // read", "write"), if any, for the log.
    const char* expiredTimeout = nullptr;
    // When the last "unreachable" entry was written; empty once the link has been verified.
    std::optional<std::chrono::steady_clock::time_point> lastUnreachableEntry;

    Strand strand;
    TxPacketQueue txQueue;
    DataQueueStd<RawRxPacket, rxQueueCapacity> rxQueue { "CommunicationThreadRawRxQueue" };

    std::mutex callbackMutex;
    ConnectionStatusCallback statusCallback;
    DataCallback dataCallback;
};
