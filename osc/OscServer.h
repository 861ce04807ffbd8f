#pragma once

#include "OscCommand.h"
#include "OscMessage.h"
#include "OscSettings.h"

#include "base/IoThread.h"
#include "base/ThrottledLog.h"

#include <boost/asio/ip/udp.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The show-control interface's socket: one UDP socket on a thread of its own. It reads each
// datagram through dispatchOscDatagram and hands the commands on; it sends replies and change
// messages to the sender of the last obeyed message (an allowed sender, so never a stranger)
// and to the fixed feedback target.
class OscServer
{
public:
    // Called on the server's thread, once per obeyed command.
    using CommandHandler = std::function<void(OscCommand::Command)>;

    // Opens the socket of `settings` (which must validate) and starts reading; empty, with
    // `error` set to one line, when the socket cannot be had (the port is in use, the address is
    // not the computer's).
    static std::unique_ptr<OscServer> open(const OscSettings& settings, CommandHandler handler, std::string& error);

    // Stops reading and sending; no handler runs once it returns.
    ~OscServer();

    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    // Sends `message` to the last obeyed sender and to the feedback target. Any thread.
    void send(const OscMessage& message);

    uint16_t localPort() const { return port; }

    ThrottledLog& refusalLog() { return refusals; }

private:
    OscServer(const OscSettings& settings, CommandHandler handler);
    void receiveNext();

    const OscSettings settings;
    const CommandHandler handler;
    ThrottledLog refusals;
    IoThread io;
    boost::asio::ip::udp::socket socket;
    std::optional<boost::asio::ip::udp::endpoint> feedbackTarget;
    // Read and written on the server's thread only.
    std::optional<boost::asio::ip::udp::endpoint> lastSender;
    boost::asio::ip::udp::endpoint from;
    std::array<uint8_t, 65536> buffer {};
    uint16_t port = 0;
};
