/*
 * Turns one environment variable into the controller's two state sync switches.
 */
#include "BenchStateSync.h"

#include <cstdlib>
#include <cstring>

UnitStateSync stateSyncForThisRun()
{
    UnitStateSync sync;
    const char* value = std::getenv("RVX_BENCH_STATE_SYNC");
    // The match is exact: "OFF" changes nothing.
    if (value != nullptr && std::strcmp(value, "off") == 0)
    {
        sync.regularReads = false;
        sync.readBeforeWrite = false;
    }
    return sync;
}
