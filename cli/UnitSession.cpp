#include "UnitSession.h"

#include "Output.h"

#include "control/ListingRules.h"
#include "discovery/NetworkDiscovery.h"

#include <memory>
#include <optional>

namespace
{
    // The kind's display name and number, as a unit of another kind is reported: "Vantrel HX640 (kind 3)".
    std::string kindName(VexaDeviceTypes kind)
    {
        const auto number = "kind " + std::to_string(static_cast<int>(kind));
        if (kind < 0 || kind >= DeviceTypeMax)
            return number;
        return std::string(deviceTypeTable[static_cast<size_t>(kind)].name) + " (" + number + ")";
    }
}

UnitSession::UnitSession(UnitController& remote, EventLoop& tasks) : controller(remote), loop(tasks)
{
    controller.addListener(this);
}

UnitSession::~UnitSession()
{
    controller.removeListener(this);
}

std::string UnitSession::where() const
{
    return address + (unitId.empty() ? std::string() : " (" + shortDeviceTypeName(record.deviceType()) + ")");
}

void UnitSession::linkChanged(const std::string& id, bool isConnected)
{
    if (id != unitId)
        return;
    // Each told once per change, however often the controller says the link is down while it
    // reconnects.
    const bool nowNotAnswering = controller.isNotAnswering(id);
    const bool nowStands = isConnected || nowNotAnswering;
    const bool lost = linkStands && ! nowStands;
    const bool stopped = ! notAnswering && nowNotAnswering;
    const bool again = notAnswering && isConnected;
    linkStands = nowStands;
    connected = isConnected;
    notAnswering = nowNotAnswering;
    if (watching == nullptr)
        return;
    if (lost && watching->linkLost)
        watching->linkLost();
    if (stopped && watching->notAnswering)
        watching->notAnswering();
    if (again && watching->answersAgain)
        watching->answersAgain();
}

void UnitSession::unitStateChanged(const std::string& id, bool reported)
{
    if (id != unitId || ! reported)
        return;
    ++reports;
    // The controller tells only the reports that change the unit's known state: after a lost
    // link, the first report is told only when the state changed meanwhile.
    if (watching != nullptr && watching->stateChanged)
        watching->stateChanged(*controller.knownState(unitId));
}

void UnitSession::unitsChanged()
{
    const auto* listed = controller.findUnit(unitId);
    if (listed == nullptr || listed->userName() == record.userName())
        return;
    record = *listed;
    if (watching != nullptr && watching->renamed)
        watching->renamed(record);
}

void UnitSession::reach(const std::string& unitAddress)
{
    address = unitAddress;
    using Outcome = UnitController::AddOutcome;
    switch (controller.addUnitAt(address))
    {
        case Outcome::added: break;
        case Outcome::noAnswer:
            throw CommandFailure { exitNoUnit, "no answer from " + address + " on the discovery port" };
        case Outcome::notRvx:
        {
            std::string answer = "its answer holds no unit record";
            for (const auto& answered : controller.getDiscovery().getUnits())
                if (ipToString(answered.ip()) == address)
                    answer = "a unit of another kind answered: " + kindName(answered.deviceType());
            throw CommandFailure { exitNoUnit, address + " is not an RVX16 or RVX24: " + answer };
        }
    }
    for (const auto& listed : controller.units())
        if (ipToString(listed.ip()) == address)
            record = listed;
    unitId = record.deviceId();
}

void UnitSession::awaitLink()
{
    if (! loop.runUntil([this] { return connected; }, linkWait))
        throw CommandFailure { exitLinkNotVerified,
                               "the link to " + where() + " was not verified within "
                                   + std::to_string(linkWait.count() / 1000) + " s" };
}

ControlState UnitSession::awaitReportAfter(size_t reportsSeen, const char* what)
{
    if (! loop.runUntil([this, reportsSeen] { return reports > reportsSeen; }, reportWait))
        throw CommandFailure { exitNotConfirmed, std::string("no status report from ") + where() + " " + what
                                                     + " within " + std::to_string(reportWait.count() / 1000) + " s" };
    return *controller.knownState(unitId);
}

ControlState UnitSession::awaitFirstReport()
{
    // The controller asked for it when the link became verified.
    return awaitReportAfter(0, "after its link was verified");
}

ControlState UnitSession::changeAndConfirm(const UnitCommand& command)
{
    // Shared with the callback, which the controller may keep beyond this call.
    const auto answer = std::make_shared<std::optional<CommandOutcome>>();
    controller.carryOut(unitId, command, [answer](const CommandOutcome& done) { *answer = done; });
    // The state is known by now, so the answer comes at once; the bound covers the controller's
    // own wait for a report all the same.
    if (! loop.runUntil([&] { return answer->has_value(); }, UnitController::stateWait + reportWait))
        throw CommandFailure { exitNotConfirmed, "the change for " + where() + " was neither sent nor refused" };
    const auto outcome = **answer;
    // The command's own checks are made before the link is awaited (Commands.cpp); a refusal of
    // them here is a bad argument all the same.
    if (outcome.refusal != CommandOutcome::Refusal::none)
        throw CommandFailure { exitBadArguments, "the change was not sent: " + outcome.reason };
    if (outcome.change == UnitController::ChangeOutcome::notLinked)
        throw CommandFailure { exitLinkNotVerified, "the link to " + where() + " dropped before the change went out" };
    if (outcome.change == UnitController::ChangeOutcome::notConfirmed)
        throw CommandFailure { exitNotConfirmed, "the change to " + where() + ": "
                                                     + UnitController::describe(outcome.change) };
    // A whole state goes out as it is, for the unit's channels; a change as it was written.
    const auto* whole = std::get_if<UnitCommand::SetState>(&command.kind);
    if (! outcome.isSent() || (! outcome.written && whole == nullptr))
        throw CommandFailure { exitNotConfirmed, std::string("the change was not sent: ")
                                                     + UnitController::describe(outcome.change) };
    const auto sent = outcome.written ? *outcome.written
                                      : whole->state.limitedTo(channelCountForDeviceType(record.deviceType()));

    // The link keeps the order: the unit applies the change before it answers this request.
    const auto seen = reports;
    controller.requestStatus(unitId);
    const auto reported = awaitReportAfter(seen, "after the change");
    if (reported != sent)
        throw CommandFailure { exitNotConfirmed, where() + " reports " + Output::describe(reported) + ", not the "
                                                     + Output::describe(sent) + " sent" };
    return reported;
}

void UnitSession::watch(const WatchEvents& events, const std::function<bool()>& stopped)
{
    watching = &events;
    controller.setWatched(unitId, true);
    // runUntil needs a bound; the watch has none.
    while (! loop.runUntil(stopped, std::chrono::hours(1)))
    {
    }
    controller.setWatched(unitId, false);
    watching = nullptr;
}

std::optional<UnitController::RequestOutcome> UnitSession::awaitRequest(
    const std::function<void(UnitController::RequestDone)>& request)
{
    // Shared with the callback, which a request still running when the wait gives up may call
    // later (while a next step runs the loop).
    const auto answer = std::make_shared<std::optional<UnitController::RequestOutcome>>();
    request([answer](UnitController::RequestOutcome outcome) { *answer = outcome; });
    loop.runUntil([&] { return answer->has_value(); }, requestWait);
    return *answer;
}

void UnitSession::refuseAnotherUnit(const std::optional<UnitController::RequestOutcome>& outcome) const
{
    if (outcome == UnitController::RequestOutcome::anotherUnit)
        throw CommandFailure { exitNoUnit, UnitController::anotherUnitAnswers(address) + ": nothing was sent" };
}

void UnitSession::identify()
{
    const auto outcome = awaitRequest([this](auto done) { controller.identify(unitId, std::move(done)); });
    refuseAnotherUnit(outcome);
    if (outcome != UnitController::RequestOutcome::done)
        throw CommandFailure { exitNoUnit, "the identify request did not reach " + where() };
}

void UnitSession::rename(const std::string& name)
{
    if (ListingRules::textFromNetwork(record.userName()).toStdString() == name)
        return;
    const auto renamed = awaitRequest([this, &name](auto done) { controller.rename(unitId, name, std::move(done)); });
    refuseAnotherUnit(renamed);
    if (const auto* listed = controller.findUnit(unitId))
        record = *listed;
    if (renamed != UnitController::RequestOutcome::done || record.userName() != name)
        throw CommandFailure { exitNotConfirmed, where() + " did not answer with its new name" };
}
