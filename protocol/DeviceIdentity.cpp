/*
 * Reads and writes the text forms of MAC addresses, IPv4 addresses and ports. Both public MAC
 * readers share readMacAddress, so what one finds valid the other can parse. IPv4 text is checked
 * in layers: normaliseIpv4 rewrites it, validateIpv4Address puts the rewritten text through
 * Boost's parser, and isCanonicalIpv4 asks whether that left the text unchanged. Failure shows as
 * false, an empty string or an empty optional.
 */
#include "protocol/DeviceIdentity.h"

#include <boost/asio/ip/address_v4.hpp>

#include <algorithm>
#include <locale>
#include <sstream>

namespace
{
    int hexDigitValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Six pairs of hex digits (either case) with one separator, ':' or '-', between each pair and
    // the next; neither the all-zero nor the broadcast address. Written with no stream or locale:
    // the controller looks units up by this text at every regular read.
    bool readMacAddress(const std::string& text, MacBytes& out)
    {
        // Six pairs and five separators make 17 characters; the fixed length keeps every index
        // below in range.
        if (text.size() != 17)
            return false;
        const char separator = text[2];
        if (separator != ':' && separator != '-')
            return false;

        MacBytes bytes {};
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            // Pair i starts at 3i with its separator just before it: pair 2 is text[6] and
            // text[7], after text[5].
            const size_t at = i * 3;
            if (i > 0 && text[at - 1] != separator)
                return false;
            const int high = hexDigitValue(text[at]);
            const int low = hexDigitValue(text[at + 1]);
            if (high < 0 || low < 0)
                return false;
            bytes[i] = static_cast<uint8_t>(high * 16 + low);
        }

        const auto all = [&bytes](uint8_t value) {
            return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
        };
        if (all(0x00) || all(0xff))
            return false;
        // Written only after every check, so a refused text leaves the caller's bytes alone.
        out = bytes;
        return true;
    }
}

std::string macToString(const MacBytes& mac)
{
    static constexpr char digits[] = "0123456789abcdef";
    // Filled with ':' first; the loop overwrites the digit places and leaves positions 2, 5, 8, 11
    // and 14.
    std::string text(17, ':');
    for (size_t i = 0; i < mac.size(); ++i)
    {
        text[i * 3] = digits[mac[i] >> 4];
        text[i * 3 + 1] = digits[mac[i] & 0x0f];
    }
    return text;
}

bool isValidMacAddress(const std::string& text)
{
    MacBytes ignored {};
    return readMacAddress(text, ignored);
}

bool parseMacAddress(const std::string& text, MacBytes& out)
{
    return readMacAddress(text, out);
}

std::string ipToString(const Ipv4Bytes& ip)
{
    return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "."
         + std::to_string(ip[2]) + "." + std::to_string(ip[3]);
}

std::string normaliseIpv4(const std::string& text)
{
    // The stream's >> skips white space, so "10. 0.0.1" would get through without this test.
    if (text.empty() || text.find_first_of(" \t\n\r\v\f") != std::string::npos)
        return {};

    std::istringstream in(text);
    // Keeps the global locale, with its digit grouping, from changing how the numbers are read.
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
    // The empty test is needed because a failed validation returns "", which would equal an empty
    // text.
    return ! text.empty() && validateIpv4Address(text) == text;
}

std::optional<uint16_t> parsePortNumber(const std::string& text)
{
    // Five digits at most keep std::stoi from overflowing, and the digit test refuses the signs
    // and spaces it would accept. Leading zeros pass: "00080" is 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535 ? std::optional<uint16_t>(static_cast<uint16_t>(port)) : std::nullopt;
}
