#include "RememberedUnits.h"

#include "base/ZylLog.h"
#include "protocol/DeviceIdentity.h"

RememberedUnits::RememberedUnits(RemoteController& remote, UserSettings& userSettings)
    : controller(remote), settings(userSettings)
{
    // A hand-edited file may hold anything: only canonical addresses are probed.
    std::vector<std::string> addresses;
    for (const auto& text : juce::StringArray::fromTokens(settings.values().getValue(key), ",", ""))
        if (const auto address = validateIpv4Address(text.trim().toStdString()); ! address.empty())
            addresses.push_back(address);
    controller.setRememberedAddresses(std::move(addresses));
    controller.addListener(this);
}

RememberedUnits::~RememberedUnits()
{
    controller.removeListener(this);
}

void RememberedUnits::rememberedAddressesChanged()
{
    juce::StringArray texts;
    for (const auto& address : controller.rememberedAddresses())
        texts.add(address);
    settings.values().setValue(key, texts.joinIntoString(","));
    lastSaveProblem = settings.save();
    if (! lastSaveProblem.empty())
        ZylLog::getInstance().log(("The remembered units could not be saved: " + lastSaveProblem).c_str());
}
