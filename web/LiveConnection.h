#pragma once

#include "ServerState.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

// One page's WebSocket: text messages in (each passed on to the server's owner, unless the page
// sends faster than its limits allow: those are answered with an error), text messages out, one
// write at a time. Pinged when quiet; closed when its peer stops answering, when more waits to go
// out than the limit, when it has no session for limits.signInTime, or when the server says so
// (or makes room for another). Lives on the server's I/O thread.
class LiveConnection : public ClosableConnection, public std::enable_shared_from_this<LiveConnection>
{
public:
    static void accept(boost::beast::tcp_stream stream, boost::beast::http::request<boost::beast::http::empty_body> request,
                       ConnectionSlot slot);

    LiveConnection(boost::beast::tcp_stream stream, ConnectionSlot slot);

    void send(std::string text);
    void close() override;
    void setSession(bool hasSession);

private:
    using error_code = boost::system::error_code;
    void onAccepted(const error_code& error);
    void read();
    void onRead(const error_code& error);
    // Takes one message from the page's allowance; false when none is left.
    bool withinRate();
    void write();
    void onWritten(const error_code& error);
    void ended();
    void awaitSignIn();

    boost::beast::websocket::stream<boost::beast::tcp_stream> socket;
    boost::beast::http::request<boost::beast::http::empty_body> upgradeRequest; // held until accepted
    ConnectionSlot slot;
    const std::string peer;
    boost::asio::steady_timer signInTimer;
    WebServer::ConnectionId id = 0;
    boost::beast::flat_buffer incoming;
    std::deque<std::string> outgoing;
    size_t outgoingBytes = 0;
    bool writing = false;
    bool over = false;
    double allowance = 0;
    std::chrono::steady_clock::time_point allowanceAt;
};
