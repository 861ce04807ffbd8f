#include "BoostSocketTCP.h"

#include "GenericCommsBaseError.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace aComms
{
    namespace
    {
        constexpr size_t maxPieceSize = 65536;
        // How long a timed-out transfer waits for its cancelled operation to finish before it
        // returns anyway; the operation owns its buffer, so it may finish later without harm.
        constexpr auto cancelGrace = std::chrono::seconds(1);

        [[noreturn]] void throwTransferError(const error_code& error)
        {
            if (error == asio::error::eof)
                throw GenericCommsBaseError(SocketClosedError);
            throw boost::system::system_error(error);
        }

        // Moves `length` bytes by blocking calls of `movePiece` (offset, size, error) -> bytes moved,
        // at most maxPieceSize at a time.
        template <typename MovePiece>
        int moveInPieces(int length, MovePiece&& movePiece)
        {
            size_t done = 0;
            const auto total = static_cast<size_t>(length);
            while (done < total)
            {
                error_code error;
                done += movePiece(done, std::min(maxPieceSize, total - done), error);
                if (error)
                    throwTransferError(error);
            }
            if (done != total)
                throw GenericCommsBaseError(WrongSizedData);
            return length;
        }

        void setPromiseQuietly(std::promise<bool>& promise, bool value)
        {
            try
            {
                promise.set_value(value);
            }
            catch (const std::future_error&)
            {
                // Already satisfied, or moved from: the attempt's outcome is known already.
            }
        }
    }

    // The state a timed-out transfer leaves to its completion: the bytes and the outcome.
    struct BoostSocketTCP::PendingTransfer
    {
        std::vector<uint8_t> bytes;
        std::promise<std::pair<error_code, size_t>> done;
    };

    BoostSocketTCP::BoostSocketTCP(asio::io_context& context, bool listen, std::string connectionName)
        : ioContext(context), listening(listen), strand(asio::make_strand(context)),
          socket(std::make_shared<tcp::socket>(strand))
    {
        name = std::move(connectionName);
    }

    BoostSocketTCP::~BoostSocketTCP()
    {
        disconnect();
    }

    bool BoostSocketTCP::connect(uint16_t targetPort, std::string address)
    {
        std::lock_guard<std::mutex> lock(controlLock);
        const auto attempt = ++attemptId;
        attachPromise = std::promise<bool>();
        attachFuture = attachPromise.get_future();

        try
        {
            addressText = address.empty() ? name : address;
            port = targetPort;

            if (address.empty())
            {
                endpoint = std::make_shared<tcp::endpoint>(asio::ip::address_v4::any(), targetPort);
            }
            else
            {
                error_code parseError;
                asio::ip::address target = asio::ip::make_address_v6(address, parseError);
                if (parseError)
                    target = asio::ip::make_address_v4(address, parseError);
                if (parseError)
                {
                    setPromiseQuietly(attachPromise, false);
                    return false;
                }
                endpoint = std::make_shared<tcp::endpoint>(target, targetPort);
            }

            std::weak_ptr<BoostSocketTCP> weakSelf = shared_from_this();
            if (! socket->is_open())
                socket->open(endpoint->protocol());
            socket->async_connect(*endpoint, asio::bind_executor(strand, [weakSelf, attempt](const error_code& error) {
                if (auto self = weakSelf.lock())
                    self->handleConnect(error, attempt);
            }));
        }
        catch (const std::exception&)
        {
            setPromiseQuietly(attachPromise, false);
        }
        return false;
    }

    void BoostSocketTCP::handleConnect(const error_code& error, uint64_t attempt)
    {
        std::lock_guard<std::mutex> lock(controlLock);
        // Checked under the lock: a newer attempt may have replaced the promise meanwhile.
        if (attempt != attemptId.load())
            return;

        // A disconnect has ended this attempt; its close may still be queued behind this
        // completion, so the socket's being open proves nothing.
        if (error || attempt == endedAttempt)
        {
            setPromiseQuietly(attachPromise, false);
            return;
        }

        bool outcome = false;
        try
        {
            if (socket->is_open())
            {
                socket->non_blocking(false);
                socket->set_option(tcp::no_delay(true));
                localAddressText = socket->local_endpoint().address().to_string();
                addressText = socket->remote_endpoint().address().to_string();
                outcome = true;
            }
            else
            {
                localAddressText = "not Connected";
            }
            // Set only once the socket is configured: a caller that sees the flag starts
            // transferring at once, without waiting for the attach outcome.
            connected = outcome;
        }
        catch (const std::exception&)
        {
            outcome = false;
        }
        setPromiseQuietly(attachPromise, outcome);
    }

    bool BoostSocketTCP::waitForAttach(uint32_t timeoutMs)
    {
        if (connected)
            return true;

        std::future<bool> outcome;
        {
            std::lock_guard<std::mutex> lock(controlLock);
            outcome = std::move(attachFuture);
        }
        if (! outcome.valid())
            return connected; // an earlier call took this attempt's outcome: nothing to wait for

        try
        {
            if (outcome.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
                return false;
            return outcome.get();
        }
        catch (const std::exception&)
        {
            return false; // a broken promise: the attempt was replaced while we waited
        }
    }

    void BoostSocketTCP::disconnect()
    {
        try
        {
            {
                std::lock_guard<std::mutex> lock(controlLock);
                endedAttempt = attemptId.load();
                connected = false;
                localAddressText = "not Connected";
            }
            // Outside the control lock: the strand may be running a connect completion that
            // needs it.
            closeOnStrand();
        }
        catch (...)
        {
            // Disconnecting must never fail its caller.
        }
    }

    void BoostSocketTCP::closeOnStrand()
    {
        // The close keeps the socket alive by itself: it may run after this object is gone.
        auto close = [keepSocket = socket] {
            error_code ignored;
            keepSocket->cancel(ignored);
            keepSocket->close(ignored);
        };
        // On the strand (the destructor, when a completion held the last reference) nothing else
        // can touch the socket; a stopped context runs nothing, so nothing would run the close.
        if (strand.running_in_this_thread() || ioContext.stopped())
        {
            close();
            return;
        }

        auto done = std::make_shared<std::promise<void>>();
        auto closed = done->get_future();
        asio::post(strand, [close = std::move(close), done] {
            close();
            done->set_value();
        });
        closed.wait_for(strandWait);
    }

    std::string BoostSocketTCP::getLocalAddressText() const
    {
        std::lock_guard<std::mutex> lock(controlLock);
        return localAddressText;
    }

    void BoostSocketTCP::requireOpenSocket() const
    {
        // The flag first: after a disconnect the socket belongs to its strand until the close
        // has run there.
        if (! connected || ! socket->is_open())
            throw GenericCommsBaseError(SocketNotOpen);
    }

    template <typename Transfer>
    int BoostSocketTCP::disconnectOnFailure(std::mutex& lock, int length, Transfer&& transfer)
    {
        if (length == 0)
            return 0;

        std::lock_guard<std::mutex> hold(lock);
        try
        {
            if (length < 0)
                throw GenericCommsBaseError(WrongSizedData);
            requireOpenSocket();
            return transfer();
        }
        catch (...)
        {
            disconnect();
            throw;
        }
    }

    int BoostSocketTCP::readData(uint8_t* destination, int length)
    {
        return disconnectOnFailure(readLock, length, [&] {
            return moveInPieces(length, [&](size_t done, size_t piece, error_code& error) {
                return socket->read_some(asio::buffer(destination + done, piece), error);
            });
        });
    }

    int BoostSocketTCP::writeData(const uint8_t* source, int length)
    {
        return disconnectOnFailure(writeLock, length, [&] {
            return moveInPieces(length, [&](size_t done, size_t piece, error_code& error) {
                return socket->write_some(asio::buffer(source + done, piece), error);
            });
        });
    }

    int BoostSocketTCP::readDataWithTimeout(uint8_t* destination, int length, int timeoutMs)
    {
        return disconnectOnFailure(readLock, length, [&] {
            auto pending = std::make_shared<PendingTransfer>();
            pending->bytes.resize(static_cast<size_t>(length));
            const int count = transferWithTimeout(pending, true, timeoutMs);
            std::memcpy(destination, pending->bytes.data(), static_cast<size_t>(count));
            return count;
        });
    }

    int BoostSocketTCP::writeDataWithTimeout(const uint8_t* source, int length, int timeoutMs)
    {
        return disconnectOnFailure(writeLock, length, [&] {
            auto pending = std::make_shared<PendingTransfer>();
            pending->bytes.assign(source, source + length);
            return transferWithTimeout(pending, false, timeoutMs);
        });
    }

    int BoostSocketTCP::transferWithTimeout(std::shared_ptr<PendingTransfer> pending, bool isRead, int timeoutMs)
    {
        auto outcome = pending->done.get_future();
        // The completion keeps the socket object and the buffer alive until it has run.
        auto complete = asio::bind_executor(strand, [pending, keepSocket = socket](const error_code& error, size_t count) {
            pending->done.set_value({ error, count });
        });
        const auto buffer = asio::buffer(pending->bytes);
        if (isRead)
            asio::async_read(*socket, buffer, std::move(complete));
        else
            asio::async_write(*socket, buffer, std::move(complete));

        if (outcome.wait_for(std::chrono::milliseconds(std::max(timeoutMs, 0))) != std::future_status::ready)
        {
            asio::post(strand, [keepSocket = socket] {
                error_code ignored;
                keepSocket->cancel(ignored);
            });
            outcome.wait_for(cancelGrace);
            throw GenericCommsBaseError(isRead ? ReadTimeout : WriteTimeout);
        }

        const auto [error, count] = outcome.get();
        if (error)
            throwTransferError(error);
        return static_cast<int>(count);
    }
}
