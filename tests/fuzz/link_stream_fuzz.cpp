// Fuzzes the received-stream path of a device link: the bytes a unit sends are cut into packets
// and checked exactly as a link worker does, without a socket. Built with clang's libFuzzer.
//
// The first input byte picks the link (bit 0: already verified, bit 1: RVX24 instead of RVX16);
// the rest is the byte stream as the unit sent it.

#include "devicelink/DataQueue.h"
#include "devicelink/LinkProtocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const VexaDeviceTypes kind = (data[0] & 2) != 0 ? VantrelRVX24 : VantrelRVX16;
    bool verified = (data[0] & 1) != 0;
    const MacBytes mac { 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e };

    // Exactly the worker's receive buffer, on the heap so that any overrun is caught.
    std::vector<uint8_t> receiveBuffer(kLinkReceiveBufferSize);
    DataQueueStd<LinkRawRxPacket, 4> received("FuzzRxQueue");

    size_t position = 1;
    while (position < size)
    {
        const size_t headerBytes = std::min(kLinkHeaderSize, size - position);
        std::memcpy(receiveBuffer.data(), data + position, headerBytes);
        position += headerBytes;

        const auto step = nextStepAfterHeader(receiveBuffer.data(), headerBytes);
        if (step.action == HeaderStep::FailLink)
            return 0;
        if (step.action == HeaderStep::ReadHeaderAgain)
            continue;

        size_t length = kLinkHeaderSize;
        if (step.action == HeaderStep::ReadBody)
        {
            if (step.bodyLength > receiveBuffer.size() - kLinkHeaderSize)
                __builtin_trap(); // the reader would overrun its buffer
            if (size - position < step.bodyLength)
                return 0; // "Incomplete body received."
            std::memcpy(receiveBuffer.data() + kLinkHeaderSize, data + position, step.bodyLength);
            position += step.bodyLength;
            length += step.bodyLength;
        }

        switch (checkReceivedPacket(receiveBuffer.data(), length, kind, mac, verified))
        {
            case PacketVerdict::Deliver:
            {
                if (! verified || length > kMaxLinkBody)
                    __builtin_trap();
                auto record = makeRawRxPacket(receiveBuffer.data(), length);
                if (record.length != length || std::memcmp(record.data, receiveBuffer.data(), length) != 0)
                    __builtin_trap();
                if (! received.push(record))
                {
                    LinkRawRxPacket oldest {};
                    received.pop(oldest);
                }
                break;
            }
            case PacketVerdict::ValidHeartbeatReply:
                verified = true;
                break;
            case PacketVerdict::Drop:
                break;
        }
    }
    return 0;
}
