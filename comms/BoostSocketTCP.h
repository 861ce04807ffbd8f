#pragma once

#include "GenericComms.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <future>
#include <memory>

namespace aComms
{
    // One TCP connection to one peer, for short request/reply exchanges.
    //
    // Calling order: construct (always through a shared pointer), connect, waitForAttach; when it
    // returns true (or isConnected() is set) any number of reads and writes; the destructor
    // disconnects. Any failed or timed-out read or write leaves the connection closed.
    //
    // Completions run on the I/O context's threads, so waitForAttach and the reads and writes
    // with a time-out must never be called on a thread that runs that context. Every completion
    // runs on the socket's strand, and so do the cancel and the close of a disconnect: the socket
    // is never closed under a composed operation that is still running.
    class BoostSocketTCP : public GenericCommsUnbuffered, public std::enable_shared_from_this<BoostSocketTCP>
    {
    public:
        BoostSocketTCP(boost::asio::io_context& ioContext, bool listening, std::string name);
        ~BoostSocketTCP() override;

        // Starts one connection attempt to a numeric IPv6 or IPv4 address (empty: the IPv4 any
        // address). Always returns false: the outcome comes through waitForAttach and
        // isConnected().
        bool connect(uint16_t port, std::string address) override;

        // The outcome of the current attempt, waiting at most `timeoutMs`; true at once when
        // already connected. Each attempt's outcome can be taken once: a later call answers
        // isConnected() at once. A time-out or an address that did not parse gives false.
        bool waitForAttach(uint32_t timeoutMs);

        // Clears the connected flag, ends the current attempt (a completion still on its way
        // cannot attach it any more), and cancels and closes the socket on its strand: at once
        // when called on the strand, otherwise waiting up to strandWait for the strand to run it.
        // Past that wait the close stays queued and runs when the I/O thread gets to it.
        void disconnect() override;

        // Exact-length transfers: 0 bytes return 0 at once. Errors: "SocketNotOpen" when not
        // connected (never attached, or disconnected since), "SocketClosedError" when the peer closed, "WrongSizedData" for a short or
        // negative transfer, otherwise the networking library's system error.
        int readData(uint8_t* destination, int length) override;
        int writeData(const uint8_t* source, int length) override;

        // As above, or "ReadTimeout" / "WriteTimeout" after `timeoutMs`. The bytes travel through
        // a buffer of the operation's own, so once the call has returned, whatever its outcome,
        // the caller's buffer is never touched again.
        int readDataWithTimeout(uint8_t* destination, int length, int timeoutMs) override;
        int writeDataWithTimeout(const uint8_t* source, int length, int timeoutMs) override;

        // "not Connected" unless attached.
        std::string getLocalAddressText() const;
        uint64_t getAttemptId() const noexcept { return attemptId.load(); }
        // Every socket of the program dials out to its peer (false).
        bool isListening() const noexcept { return listening; }

        // How long a caller off the strand waits for a disconnect's close to run there.
        static constexpr auto strandWait = std::chrono::seconds(1);

    private:
        struct PendingTransfer;

        void handleConnect(const boost::system::error_code& error, uint64_t attempt);
        // Runs `transfer`, disconnecting and rethrowing when it throws.
        template <typename Transfer>
        int disconnectOnFailure(std::mutex& lock, int length, Transfer&& transfer);
        int transferWithTimeout(std::shared_ptr<PendingTransfer> pending, bool isRead, int timeoutMs);
        void requireOpenSocket() const;
        // Cancels and closes the socket on its strand (see disconnect).
        void closeOnStrand();

        boost::asio::io_context& ioContext;
        const bool listening;
        // Completions of this socket run here, so a time-out's cancel never overlaps them.
        boost::asio::strand<boost::asio::io_context::executor_type> strand;
        std::shared_ptr<boost::asio::ip::tcp::socket> socket;
        std::shared_ptr<boost::asio::ip::tcp::endpoint> endpoint;
        std::string localAddressText = "not Connected"; // guarded by controlLock
        std::atomic<uint64_t> attemptId { 0 };
        uint64_t endedAttempt = 0;                      // guarded by controlLock: the attempt the last disconnect ended
        std::promise<bool> attachPromise;               // guarded by controlLock
        std::future<bool> attachFuture;                 // guarded by controlLock
    };
}
