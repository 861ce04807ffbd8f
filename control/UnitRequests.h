#pragma once

#include <functional>

// What became of an identify or a rename.
enum class RequestOutcome
{
    done,        // identify: written; rename: the unit answered with a record carrying the new name
    notAsked,    // nothing was asked (at once): the unit is not listed, the name is empty or
                 // unchanged, or a rename of the unit waits already
    noAnswer,    // no record came back (to the discover before the request, or to the rename),
                 // or the identify could not be written
    anotherUnit, // another unit (another MAC) answers at the listed address: nothing was sent
    notTaken,    // rename: the unit answered with a record that does not carry the new name
};
using RequestDone = std::function<void(RequestOutcome)>;
