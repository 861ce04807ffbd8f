#pragma once

#include "devicelink/LinkTimings.h"
#include "devicelink/TxPacketQueue.h"
#include "protocol/ControlState.h"
#include "protocol/DeviceIdentity.h"
#include "protocol/LinkMessage.h"
#include "protocol/LinkProtocol.h"
#include "protocol/VexaDeviceTypes.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// (kind, device id, verified): the link became verified (true) or failed / was lost (false).
using LinkStatusCallback = std::function<void(VexaDeviceTypes, const std::string&, bool)>;
// (kind, device id, state): the unit reported its control state on its verified link.
using StateReportCallback = std::function<void(VexaDeviceTypes, const std::string&, const ControlState&)>;
// (kind, device id, answering): on its verified link the unit stopped answering (false: its second
// heartbeat in a row waited its full reply time without a reply, about 4 s after its last reply at
// the program's timing) or answers again (true: its first valid reply after that). A link becomes
// verified answering; that it was lost is told by the status callback alone.
using AnsweringCallback = std::function<void(VexaDeviceTypes, const std::string&, bool)>;

// When the heartbeat after one at `answered` falls due: `interval` later, moved on to the next
// step of a grid of a twentieth of the interval that every link of the program shares. Links
// answered at different moments then send their heartbeats together, and one wake of their I/O
// thread serves many of them; a heartbeat is at most one step (50 ms by default) later.
std::chrono::steady_clock::time_point nextHeartbeatDue(std::chrono::steady_clock::time_point answered,
                                                       LinkTimings::Duration interval);

// One persistent, self-healing TCP link to one unit. It owns no thread: its asynchronous tasks run
// on the manager's I/O context, every handler through this worker's own strand. It connects,
// proves with a heartbeat that the right unit answers (verified), sends queued items only while
// verified, hands each status report it receives to its callback, reports connection changes
// and its unit's answering, and reconnects by itself after every failure until stop() is
// called. It writes to the application log when its link
// becomes verified, when its unit stops answering on it and answers again, when a verified link is
// lost (with the failure's reason and error), and, at most once per unreachableLogInterval, while
// the unit cannot be reached.
//
// Four actors share the strand, each with the one timer that holds its deadline: the connector
// (connect time-out, then the back-off before the next attempt), the reader (a packet's body), the
// writer (the write in flight) and the heartbeat (the interval, then the wait for the reply). A
// queued item wakes the writer at once, unless it may wait: the heartbeat's write takes along
// whatever is queued; nothing polls.
//
// Always created with std::make_shared; every pending handler holds a shared pointer to it.
class UnitLink : public std::enable_shared_from_this<UnitLink>
{
public:
    // `displayName` is the unit's name as the log shows it (may be empty). `ipText` is the unit's
    // numeric IPv4 or IPv6 address.
    UnitLink(boost::asio::io_context& ioContext, std::string fullId, std::string macText,
                        std::string ipText, unsigned short port, VexaDeviceTypes deviceKind,
                        std::string displayName = {}, LinkTimings timings = {});
    ~UnitLink();

    UnitLink(const UnitLink&) = delete;
    UnitLink& operator=(const UnitLink&) = delete;

    void setLinkStatusCallback(LinkStatusCallback callback);
    void setStateReportCallback(StateReportCallback callback);
    void setAnsweringCallback(AnsweringCallback callback);

    // Marks the worker active and hands the first connection attempt to the worker's strand.
    void start();
    // Hands a connection attempt to the worker's strand; it begins there unless a link or an
    // attempt already stands or stop() has been called.
    void run();
    // Ends all activity; blocks up to 5 s until the worker's strand has torn the link down. Once it
    // has returned in time, nothing of the worker runs any more and isRunning() is false. Must not
    // be called from an I/O thread of the same context. A stopped worker stays stopped.
    void stop();

    // Queues the message and, unless it may wait, wakes the worker's strand; a verified link sends
    // it at once (after the write in flight, if any), a link not yet verified holds it until it
    // verifies. False when the outgoing queue is full.
    bool send(const LinkMessage& message);

    bool isVerified() const { return verified; }
    bool isRunning() const { return running; }

    const std::string& unitId() const { return fullId; }
    size_t queuedPackets() const { return txQueue.size(); }

    static constexpr uint32_t maxHeartbeatRetries = 8;
    // Heartbeats in a row without a reply after which a verified link's unit is not answering.
    static constexpr uint32_t unansweredUntilNotAnswering = 2;
    static constexpr uint32_t reconnectAttemptsCeiling = 604800;

private:
    using error_code = boost::system::error_code;
    using Step = void (UnitLink::*)();
    enum class LinkState { Down, Connecting, Connected };

    // The one guard: every completion and expiry is wrapped by guarded() on the strand, and its body
    // runs only if admits() still holds for the link generation it was started under. The tasks
    // posted from other threads belong to no link: an attempt (run()) and a drain check only
    // stopping, and stop()'s teardown is the one task that runs once stopping is set.
    bool admits(uint64_t generation) const { return ! stopping && generation == linkGeneration; }
    template <typename Handler>
    auto guarded(Handler handler);
    // Arms `timer` to run `step` after `delay` (or at `expiry`), unless the timer is re-armed or
    // disarmed first.
    void arm(boost::asio::steady_timer& timer, LinkTimings::Duration delay, Step step);
    void armAt(boost::asio::steady_timer& timer, boost::asio::steady_timer::time_point expiry, Step step);
    // Cancels a deadline so that an expiry already on its way is ignored too.
    static void disarm(boost::asio::steady_timer& timer);

    // Connector.
    void connect();
    void onConnected(const error_code& error);
    void connectFailed(const error_code& error);
    void connectTimedOut();
    // Reader.
    void read();
    void onRead(const error_code& error, size_t bytesRead);
    void bodyReadTimedOut();
    void processPacket(const uint8_t* packet, size_t length);
    void reportState(const uint8_t* packet, size_t length);
    // Writer: one write at a time, a heartbeat first (with the queued items behind it while
    // verified), else a batch of queued items while verified.
    void write();
    void writeRest();
    void onWritten(const error_code& error, size_t bytesWritten);
    void writeTimedOut();
    void drain();
    // Heartbeat.
    void armNextHeartbeat(); // from now, on the shared grid
    void heartbeatTimerExpired();
    void heartbeatWritten();
    void heartbeatAnswered();
    void heartbeatUnanswered();

    // A standing link failed: log, tear down, report, reconnect at once.
    void fail(const error_code& error, const char* reason);
    // Closes the socket and ends every actor's current work; the next generation begins.
    void endLink();
    void notifyConnectionStatus(bool isConnected);
    void notifyAnswering(bool answering);
    // Calls the callback `which` (status or answering: the same signature) with `value`.
    void tell(LinkStatusCallback UnitLink::*which, bool value);

    // Log entries: "Link <ip> (<kind>, <name>): <event>".
    void logLinkEvent(const std::string& event) const;
    // "<reason> (<error text>[, <what> timed out])"
    std::string describeFailure(const char* reason, const error_code& error) const;
    // A failure while the unit has no verified link: logged at most once per unreachableLogInterval.
    void logUnreachable(const char* reason, const error_code& error);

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
    boost::asio::ip::tcp::endpoint endpoint;
    error_code addressError; // set when ipText is not an address: every attempt then fails with it
    std::vector<uint8_t> heartbeat;

    // Set by start(), cleared only by stop()'s teardown task on the strand.
    std::atomic<bool> running { false };
    std::atomic<bool> stopping { false };
    std::atomic<bool> verified { false };
    std::atomic<bool> drainPosted { false };

    // Everything below is used on the strand only.
    LinkState state = LinkState::Down;
    // Counts the socket's closings. A completion or an expiry started under an earlier generation
    // belongs to a link or attempt that has ended: the guard drops it.
    uint64_t linkGeneration = 0;
    // The deadline that fired on the current link or attempt ("connect", "body read", "write").
    const char* expiredTimeout = nullptr;
    // When the last "unreachable" entry was written; empty once the link has been verified.
    std::optional<std::chrono::steady_clock::time_point> lastUnreachableEntry;

    boost::asio::steady_timer connectTimer;
    uint32_t reconnectAttempts = 0;
    static constexpr uint32_t fastRetryLimit = 5;

    boost::asio::steady_timer bodyTimer;
    std::vector<uint8_t> receiveBuffer;
    size_t received = 0;       // bytes at the start of receiveBuffer not yet taken as packets
    bool awaitingBody = false; // bodyTimer runs for the packet at the start of receiveBuffer

    boost::asio::steady_timer writeTimer;
    std::vector<uint8_t> batch;        // the bytes of the write in flight
    std::vector<uint8_t> behindHeartbeat; // the queued items a heartbeat's write takes along
    bool writing = false;
    bool writingHeartbeat = false;
    size_t written = 0;

    boost::asio::steady_timer heartbeatTimer;
    bool heartbeatWanted = false; // due, waiting for the write in flight
    bool awaitingReply = false;   // heartbeatTimer holds the reply deadline, not the interval
    uint32_t heartbeatRetries = 0;
    bool notAnswering = false;    // told on this verified link: the unit stopped answering

    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    TxPacketQueue txQueue;

    std::mutex callbackMutex;
    LinkStatusCallback statusCallback;
    StateReportCallback stateCallback;
    AnsweringCallback answeringCallback;
};
