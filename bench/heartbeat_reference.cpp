// heartbeat_reference: what the link protocol itself costs at idle, the reference the idle figures
// of scripts/bench link and app are read against. One thread, one level-triggered epoll set, one
// TCP connection to each unit given, and on each only what a verified idle link must do: its
// heartbeat on the links' own timing (the interval after the last reply, on their shared grid),
// one receive when the socket is readable, the reply checked by the protocol's own code. Nothing
// else: no per-link timer, no status request, no reconnect, no log.
//
//   heartbeat_reference --unit SETTINGS [--unit SETTINGS ...]   (SETTINGS as rvx-unit-sim takes)
//
// Once every unit has answered its first heartbeat it prints "answering N" on stdout. Any failure
// (a connect refused, a link closed, a bad packet, a reply later than the links' reply time-out)
// ends it with one line on stderr and exit code 1: a link that went quiet would cost less and
// flatter the figures read against it. SIGINT or SIGTERM end it. Linux only, as the benchmarks
// are; run it only inside scripts/netns-run.

#include "devicelink/LinkTimings.h"
#include "devicelink/UnitLink.h" // nextHeartbeatDue: the links' heartbeat grid
#include "protocol/LinkProtocol.h"
#include "unitsim/UnitConfig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    struct Link
    {
        std::string ip;
        VexaDeviceTypes kind = VantrelRVX16;
        MacBytes mac {};
        std::vector<uint8_t> heartbeat; // made once by the protocol's encoder
        int socket = -1;
        Clock::time_point due;     // the next heartbeat, or the reply's deadline while awaiting
        bool awaitingReply = false;
        bool answered = false;     // has answered at least once
        std::array<uint8_t, kLinkReceiveBufferSize> received {};
        size_t length = 0;
    };

    [[noreturn]] void fail(const std::string& message)
    {
        std::fprintf(stderr, "heartbeat_reference: %s\n", message.c_str());
        std::exit(1);
    }

    std::string errorText() { return std::strerror(errno); }

    void connectTo(Link& link)
    {
        link.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (link.socket < 0)
            fail("socket: " + errorText());
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(linkPortForDeviceType(link.kind));
        if (inet_pton(AF_INET, link.ip.c_str(), &address.sin_addr) != 1)
            fail("'" + link.ip + "' is not an IPv4 address");
        // Blocking, so the connect is done when it returns; the socket is then non-blocking, as a
        // link's is, with no delay on its small writes.
        if (::connect(link.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            fail("connect to " + link.ip + ": " + errorText());
        const int on = 1;
        ::setsockopt(link.socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int flags = ::fcntl(link.socket, F_GETFL);
        ::fcntl(link.socket, F_SETFL, flags | O_NONBLOCK);
    }

    void sendHeartbeat(Link& link, Clock::time_point now, const LinkTimings& timings)
    {
        const auto sent = ::send(link.socket, link.heartbeat.data(), link.heartbeat.size(), MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(link.heartbeat.size()))
            fail("heartbeat to " + link.ip + " not written: " + (sent < 0 ? errorText() : "short write"));
        link.awaitingReply = true;
        link.due = now + timings.heartbeatReplyTimeout;
    }

    // One receive; every complete packet in the buffer checked. True when the link answered for
    // the first time.
    bool receive(Link& link, const LinkTimings& timings)
    {
        const auto got = ::recv(link.socket, link.received.data() + link.length, link.received.size() - link.length, 0);
        if (got == 0)
            fail("the unit at " + link.ip + " closed its link");
        if (got < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return false;
            fail("receive from " + link.ip + ": " + errorText());
        }
        link.length += static_cast<size_t>(got);

        bool firstAnswer = false;
        size_t taken = 0;
        while (link.length - taken >= kLinkHeaderSize)
        {
            const uint8_t* packet = link.received.data() + taken;
            const auto step = nextStepAfterHeader(packet, kLinkHeaderSize);
            if (step.action == HeaderStep::FailLink)
                fail("bad packet from " + link.ip + ": " + step.reason);
            const size_t size = kLinkHeaderSize + (step.action == HeaderStep::ReadBody ? step.bodyLength : 0);
            if (link.length - taken < size)
                break;
            if (checkReceivedPacket(packet, size, link.kind, link.mac, true) == PacketVerdict::ValidHeartbeatReply
                && link.awaitingReply)
            {
                link.awaitingReply = false;
                link.due = nextHeartbeatDue(Clock::now(), timings.heartbeatInterval);
                firstAnswer = ! link.answered;
                link.answered = true;
            }
            taken += size;
        }
        if (taken > 0)
        {
            std::memmove(link.received.data(), link.received.data() + taken, link.length - taken);
            link.length -= taken;
        }
        return firstAnswer;
    }
}

int main(int argc, char** argv)
{
    std::vector<Link> links;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--unit") != 0 || i + 1 >= argc)
            fail("usage: heartbeat_reference --unit SETTINGS [--unit SETTINGS ...]");
        std::string error;
        const auto config = parseUnitConfig(argv[++i], error);
        if (! config)
            fail("--unit " + std::string(argv[i]) + ": " + error);
        if (linkPortForDeviceType(config->kind) == 0)
            fail("--unit " + std::string(argv[i]) + ": the kind has no link");
        Link link;
        link.ip = config->ip;
        link.kind = config->kind;
        link.mac = config->mac;
        link.heartbeat = makeHeartbeatRequest(link.kind, link.mac);
        links.push_back(std::move(link));
    }
    if (links.empty())
        fail("usage: heartbeat_reference --unit SETTINGS [--unit SETTINGS ...]");

    const LinkTimings timings; // the program's own
    const int events = ::epoll_create1(EPOLL_CLOEXEC);
    if (events < 0)
        fail("epoll_create1: " + errorText());
    for (size_t i = 0; i < links.size(); ++i)
    {
        auto& link = links[i];
        connectTo(link);
        // As a link's: the first heartbeat an interval after the connect, on the grid.
        link.due = nextHeartbeatDue(Clock::now(), timings.heartbeatInterval);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u64 = i;
        if (::epoll_ctl(events, EPOLL_CTL_ADD, link.socket, &event) != 0)
            fail("epoll_ctl: " + errorText());
    }

    size_t answering = 0;
    std::vector<epoll_event> ready(links.size());
    for (;;)
    {
        const auto now = Clock::now();
        auto earliest = Clock::time_point::max();
        for (auto& link : links)
        {
            if (link.due <= now)
            {
                if (link.awaitingReply)
                    fail("the unit at " + link.ip + " did not answer its heartbeat in time");
                sendHeartbeat(link, now, timings);
            }
            earliest = std::min(earliest, link.due);
        }

        // Rounded up to the millisecond, so the wait never ends before the earliest due.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
        const int count = ::epoll_wait(events, ready.data(), static_cast<int>(ready.size()), static_cast<int>(wait));
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            fail("epoll_wait: " + errorText());
        }
        for (int i = 0; i < count; ++i)
            if (receive(links[ready[static_cast<size_t>(i)].data.u64], timings) && ++answering == links.size())
            {
                std::printf("answering %zu\n", answering);
                std::fflush(stdout);
            }
    }
}
