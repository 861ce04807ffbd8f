/*
 * Maps the phase and its elapsed seconds onto a fixed six-second timeline, capping each phase at
 * its planned length so that a slow one waits there.
 */
#include "ScanProgress.h"

#include <algorithm>

double scanProgress(NetworkDiscovery::ScanPhase phase, double secondsInPhase, bool discoveryIdle)
{
    using Phase = NetworkDiscovery::ScanPhase;
    constexpr double pass = 2.5, pause = 1.0, total = pass + pause + pass;
    switch (phase)
    {
        case Phase::firstPass: return std::min(secondsInPhase, pass) / total;
        case Phase::pause: return (pass + std::min(secondsInPhase, pause)) / total;
        // A finished second pass would give 6.0 / 6.0; the cap holds it at 0.98.
        case Phase::secondPass: return std::min(pass + pause + std::min(secondsInPhase, pass), total * 0.98) / total;
        case Phase::idle: break;
    }
    return discoveryIdle ? 0.98 : 0.0;
}
