// Discovery reaching up to the controller: this must not compile.
#include "control/UnitController.h"
