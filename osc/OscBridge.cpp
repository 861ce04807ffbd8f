/*
 * Turns received OSC commands into calls on the unit controller, and the controller's
 * notifications into outgoing messages. A command comes from the server's callback through the
 * executor to obey, which picks the handler by type; refusals and failures come back as a return
 * value or through a guarded callback and become error replies. The listener methods compare what
 * the controller now knows with the maps of what was last reported and send only differences.
 * Commands name a unit by its IP address while those maps are keyed by device id, so a unit keeps
 * its entries when its address changes.
 */
#include "OscBridge.h"
#include "OscDispatch.h"

#include "control/ListingRules.h"
#include "presets/PresetActions.h"

namespace
{
    std::string unitPath(const std::string& ip, const std::string& leaf)
    {
        return "/rvx/" + ip + "/" + leaf;
    }
}

std::unique_ptr<OscBridge> OscBridge::start(UnitController& controller, UnitController::Executor executor,
                                            const OscSettings& settings, std::string& error, PresetStore presets,
                                            std::optional<SystemAccess> system)
{
    std::unique_ptr<OscBridge> bridge(new OscBridge(controller, std::move(executor), std::move(presets)));
    const auto weak = bridge->alive.weak();
    const auto run = bridge->executor;
    // The callback holds a weak token and its own copy of the executor, not the bridge, so a
    // command still queued when the bridge is destroyed touches nothing of it.
    bridge->server = OscServer::open(settings, [weak, run](OscCommand::Command command) {
        run(weak.guard<>([command = std::move(command)](OscBridge& self) { self.obey(command); }));
    }, error);
    // Returning here destroys the bridge, whose destructor takes back the listener registration
    // made by the constructor; it must therefore cope with a null server.
    if (bridge->server == nullptr)
        return nullptr;
    // Made only once the server is open, because it is given a reference to it.
    if (system)
        bridge->systemMessages = std::make_unique<OscSystem>(*system, *bridge->server);
    return bridge;
}

OscBridge::OscBridge(UnitController& remote, UnitController::Executor ownerExecutor, PresetStore store)
    : controller(remote), executor(std::move(ownerExecutor)), presets(std::move(store))
{
    // What is known already counts as reported: only later changes go out.
    for (const auto& unit : controller.units())
    {
        const auto id = unit.deviceId();
        // A unit whose state is not known yet gets no entry, so its first unitStateChanged sends
        // every channel and the attenuation.
        if (const auto state = controller.knownState(id))
            reported[id] = *state;
        reportedLinks[id] = { ipToString(unit.ip()), controller.isConnected(id) };
        reportedNames[id] = ListingRules::textFromNetwork(unit.userName()).toStdString();
    }
    // Registered last, so that no notification is compared with half-filled maps.
    controller.addListener(this);
}

OscBridge::~OscBridge()
{
    // Goes before the server it was given a reference to.
    systemMessages.reset();
    controller.removeListener(this);
    server.reset(); // no command arrives any more
    alive.end();    // and none already handed over runs
}

// Compares text, so `ip` must be spelled as ipToString writes it. The pointer leads into the
// controller's list: use it at once and do not keep it across anything that may change that list.
const DiscoveredUnit* OscBridge::unitAt(const std::string& ip) const
{
    for (const auto& unit : controller.units())
        if (ipToString(unit.ip()) == ip)
            return &unit;
    return nullptr;
}

// ---- commands ----

void OscBridge::obey(const OscCommand::Command& command)
{
    using namespace OscCommand;
    // System commands must be taken out here: the visit below has no final else, so a command type
    // without a branch is dropped silently.
    if (OscSystem::isSystemCommand(command))
    {
        if (systemMessages == nullptr || ! systemMessages->obey(command))
            sendError({}, OscSystem::noSystem);
        return;
    }
    std::visit([this](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        // The branches need `if constexpr`: the command types have different fields, and a plain
        // `if` would have to compile c.channel for a Scan too.
        if constexpr (std::is_same_v<T, SetMute>)
            commandUnit(c.ip, UnitCommand::mute(c.channel, c.muted));
        else if constexpr (std::is_same_v<T, SetAllMuted>)
            commandUnit(c.ip, UnitCommand::muteAll(c.muted));
        else if constexpr (std::is_same_v<T, SetAttenuation>)
            commandUnit(c.ip, UnitCommand::attenuation(c.attenuation));
        else if constexpr (std::is_same_v<T, Identify>)
            requestForUnit(c.ip, true);
        else if constexpr (std::is_same_v<T, Refresh>)
            requestForUnit(c.ip, false);
        else if constexpr (std::is_same_v<T, Scan>)
        {
            if (! controller.scan())
                sendError({}, UnitController::scanRunning);
        }
        else if constexpr (std::is_same_v<T, RecallPreset>)
            recallPreset(c.name);
        else if constexpr (std::is_same_v<T, ListUnits>)
            sendUnits();
    }, command);
}

void OscBridge::recallPreset(const std::string& name)
{
    // Without a system the recall gets a null model.
    const auto recalled = PresetActions::recallNamed(presets, name, controller, "over OSC",
                                                     systemMessages != nullptr ? &systemMessages->model() : nullptr);
    if (! recalled.error.empty())
    {
        sendError({}, recalled.error);
        return;
    }
    server->send({ "/rvx/preset/recalled", { name, int32_t(recalled.sent) } });
}

void OscBridge::commandUnit(const std::string& ip, const UnitCommand& command)
{
    // The callback further down keeps `ip` by value, so a refusal is answered at the address the
    // sender used, even if the outcome arrives later.
    const auto* unit = unitAt(ip);
    // An address no unit is listed at names no unit: the controller refuses it (notListed), after
    // the command's value.
    controller.carryOut(unit != nullptr ? unit->deviceId() : std::string(), command,
                        alive.guard<const CommandOutcome&>([ip](OscBridge& self, const CommandOutcome& outcome) {
                            self.tellOutcome(ip, outcome);
                        }));
}

// Looks at the refusal first; only when there is none does the change's own outcome count. A
// change that was sent gets no reply here, since its effect goes out through unitStateChanged.
void OscBridge::tellOutcome(const std::string& ip, const CommandOutcome& outcome)
{
    using Refusal = CommandOutcome::Refusal;
    switch (outcome.refusal)
    {
        case Refusal::badValue:
            logOscRefusal(server->refusalLog(), OscCommand::Refusal::outOfRange, "attenuation of " + ip + ": " + outcome.reason);
            sendError(ip, "attenuation not changed: " + outcome.reason);
            return;
        case Refusal::badChannel: // logged only
            logOscRefusal(server->refusalLog(), OscCommand::Refusal::outOfRange,
                          "channel " + std::to_string(outcome.channel) + " of " + ip);
            return;
        case Refusal::none:
            break;
    }
    if (outcome.change == ChangeOutcome::sent)
        return;
    // No return here: an unlisted address is both logged and answered with the error below.
    if (outcome.change == ChangeOutcome::notListed)
        logOscRefusal(server->refusalLog(), OscCommand::Refusal::unitNotListed, ip);
    sendError(ip, UnitController::describe(outcome.change));
}

// An identify reports its outcome later, through the guarded callback; a status request is
// accepted or refused at once. Success is silent in both cases.
void OscBridge::requestForUnit(const std::string& ip, bool identify)
{
    using Outcome = UnitController::ChangeOutcome;
    const auto* unit = unitAt(ip);
    if (unit == nullptr)
    {
        logOscRefusal(server->refusalLog(), OscCommand::Refusal::unitNotListed, ip);
        sendError(ip, UnitController::describe(Outcome::notListed));
        return;
    }
    const auto id = unit->deviceId();
    if (identify)
    {
        controller.identify(id, alive.guard<RequestOutcome>([ip](OscBridge& self, RequestOutcome outcome) {
            if (outcome != RequestOutcome::done)
                self.sendError(ip, UnitController::describe(outcome, ip));
        }));
        return;
    }
    if (const auto asked = controller.requestStatus(id); asked != Outcome::sent)
        sendError(ip, UnitController::describe(asked));
}

// With no unit listed, nothing is sent at all.
void OscBridge::sendUnits()
{
    for (const auto& unit : controller.units())
    {
        OscMessage message { "/rvx/unit", {} };
        message.arguments.emplace_back(ipToString(unit.ip()));
        message.arguments.emplace_back(shortDeviceTypeName(unit.deviceType()));
        message.arguments.emplace_back(ListingRules::textFromNetwork(unit.userName()).toStdString());
        message.arguments.emplace_back(int32_t(controller.isConnected(unit.deviceId()) ? 1 : 0));
        server->send(message);
    }
}

void OscBridge::sendError(const std::string& ip, const std::string& text)
{
    server->send({ ip.empty() ? std::string("/rvx/error") : unitPath(ip, "error"), { text } });
}

// ---- what changed ----

void OscBridge::reportLink(const DiscoveredUnit& unit, bool connected)
{
    // A unit without an entry gets one with an empty address here, which differs from its real
    // address, so its first report goes out even when it is not connected. The same link state at
    // a new address is sent again too.
    auto& last = reportedLinks[unit.deviceId()];
    const auto ip = ipToString(unit.ip());
    if (last.connected == connected && last.ip == ip)
        return;
    last = { ip, connected };
    server->send({ unitPath(ip, "link"), { int32_t(connected ? 1 : 0) } });
}

void OscBridge::linkChanged(const std::string& unitId, bool connected)
{
    // A unit no longer listed is passed over; unitLeft sends its closing link message.
    if (const auto* unit = controller.findUnit(unitId))
        reportLink(*unit, connected);
}

void OscBridge::unitStateChanged(const std::string& unitId, bool)
{
    const auto* unit = controller.findUnit(unitId);
    const auto state = controller.knownState(unitId);
    if (unit == nullptr || ! state)
        return;
    const auto ip = ipToString(unit->ip());
    const auto previous = reported.find(unitId);
    const bool first = previous == reported.end();
    // Channels count from 1. If only channel 2 of a known unit flipped, the single message sent is
    // "mute/2".
    for (int channel = 1; channel <= channelCountForDeviceType(unit->deviceType()); ++channel)
        if (first || previous->second.isMuted(channel) != state->isMuted(channel))
            server->send({ unitPath(ip, "mute/" + std::to_string(channel)), { int32_t(state->isMuted(channel) ? 1 : 0) } });
    // The codes are compared, but the value sent is in dB.
    if (first || previous->second.attenuationCode != state->attenuationCode)
        server->send({ unitPath(ip, "attenuation"), { static_cast<float>(state->attenuationDb()) } });
    // Stored only after the comparisons: `previous` points at this same entry, and updating it
    // earlier would hide every change.
    reported[unitId] = *state;
}

void OscBridge::unitsChanged()
{
    // A unit seen for the first time is told by /rvx/units; a name that changes goes out.
    for (const auto& unit : controller.units())
    {
        const auto name = ListingRules::textFromNetwork(unit.userName()).toStdString();
        // emplace leaves an existing entry untouched and returns it, so `entry` still holds the
        // old name: "Hall" against a new "Stage" is stored and sent, while an equal name is
        // skipped.
        const auto [entry, first] = reportedNames.emplace(unit.deviceId(), name);
        if (first || entry->second == name)
            continue;
        entry->second = name;
        server->send({ unitPath(ipToString(unit.ip()), "name"), { name } });
    }
}

void OscBridge::scanFinished()
{
    unitsChanged(); // the scan's records may carry new names
}

void OscBridge::unitLeft(const DiscoveredUnit& unit)
{
    // It starts afresh when it comes back.
    const auto id = unit.deviceId();
    reportedNames.erase(id);
    reported.erase(id);
    const auto link = reportedLinks.find(id);
    if (link == reportedLinks.end())
        return;
    // Uses the address of the last link report, so the 0 reaches the same path on which the 1 was
    // sent. The entry is erased afterwards because `link` is still read here.
    if (link->second.connected) // its link was stopped with it
        server->send({ unitPath(link->second.ip, "link"), { int32_t(0) } });
    reportedLinks.erase(link);
}
