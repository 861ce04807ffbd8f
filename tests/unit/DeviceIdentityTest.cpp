/*
 * Pins down the device type table, the link port and channel count of a kind, and the text forms
 * of MAC and IPv4 addresses. Type values serve directly as table indexes, so rows and enum values
 * must stay in step. The address tests work from tables of input and expected answer: the MAC
 * parser refuses texts that the validator refuses too, and IPv4 text goes through two checks of
 * different strictness, both of which answer with an empty string on refusal.
 */
#include "protocol/DeviceIdentity.h"
#include "protocol/VexaDeviceTypes.h"

#include <gtest/gtest.h>

TEST(DeviceTypes, TableRowsAreIndexedByValueAndOnlyRvxKindsHaveALink)
{
    // A row inserted or moved without its enum value would make lookups by kind return another
    // device's row.
    for (size_t i = 0; i < deviceTypeTable.size(); ++i)
        EXPECT_EQ(deviceTypeTable[i].id, static_cast<int32_t>(i));

    EXPECT_STREQ(deviceTypeTable[VantrelRVX16].name, "Vantrel RVX16");
    EXPECT_STREQ(deviceTypeTable[VantrelRVX24].name, "Vantrel RVX24");
    EXPECT_STREQ(deviceTypeTable[QTR2290].name, "2290 QTR");
    EXPECT_EQ(deviceTypeTable[DeviceTypeMax].marker, 0);
    EXPECT_EQ(deviceTypeTable[Vexa3150RemoteControl].marker, 1);

    // The loop includes DeviceTypeMax itself. A kind without a link must answer port 0, so giving
    // another kind a port means extending the expected value here.
    for (int kind = Vexa3150Console; kind <= DeviceTypeMax; ++kind)
    {
        const auto type = static_cast<VexaDeviceTypes>(kind);
        const uint16_t expected = type == VantrelRVX16 ? 53005 : type == VantrelRVX24 ? 53006 : 0;
        EXPECT_EQ(linkPortForDeviceType(type), expected) << "kind " << kind;
    }
    EXPECT_EQ(channelCountForDeviceType(VantrelRVX24), 24);
    EXPECT_EQ(channelCountForDeviceType(VantrelRVX16), 16);
}

TEST(DeviceIdentity, MacAndIpTextArePaddedLowerCaseAndUnpaddedDecimal)
{
    // Bytes below 0x10 need their leading zero: 0x0a must print as 0a, not as a.
    EXPECT_EQ(macToString({ 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e }), "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(macToString({ 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f }), "0a:0b:0c:0d:0e:0f");
    EXPECT_EQ(macToString({ 0xff, 0xfe, 0x00, 0x01, 0x80, 0x7f }), "ff:fe:00:01:80:7f");
    EXPECT_EQ(ipToString({ 192, 168, 1, 20 }), "192.168.1.20");
    EXPECT_EQ(ipToString({ 0, 0, 0, 0 }), "0.0.0.0");
    EXPECT_EQ(ipToString({ 255, 10, 7, 1 }), "255.10.7.1");
}

TEST(DeviceIdentity, MacValidation)
{
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        { "00:1a:2b:3c:4d:5e", true },
        { "00:1A:2B:3C:4D:5E", true },
        { "00-1A-2B-3C-4D-5E", true },
        { "00:1A-2B:3C:4D:5E", false }, // mixed separators
        { "00-1A-2B-3C-4D:5E", false },
        { "ff:ff:ff:ff:ff:ff", false }, // broadcast, either case and style
        { "FF-FF-FF-FF-FF-FF", false },
        { "ff-ff-ff-ff-ff-ff", false },
        { "00:00:00:00:00:00", false }, // all zero
        { "00-00-00-00-00-00", false },
        { "00:1A:2B:3C:4D:5G", false }, // not hex
        { "001A2B3C4D5E", false },      // no separators
        { "00:1A:2B:3C:4D:5", false },  // 16 characters
        { "00:1A:2B:3C:4D:5E:", false }, // 18 characters
        { "00.1A.2B.3C.4D.5E", false }, // unknown separator
        { "001:A2:B3C:4D:5E:", false }, // separators misplaced
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidMacAddress(c.text), c.valid) << c.text;
}

TEST(DeviceIdentity, MacParsing)
{
    MacBytes mac {};
    ASSERT_TRUE(parseMacAddress("00-1a-2b-3c-4d-5e", mac));
    EXPECT_EQ(mac, (MacBytes { 0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e }));

    // The array still holds the first result, and all six bytes differ from it, so this also shows
    // that each one is overwritten.
    ASSERT_TRUE(parseMacAddress("AB:cd:EF:01:23:45", mac));
    EXPECT_EQ(mac, (MacBytes { 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45 }));

    EXPECT_FALSE(parseMacAddress("", mac));
    EXPECT_FALSE(parseMacAddress("ff:ff:ff:ff:ff:ff", mac));
    EXPECT_FALSE(parseMacAddress("00:1A-2B:3C:4D:5E", mac));
}

TEST(DeviceIdentity, Ipv4Normalisation)
{
    struct Case { const char* text; const char* normalised; const char* validated; };
    const Case cases[] = {
        { "10.0.0.1", "10.0.0.1", "10.0.0.1" },
        { "010.000.000.001", "10.0.0.1", "10.0.0.1" },
        { "010.001.002.003", "10.1.2.3", "10.1.2.3" },
        { "+10.0.0.1", "10.0.0.1", "10.0.0.1" },
        { "255.255.255.255", "255.255.255.255", "255.255.255.255" },
        { "-1.2.3.4", "-1.2.3.4", "" }, // passes the text check, fails the strict parse
        { " 10.0.0.1", "", "" },
        { "10.0.0.1 ", "", "" },
        { "10.0.0.1\n", "", "" },
        { "10.0.\t0.1", "", "" },
        { "10.0.0.256", "", "" },
        { "10.0.0", "", "" },
        { "10.0.0.1.5", "", "" },
        { "10,0,0,1", "", "" },
        { "10.0.0.1x", "", "" },
        { "10..0.1", "", "" },
        { "a.b.c.d", "", "" },
        { "99999999999999999999.0.0.1", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        // The quotes make blanks and the empty text visible in a failure message.
        EXPECT_EQ(normaliseIpv4(c.text), c.normalised) << '"' << c.text << '"';
        EXPECT_EQ(validateIpv4Address(c.text), c.validated) << '"' << c.text << '"';
    }
}
