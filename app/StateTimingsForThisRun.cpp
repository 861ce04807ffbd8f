/*
 * Gives the controller StateTimings made from an empty initialiser.
 */
#include "StateTimingsForThisRun.h"

StateTimings stateTimingsForThisRun()
{
    return {};
}
