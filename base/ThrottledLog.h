#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// Log entries of a kind that outside input can repeat at will (a flood of bad datagrams): at
// most one entry per kind per minute, so the log neither floods nor hides a new kind. Safe to
// call from any thread.
class ThrottledLog
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Writer = std::function<void(const std::string& entry)>;

    static constexpr std::chrono::seconds interval { 60 };

    // Writes to the application log, on the steady clock.
    ThrottledLog();
    ThrottledLog(Writer writer, Clock clock);

    // Writes `entry` unless an entry of `kind` was written within the last minute. True when
    // written.
    bool log(const std::string& kind, const std::string& entry);

private:
    const Writer writer;
    const Clock clock;
    std::mutex lock;
    std::map<std::string, std::chrono::steady_clock::time_point> lastWritten;
};
