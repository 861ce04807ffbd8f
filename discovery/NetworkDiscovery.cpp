#include "NetworkDiscovery.h"

#include "LocalAddresses.h"

#include "base/ZylLog.h"
#include "comms/BoostSocketTCP.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

NetworkDiscovery::NetworkDiscovery() : NetworkDiscovery(localIPv4Addresses)
{
}

NetworkDiscovery::NetworkDiscovery(AddressSource localAddresses)
    : addressSource(std::move(localAddresses)), workGuard(boost::asio::make_work_guard(ioContext))
{
    ioThread = std::thread([this] { ioContext.run(); });
}

NetworkDiscovery::~NetworkDiscovery()
{
    shutdown();
    if (scanThread.joinable())
        scanThread.join();
    workGuard.reset();
    ioContext.stop();
    ioThread.join();
}

void NetworkDiscovery::shutdown()
{
    std::set<std::shared_ptr<aComms::BoostSocketTCP>> ending;
    {
        std::lock_guard<std::mutex> lock(exchangesLock);
        stopRequested = true;
        ending = exchanges;
    }
    // A disconnect ends the socket's attempt, read or write at once: its waiter sees a failure.
    for (const auto& socket : ending)
        socket->disconnect();
}

bool NetworkDiscovery::startScan(std::vector<bool>, std::vector<std::string>, CompletionCallback onComplete)
{
    if (! idle || stopRequested)
        return false;

    if (scanThread.joinable())
        scanThread.join();
    {
        std::lock_guard<std::mutex> lock(unitsLock);
        units.clear();
        addressMismatchesLogged.clear();
    }
    found.clear();
    scanPasses = 2;
    passDelayMs = 1000;
    completion = std::move(onComplete);
    idle = false;
    try
    {
        scanThread = std::thread([this] { runScan(); });
    }
    catch (const std::exception&)
    {
        idle = true; // no thread, no scan: the caller may try again
        return false;
    }
    return true;
}

std::vector<DiscoveredUnit> NetworkDiscovery::getUnits() const
{
    std::lock_guard<std::mutex> lock(unitsLock);
    return units;
}

void NetworkDiscovery::setUnitFoundCallback(UnitFoundCallback callback)
{
    unitFound = std::move(callback);
}

void NetworkDiscovery::setDirectAddresses(std::vector<std::string> addresses)
{
    directAddresses = std::move(addresses);
}

std::chrono::steady_clock::time_point NetworkDiscovery::phaseStarted() const
{
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(phaseStart.load()));
}

void NetworkDiscovery::enterPhase(ScanPhase next)
{
    phaseStart = std::chrono::steady_clock::now().time_since_epoch().count();
    phase = next;
}

bool NetworkDiscovery::discoverDevice(std::string address)
{
    return probe(address).has_value();
}

std::optional<DiscoveredUnit> NetworkDiscovery::probe(const std::string& address)
{
    DiscoveredUnit answered;
    if (! exchange("Vexa Discovery: discoverDevice", address, makeDiscoverRequest(), true, &answered))
        return std::nullopt;
    return answered;
}

bool NetworkDiscovery::Identify(std::string address, int32_t deviceType)
{
    return exchange("Vexa Discovery: Identify", address, makeIdentifyRequest(deviceType), false);
}

bool NetworkDiscovery::setUserName(std::string address, const std::string& name, int32_t deviceType, DiscoveredUnit* answered)
{
    return exchange("Vexa Discovery: setUserName", address, makeSetUserNameRequest(deviceType, name), true, answered);
}

bool NetworkDiscovery::exchange(const char* socketName, const std::string& address, const std::vector<uint8_t>& request,
                                bool readsRecord, DiscoveredUnit* answered)
{
    try
    {
        auto socket = std::make_shared<aComms::BoostSocketTCP>(ioContext, false, socketName);
        socket->connect(discoveryPort, address);
        // Registered after its attempt began, so that a shutdown's disconnect ends that attempt.
        {
            std::lock_guard<std::mutex> lock(exchangesLock);
            if (stopRequested)
                return false;
            exchanges.insert(socket);
        }
        struct Unregister
        {
            NetworkDiscovery& owner;
            std::shared_ptr<aComms::BoostSocketTCP> socket;
            ~Unregister()
            {
                std::lock_guard<std::mutex> lock(owner.exchangesLock);
                owner.exchanges.erase(socket);
            }
        } unregister { *this, socket };
        socket->waitForAttach(requestTimeoutMs);
        if (! socket->isConnected())
            return false;
        if (socket->writeData(request.data(), static_cast<int>(request.size())) == 0)
            return false;
        if (! readsRecord)
            return true;

        DiscoveredUnit unit;
        const int received = socket->readDataWithTimeout(unit.bytes.data(), static_cast<int>(unit.bytes.size()),
                                                         static_cast<int>(requestTimeoutMs));
        if (received != static_cast<int>(unit.bytes.size()))
            return false;
        if (! takeAnsweringAddress(unit, socket->getAddressText()))
            return false;
        storeRecord(unit);
        if (answered != nullptr)
            *answered = unit;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool NetworkDiscovery::takeAnsweringAddress(DiscoveredUnit& unit, const std::string& answeredFrom)
{
    boost::system::error_code error;
    auto address = boost::asio::ip::make_address(answeredFrom, error);
    if (! error && address.is_v6() && address.to_v6().is_v4_mapped())
        address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    if (error || ! address.is_v4())
        return false;

    const auto answered = address.to_v4().to_bytes();
    const Ipv4Bytes answeredBytes { answered[0], answered[1], answered[2], answered[3] };
    if (unit.ip() == answeredBytes)
        return true;

    bool firstThisScan = false;
    {
        std::lock_guard<std::mutex> lock(unitsLock);
        firstThisScan = addressMismatchesLogged.insert(unit.deviceId()).second;
    }
    if (firstThisScan)
    {
        const auto entry = "Unit " + unit.deviceId() + " answered from " + ipToString(answeredBytes)
                         + " but its record names " + ipToString(unit.ip()) + ": it is reached at "
                         + ipToString(answeredBytes) + " only";
        ZylLog::getInstance().log(entry.c_str());
    }
    unit.setIp(answeredBytes);
    return true;
}

void NetworkDiscovery::storeRecord(const DiscoveredUnit& unit)
{
    std::lock_guard<std::mutex> lock(unitsLock);
    for (auto& stored : units)
    {
        if (stored.isSameUnitAs(unit))
        {
            stored = unit;
            return;
        }
    }
    units.push_back(unit);
}

void NetworkDiscovery::runScan()
{
    // Nothing may leave this thread: a failure ends the scan, which still completes.
    try
    {
        const auto localAddresses = addressSource ? addressSource() : std::vector<std::string> {};
        if (localAddresses.empty())
            ZylLog::getInstance().log("No IPs assigned to this computer!");

        auto candidates = sweepCandidates(localAddresses);
        for (const auto& address : directAddresses)
            if (std::find(candidates.begin(), candidates.end(), address) == candidates.end()
                && std::find(localAddresses.begin(), localAddresses.end(), address) == localAddresses.end())
                candidates.push_back(address);
        for (uint32_t pass = 0; ! candidates.empty() && pass < scanPasses && ! stopRequested; ++pass)
        {
            enterPhase(pass == 0 ? ScanPhase::firstPass : ScanPhase::secondPass);
            if (! runPass(candidates))
                break; // every address has answered
            if (pass + 1 < scanPasses)
            {
                enterPhase(ScanPhase::pause);
                pauseBetweenPasses();
            }
        }
    }
    catch (...)
    {
    }

    enterPhase(ScanPhase::idle);
    idle = true;
    try
    {
        if (completion)
            completion();
    }
    catch (...)
    {
    }
}

void NetworkDiscovery::probeCandidate(const std::string& address, std::atomic<bool>& answered)
{
    try
    {
        if (answered || stopRequested)
            return;
        if (const auto record = probe(address))
        {
            answered = true;
            if (unitFound)
                unitFound(*record);
        }
    }
    catch (...)
    {
    }
}

bool NetworkDiscovery::runPass(const std::vector<std::string>& candidates)
{
    bool anyToProbe = false;
    std::vector<std::thread> probes;
    const auto joinProbes = [&probes] {
        for (auto& probe : probes)
            probe.join();
        probes.clear();
    };
    std::exception_ptr failure;
    try
    {
        probes.reserve(candidates.size());
        for (const auto& address : candidates)
        {
            if (stopRequested)
                break;
            auto& answered = found.try_emplace(address, false).first->second;
            if (answered)
                continue;
            anyToProbe = true;
            try
            {
                probes.emplace_back([this, address, &answered] { probeCandidate(address, answered); });
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the running probes end within their time-out and give
                // theirs back; this address is then probed all the same, on a thread of its own
                // or, failing that, on this one.
                joinProbes();
                try
                {
                    probes.emplace_back([this, address, &answered] { probeCandidate(address, answered); });
                }
                catch (const std::system_error&)
                {
                    probeCandidate(address, answered);
                }
            }
        }
    }
    catch (...)
    {
        failure = std::current_exception();
    }

    joinProbes();
    if (failure)
        std::rethrow_exception(failure);
    return anyToProbe;
}

void NetworkDiscovery::pauseBetweenPasses()
{
    for (uint32_t step = 0; step < passDelayMs / 10; ++step)
    {
        if (stopRequested)
            return;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    }
}
