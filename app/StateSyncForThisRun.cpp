/*
 * Gives the run a UnitStateSync made from an empty initialiser.
 */
#include "StateSyncForThisRun.h"

UnitStateSync stateSyncForThisRun()
{
    return {};
}
