#pragma once

#include "SystemModel.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <variant>

// The system file's format: JSON, UTF-8.
//   {
//     "format": "vantrel-rvx-remote-system",
//     "version": 1,
//     "restoreOnReturn": false,
//     "units": [
//       { "mac": "00:1a:2b:3c:4d:09", "type": "RVX16", "role": "Sub L",
//         "channels": ["Kick", "", ... one per channel of the kind, channel 1 first] }
//     ]
//   }
// A reader refuses, as a whole, another format name or version, a field of the wrong type, and
// anything SystemModel::check refuses (at most 256 units, a MAC or role given twice...).
namespace SystemFile
{
    constexpr const char* formatName = "vantrel-rvx-remote-system";
    constexpr int formatVersion = 1;
    // 256 units with every role and channel name at its longest, each character written as a
    // JSON escape of 12 bytes, fit in about 1.3 MB.
    constexpr size_t maxFileBytes = 2 * 1024 * 1024;
    constexpr int maxNestingDepth = 8;

    juce::var toJson(const SystemModel& system);
    // The system a parsed file holds, or why it holds none.
    std::variant<SystemModel, std::string> fromJson(const juce::var& document);
}
