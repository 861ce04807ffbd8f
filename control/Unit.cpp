/*
 * Builds a unit, reading its id from the stored record because the parameter is already moved
 * from.
 */
#include "Unit.h"

Unit::Unit(DiscoveredUnit record) : listedRecord(std::move(record)), unitId(listedRecord.deviceId())
{
}
