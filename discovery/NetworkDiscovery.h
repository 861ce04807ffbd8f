#pragma once

#include "base/IoThread.h"
#include "protocol/DiscoveryProtocol.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class UnitExchange;

// Finds the units on the computer's /24 networks and sends them the direct requests.
//
// A unit is reached at the address that answered its request: every stored record carries that
// address, whatever address the record itself named (a difference is logged once per scan and
// unit). A reply can therefore never point the program at a third host.
//
// Every exchange runs on one I/O context and its one thread, each with its own deadlines (see
// UnitExchange); no thread is started per address or per request. A scan probes every other
// host address of each local /24 network and the direct addresses (units on other networks) with
// a discover request, at most maxProbesInFlight at once, and then, one second later, the
// addresses that gave no record. Records are kept by MAC: a unit that answers again keeps its
// place in the list.
//
// The callbacks (a found record, a scan's completion, a direct request's outcome) run on the I/O
// thread: they must hand their work to their owner's thread, and must not destroy the discovery.
// startScan, the setters and the destructor are called from one owner thread; the direct requests
// and shutdown from any thread.
class NetworkDiscovery
{
public:
    using CompletionCallback = std::function<void()>;
    using AddressSource = std::function<std::vector<std::string>()>;
    using UnitFoundCallback = std::function<void(const DiscoveredUnit&)>;
    // The unit's record (with the address that answered), or nothing when none came back.
    using RecordDone = std::function<void(const std::optional<DiscoveredUnit>&)>;
    // Whether the request was written.
    using WriteDone = std::function<void(bool)>;

    // Where a scan is: the first pass, the pause, the second pass (a pass lasts up to about
    // 2.5 s on a network where absent hosts stay silent, the pause 1 s).
    enum class ScanPhase
    {
        idle,
        firstPass,
        pause,
        secondPass,
    };

    // Sweeps the networks of the addresses `localAddresses` lists at each scan.
    explicit NetworkDiscovery(AddressSource localAddresses = defaultAddressSource());
    // Shuts down (see shutdown), then lets the I/O thread finish what that ended and joins it.
    virtual ~NetworkDiscovery();

    NetworkDiscovery(const NetworkDiscovery&) = delete;
    NetworkDiscovery& operator=(const NetworkDiscovery&) = delete;

    // Ends every exchange in flight at once (each reports no answer) and a running scan (its
    // completion is still called); every later request fails at once and no scan starts. Quitting
    // must never wait for a silent unit.
    void shutdown();

    // Empties the unit list and starts a scan; false (and the completion dropped, never called)
    // while a scan runs or after shutdown.
    bool startScan(CompletionCallback completion);
    // The same, ending a running scan first: its probes in flight stop at once and its completion
    // is never called (unless it had already ended on its own). False only after shutdown.
    bool restartScan(CompletionCallback completion);

    bool isIdle() const noexcept { return idle.load(); }
    // This computer's IPv4 addresses, as the sweeps see them.
    std::vector<std::string> localAddresses() const { return addressSource ? addressSource() : std::vector<std::string> {}; }

    // Reports each record a scan stores, as it arrives. Not while a scan runs.
    void setUnitFoundCallback(UnitFoundCallback callback);
    // Addresses every scan probes besides the sweep. Not while a scan runs.
    void setDirectAddresses(std::vector<std::string> addresses);
    // Addresses the next scans leave out of the sweep and the direct ones (units known to be
    // there by other means); none by default. Read when a scan starts.
    void setSkippedAddresses(std::vector<std::string> addresses);
    ScanPhase scanPhase() const noexcept { return phase.load(); }
    // The number of the last scan started or restarted (1 for the first), and of the scan whose
    // phase scanPhase tells (0 before the first began): a restarted scan's phase is the one before
    // until its own begins.
    uint64_t lastScanAsked() const noexcept { return scansStarted.load(); }
    uint64_t scanInPhase() const noexcept { return phaseOfScan.load(); }
    // When the current phase began.
    std::chrono::steady_clock::time_point phaseStarted() const;

    // A copy of the records found since the last scan start, in the order first stored, each with
    // the address that answered it.
    std::vector<DiscoveredUnit> getUnits() const;

    // Whose request a direct request is. Each has a budget of its own, so that requests nobody
    // waits for (the controller's re-reads of the listed units' records) never refuse or delay
    // an operator's.
    enum class Budget
    {
        operatorRequest, // at most maxDirectInFlight at once
        background,      // at most maxBackgroundInFlight at once
    };

    // The direct requests to the unit at `address` (a numeric address), on the operator's
    // budget. A record that comes back is stored as a scan's would be. Beyond its budget, and
    // after shutdown, a request is answered at once as not done.
    void probe(const std::string& address, RecordDone done);
    void identify(const std::string& address, int32_t deviceType, WriteDone done);
    void rename(const std::string& address, const std::string& name, int32_t deviceType, RecordDone done);
    // A discover request whose record is only reported, never stored (a listed unit's record read
    // again, the check before a rename or an identify), on `budget`.
    void readRecord(const std::string& address, Budget budget, RecordDone done);

    static constexpr uint16_t discoveryPort = kDiscoveryPort;
    // Deadline of the connect of every request, and of the request with its reply.
    static constexpr std::chrono::milliseconds requestTimeout { 2500 };
    static constexpr std::chrono::milliseconds pauseBetweenPasses { 1000 };
    static constexpr int scanPasses = 2;
    // Probes of a scan in flight at once: every host of two /24 networks, far below the usual
    // limit of open descriptors.
    static constexpr size_t maxProbesInFlight = 512;
    static constexpr size_t maxDirectInFlight = 16;
    static constexpr size_t maxBackgroundInFlight = 16;

    static AddressSource defaultAddressSource();

private:
    struct Scan;

    bool beginScanFromOwner(CompletionCallback onComplete, bool replacing);
    // All below run on the I/O thread.
    void beginScan(std::vector<std::string> direct, std::vector<std::string> skipped, CompletionCallback onComplete,
                   uint64_t number);
    // Ends the running scan without its completion: its probes stop and report to nobody.
    void abandonScan();
    void beginPass();
    void launchProbes();
    void probeFinished(const std::string& address, bool answered);
    void endScan();
    void endEverything();
    // Starts one exchange; `done` gets its outcome, its record carrying the address that answered.
    // (sent: written, and for record requests a record came back; noSocket; the record)
    // A record that comes back is stored unless `keepsRecord` is false.
    using ExchangeDone = std::function<void(bool sent, bool noSocket, const std::optional<DiscoveredUnit>& record)>;
    // `forScan`: the number of the scan it probes for (0: a direct request).
    void startExchange(const std::string& address, std::vector<uint8_t> request, bool readsRecord, ExchangeDone done,
                       bool keepsRecord = true, uint64_t forScan = 0);
    struct DirectRequest
    {
        std::vector<uint8_t> bytes;
        bool readsRecord = true;
        bool keepsRecord = true;
        Budget budget = Budget::operatorRequest;
    };
    void directRequest(const std::string& address, DirectRequest request, RecordDone recordDone, WriteDone writeDone);

    void enterPhase(ScanPhase next);
    // Puts the address that answered into `unit`; false when that address is not IPv4.
    bool takeAnsweringAddress(DiscoveredUnit& unit, const boost::asio::ip::address& answeredFrom);
    void storeRecord(const DiscoveredUnit& unit);

    const AddressSource addressSource;
    CompletionCallback completion; // the running scan's; on the I/O thread
    UnitFoundCallback unitFound;   // the same
    std::vector<std::string> directAddresses; // read by startScan only
    std::vector<std::string> skippedAddresses; // read by startScan only
    std::atomic<ScanPhase> phase { ScanPhase::idle };
    std::atomic<std::chrono::steady_clock::rep> phaseStart { 0 };
    // Whether no scan runs or waits to begin; a scan's end sets it only when no other was asked
    // meanwhile (scansAsked: started on the owner's thread, not yet begun on the I/O thread).
    mutable std::mutex scanLock;
    std::atomic<bool> idle { true };
    size_t scansAsked = 0; // not yet begun
    std::atomic<uint64_t> scansStarted { 0 };
    std::atomic<uint64_t> phaseOfScan { 0 };
    std::atomic<bool> stopRequested { false };

    mutable std::mutex unitsLock;
    std::vector<DiscoveredUnit> units;

    // Owned by the I/O thread.
    std::unique_ptr<Scan> scan; // its number: a probe or pause of an earlier one is ignored
    std::set<std::string> addressMismatchesLogged; // device ids, since the last scan start
    struct InFlight
    {
        std::shared_ptr<UnitExchange> exchange;
        uint64_t scan = 0; // the scan it probes for; 0: a direct request
    };
    std::map<UnitExchange*, InFlight> exchanges; // in flight, for shutdown and a scan's end
    size_t directInFlight = 0;     // operator requests
    size_t backgroundInFlight = 0;

    IoThread io { 1 };
    boost::asio::steady_timer pauseTimer { io.context() };
};
