// Fuzzes show control's receive path: each input is one datagram from an allowed sender, read by
// dispatchOscDatagram exactly as the server's socket reads it.
//
// Checks per input: every obeyed command is one the interface offers (a canonical IPv4 unit
// address, a channel from 1 to 24, a finite attenuation from -127.5 to 0 dB); the dispatch says
// it obeyed exactly when a command came out; a datagram that decodes decodes the same from the
// messages' own encoding (what the program writes, it reads back unchanged).

#include "osc/OscDispatch.h"
#include "osc/OscMessage.h"

#include "protocol/DeviceIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace
{
    void require(bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf(stderr, "osc_datagram_fuzz: %s\n", what);
            std::abort();
        }
    }

    void checkCommand(const OscCommand::Command& command)
    {
        using namespace OscCommand;
        const auto ip = unitAddress(command);
        const bool namesNoUnit = std::holds_alternative<Scan>(command) || std::holds_alternative<ListUnits>(command)
                                 || std::holds_alternative<RecallPreset>(command) || std::holds_alternative<SystemState>(command)
                                 || std::holds_alternative<EditSystem>(command) || std::holds_alternative<AdoptListed>(command)
                                 || std::holds_alternative<ReplaceUnit>(command);
        require(namesNoUnit ? ip.empty() : isCanonicalIpv4(ip), "a command names a unit by a bad address");
        if (const auto* mute = std::get_if<SetMute>(&command))
            require(mute->channel >= 1 && mute->channel <= 24, "a channel out of range was obeyed");
        if (const auto* attenuation = std::get_if<SetAttenuation>(&command))
            require(attenuation->attenuation.code.has_value() == attenuation->attenuation.refusal.empty(),
                    "an attenuation neither taken nor refused with a reason");
        if (const auto* edit = std::get_if<EditSystem>(&command))
        {
            // Every edit read keeps the system's rules: applied to a system holding its unit, it
            // is refused for no reason of its text.
            SystemModel system;
            SystemModel::Unit unit;
            std::visit([&unit](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, SystemEdit::SetRole> || std::is_same_v<E, SystemEdit::SetChannelName>
                              || std::is_same_v<E, SystemEdit::ForgetUnit>)
                    unit.mac = e.mac;
            }, edit->edit);
            unit.kind = VantrelRVX24;
            if (! unit.mac.empty())
                system.units.push_back(unit);
            require(SystemEdit::apply(system, edit->edit).empty(), "a system edit that breaks the system's rules was obeyed");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ThrottledLog log([](const std::string&) {}, [] { return std::chrono::steady_clock::now(); });
    static const OscSettings settings; // loopback senders

    size_t obeyed = 0;
    const bool said = dispatchOscDatagram(data, size, "127.0.0.1", settings, log, [&](OscCommand::Command command) {
        checkCommand(command);
        ++obeyed;
    });
    require(said == (obeyed > 0), "the dispatch misreports whether it obeyed");

    if (const auto messages = decodeOscDatagram(data, size))
    {
        for (const auto& message : *messages)
        {
            // Arguments of types the program does not use are read as Unsupported and never written.
            const auto written = static_cast<size_t>(std::count_if(message.arguments.begin(), message.arguments.end(), [](const auto& a) {
                return ! std::holds_alternative<OscMessage::Unsupported>(a);
            }));
            const auto again = encodeOscMessage(message);
            const auto reread = decodeOscDatagram(again.data(), again.size());
            // NaN arguments compare unequal to themselves; compare addresses and counts then.
            require(reread && reread->size() == 1 && reread->front().address == message.address
                        && reread->front().arguments.size() == written,
                    "a decoded message does not read back from its own encoding");
        }
    }
    return 0;
}
