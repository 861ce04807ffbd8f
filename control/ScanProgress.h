#pragma once

#include "discovery/NetworkDiscovery.h"

// How far a running scan is, 0 to 1, following its shape on a network where absent hosts stay
// silent (pass, pause, pass): it only grows during a scan and stays below 1 until the scan's end
// reaches the controller. `secondsInPhase` is the time since the phase began; a scan whose
// discovery is idle is before its first pass (not yet begun) or after its last (its end on the
// way). Pure.
double scanProgress(NetworkDiscovery::ScanPhase phase, double secondsInPhase, bool discoveryIdle);
