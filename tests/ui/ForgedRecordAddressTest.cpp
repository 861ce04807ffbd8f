// A unit whose record names another address than the one it answered from: the window lists,
// links and identifies it at the address that answered, and nothing at all goes to the address
// its record names. Runs in an isolated namespace, where the named address is made local (by a
// route, so that it is no interface address and no sweep covers it) and watched by a raw socket.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "ui/Palette.h"

#include "support/SimulatedUnits.h"
#include "support/TcpPacketRecorder.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdlib>

using namespace std::chrono_literals;

namespace
{
    constexpr const char* claimedAddress = "10.77.1.50";
}

TEST(ForgedRecordAddressTest, TheUnitIsListedLinkedAndIdentifiedOnlyAtTheAddressThatAnswered)
{
    ASSERT_EQ(std::system((std::string("ip route add local ") + claimedAddress + "/32 dev lo table local").c_str()), 0);
    TcpPacketRecorder claimed(claimedAddress);

    UnitSimulator simulator;
    auto config = unitAt("10.77.0.9", VantrelRVX16, 0x09);
    config.recordIp = claimedAddress;
    auto unit = simulator.addUnit(config);
    simulator.start();

    auto window = std::make_unique<ControlledWindow>(); // the first scan starts at once
    auto* main = &window->main;
    ASSERT_TRUE(pumpMessagesUntil([&] { return main->getStatusColour() == Palette::connected; }, 30s));

    EXPECT_EQ(window->selectedIp(), "10.77.0.9");
    const auto* selected = window->controller.selectedUnit();
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(MainComponent::getDeviceInfoText(*selected, UnitPresentation::Link::connected).contains("10.77.0.9"));
    EXPECT_FALSE(MainComponent::getDeviceInfoText(*selected, UnitPresentation::Link::connected).contains(claimedAddress));
    EXPECT_EQ(unit->acceptedLinks(), 1u);

    control<juce::Button>(*main, "identifyButton").triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return unit->countDiscoveryRequests(IdentifyKind) == 1; }, 10s));

    window.reset();
    EXPECT_TRUE(claimed.segments().empty()) << claimed.segments().size() << " segments went to " << claimedAddress;

    // The watch itself works: a connection attempt to the named address is seen.
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket probe(context);
    boost::system::error_code refused;
    probe.connect({ boost::asio::ip::make_address_v4(claimedAddress), kDiscoveryPort }, refused);
    EXPECT_TRUE(eventually([&] { return ! claimed.segments().empty(); }, 5s));
}
