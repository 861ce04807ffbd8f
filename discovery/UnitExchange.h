#pragma once

#include "protocol/DiscoveryProtocol.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One request to one unit's discovery port: connect, write the request, read the reply (when
// the request has one), close. The connect has a deadline, the request and its reply another;
// the exchange ends at the first failure, time-out or stop, and reports exactly once.
//
//   connect --> write --> read (record requests) --> done
//      |          |
//      +----------+----> deadline: one timer, armed for the connect, again for the request
//
// Runs on one I/O context that a single thread runs: every handler and every call of start and
// stop happens on that thread, and the first line of each handler asks whether the exchange has
// already ended. Always created with std::make_shared.
class UnitExchange : public std::enable_shared_from_this<UnitExchange>
{
public:
    enum class Result
    {
        replied,  // the whole record came back
        written,  // the request went out (requests without a reply)
        noSocket, // no socket could be opened (for example, out of descriptors): nothing was sent
        failed,   // refused, timed out, cut short or stopped
    };
    // The record as received (no field checked), present with `replied` only.
    using Done = std::function<void(Result, const std::optional<DiscoveredUnit>& record)>;

    UnitExchange(boost::asio::io_context& context, boost::asio::ip::tcp::endpoint peer, std::vector<uint8_t> request,
                 bool readsRecord, std::chrono::milliseconds stepTimeout);

    UnitExchange(const UnitExchange&) = delete;
    UnitExchange& operator=(const UnitExchange&) = delete;

    // Begins the exchange; `done` runs once, never before start has returned.
    void start(Done done);
    // Ends the exchange at once; it reports `failed` unless it has reported already.
    void stop();

    const boost::asio::ip::tcp::endpoint& peer() const { return endpoint; }

private:
    void startConnect();
    void handleConnect(const boost::system::error_code& error);
    void startWrite();
    void handleWrite(const boost::system::error_code& error);
    void startRead();
    void handleRead(const boost::system::error_code& error, size_t length);
    void armDeadline();
    void handleDeadline(const boost::system::error_code& error);
    void finish(Result result);

    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer deadline;
    const boost::asio::ip::tcp::endpoint endpoint;
    const std::vector<uint8_t> request;
    const bool readsRecord;
    const std::chrono::milliseconds stepTimeout;
    Done done;
    DiscoveredUnit reply;
    bool stopped = false;
};
