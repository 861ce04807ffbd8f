// One discovery exchange against scripted peers on 127.0.0.1. Registered through
// scripts/netns-run, like every networked test.

#include "discovery/UnitExchange.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Result = UnitExchange::Result;

namespace
{
    // An answer that comes "at once" compared with the time-outs below, however loaded the machine.
    constexpr auto atOnce = 1250ms;
    const auto loopback = asio::ip::make_address_v4("127.0.0.1");

    // Accepts one connection on 127.0.0.1 and plays `script` on it, on a thread of its own.
    class ScriptedPeer
    {
    public:
        // Port 0 lets the system pick a free port. The acceptor is already listening when the
        // constructor returns, so endpoint() is valid and a client may connect before the thread
        // reaches accept().
        explicit ScriptedPeer(std::function<void(tcp::socket&)> script) : acceptor(context, tcp::endpoint(loopback, 0))
        {
            // The lambda keeps `this`, and the thread is started last, once the context and the
            // acceptor it uses exist. All calls on them are blocking ones, so nobody runs the
            // context.
            thread = std::thread([this, script = std::move(script)] {
                tcp::socket socket(context);
                boost::system::error_code error;
                acceptor.accept(socket, error);
                if (! error)
                    script(socket);
            });
        }
        // Blocks until the script has returned. A test must therefore connect to each peer it
        // creates, or accept() and this join wait forever. After the join, whatever the script
        // wrote through references can be read without a lock.
        ~ScriptedPeer() { thread.join(); }

        tcp::endpoint endpoint() const { return acceptor.local_endpoint(); }

    private:
        asio::io_context context;
        tcp::acceptor acceptor;
        std::thread thread;
    };

    // Gives an empty vector when the connection ends before `length` bytes have come, so a short
    // request fails the comparison instead of matching in part.
    std::vector<uint8_t> readExactly(tcp::socket& socket, size_t length)
    {
        std::vector<uint8_t> bytes(length);
        boost::system::error_code error;
        asio::read(socket, asio::buffer(bytes), error);
        return error ? std::vector<uint8_t> {} : bytes;
    }

    // Waits until the peer has closed its side (or the connection broke).
    void waitForClose(tcp::socket& socket)
    {
        uint8_t byte = 0;
        boost::system::error_code error;
        // Bytes that still arrive are thrown away; end of stream counts as an error here and ends
        // the loop.
        while (! error)
            socket.read_some(asio::buffer(&byte, 1), error);
    }

    // `took` runs from just before the start is posted to the moment of the report, so it includes
    // the wait for the I/O thread.
    struct Outcome
    {
        Result result;
        std::optional<DiscoveredUnit> record;
        Clock::duration took;
    };

    class UnitExchangeTest : public ::testing::Test
    {
    protected:
        ~UnitExchangeTest() override
        {
            // Without the guard, run() returns once the remaining work is done. The join has to
            // come before the members go, since the handlers use them.
            workGuard.reset();
            ioThread.join();
        }

        std::shared_ptr<UnitExchange> make(tcp::endpoint peer, std::vector<uint8_t> request, bool readsRecord,
                                           std::chrono::milliseconds timeout = 2500ms)
        {
            return std::make_shared<UnitExchange>(context, peer, std::move(request), readsRecord, timeout);
        }

        // Starts `exchange` on the I/O thread and waits for its one report.
        Outcome run(const std::shared_ptr<UnitExchange>& exchange)
        {
            // Shared because a promise cannot be copied, while both nested lambdas need this one.
            auto reported = std::make_shared<std::promise<Outcome>>();
            auto outcome = reported->get_future();
            const auto start = Clock::now();
            asio::post(context, [this, exchange, reported, start] {
                exchange->start([this, reported, start](Result result, const std::optional<DiscoveredUnit>& record) {
                    // Counted before the promise is set, so a test that wakes from get() already
                    // sees this report in `reports`.
                    ++reports;
                    // The record is copied into the outcome. A second report would make set_value
                    // throw, as a promise takes one value only.
                    reported->set_value({ result, record, Clock::now() - start });
                });
            });
            return outcome.get();
        }

        asio::io_context context { 1 };
        // Declared before the thread: without the guard, run() could find no work and return
        // before a test posts anything.
        asio::executor_work_guard<asio::io_context::executor_type> workGuard = asio::make_work_guard(context);
        std::thread ioThread { [this] { context.run(); } };
        std::atomic<int> reports { 0 };
    };

    DiscoveredUnit recordNamed(const std::string& name)
    {
        DiscoveredUnit unit;
        unit.setDeviceType(VantrelRVX16);
        unit.setUserName(name);
        return unit;
    }
}

TEST_F(UnitExchangeTest, ARecordRequestWritesTheRequestAndReadsOneWholeRecord)
{
    const auto request = makeDiscoverRequest();
    std::vector<uint8_t> received;
    const auto record = recordNamed("Stage Left");
    {
        // `received` is written on the peer's thread. The inner scope joins that thread before the
        // comparison below reads it.
        ScriptedPeer peer([&](tcp::socket& socket) {
            received = readExactly(socket, request.size());
            asio::write(socket, asio::buffer(record.bytes));
            // Holds the connection open after the record, so the exchange has to finish on the
            // record's length and not on an end of stream.
            waitForClose(socket);
        });
        const auto outcome = run(make(peer.endpoint(), request, true));
        EXPECT_EQ(outcome.result, Result::replied);
        ASSERT_TRUE(outcome.record.has_value());
        EXPECT_EQ(outcome.record->bytes, record.bytes);
    }
    EXPECT_EQ(received, request);
}

TEST_F(UnitExchangeTest, ARequestWithoutAReplyIsDoneOnceWritten)
{
    const auto request = makeIdentifyRequest(VantrelRVX24);
    std::vector<uint8_t> received;
    {
        ScriptedPeer peer([&](tcp::socket& socket) {
            received = readExactly(socket, request.size());
            waitForClose(socket); // the exchange closes without waiting for anything
        });
        const auto outcome = run(make(peer.endpoint(), request, false));
        EXPECT_EQ(outcome.result, Result::written);
        EXPECT_FALSE(outcome.record.has_value());
        // The time-out is 2500 ms by default, so a result in under 1250 ms cannot come from
        // waiting it out.
        EXPECT_LT(outcome.took, atOnce);
    } // the unit has read what reached it and seen the close
    EXPECT_EQ(received, request);
}

TEST_F(UnitExchangeTest, AShortOrLateReplyIsNoRecord)
{
    const auto request = makeDiscoverRequest();
    const auto record = recordNamed("Short");
    struct Case
    {
        const char* what;
        std::function<void(tcp::socket&)> script;
    };
    const std::vector<Case> cases {
        { "closes after 100 bytes", [&](tcp::socket& socket) {
              readExactly(socket, request.size());
              // The script returns after this write, which destroys the socket and so closes the
              // connection in the middle of the record.
              asio::write(socket, asio::buffer(record.bytes.data(), 100));
          } },
        { "never answers", [&](tcp::socket& socket) {
              readExactly(socket, request.size());
              // Stays connected and silent, so that the 300 ms time-out is what ends the exchange.
              waitForClose(socket);
          } },
        { "closes before reading", [](tcp::socket&) {} },
    };
    for (const auto& c : cases)
    {
        ScriptedPeer peer(c.script);
        // With 300 ms here, the limit checked below is 300 + 1250 = 1550 ms.
        const auto outcome = run(make(peer.endpoint(), request, true, 300ms));
        EXPECT_EQ(outcome.result, Result::failed) << c.what;
        EXPECT_FALSE(outcome.record.has_value()) << c.what;
        EXPECT_LT(outcome.took, 300ms + atOnce) << c.what;
    }
    // The fixture's counter runs across the loop: three cases, one report each, make 3.
    EXPECT_EQ(reports, static_cast<int>(cases.size()));
}

TEST_F(UnitExchangeTest, TheConnectHasADeadlineOfItsOwn)
{
    // A listener that never accepts, with its accept queue filled: further handshakes go unanswered.
    asio::io_context local;
    tcp::acceptor listener(local);
    const tcp::endpoint any(loopback, 0);
    listener.open(any.protocol());
    listener.bind(any);
    // Linux lets the accept queue hold one connection more than the backlog, so 0 leaves room for
    // just the one made below.
    listener.listen(0);
    tcp::socket queued(local);
    bool queuedConnected = false;
    queued.async_connect(listener.local_endpoint(), [&](const boost::system::error_code& error) { queuedConnected = ! error; });
    // Returns when the connect handler has run, as this context has no other work. The system
    // completes the handshake without an accept().
    local.run();
    ASSERT_TRUE(queuedConnected);

    const auto outcome = run(make(listener.local_endpoint(), makeDiscoverRequest(), true, 300ms));
    EXPECT_EQ(outcome.result, Result::failed);
    // The lower bound tells a deadline from a refusal, which would fail at once.
    EXPECT_GE(outcome.took, 300ms);
    EXPECT_LT(outcome.took, 300ms + atOnce);
}

TEST_F(UnitExchangeTest, AStopEndsTheExchangeAtOnceAndItReportsOnce)
{
    // Set once the peer has the whole request, so the stop hits an exchange that is connected and
    // waiting for its reply.
    std::promise<void> requestRead;
    ScriptedPeer peer([&](tcp::socket& socket) {
        readExactly(socket, makeDiscoverRequest().size());
        requestRead.set_value();
        waitForClose(socket);
    });
    auto exchange = make(peer.endpoint(), makeDiscoverRequest(), true);
    // run() is no use here: it blocks until the report, and the stop has to come before that.
    auto reported = std::make_shared<std::promise<Result>>();
    asio::post(context, [this, exchange, reported] {
        exchange->start([this, reported](Result result, const std::optional<DiscoveredUnit>&) {
            ++reports;
            reported->set_value(result);
        });
    });
    requestRead.get_future().wait();
    const auto start = Clock::now();
    // Posted, so that it runs on the same thread as start(). Both stops share one handler, so no
    // other handler of this context runs between them, and the second must not cause another
    // report.
    asio::post(context, [exchange] { exchange->stop(); exchange->stop(); });
    EXPECT_EQ(reported->get_future().get(), Result::failed);
    EXPECT_LT(Clock::now() - start, atOnce);
    // Whatever was still under way has run out by now: nothing reports again.
    std::promise<void> drained;
    asio::post(context, [&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_EQ(reports, 1);
}
