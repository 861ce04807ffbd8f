#pragma once

#include "DataQueue.h"
#include "protocol/LinkProtocol.h"

#include <functional>
#include <vector>

// A link's outgoing items and how they become write batches.
class TxPacketQueue
{
public:
    static constexpr size_t capacity = 32768;
    using Serializer = std::function<bool(const RVXPacketTxItem&, LinkWriteBuffer&, size_t&)>;

    explicit TxPacketQueue(Serializer serializer);

    bool push(const RVXPacketTxItem& item) { return queue.push(item); }

    // Fills `batch` with whole packets in queue order, at most kMaxLinkBody bytes in all; items
    // that do not serialise are dropped. True when the batch holds at least one packet.
    bool popSerialised(std::vector<uint8_t>& batch);

    size_t size() { return queue.size(); }
    std::string getName() { return queue.getName(); }

private:
    DataQueueStd<RVXPacketTxItem, capacity> queue { "CommunicationThreadPacketTxQueue" };
    Serializer serialize;
};
