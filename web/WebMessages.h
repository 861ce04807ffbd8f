#pragma once

#include "protocol/ControlState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The web remote's messages, one JSON object each, as docs/web-remote.md lists them: what a page
// may ask (read) and what the program tells it (the writers). Reading checks everything before
// anything is believed: the size, the nesting, UTF-8, the type, every field's kind and range.
namespace WebMessages
{
    constexpr size_t maxMessageBytes = 4096;
    constexpr int maxNestingDepth = 3;
    constexpr size_t maxIdLength = 64;      // unit ids, tokens, codes as typed
    constexpr size_t maxPresetNameLength = 255;
    constexpr size_t maxTypedLength = 64;   // an attenuation as typed into the page's field

    struct Login { std::string code; };
    struct Resume { std::string token; };
    struct Watch { std::string unitId; };
    struct Mute { std::string unitId; int channel = 0; bool muted = false; };
    struct MuteAll { std::string unitId; bool muted = false; };
    struct Attenuation { std::string unitId; uint8_t code = 0; }; // checked by AttenuationInput
    struct Identify { std::string unitId; };
    struct Refresh { std::string unitId; };
    struct ListPresets {};
    struct Recall { std::string name; };
    // The system: the overview pushed to the page while it is on; an alert acknowledged; a unit
    // that came back different restored or kept.
    struct Overview { bool on = false; };
    struct Acknowledge { uint64_t number = 0; };
    struct Restore { std::string unitId; };
    struct Keep { std::string unitId; };
    using Command = std::variant<Login, Resume, Watch, Mute, MuteAll, Attenuation, Identify, Refresh, ListPresets, Recall,
                                 Overview, Acknowledge, Restore, Keep>;

    // A number the page chose, repeated in the answer (an integer JavaScript holds exactly).
    using Ref = std::optional<int64_t>;

    struct Request
    {
        Command command;
        Ref ref;
    };
    struct Refusal
    {
        std::string message;
        Ref ref; // when the message was readable far enough to have one
    };
    std::variant<Request, Refusal> read(std::string_view text);

    // ---- to the page ----
    struct UnitEntry
    {
        std::string id;
        std::string name; // as the unit reports it: need not be valid UTF-8 (written escaped)
        std::string ip;
        std::string model;
        int channels = 0;
        bool linked = false;   // connected: its link verified and the unit answering on it
        bool answering = true; // false while its link is verified but the unit does not answer
    };
    std::string session(const std::string& token);
    std::string denied(const std::string& reason);
    std::string units(const std::vector<UnitEntry>& entries);
    std::string link(const std::string& unitId, bool linked, bool answering);
    std::string state(const std::string& unitId, const ControlState& state);
    std::string done(const Ref& ref);
    std::string error(const Ref& ref, const std::string& message);
    std::string presets(const std::vector<std::string>& names);
    std::string recalled(const std::string& name, size_t sent, size_t of);

    // The system's alerts, for every page's banner: the summary ("1 missing: Sub L"), how many
    // are not acknowledged, and the latest (at most maxAlertsSent, the newest first).
    constexpr size_t maxAlertsSent = 20;
    struct AlertEntry
    {
        uint64_t number = 0;
        std::string text;  // UTF-8 from the system file and the units (written escaped)
        std::string state; // Supervision::describe's
        std::string unitId;
        int64_t time = 0;  // ms since 1970
        bool acknowledged = false;
        bool waitsForChoice = false; // came back different, restore or keep not chosen yet
    };
    std::string alerts(const std::string& summary, size_t unacknowledged, const std::vector<AlertEntry>& latest);
    // Every unit of the system at a glance, for a page whose overview is on.
    struct OverviewEntry
    {
        std::string id;   // its MAC, as the unit list's ids
        std::string role;
        std::string name;
        std::string ip;
        std::string state; // Supervision::describe's
        std::string link;  // "connected", "not answering", "none"
        int channels = 0;
        std::vector<bool> muted;  // empty when its state is not known
        std::vector<std::string> channelNames;
        std::optional<double> attenuationDb;
        bool alert = false;
    };
    std::string overview(const std::vector<OverviewEntry>& entries);
}
