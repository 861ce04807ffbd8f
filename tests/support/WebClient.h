#pragma once

// A page's side of the web remote for tests: a WebSocket to "/live" whose received messages a
// reader thread collects, and one-shot HTTP requests, each on loopback with a deadline.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WebClient
{
public:
    // Opens the WebSocket; `origin`, when not empty, is sent as the upgrade's Origin, `host`
    // (default "127.0.0.1:PORT") as its Host; `from`, when not empty, is the loopback address it
    // connects from (127.0.0.0/8 is all this computer's: each stands for another phone). Reads and
    // writes then run on a thread of the client's own.
    explicit WebClient(uint16_t port, const std::string& origin = {}, const std::string& host = {}, const std::string& from = {})
        : socket(context)
    {
        namespace beast = boost::beast;
        boost::system::error_code error;
        auto& tcp = beast::get_lowest_layer(socket);
        tcp.expires_after(std::chrono::seconds(10));
        if (! from.empty())
        {
            tcp.socket().open(boost::asio::ip::tcp::v4(), error);
            if (! error)
                tcp.socket().bind({ boost::asio::ip::make_address(from), 0 }, error);
        }
        if (! error)
            tcp.connect({ boost::asio::ip::make_address("127.0.0.1"), port }, error);
        socket.set_option(beast::websocket::stream_base::decorator([origin](beast::websocket::request_type& request) {
            if (! origin.empty())
                request.set(beast::http::field::origin, origin);
        }));
        if (! error)
            socket.handshake(host.empty() ? "127.0.0.1:" + std::to_string(port) : host, "/live", error);
        beast::get_lowest_layer(socket).expires_never();
        if (error)
        {
            refused = true;
            closed = true;
            return;
        }
        read();
        thread = std::thread([this] { context.run(); });
    }

    ~WebClient()
    {
        boost::asio::post(context, [this] {
            boost::system::error_code ignored;
            boost::beast::get_lowest_layer(socket).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            boost::beast::get_lowest_layer(socket).close();
        });
        if (thread.joinable())
            thread.join();
    }

    bool wasRefused() const { return refused; }
    bool isClosed() const { return closed; }

    void send(std::string text)
    {
        boost::asio::post(context, [this, text = std::move(text)]() mutable {
            outgoing.push_back(std::move(text));
            if (outgoing.size() == 1)
                write();
        });
    }

    std::vector<juce::var> received() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }

    // The received messages of `type`.
    std::vector<juce::var> ofType(const std::string& type) const
    {
        std::vector<juce::var> found;
        for (const auto& message : received())
            if (message["type"].toString() == juce::String(type))
                found.push_back(message);
        return found;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.clear();
    }

private:
    void read()
    {
        socket.async_read(incoming, [this](const boost::system::error_code& error, size_t) {
            if (error)
            {
                closed = true;
                return;
            }
            const auto text = boost::beast::buffers_to_string(incoming.data());
            incoming.consume(incoming.size());
            {
                std::lock_guard<std::mutex> lock(mutex);
                messages.push_back(juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size()))));
            }
            read();
        });
    }

    void write()
    {
        socket.async_write(boost::asio::buffer(outgoing.front()), [this](const boost::system::error_code& error, size_t) {
            outgoing.pop_front();
            if (! error && ! outgoing.empty())
                write();
        });
    }

    boost::asio::io_context context;
    boost::beast::websocket::stream<boost::beast::tcp_stream> socket;
    boost::beast::flat_buffer incoming;
    std::deque<std::string> outgoing;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<juce::var> messages;
    std::atomic<bool> closed { false };
    bool refused = false;
};

// One HTTP exchange on a connection of its own: the request as raw text (so that tests can send
// what no client library would), the response parsed. An empty response with `error` set when
// the server closed without one.
struct HttpExchange
{
    boost::beast::http::response<boost::beast::http::string_body> response;
    boost::system::error_code error;

    HttpExchange(uint16_t port, const std::string& rawRequest)
    {
        namespace beast = boost::beast;
        boost::asio::io_context context;
        beast::tcp_stream stream(context);
        stream.expires_after(std::chrono::seconds(10));
        stream.connect({ boost::asio::ip::make_address("127.0.0.1"), port }, error);
        if (error)
            return;
        boost::asio::write(stream, boost::asio::buffer(rawRequest), error);
        if (error)
            return;
        beast::flat_buffer buffer;
        beast::http::read(stream, buffer, response, error);
    }
};
