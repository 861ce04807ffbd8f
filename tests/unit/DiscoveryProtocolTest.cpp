/*
 * Checks the discovery messages byte by byte, the fixed offsets of a received unit record, and the
 * list of addresses a sweep probes. Requests share a 12-byte header: a little-endian body length,
 * four constant bytes, then two 16-bit fields, the second being the device type, or 0xFFFF in a
 * discover request. The record test writes raw bytes and reads them through the accessors, then
 * changes fields through the setters and reads them again.
 */
#include "protocol/DiscoveryProtocol.h"
#include "discovery/LocalAddresses.h"
#include "protocol/VexaDeviceTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    std::vector<uint8_t> bytesOf(std::initializer_list<int> values)
    {
        return std::vector<uint8_t>(values.begin(), values.end());
    }

    // count must not exceed bytes.size(), or the range runs past the end of the vector.
    std::vector<uint8_t> head(const std::vector<uint8_t>& bytes, size_t count)
    {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    }
}

TEST(DiscoveryProtocolTest, RequestsHaveTheirByteImages)
{
    EXPECT_EQ(makeDiscoverRequest(), bytesOf({ 0x00, 0x00, 0x00, 0x00, 0xED, 0xAC, 0xEF, 0x0D, 0x00, 0x00, 0xFF, 0xFF }));
    EXPECT_EQ(makeIdentifyRequest(VantrelRVX24), bytesOf({ 0x00, 0x00, 0x00, 0x00, 0xED, 0xAC, 0xEF, 0x0D, 0x02, 0x00, 0x04, 0x00 }));
    // Only the low 16 bits of the device type travel.
    EXPECT_EQ(head(makeIdentifyRequest(0x12340002), 12), head(makeIdentifyRequest(2), 12));

    // The body length 0x1F is 31, the size of the name field, and 12 + 31 gives the 43 bytes
    // checked here.
    const auto rename = makeSetUserNameRequest(VantrelRVX16, "Stage Left");
    ASSERT_EQ(rename.size(), 43u);
    EXPECT_EQ(head(rename, 12), bytesOf({ 0x1F, 0x00, 0x00, 0x00, 0xED, 0xAC, 0xEF, 0x0D, 0x01, 0x00, 0x02, 0x00 }));
    EXPECT_EQ(std::string(rename.begin() + 12, rename.begin() + 22), "Stage Left");
    EXPECT_TRUE(std::all_of(rename.begin() + 22, rename.end(), [](uint8_t b) { return b == 0; }));
}

TEST(DiscoveryProtocolTest, SetUserNameFieldIsCutAtThirtyOneBytesAndZeroFilled)
{
    const auto empty = makeSetUserNameRequest(VantrelRVX16, "");
    ASSERT_EQ(empty.size(), 43u);
    EXPECT_TRUE(std::all_of(empty.begin() + 12, empty.end(), [](uint8_t b) { return b == 0; }));

    const std::string forty(40, 'x');
    const auto longName = makeSetUserNameRequest(VantrelRVX16, forty);
    ASSERT_EQ(longName.size(), 43u);
    EXPECT_EQ(std::string(longName.begin() + 12, longName.end()), std::string(31, 'x')); // no terminating zero

    // A multi-byte character straddling the limit is cut inside it: 30 ASCII bytes, then "é".
    const auto straddling = makeSetUserNameRequest(VantrelRVX16, std::string(30, 'a') + "\xC3\xA9");
    // The name field covers offsets 12 to 42. The 30 letters fill it up to 41, which leaves room
    // for 0xC3 but not for 0xA9.
    EXPECT_EQ(straddling.back(), 0xC3);
}

TEST(DiscoveryProtocolTest, RecordFieldsAreReadAtTheirOffsets)
{
    DiscoveredUnit unit;
    for (size_t i = 0; i < unit.bytes.size(); ++i)
        unit.bytes[i] = static_cast<uint8_t>(0x80 | i); // every byte nonzero: nothing may read past its field
    // Together these four bytes are little-endian 0xFFFFFFFE, which is -2 as a signed 32-bit
    // number.
    unit.bytes[12] = 0xFE;
    unit.bytes[13] = 0xFF;
    unit.bytes[14] = 0xFF;
    unit.bytes[15] = 0xFF;
    EXPECT_EQ(unit.deviceType(), -2); // signed, stored as received
    // With no zero in the field, the name must stop after 31 bytes, at offset 47. The MAC follows
    // at 48, hence 0x80 | 48 = 0xB0, and the IP at 54.
    EXPECT_EQ(unit.userName(), std::string(reinterpret_cast<const char*>(unit.bytes.data() + 17), 31));
    EXPECT_EQ(unit.mac(), (MacBytes { 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5 }));
    EXPECT_EQ(unit.ip(), (Ipv4Bytes { 0xB6, 0xB7, 0xB8, 0xB9 }));
    EXPECT_TRUE(unit.needsUpdate());

    unit.setUserName("Desk");
    unit.setUpdateFlag(0);
    unit.setDeviceType(VantrelRVX24);
    EXPECT_EQ(unit.userName(), "Desk");
    EXPECT_FALSE(unit.needsUpdate());
    EXPECT_EQ(unit.deviceType(), 4);
    EXPECT_EQ(unit.bytes[16], 0x90); // the byte before the name is left alone

    // Name and IP may change while the unit stays the same. Offset 53 is the last MAC byte, and
    // one changed bit there makes it another unit.
    DiscoveredUnit other = unit;
    other.setUserName("Renamed");
    other.setIp({ 10, 77, 0, 9 });
    EXPECT_TRUE(other.isSameUnitAs(unit));
    other.bytes[53] ^= 1;
    EXPECT_FALSE(other.isSameUnitAs(unit));
}

TEST(SweepCandidatesTest, ProbesEveryOtherHostOfEachSlash24)
{
    const auto one = sweepCandidates({ "192.168.1.20" });
    // Hosts 1 to 254 less the given address make 253. Index 18 holds host 19, and index 19 skips
    // to host 21.
    ASSERT_EQ(one.size(), 253u);
    EXPECT_EQ(one.front(), "192.168.1.1");
    EXPECT_EQ(one[18], "192.168.1.19");
    EXPECT_EQ(one[19], "192.168.1.21");
    EXPECT_EQ(one.back(), "192.168.1.254");
    for (const char* never : { "192.168.1.0", "192.168.1.20", "192.168.1.255" })
        EXPECT_EQ(std::count(one.begin(), one.end(), never), 0) << never;

    // Whatever the real netmask, only the address's own /24 is swept.
    const auto wide = sweepCandidates({ "10.1.2.3" });
    EXPECT_EQ(wide.size(), 253u);
    EXPECT_TRUE(std::all_of(wide.begin(), wide.end(), [](const std::string& a) { return a.rfind("10.1.2.", 0) == 0; }));

    // Two addresses in one network put it in twice; invalid texts are skipped.
    const auto twice = sweepCandidates({ "10.77.0.1", "bogus", "10.77.0.2", "300.1.1.1" });
    // Each valid address contributes its own 253 entries and nothing is merged.
    EXPECT_EQ(twice.size(), 506u);
    EXPECT_EQ(std::count(twice.begin(), twice.end(), "10.77.0.3"), 2);
    EXPECT_EQ(std::count(twice.begin(), twice.end(), "10.77.0.1"), 1); // probed from .2 only

    EXPECT_TRUE(sweepCandidates({}).empty());
}
