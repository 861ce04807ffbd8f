/*
 * Looks up the fixed text of a transport exception by its code. The code itself is the index, so
 * the table must keep the order of GenericCommsErrorCode, with one entry for each value from 0 to
 * 24.
 */
#include "GenericCommsBaseError.h"

#include <array>

namespace aComms
{
    namespace
    {
        // The texts are part of the layer's vocabulary exactly as they have always read, spelling
        // included.
        constexpr std::array<const char*, 25> errorTexts {
            "Unknown Error",
            "No Error",
            "Read: Using Bufferred Fucntion when buffering off",
            "Read: Using None Bufferred Fucntion when buffering on",
            "Write: Using Bufferred Fucntion when buffering off",
            "Write: Using None Bufferred Fucntion when buffering on",
            "RegistryAccessError",
            "UnimplmentedCommand",
            "NotSupported",
            "LinkAlreadyUsed",
            "LinkNotOpened",
            "UnknownFileSystemError",
            "ReadTimeout",
            "WriteTimeout",
            "SocketNotOpen",
            "SocketResetError",
            "SocketClosedError",
            "LinkReadAborted",
            "WrongTagIdent",
            "SerialPackingError",
            "SerialPackingCheckSumFailed",
            "DataTooLargeError",
            "WrongSizedData",
            "DataError",
            "DataClosingDown",
        };
    }

    const char* GenericCommsBaseError::what() const noexcept
    {
        // As unsigned, a negative code becomes a huge index, so one comparison guards both ends:
        // -1 turns into 4294967295 and reads "Unknown Error", while 12 gives "ReadTimeout".
        const auto index = static_cast<uint32_t>(errorCode);
        return index < errorTexts.size() ? errorTexts[index] : errorTexts[UnknownError];
    }
}
