#include "NetworkDiscovery.h"

#include "LocalAddresses.h"
#include "UnitExchange.h"

#include "base/AppLog.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>

// The sweep's bookkeeping, owned by the I/O thread while a scan runs.
struct NetworkDiscovery::Scan
{
    uint64_t number = 0;
    std::vector<std::string> candidates;
    std::set<std::string> answered; // candidates a unit answered during this scan
    std::deque<std::string> waiting; // this pass's addresses not yet probed
    // Probes whose outcome is still due. Their callbacks use the scan, so it must not be freed
    // before this is 0.
    size_t inFlight = 0;
    // Passes completed: 0 during the first pass and the start of the pause's count, 1 from the
    // pause on.
    int pass = 0;
};

NetworkDiscovery::AddressSource NetworkDiscovery::defaultAddressSource()
{
    return localIPv4Addresses;
}

NetworkDiscovery::NetworkDiscovery(AddressSource localAddresses) : addressSource(std::move(localAddresses))
{
    io.start();
}

NetworkDiscovery::~NetworkDiscovery()
{
    shutdown();
    // What shutdown ended completes on the I/O thread, which then runs out of work.
    io.finish();
    io.join();
}

void NetworkDiscovery::shutdown()
{
    if (stopRequested.exchange(true))
        return;
    boost::asio::post(io.context(), [this] { endEverything(); });
}

void NetworkDiscovery::endEverything()
{
    pauseTimer.cancel();
    // Each stop reports at once and unregisters the exchange: work on a copy.
    const auto ending = exchanges;
    for (const auto& exchange : ending)
        exchange.second.exchange->stop();
    if (scan)
    {
        scan->waiting.clear();
        if (scan->inFlight == 0)
            endScan();
    }
}

bool NetworkDiscovery::startScan(CompletionCallback onComplete)
{
    return beginScanFromOwner(std::move(onComplete), false);
}

bool NetworkDiscovery::restartScan(CompletionCallback onComplete)
{
    return beginScanFromOwner(std::move(onComplete), true);
}

bool NetworkDiscovery::beginScanFromOwner(CompletionCallback onComplete, bool replacing)
{
    if (stopRequested)
        return false;
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> hold(scanLock);
        if (! idle && ! replacing)
            return false;
        ++scansAsked;
        number = ++scansStarted;
        idle = false;
    }
    {
        std::lock_guard<std::mutex> lock(unitsLock);
        units.clear();
    }
    boost::asio::post(io.context(), [this, direct = directAddresses, skipped = skippedAddresses,
                                      done = std::move(onComplete), number]() mutable {
        beginScan(direct, skipped, std::move(done), number);
    });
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

void NetworkDiscovery::setSkippedAddresses(std::vector<std::string> addresses)
{
    skippedAddresses = std::move(addresses);
}

std::chrono::steady_clock::time_point NetworkDiscovery::phaseStarted() const
{
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(phaseStart.load()));
}

void NetworkDiscovery::enterPhase(ScanPhase next)
{
    // The time is stored before the phase: a reader that sees the new phase and then asks for its
    // start cannot get the previous phase's time.
    phaseStart = std::chrono::steady_clock::now().time_since_epoch().count();
    phase = next;
}

// ---- the sweep ----

void NetworkDiscovery::beginScan(std::vector<std::string> direct, std::vector<std::string> skipped,
                                 CompletionCallback onComplete, uint64_t number)
{
    {
        std::lock_guard<std::mutex> hold(scanLock);
        --scansAsked;
    }
    abandonScan();
    completion = std::move(onComplete);
    scan = std::make_unique<Scan>();
    scan->number = number;
    // The phase first, then whose it is: a reader that sees this scan's number never sees the
    // phase of the one it ended.
    enterPhase(ScanPhase::idle);
    phaseOfScan = number;
    addressMismatchesLogged.clear();
    const auto local = localAddresses();
    if (local.empty())
        AppLog::getInstance().log("No IPs assigned to this computer!");

    auto& candidates = scan->candidates;
    const std::set<std::string> leftOut(skipped.begin(), skipped.end());
    for (const auto& address : sweepCandidates(local))
        if (leftOut.count(address) == 0 && std::find(candidates.begin(), candidates.end(), address) == candidates.end())
            candidates.push_back(address);
    for (const auto& address : direct)
        if (leftOut.count(address) == 0 && std::find(candidates.begin(), candidates.end(), address) == candidates.end()
            && std::find(local.begin(), local.end(), address) == local.end())
            candidates.push_back(address);
    beginPass();
}

void NetworkDiscovery::beginPass()
{
    // The first pass takes every candidate, the second only those without a record.
    for (const auto& address : scan->candidates)
        if (scan->answered.count(address) == 0)
            scan->waiting.push_back(address);
    if (scan->waiting.empty() || stopRequested)
    {
        endScan(); // nothing (left) to probe
        return;
    }
    enterPhase(scan->pass == 0 ? ScanPhase::firstPass : ScanPhase::secondPass);
    launchProbes();
}

void NetworkDiscovery::abandonScan()
{
    if (! scan)
        return;
    pauseTimer.cancel();
    const auto number = scan->number;
    scan.reset(); // its probes' reports now belong to no scan
    completion = nullptr;
    // Each stop reports at once and unregisters the exchange: work on a copy.
    const auto running = exchanges;
    for (const auto& [key, inFlight] : running)
        if (inFlight.scan == number)
            inFlight.exchange->stop();
}

void NetworkDiscovery::launchProbes()
{
    while (! scan->waiting.empty() && scan->inFlight < maxProbesInFlight && ! stopRequested)
    {
        const auto address = scan->waiting.front();
        scan->waiting.pop_front();
        ++scan->inFlight;
        const auto number = scan->number;
        startExchange(address, makeDiscoverRequest(), true,
                      [this, address, number](bool sent, bool noSocket, const std::optional<DiscoveredUnit>& record) {
                          if (! scan || scan->number != number)
                              return; // a probe of a scan the next one ended
                          if (noSocket && scan->inFlight > 1)
                          {
                              // Out of descriptors: probed again once a running probe gives its
                              // own back, never taken for a silent address.
                              scan->waiting.push_front(address);
                              --scan->inFlight;
                              return;
                          }
                          if (sent && record && unitFound)
                              unitFound(*record);
                          probeFinished(address, sent && record.has_value());
                      },
                      true, number);
    }
}

void NetworkDiscovery::probeFinished(const std::string& address, bool answered)
{
    if (answered)
        scan->answered.insert(address);
    --scan->inFlight;
    launchProbes();
    if (scan->inFlight > 0 || ! scan->waiting.empty())
        return;

    if (stopRequested || ++scan->pass >= scanPasses)
    {
        endScan();
        return;
    }
    enterPhase(ScanPhase::pause);
    pauseTimer.expires_after(pauseBetweenPasses);
    pauseTimer.async_wait([this, number = scan->number](const boost::system::error_code&) {
        if (! scan || scan->number != number)
            return; // the pause of a scan the next one ended
        if (stopRequested)
            endScan();
        else
            beginPass();
    });
}

void NetworkDiscovery::endScan()
{
    if (! scan)
        return;
    scan.reset();
    enterPhase(ScanPhase::idle);
    auto done = std::move(completion);
    completion = nullptr;
    {
        std::lock_guard<std::mutex> hold(scanLock);
        if (scansAsked == 0)
            idle = true; // else the next scan, asked meanwhile, is on its way
    }
    if (done)
        done();
}

// ---- one exchange ----

void NetworkDiscovery::startExchange(const std::string& address, std::vector<uint8_t> request, bool readsRecord,
                                     ExchangeDone done, bool keepsRecord, uint64_t forScan)
{
    boost::system::error_code parseError;
    const auto parsed = boost::asio::ip::make_address(address, parseError);
    if (parseError || stopRequested)
    {
        // Never inside the caller: a scan's bookkeeping must not change under its own loop.
        boost::asio::post(io.context(), [done = std::move(done)] { done(false, false, std::nullopt); });
        return;
    }

    auto exchange = std::make_shared<UnitExchange>(io.context(), boost::asio::ip::tcp::endpoint(parsed, discoveryPort),
                                                   std::move(request), readsRecord, requestTimeout);
    exchanges.emplace(exchange.get(), InFlight { exchange, forScan });
    exchange->start([this, key = exchange.get(), done = std::move(done), keepsRecord](UnitExchange::Result result,
                                                                                       const std::optional<DiscoveredUnit>& reply) {
        const auto peer = key->peer().address();
        exchanges.erase(key);
        std::optional<DiscoveredUnit> record = reply;
        if (record && ! takeAnsweringAddress(*record, peer))
            record.reset();
        if (record && keepsRecord)
            storeRecord(*record);
        const bool sent = result == UnitExchange::Result::written || (result == UnitExchange::Result::replied && record);
        done(sent, result == UnitExchange::Result::noSocket, record);
    });
}

void NetworkDiscovery::probe(const std::string& address, RecordDone done)
{
    directRequest(address, { makeDiscoverRequest(), true, true, Budget::operatorRequest }, std::move(done), nullptr);
}

void NetworkDiscovery::identify(const std::string& address, int32_t deviceType, WriteDone done)
{
    directRequest(address, { makeIdentifyRequest(deviceType), false, true, Budget::operatorRequest }, nullptr, std::move(done));
}

void NetworkDiscovery::rename(const std::string& address, const std::string& name, int32_t deviceType, RecordDone done)
{
    directRequest(address, { makeSetUserNameRequest(deviceType, name), true, true, Budget::operatorRequest }, std::move(done),
                  nullptr);
}

void NetworkDiscovery::readRecord(const std::string& address, Budget budget, RecordDone done)
{
    directRequest(address, { makeDiscoverRequest(), true, false, budget }, std::move(done), nullptr);
}

void NetworkDiscovery::directRequest(const std::string& address, DirectRequest request, RecordDone recordDone,
                                     WriteDone writeDone)
{
    boost::asio::post(io.context(), [this, address, request = std::move(request), recordDone = std::move(recordDone),
                                  writeDone = std::move(writeDone)]() mutable {
        // A record is present only when it came back, i.e. when the request counts as sent.
        const auto report = [recordDone, writeDone](bool sent, const std::optional<DiscoveredUnit>& record) {
            if (recordDone)
                recordDone(record);
            if (writeDone)
                writeDone(sent);
        };
        const bool background = request.budget == Budget::background;
        auto& inFlight = background ? backgroundInFlight : directInFlight;
        if (stopRequested || inFlight >= (background ? maxBackgroundInFlight : maxDirectInFlight))
        {
            report(false, std::nullopt);
            return;
        }
        ++inFlight;
        startExchange(address, std::move(request.bytes), request.readsRecord,
                      [&inFlight, report](bool sent, bool, const std::optional<DiscoveredUnit>& record) {
                          --inFlight;
                          report(sent, record);
                      },
                      request.keepsRecord);
    });
}

bool NetworkDiscovery::takeAnsweringAddress(DiscoveredUnit& unit, const boost::asio::ip::address& answeredFrom)
{
    auto address = answeredFrom;
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    if (! address.is_v4())
        return false;

    const auto answered = address.to_v4().to_bytes();
    const Ipv4Bytes answeredBytes { answered[0], answered[1], answered[2], answered[3] };
    if (unit.ip() == answeredBytes)
        return true;

    // The insert succeeds once per device id until the next scan clears the set, so repeated
    // answers, direct ones included, log one entry.
    if (addressMismatchesLogged.insert(unit.deviceId()).second)
    {
        const auto entry = "Unit " + unit.deviceId() + " answered from " + ipToString(answeredBytes)
                         + " but its record names " + ipToString(unit.ip()) + ": it is reached at "
                         + ipToString(answeredBytes) + " only";
        AppLog::getInstance().log(entry.c_str());
    }
    unit.setIp(answeredBytes);
    return true;
}

void NetworkDiscovery::storeRecord(const DiscoveredUnit& unit)
{
    std::lock_guard<std::mutex> lock(unitsLock);
    for (auto& stored : units)
    {
        // Replacing in place keeps the list's order: after a rename the unit has its new record at
        // its old position.
        if (stored.isSameUnitAs(unit))
        {
            stored = unit;
            return;
        }
    }
    units.push_back(unit);
}
