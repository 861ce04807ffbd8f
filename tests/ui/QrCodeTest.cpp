// The QR code helper: the size that the text's length at level M calls for, and the three finder
// patterns a reader looks for first, in the corners where they belong.

#include "ui/QrCode.h"

#include <gtest/gtest.h>

namespace
{
    // The 7 x 7 finder pattern at (top, left): a dark ring, a light ring, a dark 3 x 3 core, and
    // the light separator along its sides that face the code.
    bool hasFinderAt(const QrCode::Modules& modules, int top, int left)
    {
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 7; ++column)
            {
                const auto ring = std::max(std::abs(row - 3), std::abs(column - 3));
                const bool dark = ring != 2;
                if (modules[static_cast<size_t>(top + row)][static_cast<size_t>(left + column)] != dark)
                    return false;
            }
        const auto size = static_cast<int>(modules.size());
        const auto separatorRow = top == 0 ? 7 : top - 1;
        const auto separatorColumn = left == 0 ? 7 : left - 1;
        for (int i = 0; i < 8; ++i)
        {
            const auto alongRow = (left == 0 ? 0 : size - 8) + i;
            const auto alongColumn = (top == 0 ? 0 : size - 8) + i;
            if (modules[static_cast<size_t>(separatorRow)][static_cast<size_t>(alongRow)]
                || modules[static_cast<size_t>(alongColumn)][static_cast<size_t>(separatorColumn)])
                return false;
        }
        return true;
    }
}

TEST(QrCodeTest, ASquareOfTheSizeTheTextsLengthNeedsWithFinderPatternsInThreeCorners)
{
    // Lower-case letters go as 8-bit bytes only; at level M version 1 (21 x 21) holds 14 of them,
    // version 2 (25 x 25) 26, version 3 (29 x 29) 42. A page's address mixes in digits, which the
    // encoder may pack tighter: its size is only that of some version.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnop";
    const struct
    {
        std::string text;
        size_t size; // 0: any version's
    } table[] {
        { letters.substr(0, 14), 21 },
        { letters.substr(0, 15), 25 },
        { letters.substr(0, 26), 25 },
        { letters.substr(0, 27), 29 },
        { "http://192.168.100.200:65535/", 0 },
    };
    for (const auto& [text, expectedSize] : table)
    {
        const auto modules = QrCode::encode(text);
        const auto size = modules.size();
        if (expectedSize != 0)
        {
            ASSERT_EQ(size, expectedSize) << text;
        }
        ASSERT_TRUE(size >= 21 && (size - 17) % 4 == 0) << text << ": " << size;
        for (const auto& row : modules)
            ASSERT_EQ(row.size(), size) << text;
        const auto far = static_cast<int>(size) - 7;
        EXPECT_TRUE(hasFinderAt(modules, 0, 0)) << text;
        EXPECT_TRUE(hasFinderAt(modules, 0, far)) << text;
        EXPECT_TRUE(hasFinderAt(modules, far, 0)) << text;
        EXPECT_FALSE(hasFinderAt(modules, far, far)) << text;
        // The dark module every code has beside its lower left finder.
        EXPECT_TRUE(modules[size - 8][8]) << text;
    }
}

TEST(QrCodeTest, DifferentTextsGiveDifferentCodesAndNothingEncodesToNoCode)
{
    EXPECT_NE(QrCode::encode("http://127.0.0.1:8088/"), QrCode::encode("http://127.0.0.1:8089/"));
    EXPECT_EQ(QrCode::encode("http://127.0.0.1:8088/"), QrCode::encode("http://127.0.0.1:8088/"));
    EXPECT_TRUE(QrCode::encode("").empty());
    EXPECT_TRUE(QrCode::encode(std::string(4000, 'x')).empty()); // beyond version 40 at level M
}
