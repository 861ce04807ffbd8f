#pragma once

#include "HostCheck.h"
#include "WebServer.h"

#include <map>
#include <memory>

class LiveConnection;

// What the server's connections share, touched only on the server's I/O thread.
struct ServerState
{
    WebServer::Handlers handlers;
    WebServer::Limits limits;
    uint16_t port = 0;                       // the port served, as a request's Host must name it
    std::string computerName;                // this computer's, as a Host may name it
    HostCheck::AddressSource interfaceAddresses;
    bool stopping = false;
    size_t openConnections = 0;
    WebServer::ConnectionId lastId = 0;
    std::map<WebServer::ConnectionId, std::weak_ptr<LiveConnection>> live;
};

// Counts one open connection for as long as it lives, whatever the connection becomes (an HTTP
// connection that turns into a WebSocket hands its slot on).
class ConnectionSlot
{
public:
    explicit ConnectionSlot(std::shared_ptr<ServerState> shared) : state(std::move(shared)) { ++state->openConnections; }
    ~ConnectionSlot()
    {
        if (state != nullptr)
            --state->openConnections;
    }
    ConnectionSlot(ConnectionSlot&& other) noexcept : state(std::move(other.state)) {}
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;

    ServerState& server() const { return *state; }
    const std::shared_ptr<ServerState>& shared() const { return state; }

private:
    std::shared_ptr<ServerState> state;
};
