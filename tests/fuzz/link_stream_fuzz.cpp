// Fuzzes a device link's receive path as the program runs it. A real link worker
// (UnitLink, on an I/O thread of its own) connects to a listener in this process that
// plays the unit: for each input the unit sends the input's bytes on the worker's connection,
// ends its side of the stream and waits until the worker has closed the connection. A stream
// always ends in a link failure (a bad header, or the end of the stream: the reader has no other
// way back to a packet boundary), so the worker reconnects, and the unit accepts that connection
// for the next input; a worker that does not reconnect is a failure.
//
// Input: the first byte picks the link (bit 1: an RVX24 worker, else an RVX16) and whether the
// unit first sends a valid heartbeat reply (bit 0), which verifies the link so that data packets
// are delivered; the rest is the byte stream as the unit sends it.
//
// Checks per input, against a model of the framing rules written here independently of the
// worker's code: exactly the well-formed data packets of a verified link are delivered, in order,
// and those that are control states of the link's kind reach the state callback, decoded (by the
// protocol's one decoder); the link is reported verified exactly when a valid heartbeat reply
// arrived; every lost link is reported once.
//
// The worker connects to 10.77.0.3 on its kind's link port: run only inside scripts/netns-run.

#include "FuzzPeer.h"

#include "devicelink/UnitLink.h"

#include <boost/asio/executor_work_guard.hpp>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace fuzzpeer;

namespace
{
    const char* const unitAddress = "10.77.0.3";
    const MacBytes unitMac { 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e };

    struct Expected
    {
        std::vector<std::vector<uint8_t>> delivered;
        bool verified = false;
    };

    // The framing rules, restated: 12-byte headers, a signed body length of 0 to 896 or the link
    // fails, packets above 896 bytes dropped, magic and device kind checked, kind 0 is a heartbeat
    // reply (18 bytes carrying the unit's MAC verifies the link), any other kind is data,
    // delivered only once the link is verified. The stream ends the link wherever it ends.
    Expected expectedFrom(const std::vector<uint8_t>& stream, VexaDeviceTypes kind)
    {
        Expected expected;
        size_t position = 0;
        while (stream.size() - position >= 12)
        {
            const uint8_t* packet = stream.data() + position;
            const auto bodyLength = static_cast<int32_t>(readLe32(packet));
            if (bodyLength < 0 || bodyLength > 896)
                break; // "Invalid body size in header read."
            const auto length = 12 + static_cast<size_t>(bodyLength);
            if (stream.size() - position < length)
                break; // the stream ends inside the body
            position += length;

            if (length > 896 || readLe32(packet + 4) != 0x0DEFACED
                || readLe16(packet + 10) != (static_cast<uint32_t>(kind) & 0xffffu))
                continue;
            if (readLe16(packet + 8) != 0)
            {
                if (expected.verified)
                    expected.delivered.emplace_back(packet, packet + length);
            }
            else if (length == 18 && std::memcmp(packet + 12, unitMac.data(), 6) == 0)
            {
                expected.verified = true;
            }
        }
        return expected;
    }

    std::vector<uint8_t> validHeartbeatReply(VexaDeviceTypes kind)
    {
        const auto wireKind = static_cast<uint8_t>(static_cast<uint32_t>(kind) & 0xff);
        std::vector<uint8_t> reply { 6, 0, 0, 0, 0xED, 0xAC, 0xEF, 0x0D, 0, 0, wireKind, 0 };
        reply.insert(reply.end(), unitMac.begin(), unitMac.end());
        return reply;
    }

    // One worker of one kind and the listener of the unit it links to. The unit accepts the
    // worker's next connection as soon as the previous one has closed.
    class Link
    {
    public:
        Link(asio::io_context& context, VexaDeviceTypes linkKind)
            : kind(linkKind), id(macToString(unitMac)),
              listener(listenOn(context, unitAddress, linkPortForDeviceType(linkKind))),
              worker(std::make_shared<UnitLink>(context, id, macToString(unitMac), unitAddress,
                                                linkPortForDeviceType(linkKind), linkKind))
        {
            worker->setStateReportCallback([this](VexaDeviceTypes from, const std::string& fromId, const ControlState& state) {
                require(from == kind && fromId == id, "a state reported for another unit");
                std::lock_guard<std::mutex> lock(mutex);
                delivered.push_back(state);
            });
            worker->setLinkStatusCallback([this](VexaDeviceTypes from, const std::string& fromId, bool connected) {
                require(from == kind && fromId == id, "a status reported for another unit");
                std::lock_guard<std::mutex> lock(mutex);
                ++(connected ? verifiedReports : lostReports);
            });
            worker->start();
            acceptNext();
        }

        void play(const std::vector<uint8_t>& stream)
        {
            // A link left idle this long may soon be dropped by the worker for its unanswered
            // heartbeats (after about 13 s): end it with an empty stream and take a fresh one.
            if (std::chrono::steady_clock::now() - acceptedAt > std::chrono::seconds(2))
                serve({});
            serve(stream);
        }

    private:
        void serve(const std::vector<uint8_t>& stream)
        {
            writeWhatIsTaken(*unit, stream);
            boost::system::error_code ignored;
            unit->shutdown(tcp::socket::shutdown_send, ignored);
            // The worker closes only after it has handled every packet it read.
            readUntilClosed(*unit, "the link worker");
            check(expectedFrom(stream, kind));
            acceptNext();
        }

        // The worker reconnects after every failed link, and reports the loss before it does.
        void acceptNext()
        {
            const auto who = "the link worker (links ended: " + std::to_string(linksEnded) + ")";
            unit.emplace(acceptWithin(listener, who.c_str()));
            acceptedAt = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> lock(mutex);
            require(lostReports == linksEnded, "lost links reported " + std::to_string(lostReports) + " times for "
                                                   + std::to_string(linksEnded) + " links");
            delivered.clear();
            verifiedReports = 0;
        }

        void check(const Expected& expected)
        {
            ++linksEnded;
            std::vector<ControlState> reported;
            size_t verified = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                reported = delivered;
                verified = verifiedReports;
            }
            require(verified == (expected.verified ? 1u : 0u), "verified reported " + std::to_string(verified)
                                                                   + " times, expected " + (expected.verified ? "once" : "never"));
            // Every delivered data packet that is a control state of the link's kind is reported,
            // decoded, in order; any other is dropped.
            std::vector<ControlState> states;
            for (const auto& bytes : expected.delivered)
                if (const auto state = readControlStatePacket(bytes.data(), bytes.size(), kind))
                    states.push_back(*state);
            require(reported == states, "reported " + std::to_string(reported.size()) + " states, expected "
                                            + std::to_string(states.size()) + " (or other states)");
        }

        const VexaDeviceTypes kind;
        const std::string id;
        tcp::acceptor listener;
        const std::shared_ptr<UnitLink> worker;
        std::optional<tcp::socket> unit; // the worker's current connection, as the unit sees it
        std::chrono::steady_clock::time_point acceptedAt;
        size_t linksEnded = 0;

        std::mutex mutex; // the callbacks run on the worker's I/O thread
        std::vector<ControlState> delivered; // the states reported
        size_t verifiedReports = 0;
        size_t lostReports = 0;
    };

    // The worker's I/O thread and the two links, for the whole run (never destroyed: the run
    // ends with exit(), while the worker still runs).
    struct Harness
    {
        asio::io_context context;
        asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
        std::thread ioThread { [this] { context.run(); } };
        Link rvx16 { context, VantrelRVX16 };
        Link rvx24 { context, VantrelRVX24 };
    };

    Harness& harness()
    {
        static Harness* const instance = new Harness;
        return *instance;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    useOwnHome();
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return -1; // not kept in the corpus
    const bool rvx24 = (data[0] & 2) != 0;
    const bool verifiedFirst = (data[0] & 1) != 0;
    const VexaDeviceTypes kind = rvx24 ? VantrelRVX24 : VantrelRVX16;

    std::vector<uint8_t> stream;
    if (verifiedFirst)
        stream = validHeartbeatReply(kind);
    stream.insert(stream.end(), data + 1, data + size);

    (rvx24 ? harness().rvx24 : harness().rvx16).play(stream);
    return 0;
}
