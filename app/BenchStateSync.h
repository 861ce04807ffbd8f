#pragma once

#include "control/RemoteController.h"

// For benchmarks only: RVX_BENCH_STATE_SYNC=off in the environment turns the controller's regular
// status reads and its read before each change off, so that `scripts/bench app` can set the idle
// cost of keeping every unit's state current beside the program as it ships. Any other value, or
// none, leaves the program's own state sync. Not for users: with it off, changes made by other
// controllers go unseen and can be overwritten.
UnitStateSync stateSyncForThisRun();
