// Discovery reaching down to the transport and the wire formats: this compiles.
#include "comms/BoostSocketTCP.h"
#include "protocol/DiscoveryProtocol.h"
