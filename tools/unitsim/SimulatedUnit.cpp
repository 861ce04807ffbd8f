#include "SimulatedUnit.h"

#include "DiscoverySession.h"
#include "LinkSession.h"

#include "protocol/LinkProtocol.h"
#include "protocol/DiscoveryProtocol.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstring>
#include <future>

namespace asio = boost::asio;

// The configured name, mutes and attenuation are only the starting values. Renames, control states
// and panel changes go to state, while config stays as given.
SimulatedUnit::SimulatedUnit(asio::io_context& context, UnitConfig unitConfig, EventSink eventSink)
    : ioContext(context), config(std::move(unitConfig)), sink(std::move(eventSink)), linkAcceptor(context),
      discoveryAcceptor(context), restartTimer(context)
{
    state.name = config.name;
    state.mutes = config.mutes;
    state.attenuation = config.attenuation;
}

std::string SimulatedUnit::describe() const
{
    // The kind is used as an index, so deviceTypeTable has to keep the order of the enum's values.
    return config.ip + " " + deviceTypeTable[static_cast<size_t>(config.kind)].name;
}

namespace
{
    size_t countOfKind(const std::vector<SimulatedUnit::ReceivedPacket>& received, uint16_t kind)
    {
        return static_cast<size_t>(std::count_if(received.begin(), received.end(), [kind](const auto& packet) { return packet.kind == kind; }));
    }

    // Opens, binds and listens in one go; each step throws on failure, and the caller decides what
    // that means. The options have to be set between open() and listen().
    void listen(asio::ip::tcp::acceptor& acceptor, const std::string& ip, uint16_t port, bool smallBuffers = false)
    {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(ip), port);
        acceptor.open(endpoint.protocol());
        // Lets the port be bound again while connections of the previous listener are still
        // winding down, which restart() needs.
        acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        if (smallBuffers)
        {
            // Inherited by every accepted link: a small window and small segments, so that a
            // client writing to a unit that has stopped reading blocks after a few kilobytes.
            acceptor.set_option(asio::socket_base::receive_buffer_size(4096));
#if defined(TCP_MAXSEG)
            acceptor.set_option(asio::detail::socket_option::integer<IPPROTO_TCP, TCP_MAXSEG>(536));
#endif
        }
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
    }
}

void SimulatedUnit::start()
{
    listen(discoveryAcceptor, config.ip, kDiscoveryPort);
    event("discovery: listening on port " + std::to_string(kDiscoveryPort));
    acceptNextDiscovery();

    if (linkPortForDeviceType(config.kind) == 0)
        return; // a kind without a link answers discovery only
    listenOnLinkPort();
}

void SimulatedUnit::listenOnLinkPort()
{
    const auto port = linkPortForDeviceType(config.kind);
    // The small buffers are used only when the unit is to stop reading; otherwise links keep the
    // system's usual sizes.
    listen(linkAcceptor, config.ip, port, config.stopReadingAfterFirstReply);
    event("link: listening on port " + std::to_string(port));
    acceptNext();
}

// Ends the unit for good: with stopped set, neither setListening() nor a restart opens the link
// port again. It touches the sessions directly, so once the context is running it belongs on that
// context; leave() is the way in from another thread.
void SimulatedUnit::stop()
{
    stopped = true;
    restartTimer.cancel();
    boost::system::error_code ignored;
    linkAcceptor.close(ignored);
    discoveryAcceptor.close(ignored);
    // close() does not change the list, so it can be walked meanwhile. A session that has already
    // ended gives a null pointer and is passed over.
    for (auto& weak : sessions)
        if (auto session = weak.lock())
            session->close();
    sessions.clear();
    for (auto& weak : discoverySessions)
        if (auto session = weak.lock())
            session->close();
    discoverySessions.clear();
}

// Stops the unit from another thread and returns when that is done. The context has to be running,
// and the call must not come from its only thread, which would then wait for itself. Because the
// caller waits, the handler may use this and done by reference.
void SimulatedUnit::leave()
{
    std::promise<void> done;
    asio::post(ioContext, [this, &done] {
        stop();
        done.set_value();
    });
    done.get_future().wait();
}

void SimulatedUnit::acceptNextDiscovery()
{
    discoveryAcceptor.async_accept([self = shared_from_this()](const boost::system::error_code& error, asio::ip::tcp::socket socket) {
        if (error)
            return; // closed by stop()
        auto session = std::make_shared<DiscoverySession>(self, std::move(socket));
        // Forget the sessions that have ended, so a long run does not grow the list.
        auto& live = self->discoverySessions;
        live.erase(std::remove_if(live.begin(), live.end(), [](const auto& weak) { return weak.expired(); }), live.end());
        live.push_back(session);
        session->start();
        // Each accept takes one connection, so the next is started here. After an error the chain
        // ends, and the handler's hold on the unit with it.
        self->acceptNextDiscovery();
    });
}

void SimulatedUnit::acceptNext()
{
    linkAcceptor.async_accept([self = shared_from_this()](const boost::system::error_code& error, asio::ip::tcp::socket socket) {
        if (error)
            return; // closed by stop()
        // The client may be gone already; the error is then ignored and an empty address is logged
        // instead of an exception leaving the handler.
        boost::system::error_code ignored;
        const auto peer = socket.remote_endpoint(ignored);
        self->event("link: accepted from " + peer.address().to_string() + ":" + std::to_string(peer.port()));

        auto session = std::make_shared<LinkSession>(self, std::move(socket));
        auto& live = self->sessions;
        live.erase(std::remove_if(live.begin(), live.end(), [](const auto& weak) { return weak.expired(); }), live.end());
        live.push_back(session);
        // Counted before the session starts, so that its linkClosed() has a count to take back.
        self->linkOpened();
        session->start();
        self->acceptNext();
    });
}

// Applies the control state, if there is one, and stores the packet under a single lock, so no
// reader sees the one without the other. controlBody is null for anything that is not to be
// applied.
void SimulatedUnit::record(uint16_t kind, std::vector<uint8_t> bytes, const uint8_t* controlBody)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (controlBody != nullptr)
            applyControlState(controlBody);
        // With a packet sink set, packets are handed on instead of stored, so a long run does not
        // pile them up; receivedPackets() and countReceived() then see nothing new.
        if (! packetSink)
            packets.push_back({ kind, std::move(bytes), std::chrono::steady_clock::now() });
    }
    changed.notify_all();
    // Called after the lock is released, so the sink may ask the unit for its state. The bytes are
    // valid only during the call.
    if (packetSink)
        packetSink(kind, bytes.data(), bytes.size());
}

void SimulatedUnit::setPacketSink(PacketSink newSink)
{
    packetSink = std::move(newSink);
}

// Kept even when a packet sink is set, as the numbering of discover requests counts this list.
void SimulatedUnit::recordDiscoveryRequest(uint16_t kind, std::vector<uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        discoveryRequests.push_back({ kind, std::move(bytes), std::chrono::steady_clock::now() });
    }
    changed.notify_all();
}

void SimulatedUnit::rename(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        state.name = name;
    }
    changed.notify_all();
}

// Puts together the record a discovery client receives, from the fixed configuration and the
// current name.
DiscoveredUnit SimulatedUnit::makeRecord() const
{
    DiscoveredUnit record;
    // The first twelve bytes carry a reply header; clients do not read them.
    LinkHeader header;
    header.bodyLength = static_cast<uint32_t>(kDiscoveredUnitSize - kLinkHeaderSize);
    header.kind = DiscoverKind;
    header.deviceKind = wireDeviceKind(config.kind);
    header.writeTo(record.bytes.data());

    record.setDeviceType(config.kind);
    record.setMac(config.mac);
    Ipv4Bytes ip {};
    // recordIp lets the record name another address than the one the unit is bound to; without it
    // the two are the same.
    const auto address = asio::ip::make_address_v4(config.recordIp.value_or(config.ip)).to_bytes();
    std::copy(address.begin(), address.end(), ip.begin());
    record.setIp(ip);
    record.setUpdateFlag(config.updateFlag);
    // Only the name can change while the unit runs, so the lock is taken just for that.
    std::lock_guard<std::mutex> lock(mutex);
    record.setUserName(state.name);
    return record;
}

// Takes no lock and reads only config, so it can be called from anywhere. Without a sink the line
// is dropped.
void SimulatedUnit::event(const std::string& line) const
{
    if (sink)
        sink(describe() + " " + line);
}

void SimulatedUnit::linkOpened()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++accepted;
        ++open;
    }
    changed.notify_all();
}

void SimulatedUnit::linkClosed()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        --open;
    }
    changed.notify_all();
}

// The body is copied under the lock and the packet built from the copy, so the mutes and the
// attenuation in a report belong to the same moment.
std::vector<uint8_t> SimulatedUnit::makeStatusReport() const
{
    ControlState::Body body;
    {
        std::lock_guard<std::mutex> lock(mutex);
        body = stateBody();
    }
    return makeLinkPacket(ControlStateKind, wireDeviceKind(config.kind), body.data(), body.size());
}

// The caller holds the mutex, as record() does; locking here again would deadlock, since
// std::mutex is not recursive. body has to hold the mutes and the attenuation code behind them.
void SimulatedUnit::applyControlState(const uint8_t* body)
{
    // Kept as received, all 24 mute bytes, so tests see exactly what the program sent.
    std::copy_n(body, kMutesPerPacket, state.mutes.begin());
    state.attenuation = body[kMutesPerPacket];
}

// Also called with the mutex held. The body starts out zeroed, so whatever lies behind the
// attenuation code is sent as zero.
ControlState::Body SimulatedUnit::stateBody() const
{
    ControlState::Body body {};
    std::copy(state.mutes.begin(), state.mutes.end(), body.begin());
    body[kMutesPerPacket] = state.attenuation;
    return body;
}

// Returns a copy, which the caller can walk without a lock while new packets come in.
std::vector<SimulatedUnit::ReceivedPacket> SimulatedUnit::receivedPackets() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return packets;
}

size_t SimulatedUnit::countReceived(uint16_t kind) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return countOfKind(packets, kind);
}

std::vector<SimulatedUnit::ReceivedPacket> SimulatedUnit::receivedDiscoveryRequests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return discoveryRequests;
}

size_t SimulatedUnit::countDiscoveryRequests(uint16_t kind) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return countOfKind(discoveryRequests, kind);
}

// Counts the links since the unit was made and never goes down: after two links of which one has
// closed, this gives 2 and openLinks() 1.
size_t SimulatedUnit::acceptedLinks() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return accepted;
}

size_t SimulatedUnit::openLinks() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return open;
}

// Called when a reply has been handed to send(), so the count and the time stand for replies
// queued, not for replies the client has received.
void SimulatedUnit::heartbeatAnswered()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++heartbeatAnswers;
    lastAnswerAt = std::chrono::steady_clock::now();
}

size_t SimulatedUnit::answeredHeartbeats() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return heartbeatAnswers;
}

std::chrono::steady_clock::time_point SimulatedUnit::lastHeartbeatAnswer() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lastAnswerAt;
}

SimulatedUnit::State SimulatedUnit::getState() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return state;
}

// Replaces the name, mutes and attenuation together. Linked clients are not told;
// sendStatusReports() does that.
void SimulatedUnit::setState(const State& newState)
{
    std::lock_guard<std::mutex> lock(mutex);
    state = newState;
}

void SimulatedUnit::setStateAfter(uint16_t kind, size_t count, const State& newState)
{
    std::lock_guard<std::mutex> lock(mutex);
    laterState = { kind, count, newState };
}

void SimulatedUnit::packetHandled(uint16_t kind)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (laterState.remaining == 0 || laterState.kind != kind || --laterState.remaining != 0)
            return;
        state = laterState.state;
    }
    changed.notify_all();
}

// ready is called with the mutex held, so it must not call a method that locks it, such as
// getState() or countReceived(). It is tested at once, after each notification and at the timeout,
// and its last answer is returned.
bool SimulatedUnit::waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, ready);
}

// Runs on ioContext only, as the list is not locked. It may still meet a session that has closed
// but has a handler left to run; close() and send() do nothing on such a session.
template <typename Action>
void SimulatedUnit::forEachOpenLink(Action action)
{
    for (auto& weak : sessions)
        if (auto session = weak.lock())
            action(*session);
}

// Drops the links but leaves the port listening, so a client can link again at once; restart()
// also refuses links for a while. The handler holds the unit, so the caller may let go of it.
void SimulatedUnit::closeLinks()
{
    asio::post(ioContext, [self = shared_from_this()] { self->forEachOpenLink([](LinkSession& link) { link.close(); }); });
}

void SimulatedUnit::injectFault(LinkFault fault)
{
    asio::post(ioContext, [self = shared_from_this(), fault] {
        self->forEachOpenLink([fault](LinkSession& link) {
            switch (fault)
            {
                case LinkFault::CloseLink: link.close(); break;
                case LinkFault::StopHeartbeats: link.stopAnsweringHeartbeats(); break;
                case LinkFault::BadHeader: link.sendBadHeader(-1); break;
                case LinkFault::OversizePacket: link.sendOversizePacket(); break;
                case LinkFault::StallMidBody: link.stallMidBody(); break;
                case LinkFault::Freeze: link.freeze(); break;
                case LinkFault::Thaw: link.thaw(); break;
            }
        });
    });
}

// Runs on ioContext. Closing the acceptor ends the chain of accepts, and listenOnLinkPort() starts
// a new one. Discovery goes on being answered meanwhile.
void SimulatedUnit::closeLinkPort()
{
    boost::system::error_code ignored;
    linkAcceptor.close(ignored);
    forEachOpenLink([](LinkSession& link) { link.close(); });
    event("link: port closed");
}

// Opens or closes the link port and returns when that is done; as with leave(), the context has to
// be running on another thread.
void SimulatedUnit::setListening(bool listening)
{
    std::promise<void> done;
    asio::post(ioContext, [this, listening, &done] {
        // Nothing happens on a stopped unit, for a kind without a link port, or when the port
        // already is as asked.
        if (! stopped && linkPortForDeviceType(config.kind) != 0 && listening != linkAcceptor.is_open())
        {
            // Whoever calls this takes over from a restart in progress, whose timer would
            // otherwise open the port later on.
            restartTimer.cancel();
            if (listening)
                listenOnLinkPort();
            else
                closeLinkPort();
        }
        done.set_value();
    });
    done.get_future().wait();
}

// Returns at once. With downFor at 2000 ms the links drop, new ones are refused for two seconds,
// and then the port listens again; a second restart during that time is ignored, as the port is
// closed.
void SimulatedUnit::restart(std::chrono::milliseconds downFor)
{
    asio::post(ioContext, [self = shared_from_this(), downFor] {
        if (self->stopped || ! self->linkAcceptor.is_open())
            return; // stopped, or already restarting
        self->event("link: restarting, refusing links for " + std::to_string(downFor.count()) + " ms");
        self->closeLinkPort();

        self->restartTimer.expires_after(downFor);
        self->restartTimer.async_wait([self](const boost::system::error_code& error) {
            // The timer was cancelled by setListening() or stop(), or the unit stopped just as it
            // ran out.
            if (error || self->stopped)
                return;
            // An exception leaving the handler would come out of the context's run() and take the
            // other units with it, so a port that cannot be opened is only reported.
            try
            {
                self->listenOnLinkPort();
            }
            catch (const std::exception& failure)
            {
                self->event(std::string("link: cannot listen again: ") + failure.what());
            }
        });
    });
}

void SimulatedUnit::flipChannelOneOnPanel()
{
    asio::post(ioContext, [self = shared_from_this()] {
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            // Any value but 0 counts as muted and becomes 0; 0 becomes 1.
            self->state.mutes[0] = self->state.mutes[0] ? 0 : 1;
        }
        self->changed.notify_all();
        self->event("panel: channel 1 flipped");
        for (auto& weak : self->sessions)
            if (auto session = weak.lock())
                session->send(self->makeStatusReport(), "status report (unsolicited)");
    });
}

// Sends the current state to each open link without being asked. The packet is made anew for each,
// since send() takes over the bytes.
void SimulatedUnit::sendStatusReports()
{
    asio::post(ioContext, [self = shared_from_this()] {
        for (auto& weak : self->sessions)
            if (auto session = weak.lock())
                session->send(self->makeStatusReport(), "status report (unsolicited)");
    });
}
