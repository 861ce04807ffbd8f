#pragma once

#include "SimulatedUnit.h"

#include "protocol/LinkProtocol.h"

#include <boost/asio/steady_timer.hpp>

// One connection to a simulated unit's discovery port: one request, at most one reply, then the
// unit waits for the client to close, as the client is the side that ends the exchange.
class DiscoverySession : public std::enable_shared_from_this<DiscoverySession>
{
public:
    DiscoverySession(std::shared_ptr<SimulatedUnit> unit, boost::asio::ip::tcp::socket socket);

    void start();
    void close();

private:
    void readBody(size_t length);
    void handleRequest(size_t length);
    void answerDiscover();
    void reply(std::vector<uint8_t> bytes, const std::string& what);
    void waitForClientClose();

    // Longest request body the unit reads: the set-user-name name field.
    static constexpr size_t maxRequestBody = 64;

    std::shared_ptr<SimulatedUnit> unit;
    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer delayTimer;
    std::array<uint8_t, kLinkHeaderSize + maxRequestBody> buffer {};
    std::vector<uint8_t> replyBytes;
    bool closed = false;
};
