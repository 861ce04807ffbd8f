#pragma once

#include "base/IoThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ServerState;

// What one web server allows each connection.
struct WebServerLimits
{
    size_t maxConnections = 32;                 // HTTP and WebSocket together
    size_t maxWaiting = 16;                     // WebSockets without a session, in all
    size_t maxWaitingPerAddress = 4;            // WebSockets without a session from one address
    std::chrono::milliseconds signInTime { 10000 }; // a WebSocket without a session is closed this
                                                    // long after it opened (or lost its session)
    std::chrono::seconds httpIdle { 30 };       // a connection with no request coming
    std::chrono::seconds webSocketIdle { 60 };  // a WebSocket whose peer answers nothing, pings included
    size_t maxHeaderBytes = 8 * 1024;           // request line and headers
    size_t maxMessageBytes = 4096;              // one WebSocket message
    size_t maxQueuedBytes = 1024 * 1024;        // waiting to go to one page; beyond, it is closed
    double messagesPerSecond = 20;              // a page's sustained rate; beyond, answered
    double messageBurst = 40;                   // with an error and not passed on
};

// The web remote's HTTP and WebSocket server on one I/O thread of its own: it serves the built-in
// page and carries text messages between pages and its owner, and knows nothing of what they
// mean. A request that names another host than this computer is refused (HostCheck). Its owner
// says which WebSockets have a session: one without is closed after a while, and such ones, and
// plain HTTP connections, make room for newcomers (ServerState), so that a page with a session
// always gets in while there are places not held by sessions. Every connection is bounded: how many stand at once, how long one may idle, how big a
// request line with its headers or a message may be, how many messages a page may send in a
// burst and per second, and how much may wait to be sent to a page that does not read.
class WebServer
{
public:
    using ConnectionId = uint64_t;

    // Called on the server's I/O thread; none is called once the server's destruction began.
    struct Handlers
    {
        std::function<void(ConnectionId, const std::string& peerAddress)> opened; // a page's WebSocket
        std::function<void(ConnectionId, std::string text)> received;           // one text message
        std::function<void(ConnectionId)> closed;
    };

    using Limits = WebServerLimits;

    // Listens on `bindAddress`:`port` (numeric IPv4; port 0 takes a free one). Empty, with `error`
    // set to one line, when the address cannot be had.
    static std::unique_ptr<WebServer> start(const std::string& bindAddress, uint16_t port, Handlers handlers,
                                            std::string& error, Limits limits = {});
    // Closes every connection and ends the thread. Not on the server's own thread.
    ~WebServer();

    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    uint16_t localPort() const { return port; }

    // From any thread: queues `text` for the page on `connection` (nothing if it has closed).
    void send(ConnectionId connection, std::string text);
    // From any thread: closes `connection`.
    void close(ConnectionId connection);
    // From any thread: whether the page on `connection` has a session now.
    void setSession(ConnectionId connection, bool hasSession);

private:
    WebServer() = default;

    IoThread io;
    std::shared_ptr<ServerState> state;
    uint16_t port = 0;
};
