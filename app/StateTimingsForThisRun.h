#pragma once

#include "control/UnitStates.h"

// How this run keeps every unit's state current: in the program as it ships, always its own way
// (StateTimingsForThisRun.cpp). A benchmark build (-DRVX_BENCH_SWITCHES=ON, as scripts/bench
// configures it) links bench/BenchStateTimings.cpp in that file's place, which lets a benchmark turn
// the state sync off.
StateTimings stateTimingsForThisRun();
