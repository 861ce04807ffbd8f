/*
 * Keeps one TCP link to a unit alive on a Boost.Asio strand, moving packets both ways and
 * reconnecting when the link fails. start() posts run(); a successful connect starts three loops:
 * reading a header and then its body, heartbeats, and a periodic drain of the outgoing queue. The
 * first valid heartbeat reply marks the link verified, and the drain sends nothing before that.
 * Link failures go to handleDisconnection(), which tears the connection down and runs the next
 * attempt. Each teardown raises linkGeneration, by which handlers of an earlier connection
 * recognise themselves as stale. Handlers hold a shared_ptr to the worker, so it must be owned by
 * one before start().
 */
#include "CommunicationThread.h"

#include "base/ZylLog.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <future>

namespace asio = boost::asio;
using boost::system::error_code;

namespace
{
    bool isClosedOrReset(const error_code& error)
    {
        return error == asio::error::eof || error == asio::error::connection_reset
            || error == asio::error::not_connected;
    }

    // Serves two purposes: recognising cancelled waits, and standing in as the error where a
    // failure is found here rather than reported by the socket.
    const error_code aborted = asio::error::operation_aborted;

    // "RVX16" for "Vantrel RVX16": the last word of the kind's display name.
    std::string shortKindName(VexaDeviceTypes kind)
    {
        // The bounds are checked before the table is indexed; a kind outside it is shown by its
        // number.
        if (kind < 0 || kind >= DeviceTypeMax)
            return "kind " + std::to_string(static_cast<int>(kind));
        const std::string name = deviceTypeTable[static_cast<size_t>(kind)].name;
        // For "Vantrel RVX16" the last space is at index 7, so the text from 8 on is returned.
        // Without a space find_last_of gives npos, and npos + 1 wraps to 0: the whole name is
        // returned.
        return name.substr(name.find_last_of(' ') + 1);
    }

    // A unit's name comes from the network: keep it on one log line.
    std::string oneLine(std::string text)
    {
        // The cast matters where char is signed: byte 0xC3 would be -61 there, below 0x20, and
        // UTF-8 letters would turn into question marks. As 195 it is kept.
        for (auto& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';
        return text;
    }
}

// Only prepares members. No handler may be started here, because shared_from_this() does not work
// until a shared_ptr owns the object.
CommunicationThread::CommunicationThread(asio::io_context& context, std::string id, std::string mac,
                                         std::string ip, unsigned short linkPort, VexaDeviceTypes kind,
                                         std::string name, LinkTimings linkTimings)
    : ioContext(context),
      socket(context),
      fullId(std::move(id)),
      macText(std::move(mac)),
      ipText(std::move(ip)),
      port(linkPort),
      deviceKind(kind),
      displayName(oneLine(std::move(name))),
      timings(linkTimings),
      writeTimeoutTimer(context),
      receiveBuffer(kLinkReceiveBufferSize),
      connectTimeoutTimer(context),
      reconnectTimer(context),
      recurringTaskTimer(context),
      bodyReadTimeoutTimer(context),
      heartbeatIntervalTimer(context),
      heartbeatReplyTimer(context),
      strand(asio::make_strand(context)),
      txQueue([this](const RVXPacketTxItem& item, LinkWriteBuffer& buffer, size_t& length) {
          // Capturing plain this suffices because the queue is a member; a shared_ptr held here
          // would make the worker own itself and never be destroyed.
          return serializeTxItem(deviceKind, item, buffer, length);
      })
{
    // A MAC that does not parse can never be echoed: such a worker runs but never verifies.
    macIsValid = parseMacAddress(macText, macBytes);
}

// Pending handlers own the worker too, so dropping the last outside reference does not end a
// running link; stop() does.
CommunicationThread::~CommunicationThread() = default;

void CommunicationThread::setConnectionStatusCallback(ConnectionStatusCallback callback)
{
    // The strand copies the callback under this lock and calls it afterwards, so a replaced
    // callback may still be running, or run once more, after this returns.
    std::lock_guard<std::mutex> lock(callbackMutex);
    statusCallback = std::move(callback);
}

void CommunicationThread::setDataCallback(DataCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    dataCallback = std::move(callback);
}

void CommunicationThread::start()
{
    // Set before the post because header reads and the queue poll go on only while it is true.
    // isStopping is not cleared here, so a worker that was stopped returns from run() at once.
    tasksRunning = true;
    // The first attempt runs on the strand like every later one: a loopback connect can complete
    // on an I/O thread before the calling thread would have armed its time-out.
    asio::post(strand, [self = shared_from_this()] { self->run(); });
}

bool CommunicationThread::queueRVXPacketTxItem(const RVXPacketTxItem& item)
{
    // Accepted in any link state: items stay in this queue until the link is verified, and a
    // teardown does not clear it. Only what has already moved on to writeQueue is lost with a
    // connection.
    return txQueue.push(item);
}

bool CommunicationThread::popRawRxPacket(RawRxPacket& packet)
{
    // Hands out the copies deliverPacket() stored; the data callback receives the same packets
    // independently of this queue.
    return rxQueue.pop(packet);
}

// ---- connecting ---------------------------------------------------------------------------------

void CommunicationThread::run()
{
    if (isStopping)
        return;

    try
    {
        asio::ip::tcp::resolver resolver(ioContext);
        const auto endpoints = resolver.resolve(ipText, std::to_string(port));

        // A failed attempt returns from handleConnect() with its time-out still armed; left alone,
        // it could cancel the socket during the new attempt.
        disarm(connectTimeoutTimer);
        reconnectTimer.cancel();

        auto self = shared_from_this();
        // run() is itself on the strand, so this completion cannot run before run() returns, and
        // the two statements after the call still come in time.
        asio::async_connect(socket, endpoints,
                            asio::bind_executor(strand, [self](const error_code& error, const asio::ip::tcp::endpoint&) {
                                try
                                {
                                    self->handleConnect(error);
                                }
                                catch (const std::exception&)
                                {
                                    self->handleDisconnection(error, "Exception in async_connect handler");
                                }
                            }));

        expiredTimeout = nullptr;
        // On expiry the socket is cancelled, so the attempt ends as an ordinary error in
        // handleConnect(), which schedules the next one.
        armSocketTimeout(connectTimeoutTimer, timings.connectTimeout, "connect");
    }
    catch (const std::exception&)
    {
        handleDisconnection(aborted, "Exception in run()");
    }
}

void CommunicationThread::handleConnect(const error_code& error)
{
    if (isStopping)
    {
        // stop() has torn the link down while this attempt was on its way: leave it down.
        error_code ignored;
        socket.close(ignored);
        return;
    }

    if (error)
    {
        logUnreachable("Connect failed.", error);
        scheduleReconnect();
        return;
    }

    disarm(connectTimeoutTimer);
    expiredTimeout = nullptr;
    reconnectTimer.cancel();
    // Connected means only that TCP stands: reads and heartbeats run, while queued items wait for
    // verified. It is set before set_option(), which may throw, because handleDisconnection() does
    // nothing for a link that is not connected.
    connected = true;
    verified = false;
    heartbeatRetries = 0;

    // Turns off Nagle's algorithm, so small packets such as heartbeats are not held back to be
    // merged with later data.
    socket.set_option(asio::ip::tcp::no_delay(true));
    startReadHeader();
    // The first heartbeat leaves one full interval from now, so the link cannot become verified
    // earlier than that.
    startStopHeartbeatTimer(true);
    // The generation ties this polling chain to the current connection; the chain of an earlier
    // one ends at its next round instead of running beside it.
    postRecurringPacketTask(linkGeneration);
}

void CommunicationThread::scheduleReconnect()
{
    // Told after every failed attempt, so a listener can hear "not connected" several times in a
    // row.
    notifyConnectionStatus(false);
    connected = false;
    verified = false;

    // The counter is read before it is raised below: with a fastRetryLimit of 3, failures at
    // counts 0, 1 and 2 wait the fast delay, and from count 3 on the slow one.
    reconnectTimer.expires_after(reconnectAttempts < fastRetryLimit ? timings.fastReconnectDelay : timings.slowReconnectDelay);
    reconnectTimer.async_wait(asio::bind_executor(strand, [self = shared_from_this()](const error_code& error) {
        if (error == aborted)
            return;
        if (! self->isStopping)
            self->run();
    }));

    // The ceiling keeps the counter from growing without end. It must be at least fastRetryLimit,
    // or the slow delay would never be reached.
    if (reconnectAttempts < reconnectAttemptsCeiling)
        ++reconnectAttempts;
}

// ---- reading ------------------------------------------------------------------------------------

void CommunicationThread::startReadHeader()
{
    // No time-out is armed here, since a quiet link may wait long for its next packet; a dead peer
    // is noticed through unanswered heartbeats instead.
    asio::async_read(socket, asio::buffer(receiveBuffer.data(), kLinkHeaderSize),
                     asio::bind_executor(strand, [self = shared_from_this(), connection = linkGeneration](const error_code& error, size_t bytesRead) {
                         if (self->tasksRunning && ! self->isStopping && ! self->isStale(connection))
                             self->handleReadHeader(error, bytesRead);
                     }));
}

void CommunicationThread::handleReadHeader(const error_code& error, size_t bytesRead)
{
    if (error)
    {
        // The three cases differ only in the logged reason; each ends the link. An expired write
        // time-out also arrives here when a header read is pending, because it cancels every
        // operation of the socket.
        if (isClosedOrReset(error))
            handleDisconnection(error, "Connection closed or reset during header read.");
        else if (! socket.is_open())
            handleDisconnection(error, "Error during header read (socket closed).");
        else
            handleDisconnection(error, "Error during header read (socket not closed).");
        return;
    }

    // The step decides how the stream is cut into packets. Each branch must either start another
    // read or fail the link, otherwise reading stops for good.
    const auto step = nextStepAfterHeader(receiveBuffer.data(), bytesRead);
    switch (step.action)
    {
        case HeaderStep::ReadHeaderAgain:
            startReadHeader();
            break;
        case HeaderStep::ReadBody:
            startReadBody(step.bodyLength);
            break;
        case HeaderStep::CheckHeaderOnly:
            processPacket(receiveBuffer.data(), kLinkHeaderSize);
            startReadHeader();
            break;
        case HeaderStep::FailLink:
            handleDisconnection(aborted, step.reason);
            break;
    }
}

void CommunicationThread::startReadBody(size_t bodyLength)
{
    try
    {
        auto self = shared_from_this();
        const auto connection = linkGeneration;
        // The body goes right behind its header so that processPacket() sees one contiguous
        // packet. The buffer is built from a bare pointer, so bodyLength must not exceed
        // kLinkReceiveBufferSize minus kLinkHeaderSize.
        asio::async_read(socket, asio::buffer(receiveBuffer.data() + kLinkHeaderSize, bodyLength),
                         asio::bind_executor(strand, [self, bodyLength, connection](const error_code& error, size_t bytesRead) {
                             // Checked before the timer is touched: by now it may be guarding a
                             // body read of the next connection.
                             if (self->isStale(connection))
                                 return;
                             self->disarm(self->bodyReadTimeoutTimer);
                             try
                             {
                                 self->handleReadBody(error, bytesRead, bodyLength);
                             }
                             catch (const std::exception&)
                             {
                                 self->handleDisconnection(error, "Exception in async_read handler for body");
                             }
                         }));

        armSocketTimeout(bodyReadTimeoutTimer, timings.bodyReadTimeout, "body read");
    }
    catch (const std::exception&)
    {
        handleDisconnection(aborted, "Exception in startReadBody");
    }
}

void CommunicationThread::handleReadBody(const error_code& error, size_t bytesRead, size_t expected)
{
    if (error)
    {
        if (isClosedOrReset(error))
            handleDisconnection(error, "Connection closed or reset during body read.");
        else
            handleDisconnection(error, "Error during body read.");
        return;
    }

    if (bytesRead != expected)
    {
        handleDisconnection(aborted, "Incomplete body received.");
        return;
    }

    // The packet is handled before the next read starts, because that read overwrites
    // receiveBuffer from its beginning.
    processPacket(receiveBuffer.data(), kLinkHeaderSize + expected);
    startReadHeader();
}

void CommunicationThread::processPacket(const uint8_t* packet, size_t length)
{
    switch (checkReceivedPacket(packet, length, deviceKind, macBytes, verified))
    {
        case PacketVerdict::Deliver:
            deliverPacket(packet, length);
            break;

        case PacketVerdict::ValidHeartbeatReply:
            // Without a parsed MAC the reply proves nothing, so the retry count and the reply
            // timer are left running and the link is eventually given up.
            if (! macIsValid)
                break;
            // Closes one heartbeat round: the reply wait ends and the interval starts again, which
            // leads to the next request.
            heartbeatRetries = 0;
            heartbeatReplyTimer.cancel();
            startStopHeartbeatTimer(true);
            // Only the first valid reply of a connection is logged and told. Forgetting the last
            // "unreachable" entry lets the next outage be logged at once.
            if (! verified)
            {
                verified = true;
                lastUnreachableEntry.reset();
                logLinkEvent("verified");
                notifyConnectionStatus(true);
            }
            break;

        case PacketVerdict::Drop:
            break;
    }
}

void CommunicationThread::deliverPacket(const uint8_t* packet, size_t length)
{
    rxQueue.push(makeRawRxPacket(packet, length)); // a full queue loses the packet for the queue only

    // Called outside the lock, so the callback may itself set a new one without deadlock. It runs
    // on the strand: a slow callback holds up this link's reads, writes and heartbeats.
    DataCallback callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = dataCallback;
    }
    if (callback)
        callback(deviceKind, fullId, std::vector<uint8_t>(packet, packet + length));
}

// ---- heartbeat ----------------------------------------------------------------------------------

void CommunicationThread::startStopHeartbeatTimer(bool start)
{
    try
    {
        if (! start)
        {
            heartbeatIntervalTimer.cancel();
            return;
        }

        // Setting a new expiry cancels the previous wait, so repeated starts leave a single timer
        // pending.
        heartbeatIntervalTimer.expires_after(timings.heartbeatInterval);
        heartbeatIntervalTimer.async_wait(asio::bind_executor(strand, [self = shared_from_this()](const error_code& error) {
            if (error == aborted)
                return;
            self->sendHeartbeat();
        }));
    }
    catch (const std::exception&)
    {
        handleDisconnection(aborted, "Exception in startStopHeartbeatTimer");
    }
}

void CommunicationThread::sendHeartbeat()
{
    // A timer handler already queued when its timer is cancelled still runs without an error; this
    // keeps it from queueing a heartbeat on a link that is down.
    if (! connected)
        return;

    try
    {
        // Sent on unverified links too, since the reply is what verifies them. The true flag makes
        // handleWrite() wait for a reply once the bytes are out.
        writeQueue.push_back({ makeHeartbeatRequest(deviceKind, macBytes), true });
        startWrite();
    }
    catch (const std::exception&)
    {
        handleDisconnection(aborted, "Exception in sendHeartbeat");
    }
}

void CommunicationThread::checkHeartbeatReply()
{
    // With a maximum of 3, counts 0, 1 and 2 each send another heartbeat; the fourth one left
    // unanswered finds 3 and ends the link. A valid reply sets the count back to 0.
    if (heartbeatRetries < maxHeartbeatRetries)
    {
        ++heartbeatRetries;
        sendHeartbeat();
        return;
    }
    handleDisconnection(asio::error::timed_out, "Max retries reached in checkHeartbeatReply()");
}

// ---- writing ------------------------------------------------------------------------------------

void CommunicationThread::startWrite()
{
    // Only one async_write may run on a socket at a time, or the bytes of two packets could
    // interleave. Entries left waiting are picked up when handleWrite() calls this again.
    if (! connected || writeInProgress || writeQueue.empty())
        return;

    try
    {
        // async_write does not copy its data, so the bytes live in a member until completion. Both
        // fields are taken before pop_front() destroys the entry.
        activeWrite = std::move(writeQueue.front().bytes);
        activeIsHeartbeat = writeQueue.front().isHeartbeat;
        writeQueue.pop_front();
        writeInProgress = true;

        auto self = shared_from_this();
        const auto connection = linkGeneration;
        asio::async_write(socket, asio::buffer(activeWrite),
                          asio::bind_executor(strand, [self, connection](const error_code& error, size_t bytesWritten) {
                              if (self->isStale(connection))
                              {
                                  // The write of a connection already torn down: release its
                                  // buffer and let the current connection's writes go.
                                  self->activeWrite.clear();
                                  self->activeIsHeartbeat = false;
                                  self->writeInProgress = false;
                                  self->startWrite();
                                  return;
                              }
                              // Reached only by the current connection's write, so the timer
                              // disarmed is its own.
                              self->disarm(self->writeTimeoutTimer);
                              try
                              {
                                  self->handleWrite(error, bytesWritten);
                              }
                              catch (const std::exception&)
                              {
                                  self->handleDisconnection(error, "Exception in async_write handler");
                              }
                          }));

        armSocketTimeout(writeTimeoutTimer, timings.writeTimeout, "write");
    }
    catch (const std::exception&)
    {
        handleDisconnection(aborted, "Exception in startWrite()");
    }
}

void CommunicationThread::handleWrite(const error_code& error, size_t bytesWritten)
{
    // Kept in a local because the active write's fields are reset before the result is judged.
    const bool wasHeartbeat = activeIsHeartbeat;

    if (! writeInProgress)
    {
        handleDisconnection(aborted, "Write completed with no active write packet.");
        return;
    }

    try
    {
        const size_t expected = activeWrite.size();
        activeWrite.clear();
        activeIsHeartbeat = false;
        writeInProgress = false;

        if (error)
        {
            // Whatever was queued behind the failed write is dropped. A timed-out write that was
            // no heartbeat needs no teardown here: the same cancel aborts the pending read, whose
            // handler ends the link.
            writeQueue.clear();
            if (isClosedOrReset(error))
                handleDisconnection(error, "Connection closed or reset during write.");
            else if (wasHeartbeat)
                checkHeartbeatReply(); // the lost heartbeat counts as unanswered
            return;
        }

        if (bytesWritten != expected)
        {
            handleDisconnection(aborted, "Unexpected async_write byte count.");
            return;
        }

        if (wasHeartbeat)
        {
            // From here the reply timer drives the heartbeat: a valid reply restarts the interval,
            // a time-out goes to checkHeartbeatReply(). The reply time counts from the completed
            // write, not from queueing.
            startStopHeartbeatTimer(false);
            heartbeatReplyTimer.expires_after(timings.heartbeatReplyTimeout);
            heartbeatReplyTimer.async_wait(asio::bind_executor(strand, [self = shared_from_this()](const error_code& timerError) {
                if (timerError == aborted)
                    return;
                self->checkHeartbeatReply();
            }));
        }
        startWrite();
    }
    catch (const std::exception&)
    {
        handleDisconnection(aborted, "Exception in handleWrite");
    }
}

// ---- draining the outgoing queue ----------------------------------------------------------------

void CommunicationThread::postRecurringPacketTask(uint64_t connection)
{
    asio::post(strand, [self = shared_from_this(), connection] { self->runRecurringPacketTask(connection); });
}

void CommunicationThread::runRecurringPacketTask(uint64_t connection)
{
    try
    {
        // An item queued just after a poll waits up to txPollPeriod for the next one; pushing does
        // not wake the strand.
        if (connected)
            processTxQueue();

        recurringTaskTimer.expires_after(timings.txPollPeriod);
        recurringTaskTimer.async_wait(asio::bind_executor(strand, [self = shared_from_this(), connection](const error_code& error) {
            // Already on the strand: run the next round directly rather than posting it again.
            if (! error && self->tasksRunning && ! self->isStopping && ! self->isStale(connection))
                self->runRecurringPacketTask(connection);
        }));
    }
    catch (const std::exception&)
    {
        handleDisconnection(aborted, "Exception in postRecurringPacketTask. Cannot send packets anymore.");
    }
}

void CommunicationThread::processTxQueue()
{
    // Leaves the items where they are until a heartbeat reply has verified the link, so they also
    // survive a reconnect.
    if (! verified || ! connected)
        return;

    // The batch vector is kept between polls so that an idle poll allocates nothing.
    if (txQueue.popSerialised(txBatch))
    {
        // Everything popped in this round travels as one write. The false flag means no heartbeat
        // reply is awaited for it.
        writeQueue.push_back({ std::move(txBatch), false });
        // A moved-from vector has unspecified contents, so it is set back to empty before the next
        // poll reuses it.
        txBatch = {};
        startWrite();
    }
}

// ---- status, disconnection, teardown ------------------------------------------------------------

void CommunicationThread::notifyConnectionStatus(bool isConnected)
{
    ConnectionStatusCallback callback;
    {
        // The lock covers only the copy, so a listener may replace the callback from within its
        // own call.
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = statusCallback;
    }
    if (callback)
        callback(deviceKind, fullId, isConnected);
}

void CommunicationThread::handleDisconnection(const error_code& error, const char* reason)
{
    // Posted, so the failing handler finishes before its link is torn down. If a read and a write
    // of generation 4 both fail, the first task raises it to 5 and the second finds itself stale:
    // one teardown, one reconnect. Only the pointer of reason is kept, so it must be a string that
    // outlives the task, such as a literal.
    asio::post(strand, [self = shared_from_this(), error, reason, generation = linkGeneration] {
        if (self->isStale(generation))
            return; // raised by a link that has been torn down since
        const bool wasVerified = self->verified;
        self->verified = false;
        if (! self->connected)
            return; // already handled, or the link never stood

        if (! self->isStopping)
        {
            // The loss of a verified link is always logged; failures before verification go
            // through the interval limit of logUnreachable().
            if (wasVerified)
                self->logLinkEvent("lost: " + self->describeFailure(reason, error));
            else
                self->logUnreachable(reason, error);
        }
        // Must follow the logging, since it clears expiredTimeout, which describeFailure() puts
        // into the entry.
        self->cancelAll();
        self->notifyConnectionStatus(false);

        self->heartbeatRetries = 0;
        // A link that had stood is retried at once, and if that fails the fast delays start over.
        self->reconnectAttempts = 0;
        // A worker being stopped stays down: stop()'s teardown task follows on this strand.
        if (! self->isStopping)
            self->run();
    });
}

void CommunicationThread::armSocketTimeout(asio::steady_timer& timer, LinkTimings::Duration timeout, const char* what)
{
    timer.expires_after(timeout);
    // The timer is captured by reference, so it has to be a member of this worker, which self
    // keeps alive.
    timer.async_wait(asio::bind_executor(strand, [self = shared_from_this(), &timer, what, generation = linkGeneration](const error_code& error) {
        // A time-out whose operation completed while this handler was already queued finds its
        // timer disarmed, and must not cancel the operations that followed.
        if (error == aborted || self->isStale(generation) || timer.expiry() > std::chrono::steady_clock::now())
            return;
        // Recorded before the cancel, because the aborted operation reports only a cancellation
        // and the log needs to know which time-out caused it.
        self->expiredTimeout = what;
        // Every pending operation of the socket completes with operation_aborted.
        error_code ignored;
        self->socket.cancel(ignored);
    }));
}

void CommunicationThread::disarm(asio::steady_timer& timer)
{
    // cancel() alone cannot recall a handler that is already queued, and would leave the expiry in
    // the past. Moving it to the far future makes the expiry check in armSocketTimeout() turn that
    // handler away.
    timer.expires_at(asio::steady_timer::time_point::max()); // cancels a pending wait
}

void CommunicationThread::logLinkEvent(const std::string& event) const
{
    // After the address, a unit named "Stage" reads "(RVX16, Stage): verified"; with an empty name
    // it is "(RVX16): verified".
    std::string entry = "Link " + ipText + " (" + shortKindName(deviceKind);
    if (! displayName.empty())
        entry += ", " + displayName;
    entry += "): " + event;
    ZylLog::getInstance().log(entry.c_str());
}

std::string CommunicationThread::describeFailure(const char* reason, const error_code& error) const
{
    std::string text = std::string(reason) + " (" + error.message();
    if (expiredTimeout != nullptr)
        text += std::string(", ") + expiredTimeout + " timed out";
    return text + ")";
}

void CommunicationThread::logUnreachable(const char* reason, const error_code& error)
{
    // Repeated failures within the interval are dropped without being counted. The steady clock
    // keeps the spacing right when the system time is changed.
    if (lastUnreachableEntry && std::chrono::steady_clock::now() - *lastUnreachableEntry < timings.unreachableLogInterval)
        return;
    logLinkEvent("unreachable: " + describeFailure(reason, error));
    // Taken once the entry is stamped, so that the entries' own stamps lie the interval apart.
    lastUnreachableEntry = std::chrono::steady_clock::now();
}

void CommunicationThread::cancelAll()
{
    try
    {
        connected = false;
        verified = false;
        // Raised before the socket is closed, so the aborted completions that closing causes
        // already count as stale and cannot tear down or feed the next connection.
        ++linkGeneration;
        expiredTimeout = nullptr;

        if (socket.is_open())
        {
            // Errors are ignored because the peer may already have closed the connection, which
            // makes shutdown fail with nothing left to do.
            error_code ignored;
            socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
        }

        disarm(connectTimeoutTimer);
        reconnectTimer.cancel();
        recurringTaskTimer.cancel();
        disarm(bodyReadTimeoutTimer);
        disarm(writeTimeoutTimer);

        // Bytes already serialised for this connection are discarded; items still in txQueue wait
        // for the next verified link.
        writeQueue.clear();
        // A write in flight still reads activeWrite until its (aborted) completion has run.
        if (! writeInProgress)
        {
            activeWrite.clear();
            activeIsHeartbeat = false;
        }

        heartbeatIntervalTimer.cancel();
        heartbeatReplyTimer.cancel();
    }
    catch (const std::exception&)
    {
    }
}

void CommunicationThread::stop()
{
    // Set on the calling thread before the teardown is posted, so tasks already waiting on the
    // strand see it and start no new connection.
    isStopping = true;
    if (! tasksRunning)
        return; // never started, or already stopped

    // Tasks already on the strand (a disconnection half-way through, say) run to their end before
    // this one; every task after them sees isStopping and starts nothing. So once this task has
    // run, nothing of the worker runs any more, and only this task clears tasksRunning.
    auto done = std::make_shared<std::promise<void>>();
    // The promise is shared with the task because the wait below may give up first; the task then
    // still has a valid object to fulfil.
    auto finished = done->get_future();
    asio::post(strand, [self = shared_from_this(), done] {
        self->cancelAll();
        self->tasksRunning = false;
        done->set_value();
    });

    // Bounded so that an io_context no longer being run cannot block the caller for ever. Call
    // stop() from outside the strand: from one of the callbacks the teardown could not run until
    // the caller returned, and the full five seconds would pass.
    finished.wait_for(std::chrono::seconds(5));
}
