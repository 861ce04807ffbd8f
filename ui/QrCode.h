#pragma once

#include <string>
#include <vector>

// A QR code of a text, as its modules: one row per line, true for a dark module, without the quiet
// zone (whoever draws it leaves 4 light modules around it). Error correction level M, the smallest
// version that holds the text, as 8-bit bytes (libqrencode). Empty when the text cannot be encoded
// (empty, or too long for any version).
namespace QrCode
{
    using Modules = std::vector<std::vector<bool>>;

    // The light modules a reader needs around the code, on every side.
    constexpr int quietZone = 4;

    Modules encode(const std::string& text);
}
