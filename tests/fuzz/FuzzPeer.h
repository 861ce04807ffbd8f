#pragma once

// What a fuzz target needs to play a unit: blocking socket steps that give up after a bound
// (a hang is reported as a failure, with its reason, rather than left to libFuzzer's time-out),
// a check that ends the run with a message, and a home folder of its own for the program's log.

#include <boost/asio/ip/tcp.hpp>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzpeer
{
    namespace asio = boost::asio;
    using asio::ip::tcp;

    // Far longer than any step takes; reaching it means the program under test hangs.
    constexpr std::chrono::milliseconds stepBound { 10000 };

    [[noreturn]] inline void fail(const std::string& what)
    {
        std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
        std::abort();
    }

    inline void require(bool condition, const std::string& what)
    {
        if (! condition)
            fail(what);
    }

    // Waits until `fd` is readable (or has an error to report); false when the bound passed first.
    // libFuzzer's time-out alarm interrupts whichever thread it lands on: an interrupted wait
    // goes on for the time that is left.
    inline bool readableWithin(int fd, std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry { fd, POLLIN, 0 };
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (ready > 0)
                return true;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

    // A listener on `address`:`port`. Binding fails outside scripts/netns-run (10.77.0.x is not
    // local there), which ends the run before anything is sent.
    inline tcp::acceptor listenOn(asio::io_context& context, const std::string& address, uint16_t port)
    {
        boost::system::error_code error;
        tcp::acceptor acceptor(context);
        const tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
        acceptor.open(endpoint.protocol(), error);
        if (! error)
            acceptor.set_option(tcp::acceptor::reuse_address(true), error);
        if (! error)
            acceptor.bind(endpoint, error);
        if (! error)
            acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error)
            fail("cannot listen on " + address + ":" + std::to_string(port) + " (" + error.message()
                 + "); run the fuzz targets inside scripts/netns-run");
        return acceptor;
    }

    // The next connection, or a failure naming `who` when none comes within the bound.
    inline tcp::socket acceptWithin(tcp::acceptor& acceptor, const char* who)
    {
        require(readableWithin(acceptor.native_handle(), stepBound), std::string(who) + " did not connect");
        tcp::socket socket(acceptor.get_executor());
        boost::system::error_code error;
        acceptor.accept(socket, error);
        require(! error, std::string("accept failed: ") + error.message());
        return socket;
    }

    // Exactly `count` bytes, or a failure naming `who` when they do not come within the bound.
    inline std::vector<uint8_t> readExactly(tcp::socket& socket, size_t count, const char* who)
    {
        std::vector<uint8_t> received(count);
        size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + stepBound;
        while (done < count)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            require(left.count() > 0 && readableWithin(socket.native_handle(), left), std::string(who) + " sent too little");
            boost::system::error_code error;
            done += socket.read_some(asio::buffer(received.data() + done, count - done), error);
            require(! error, std::string(who) + " closed early: " + error.message());
        }
        return received;
    }

    // Writes what the peer still takes: the program may close the connection before it has read
    // everything, which is one of the outcomes under test. An interrupted write goes on.
    inline void writeWhatIsTaken(tcp::socket& socket, const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            boost::system::error_code error;
            done += socket.write_some(asio::buffer(bytes.data() + done, bytes.size() - done), error);
            if (error && error != asio::error::interrupted)
                return;
        }
    }

    // Everything the program sends until it closes the connection (end of stream or reset).
    inline std::vector<uint8_t> readUntilClosed(tcp::socket& socket, const char* who)
    {
        std::vector<uint8_t> received;
        uint8_t chunk[4096];
        const auto deadline = std::chrono::steady_clock::now() + stepBound;
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            require(left.count() > 0 && readableWithin(socket.native_handle(), left),
                    std::string(who) + " did not close the connection");
            boost::system::error_code error;
            const size_t count = socket.read_some(asio::buffer(chunk), error);
            if (error)
                return received;
            received.insert(received.end(), chunk, chunk + count);
        }
    }

    // Points HOME at a folder of the run's own, so that the program's log entries never reach
    // the user's log; the folder is removed when the run ends.
    inline void useOwnHome()
    {
        static std::string home;
        char pattern[] = "/tmp/rvx-fuzz-home.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        require(made != nullptr, "cannot make a home folder for the run");
        home = made;
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        });
    }

    inline uint32_t readLe32(const uint8_t* bytes)
    {
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
             | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }

    inline uint16_t readLe16(const uint8_t* bytes)
    {
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
}
