#pragma once

#include "protocol/DeviceIdentity.h"
#include "protocol/VexaDeviceTypes.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One simulated unit as the command line describes it, with the faults it is to show.
struct UnitConfig
{
    VexaDeviceTypes kind = VantrelRVX16;
    std::string ip;
    MacBytes mac {};
    std::string name;
    std::array<uint8_t, 24> mutes {}; // initial state: channel 1 first, nonzero is muted
    uint8_t attenuation = 0;          // initial state: steps of 0.5 dB below 0 dB

    // Link faults.
    bool wrongMacInHeartbeatReplies = false;
    std::optional<std::chrono::milliseconds> stopHeartbeatRepliesAfter; // counted from each accept
    std::optional<std::chrono::milliseconds> closeLinkAfter;            // counted from each accept
    std::optional<int32_t> badBodyLengthAfterFirstReply;                // a lone header with this length
    bool oversizePacketAfterFirstReply = false;                          // header + 890 bytes = 902
    bool unsolicitedStatusAfterFirstReply = false;
    bool stallMidBodyAfterFirstReply = false;                            // header + part of its body, then nothing
    bool stopReadingAfterFirstReply = false;                             // stops reading (small receive buffer)
    bool ignoreStatusRequests = false;                                   // status requests go unanswered
    bool ignoreControlStates = false;                                    // control states are received, not applied
    bool flipOnPanelSignal = false;                                      // SIGUSR2 flips channel 1, as on its panel

    // Discovery faults and flags.
    std::optional<size_t> answerDiscoveryFrom;                 // discover requests before the Nth get no reply
    std::optional<size_t> shortDiscoveryReply;                 // send only this many bytes of the record
    std::optional<std::chrono::milliseconds> discoveryReplyDelay;
    uint8_t updateFlag = 0;                                    // the record's update flag
    std::optional<std::string> recordIp;                       // the address the record claims, if not ip
};

// Parses "kind=2,ip=10.77.0.9,mac=00:1a:2b:3c:4d:5e,name=Stage-Left[,fault...]". On failure
// returns nothing and puts a one-line reason into `error`.
std::optional<UnitConfig> parseUnitConfig(const std::string& text, std::string& error);

// The keys parseUnitConfig understands, one per line, for --help.
std::string unitConfigHelp();
