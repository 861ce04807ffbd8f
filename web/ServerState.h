#pragma once

#include "HostCheck.h"
#include "WebServer.h"

#include <map>
#include <memory>

class LiveConnection;

// A connection the server may close to make room.
class ClosableConnection
{
public:
    virtual ~ClosableConnection() = default;
    virtual void close() = 0;
};

// What the server's connections share, touched only on the server's I/O thread.
//
// The places: every connection takes one until it closes. A WebSocket without a session is
// *waiting*: at most limits.maxWaitingPerAddress from one address and limits.maxWaiting in all,
// beyond which the oldest waiting one (of that address, or in all) is closed. When every place is
// taken, the oldest connection without a session (waiting, or still plain HTTP) is closed to admit
// a new one; only connections with a session can fill every place.
struct ServerState
{
    enum class Stage
    {
        http,     // not (yet) a WebSocket
        waiting,  // a WebSocket without a session
        session,  // a WebSocket whose page has a session
        closing,  // closed, going: takes no place
    };
    struct Place
    {
        std::weak_ptr<ClosableConnection> connection;
        std::string peer;
        Stage stage = Stage::http;
        uint64_t since = 0; // when it came to its stage, in the order of events
    };

    WebServer::Handlers handlers;
    WebServer::Limits limits;
    uint16_t port = 0;                       // the port served, as a request's Host must name it
    std::string computerName;                // this computer's, as a Host may name it
    HostCheck::AddressSource interfaceAddresses;
    bool stopping = false;
    WebServer::ConnectionId lastId = 0;
    uint64_t events = 0;
    std::map<WebServer::ConnectionId, Place> places; // every connection open
    std::map<WebServer::ConnectionId, std::weak_ptr<LiveConnection>> live;

    // Whether a new connection can have a place, once the oldest without a session was closed
    // when there was none.
    bool makeRoom();
    // `id` is now at `stage`; a connection that became waiting may close others (see above).
    void moveTo(WebServer::ConnectionId id, Stage stage);

private:
    size_t taken() const;
    // Closes the oldest place at a stage `accepts`, from `peer` when not empty; false when none.
    template <typename Accepts>
    bool closeOldest(Accepts accepts, const std::string& peer = {});
};

// Holds one connection's place for as long as it lives, whatever the connection becomes (an HTTP
// connection that turns into a WebSocket hands its place on).
class ConnectionSlot
{
public:
    ConnectionSlot(std::shared_ptr<ServerState> shared, std::string peer);
    ~ConnectionSlot();
    ConnectionSlot(ConnectionSlot&& other) noexcept : state(std::move(other.state)), connectionId(other.connectionId) {}
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;

    ServerState& server() const { return *state; }
    const std::shared_ptr<ServerState>& shared() const { return state; }
    WebServer::ConnectionId id() const { return connectionId; }
    const std::string& peer() const { return state->places.at(connectionId).peer; }

    // The connection that holds the place now, for closing it to make room.
    void heldBy(std::weak_ptr<ClosableConnection> connection) const { state->places.at(connectionId).connection = std::move(connection); }
    void moveTo(ServerState::Stage stage) const { state->moveTo(connectionId, stage); }
    ServerState::Stage stage() const { return state->places.at(connectionId).stage; }

private:
    std::shared_ptr<ServerState> state;
    WebServer::ConnectionId connectionId = 0;
};
