#pragma once

#include "OscCommand.h"
#include "OscSettings.h"

#include "base/ThrottledLog.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The receive path of the show-control interface, from the datagram to the commands: the sender
// must be allowed, the datagram well formed, each message understood. Every refusal is logged
// (at most once a minute per kind); nothing of a refused message reaches `obey`.
// Returns whether any command was obeyed.
bool dispatchOscDatagram(const uint8_t* data, size_t size, const std::string& senderIp, const OscSettings& settings,
                         ThrottledLog& log, const std::function<void(OscCommand::Command)>& obey);

// Logs a refusal of kind `refusal` with its detail, at most once a minute per kind.
void logOscRefusal(ThrottledLog& log, OscCommand::Refusal refusal, const std::string& detail);
