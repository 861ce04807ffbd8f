#include "TxPacketQueue.h"

TxPacketQueue::TxPacketQueue(Serializer serializer) : serialize(std::move(serializer)) {}

bool TxPacketQueue::popSerialised(std::vector<uint8_t>& batch)
{
    batch.clear();
    batch.reserve(kMaxLinkBody);

    RVXPacketTxItem item {};
    while (queue.peek(item))
    {
        LinkWriteBuffer packet {};
        size_t length = 0;
        if (! serialize(item, packet, length) || length == 0 || length > kMaxLinkBody)
        {
            queue.pop(item);
            continue;
        }

        if (! batch.empty() && batch.size() + length > kMaxLinkBody)
            break; // stays at the head for the next batch

        if (! queue.pop(item))
            break;
        batch.insert(batch.end(), packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length));
    }
    return ! batch.empty();
}
