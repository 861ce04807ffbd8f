#pragma once

#include "protocol/DiscoveryProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

// How often the listed units' records are read again (see UnitRecordReads).
struct RecordReadTimings
{
    std::chrono::milliseconds readInterval { 30000 };
    bool regularReads = true; // off: read again only when a link is verified again
};

// Keeps the listed units' records (their names above all) current, since another controller may
// rename a unit and a unit may restart with another name: each unit with a link is asked for
// its record every `RecordReadTimings::readInterval`, its schedule starting at a point of its own
// within the interval (so that the requests to many units spread over time, as the state reads
// do), and whenever its link is verified again after a loss. The requests are background work
// (NetworkDiscovery::Budget::background): they never take an operator's place.
//
// An answer with the listed unit's MAC is its new record; one with another MAC (a spare that took
// the address) changes nothing, and is logged once per unit and scan.
//
// Owned by the controller and used on its owner's thread only; it asks for the reads through
// `read` and for its timers through `after` (whose work must be dropped once it is gone).
class UnitRecordReads
{
public:
    using Read = std::function<void(const std::string& unitId)>;
    using After = std::function<void(std::chrono::milliseconds, std::function<void(UnitRecordReads&)>)>;

    UnitRecordReads(RecordReadTimings sync, Read read, After after);

    UnitRecordReads(const UnitRecordReads&) = delete;
    UnitRecordReads& operator=(const UnitRecordReads&) = delete;

    // The unit's link was started: its regular reads begin.
    void linkStarted(const std::string& unitId);
    // The unit's link became verified (true) or was lost: verified again after a loss, the unit
    // is read at once.
    void linkChanged(const std::string& unitId, bool verified);
    // The unit's link was stopped: no more reads.
    void linkStopped(const std::string& unitId);
    // A scan started: another unit at a listed address is logged again.
    void scanStarted() { anotherUnitLogged.clear(); }

    // What a discover request to `listed`'s address answered: the record to list when it carries
    // the listed unit's MAC, otherwise nothing (another unit answering is logged once per unit and
    // scan).
    std::optional<DiscoveredUnit> answered(const DiscoveredUnit& listed, const std::optional<DiscoveredUnit>& record);

    // What the status line, the page, OSC, the CLI and the log say when another unit answers at
    // `ip`: one text everywhere.
    static std::string anotherUnitAnswers(const std::string& ip);

private:
    struct Plan
    {
        uint64_t serial = 0;        // tells the plans' timers apart: a stale one does nothing
        bool verifiedBefore = false;
        bool verified = false;
    };
    void planRead(const std::string& unitId, std::chrono::milliseconds delay);
    void readDue(const std::string& unitId, uint64_t serial);

    const RecordReadTimings recordTimings;
    const Read read;
    const After after;
    std::map<std::string, Plan> plans; // by unit: those with a link
    std::set<std::string> anotherUnitLogged; // unit ids, since the last scan start
};
