#include "TxPacketQueue.h"

#include "protocol/LinkProtocol.h"

#include <new>

bool TxPacketQueue::push(std::vector<uint8_t> packet)
{
    if (packet.empty() || packet.size() > kMaxLinkBody)
        return false;
    std::lock_guard<std::mutex> guard(lock);
    if (packets.size() >= capacity)
        return false;
    try
    {
        packets.push_back(std::move(packet));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool TxPacketQueue::popBatch(std::vector<uint8_t>& batch)
{
    batch.clear();
    batch.reserve(kMaxLinkBody);
    std::lock_guard<std::mutex> guard(lock);
    while (! packets.empty() && batch.size() + packets.front().size() <= kMaxLinkBody)
    {
        batch.insert(batch.end(), packets.front().begin(), packets.front().end());
        packets.pop_front();
    }
    return ! batch.empty();
}

size_t TxPacketQueue::size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return packets.size();
}
