/*
 * Opens one UDP socket, reads it in a chain of receives and sends replies through it. Each receive
 * starts the next only after its datagram is dealt with, so `buffer` and `from` serve one datagram
 * at a time. send posts its work to the same thread, which is why lastSender needs no lock.
 */
#include "OscServer.h"
#include "OscDispatch.h"

#include <boost/asio/post.hpp>

namespace asio = boost::asio;
using asio::ip::udp;

std::unique_ptr<OscServer> OscServer::open(const OscSettings& settings, CommandHandler handler, std::string& error)
{
    std::unique_ptr<OscServer> server(new OscServer(settings, std::move(handler)));
    boost::system::error_code failure;
    const udp::endpoint local(asio::ip::make_address_v4(settings.bindAddress, failure), static_cast<uint16_t>(settings.port));
    // Each step runs only if the one before succeeded, so `failure` keeps the first error for the
    // message below.
    if (! failure)
        server->socket.open(udp::v4(), failure);
    if (! failure)
        server->socket.bind(local, failure);
    if (failure)
    {
        error = "OSC off: cannot listen on " + settings.bindAddress + ":" + std::to_string(settings.port) + " (" + failure.message() + ")";
        return nullptr;
    }
    // Set before the thread starts and not written afterwards, so localPort can read it from other
    // threads.
    server->port = server->socket.local_endpoint(failure).port();
    server->receiveNext();
    server->io.start();
    return server;
}

OscServer::OscServer(const OscSettings& oscSettings, CommandHandler commandHandler)
    : settings(oscSettings), handler(std::move(commandHandler)), socket(io.context())
{
    if (const auto target = parseIpv4Endpoint(settings.feedbackTarget))
        feedbackTarget = udp::endpoint(asio::ip::make_address_v4(target->first), target->second);
}

OscServer::~OscServer()
{
    // The callbacks hold `this`, so the thread must have ended before the members are destroyed.
    // Stopping comes first because a receive is normally pending.
    io.stop();
    io.join();
}

void OscServer::receiveNext()
{
    socket.async_receive_from(asio::buffer(buffer), from, [this](const boost::system::error_code& error, size_t size) {
        if (error == asio::error::operation_aborted)
            return;
        // Any other error costs only this datagram; reading goes on below.
        if (! error)
        {
            const auto sender = from;
            // The handler runs inside this call, before lastSender is set. A reply it sends still
            // reaches this sender, because send only posts and the posted work runs after this
            // callback.
            if (dispatchOscDatagram(buffer.data(), size, sender.address().to_string(), settings, refusals, handler))
                lastSender = sender;
        }
        receiveNext();
    });
}

void OscServer::send(const OscMessage& message)
{
    // Encoded at once, so the caller's message may go away; the shared pointer keeps the bytes
    // until the posted work has run.
    auto bytes = std::make_shared<std::vector<uint8_t>>(encodeOscMessage(message));
    asio::post(io.context(), [this, bytes] {
        std::optional<udp::endpoint> targets[] = { lastSender, feedbackTarget };
        // When the last sender is also the feedback target, it gets one copy, not two.
        if (targets[0] && targets[0] == targets[1])
            targets[1].reset();
        for (const auto& target : targets)
        {
            if (! target)
                continue;
            boost::system::error_code ignored; // a reply that cannot go is not the sender's problem
            socket.send_to(asio::buffer(*bytes), *target, 0, ignored);
        }
    });
}
