/*
 * Carries messages between browser pages and the unit controller. Events from the web server's I/O
 * thread become tasks on the controller's executor, where each connection has a Page entry. A
 * page's text is parsed, login and resume go to the access gate, and other commands are obeyed
 * once the page is admitted. In the other direction, listener callbacks from the controller and
 * the supervisor become messages to admitted pages, compared with what was last sent so that
 * unchanged text is mostly not repeated. The page map, watch counts and last-sent texts have no
 * lock, so they must be touched on the controller's thread alone.
 */
#include "WebRemote.h"

#include "SessionFile.h"

#include <algorithm>

#include "base/AppLog.h"
#include "control/ListingRules.h"
#include "presets/PresetActions.h"
#include "supervision/SystemOverview.h"
#include "protocol/DeviceIdentity.h"

namespace
{
    void log(const std::string& entry)
    {
        AppLog::getInstance().log(entry.c_str());
    }

    // Runs inside the constructor's initializer list, to give the gate its first sessions. A
    // default File means that sessions are not kept, so nothing is read. A read problem is logged
    // and does not stop the start.
    std::vector<AccessGate::Session> keptSessions(const juce::File& file)
    {
        if (file == juce::File())
            return {};
        auto read = SessionFile::read(file);
        if (! read.problem.empty())
            log("Web remote: no session from before (" + file.getFullPathName().toStdString() + ": " + read.problem + ")");
        // The move is spelled out because returning a member of a local object would otherwise
        // copy it.
        return std::move(read.sessions);
    }
}

// The order matters: the remote exists first, so that the handlers can hold it weakly, and the
// server starts last, because events may come as soon as it listens.
std::unique_ptr<WebRemote> WebRemote::start(UnitController& controller, UnitController::Executor executor,
                                            const WebSettings& settings, std::string& error, PresetStore presets,
                                            WebServer::Limits limits, juce::File sessionsFile,
                                            std::optional<SystemAccess> system)
{
    std::unique_ptr<WebRemote> remote(new WebRemote(controller, std::move(executor), settings, std::move(presets),
                                                    std::move(sessionsFile), system));
    const auto weak = remote->alive.weak();
    // The executor is copied into the handlers, so the I/O thread posts work without reaching into
    // the remote. Whether the remote still exists is settled when the task runs.
    const auto run = remote->executor;
    // The server's events come on its I/O thread: each is carried to the controller's.
    const auto onOwner = [weak, run](std::function<void(WebRemote&)> work) { run(weak.guard<>(std::move(work))); };
    WebServer::Handlers handlers;
    // Connection, peer and text are captured by value: the task runs later, when the server's own
    // arguments may be gone.
    handlers.opened = [onOwner](WebServer::ConnectionId connection, const std::string& peer) {
        onOwner([connection, peer](WebRemote& self) { self.opened(connection, peer); });
    };
    handlers.received = [onOwner](WebServer::ConnectionId connection, std::string text) {
        onOwner([connection, text = std::move(text)](WebRemote& self) { self.received(connection, text); });
    };
    handlers.closed = [onOwner](WebServer::ConnectionId connection) {
        onOwner([connection](WebRemote& self) { self.closed(connection); });
    };
    remote->server = WebServer::start(settings.bindAddress, static_cast<uint16_t>(settings.port), std::move(handlers), error, limits);
    // Returning here destroys the half-built remote, whose destructor takes its listeners off the
    // controller and the supervisor again. `error` was set by the server's start.
    if (remote->server == nullptr)
        return nullptr;
    return remote;
}

// The initializers depend on the members' declaration order: `sessionsFile` must come before
// `gate`, which is built from the sessions read out of it. `server` is still null when the
// listeners are added, which is why systemChanged tests for it.
WebRemote::WebRemote(UnitController& remote, UnitController::Executor ownerExecutor, const WebSettings& settings,
                     PresetStore store, juce::File sessions, std::optional<SystemAccess> programSystem)
    : controller(remote), executor(std::move(ownerExecutor)), presets(std::move(store)), sessionsFile(std::move(sessions)),
      gate(settings.accessCode, keptSessions(sessionsFile)), system(programSystem)
{
    controller.addListener(this);
    if (system)
        system->supervisor.addListener(this);
}

WebRemote::~WebRemote()
{
    // The server's destructor joins its I/O thread, so after this line no handler can post another
    // event. Tasks already posted are stopped by the alive token.
    server.reset();
    // The pages still open used their sessions until now.
    bool changed = false;
    const auto now = AccessGate::WallClock::now();
    // gate.used stands left of the || so that it is called for every admitted page; the other way
    // round, the first true would skip the pages after it.
    for (const auto& [connection, page] : pages)
        if (page.admitted)
            changed = gate.used(page.token, now) || changed;
    if (changed)
        keepSessions();
    if (system)
        system->supervisor.removeListener(this);
    // The listener goes before the watches are given up, so nothing the controller announces while
    // dropping them reaches this half-destroyed object.
    controller.removeListener(this);
    for (const auto& [unitId, count] : watchers)
        if (count > 0)
            controller.setWatched(unitId, false);
}

// The gate changes first, then the file, then the open pages. A file that cannot be changed is
// logged and the pages still lose their sessions. Their entries stay in the map, since the
// connections remain open for a new login.
void WebRemote::setAccessCode(const std::string& code)
{
    gate.setAccessCode(code);
    if (sessionsFile != juce::File())
        if (const auto problem = SessionFile::endAll(sessionsFile); ! problem.empty())
            log("Web remote: the sessions from before the new code could not be ended in " + sessionsFile.getFullPathName().toStdString()
                + ": " + problem);
    for (auto& [connection, page] : pages)
    {
        if (! page.admitted)
            continue;
        page.admitted = false;
        page.token.clear();
        server->setSession(connection, false);
        server->send(connection, WebMessages::denied("The access code changed: enter the new one."));
    }
}

// ---- the server's events ----

void WebRemote::opened(WebServer::ConnectionId connection, const std::string& peer)
{
    // This is where a page's entry is created; the other handlers look it up with find and ignore
    // a connection that has none.
    pages[connection].peer = peer;
}

void WebRemote::closed(WebServer::ConnectionId connection)
{
    const auto found = pages.find(connection);
    if (found == pages.end())
        return;
    // The watch must be released while the entry still exists. Erasing the page first would leave
    // its unit's count one too high, and the controller would go on watching for nobody.
    watch(found->second, {});
    if (found->second.admitted && gate.used(found->second.token, AccessGate::WallClock::now()))
        keepSessions();
    pages.erase(found);
}

void WebRemote::received(WebServer::ConnectionId connection, const std::string& text)
{
    const auto found = pages.find(connection);
    if (found == pages.end())
        return;
    auto& page = found->second;
    auto read = WebMessages::read(text);
    if (const auto* refusal = std::get_if<WebMessages::Refusal>(&read))
    {
        server->send(connection, WebMessages::error(refusal->ref, refusal->message));
        return;
    }
    const auto& request = std::get<WebMessages::Request>(read);
    // Login and Resume are taken before the admission test because they are how a page gets
    // admitted. Everything below that test needs a session.
    if (const auto* login = std::get_if<WebMessages::Login>(&request.command))
    {
        admit(connection, page, gate.login(page.peer, login->code, AccessGate::Now::real()));
        return;
    }
    if (const auto* resume = std::get_if<WebMessages::Resume>(&request.command))
    {
        admit(connection, page, gate.resume(resume->token, AccessGate::Now::real()));
        return;
    }
    if (! page.admitted)
    {
        server->send(connection, WebMessages::denied("Enter the access code."));
        return;
    }
    obey(connection, page, request);
}

// Login and resume both end here, and an empty token means refused. That holds for an admitted
// page too: if it sends a code that is refused, it loses the session it had.
void WebRemote::admit(WebServer::ConnectionId connection, Page& page, const AccessGate::Outcome& outcome)
{
    if (! outcome.logEntry.empty())
        log(outcome.logEntry);
    if (! outcome.limitLogEntry.empty())
        log(outcome.limitLogEntry);
    if (outcome.keep)
        keepSessions();
    if (outcome.token.empty())
    {
        if (page.admitted)
            server->setSession(connection, false);
        page.admitted = false;
        page.token.clear();
        server->send(connection, WebMessages::denied(outcome.refusal));
        return;
    }
    if (! page.admitted)
        log("Web remote: a page at " + page.peer + " has a session");
    page.admitted = true;
    page.token = outcome.token;
    server->setSession(connection, true); // before the page hears of it
    server->send(connection, WebMessages::session(outcome.token));
    // Sent to this page directly, leaving `lastUnits` alone. Updating it here would make a list
    // change that the other pages have not yet heard of look already sent.
    server->send(connection, unitsMessage());
    if (system)
        server->send(connection, alertsMessage());
}

void WebRemote::keepSessions()
{
    if (sessionsFile == juce::File())
        return;
    if (const auto problem = SessionFile::write(sessionsFile, gate.sessions(AccessGate::WallClock::now())); ! problem.empty())
        log("Web remote: sessions not kept for the next run: " + problem);
}

// ---- what a page asks ----

void WebRemote::obey(WebServer::ConnectionId connection, Page& page, const WebMessages::Request& request)
{
    using namespace WebMessages;
    const auto& ref = request.ref;
    // The branch is picked at compile time by the command's type. Login and Resume match none, as
    // received has dealt with them. A new command type without a branch still compiles, but the
    // page gets no answer to it. A return in here leaves the lambda, not obey.
    std::visit([&](const auto& command) {
        using Kind = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<Kind, Watch>)
        {
            if (controller.findUnit(command.unitId) == nullptr)
            {
                server->send(connection, error(ref, UnitController::describe(ChangeOutcome::notListed)));
                return;
            }
            watch(page, command.unitId);
            server->send(connection, done(ref));
            // Forced, because a page that chooses the same unit again would otherwise get nothing:
            // watch returns early and `lastPushed` still equals the state. With no state known
            // yet, the page gets it from a later unitStateChanged.
            pushState(connection, page, true);
        }
        else if constexpr (std::is_same_v<Kind, Mute>)
            commandUnit(connection, command.unitId, UnitCommand::mute(command.channel, command.muted), ref);
        else if constexpr (std::is_same_v<Kind, MuteAll>)
            commandUnit(connection, command.unitId, UnitCommand::muteAll(command.muted), ref);
        else if constexpr (std::is_same_v<Kind, Attenuation>)
            commandUnit(connection, command.unitId, UnitCommand::attenuation({ command.code, {} }), ref);
        else if constexpr (std::is_same_v<Kind, Identify>)
        {
            if (controller.findUnit(command.unitId) == nullptr)
            {
                server->send(connection, error(ref, UnitController::describe(ChangeOutcome::notListed)));
                return;
            }
            // The address is copied now, since the unit may have left the list when the answer
            // comes. The callback likewise keeps the connection's id and not the Page, which may
            // be erased by then; the server drops a message for a connection it no longer has.
            const auto ip = ipToString(controller.findUnit(command.unitId)->ip());
            controller.identify(command.unitId, alive.guard<RequestOutcome>([connection, ref, ip](WebRemote& self, RequestOutcome outcome) {
                self.server->send(connection, outcome == RequestOutcome::done ? done(ref)
                                                                              : error(ref, UnitController::describe(outcome, ip)));
            }));
        }
        else if constexpr (std::is_same_v<Kind, Refresh>)
        {
            if (const auto asked = controller.requestStatus(command.unitId); asked != ChangeOutcome::sent)
            {
                server->send(connection, error(ref, UnitController::describe(asked)));
                return;
            }
            // Lets the unit's next report through even if nothing in it changed, so the page sees
            // that its refresh was answered. The done below says just that the request went out.
            if (page.watched == command.unitId)
                page.stateAsked = true;
            server->send(connection, done(ref));
        }
        else if constexpr (std::is_same_v<Kind, ListPresets>)
        {
            // Qualified because the member `presets` hides the function of that name.
            server->send(connection, WebMessages::presets(presets.names()));
        }
        else if constexpr (std::is_same_v<Kind, Recall>)
        {
            recall(connection, command.name, ref);
        }
        else if constexpr (std::is_same_v<Kind, Overview>)
        {
            if (! system)
                return server->send(connection, error(ref, "no system here"));
            // The page gets the overview at once when it turns it on; pushSystem would hold it
            // back until the text differs from the last one sent.
            page.overview = command.on;
            server->send(connection, done(ref));
            if (page.overview)
                server->send(connection, overviewMessage());
        }
        else if constexpr (std::is_same_v<Kind, Acknowledge>)
        {
            if (! system || ! system->supervisor.acknowledge(command.number))
                return server->send(connection, error(ref, "no such alert"));
            server->send(connection, done(ref));
        }
        else if constexpr (std::is_same_v<Kind, Restore>)
            choose(connection, command.unitId, true, ref);
        else if constexpr (std::is_same_v<Kind, Keep>)
            choose(connection, command.unitId, false, ref);
    }, request.command);
}

// Counts pages per unit, so the controller hears of the first watcher and the last. With two pages
// on X the count is 2; one moves to Y, X drops to 1 without a call and Y rises to 1, which starts
// its watch. When the other closes, X reaches 0 and its watch ends. An empty id means no unit and
// is not counted.
void WebRemote::watch(Page& page, const std::string& unitId)
{
    if (page.watched == unitId)
        return;
    if (! page.watched.empty() && --watchers[page.watched] == 0)
    {
        watchers.erase(page.watched);
        controller.setWatched(page.watched, false);
    }
    page.watched = unitId;
    // Forgotten with the old unit: if the new unit's state happened to equal it, pushState would
    // take it as already sent.
    page.lastPushed.reset();
    page.stateAsked = false;
    if (! unitId.empty() && ++watchers[unitId] == 1)
        controller.setWatched(unitId, true);
}

void WebRemote::commandUnit(WebServer::ConnectionId connection, const std::string& unitId, const UnitCommand& command,
                            const WebMessages::Ref& ref)
{
    // The answer has three cases: sent gives done, a refusal gives its own reason, and otherwise
    // the controller's change outcome is put into words.
    controller.carryOut(unitId, command, alive.guard<const CommandOutcome&>([connection, ref](WebRemote& self, const CommandOutcome& outcome) {
        self.server->send(connection, outcome.isSent() ? WebMessages::done(ref)
                                      : outcome.refusal != CommandOutcome::Refusal::none
                                          ? WebMessages::error(ref, outcome.reason)
                                          : WebMessages::error(ref, UnitController::describe(outcome.change)));
    }));
}

void WebRemote::recall(WebServer::ConnectionId connection, const std::string& name, const WebMessages::Ref& ref)
{
    const auto recalled = PresetActions::recallNamed(presets, name, controller, "from the web remote",
                                                     system ? &system->supervisor.system() : nullptr);
    // Success is told by the preset's name and two counts, units sent to out of units in all,
    // instead of a plain done.
    server->send(connection, recalled.error.empty() ? WebMessages::recalled(name, recalled.sent, recalled.units)
                                                    : WebMessages::error(ref, recalled.error));
}

// ---- what the pages are told ----

std::string WebRemote::unitsMessage() const
{
    std::vector<WebMessages::UnitEntry> entries;
    for (const auto& unit : controller.units())
    {
        WebMessages::UnitEntry entry;
        entry.id = unit.deviceId();
        entry.name = ListingRules::textFromNetwork(unit.userName()).toStdString();
        entry.ip = ipToString(unit.ip());
        entry.model = shortDeviceTypeName(unit.deviceType());
        entry.channels = channelCountForDeviceType(unit.deviceType());
        entry.linked = controller.isConnected(entry.id);
        entry.answering = ! controller.isNotAnswering(entry.id);
        entries.push_back(std::move(entry));
    }
    return WebMessages::units(entries);
}

void WebRemote::listChanged()
{
    // Which units were listed anew is not known here, so the watch is set again for each counted
    // one. The counts stay as they are, since no page changed its choice.
    for (const auto& [unitId, count] : watchers)
        if (count > 0)
            controller.setWatched(unitId, true);
    pushUnits(true);
}

void WebRemote::pushUnits(bool toEveryPage)
{
    auto message = unitsMessage();
    // The whole list is compared as text, so a finished scan that changed nothing costs the pages
    // no message.
    if (toEveryPage && message == lastUnits)
        return;
    lastUnits = message;
    for (auto& [connection, page] : pages)
        if (page.admitted)
            server->send(connection, message);
}

void WebRemote::linkChanged(const std::string& unitId, bool connected)
{
    if (controller.findUnit(unitId) == nullptr)
        return;
    lastUnits = unitsMessage(); // so that the next list change is measured against this
    const auto message = WebMessages::link(unitId, connected, ! controller.isNotAnswering(unitId));
    for (auto& [connection, page] : pages)
        if (page.admitted)
            server->send(connection, message);
}

void WebRemote::unitStateChanged(const std::string& unitId, bool reported)
{
    // A unit's state is only in the overview: nothing to push while no page shows it.
    if (std::any_of(pages.begin(), pages.end(), [](const auto& p) { return p.second.admitted && p.second.overview; }))
        systemChanged();
    // A report counts as an answer just for pages that asked for a refresh; for the others an
    // unchanged state is dropped.
    for (auto& [connection, page] : pages)
        if (page.admitted && page.watched == unitId)
            pushState(connection, page, reported && page.stateAsked);
}

void WebRemote::pushState(WebServer::ConnectionId connection, Page& page, bool always)
{
    const auto known = controller.knownState(page.watched);
    // Say a page was last sent state S and the unit reports S again: without a refresh pending the
    // two are equal and nothing goes out; with one, `always` is true and S is sent once more.
    if (! known || (! always && page.lastPushed == known))
        return;
    page.lastPushed = known;
    page.stateAsked = false;
    server->send(connection, WebMessages::state(page.watched, *known));
}

// ---- the system ----

void WebRemote::choose(WebServer::ConnectionId connection, const std::string& unitId, bool restore,
                       const WebMessages::Ref& ref)
{
    // Restore and keep share this check: the choice is open just while the supervisor lists the
    // unit as come back different.
    if (! system || system->supervisor.cameBackDifferent().count(unitId) == 0)
        return server->send(connection, WebMessages::error(ref, "it did not come back different"));
    const bool done = restore ? system->supervisor.restore(unitId) : system->supervisor.keep(unitId);
    server->send(connection, done ? WebMessages::done(ref) : WebMessages::error(ref, restore ? "not restored" : "not kept"));
}

void WebRemote::systemChanged()
{
    if (! system || systemPushPlanned || server == nullptr)
        return;
    // Gathers a burst into one push: of three changes before the task runs, the first plans it and
    // the other two return above. The flag is cleared before pushSystem, so a change raised during
    // the push plans another.
    systemPushPlanned = true;
    executor(alive.guard<>([](WebRemote& self) {
        self.systemPushPlanned = false;
        self.pushSystem();
    }));
}

void WebRemote::pushSystem()
{
    const bool anyOverview = std::any_of(pages.begin(), pages.end(), [](const auto& p) { return p.second.admitted && p.second.overview; });
    auto alerts = alertsMessage();
    auto overview = anyOverview ? overviewMessage() : std::string();
    for (auto& [connection, page] : pages)
    {
        if (! page.admitted)
            continue;
        if (alerts != lastAlerts)
            server->send(connection, alerts);
        if (page.overview && overview != lastOverview)
            server->send(connection, overview);
    }
    // Stored after the loop, because each page is compared with the previous text; storing it
    // earlier would leave pages without the new one. The overview's text is replaced just when one
    // was built, so the empty placeholder does not overwrite it.
    lastAlerts = std::move(alerts);
    if (anyOverview)
        lastOverview = std::move(overview);
}

std::string WebRemote::alertsMessage() const
{
    // Reads `system` without a test, as overviewMessage does: callers must have made sure that
    // there is one.
    const auto& supervisor = system->supervisor;
    const auto& all = supervisor.alerts();
    std::vector<WebMessages::AlertEntry> latest;
    size_t unacknowledged = 0;
    // Walks from the newest alert back. Past the limit it continues instead of breaking, so that
    // the count covers the older ones: with 25 alerts, 22 of them unacknowledged, the page gets 20
    // entries and the number 22.
    for (auto alert = all.rbegin(); alert != all.rend(); ++alert)
    {
        unacknowledged += alert->acknowledged ? 0 : 1;
        if (latest.size() == WebMessages::maxAlertsSent)
            continue;
        WebMessages::AlertEntry entry;
        entry.number = alert->number;
        entry.text = alert->alert.text();
        entry.state = Supervision::describe(alert->alert.state);
        entry.unitId = alert->alert.mac;
        entry.time = std::chrono::duration_cast<std::chrono::milliseconds>(alert->when.time_since_epoch()).count();
        entry.acknowledged = alert->acknowledged;
        // Both are needed: the alert's own state stays in the record, while the supervisor's list
        // tells whether the unit still awaits a choice.
        entry.waitsForChoice = alert->alert.state == Supervision::State::different
                               && supervisor.cameBackDifferent().count(alert->alert.mac) != 0;
        latest.push_back(std::move(entry));
    }
    return WebMessages::alerts(supervisor.summary(), unacknowledged, latest);
}

std::string WebRemote::overviewMessage() const
{
    std::vector<WebMessages::OverviewEntry> entries;
    for (const auto& row : SystemOverview::rows(system->supervisor, controller))
    {
        WebMessages::OverviewEntry entry;
        entry.id = row.mac;
        entry.role = row.role;
        entry.name = row.name;
        entry.ip = row.ip;
        entry.state = Supervision::describe(row.state);
        entry.link = row.link == SystemOverview::Link::connected      ? "connected"
                     : row.link == SystemOverview::Link::notAnswering ? "not answering"
                                                                      : "none";
        entry.channels = row.channelCount;
        // Both lists are filled together, so an index means the same channel in each. They may be
        // empty while `channels` still gives the unit's count.
        for (const auto& channel : row.channels)
        {
            entry.muted.push_back(channel.muted);
            entry.channelNames.push_back(channel.name);
        }
        entry.attenuationDb = row.attenuationDb;
        entry.alert = row.alerting();
        entries.push_back(std::move(entry));
    }
    return WebMessages::overview(entries);
}
