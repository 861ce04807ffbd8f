#pragma once

#include "ServerState.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <optional>

// One HTTP connection: refuses a request naming another host (status 421, see HostCheck), serves the built-in page's three paths to GET and HEAD, hands a WebSocket
// upgrade of "/live" from the page's own origin to a LiveConnection, and answers everything else
// with an error status. Requests carry no body; one that does, or whose request line and headers
// pass the limit, is answered and the connection closed. Closed when idle.
class HttpConnection : public ClosableConnection, public std::enable_shared_from_this<HttpConnection>
{
public:
    HttpConnection(boost::asio::ip::tcp::socket socket, ConnectionSlot slot);
    void start();
    void close() override { shutDown(); }

private:
    using error_code = boost::system::error_code;
    void readRequest();
    void onRead(const error_code& error);
    void respond(boost::beast::http::status status, bool keepAlive);
    bool namesThisServer(const boost::beast::http::request<boost::beast::http::empty_body>& request) const;
    void serve(const boost::beast::http::request<boost::beast::http::empty_body>& request);
    void upgrade();
    void onWritten(const error_code& error, bool keepAlive);
    void shutDown();

    boost::beast::tcp_stream stream;
    ConnectionSlot slot;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> parser;
    boost::beast::http::response<boost::beast::http::string_body> response;
};

// The headers every answer of the web remote carries: the page may load only its own script and
// style, be framed by no one, and have no type guessed.
template <typename Fields>
void addSecurityHeaders(Fields& fields)
{
    fields.set("Content-Security-Policy", "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                                          "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    fields.set("X-Content-Type-Options", "nosniff");
    fields.set("X-Frame-Options", "DENY");
    fields.set("Referrer-Policy", "no-referrer");
    fields.set("Cache-Control", "no-store");
}
