#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <string>

// Who may use the web remote: a page shows and obeys nothing until its connection has a session,
// got by the access code once and kept as a token. Wrong codes count against the sender's
// address: once `wrongCodesPerMinute` came within a minute, every attempt from it is denied,
// right code or not, until the oldest of them is a minute old. Used on one thread.
class AccessGate
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int wrongCodesPerMinute = 5;
    static constexpr std::chrono::minutes window { 1 };
    // Sessions kept; beyond, the oldest ends (its page asks for the code again).
    static constexpr size_t maxSessions = 256;

    explicit AccessGate(std::string accessCode);

    struct Outcome
    {
        std::string token;    // the session's token; empty when denied
        std::string refusal;  // why not, for the page
        std::string logEntry; // for the program's log, when one is due
    };
    // `typedCode` as the page sent it (spaces and dashes ignored).
    Outcome login(const std::string& address, const std::string& typedCode, Clock::time_point now);
    Outcome resume(const std::string& token) const;

    // A new code: every session ends.
    void setAccessCode(std::string accessCode);

private:
    struct WrongCodes
    {
        std::deque<Clock::time_point> times; // within the last minute
        Clock::time_point lastLogged {};
        bool everLogged = false;
        int sinceLogged = 0; // wrong codes since the last log entry
    };
    void forgetOlderThanWindow(Clock::time_point now);
    std::string newToken();

    std::string code;
    std::map<std::string, WrongCodes> wrongCodes; // by address
    std::set<std::string> tokens;
    std::deque<std::string> tokensByAge;
};
