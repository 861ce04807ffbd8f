// The TCP transport against scripted peers on 127.0.0.1. Registered through scripts/netns-run,
// like every networked test.

#include "comms/BoostSocketTCP.h"
#include "comms/GenericCommsBaseError.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;
using aComms::BoostSocketTCP;
using aComms::GenericCommsBaseError;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#if RVX_TEST_COUNTS_FUTURE_ERRORS
// The build links this test with --wrap for the standard library's future-error thrower, so every
// future error raised anywhere in the program's code passes here first. A transport that waits on
// a future it no longer has raises one (the library throws where the standard says the behaviour
// is undefined).
namespace
{
    std::atomic<int> futureErrorsRaised { 0 };
}
extern "C" [[noreturn]] void __real__ZSt20__throw_future_errori(int code);
extern "C" [[noreturn]] void __wrap__ZSt20__throw_future_errori(int code)
{
    ++futureErrorsRaised;
    __real__ZSt20__throw_future_errori(code);
}
#endif

namespace
{
    // An answer that comes "at once" compared with a time-out of 2.5 s, however loaded the machine.
    constexpr auto atOnce = 1250ms;

    // Accepts one connection on 127.0.0.1 and plays `script` on it, on a thread of its own.
    class ScriptedPeer
    {
    public:
        explicit ScriptedPeer(std::function<void(tcp::socket&)> script)
            : acceptor(context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0))
        {
            thread = std::thread([this, script = std::move(script)] {
                tcp::socket socket(context);
                boost::system::error_code error;
                acceptor.accept(socket, error);
                if (! error)
                    script(socket);
            });
        }

        ~ScriptedPeer() { thread.join(); }

        uint16_t port() const { return acceptor.local_endpoint().port(); }

    private:
        asio::io_context context;
        tcp::acceptor acceptor;
        std::thread thread;
    };

    class TransportTest : public ::testing::Test
    {
    protected:
        ~TransportTest() override
        {
            workGuard.reset();
            ioThread.join();
        }

        std::shared_ptr<BoostSocketTCP> makeSocket() { return std::make_shared<BoostSocketTCP>(ioContext, false, "test socket"); }

        std::shared_ptr<BoostSocketTCP> attachedTo(const ScriptedPeer& peer)
        {
            auto socket = makeSocket();
            EXPECT_FALSE(socket->connect(peer.port(), "127.0.0.1"));
            EXPECT_TRUE(socket->waitForAttach(2500));
            return socket;
        }

        // The code of the GenericCommsBaseError that `operation` throws, or -1.
        static int32_t errorCodeOf(const std::function<void()>& operation)
        {
            try
            {
                operation();
            }
            catch (const GenericCommsBaseError& error)
            {
                return error.getCode();
            }
            return -1;
        }

        static uint16_t refusedPort()
        {
            asio::io_context context;
            tcp::acceptor probe(context, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
            return probe.local_endpoint().port(); // closed again when `probe` goes
        }

        asio::io_context ioContext;
        asio::executor_work_guard<asio::io_context::executor_type> workGuard = asio::make_work_guard(ioContext);
        std::thread ioThread { [this] { ioContext.run(); } };
    };
}

TEST_F(TransportTest, UnconnectedTransportRefusesTransfersButNotEmptyOnes)
{
    auto socket = makeSocket();
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(socket->getPort(), 65535);
    EXPECT_EQ(socket->getName(), "test socket");
    EXPECT_EQ(socket->getLocalAddressText(), "not Connected");

    uint8_t byte = 0;
    EXPECT_EQ(socket->readDataWithTimeout(&byte, 0, 100), 0);
    EXPECT_EQ(socket->writeData(&byte, 0), 0);
    EXPECT_EQ(errorCodeOf([&] { socket->readDataWithTimeout(&byte, 1, 100); }), aComms::SocketNotOpen);
    EXPECT_EQ(errorCodeOf([&] { socket->writeDataWithTimeout(&byte, 1, 100); }), aComms::SocketNotOpen);
    EXPECT_EQ(errorCodeOf([&] { socket->readData(&byte, 1); }), aComms::SocketNotOpen);
    EXPECT_EQ(errorCodeOf([&] { socket->writeData(&byte, 1); }), aComms::SocketNotOpen);
}

TEST_F(TransportTest, AttachesAndMovesExactLengthsBothWays)
{
    ScriptedPeer peer([](tcp::socket& socket) {
        std::array<uint8_t, 5> request {};
        asio::read(socket, asio::buffer(request));
        if (std::string(request.begin(), request.end()) != "hello")
            return;
        asio::write(socket, asio::buffer(std::string("hello ")));
        std::this_thread::sleep_for(50ms); // the reply arrives in two pieces
        asio::write(socket, asio::buffer(std::string("world")));
        asio::write(socket, asio::buffer(std::string("again")));
    });

    auto socket = makeSocket();
    EXPECT_FALSE(socket->connect(peer.port(), "127.0.0.1")); // even though the peer accepts at once
    ASSERT_TRUE(socket->waitForAttach(2500));
    EXPECT_TRUE(socket->waitForAttach(0)); // connected: true at once, however often asked
    EXPECT_TRUE(socket->isConnected());
    EXPECT_EQ(socket->getLocalAddressText(), "127.0.0.1");
    EXPECT_EQ(socket->getAddressText(), "127.0.0.1");
    EXPECT_EQ(socket->getPort(), peer.port());

    const std::string hello = "hello";
    EXPECT_EQ(socket->writeData(reinterpret_cast<const uint8_t*>(hello.data()), 5), 5);
    std::array<uint8_t, 11> reply {};
    EXPECT_EQ(socket->readData(reply.data(), 11), 11);
    EXPECT_EQ(std::string(reply.begin(), reply.end()), "hello world");
    std::array<uint8_t, 5> more {};
    EXPECT_EQ(socket->readDataWithTimeout(more.data(), 5, 2500), 5);
    EXPECT_EQ(std::string(more.begin(), more.end()), "again");
}

TEST_F(TransportTest, AttachOutcomeIsFalseForRefusalsAndNamesAndIsTakenOnce)
{
    auto refused = makeSocket();
    EXPECT_FALSE(refused->connect(refusedPort(), "127.0.0.1"));
    EXPECT_FALSE(refused->waitForAttach(2500));
    const auto before = Clock::now();
    EXPECT_FALSE(refused->waitForAttach(2500)); // the outcome was taken: no second wait
    EXPECT_LT(Clock::now() - before, atOnce);
    EXPECT_FALSE(refused->isConnected());

    for (const char* notALiteral : { "localhost", "10.77.0.256", "::g" })
    {
        auto named = makeSocket();
        EXPECT_FALSE(named->connect(51000, notALiteral));
        const auto start = Clock::now();
        EXPECT_FALSE(named->waitForAttach(2500)) << notALiteral;
        EXPECT_LT(Clock::now() - start, atOnce) << notALiteral;
    }
}

#if RVX_TEST_COUNTS_FUTURE_ERRORS
TEST_F(TransportTest, ASecondWaitForAttachAnswersWithoutTouchingTheTakenOutcome)
{
    struct Case
    {
        const char* what;
        bool attaches;
    };
    for (const auto& c : { Case { "refused", false }, Case { "attached", true } })
    {
        std::promise<void> done;
        auto doneSignal = done.get_future().share();
        std::unique_ptr<ScriptedPeer> peer;
        uint16_t port = refusedPort();
        if (c.attaches)
        {
            peer = std::make_unique<ScriptedPeer>([doneSignal](tcp::socket&) { doneSignal.wait(); });
            port = peer->port();
        }

        auto socket = makeSocket();
        socket->connect(port, "127.0.0.1");
        EXPECT_EQ(socket->waitForAttach(2500), c.attaches) << c.what;

        const int raisedBefore = futureErrorsRaised;
        const auto start = Clock::now();
        EXPECT_EQ(socket->waitForAttach(2500), c.attaches) << c.what; // the outcome was taken by the first call
        EXPECT_LT(Clock::now() - start, atOnce) << c.what;
        EXPECT_EQ(futureErrorsRaised - raisedBefore, 0) << c.what << ": waited on a future it no longer had";
        done.set_value();
    }
}
#endif

TEST_F(TransportTest, AttachTimesOutOnAPeerThatNeverCompletesTheHandshakeAndTheAttemptCanBeDropped)
{
    // A listener that never accepts, with its accept queue filled: further handshakes go unanswered.
    asio::io_context context;
    tcp::acceptor listener(context);
    const tcp::endpoint local(asio::ip::make_address_v4("127.0.0.1"), 0);
    listener.open(local.protocol());
    listener.bind(local);
    listener.listen(0);
    const auto port = listener.local_endpoint().port();
    // Fill the accept queue: wait until one handshake has completed (the queue then holds it).
    tcp::socket queued(context);
    bool queuedConnected = false;
    queued.async_connect(tcp::endpoint(local.address(), port), [&](const boost::system::error_code& error) {
        queuedConnected = ! error;
    });
    context.run();
    ASSERT_TRUE(queuedConnected);

    auto pending = makeSocket();
    pending->connect(port, "127.0.0.1");
    const auto start = Clock::now();
    EXPECT_FALSE(pending->waitForAttach(300));
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_LT(Clock::now() - start, 300ms + atOnce);
    EXPECT_FALSE(pending->isConnected());
    // Drops the object with its attempt still pending. Its completion runs before the fixture's
    // I/O thread ends and must find the object gone (a use after free shows under ASan).
    pending.reset();
}

TEST_F(TransportTest, ReadTimeoutClosesTheConnectionAndNeverTouchesTheCallersBufferAfterwards)
{
    std::promise<void> timedOut;
    auto timedOutSignal = timedOut.get_future();
    ScriptedPeer peer([&](tcp::socket& socket) {
        boost::system::error_code ignored;
        asio::write(socket, asio::buffer(std::string("abc")), ignored); // 3 of the 8 bytes
        timedOutSignal.wait();
        asio::write(socket, asio::buffer(std::string("defgh")), ignored); // too late
    });
    auto socket = attachedTo(peer);

    auto buffer = std::make_unique<std::array<uint8_t, 8>>();
    buffer->fill(0xAB);
    const auto start = Clock::now();
    EXPECT_EQ(errorCodeOf([&] { socket->readDataWithTimeout(buffer->data(), 8, 200); }), aComms::ReadTimeout);
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(socket->getLocalAddressText(), "not Connected");
    for (auto byte : *buffer)
        EXPECT_EQ(byte, 0xAB);

    buffer.reset(); // a late write into it would be a use after free (caught under ASan)
    timedOut.set_value();
    std::this_thread::sleep_for(100ms); // bounded wait for a late write that must not come
    EXPECT_EQ(errorCodeOf([&] { uint8_t byte; socket->readDataWithTimeout(&byte, 1, 100); }), aComms::SocketNotOpen);
}

TEST_F(TransportTest, WriteTimeoutClosesTheConnectionAndReleasesTheCallersBuffer)
{
    std::promise<void> finished;
    auto finishedSignal = finished.get_future();
    ScriptedPeer peer([&](tcp::socket&) { finishedSignal.wait(); }); // never reads
    auto socket = attachedTo(peer);

    const int size = 32 * 1024 * 1024; // more than the socket buffers on both sides hold
    auto source = std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(size), 0x5A);
    EXPECT_EQ(errorCodeOf([&] { socket->writeDataWithTimeout(source->data(), size, 200); }), aComms::WriteTimeout);
    EXPECT_FALSE(socket->isConnected());
    source.reset();
    std::this_thread::sleep_for(50ms); // bounded wait for a late read of the freed source that must not come
    finished.set_value();
}

TEST_F(TransportTest, PeerClosingDuringAReadIsSocketClosedError)
{
    for (const bool withTimeout : { false, true })
    {
        ScriptedPeer peer([](tcp::socket& socket) {
            asio::write(socket, asio::buffer(std::string("ab")));
            socket.close();
        });
        auto socket = attachedTo(peer);
        std::array<uint8_t, 8> buffer {};
        const auto code = errorCodeOf([&] {
            if (withTimeout)
                socket->readDataWithTimeout(buffer.data(), 8, 2500);
            else
                socket->readData(buffer.data(), 8);
        });
        EXPECT_EQ(code, aComms::SocketClosedError) << (withTimeout ? "with" : "without") << " time-out";
        EXPECT_FALSE(socket->isConnected());
    }
}

TEST_F(TransportTest, DisconnectClosesTheSocketOnItsStrandEvenWhenTheIoThreadIsLate)
{
    // The peer reports when it sees the connection end.
    std::promise<void> ended;
    auto endedSignal = ended.get_future();
    ScriptedPeer peer([&](tcp::socket& socket) {
        std::array<uint8_t, 16> sink {};
        boost::system::error_code error;
        while (! error)
            socket.read_some(asio::buffer(sink), error);
        ended.set_value();
    });
    auto socket = attachedTo(peer);

    // Keep the I/O thread busy past the read's time-out and its grace, so that the cancelled
    // read's completion is still to run when the caller disconnects. The thread is released
    // through a relaxed flag and then reports, by a handler it posts itself, that it has run
    // everything the socket had queued: nothing the caller does orders its own socket calls
    // before those of the I/O thread, so ThreadSanitizer reports any it made off the strand.
    std::atomic<bool> holdIoThread { true };
    std::promise<void> holding, caughtUp;
    asio::post(ioContext, [&] {
        holding.set_value();
        while (holdIoThread.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(1ms);
        asio::post(ioContext, [&] { caughtUp.set_value(); });
    });
    holding.get_future().wait();
    struct Release
    {
        std::atomic<bool>& flag;
        ~Release() { flag.store(false, std::memory_order_relaxed); }
    } release { holdIoThread };

    uint8_t byte = 0;
    EXPECT_EQ(errorCodeOf([&] { socket->readDataWithTimeout(&byte, 1, 50); }), aComms::ReadTimeout);
    EXPECT_FALSE(socket->isConnected());
    EXPECT_EQ(errorCodeOf([&] { socket->readDataWithTimeout(&byte, 1, 50); }), aComms::SocketNotOpen);
    // The close waits for the strand, which cannot run yet.
    EXPECT_EQ(endedSignal.wait_for(100ms), std::future_status::timeout) << "closed off the socket's strand";

    holdIoThread.store(false, std::memory_order_relaxed);
    ASSERT_EQ(caughtUp.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(endedSignal.wait_for(10s), std::future_status::ready) << "never closed";
}
