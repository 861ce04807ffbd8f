#include "UnitLink.h"

#include "base/AppLog.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>

namespace asio = boost::asio;

namespace
{
    bool isClosedOrReset(const boost::system::error_code& error)
    {
        return error == asio::error::eof || error == asio::error::connection_reset
            || error == asio::error::not_connected;
    }
}

UnitLink::UnitLink(asio::io_context& context, std::string id, std::string mac,
                                         std::string ip, unsigned short linkPort, VexaDeviceTypes kind,
                                         std::string name, LinkTimings linkTimings)
    : socket(context),
      fullId(std::move(id)),
      macText(std::move(mac)),
      ipText(std::move(ip)),
      port(linkPort),
      deviceKind(kind),
      displayName(AppLog::oneLine(name)), // from the network: kept on one log line
      timings(linkTimings),
      connectTimer(context),
      bodyTimer(context),
      receiveBuffer(kLinkReceiveBufferSize),
      writeTimer(context),
      heartbeatTimer(context),
      strand(asio::make_strand(context))
{
    // A MAC that does not parse can never be echoed: such a worker runs but never verifies.
    macIsValid = parseMacAddress(macText, macBytes);
    heartbeat = makeHeartbeatRequest(deviceKind, macBytes);
    endpoint = asio::ip::tcp::endpoint(asio::ip::make_address(ipText, addressError), port);
}

UnitLink::~UnitLink() = default;

void UnitLink::setLinkStatusCallback(LinkStatusCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    statusCallback = std::move(callback);
}

void UnitLink::setStateReportCallback(StateReportCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    stateCallback = std::move(callback);
}

void UnitLink::setAnsweringCallback(AnsweringCallback callback)
{
    std::lock_guard<std::mutex> lock(callbackMutex);
    answeringCallback = std::move(callback);
}

void UnitLink::start()
{
    if (stopping)
        return;
    running = true;
    run();
}

void UnitLink::run()
{
    // Every attempt begins on the strand: a loopback connect can complete on an I/O thread before
    // another thread would have armed its time-out.
    asio::post(strand, [self = shared_from_this()] {
        if (! self->stopping && self->state == LinkState::Down)
            self->connect();
    });
}

bool UnitLink::send(const LinkMessage& message)
{
    if (! txQueue.push(message.state ? makeControlStatePacket(deviceKind, *message.state) : makeStatusRequestPacket(deviceKind)))
        return false;
    // One drain pending at a time serves a whole burst: it takes everything queued before it runs.
    if (! message.mayWait && running && ! drainPosted.exchange(true))
        asio::post(strand, [self = shared_from_this()] { self->drain(); });
    return true;
}

// ---- the guard and the deadlines ----------------------------------------------------------------

template <typename Handler>
auto UnitLink::guarded(Handler handler)
{
    return asio::bind_executor(strand, [self = shared_from_this(), generation = linkGeneration, handler](auto... results) {
        if (self->admits(generation))
            std::invoke(handler, *self, results...);
    });
}

std::chrono::steady_clock::time_point nextHeartbeatDue(std::chrono::steady_clock::time_point answered,
                                                       LinkTimings::Duration interval)
{
    using Clock = std::chrono::steady_clock;
    const Clock::duration step = std::max<Clock::duration>(interval / 20, std::chrono::milliseconds(1));
    const Clock::duration due = (answered + interval).time_since_epoch();
    return Clock::time_point((due + step - Clock::duration(1)) / step * step);
}

void UnitLink::arm(asio::steady_timer& timer, LinkTimings::Duration delay, Step step)
{
    armAt(timer, asio::steady_timer::clock_type::now() + delay, step);
}

void UnitLink::armAt(asio::steady_timer& timer, asio::steady_timer::time_point expiry, Step step)
{
    timer.expires_at(expiry);
    // An expiry whose timer was re-armed or disarmed while it was already on its way finds another
    // expiry time set, and does nothing.
    timer.async_wait(guarded([&timer, expiry = timer.expiry(), step](UnitLink& self, const error_code& error) {
        if (! error && timer.expiry() == expiry)
            (self.*step)();
    }));
}

void UnitLink::disarm(asio::steady_timer& timer)
{
    timer.expires_at(asio::steady_timer::time_point::max()); // cancels a pending wait
}

// ---- connector ----------------------------------------------------------------------------------

void UnitLink::connect()
{
    expiredTimeout = nullptr;
    if (addressError)
    {
        connectFailed(addressError);
        return;
    }

    error_code ignored;
    socket.close(ignored);
    ++linkGeneration;
    state = LinkState::Connecting;
    socket.async_connect(endpoint, guarded(&UnitLink::onConnected));
    arm(connectTimer, timings.connectTimeout, &UnitLink::connectTimedOut);
}

void UnitLink::connectTimedOut()
{
    expiredTimeout = "connect";
    error_code ignored;
    socket.cancel(ignored); // the connect completes with operation_aborted
}

void UnitLink::onConnected(const error_code& error)
{
    if (error)
    {
        connectFailed(error);
        return;
    }

    disarm(connectTimer);
    expiredTimeout = nullptr;
    state = LinkState::Connected;
    verified = false;
    heartbeatRetries = 0;

    // Without no-delay the link still works, only its small writes wait longer; without
    // non-blocking mode every write is asynchronous.
    error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    socket.non_blocking(true, ignored);
    read();
    awaitingReply = false;
    armNextHeartbeat();
}

void UnitLink::connectFailed(const error_code& error)
{
    logUnreachable("Connect failed.", error);
    notifyConnectionStatus(false);

    error_code ignored;
    socket.close(ignored);
    ++linkGeneration;
    state = LinkState::Down;
    verified = false;

    arm(connectTimer, reconnectAttempts < fastRetryLimit ? timings.fastReconnectDelay : timings.slowReconnectDelay,
        &UnitLink::connect);
    if (reconnectAttempts < reconnectAttemptsCeiling)
        ++reconnectAttempts;
}

// ---- reader -------------------------------------------------------------------------------------

void UnitLink::read()
{
    socket.async_read_some(asio::buffer(receiveBuffer.data() + received, receiveBuffer.size() - received),
                           guarded(&UnitLink::onRead));
}

// Takes every whole packet out of what has arrived, in order. A packet's header tells its length;
// its body has bodyReadTimeout to arrive once the header is complete.
void UnitLink::onRead(const error_code& error, size_t bytesRead)
{
    if (error)
    {
        if (isClosedOrReset(error))
            fail(error, awaitingBody ? "Connection closed or reset during body read." : "Connection closed or reset during header read.");
        else if (awaitingBody)
            fail(error, "Error during body read.");
        else if (! socket.is_open())
            fail(error, "Error during header read (socket closed).");
        else
            fail(error, "Error during header read (socket not closed).");
        return;
    }

    received += bytesRead;
    size_t taken = 0;
    size_t pending = 0; // length of the packet whose body is still on its way
    while (! stopping && received - taken >= kLinkHeaderSize)
    {
        const uint8_t* packet = receiveBuffer.data() + taken;
        const auto step = nextStepAfterHeader(packet, kLinkHeaderSize);
        if (step.action == HeaderStep::FailLink)
        {
            fail(asio::error::operation_aborted, step.reason);
            return;
        }
        const size_t length = kLinkHeaderSize + (step.action == HeaderStep::ReadBody ? step.bodyLength : 0);
        if (received - taken < length)
        {
            pending = length;
            break;
        }
        processPacket(packet, length);
        taken += length;
    }

    if (taken > 0)
    {
        std::memmove(receiveBuffer.data(), receiveBuffer.data() + taken, received - taken);
        received -= taken;
        if (awaitingBody)
        {
            disarm(bodyTimer); // the awaited packet is complete
            awaitingBody = false;
        }
    }
    if (pending > 0 && ! awaitingBody)
    {
        awaitingBody = true;
        arm(bodyTimer, timings.bodyReadTimeout, &UnitLink::bodyReadTimedOut);
    }
    read();
}

void UnitLink::bodyReadTimedOut()
{
    expiredTimeout = "body read";
    error_code ignored;
    socket.cancel(ignored); // the pending read completes with operation_aborted
}

void UnitLink::processPacket(const uint8_t* packet, size_t length)
{
    switch (checkReceivedPacket(packet, length, deviceKind, macBytes, verified))
    {
        case PacketVerdict::Deliver:
            reportState(packet, length);
            break;
        case PacketVerdict::ValidHeartbeatReply:
            if (macIsValid)
                heartbeatAnswered();
            break;
        case PacketVerdict::Drop:
            break;
    }
}

void UnitLink::reportState(const uint8_t* packet, size_t length)
{
    // Status reports are the only data a unit sends; any other packet is dropped here.
    const auto reported = readControlStatePacket(packet, length, deviceKind);
    if (! reported)
        return;
    StateReportCallback callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = stateCallback;
    }
    if (callback)
        callback(deviceKind, fullId, *reported);
}

// ---- writer -------------------------------------------------------------------------------------

void UnitLink::drain()
{
    drainPosted = false; // before taking items: an item queued from now on posts another drain
    if (! stopping)
        write();
}

void UnitLink::write()
{
    // Nothing more is taken from the outgoing queue while a write is in flight: should the link
    // fail, the items not yet written stay queued for the next link.
    while (state == LinkState::Connected && ! writing)
    {
        if (heartbeatWanted)
        {
            heartbeatWanted = false;
            writingHeartbeat = true;
            batch = heartbeat;
            if (verified && txQueue.popBatch(behindHeartbeat, kMaxLinkBody - heartbeat.size()))
                batch.insert(batch.end(), behindHeartbeat.begin(), behindHeartbeat.end());
        }
        else if (verified && txQueue.popBatch(batch))
        {
            writingHeartbeat = false;
        }
        else
        {
            return;
        }

        // Most writes fit the socket's buffer at once and end here, with no deadline to arm and no
        // completion to wait for. The rest of one that does not is left to an asynchronous write
        // (all of it on a socket that could not be made non-blocking), and an error is reported as
        // that write's completion would report it.
        error_code error = asio::error::would_block;
        written = socket.non_blocking() ? socket.write_some(asio::buffer(batch), error) : 0;
        if (! error && written == batch.size())
        {
            if (writingHeartbeat)
                heartbeatWritten();
            continue;
        }

        writing = true;
        if (error && error != asio::error::would_block)
        {
            asio::post(strand, [completion = guarded(&UnitLink::onWritten), error]() mutable { completion(error, size_t { 0 }); });
            return;
        }
        arm(writeTimer, timings.writeTimeout, &UnitLink::writeTimedOut);
        writeRest();
        return;
    }
}

void UnitLink::writeRest()
{
    socket.async_write_some(asio::buffer(batch.data() + written, batch.size() - written),
                            guarded(&UnitLink::onWritten));
}

void UnitLink::onWritten(const error_code& error, size_t bytesWritten)
{
    if (! error)
    {
        written += bytesWritten;
        if (written < batch.size())
        {
            writeRest();
            return;
        }
    }

    writing = false;
    disarm(writeTimer);
    if (error)
    {
        // The batch being written (a heartbeat's with the items behind it) is lost with the link; a
        // heartbeat that did not go out counts as unanswered. Any other write error leaves the link to the reader's verdict.
        if (isClosedOrReset(error))
            fail(error, "Connection closed or reset during write.");
        else if (writingHeartbeat)
            heartbeatUnanswered();
        return;
    }

    if (writingHeartbeat)
        heartbeatWritten();
    write();
}

void UnitLink::writeTimedOut()
{
    expiredTimeout = "write";
    error_code ignored;
    socket.cancel(ignored); // the write and the pending read complete with operation_aborted
}

// ---- heartbeat ----------------------------------------------------------------------------------

void UnitLink::heartbeatTimerExpired()
{
    if (awaitingReply)
    {
        heartbeatUnanswered();
        return;
    }
    heartbeatWanted = true;
    write();
}

void UnitLink::armNextHeartbeat()
{
    armAt(heartbeatTimer, nextHeartbeatDue(asio::steady_timer::clock_type::now(), timings.heartbeatInterval),
          &UnitLink::heartbeatTimerExpired);
}

void UnitLink::heartbeatWritten()
{
    awaitingReply = true;
    arm(heartbeatTimer, timings.heartbeatReplyTimeout, &UnitLink::heartbeatTimerExpired);
}

void UnitLink::heartbeatAnswered()
{
    heartbeatRetries = 0;
    awaitingReply = false;
    armNextHeartbeat();
    if (verified)
    {
        if (notAnswering)
        {
            notAnswering = false;
            logLinkEvent("answering again");
            notifyAnswering(true);
        }
        return;
    }

    verified = true;
    lastUnreachableEntry.reset();
    logLinkEvent("verified");
    notifyConnectionStatus(true);
    write(); // the items held until now
}

void UnitLink::heartbeatUnanswered()
{
    if (heartbeatRetries < maxHeartbeatRetries)
    {
        ++heartbeatRetries;
        awaitingReply = false;
        heartbeatWanted = true;
        // The link itself waits for more lost heartbeats; the operator learns it at once.
        if (verified && ! notAnswering && heartbeatRetries == unansweredUntilNotAnswering)
        {
            notAnswering = true;
            logLinkEvent("not answering");
            notifyAnswering(false);
        }
        write();
        return;
    }
    fail(asio::error::timed_out, "Max retries reached in checkHeartbeatReply()");
}

// ---- status, failure, teardown ------------------------------------------------------------------

void UnitLink::notifyConnectionStatus(bool isConnected)
{
    tell(&UnitLink::statusCallback, isConnected);
}

void UnitLink::notifyAnswering(bool answering)
{
    tell(&UnitLink::answeringCallback, answering);
}

void UnitLink::tell(LinkStatusCallback UnitLink::*which, bool value)
{
    // Copied under the lock, called after it: the callback may set callbacks itself.
    LinkStatusCallback callback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        callback = this->*which;
    }
    if (callback)
        callback(deviceKind, fullId, value);
}

void UnitLink::fail(const error_code& error, const char* reason)
{
    if (state != LinkState::Connected)
        return;

    // stop() may have been called while this runs (the report below can take its time): the link
    // is then torn down all the same, but not logged and not reconnected.
    if (! stopping)
    {
        if (verified)
            logLinkEvent("lost: " + describeFailure(reason, error));
        else
            logUnreachable(reason, error);
    }
    endLink();
    notifyConnectionStatus(false);

    reconnectAttempts = 0;
    if (! stopping)
        connect();
}

void UnitLink::endLink()
{
    error_code ignored;
    if (socket.is_open())
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    ++linkGeneration;
    state = LinkState::Down;
    verified = false;
    expiredTimeout = nullptr;

    disarm(connectTimer);
    disarm(bodyTimer);
    disarm(writeTimer);
    disarm(heartbeatTimer);

    received = 0;
    awaitingBody = false;
    writing = false;
    heartbeatWanted = false;
    awaitingReply = false;
    heartbeatRetries = 0;
    notAnswering = false;
}

void UnitLink::stop()
{
    stopping = true;
    if (! running)
        return; // never started, or already stopped

    // The one task that runs once stopping is set, past the guard. Tasks already on the strand (a
    // disconnection half-way through, say) run to their end before it; every handler after them
    // finds stopping set and does nothing. So once this task has run, nothing of the worker runs
    // any more, and only this task clears running.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    asio::post(strand, [self = shared_from_this(), done] {
        self->endLink();
        self->running = false;
        done->set_value();
    });

    finished.wait_for(std::chrono::seconds(5));
}

// ---- log ----------------------------------------------------------------------------------------

void UnitLink::logLinkEvent(const std::string& event) const
{
    std::string entry = "Link " + ipText + " (" + shortDeviceTypeName(deviceKind);
    if (! displayName.empty())
        entry += ", " + displayName;
    entry += "): " + event;
    AppLog::getInstance().log(entry.c_str());
}

namespace
{
    // The errors a link meets, in the same words on every platform (Linux's): Windows words them
    // in the user's language, or not at all (Wine says "Unknown error (10060)"), and a log read by
    // support should not depend on where it was written.
    std::string errorText(const boost::system::error_code& error)
    {
        namespace asio = boost::asio::error;
        if (error == asio::operation_aborted) return "Operation canceled";
        if (error == asio::timed_out) return "Connection timed out";
        if (error == asio::connection_reset) return "Connection reset by peer";
        if (error == asio::connection_refused) return "Connection refused";
        if (error == asio::connection_aborted) return "Software caused connection abort";
        if (error == asio::broken_pipe) return "Broken pipe";
        if (error == asio::host_unreachable) return "No route to host";
        if (error == asio::network_unreachable) return "Network is unreachable";
        return error.message();
    }
}

std::string UnitLink::describeFailure(const char* reason, const error_code& error) const
{
    std::string text = std::string(reason) + " (" + errorText(error);
    if (expiredTimeout != nullptr)
        text += std::string(", ") + expiredTimeout + " timed out";
    return text + ")";
}

void UnitLink::logUnreachable(const char* reason, const error_code& error)
{
    if (lastUnreachableEntry && std::chrono::steady_clock::now() - *lastUnreachableEntry < timings.unreachableLogInterval)
        return;
    logLinkEvent("unreachable: " + describeFailure(reason, error));
    // Taken once the entry is stamped, so that the entries' own stamps lie the interval apart.
    lastUnreachableEntry = std::chrono::steady_clock::now();
}
