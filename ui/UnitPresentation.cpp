/*
 * Turns a unit's data and link state into the strings shown to the operator, keeping no state.
 * Unit names go through shownName before they are joined to other text, in the list entry as well
 * as in the info block. The info block also takes its last line from linkText, so the wording of a
 * link state is kept in one place.
 */
#include "UnitPresentation.h"

#include "base/DisplayText.h"
#include "protocol/VexaDeviceTypes.h"

namespace UnitPresentation
{
    juce::String shownName(const std::string& bytes)
    {
        // The bytes must become text first, because a bidirectional control is a character only
        // once decoded. Left in, it could reorder what follows the name on the line, such as the
        // IP.
        return DisplayText::withBidiControlsShown(textFromNetwork(bytes));
    }

    juce::String entryText(const DiscoveredUnit& unit, const std::string& role)
    {
        const auto name = shownName(unit.userName());
        // Role "Main" and name "Amp" give "Main (Amp)"; without a role the name stands alone.
        const auto shown = role.empty() ? name : juce::String::fromUTF8(role.c_str()) + " (" + name + ")";
        return shown + "   |   IP: " + ipToString(unit.ip());
    }

    juce::String linkText(Link link)
    {
        switch (link)
        {
            case Link::connected: return "connected";
            case Link::notAnswering: return "not answering";
            case Link::notConnected: return "not connected";
        }
        // Reached only by a value that is none of the enumerators.
        return {};
    }

    juce::String infoText(const DiscoveredUnit& unit, Link link)
    {
        // The type serves as a table index, so both ends are checked first; a type outside the
        // table leaves the text after "Type: " empty.
        const auto type = unit.deviceType();
        const juce::String typeName = type >= 0 && static_cast<size_t>(type) < deviceTypeTable.size()
                                          ? juce::String(deviceTypeTable[static_cast<size_t>(type)].name)
                                          : juce::String();
        return "Type: " + typeName
               + "\nName: " + shownName(unit.userName())
               + "\nIP: " + ipToString(unit.ip())
               + "\nMAC: " + juce::String(macToString(unit.mac())).toUpperCase()
               + "\nStatus: " + (unit.needsUpdate() ? "Update Interface Device!" : "OK")
               + "\nLink: " + linkText(link);
    }

    juce::String unitsConnectedText(size_t connected, size_t listed)
    {
        // Must come before the comparison below, where 0 of 0 would read as every unit connected.
        if (listed == 0)
            return "No units found.\nIf unit recently powered, wait 70-90s before scanning.";
        const auto number = [](size_t n) { return juce::String(static_cast<juce::uint64>(n)); };
        // The noun follows the number listed, not the number connected: 1 of 3 gives "1 of 3 units
        // connected".
        const juce::String noun = listed == 1 ? " unit connected" : " units connected";
        if (connected == listed)
            return number(listed) + noun;
        return number(connected) + " of " + number(listed) + noun;
    }
}
