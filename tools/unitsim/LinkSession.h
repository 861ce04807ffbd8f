#pragma once

#include "SimulatedUnit.h"

#include "protocol/LinkProtocol.h"

#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <functional>

// One accepted link of a simulated unit: reads framed packets, answers them, and plays the
// unit's configured faults.
class LinkSession : public std::enable_shared_from_this<LinkSession>
{
public:
    LinkSession(std::shared_ptr<SimulatedUnit> unit, boost::asio::ip::tcp::socket socket);

    void start();
    void close();
    void send(std::vector<uint8_t> bytes, const std::string& what);

    // Faults, played at once on this link.
    // Heartbeats go unanswered from now on.
    void stopAnsweringHeartbeats();
    // A lone header announcing `bodyLength` bytes.
    void sendBadHeader(int32_t bodyLength);
    // A 902-byte packet (890-byte body), larger than any the worker expects.
    void sendOversizePacket();
    // A control-state header and part of its body; then nothing more is sent on this link.
    void stallMidBody();
    // Nothing more is read from this link.
    void stopReading();
    // As a frozen process: the packet being read and everything after it wait, unanswered, until
    // thaw() (the socket's buffers hold them, as the system holds them for a stopped process).
    void freeze();
    void thaw();

private:
    void readHeader();
    void readBody(size_t length);
    void headerRead();
    // Runs `step` now, or at thaw() while the link is frozen.
    void whenThawed(std::function<void()> step);
    void handlePacket(size_t length);
    void answerHeartbeat();
    void writeNext();
    std::vector<uint8_t> makeHeader(int32_t bodyLength) const;

    std::shared_ptr<SimulatedUnit> unit;
    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer closeTimer;
    std::chrono::steady_clock::time_point acceptedAt;
    std::array<uint8_t, kLinkHeaderSize + kMaxLinkBody> buffer {};
    std::deque<std::vector<uint8_t>> writes;
    bool writing = false;
    bool closed = false;
    bool repliedOnce = false;
    bool silent = false;  // heartbeats go unanswered
    bool stalled = false; // nothing more is sent
    bool deaf = false;    // nothing more is read
    bool frozen = false;
    std::function<void()> held; // the step a frozen link waits to take (it keeps the session)
    // A link that reads nothing has no operation pending to keep it alive: it keeps itself until
    // it is closed.
    std::shared_ptr<LinkSession> keepAlive;
};
