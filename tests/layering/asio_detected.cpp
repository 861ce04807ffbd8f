// A header that does use Asio: the check of NoAsio.h must refuse it.
#include "devicelink/UnitLink.h"

#include "layering/NoAsio.h"
