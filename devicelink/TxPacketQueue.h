#pragma once

#include "protocol/LinkProtocol.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// A link's outgoing packets, oldest first, and the write batches they leave in. Any thread may
// push; one (the link's strand) takes batches.
class TxPacketQueue
{
public:
    static constexpr size_t capacity = 32768;

    // False (and the packet dropped) when the queue is full or the packet is empty or longer than
    // a batch may be.
    bool push(std::vector<uint8_t> packet);

    // Fills `batch` with whole packets in queue order, at most `room` bytes in all. True when the
    // batch holds at least one packet.
    bool popBatch(std::vector<uint8_t>& batch, size_t room = kMaxLinkBody);

    size_t size() const;

private:
    mutable std::mutex lock;
    std::deque<std::vector<uint8_t>> packets;
};
