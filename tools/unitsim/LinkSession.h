#pragma once

#include "SimulatedUnit.h"

#include "devicelink/LinkProtocol.h"

#include <boost/asio/steady_timer.hpp>

#include <deque>

// One accepted link of a simulated unit: reads framed packets, answers them, and plays the
// unit's configured faults.
class LinkSession : public std::enable_shared_from_this<LinkSession>
{
public:
    LinkSession(std::shared_ptr<SimulatedUnit> unit, boost::asio::ip::tcp::socket socket);

    void start();
    void close();
    void send(std::vector<uint8_t> bytes, const std::string& what);

private:
    void readHeader();
    void readBody(size_t length);
    void handlePacket(size_t length);
    void answerHeartbeat();
    void writeNext();

    std::shared_ptr<SimulatedUnit> unit;
    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer closeTimer;
    std::chrono::steady_clock::time_point acceptedAt;
    std::array<uint8_t, kLinkHeaderSize + kMaxLinkBody> buffer {};
    std::deque<std::vector<uint8_t>> writes;
    bool writing = false;
    bool closed = false;
    bool repliedOnce = false;
};
