/*
 * Sends from the caller's thread and receives on a thread of its own, which runs the io_context.
 * One receive is outstanding at a time: its handler decodes the datagram, appends the result to
 * the shared list under the lock and arms the next receive. Tests poll copies of that list.
 */
#pragma once

// A show-control sender for tests: a UDP socket on a given local address that sends messages to
// the program and keeps every message it receives back.

#include "osc/OscMessage.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <array>
#include <mutex>
#include <thread>
#include <vector>

class OscClient
{
public:
    explicit OscClient(const std::string& localAddress = "127.0.0.1")
        : socket(io, boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4(localAddress), 0))
    {
        // Armed before the thread starts: run() returns at once when the io_context has no work.
        receiveNext();
        thread = std::thread([this] { io.run(); });
    }

    ~OscClient()
    {
        // The pending receive would keep run() going for ever, so join() must come after stop().
        io.stop();
        thread.join();
    }

    uint16_t port() const { return socket.local_endpoint().port(); }

    void send(const OscMessage& message, uint16_t toPort, const std::string& toAddress = "127.0.0.1")
    {
        const auto datagram = encodeOscMessage(message);
        sendRaw(datagram, toPort, toAddress);
    }

    void sendRaw(const std::vector<uint8_t>& datagram, uint16_t toPort, const std::string& toAddress = "127.0.0.1")
    {
        socket.send_to(boost::asio::buffer(datagram),
                       boost::asio::ip::udp::endpoint(boost::asio::ip::make_address_v4(toAddress), toPort));
    }

    std::vector<OscMessage> received() const
    {
        std::lock_guard<std::mutex> guard(lock);
        // A copy, so the caller can walk it while more messages arrive.
        return messages;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        messages.clear();
    }

    // The messages received at `address`.
    std::vector<OscMessage> receivedAt(const std::string& address) const
    {
        std::vector<OscMessage> found;
        for (const auto& message : received())
            if (message.address == address)
                found.push_back(message);
        return found;
    }

    bool hasReceived(const OscMessage& message) const
    {
        const auto all = received();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

private:
    void receiveNext()
    {
        socket.async_receive_from(boost::asio::buffer(buffer), from, [this](const boost::system::error_code& error, size_t size) {
            // Without a new receive run() is out of work, and the thread ends.
            if (error)
                return;
            // A datagram that does not decode is dropped and receiving goes on. One that holds
            // several messages adds them under a single lock, so a reader sees all of them or
            // none.
            if (const auto decoded = decodeOscDatagram(buffer.data(), size))
            {
                std::lock_guard<std::mutex> guard(lock);
                messages.insert(messages.end(), decoded->begin(), decoded->end());
            }
            receiveNext();
        });
    }

    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket;
    boost::asio::ip::udp::endpoint from;
    // Larger than the biggest IPv4 UDP payload (65507 bytes), so nothing is cut off. A member,
    // like the sender's endpoint, because both must outlive the asynchronous receive.
    std::array<uint8_t, 65536> buffer {};
    mutable std::mutex lock;
    std::vector<OscMessage> messages;
    std::thread thread;
};
