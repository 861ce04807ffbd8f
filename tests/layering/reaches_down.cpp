// Discovery reaching down to the wire formats and the shared services: this compiles.
#include "base/AppLog.h"
#include "protocol/DiscoveryProtocol.h"
