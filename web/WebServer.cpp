#include "WebServer.h"

#include "HttpConnection.h"
#include "LiveConnection.h"

#include "discovery/LocalAddresses.h"

#include <juce_core/juce_core.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace
{
    // Takes connections one after another; one beyond the limit is closed as it comes, unless one
    // without a session made room for it.
    class Listener : public std::enable_shared_from_this<Listener>
    {
    public:
        Listener(asio::io_context& context, std::shared_ptr<ServerState> shared) : acceptor(context), state(std::move(shared)) {}

        tcp::acceptor acceptor;

        void accept()
        {
            acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
                if (self->state->stopping || error == asio::error::operation_aborted)
                    return;
                if (! error && self->state->makeRoom())
                {
                    boost::system::error_code ignored;
                    auto peer = socket.remote_endpoint(ignored).address().to_string();
                    std::make_shared<HttpConnection>(std::move(socket), ConnectionSlot(self->state, std::move(peer)))->start();
                }
                // else: the socket closes as it goes out of scope
                self->accept();
            });
        }

    private:
        std::shared_ptr<ServerState> state;
    };
}

std::unique_ptr<WebServer> WebServer::start(const std::string& bindAddress, uint16_t port, Handlers handlers,
                                            std::string& error, Limits limits)
{
    std::unique_ptr<WebServer> server(new WebServer());
    server->state = std::make_shared<ServerState>();
    server->state->handlers = std::move(handlers);
    server->state->limits = limits;

    auto listener = std::make_shared<Listener>(server->io.context(), server->state);
    boost::system::error_code failure;
    const auto address = asio::ip::make_address_v4(bindAddress, failure);
    const tcp::endpoint endpoint(address, port);
    if (! failure)
        listener->acceptor.open(endpoint.protocol(), failure);
#if ! defined(_WIN32)
    // A restart finds the port free at once, though the last run's connections linger. Not on
    // Windows: there the option lets a socket take a port another program listens on.
    if (! failure)
        listener->acceptor.set_option(tcp::acceptor::reuse_address(true), failure);
#endif
    if (! failure)
        listener->acceptor.bind(endpoint, failure);
    if (! failure)
        listener->acceptor.listen(asio::socket_base::max_listen_connections, failure);
    if (failure)
    {
        error = "cannot listen on " + bindAddress + ":" + std::to_string(port) + " (" + failure.message() + ")";
        return nullptr;
    }
    server->port = listener->acceptor.local_endpoint().port();
    server->state->port = server->port;
    server->state->computerName = juce::SystemStats::getComputerName().toStdString();
    server->state->interfaceAddresses = [] { return localIPv4Addresses(); };
    listener->accept();
    server->io.start();
    return server;
}

WebServer::~WebServer()
{
    asio::post(io.context(), [shared = state] {
        shared->stopping = true;
        const auto live = std::move(shared->live);
        shared->live.clear();
        for (const auto& [id, weak] : live)
            if (auto connection = weak.lock())
                connection->close();
    });
    // Every connection and the listener are owned by the handlers still queued; stopping the
    // context and destroying it below destroys them, which closes their sockets.
    io.stopAfterQueued();
    io.join();
}

void WebServer::send(ConnectionId connection, std::string text)
{
    asio::post(io.context(), [shared = state, connection, text = std::move(text)]() mutable {
        const auto found = shared->live.find(connection);
        if (found != shared->live.end())
            if (auto live = found->second.lock())
                live->send(std::move(text));
    });
}

void WebServer::setSession(ConnectionId connection, bool hasSession)
{
    asio::post(io.context(), [shared = state, connection, hasSession] {
        const auto found = shared->live.find(connection);
        if (found != shared->live.end())
            if (auto live = found->second.lock())
                live->setSession(hasSession);
    });
}

void WebServer::close(ConnectionId connection)
{
    asio::post(io.context(), [shared = state, connection] {
        const auto found = shared->live.find(connection);
        if (found != shared->live.end())
            if (auto live = found->second.lock())
                live->close();
    });
}
