#include "LinkSession.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <sstream>

namespace asio = boost::asio;
using boost::system::error_code;

namespace
{
    // All 24 mute bytes (a 16-channel unit ignores the last 8) and the attenuation code.
    std::string describeControlBody(const uint8_t* body)
    {
        // The attenuation code counts half decibels: code 25 is printed as "-12.5 dB", from 25 / 2
        // = 12 and an odd remainder, and code 0 as "0.0 dB" without a sign.
        std::ostringstream text;
        text << "mutes ";
        for (size_t i = 0; i < kMutesPerPacket; ++i)
            text << (body[i] != 0 ? '1' : '0');
        const int code = body[kMutesPerPacket];
        text << " attenuation " << code << " (" << (code == 0 ? "" : "-") << code / 2 << (code % 2 != 0 ? ".5" : ".0") << " dB)";
        return text.str();
    }
}

LinkSession::LinkSession(std::shared_ptr<SimulatedUnit> owner, asio::ip::tcp::socket linkSocket)
    : unit(std::move(owner)), socket(std::move(linkSocket)), closeTimer(socket.get_executor()),
      acceptedAt(std::chrono::steady_clock::now())
{
}

void LinkSession::start()
{
    error_code ignored;
    // Turns off Nagle's algorithm, so a small packet such as a heartbeat reply is not held back to
    // be joined with later ones.
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);

    // Counted from the start of the link, whatever traffic there is; close() cancels the timer
    // when the link ends earlier.
    if (const auto after = unit->config.closeLinkAfter)
    {
        closeTimer.expires_after(*after);
        closeTimer.async_wait([self = shared_from_this()](const error_code& error) {
            if (! error)
            {
                self->unit->event("link: closing (close-after)");
                self->close();
            }
        });
    }
    readHeader();
}

void LinkSession::close()
{
    if (closed)
        return;
    closed = true;
    error_code ignored;
    closeTimer.cancel();
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    unit->linkClosed();
    unit->event("link: closed");
    const auto waiting = std::move(held); // may hold a reference too: let go when this returns
    held = nullptr;
    keepAlive.reset(); // may be the last reference: nothing of this session is used after it
}

void LinkSession::readHeader()
{
    asio::async_read(socket, asio::buffer(buffer.data(), kLinkHeaderSize),
                     [self = shared_from_this()](const error_code& error, size_t) {
                         if (error)
                         {
                             self->close();
                             return;
                         }
                         if (self->deaf)
                             return; // what was on its way is not looked at either
                         self->whenThawed([self] { self->headerRead(); });
                     });
}

void LinkSession::headerRead()
{
    const auto header = LinkHeader::readFrom(buffer.data());
    const auto length = header.signedBodyLength();
    if (length < 0 || length > static_cast<int32_t>(kMaxLinkBody))
    {
        unit->event("link <- header with body length " + std::to_string(length) + ", closing");
        close();
        return;
    }
    if (length == 0)
        handlePacket(kLinkHeaderSize);
    else
        readBody(static_cast<size_t>(length));
}

void LinkSession::readBody(size_t length)
{
    asio::async_read(socket, asio::buffer(buffer.data() + kLinkHeaderSize, length),
                     [self = shared_from_this(), length](const error_code& error, size_t) {
                         if (error)
                         {
                             self->close();
                             return;
                         }
                         self->whenThawed([self, length] { self->handlePacket(kLinkHeaderSize + length); });
                     });
}

void LinkSession::whenThawed(std::function<void()> step)
{
    if (frozen)
        held = std::move(step);
    else
        step();
}

void LinkSession::freeze()
{
    frozen = true;
    unit->event("link: frozen");
}

void LinkSession::thaw()
{
    if (! frozen)
        return;
    frozen = false;
    unit->event("link: thawed");
    const auto step = std::move(held); // it may hold the last reference: kept until it has run
    held = nullptr;
    if (step && ! closed)
        step();
}

void LinkSession::handlePacket(size_t length)
{
    const auto header = LinkHeader::readFrom(buffer.data());
    const uint8_t* body = buffer.data() + kLinkHeaderSize;
    const bool wellFormed = header.magic == kLinkMagic && header.deviceKind == wireDeviceKind(unit->config.kind);
    const bool applies = wellFormed && header.kind == ControlStateKind
                         && length == kLinkHeaderSize + kControlStateBodySize && ! unit->config.ignoreControlStates;
    // A control state is applied as it is recorded, so that whoever sees it received sees it applied.
    unit->record(header.kind, std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)),
                 applies ? body : nullptr);

    if (! wellFormed)
    {
        unit->event("link <- packet with wrong magic or kind, ignored");
    }
    else if (header.kind == HeartbeatKind && length == kLinkHeaderSize + kHeartbeatBodySize)
    {
        MacBytes mac {};
        std::copy(body, body + mac.size(), mac.begin());
        unit->event("link <- heartbeat " + macToString(mac));
        answerHeartbeat();
    }
    else if (header.kind == StatusRequestKind && length == kLinkHeaderSize)
    {
        unit->event("link <- status request");
        if (unit->config.ignoreStatusRequests)
            unit->event("link: status request not answered (no-status)");
        else
            send(unit->makeStatusReport(), "status report");
    }
    else if (header.kind == ControlStateKind && length == kLinkHeaderSize + kControlStateBodySize)
    {
        unit->event("link <- control state " + describeControlBody(body));
        if (! applies)
            unit->event("link: control state not applied (ignore-control)");
    }
    else
    {
        unit->event("link <- packet kind " + std::to_string(header.kind) + ", " + std::to_string(length) + " bytes, ignored");
    }
    if (wellFormed)
        unit->packetHandled(header.kind);

    if (! closed && ! deaf)
        readHeader();
}

// Sends the reply unless a fault forbids it. After the first reply on this link it plays the
// configured after-first-reply faults, so a client has seen a working link before they begin.
void LinkSession::answerHeartbeat()
{
    if (closed || stalled)
        return;
    const auto& config = unit->config;
    // Measured from the accept, not from the last heartbeat: with a limit of 5 s, a heartbeat at
    // 4.9 s is answered and one at 5 s or later is not.
    if (config.stopHeartbeatRepliesAfter && std::chrono::steady_clock::now() - acceptedAt >= *config.stopHeartbeatRepliesAfter)
    {
        unit->event("link: heartbeat not answered (silent-after)");
        return;
    }
    if (silent)
    {
        unit->event("link: heartbeat not answered (silent)");
        return;
    }

    MacBytes mac = config.mac;
    if (config.wrongMacInHeartbeatReplies)
        mac[5] ^= 0x01;
    auto reply = makeHeartbeatRequest(config.kind, mac); // a reply has the request's layout
    send(std::move(reply), "heartbeat reply " + macToString(mac));
    unit->heartbeatAnswered();

    // The faults below are played once for each link; a client that links again meets them again.
    if (repliedOnce)
        return;
    repliedOnce = true;

    if (const auto badLength = config.badBodyLengthAfterFirstReply)
        sendBadHeader(*badLength);
    if (config.oversizePacketAfterFirstReply)
        sendOversizePacket();
    if (config.unsolicitedStatusAfterFirstReply)
        send(unit->makeStatusReport(), "status report (unsolicited)");
    // Stalling comes after the other packets because send() drops whatever is given to it from
    // then on.
    if (config.stallMidBodyAfterFirstReply)
        stallMidBody();
    if (config.stopReadingAfterFirstReply)
        stopReading();
}

// Builds a control-state header that announces bodyLength, whether or not such a body follows. A
// negative length keeps its bit pattern in the unsigned field: -1 goes out as 0xffffffff.
std::vector<uint8_t> LinkSession::makeHeader(int32_t bodyLength) const
{
    std::vector<uint8_t> header(kLinkHeaderSize);
    LinkHeader fields;
    fields.bodyLength = static_cast<uint32_t>(bodyLength);
    fields.kind = ControlStateKind;
    fields.deviceKind = wireDeviceKind(unit->config.kind);
    fields.writeTo(header.data());
    return header;
}

void LinkSession::stopAnsweringHeartbeats()
{
    silent = true;
    unit->event("link: heartbeats go unanswered from now on");
}

void LinkSession::sendBadHeader(int32_t bodyLength)
{
    send(makeHeader(bodyLength), "header with body length " + std::to_string(bodyLength));
}

void LinkSession::sendOversizePacket()
{
    auto packet = makeHeader(890);
    // The body really is as long as the header says, 12 + 890 = 902 bytes; only its size is
    // unusual.
    packet.resize(kLinkHeaderSize + 890, 0x5a);
    send(std::move(packet), "902-byte packet");
}

void LinkSession::stallMidBody()
{
    auto packet = makeHeader(static_cast<int32_t>(kControlStateBodySize));
    // resize() fills the part of the body that is sent with zeros.
    packet.resize(kLinkHeaderSize + kControlStateBodySize / 2);
    send(std::move(packet), "control state header and " + std::to_string(kControlStateBodySize / 2) + " of its "
                                + std::to_string(kControlStateBodySize) + " body bytes, then nothing more");
    // Set after send(), which would otherwise drop this packet as well. writeNext() does not look
    // at the flag, so packets already queued still go out. Reading goes on.
    stalled = true;
}

// The socket stays open with its data unread, so the client's writes block once the buffers on
// both sides are full. handlePacket() sees the flag and starts no further read.
void LinkSession::stopReading()
{
    deaf = true;
    keepAlive = shared_from_this();
    unit->event("link: stops reading");
}

void LinkSession::send(std::vector<uint8_t> bytes, const std::string& what)
{
    if (closed || stalled)
        return;
    // Only a full-size packet whose label begins with "status report" has its body spelled out.
    // The event is logged when the packet is queued, not when it has been written.
    if (bytes.size() == kLinkHeaderSize + kControlStateBodySize && what.rfind("status report", 0) == 0)
        unit->event("link -> " + what + " " + describeControlBody(bytes.data() + kLinkHeaderSize));
    else
        unit->event("link -> " + what);
    writes.push_back(std::move(bytes));
    writeNext();
}

void LinkSession::writeNext()
{
    // Only one write may be under way, as two at once on a socket could mix their bytes. The
    // packet stays at the front of the queue until its write is done, because the buffer refers to
    // it; adding to the back of a deque does not move it.
    if (writing || writes.empty() || closed)
        return;
    writing = true;
    asio::async_write(socket, asio::buffer(writes.front()), [self = shared_from_this()](const error_code& error, size_t) {
        self->writing = false;
        self->writes.pop_front();
        if (error)
        {
            self->close();
            return;
        }
        self->writeNext();
    });
}
