/*
 * Builds the display rows by joining two sources on the MAC address: the supervisor gives the
 * order, role and state, and the controller gives the listing, link and last known controls. The
 * rows are built anew at each call, so a caller must ask again to see a change.
 */
#include "SystemOverview.h"

#include "control/ListingRules.h"

namespace SystemOverview
{
    bool Row::alerting() const
    {
        return state == Supervision::State::missing || state == Supervision::State::notAnswering
               || state == Supervision::State::different;
    }

    std::vector<Row> rows(const SystemSupervisor& supervisor, const UnitController& controller)
    {
        std::vector<Row> all;
        for (const auto& watched : supervisor.rows())
        {
            Row row;
            row.mac = watched.mac;
            row.role = watched.role;
            row.ip = watched.ip;
            row.state = watched.state;
            const auto* expected = supervisor.system().find(watched.mac);
            const auto* unit = controller.findUnit(watched.mac);
            // A listed unit's present address replaces the supervisor's; an unlisted one keeps
            // that address, an empty name and Link::none.
            if (unit != nullptr)
            {
                row.name = ListingRules::textFromNetwork(unit->userName()).toStdString();
                row.ip = ipToString(unit->ip());
                // Connection is asked first, which leaves notAnswering for a link that is verified
                // but not connected.
                row.link = controller.isConnected(watched.mac)   ? Link::connected
                           : controller.isLinkVerified(watched.mac) ? Link::notAnswering
                                                                    : Link::none;
            }
            // The listed unit's own kind wins over the expected one, so a unit that came back
            // different shows its actual channel count.
            const auto kind = unit != nullptr ? unit->deviceType() : expected != nullptr ? expected->kind : VantrelRVX16;
            row.channelCount = channelCountForDeviceType(kind);
            // Without a known state the channels stay empty and the attenuation unset, though
            // channelCount is already filled in.
            if (const auto state = controller.knownState(watched.mac))
            {
                for (int channel = 1; channel <= row.channelCount; ++channel)
                    row.channels.push_back({ state->isMuted(channel),
                                             expected != nullptr ? expected->channelNames[static_cast<size_t>(channel - 1)]
                                                                 : std::string() });
                row.attenuationDb = state->attenuationDb();
            }
            all.push_back(std::move(row));
        }
        return all;
    }
}
