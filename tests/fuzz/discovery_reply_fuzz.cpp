// Fuzzes discovery's reply path as a scan runs it: a discover request, the request
// every probe of a sweep makes, against a unit played by a thread of this process on
// 10.77.0.2:51000. For each input the unit accepts the connection, reads the request, sends the
// input as its reply (any length, any content), ends its side of the stream and waits until
// discovery has closed the connection.
//
// Checks per input: the request is exactly the 12-byte discover request; the request counts as
// answered exactly when the reply holds at least the 123 bytes of a unit record; an answered
// request stores the record's first 123 bytes, with the answering address in place of the
// address the record names, replacing the record of the same MAC in place or appending a new
// one; an unanswered request leaves the list as it was.
//
// Runs only inside scripts/netns-run (10.77.0.2 is local only there).

#include "FuzzPeer.h"

#include "protocol/LinkProtocol.h"
#include "discovery/NetworkDiscovery.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace fuzzpeer;

namespace
{
    // One discover request to `address`, waited for: true when a record came back.
    bool discoverAndWait(NetworkDiscovery& discovery, const std::string& address)
    {
        std::promise<bool> answer;
        auto answered = answer.get_future();
        discovery.probe(address, [&answer](const std::optional<DiscoveredUnit>& record) { answer.set_value(record.has_value()); });
        return answered.get();
    }

    const char* const unitAddress = "10.77.0.2";
    const Ipv4Bytes unitIp { 10, 77, 0, 2 };
    // Past this many records a fresh discovery object takes over, so that the list stays short.
    constexpr size_t recordsKept = 64;

    // The unit: a thread that serves one request per reply handed to it.
    class Unit
    {
    public:
        Unit() : listener(listenOn(context, unitAddress, kDiscoveryPort)), thread([this] { serve(); }) {}

        // Hands `reply` to the unit for the next request.
        void answerNextWith(std::vector<uint8_t> reply)
        {
            std::lock_guard<std::mutex> lock(mutex);
            pendingReply = std::move(reply);
            request.reset();
            changed.notify_all();
        }

        // The request the unit received with the reply, once discovery has closed the connection.
        std::vector<uint8_t> takeRequest()
        {
            std::unique_lock<std::mutex> lock(mutex);
            require(changed.wait_for(lock, stepBound, [this] { return request.has_value(); }), "the unit did not finish its session");
            return *request;
        }

    private:
        void serve()
        {
            for (;;)
            {
                std::vector<uint8_t> reply;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [this] { return pendingReply.has_value(); });
                    reply = std::move(*pendingReply);
                    pendingReply.reset();
                }

                auto session = acceptWithin(listener, "discovery");
                auto received = readExactly(session, kLinkHeaderSize, "discovery");
                writeWhatIsTaken(session, reply);
                boost::system::error_code ignored;
                session.shutdown(tcp::socket::shutdown_send, ignored);
                const auto more = readUntilClosed(session, "discovery");
                received.insert(received.end(), more.begin(), more.end());

                std::lock_guard<std::mutex> lock(mutex);
                request = std::move(received);
                changed.notify_all();
            }
        }

        asio::io_context context;
        tcp::acceptor listener;
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::vector<uint8_t>> pendingReply;
        std::optional<std::vector<uint8_t>> request;
        std::thread thread; // last: it uses everything above
    };

    struct Harness
    {
        Unit unit;
        std::unique_ptr<NetworkDiscovery> discovery = std::make_unique<NetworkDiscovery>();
    };

    Harness& harness()
    {
        // Never destroyed: the run ends with exit() while the unit's thread still waits.
        static Harness* const instance = new Harness;
        return *instance;
    }

    DiscoveredUnit recordFrom(const uint8_t* reply)
    {
        DiscoveredUnit record;
        std::memcpy(record.bytes.data(), reply, record.bytes.size());
        return record;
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
    auto& h = harness();
    if (h.discovery->getUnits().size() >= recordsKept)
        h.discovery = std::make_unique<NetworkDiscovery>();

    const auto before = h.discovery->getUnits();
    h.unit.answerNextWith(std::vector<uint8_t>(data, data + size));
    const bool answered = discoverAndWait(*h.discovery, unitAddress);
    require(h.unit.takeRequest() == makeDiscoverRequest(), "the request was not the 12-byte discover request");
    const auto after = h.discovery->getUnits();

    require(answered == (size >= kDiscoveredUnitSize),
            std::string("a reply of ") + std::to_string(size) + " bytes was " + (answered ? "" : "not ") + "taken for a record");
    if (! answered)
    {
        require(after.size() == before.size()
                    && std::equal(after.begin(), after.end(), before.begin(),
                                  [](const DiscoveredUnit& a, const DiscoveredUnit& b) { return a.bytes == b.bytes; }),
                "an unanswered request changed the list");
        return 0;
    }

    // The record as stored: the reply's bytes, reached at the address that answered.
    auto expected = recordFrom(data);
    expected.setIp(unitIp);
    const auto sameUnit = [&](const DiscoveredUnit& unit) { return unit.isSameUnitAs(expected); };
    const auto known = std::find_if(before.begin(), before.end(), sameUnit);
    const size_t position = known != before.end() ? static_cast<size_t>(known - before.begin()) : before.size();
    require(after.size() == std::max(before.size(), position + 1), "the list did not grow by exactly the new unit");
    require(after[position].bytes == expected.bytes, "the stored record differs from the reply");
    for (size_t i = 0; i < before.size(); ++i)
        require(i == position || after[i].bytes == before[i].bytes, "another unit's record changed");
    return 0;
}
