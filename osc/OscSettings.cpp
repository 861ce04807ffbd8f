/*
 * Holds the rules for the show-control settings and moves them to and from stored properties and
 * the command line. fromProperties takes what is stored without judging it, so validate has to
 * pass before the settings are used to open a socket. applyCommandLine checks each value as it
 * takes it, with the same address and endpoint rules. allows decides from the finished settings
 * whether a sender is heard.
 */
#include "OscSettings.h"

#include "base/ServiceOptions.h"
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
    // An empty list does not mean everyone: only this computer is heard, from any 127.x.x.x
    // address. A text that is no IPv4 address is refused.
    if (allowedSenders.empty())
    {
        boost::system::error_code error;
        const auto address = boost::asio::ip::make_address_v4(senderIp, error);
        return ! error && address.is_loopback();
    }
    return std::find(allowedSenders.begin(), allowedSenders.end(), senderIp) != allowedSenders.end();
}

// Returns the first problem found, or an empty text when the settings can be used. The feedback
// target may be empty, which means there is none.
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
    // The defaults of a fresh object stand in for missing keys; a missing sender list or feedback
    // target becomes empty.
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
    // Options change a copy, so a bad one leaves these settings untouched even if good ones came
    // before it.
    OscSettings changed = *this;
    const auto problem = ServiceOptions::apply(arguments, "--osc-", {
        { "--osc-port", [&changed](const std::string& value) -> std::string {
             const auto number = parsePortNumber(value);
             if (! number)
                 return "--osc-port '" + value + "' is not a port from 1 to 65535";
             // Giving a port also switches the interface on; the other options leave `enabled` as
             // it was.
             changed.enabled = true;
             changed.port = *number;
             return {};
         } },
        { "--osc-bind", [&changed](const std::string& value) -> std::string {
             if (! isCanonicalIpv4(value))
                 return "--osc-bind '" + value + "' is not an IPv4 address";
             changed.bindAddress = value;
             return {};
         } },
        { "--osc-allow", [&changed](const std::string& value) -> std::string {
             const auto senders = splitList(juce::String::fromUTF8(value.c_str()));
             for (const auto& sender : senders)
                 if (! isCanonicalIpv4(sender))
                     return "--osc-allow '" + sender + "' is not an IPv4 address";
             // A value such as "," holds no address. It is refused because an empty list would
             // quietly mean loopback only.
             if (senders.empty())
                 return "--osc-allow needs at least one address";
             changed.allowedSenders = senders;
             return {};
         } },
        { "--osc-feedback", [&changed](const std::string& value) -> std::string {
             // An empty value fails here too, so this option can set or change a stored target but
             // not remove it.
             if (! parseIpv4Endpoint(value))
                 return "--osc-feedback '" + value + "' is not A.B.C.D:PORT";
             changed.feedbackTarget = value;
             return {};
         } },
    });
    if (problem.empty())
        *this = changed;
    return problem;
}
