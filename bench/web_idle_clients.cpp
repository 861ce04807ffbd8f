// web_idle_clients PORT CODE COUNT: COUNT pages' WebSockets to the web remote on 127.0.0.1:PORT,
// each signed in with the access code and then silent (they read what is pushed and answer the
// server's pings, as an open page left alone does). Prints "ready COUNT" once every one has its
// session, then holds them until SIGINT or SIGTERM and exits 0; a client refused, denied or
// closed by the server ends the program with one line saying so and exit code 1.
// For scripts/bench web: the application's idle CPU with these pages open.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
    namespace asio = boost::asio;
    namespace beast = boost::beast;
    using tcp = asio::ip::tcp;

    // Every client reports here, on the one I/O thread.
    struct Tally
    {
        size_t wanted = 0;
        size_t signedIn = 0;
        bool failed = false;
        asio::io_context* context = nullptr;

        void fail(size_t client, const std::string& why)
        {
            if (failed)
                return;
            failed = true;
            std::cerr << "web_idle_clients: client " << client << ": " << why << std::endl;
            context->stop();
        }
    };

    class IdlePage : public std::enable_shared_from_this<IdlePage>
    {
    public:
        IdlePage(asio::io_context& context, Tally& outcome, size_t client, uint16_t serverPort, std::string accessCode)
            : socket(context), tally(outcome), number(client), port(serverPort), code(std::move(accessCode))
        {
        }

        void start()
        {
            beast::get_lowest_layer(socket).expires_after(std::chrono::seconds(10));
            beast::get_lowest_layer(socket).async_connect(
                tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                [self = shared_from_this()](const beast::error_code& error) { self->connected(error); });
        }

    private:
        void connected(const beast::error_code& error)
        {
            if (error)
                return tally.fail(number, "cannot connect: " + error.message());
            beast::get_lowest_layer(socket).expires_never();
            // The server pings a quiet page and closes it after its idle time without an answer.
            socket.set_option(beast::websocket::stream_base::timeout::suggested(beast::role_type::client));
            socket.async_handshake("127.0.0.1:" + std::to_string(port), "/live",
                                   [self = shared_from_this()](const beast::error_code& e) { self->upgraded(e); });
        }

        void upgraded(const beast::error_code& error)
        {
            if (error)
                return tally.fail(number, "upgrade refused: " + error.message());
            socket.text(true);
            login = R"({"type":"login","code":")" + code + R"("})";
            socket.async_write(asio::buffer(login), [self = shared_from_this()](const beast::error_code& e, size_t) {
                if (e)
                    return self->tally.fail(self->number, "cannot send the code: " + e.message());
                self->read();
            });
        }

        void read()
        {
            socket.async_read(buffer, [self = shared_from_this()](const beast::error_code& error, size_t) {
                if (error)
                    return self->tally.fail(self->number, "closed by the server: " + error.message());
                const auto text = beast::buffers_to_string(self->buffer.data());
                self->buffer.consume(self->buffer.size());
                if (! self->hasSession)
                {
                    if (text.find(R"("session")") == std::string::npos) // the answer to the code: a session, or denied
                        return self->tally.fail(self->number, "not signed in: " + text);
                    self->hasSession = true;
                    if (++self->tally.signedIn == self->tally.wanted)
                        std::cout << "ready " << self->tally.wanted << std::endl;
                }
                self->read();
            });
        }

        beast::websocket::stream<beast::tcp_stream> socket;
        beast::flat_buffer buffer;
        Tally& tally;
        const size_t number;
        const uint16_t port;
        const std::string code;
        std::string login;
        bool hasSession = false;
    };

    bool parseCount(const char* text, unsigned long maximum, unsigned long& value)
    {
        char* end = nullptr;
        value = std::strtoul(text, &end, 10);
        return end != text && *end == '\0' && value >= 1 && value <= maximum;
    }
}

int main(int argc, char** argv)
{
    unsigned long port = 0, count = 0;
    if (argc != 4 || ! parseCount(argv[1], 65535, port) || ! parseCount(argv[3], 1000, count))
    {
        std::cerr << "usage: web_idle_clients PORT CODE COUNT" << std::endl;
        return 2;
    }

    asio::io_context context;
    Tally tally;
    tally.wanted = count;
    tally.context = &context;
    asio::signal_set stop(context, SIGINT, SIGTERM);
    stop.async_wait([&context](const beast::error_code&, int) { context.stop(); });

    for (size_t i = 1; i <= count; ++i)
        std::make_shared<IdlePage>(context, tally, i, static_cast<uint16_t>(port), argv[2])->start();
    context.run();
    return tally.failed ? 1 : 0;
}
