/*
 * Checks the link's wire format, the batching of outgoing packets, the decisions made on received
 * bytes and the timing of heartbeats, without opening a connection. A packet is a 12-byte header
 * followed by a body whose length the header states. On the receiving side, nextStepAfterHeader
 * decides whether and how much body to read, and checkReceivedPacket judges a whole packet against
 * the unit's kind, its MAC and whether the link is verified. The helpers build header and body
 * separately, so a test can make the two disagree.
 */
#include "devicelink/UnitLink.h"
#include "protocol/LinkProtocol.h"
#include "devicelink/TxPacketQueue.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Sets the code directly, with no conversion from decibels, so a test can also use it as a
    // serial number for packets.
    ControlState attenuatedBy(uint8_t code)
    {
        ControlState state;
        state.attenuationCode = code;
        return state;
    }

    // bodyLength is signed so that a case can pass -1, which goes out as 0xFFFFFFFF. It is written
    // as given, whatever body is appended later.
    Bytes header(int32_t bodyLength, uint16_t kind, uint16_t deviceKind, uint32_t magic = kLinkMagic)
    {
        Bytes bytes(kLinkHeaderSize);
        LinkHeader h;
        h.bodyLength = static_cast<uint32_t>(bodyLength);
        h.magic = magic;
        h.kind = kind;
        h.deviceKind = deviceKind;
        h.writeTo(bytes.data());
        return bytes;
    }

    Bytes packet(Bytes head, const Bytes& body)
    {
        head.insert(head.end(), body.begin(), body.end());
        return head;
    }

    const MacBytes unitMac { 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e };
}

TEST(LinkFraming, ByteImagesOfEverySentPacket)
{
    EXPECT_EQ(makeStatusRequestPacket(VantrelRVX24),
              (Bytes { 0x00, 0x00, 0x00, 0x00, 0xED, 0xAC, 0xEF, 0x0D, 0x01, 0x00, 0x04, 0x00 }));

    // One set mute byte, 23 zero bytes and the code 0x14 (20) make the 25 bytes, 0x19, that the
    // header announces.
    const auto control = attenuatedBy(20).withMute(1, true);
    Bytes expected { 0x19, 0x00, 0x00, 0x00, 0xED, 0xAC, 0xEF, 0x0D, 0x02, 0x00, 0x02, 0x00, 0x01 };
    expected.insert(expected.end(), 23, 0x00);
    expected.push_back(0x14);
    EXPECT_EQ(makeControlStatePacket(VantrelRVX16, control), expected);

    // The heartbeat body is the unit's MAC, and a reply must carry the same six bytes to count as
    // valid in ReceivedPacketChecks.
    EXPECT_EQ(makeHeartbeatRequest(VantrelRVX24, unitMac),
              (Bytes { 0x06, 0x00, 0x00, 0x00, 0xED, 0xAC, 0xEF, 0x0D, 0x00, 0x00, 0x04, 0x00,
                       0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E }));
}

TEST(LinkFraming, BatchesCarryWholePacketsUpTo896Bytes)
{
    TxPacketQueue queue;
    // 25 control states take 925 bytes, more than one batch holds, so the last must wait for the
    // second batch. Using i as the code makes the order readable from the last byte of each
    // packet.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(queue.push(makeControlStatePacket(VantrelRVX16, attenuatedBy(static_cast<uint8_t>(i)))));
    for (int i = 0; i < 74; ++i)
        ASSERT_TRUE(queue.push(makeStatusRequestPacket(VantrelRVX16)));

    Bytes batch;
    ASSERT_TRUE(queue.popBatch(batch));
    ASSERT_EQ(batch.size(), 24u * 37u); // 888: a 25th control state would pass 896
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(batch[i * 37 + 36], i) << "packets leave in queue order";

    ASSERT_TRUE(queue.popBatch(batch));
    // A 72nd status request would bring the 889 bytes to 901. Of the 74 queued, 3 are left for the
    // next batch.
    ASSERT_EQ(batch.size(), 37u + 71u * 12u); // the 25th, then status requests up to 889 bytes
    EXPECT_EQ(batch[36], 24);

    ASSERT_TRUE(queue.popBatch(batch));
    EXPECT_EQ(batch.size(), 3u * 12u);
    // A pop from the empty queue also clears the argument, so a caller is not left holding the
    // previous batch.
    EXPECT_FALSE(queue.popBatch(batch));
    EXPECT_TRUE(batch.empty());

    for (int i = 0; i < 80; ++i)
        queue.push(makeStatusRequestPacket(VantrelRVX16));
    ASSERT_TRUE(queue.popBatch(batch));
    // A 75th request would make 900 bytes.
    EXPECT_EQ(batch.size(), 74u * 12u); // 888
}

TEST(LinkFraming, TheQueueRefusesWhatCannotLeaveAndWhatIsBeyondItsCapacity)
{
    TxPacketQueue queue;
    // An empty packet and an oversized one are refused on entry and take no slot.
    EXPECT_FALSE(queue.push({}));
    EXPECT_FALSE(queue.push(Bytes(kMaxLinkBody + 1, 0)));
    EXPECT_EQ(queue.size(), 0u);
    for (size_t i = 0; i < TxPacketQueue::capacity; ++i)
        ASSERT_TRUE(queue.push(makeStatusRequestPacket(VantrelRVX24)));
    // Capacity counts packets, not bytes: even a bare 12-byte header is refused once the slots are
    // used up.
    EXPECT_FALSE(queue.push(makeStatusRequestPacket(VantrelRVX24)));
    EXPECT_EQ(queue.size(), TxPacketQueue::capacity);
}

TEST(LinkFraming, HeaderReadDecidesWhatToReadNext)
{
    // body is compared only for ReadBody, and reason only where one is given, so the zeros and
    // nulls in the other rows assert nothing. Reading no bytes at all means trying again, while 11
    // bytes are a broken header. A length of 0 needs no body read, 896 is the largest accepted,
    // and negative lengths fail in the same way as 897.
    struct Case { size_t bytesRead; int32_t bodyLength; HeaderStep::Action action; size_t body; const char* reason; };
    const Case cases[] = {
        { 0, 5, HeaderStep::ReadHeaderAgain, 0, nullptr },
        { 11, 5, HeaderStep::FailLink, 0, "Invalid header size in header read." },
        { 12, 0, HeaderStep::CheckHeaderOnly, 0, nullptr },
        { 12, 1, HeaderStep::ReadBody, 1, nullptr },
        { 12, 890, HeaderStep::ReadBody, 890, nullptr },
        { 12, 896, HeaderStep::ReadBody, 896, nullptr },
        { 12, 897, HeaderStep::FailLink, 0, "Invalid body size in header read." },
        { 12, -1, HeaderStep::FailLink, 0, "Invalid body size in header read." },
        { 12, INT32_MIN, HeaderStep::FailLink, 0, "Invalid body size in header read." },
    };
    for (const auto& c : cases)
    {
        const auto head = header(c.bodyLength, ControlStateKind, VantrelRVX16);
        const auto step = nextStepAfterHeader(head.data(), c.bytesRead);
        EXPECT_EQ(step.action, c.action) << c.bytesRead << " bytes, body " << c.bodyLength;
        if (c.action == HeaderStep::ReadBody)
        {
            EXPECT_EQ(step.bodyLength, c.body);
        }
        if (c.reason != nullptr)
        {
            EXPECT_STREQ(step.reason, c.reason);
        }
    }
}

TEST(LinkFraming, ReceivedPacketChecks)
{
    const Bytes status(25, 0x01);
    Bytes wrongMac(unitMac.begin(), unitMac.end());
    wrongMac[5] ^= 0x01;

    // Data is delivered only when verified is true, while a heartbeat reply is accepted with it
    // still false. The size of the whole packet counts here: 884 + 12 = 896 bytes is delivered,
    // but 890 + 12 = 902 is dropped, although the header step would go on to read a body of 890.
    // The header's length field must also match the bytes that arrived.
    struct Case { const char* what; Bytes bytes; bool verified; PacketVerdict verdict; };
    const Case cases[] = {
        { "status report, verified", packet(header(25, 2, 2), status), true, PacketVerdict::Deliver },
        { "status report, unverified", packet(header(25, 2, 2), status), false, PacketVerdict::Drop },
        { "header-only data packet", header(0, 2, 2), true, PacketVerdict::Deliver },
        { "unknown kind is data", packet(header(3, 77, 2), Bytes(3, 9)), true, PacketVerdict::Deliver },
        { "884-byte body", packet(header(884, 5, 2), Bytes(884, 1)), true, PacketVerdict::Deliver },
        { "890-byte body (902 bytes)", packet(header(890, 5, 2), Bytes(890, 1)), true, PacketVerdict::Drop },
        { "wrong magic", packet(header(25, 2, 2, 0x0DEFACEE), status), true, PacketVerdict::Drop },
        { "other unit kind", packet(header(25, 2, 4), status), true, PacketVerdict::Drop },
        { "length field disagrees", packet(header(24, 2, 2), status), true, PacketVerdict::Drop },
        { "heartbeat reply", packet(header(6, 0, 2), Bytes(unitMac.begin(), unitMac.end())), false, PacketVerdict::ValidHeartbeatReply },
        { "heartbeat reply, one bit off", packet(header(6, 0, 2), wrongMac), false, PacketVerdict::Drop },
        { "heartbeat header only", header(0, 0, 2), true, PacketVerdict::Drop },
        { "heartbeat with 7-byte body", packet(header(7, 0, 2), Bytes(7, 0)), true, PacketVerdict::Drop },
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkReceivedPacket(c.bytes.data(), c.bytes.size(), VantrelRVX16, unitMac, c.verified), c.verdict) << c.what;
}

TEST(LinkFraming, ALinkStartsIdle)
{
    // The context is not run and the link is not started, so this checks the constructed state
    // alone. context is declared first so that it outlives the link built on it.
    boost::asio::io_context context;
    auto worker = std::make_shared<UnitLink>(context, "00:1a:2b:3c:4d:5e", "00:1a:2b:3c:4d:5e", "127.0.0.1", 53005,
                                             VantrelRVX16);
    EXPECT_FALSE(worker->isRunning());
    EXPECT_FALSE(worker->isVerified());
    EXPECT_EQ(worker->queuedPackets(), 0u);
    worker->stop(); // never started: returns at once
    EXPECT_FALSE(worker->isRunning());
}

// Heartbeats fall due on a grid every link shares, never sooner than the interval after a reply
// and never a whole step later; replies within one step share their next heartbeat.
TEST(LinkHeartbeat, TheNextHeartbeatIsTheIntervalLaterOnTheSharedGrid)
{
    using namespace std::chrono;
    // answered is the time since the steady clock's epoch. The grid is counted from that epoch
    // too, which is what lets separate links agree on it.
    struct Case { milliseconds interval; steady_clock::duration answered; };
    const Case cases[] = {
        { milliseconds(1000), seconds(7) },                         // on the grid: exactly the interval
        { milliseconds(1000), seconds(7) + nanoseconds(1) },        // just past it: a whole step on
        { milliseconds(1000), seconds(7) + milliseconds(49) },
        { milliseconds(1000), hours(900) + microseconds(123457) },
        { milliseconds(100), seconds(3) + microseconds(4999) },     // tests' timing: 5 ms steps
        { milliseconds(10), seconds(3) + microseconds(1) },         // a step is never below 1 ms
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval.count() << " ms, answered at "
                                        << c.answered.count() << " ns");
        // The division is in whole milliseconds: 1000 gives 50 and 100 gives 5, but 10 gives 0,
        // which the lower bound raises to 1.
        const auto step = std::max<steady_clock::duration>(c.interval / 20, milliseconds(1));
        const steady_clock::time_point answered(c.answered);
        const auto due = nextHeartbeatDue(answered, c.interval);
        // These three checks leave a single possible answer, since a span one step long with its
        // end excluded holds exactly one grid point. For a reply at 7 s + 1 ns and an interval of
        // 1000 ms, that is 8.05 s.
        EXPECT_GE(due, answered + c.interval);
        EXPECT_LT(due, answered + c.interval + step);
        EXPECT_EQ(due.time_since_epoch() % step, steady_clock::duration::zero());
    }

    // Steps are 50 ms here. Replies at 42.001 s and 42.050 s both lead to 43.05 s, and one at
    // 42.051 s leads to 43.1 s.
    const steady_clock::time_point gridPoint(seconds(42));
    EXPECT_EQ(nextHeartbeatDue(gridPoint + milliseconds(1), milliseconds(1000)),
              nextHeartbeatDue(gridPoint + milliseconds(50), milliseconds(1000)));
    EXPECT_LT(nextHeartbeatDue(gridPoint + milliseconds(50), milliseconds(1000)),
              nextHeartbeatDue(gridPoint + milliseconds(51), milliseconds(1000)));
}
