/*
 * Drives a bounded first-in, first-out queue through filling, peeking, draining and clearing, then
 * through one producer and one consumer on separate threads. The bound is a template argument and
 * failure is a return value: push answers false when the queue is full, pop and peek when it is
 * empty. Each item carries its number twice, as an int and as a repeated byte, so the tests can
 * spot a wrong order and a damaged copy alike.
 */
#include "devicelink/DataQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace
{
    struct Item
    {
        int value;
        std::array<uint8_t, 32> payload;
    };

    Item makeItem(int value)
    {
        Item item {};
        item.value = value;
        // Only the low byte of value fits, so item 300 is filled with 44.
        item.payload.fill(static_cast<uint8_t>(value));
        return item;
    }
}

TEST(DataQueue, KeepsOrderAndRefusesWhenFull)
{
    DataQueueStd<Item, 4> queue("TestQueue");
    EXPECT_EQ(queue.getName(), "TestQueue");
    EXPECT_TRUE(queue.isEmpty());

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(queue.isFull());
        EXPECT_TRUE(queue.push(makeItem(i)));
    }
    EXPECT_TRUE(queue.isFull());
    EXPECT_FALSE(queue.push(makeItem(99))); // the new item is the one refused
    EXPECT_EQ(queue.size(), 4u);

    Item item {};
    // Peek hands out the oldest item and leaves it queued, so the loop below still starts at 0.
    ASSERT_TRUE(queue.peek(item));
    EXPECT_EQ(item.value, 0);
    EXPECT_EQ(queue.size(), 4u);

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(queue.pop(item));
        EXPECT_EQ(item.value, i);
        EXPECT_EQ(item.payload[31], i);
    }
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.reserved(), 0);
}

TEST(DataQueue, EmptyQueueLeavesArgumentUntouched)
{
    DataQueueStd<Item, 2> queue("Empty");
    Item item = makeItem(7);
    EXPECT_FALSE(queue.pop(item));
    EXPECT_FALSE(queue.peek(item));
    EXPECT_EQ(item.value, 7);
    EXPECT_EQ(item.payload[0], 7);
}

TEST(DataQueue, ClearEmptiesAndAcceptsAgain)
{
    DataQueueStd<Item, 2> queue("Clear");
    queue.push(makeItem(1));
    queue.push(makeItem(2));
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.isFull());
    EXPECT_TRUE(queue.push(makeItem(3)));
}

TEST(DataQueue, LargeBoundRefusesExactlyTheFirstItemPastIt)
{
    DataQueueStd<Item, 32768> queue("CommunicationThreadPacketTxQueue");
    for (int i = 0; i < 32768; ++i)
        ASSERT_TRUE(queue.push(makeItem(i)));
    EXPECT_TRUE(queue.isFull());
    EXPECT_FALSE(queue.push(makeItem(-1)));
    EXPECT_EQ(queue.size(), 32768u);
}

TEST(DataQueue, OneProducerOneConsumerLoseAndReorderNothing)
{
    constexpr int count = 20000;
    DataQueueStd<Item, 64> queue("Threads");

    // A refused push must be retried with the same i; advancing regardless would lose numbers
    // whenever the 64 slots are full.
    std::thread producer([&] {
        for (int i = 0; i < count;)
            if (queue.push(makeItem(i)))
                ++i;
            else
                std::this_thread::yield();
    });

    int expected = 0;
    int mismatches = 0;
    Item item {};
    while (expected < count)
    {
        if (queue.pop(item))
        {
            if (item.value != expected || item.payload[5] != static_cast<uint8_t>(expected))
                ++mismatches;
            ++expected;
        }
        else
        {
            std::this_thread::yield();
        }
    }
    // Joining comes before the final checks and before the queue and the captured locals go out of
    // scope.
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(queue.isEmpty());
}
