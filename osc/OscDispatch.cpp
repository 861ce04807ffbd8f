/*
 * Takes a datagram through checks of its sender, its format and each message in it, and hands the
 * resulting commands to `obey` in the order they were decoded. The first two checks refuse the
 * datagram as a whole, the third only the message concerned.
 */
#include "OscDispatch.h"

#include "base/AppLog.h"

namespace
{
    // A log entry must stay one line and short, whatever bytes the sender put into an address.
    std::string printable(const std::string& text)
    {
        return AppLog::oneLine(text.substr(0, 80));
    }
}

void logOscRefusal(ThrottledLog& log, OscCommand::Refusal refusal, const std::string& detail)
{
    const std::string kind = OscCommand::describe(refusal);
    // The kind alone is the throttling key, so a stream of differing addresses does not get past
    // the limit.
    log.log(kind, "OSC message ignored (" + kind + "): " + printable(detail)
                      + " (further messages ignored for this reason are not logged for a minute)");
}

bool dispatchOscDatagram(const uint8_t* data, size_t size, const std::string& senderIp, const OscSettings& settings,
                         ThrottledLog& log, const std::function<void(OscCommand::Command)>& obey)
{
    using OscCommand::Refusal;
    // Comes before decoding, so that bytes from other senders are not parsed.
    if (! settings.allows(senderIp))
    {
        logOscRefusal(log, Refusal::senderNotAllowed, "from " + senderIp);
        return false;
    }
    const auto messages = decodeOscDatagram(data, size);
    if (! messages)
    {
        logOscRefusal(log, Refusal::malformedDatagram, std::to_string(size) + " bytes from " + senderIp);
        return false;
    }
    bool obeyed = false;
    for (const auto& message : *messages)
    {
        auto reading = OscCommand::read(message);
        if (! reading.command)
        {
            logOscRefusal(log, reading.refusal, message.address + " from " + senderIp);
            continue;
        }
        obey(std::move(*reading.command));
        // One command is enough: a bundle of three messages with one unknown address still returns
        // true.
        obeyed = true;
    }
    return obeyed;
}
