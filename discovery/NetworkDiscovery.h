#pragma once

#include "protocol/DiscoveryProtocol.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace aComms
{
    class BoostSocketTCP;
}

// Finds the units on the computer's /24 networks and sends them the direct commands.
//
// A unit is reached at the address that answered its request: every stored record carries that
// address, whatever address the record itself named (a difference is logged once per scan and
// unit). A reply can therefore never point the program at a third host.
//
// A scan (startScan) runs on a thread of its own: it probes every other host address of each
// local /24 network, and the direct addresses (units on other networks), with a discover
// request, one thread per address (an address whose thread cannot be had waits for the running
// probes and is then probed; it is never taken for a silent one), and then, one second later, the addresses that gave no
// record. Records are kept by MAC: a unit that answers again keeps its place in the list. Each
// record is reported as it arrives (on the probe's thread), and the completion runs on the scan
// thread once the scan is over; both must hand their work to the owner's thread, and neither may
// call startScan.
//
// startScan, the setters and the destructor are called from one owner thread; the direct
// commands from any thread. Each direct command blocks its caller for up to 2.5 s (set user
// name: 5 s).
class NetworkDiscovery
{
public:
    using CompletionCallback = std::function<void()>;
    using AddressSource = std::function<std::vector<std::string>()>;
    using UnitFoundCallback = std::function<void(const DiscoveredUnit&)>;

    // Where a scan is: the first pass, the pause, the second pass (a pass lasts up to about
    // 2.5 s on a network where absent hosts stay silent, the pause 1 s).
    enum class ScanPhase
    {
        idle,
        firstPass,
        pause,
        secondPass,
    };

    // Sweeps the networks of localIPv4Addresses().
    NetworkDiscovery();
    // Sweeps the networks of the addresses `localAddresses` lists at each scan.
    explicit NetworkDiscovery(AddressSource localAddresses);
    // Shuts down (see shutdown), waits for the scan thread, then stops the I/O thread.
    virtual ~NetworkDiscovery();

    // Ends every exchange in flight at once (each reports no answer) and a running scan (its
    // completion is still called); every later request fails at once and no scan starts. Any
    // thread. Quitting must never wait for a silent unit.
    void shutdown();

    NetworkDiscovery(const NetworkDiscovery&) = delete;
    NetworkDiscovery& operator=(const NetworkDiscovery&) = delete;

    // Empties the unit list and starts a scan; false (and the completion dropped, never called)
    // while a scan runs. The two filter lists are accepted but unused: every scan is a sweep.
    bool startScan(std::vector<bool> filterMask, std::vector<std::string> filterAddresses, CompletionCallback completion);

    bool isIdle() const noexcept { return idle.load(); }
    // This computer's IPv4 addresses, as the sweeps see them.
    std::vector<std::string> localAddresses() const { return addressSource ? addressSource() : std::vector<std::string> {}; }

    // Reports each record a scan stores, as it arrives. Not while a scan runs.
    void setUnitFoundCallback(UnitFoundCallback callback);
    // Addresses every scan probes besides the sweep. Not while a scan runs.
    void setDirectAddresses(std::vector<std::string> addresses);
    ScanPhase scanPhase() const noexcept { return phase.load(); }
    // When the current phase began.
    std::chrono::steady_clock::time_point phaseStarted() const;

    // A copy of the records found since the last scan start, in the order first stored, each with
    // the address that answered it.
    std::vector<DiscoveredUnit> getUnits() const;

    // One discover request; true when a record came back and was stored.
    bool discoverDevice(std::string address);
    // One identify request; true when it was written (no reply is read).
    bool Identify(std::string address, int32_t deviceType);
    // One set-user-name request; true when the unit's new record came back and was stored (and,
    // when `answered` is given, put there).
    bool setUserName(std::string address, const std::string& name, int32_t deviceType,
                     DiscoveredUnit* answered = nullptr);
    // One discover request; the record, stored, when one came back.
    std::optional<DiscoveredUnit> probe(const std::string& address);

    const uint16_t discoveryPort = kDiscoveryPort;
    // Time-out of the attach and of the reply of every request.
    const uint32_t requestTimeoutMs = 2500;

private:
    bool exchange(const char* socketName, const std::string& address, const std::vector<uint8_t>& request,
                  bool readsRecord, DiscoveredUnit* answered = nullptr);
    void enterPhase(ScanPhase next);
    // Puts the address that answered into `unit`; false when that address is not IPv4.
    bool takeAnsweringAddress(DiscoveredUnit& unit, const std::string& answeredFrom);
    void storeRecord(const DiscoveredUnit& unit);
    void runScan();
    // Probes every candidate not yet found; false when there was none left to probe.
    bool runPass(const std::vector<std::string>& candidates);
    // Probes `address` once, reporting a record; `answered` is set when one came.
    void probeCandidate(const std::string& address, std::atomic<bool>& answered);
    void pauseBetweenPasses();

    const AddressSource addressSource;
    CompletionCallback completion; // written by startScan while no scan runs, read by the scan thread
    UnitFoundCallback unitFound;   // the same
    std::vector<std::string> directAddresses; // the same
    std::atomic<ScanPhase> phase { ScanPhase::idle };
    std::atomic<std::chrono::steady_clock::rep> phaseStart { 0 };
    std::atomic<bool> idle { true };
    boost::asio::io_context ioContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> workGuard;
    std::thread ioThread;
    std::thread scanThread;

    mutable std::mutex unitsLock;
    std::vector<DiscoveredUnit> units;
    std::set<std::string> addressMismatchesLogged; // device ids, since the last scan start

    uint32_t scanPasses = 1;
    uint32_t passDelayMs = 1000;
    // Per candidate address: a unit answered during this scan. Node-based, so a probe thread's
    // reference to its flag stays valid while the scan thread adds entries.
    std::unordered_map<std::string, std::atomic<bool>> found;
    std::atomic<bool> stopRequested { false }; // set once, under exchangesLock

    // The exchanges in flight, so that shutdown can end them.
    std::mutex exchangesLock;
    std::set<std::shared_ptr<aComms::BoostSocketTCP>> exchanges;
};
