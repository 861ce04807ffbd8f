/*
 * Keeps the record of open connections and decides which one must go when a limit is passed. A
 * ConnectionSlot enters its connection in `places` and erases it when destroyed; makeRoom and
 * moveTo weigh that map against the limits and leave the closing to closeOldest. Age comes from
 * the `events` counter rather than a clock, so no two places tie.
 */
#include "ServerState.h"

size_t ServerState::taken() const
{
    size_t count = 0;
    for (const auto& [id, place] : places)
        count += place.stage != Stage::closing ? 1 : 0;
    return count;
}

template <typename Accepts>
bool ServerState::closeOldest(Accepts accepts, const std::string& peer)
{
    auto oldest = places.end();
    for (auto place = places.begin(); place != places.end(); ++place)
        if (accepts(place->second.stage) && (peer.empty() || place->second.peer == peer)
            && (oldest == places.end() || place->second.since < oldest->second.since))
            oldest = place;
    if (oldest == places.end())
        return false;
    // Marked before close() is called, so the place stops counting even when its connection is
    // already gone, and the moveTo(closing) made by LiveConnection's close() finds nothing left to
    // do.
    oldest->second.stage = Stage::closing;
    if (const auto connection = oldest->second.connection.lock())
        connection->close();
    return true;
}

bool ServerState::makeRoom()
{
    if (taken() < limits.maxConnections)
        return true;
    return closeOldest([](Stage stage) { return stage == Stage::http || stage == Stage::waiting; });
}

void ServerState::moveTo(WebServer::ConnectionId id, Stage stage)
{
    const auto found = places.find(id);
    if (found == places.end() || found->second.stage == Stage::closing || found->second.stage == stage)
        return;
    found->second.stage = stage;
    found->second.since = ++events;
    if (stage != Stage::waiting)
        return;
    const auto isWaiting = [](Stage at) { return at == Stage::waiting; };
    const auto waiting = [&](const std::string& peer) {
        size_t count = 0;
        for (const auto& [otherId, place] : places)
            count += place.stage == Stage::waiting && (peer.empty() || place.peer == peer) ? 1 : 0;
        return count;
    };
    const auto peer = found->second.peer; // a copy: closing may end the entry
    // The newcomer has the highest `since`, so it would go last: with a limit of 2, a third
    // waiting connection from one address closes the first.
    while (waiting(peer) > limits.maxWaitingPerAddress && closeOldest(isWaiting, peer))
        ;
    while (waiting({}) > limits.maxWaiting && closeOldest(isWaiting))
        ;
}

ConnectionSlot::ConnectionSlot(std::shared_ptr<ServerState> shared, std::string peer) : state(std::move(shared))
{
    connectionId = ++state->lastId;
    auto& place = state->places[connectionId];
    place.peer = std::move(peer);
    place.since = ++state->events;
}

// A moved-from slot has a null state, so only the last holder frees the place.
ConnectionSlot::~ConnectionSlot()
{
    if (state != nullptr)
        state->places.erase(connectionId);
}
