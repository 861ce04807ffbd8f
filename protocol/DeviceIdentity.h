#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Text forms of a unit's MAC and IPv4 addresses. The MAC text made by macToString (17 lower-case
// characters, e.g. "00:1a:2b:3c:4d:5e") is the unit's device id everywhere below the user interface.
// All functions are pure and may be called from any thread.

using MacBytes = std::array<uint8_t, 6>;
using Ipv4Bytes = std::array<uint8_t, 4>;

std::string macToString(const MacBytes& mac);

// Accepts six two-digit hex groups separated all by ':' or all by '-', in either letter case;
// rejects the all-zero and broadcast addresses.
bool isValidMacAddress(const std::string& text);

// On false, `out` is to be treated as unset.
bool parseMacAddress(const std::string& text, MacBytes& out);

std::string ipToString(const Ipv4Bytes& ip);

// Canonical dotted-decimal text of four dot-separated numbers of at most 255 ("010.0.0.1" ->
// "10.0.0.1"), or "" when the text is anything else.
std::string normaliseIpv4(const std::string& text);

// normaliseIpv4 followed by the platform's strict IPv4 parse; "" when either fails.
std::string validateIpv4Address(const std::string& text);

// Whether `text` is an IPv4 address in the canonical form the program shows ("10.77.0.9").
bool isCanonicalIpv4(const std::string& text);

// A TCP or UDP port as typed: 1 to 65535 in decimal digits only; empty otherwise.
std::optional<uint16_t> parsePortNumber(const std::string& text);
