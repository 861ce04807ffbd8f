/*
 * A background thread reads whole IPv4 packets from the raw socket, drops those for other
 * addresses and notes the port and SYN flag of the rest under a mutex. Recording starts in the
 * constructor, so create the object before the traffic it should see.
 */
#pragma once

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Records every TCP segment that the namespace delivers to one local address, whatever its port
// and whether or not anything listens there: a raw socket sees them all. Needs CAP_NET_RAW, which
// the isolated namespaces of the tests have.
class TcpPacketRecorder
{
public:
    struct Segment
    {
        uint16_t destinationPort;
        // Set on a SYN-ACK as well as on the SYN that opens a connection.
        bool syn;
    };

    explicit TcpPacketRecorder(const std::string& watchedAddress)
    {
        if (inet_pton(AF_INET, watchedAddress.c_str(), &watched) != 1)
            throw std::invalid_argument("not an IPv4 address: " + watchedAddress);
        fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_TCP);
        if (fd < 0)
            throw std::runtime_error("no raw socket (CAP_NET_RAW needed)");
        timeval tick { 0, 50 * 1000 }; // lets the reader notice the destructor
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        reader = std::thread([this] { readSegments(); });
    }

    ~TcpPacketRecorder()
    {
        stopping = true;
        // Joined before the close, so the reader never uses a closed descriptor; the wait is about
        // one 50 ms receive timeout at most.
        reader.join();
        ::close(fd);
    }

    TcpPacketRecorder(const TcpPacketRecorder&) = delete;
    TcpPacketRecorder& operator=(const TcpPacketRecorder&) = delete;

    std::vector<Segment> segments() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

private:
    void readSegments()
    {
        std::array<uint8_t, 65536> packet {};
        while (! stopping)
        {
            const auto length = ::recv(fd, packet.data(), packet.size(), 0);
            // A timeout returns -1, which also lands here and leads back to the check of the stop
            // flag. The cast keeps the comparison signed; unsigned, -1 would pass as a huge
            // length.
            if (length < static_cast<ssize_t>(sizeof(iphdr)))
                continue;
            iphdr ip {};
            std::memcpy(&ip, packet.data(), sizeof ip);
            // The field counts 32-bit words: 5 means 20 bytes, and options can raise it to 15, or
            // 60 bytes. The TCP header starts after them.
            const size_t ipHeaderLength = ip.ihl * 4u;
            // Both addresses are in network byte order, so they compare directly. The length check
            // keeps the copy below within the bytes received.
            if (ip.daddr != watched.s_addr || static_cast<size_t>(length) < ipHeaderLength + sizeof(tcphdr))
                continue;
            tcphdr tcp {};
            std::memcpy(&tcp, packet.data() + ipHeaderLength, sizeof tcp);
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back({ ntohs(tcp.dest), tcp.syn != 0 });
        }
    }

    in_addr watched {};
    int fd = -1;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    std::vector<Segment> seen;
    std::thread reader;
};
