#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace aComms
{
    // A named byte-stream connection to one peer. Reads and writes are serialised separately, so
    // one thread may block in a read while another writes; connecting and disconnecting are
    // serialised by a third lock. Failures of a transfer surface as exceptions
    // (GenericCommsBaseError, or the networking library's system error); callers catch
    // std::exception around every use.
    class GenericComms
    {
    public:
        GenericComms() = default;
        virtual ~GenericComms() = default;

        GenericComms(const GenericComms&) = delete;
        GenericComms& operator=(const GenericComms&) = delete;

        // Starts connecting to `address` (numeric literal) on `port`; see the concrete transport
        // for how the outcome is reported.
        virtual bool connect(uint16_t port, std::string address) = 0;
        // Closes the connection; never throws.
        virtual void disconnect() = 0;

        // Block until exactly `length` bytes have moved; return `length`.
        virtual int readData(uint8_t* destination, int length) = 0;
        virtual int writeData(const uint8_t* source, int length) = 0;

        // As above, but give up after `timeoutMs` milliseconds.
        virtual int readDataWithTimeout(uint8_t* destination, int length, int timeoutMs) = 0;
        virtual int writeDataWithTimeout(const uint8_t* source, int length, int timeoutMs) = 0;

        bool isConnected() const noexcept { return connected.load(); }
        std::string getName() const { return name; }
        // The peer's address once attached; before that, the address given to connect.
        std::string getAddressText() const;
        uint16_t getPort() const;

    protected:
        std::string name = "SocketComms";
        std::mutex writeLock;
        std::mutex readLock;
        mutable std::mutex controlLock;
        std::atomic<bool> connected { false };
        std::string addressText; // guarded by controlLock
        uint16_t port = 65535;   // guarded by controlLock
    };

    // Base of transports that move bytes straight between the caller's buffer and the medium,
    // with no receive buffer of their own.
    class GenericCommsUnbuffered : public GenericComms
    {
    };

    inline std::string GenericComms::getAddressText() const
    {
        std::lock_guard<std::mutex> lock(controlLock);
        return addressText;
    }

    inline uint16_t GenericComms::getPort() const
    {
        std::lock_guard<std::mutex> lock(controlLock);
        return port;
    }
}
