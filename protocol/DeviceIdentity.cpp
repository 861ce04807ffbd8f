#include "protocol/DeviceIdentity.h"

#include <boost/asio/ip/address_v4.hpp>

#include <cstdio>
#include <locale>
#include <sstream>

std::string macToString(const MacBytes& mac)
{
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x",
                  mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

bool isValidMacAddress(const std::string& text)
{
    if (text.size() != 17)
        return false;

    std::string upper(text);
    for (auto& c : upper)
        c = std::toupper(c, std::locale::classic());

    const char separator = upper[2];
    if (separator != ':' && separator != '-')
        return false;

    if (upper == "00:00:00:00:00:00" || upper == "FF:FF:FF:FF:FF:FF"
        || upper == "00-00-00-00-00-00" || upper == "FF-FF-FF-FF-FF-FF")
        return false;

    for (size_t i = 0; i < upper.size(); ++i)
    {
        const char c = upper[i];
        if (i % 3 == 2)
        {
            if (c != separator)
                return false;
        }
        else if (! ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
        {
            return false;
        }
    }
    return true;
}

bool parseMacAddress(const std::string& text, MacBytes& out)
{
    if (! isValidMacAddress(text))
        return false;

    const char separator = text.find('-') != std::string::npos ? '-' : ':';
    std::istringstream tokens(text);
    std::string token;
    size_t stored = 0;

    while (std::getline(tokens, token, separator))
    {
        if (stored == out.size())
            return false;
        out[stored++] = static_cast<uint8_t>(std::stoul(token, nullptr, 16) & 0xffu);
    }
    return stored == out.size();
}

std::string ipToString(const Ipv4Bytes& ip)
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "."
         + std::to_string(ip[2]) + "." + std::to_string(ip[3]);
}

std::string normaliseIpv4(const std::string& text)
{
    if (text.empty() || text.find_first_of(" \t\n\r\v\f") != std::string::npos)
        return {};

    std::istringstream in(text);
    in.imbue(std::locale::classic());
    long part[4] {};
    char dot[3] {};

    if (! (in >> part[0] >> dot[0] >> part[1] >> dot[1] >> part[2] >> dot[2] >> part[3]))
        return {};

    if (in.peek() != std::char_traits<char>::eof())
        return {};

    for (char c : dot)
        if (c != '.')
            return {};

    for (long p : part)
        if (p > 255)
            return {};

    return std::to_string(part[0]) + "." + std::to_string(part[1]) + "."
         + std::to_string(part[2]) + "." + std::to_string(part[3]);
}

std::string validateIpv4Address(const std::string& text)
{
    const std::string normalised = normaliseIpv4(text);
    if (normalised.empty())
        return {};

    boost::system::error_code error;
    boost::asio::ip::make_address_v4(normalised, error);
    return error ? std::string() : normalised;
}

bool isCanonicalIpv4(const std::string& text)
{
    return ! text.empty() && validateIpv4Address(text) == text;
}

std::optional<uint16_t> parsePortNumber(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535 ? std::optional<uint16_t>(static_cast<uint16_t>(port)) : std::nullopt;
}
