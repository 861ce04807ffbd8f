/*
 * Serves one discovery connection: it reads a request, records it with the unit, and answers with
 * a unit record, with silence or by closing. The work is a chain of asynchronous steps: start()
 * reads the header, readBody() the rest if there is any, handleRequest() chooses the answer, and
 * reply() passes on to waitForClientClose(). The handler of the pending step holds a shared_ptr to
 * the session and so keeps it alive; the unit has only a weak reference. The steps share one
 * buffer, whose contents hold until the next read starts.
 */
#include "DiscoverySession.h"

#include "protocol/DiscoveryProtocol.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace asio = boost::asio;
using boost::system::error_code;

// The timer uses the socket's executor, so its handler runs on the same context as the reads and
// writes.
DiscoverySession::DiscoverySession(std::shared_ptr<SimulatedUnit> owner, asio::ip::tcp::socket requestSocket)
    : unit(std::move(owner)), socket(std::move(requestSocket)), delayTimer(socket.get_executor())
{
}

void DiscoverySession::start()
{
    // async_read() completes only when the whole header is in, however the client's bytes were
    // split up; a client that closes earlier gives an error.
    asio::async_read(socket, asio::buffer(buffer.data(), kLinkHeaderSize),
                     [self = shared_from_this()](const error_code& error, size_t) {
                         if (error)
                         {
                             self->close();
                             return;
                         }
                         const auto header = LinkHeader::readFrom(self->buffer.data());
                         // The length is checked before any body is read, because the buffer has
                         // room for 64 body bytes only. bodyLength is unsigned, so a negative
                         // length sent by a client is a huge number here and is refused too.
                         if (header.magic != kLinkMagic || header.bodyLength > maxRequestBody)
                         {
                             self->unit->event("discovery <- malformed request, closing");
                             self->close();
                             return;
                         }
                         if (header.bodyLength == 0)
                             self->handleRequest(kLinkHeaderSize);
                         else
                             self->readBody(header.bodyLength);
                     });
}

void DiscoverySession::close()
{
    // Closing the socket makes pending operations finish with an error, and their handlers call
    // close() again; the flag turns those calls into nothing.
    if (closed)
        return;
    closed = true;
    error_code ignored;
    delayTimer.cancel();
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

void DiscoverySession::readBody(size_t length)
{
    // The body goes right behind the header, so handleRequest() finds the complete request in one
    // piece from the start of the buffer.
    asio::async_read(socket, asio::buffer(buffer.data() + kLinkHeaderSize, length),
                     [self = shared_from_this(), length](const error_code& error, size_t) {
                         if (error)
                             self->close();
                         else
                             self->handleRequest(kLinkHeaderSize + length);
                     });
}

void DiscoverySession::handleRequest(size_t length)
{
    const auto header = LinkHeader::readFrom(buffer.data());
    // Recorded before anything is answered, also when the request is then ignored.
    // answerDiscover() relies on this, as its count has to include the request in hand.
    unit->recordDiscoveryRequest(header.kind, std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)));
    const auto& config = unit->config;
    // Set-user-name and identify have to name this unit's kind; discover is answered whatever kind
    // it carries.
    const bool forThisKind = header.deviceKind == wireDeviceKind(config.kind);

    if (header.kind == DiscoverKind && length == kLinkHeaderSize)
    {
        answerDiscover();
    }
    else if (header.kind == SetUserNameKind && length == kLinkHeaderSize + kUserNameFieldSize && forThisKind)
    {
        const auto name = userNameFromField(buffer.data() + kLinkHeaderSize);
        // The name is changed before the record is made, so the reply already carries the new name
        // as confirmation.
        unit->rename(name);
        unit->event("discovery <- set user name '" + name + "'");
        const auto record = unit->makeRecord();
        reply(std::vector<uint8_t>(record.bytes.begin(), record.bytes.end()), "unit record");
    }
    else if (header.kind == IdentifyKind && length == kLinkHeaderSize && forThisKind)
    {
        unit->event("discovery <- identify: the unit flashes its front panel");
        // Identify gets no reply; the connection stays open until the client ends it.
        waitForClientClose();
    }
    else
    {
        unit->event("discovery <- request kind " + std::to_string(header.kind) + " parameter " + std::to_string(header.deviceKind)
                    + ", " + std::to_string(length) + " bytes, ignored");
        close();
    }
}

void DiscoverySession::answerDiscover()
{
    const auto& config = unit->config;
    const auto number = unit->countDiscoveryRequests(DiscoverKind);
    // Requests are numbered from 1 across all connections to the unit. With answer-from at 3,
    // discovers #1 and #2 are closed without a reply and #3 is the first to get one.
    if (config.answerDiscoveryFrom && number < *config.answerDiscoveryFrom)
    {
        unit->event("discovery <- discover #" + std::to_string(number) + ", not answered (answer-from)");
        close();
        return;
    }

    unit->event("discovery <- discover #" + std::to_string(number));
    const auto record = unit->makeRecord();
    std::vector<uint8_t> bytes(record.bytes.begin(), record.bytes.end());
    std::string what = "unit record";
    if (config.shortDiscoveryReply)
    {
        // Cuts the record to the configured size, so that a client meets a reply that ends too
        // early.
        bytes.resize(*config.shortDiscoveryReply);
        what = "short unit record (" + std::to_string(bytes.size()) + " bytes)";
    }

    if (! config.discoveryReplyDelay)
    {
        reply(std::move(bytes), what);
        return;
    }
    delayTimer.expires_after(*config.discoveryReplyDelay);
    // The handler owns the bytes and a reference to the session during the delay, when no read or
    // write is pending to keep it alive. Cancelling the timer in close() gives an error here and
    // nothing is sent.
    delayTimer.async_wait([self = shared_from_this(), bytes = std::move(bytes), what](const error_code& error) mutable {
        if (! error)
            self->reply(std::move(bytes), what + " (delayed)");
    });
}

void DiscoverySession::reply(std::vector<uint8_t> bytes, const std::string& what)
{
    // A delay that had already run out when close() was called still arrives here without an
    // error.
    if (closed)
        return;
    unit->event("discovery -> " + what);
    // asio::buffer() does not copy, so the bytes have to live in the session until the write has
    // finished.
    replyBytes = std::move(bytes);
    asio::async_write(socket, asio::buffer(replyBytes), [self = shared_from_this()](const error_code& error, size_t) {
        if (error)
            self->close();
        else
            self->waitForClientClose();
    });
}

void DiscoverySession::waitForClientClose()
{
    // Whatever arrives is ignored; the end of the stream (or an error) ends the session.
    asio::async_read(socket, asio::buffer(buffer), [self = shared_from_this()](const error_code& error, size_t) {
        if (error)
            self->close();
        else
            self->waitForClientClose();
    });
}
