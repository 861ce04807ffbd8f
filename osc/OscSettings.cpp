#include "OscSettings.h"

#include "protocol/DeviceIdentity.h"

#include <boost/asio/ip/address_v4.hpp>

namespace
{
    std::vector<std::string> splitList(const juce::String& text)
    {
        std::vector<std::string> items;
        for (const auto& item : juce::StringArray::fromTokens(text, ",", ""))
            if (item.trim().isNotEmpty())
                items.push_back(item.trim().toStdString());
        return items;
    }

    juce::String joinList(const std::vector<std::string>& items)
    {
        juce::StringArray texts;
        for (const auto& item : items)
            texts.add(item);
        return texts.joinIntoString(",");
    }
}

std::optional<std::pair<std::string, uint16_t>> parseIpv4Endpoint(const std::string& text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || ! isCanonicalIpv4(text.substr(0, colon)))
        return std::nullopt;
    const auto port = parsePortNumber(text.substr(colon + 1));
    if (! port)
        return std::nullopt;
    return std::make_pair(text.substr(0, colon), static_cast<uint16_t>(*port));
}

bool OscSettings::allows(const std::string& senderIp) const
{
    if (allowedSenders.empty())
    {
        boost::system::error_code error;
        const auto address = boost::asio::ip::make_address_v4(senderIp, error);
        return ! error && address.is_loopback();
    }
    return std::find(allowedSenders.begin(), allowedSenders.end(), senderIp) != allowedSenders.end();
}

std::string OscSettings::validate() const
{
    if (port < 1 || port > 65535)
        return "OSC port " + std::to_string(port) + " is not a port from 1 to 65535";
    if (! isCanonicalIpv4(bindAddress))
        return "OSC bind address '" + bindAddress + "' is not an IPv4 address";
    for (const auto& sender : allowedSenders)
        if (! isCanonicalIpv4(sender))
            return "OSC allowed sender '" + sender + "' is not an IPv4 address";
    if (! feedbackTarget.empty() && ! parseIpv4Endpoint(feedbackTarget))
        return "OSC feedback target '" + feedbackTarget + "' is not A.B.C.D:PORT";
    return {};
}

OscSettings OscSettings::fromProperties(const juce::PropertySet& properties)
{
    OscSettings settings;
    settings.enabled = properties.getBoolValue(enabledKey, settings.enabled);
    settings.port = properties.getIntValue(portKey, settings.port);
    settings.bindAddress = properties.getValue(bindKey, settings.bindAddress).toStdString();
    settings.allowedSenders = splitList(properties.getValue(allowKey));
    settings.feedbackTarget = properties.getValue(feedbackKey).trim().toStdString();
    return settings;
}

void OscSettings::toProperties(juce::PropertySet& properties) const
{
    properties.setValue(enabledKey, enabled);
    properties.setValue(portKey, port);
    properties.setValue(bindKey, juce::String(bindAddress));
    properties.setValue(allowKey, joinList(allowedSenders));
    properties.setValue(feedbackKey, juce::String(feedbackTarget));
}

std::string OscSettings::applyCommandLine(const juce::StringArray& arguments)
{
    OscSettings changed = *this;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto option = arguments[i];
        if (! option.startsWith("--osc-"))
            continue;
        if (i + 1 >= arguments.size())
            return option.toStdString() + " needs a value";
        const auto value = arguments[++i];
        if (option == "--osc-port")
        {
            const auto number = parsePortNumber(value.toStdString());
            if (! number)
                return "--osc-port '" + value.toStdString() + "' is not a port from 1 to 65535";
            changed.enabled = true;
            changed.port = *number;
        }
        else if (option == "--osc-bind")
        {
            if (! isCanonicalIpv4(value.toStdString()))
                return "--osc-bind '" + value.toStdString() + "' is not an IPv4 address";
            changed.bindAddress = value.toStdString();
        }
        else if (option == "--osc-allow")
        {
            const auto senders = splitList(value);
            for (const auto& sender : senders)
                if (! isCanonicalIpv4(sender))
                    return "--osc-allow '" + sender + "' is not an IPv4 address";
            if (senders.empty())
                return "--osc-allow needs at least one address";
            changed.allowedSenders = senders;
        }
        else if (option == "--osc-feedback")
        {
            if (! parseIpv4Endpoint(value.toStdString()))
                return "--osc-feedback '" + value.toStdString() + "' is not A.B.C.D:PORT";
            changed.feedbackTarget = value.toStdString();
        }
        else
        {
            return "unknown option " + option.toStdString();
        }
    }
    *this = changed;
    return {};
}
