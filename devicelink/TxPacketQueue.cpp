/*
 * Joins whole packets, front first, into one buffer per write, with every access to the queue
 * under one mutex.
 */
#include "TxPacketQueue.h"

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

bool TxPacketQueue::popBatch(std::vector<uint8_t>& batch, size_t room)
{
    batch.clear();
    batch.reserve(room);
    std::lock_guard<std::mutex> guard(lock);
    // With room for 10 bytes and packets of 6, 3 and 4, the first two leave and the third waits. A
    // front packet that does not fit ends the loop, so nothing overtakes it.
    while (! packets.empty() && batch.size() + packets.front().size() <= room)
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
