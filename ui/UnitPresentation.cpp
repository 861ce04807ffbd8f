#include "UnitPresentation.h"

#include "base/DisplayText.h"
#include "protocol/VexaDeviceTypes.h"

namespace UnitPresentation
{
    juce::String shownName(const std::string& bytes)
    {
        return DisplayText::withBidiControlsShown(textFromNetwork(bytes));
    }

    juce::String entryText(const DiscoveredUnit& unit)
    {
        return shownName(unit.userName()) + "   |   IP: " + ipToString(unit.ip());
    }

    juce::String infoText(const DiscoveredUnit& unit)
    {
        const auto type = unit.deviceType();
        const juce::String typeName = type >= 0 && static_cast<size_t>(type) < deviceTypeTable.size()
                                          ? juce::String(deviceTypeTable[static_cast<size_t>(type)].name)
                                          : juce::String();
        return "Type: " + typeName
               + "\nName: " + shownName(unit.userName())
               + "\nIP: " + ipToString(unit.ip())
               + "\nMAC: " + juce::String(macToString(unit.mac())).toUpperCase()
               + "\nStatus: " + (unit.needsUpdate() ? "Update Interface Device!" : "OK");
    }

    juce::String unitsFoundText(size_t count)
    {
        if (count == 0)
            return "No units found.\nIf unit recently powered, wait 70-90s before scanning.";
        if (count == 1)
            return "1 unit connected";
        return juce::String(static_cast<juce::uint64>(count)) + " units connected";
    }
}
