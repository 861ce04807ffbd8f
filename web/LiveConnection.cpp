#include "LiveConnection.h"

#include "HttpConnection.h"
#include "WebMessages.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/error.hpp>

#include <algorithm>

namespace beast = boost::beast;
namespace websocket = beast::websocket;

void LiveConnection::accept(beast::tcp_stream stream, beast::http::request<beast::http::empty_body> request,
                            ConnectionSlot slot)
{
    auto connection = std::make_shared<LiveConnection>(std::move(stream), std::move(slot));
    connection->slot.heldBy(connection);
    connection->upgradeRequest = std::move(request);
    connection->socket.async_accept(connection->upgradeRequest, [connection](const error_code& error) { connection->onAccepted(error); });
}

LiveConnection::LiveConnection(beast::tcp_stream stream, ConnectionSlot connectionSlot)
    : socket(std::move(stream)), slot(std::move(connectionSlot)), peer(slot.peer()), signInTimer(socket.get_executor())
{
    const auto& limits = slot.server().limits;
    // The WebSocket keeps its own time: pings when quiet, closed when the peer stops answering.
    beast::get_lowest_layer(socket).expires_never();
    // A page that stays open answers the pings sent when nothing came for half the idle time; a
    // peer that is gone (a phone put away, a dropped network) is closed after the idle time.
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = limits.webSocketIdle;
    timeouts.keep_alive_pings = true;
    socket.set_option(timeouts);
    socket.set_option(websocket::stream_base::decorator([](websocket::response_type& response) { addSecurityHeaders(response); }));
    socket.read_message_max(limits.maxMessageBytes);
    socket.text(true);
    allowance = limits.messageBurst;
    allowanceAt = std::chrono::steady_clock::now();
}

void LiveConnection::onAccepted(const error_code& error)
{
    auto& server = slot.server();
    if (error || server.stopping)
        return;
    id = slot.id();
    server.live[id] = weak_from_this();
    if (server.handlers.opened)
        server.handlers.opened(id, peer);
    read();
    setSession(false);
}

void LiveConnection::setSession(bool hasSession)
{
    if (over)
        return;
    slot.moveTo(hasSession ? ServerState::Stage::session : ServerState::Stage::waiting);
    if (hasSession)
        signInTimer.cancel();
    else
        awaitSignIn();
}

void LiveConnection::awaitSignIn()
{
    signInTimer.expires_after(slot.server().limits.signInTime);
    signInTimer.async_wait([weak = weak_from_this()](const error_code& error) {
        const auto self = weak.lock();
        if (error || self == nullptr || self->slot.server().stopping)
            return;
        if (self->slot.stage() == ServerState::Stage::waiting)
            self->close();
    });
}

void LiveConnection::read()
{
    socket.async_read(incoming, [self = shared_from_this()](const error_code& error, size_t) { self->onRead(error); });
}

void LiveConnection::onRead(const error_code& error)
{
    if (slot.server().stopping)
        return;
    if (error)
    {
        ended();
        return;
    }
    auto text = beast::buffers_to_string(incoming.data());
    incoming.consume(incoming.size());
    if (! socket.got_text())
        send(WebMessages::error({}, "binary messages are not read"));
    else if (! withinRate())
        send(WebMessages::error({}, "too many messages: slow down"));
    else if (auto& handlers = slot.server().handlers; handlers.received)
        handlers.received(id, std::move(text));
    if (! over)
        read();
}

bool LiveConnection::withinRate()
{
    const auto& limits = slot.server().limits;
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - allowanceAt;
    allowanceAt = now;
    allowance = std::min(limits.messageBurst, allowance + elapsed.count() * limits.messagesPerSecond);
    if (allowance < 1)
        return false;
    allowance -= 1;
    return true;
}

void LiveConnection::send(std::string text)
{
    if (over)
        return;
    outgoingBytes += text.size();
    outgoing.push_back(std::move(text));
    if (outgoingBytes > slot.server().limits.maxQueuedBytes)
    {
        close(); // a page that does not read would otherwise hold ever more of the program's memory
        return;
    }
    write();
}

void LiveConnection::write()
{
    if (writing || outgoing.empty() || over)
        return;
    writing = true;
    socket.async_write(boost::asio::buffer(outgoing.front()), [self = shared_from_this()](const error_code& error, size_t) {
        self->onWritten(error);
    });
}

void LiveConnection::onWritten(const error_code& error)
{
    writing = false;
    if (slot.server().stopping || over)
        return;
    if (error)
    {
        ended();
        return;
    }
    outgoingBytes -= outgoing.front().size();
    outgoing.pop_front();
    write();
}

void LiveConnection::close()
{
    if (over)
        return;
    // Closed at the socket: a polite close would wait for the peer, and the peer may be the
    // reason for closing.
    error_code ignored;
    beast::get_lowest_layer(socket).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket).close();
    ended();
}

void LiveConnection::ended()
{
    if (over)
        return;
    over = true; // what waits to go out stays until the connection goes: a write may still hold it
    slot.moveTo(ServerState::Stage::closing);
    signInTimer.cancel();
    auto& server = slot.server();
    if (id == 0 || server.live.erase(id) == 0)
        return;
    if (server.handlers.closed && ! server.stopping)
        server.handlers.closed(id);
}
