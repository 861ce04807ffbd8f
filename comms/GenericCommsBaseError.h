#pragma once

#include <cstdint>
#include <exception>

namespace aComms
{
    // The transport layer's numbered error codes. The transports of this program raise only
    // ReadTimeout, WriteTimeout, SocketNotOpen, SocketClosedError and WrongSizedData; the others
    // complete the layer's vocabulary.
    enum GenericCommsErrorCode : int32_t
    {
        UnknownError = 0,
        NoError = 1,
        ReadBufferedWhenUnbuffered = 2,
        ReadUnbufferedWhenBuffered = 3,
        WriteBufferedWhenUnbuffered = 4,
        WriteUnbufferedWhenBuffered = 5,
        RegistryAccessError = 6,
        UnimplmentedCommand = 7,
        NotSupported = 8,
        LinkAlreadyUsed = 9,
        LinkNotOpened = 10,
        UnknownFileSystemError = 11,
        ReadTimeout = 12,
        WriteTimeout = 13,
        SocketNotOpen = 14,
        SocketResetError = 15,
        SocketClosedError = 16,
        LinkReadAborted = 17,
        WrongTagIdent = 18,
        SerialPackingError = 19,
        SerialPackingCheckSumFailed = 20,
        DataTooLargeError = 21,
        WrongSizedData = 22,
        DataError = 23,
        DataClosingDown = 24
    };

    // The exception of the transport layer: an error code and its fixed text. Any code is
    // accepted; codes outside the table read as "Unknown Error".
    class GenericCommsBaseError : public std::exception
    {
    public:
        explicit GenericCommsBaseError(int32_t code) noexcept : errorCode(code) {}

        int32_t getCode() const noexcept { return errorCode; }
        const char* what() const noexcept override;

    private:
        int32_t errorCode;
    };
}
