/*
 * Carries one TCP request through a chain of asynchronous steps, where each completion handler
 * starts the next step or ends the chain in finish. Each pending operation holds a shared_ptr to
 * the exchange, so the object outlives its creator's interest until the last handler has run. What
 * the handlers share is `stopped`: once finish has set it, those that still arrive return without
 * doing anything.
 */
#include "UnitExchange.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

UnitExchange::UnitExchange(boost::asio::io_context& context, boost::asio::ip::tcp::endpoint peer,
                           std::vector<uint8_t> requestBytes, bool readsReply, std::chrono::milliseconds timeout)
    : socket(context), deadline(context), endpoint(std::move(peer)), request(std::move(requestBytes)),
      readsRecord(readsReply), stepTimeout(timeout)
{
}

void UnitExchange::start(Done onDone)
{
    done = std::move(onDone);
    boost::system::error_code error;
    socket.open(endpoint.protocol(), error);
    if (error)
    {
        // Posted, not called: finish would otherwise run `done` while the caller is still inside
        // start.
        boost::asio::post(socket.get_executor(), [self = shared_from_this()] { self->finish(Result::noSocket); });
        return;
    }
    startConnect();
}

void UnitExchange::stop()
{
    finish(Result::failed);
}

void UnitExchange::startConnect()
{
    armDeadline();
    socket.async_connect(endpoint, [self = shared_from_this()](const boost::system::error_code& error) {
        self->handleConnect(error);
    });
}

void UnitExchange::handleConnect(const boost::system::error_code& error)
{
    if (stopped)
        return;
    if (error)
    {
        finish(Result::failed);
        return;
    }
    startWrite();
}

void UnitExchange::startWrite()
{
    // Replaces the connect's deadline. With a step timeout of 2 s, a connect that took 1.5 s still
    // leaves the request and its reply a full 2 s.
    armDeadline();
    boost::asio::async_write(socket, boost::asio::buffer(request),
                             [self = shared_from_this()](const boost::system::error_code& error, size_t) {
                                 self->handleWrite(error);
                             });
}

void UnitExchange::handleWrite(const boost::system::error_code& error)
{
    if (stopped)
        return;
    if (error)
        finish(Result::failed);
    else if (readsRecord)
        startRead();
    else
        finish(Result::written);
}

void UnitExchange::startRead()
{
    // The write's deadline stands: the request and its reply share one.
    boost::asio::async_read(socket, boost::asio::buffer(reply.bytes),
                            [self = shared_from_this()](const boost::system::error_code& error, size_t length) {
                                self->handleRead(error, length);
                            });
}

void UnitExchange::handleRead(const boost::system::error_code& error, size_t length)
{
    if (stopped)
        return;
    // async_read completes without an error only when the whole buffer is filled, so a peer that
    // closes early ends in `failed`, not in a partial record.
    finish(! error && length == reply.bytes.size() ? Result::replied : Result::failed);
}

void UnitExchange::armDeadline()
{
    deadline.expires_after(stepTimeout);
    deadline.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        self->handleDeadline(error);
    });
}

// A wait that had already expired when the timer was re-armed can no longer be cancelled, and its
// handler arrives without an error. By then the expiry lies in the future again, which is what the
// last comparison detects.
void UnitExchange::handleDeadline(const boost::system::error_code& error)
{
    // A re-arm cancels the wait before: only an expiry that still stands ends the exchange.
    if (stopped || error == boost::asio::error::operation_aborted
        || deadline.expiry() > boost::asio::steady_timer::clock_type::now())
        return;
    finish(Result::failed);
}

void UnitExchange::finish(Result result)
{
    if (stopped)
        return;
    // Set before anything else, so that the handlers aborted by the cancel and the close find it,
    // and a stop called from within `done` returns at once.
    stopped = true;
    boost::system::error_code ignored;
    deadline.cancel();
    socket.close(ignored);
    // Moved out of the member, so that whatever the callback captured is released when this call
    // ends, even if it holds the exchange itself.
    auto report = std::move(done);
    if (report)
        report(result, result == Result::replied ? std::optional<DiscoveredUnit>(reply) : std::nullopt);
}
