// For benchmark builds only (-DRVX_BENCH_SWITCHES=ON): RVX_BENCH_STATE_SYNC=off in the environment
// turns the controller's regular status reads and its read before each change off, so that
// `scripts/bench app` can set the idle cost of keeping every unit's state current beside the
// program as it ships. Any other value, or none, leaves the program's own state sync. Never in
// the program as it ships: with it off, changes made by other controllers go unseen and can be
// overwritten.
#include "StateTimingsForThisRun.h"

#include <cstdlib>
#include <cstring>

StateTimings stateTimingsForThisRun()
{
    StateTimings sync;
    const char* value = std::getenv("RVX_BENCH_STATE_SYNC");
    if (value != nullptr && std::strcmp(value, "off") == 0)
    {
        sync.regularReads = false;
        sync.readBeforeWrite = false;
    }
    return sync;
}
