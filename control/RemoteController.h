#pragma once

#include "devicelink/CommunicationThreadManager.h"
#include "protocol/ControlState.h"
#include "discovery/NetworkDiscovery.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The operator's rules, free of any window: it owns discovery and the links, holds the listed
// units (RVX16 and RVX24 only, sorted by kind, then address), the selected one, each unit's last
// known control state, and whether a scan runs, and it turns the operator's actions into link
// items and discovery requests:
// - a scan stops the listed units' links, empties nothing until it ends, then lists what was
//   found, keeps the selected unit selected when it is still listed (by address) or selects the
//   first entry, and starts a link to every listed unit;
// - selecting a unit asks it for its status; so does any unit's link becoming verified, so that
//   every linked unit's state becomes known;
// - items go out only over a verified link and never during a scan; anything else is dropped;
// - a status report of the selected unit becomes the shown state (channels beyond the unit's
//   count read as not muted); reports of other units only update their known state.
// The shown state is what the operator's controls hold: changes start from it and it keeps its
// value when the selection moves, until the newly selected unit reports.
//
// Remote front ends (show control, the command line) change a unit from its known state instead:
// a change for a unit whose state is not known yet asks the unit and waits for its report (at
// most `stateWait`), then is applied. Their changes of the selected unit become the shown state.
//
// Every public call and every listener call happens on the owner's thread. Work that arrives on
// other threads (a link's status or data, the end of a scan) is handed to `executor`, which must
// run each task later on the owner's thread; `scheduler` does the same after a delay. Tasks that
// run after the controller is gone do nothing.
class RemoteController
{
public:
    using Task = std::function<void()>;
    using Executor = std::function<void(Task)>;
    using Scheduler = std::function<void(std::chrono::milliseconds, Task)>;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void scanStarted() {}
        // The list, the selection and the shown state may all have changed.
        virtual void scanFinished() {}
        // The list changed outside a scan (a rename); the selection may have moved too.
        virtual void unitsChanged() {}
        // The operator selected another entry.
        virtual void selectionChanged() {}
        // The shown state changed by a report of the selected unit.
        virtual void shownStateChanged() {}
        // A unit's link became verified (true) or was lost (false).
        virtual void linkChanged(const std::string& /*unitId*/, bool /*verified*/) {}
        // A unit's known state changed: it reported (`reported`) or was sent a change.
        virtual void unitStateChanged(const std::string& /*unitId*/, bool /*reported*/) {}
    };

    // Why a remote change was not sent.
    enum class ChangeOutcome
    {
        sent,
        notListed,
        notLinked,
        scanRunning,
        stateUnknown, // the unit did not report within `stateWait`
    };
    static const char* describe(ChangeOutcome outcome);
    using StateChange = std::function<ControlState(const ControlState&)>;
    using ChangeDone = std::function<void(ChangeOutcome)>;

    enum class AddOutcome
    {
        added,
        noAnswer,
        notRvx,
        scanRunning,
    };

    static constexpr std::chrono::milliseconds stateWait { 2000 };

    // `discovery` defaults to sweeping the computer's own networks; `timings` are the links'.
    RemoteController(Executor executor, Scheduler scheduler, std::shared_ptr<NetworkDiscovery> discovery = nullptr,
                     LinkTimings timings = {});
    // Stops every link first; discovery goes last (it may wait for a running pass to end).
    ~RemoteController();

    RemoteController(const RemoteController&) = delete;
    RemoteController& operator=(const RemoteController&) = delete;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // ---- what the controller holds ----
    const std::vector<DiscoveredUnit>& units() const { return listed; }
    std::optional<size_t> selectedIndex() const { return selected; }
    const DiscoveredUnit* selectedUnit() const;
    const DiscoveredUnit* findUnit(const std::string& unitId) const;
    bool isScanning() const { return scanning; }
    // Whether the unit's link is verified now.
    bool isLinkVerified(const std::string& unitId) const;
    // The state the operator's controls hold.
    const ControlState& shownState() const { return shown; }
    // The last state the unit reported or was sent, if any.
    std::optional<ControlState> knownState(const std::string& unitId) const;

    // ---- the operator's actions ----
    // Starts a scan unless one runs; false when one runs.
    bool scan();
    // Selects the entry at `index` (ignored when out of range) and asks the unit for its status.
    void select(size_t index);
    void requestStatus(const std::string& unitId);
    // Channels count from 1.
    void setMute(const std::string& unitId, int channel, bool muted);
    void setAllMuted(const std::string& unitId, bool muted);
    void setAttenuationDb(const std::string& unitId, double decibels);
    // Blocks for up to 2.5 s; ignored during a scan. True when the request was written.
    bool identify(const std::string& unitId);
    // An empty or unchanged name is ignored. Blocks for up to 5 s; ignored during a scan. True
    // when the unit answered with its new record, which the list then shows.
    bool rename(const std::string& unitId, const std::string& newName);

    // ---- remote front ends ----
    // Applies `change` to the unit's known state and sends the result over its verified link;
    // `done` (optional) says what happened, at once or after the wait for the unit's report.
    void changeUnitState(const std::string& unitId, StateChange change, ChangeDone done = {});
    // Asks `address` for its record as a sweep does (blocks for up to 2.5 s). An RVX16 or RVX24
    // that answers joins the list in its sorted place and gets its link; the selection is kept.
    AddOutcome addUnitAt(const std::string& address);

    // The discovery in use (for tests and direct requests).
    NetworkDiscovery& getDiscovery() { return *discovery; }

private:
    // A task for the executor: calls `work` unless the controller is gone by the time it runs.
    static Task whileAlive(std::weak_ptr<RemoteController*> weak, std::function<void(RemoteController&)> work);
    void finishScan();
    void showUnits(std::vector<DiscoveredUnit> records);
    void handleLinkStatus(VexaDeviceTypes kind, const std::string& unitId, bool verified);
    void drainReceived(VexaDeviceTypes kind, const std::string& unitId);
    // The state a change for `unitId` starts from: the shown state for the selected unit, the
    // unit's known state otherwise; with the unit's channel count.
    ControlState baseStateFor(const DiscoveredUnit& unit) const;
    void applyChange(const DiscoveredUnit& unit, const ControlState& changed);
    ChangeOutcome refusalFor(const DiscoveredUnit* unit) const;
    void sendRemoteChange(const DiscoveredUnit& unit, const StateChange& change);
    void applyPendingChanges(const std::string& unitId);
    void expirePendingChange(const std::string& unitId, uint64_t serial);
    void failPendingChanges(ChangeOutcome outcome);
    void startLink(const DiscoveredUnit& unit);
    // Queues `item` when no scan runs and the unit's link is verified; false when dropped.
    bool queueForUnit(const DiscoveredUnit& unit, const RVXPacketTxItem& item);
    bool isSelected(const DiscoveredUnit& unit) const;
    // Calls `call` on every listener; one removed during the round is skipped.
    template <typename Call>
    void notify(Call&& call);

    const Executor executor;
    const Scheduler scheduler;
    // Tasks handed to the executor hold this weakly: once it is gone, they do nothing.
    std::shared_ptr<RemoteController*> alive;
    std::shared_ptr<NetworkDiscovery> discovery;
    std::shared_ptr<CommunicationThreadManager> links;

    std::vector<DiscoveredUnit> listed;
    std::optional<size_t> selected;
    bool scanning = false;
    ControlState shown;
    std::map<std::string, ControlState> known;

    struct PendingChange
    {
        uint64_t serial;
        StateChange change;
        ChangeDone done;
    };
    std::map<std::string, std::vector<PendingChange>> pending; // by unit, until its report
    uint64_t pendingSerial = 0;
    std::vector<Listener*> listeners;
};
