// The controller's public headers, as the front ends include them, bring in no Asio: the links and
// the discovery stay behind the controller's own source.
#include "control/RememberedAddresses.h"
#include "control/UnitController.h"
#include "control/UnitAddress.h"
#include "control/ListingRules.h"
#include "control/UnitName.h"
#include "control/UnitStates.h"
#include "presets/PresetActions.h"
#include "presets/PresetStore.h"

#include "layering/NoAsio.h"
