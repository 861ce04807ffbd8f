#pragma once

#include "UnitConfig.h"

#include "protocol/ControlState.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LinkSession;
class DiscoverySession;
struct DiscoveredUnit;

// One emulated unit at its own address. On the discovery port it answers discover and set user
// name with its unit record and shows identify requests. Units of the kinds with a link also
// listen on their link port: they answer heartbeats with their MAC, answer status requests with
// their state and apply control states.
// Everything but the observers runs on the simulator's single I/O thread; the observers may be
// called from any thread.
class SimulatedUnit : public std::enable_shared_from_this<SimulatedUnit>
{
public:
    using EventSink = std::function<void(const std::string& line)>;
    // (packet kind, bytes with header, length), on the simulator's I/O thread.
    using PacketSink = std::function<void(uint16_t kind, const uint8_t* bytes, size_t length)>;

    // Faults played at once on every open link of the unit (injectFault).
    enum class LinkFault
    {
        CloseLink,         // the unit closes the link
        StopHeartbeats,    // heartbeats on the link go unanswered from now on
        BadHeader,         // a lone header announcing -1 body bytes
        OversizePacket,    // a 902-byte packet
        StallMidBody,      // a header and part of its body, then nothing more on the link
        Freeze,            // as a frozen process: nothing is read or answered, what arrives waits
        Thaw,              // a frozen link reads and answers what waited, and goes on
    };

    struct ReceivedPacket
    {
        uint16_t kind;
        std::vector<uint8_t> bytes; // header included
        std::chrono::steady_clock::time_point when;
    };

    struct State
    {
        std::array<uint8_t, 24> mutes {};
        uint8_t attenuation = 0;
        std::string name;
    };

    SimulatedUnit(boost::asio::io_context& ioContext, UnitConfig config, EventSink sink);

    // Binds the listening sockets (discovery, and the link port for kinds with a link); throws boost::system::system_error when an address is unusable.
    void start();
    // Closes the listeners and every link. Run on the I/O thread.
    void stop();
    // As a unit that leaves the network: stop() on the I/O thread, returning once done. Not to be
    // called on the simulator's own thread.
    void leave();

    const UnitConfig& getConfig() const { return config; }
    std::string describe() const; // "10.77.0.9 Vantrel RVX16"

    // ---- observers and controls, any thread ----
    std::vector<ReceivedPacket> receivedPackets() const;
    size_t countReceived(uint16_t kind) const;
    // Requests received on the discovery port (kind: discover, set user name, identify).
    std::vector<ReceivedPacket> receivedDiscoveryRequests() const;
    size_t countDiscoveryRequests(uint16_t kind) const;
    size_t acceptedLinks() const;
    size_t openLinks() const;
    // Heartbeat replies sent on all links, and when the last one was sent.
    size_t answeredHeartbeats() const;
    std::chrono::steady_clock::time_point lastHeartbeatAnswer() const;
    State getState() const;
    void setState(const State& state);
    // As another controller's write landing right after ours: `state` becomes the unit's state
    // once it has dealt with the `count`th link packet of `kind` from now (a status request once
    // answered, a control state once applied), on any link. A later call replaces an earlier one.
    void setStateAfter(uint16_t kind, size_t count, const State& state);
    // Waits until `ready` (called under the observation lock) holds, or the time-out passes.
    bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const;
    // Closes every open link from the unit's side.
    void closeLinks();
    // Plays `fault` on every open link.
    void injectFault(LinkFault fault);
    // As a unit that restarts: closes its links and refuses new ones for `downFor`, then listens
    // on its link port again.
    void restart(std::chrono::milliseconds downFor);
    // false: closes the link port and every link, so connects are refused; true: listens again.
    // Returns once done; not to be called on the simulator's own thread.
    void setListening(bool listening);
    // Received link packets go to `sink` instead of being kept, so that a long run does not grow;
    // receivedPackets() and countReceived() then see nothing. Call before the simulator starts.
    void setPacketSink(PacketSink sink);
    // Sends a status report on every open link.
    void sendStatusReports();
    // As a change made on the unit's own panel: flips channel 1's mute, then reports the new
    // state on every open link.
    void flipChannelOneOnPanel();

private:
    friend class LinkSession;
    friend class DiscoverySession;

    void listenOnLinkPort();
    void closeLinkPort();
    void heartbeatAnswered();
    void packetHandled(uint16_t kind);
    void acceptNext();
    template <typename Action>
    void forEachOpenLink(Action action);
    void acceptNextDiscovery();
    // Keeps a received link packet; `controlBody`, when given, is applied as the unit's state in
    // the same step.
    void record(uint16_t kind, std::vector<uint8_t> bytes, const uint8_t* controlBody = nullptr);
    void recordDiscoveryRequest(uint16_t kind, std::vector<uint8_t> bytes);
    void rename(const std::string& name);
    DiscoveredUnit makeRecord() const;
    void event(const std::string& line) const;
    void linkOpened();
    void linkClosed();
    std::vector<uint8_t> makeStatusReport() const;
    // The caller holds `mutex`.
    void applyControlState(const uint8_t* body);
    // The control body the unit reports; the caller holds `mutex`.
    ControlState::Body stateBody() const;

    boost::asio::io_context& ioContext;
    const UnitConfig config;
    const EventSink sink;
    boost::asio::ip::tcp::acceptor linkAcceptor;
    boost::asio::ip::tcp::acceptor discoveryAcceptor;
    boost::asio::steady_timer restartTimer;
    bool stopped = false;
    std::vector<std::weak_ptr<LinkSession>> sessions;
    std::vector<std::weak_ptr<DiscoverySession>> discoverySessions;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    State state;
    std::vector<ReceivedPacket> packets;
    PacketSink packetSink; // set before start, then only read on the I/O thread
    std::vector<ReceivedPacket> discoveryRequests;
    size_t accepted = 0;
    size_t open = 0;
    size_t heartbeatAnswers = 0;
    struct LaterState
    {
        uint16_t kind = 0;
        size_t remaining = 0; // 0: none planned
        State state;
    } laterState;
    std::chrono::steady_clock::time_point lastAnswerAt {};
};
