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
// The due units are read on one turn (a thirtieth of the interval, 10 ms to 1 s; so a read comes
// up to a turn late): one timer for all of them, not one per unit, so that the owner's thread
// and discovery's wake once for the several reads that fall due together.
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
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    UnitRecordReads(RecordReadTimings sync, Read read, After after, Clock clock = std::chrono::steady_clock::now);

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
        std::chrono::steady_clock::time_point due {}; // the next regular read (none: never)
        bool verifiedBefore = false;
        bool verified = false;
    };
    // Sets the turn going unless it is.
    void keepTurning();
    // Reads the units due by now and plans their next reads.
    void turn();

    const RecordReadTimings recordTimings;
    const std::chrono::milliseconds turnInterval;
    const Read read;
    const After after;
    const Clock now;
    bool turning = false;
    std::map<std::string, Plan> plans; // by unit: those with a link
    std::set<std::string> anotherUnitLogged; // unit ids, since the last scan start
};
