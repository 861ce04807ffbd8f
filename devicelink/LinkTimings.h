#pragma once

#include <chrono>

// The link's timing. A default-constructed value holds the program's own timing; tests shorten it.
// A plain value, apart from the links themselves, so that their owner's header needs no Asio.
struct LinkTimings
{
    using Duration = std::chrono::milliseconds;

    Duration connectTimeout { 3000 };         // per connect attempt
    Duration fastReconnectDelay { 2000 };     // after each of the first failed connects
    Duration slowReconnectDelay { 5000 };     // after every later one
    Duration heartbeatInterval { 1000 };      // from a valid reply (or the connect) to the next heartbeat (see below)
    Duration heartbeatReplyTimeout { 1500 };  // wait for a reply once a heartbeat is written
    Duration bodyReadTimeout { 1500 };        // from a packet's complete header to its complete body
    Duration writeTimeout { 1000 };           // per write
    Duration unreachableLogInterval { 60000 }; // at most one "unreachable" log entry per unit this often
};
