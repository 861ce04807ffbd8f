/*
 * Reads HTTP requests from one socket in a loop: readRequest() starts a read, onRead() sorts the
 * result, and serve() or respond() writes an answer whose end, onWritten(), starts the next read
 * or closes. Reads and writes take turns, so parser, buffer and response can be members used again
 * for the next request. Each handler holds a shared pointer to the connection, which keeps it
 * alive while work is pending. An upgrade leaves the loop by moving the stream and the slot to a
 * LiveConnection.
 */
#include "HttpConnection.h"

#include "HostCheck.h"
#include "LiveConnection.h"
#include "PageAssets.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace beast = boost::beast;
namespace http = beast::http;

namespace
{
    // "/app.js?v=2" is "/app.js".
    std::string_view pathOf(beast::string_view target)
    {
        const std::string_view text(target.data(), target.size());
        return text.substr(0, text.find('?'));
    }

    // A browser names the page's origin on the upgrade; it must be the host the page came from,
    // or another site's page is opening the remote. Clients that are not browsers send none.
    bool fromOwnOrigin(const http::request<http::empty_body>& request)
    {
        const auto origin = request[http::field::origin];
        if (origin.empty())
            return true;
        const auto host = request[http::field::host];
        // The whole Host, port included, must follow the scheme letter for letter; an https origin
        // does not match.
        return ! host.empty() && origin == "http://" + std::string(host.data(), host.size());
    }
}

HttpConnection::HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionSlot connectionSlot)
    : stream(std::move(socket)), slot(std::move(connectionSlot))
{
}

void HttpConnection::start()
{
    // weak_from_this() needs an owning shared pointer, so this cannot be done in the constructor.
    slot.heldBy(weak_from_this());
    readRequest();
}

void HttpConnection::readRequest()
{
    // A parser takes one message, so each request gets a new one. The buffer stays, as it may
    // already hold the start of the next request.
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(slot.server().limits.maxHeaderBytes));
    parser->body_limit(0);
    // The deadline is not set again until the next read, so it covers the writing of the answer
    // too.
    stream.expires_after(slot.server().limits.httpIdle);
    http::async_read(stream, buffer, *parser, [self = shared_from_this()](const error_code& error, size_t) { self->onRead(error); });
}

void HttpConnection::onRead(const error_code& error)
{
    if (slot.server().stopping)
        return;
    // The peer has gone, was idle too long, or the read was cancelled: no answer is written.
    if (error == http::error::end_of_stream || error == beast::error::timeout || error == boost::asio::error::eof
        || error == boost::asio::error::connection_reset || error == boost::asio::error::operation_aborted)
    {
        shutDown();
        return;
    }
    // Before anything else: a request that names another host is not ours to answer, whatever
    // else is wrong with it (only one whose headers could not be read whole gets further). A body
    // over the limit is found once every header field was read, before the parser counts the
    // headers as done.
    const bool headersRead = parser->is_header_done() || error == http::error::body_limit;
    if (headersRead && ! namesThisServer(parser->get()))
    {
        respond(http::status::misdirected_request, false);
        return;
    }
    if (error == http::error::header_limit)
    {
        respond(http::status::request_header_fields_too_large, false);
        return;
    }
    if (error)
    {
        // A request with a body ends up here as well. The connection is closed because what is
        // left of the request would be read as the start of the next one.
        respond(http::status::bad_request, false);
        return;
    }

    const auto& request = parser->get();
    if (beast::websocket::is_upgrade(request))
    {
        if (pathOf(request.target()) != "/live")
            respond(http::status::not_found, false);
        else if (! fromOwnOrigin(request))
            respond(http::status::forbidden, false);
        else
            upgrade();
        return;
    }
    serve(request);
}

bool HttpConnection::namesThisServer(const http::request<http::empty_body>& request) const
{
    const auto& server = slot.server();
    const auto host = request[http::field::host];
    // Two Host fields are no answer to whom the request is for.
    if (request.count(http::field::host) != 1)
        return false;
    return HostCheck::allows(std::string_view(host.data(), host.size()), server.port, server.computerName, server.interfaceAddresses);
}

void HttpConnection::serve(const http::request<http::empty_body>& request)
{
    const bool keepAlive = request.keep_alive();
    if (request.method() != http::verb::get && request.method() != http::verb::head)
    {
        respond(http::status::method_not_allowed, keepAlive);
        return;
    }
    const auto* asset = PageAssets::find(pathOf(request.target()));
    if (asset == nullptr)
    {
        respond(http::status::not_found, keepAlive);
        return;
    }
    // The write refers to the response until it is done, so it has to be the member and not a
    // local.
    response = {};
    response.result(http::status::ok);
    response.version(request.version());
    response.set(http::field::content_type, beast::string_view(asset->contentType.data(), asset->contentType.size()));
    addSecurityHeaders(response);
    response.keep_alive(keepAlive);
    if (request.method() == http::verb::get)
        response.body().assign(asset->body.data(), asset->body.size());
    response.prepare_payload();
    // Has to follow prepare_payload(), which sets the length from the empty body: for an asset of
    // 1200 bytes, HEAD then announces 1200 instead of 0 and still sends no body.
    if (request.method() == http::verb::head)
        response.content_length(asset->body.size());
    http::async_write(stream, response, [self = shared_from_this(), keepAlive](const error_code& error, size_t) {
        self->onWritten(error, keepAlive);
    });
}

void HttpConnection::respond(http::status status, bool keepAlive)
{
    response = {};
    response.result(status);
    response.version(11);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == http::status::method_not_allowed)
        response.set(http::field::allow, "GET, HEAD");
    addSecurityHeaders(response);
    response.keep_alive(keepAlive);
    response.body() = std::string(http::obsolete_reason(status)) + "\n";
    response.prepare_payload();
    http::async_write(stream, response, [self = shared_from_this(), keepAlive](const error_code& error, size_t) {
        self->onWritten(error, keepAlive);
    });
}

void HttpConnection::onWritten(const error_code& error, bool keepAlive)
{
    if (slot.server().stopping)
        return;
    if (error || ! keepAlive)
    {
        shutDown();
        return;
    }
    readRequest();
}

void HttpConnection::upgrade()
{
    // From here the stream, the request and the slot belong to the LiveConnection; this object
    // starts no further read and must not use them.
    LiveConnection::accept(std::move(stream), parser->release(), std::move(slot));
}

void HttpConnection::shutDown()
{
    if (slot.shared() == nullptr)
        return; // handed on to a WebSocket
    slot.moveTo(ServerState::Stage::closing);
    error_code ignored;
    // The peer may be gone already, so an error here changes nothing. Closing the stream also
    // cancels a pending read, whose handler may then call this method again.
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    stream.close();
}
