#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

// Who may use the web remote: a page shows and obeys nothing until its connection has a session,
// got by the access code once and kept as a token. Used on one thread.
//
// Wrong codes count against the sender's address: once `wrongCodesPerMinute` came from it within
// a minute, every attempt from it is denied, right code or not, until the oldest of them is a
// minute old. They count in all too: once `wrongCodesInAllPerMinute` came within a minute, from
// however many addresses, every sign-in with a code is denied until the oldest of them is a minute
// old (a session's token still resumes it), and the log says so once a minute, with the addresses.
//
// Only a token's SHA-256 is kept, with its session's last use; a session ends
// `sessionLifetime` after its last use, when there are more than `maxSessions`, or with a new
// code. The sessions are handed out for keeping across runs (sessions()); a use is worth keeping
// at sign-in and, for a session kept less than `keepUseEvery` ago, not again.
class AccessGate
{
public:
    using Clock = std::chrono::steady_clock;      // the wrong codes' minutes
    using WallClock = std::chrono::system_clock;  // sessions, which outlive a run
    static constexpr int wrongCodesPerMinute = 5;
    static constexpr int wrongCodesInAllPerMinute = 30;
    static constexpr std::chrono::minutes window { 1 };
    // Sessions kept; beyond, the one used longest ago ends (its page asks for the code again).
    static constexpr size_t maxSessions = 256;
    static constexpr std::chrono::hours sessionLifetime { 24 };
    static constexpr std::chrono::hours keepUseEvery { 1 };

    // The time on both clocks.
    struct Now
    {
        Clock::time_point steady;
        WallClock::time_point wall;
        static Now real() { return { Clock::now(), WallClock::now() }; }
    };

    struct Session
    {
        std::string hash;            // the token's SHA-256, 64 lower-case hex digits
        WallClock::time_point lastUse;
    };

    explicit AccessGate(std::string accessCode, const std::vector<Session>& kept = {});

    struct Outcome
    {
        std::string token;    // the session's token; empty when denied
        std::string refusal;  // why not, for the page
        std::string logEntry;      // for the program's log, when one is due
        bool keep = false;         // the sessions changed in a way worth keeping (sessions())
        std::string limitLogEntry; // the limit in all, for the log, when one is due
    };
    // `typedCode` as the page sent it (spaces and dashes ignored).
    Outcome login(const std::string& address, const std::string& typedCode, Now now);
    Outcome resume(const std::string& token, Now now);
    // A page that holds the session of `token` still uses it (its connection closes, the remote
    // stops): its use counts as a resume's, and a session ended meanwhile by its age or by the
    // number of sessions is taken up again. True when worth keeping. Only for a page admitted
    // since the last new code.
    bool used(const std::string& token, WallClock::time_point now);

    // A new code: every session ends (true when there were any to forget).
    bool setAccessCode(std::string accessCode);

    // The sessions not yet ended at `now`.
    std::vector<Session> sessions(WallClock::time_point now) const;

    static std::string hashOf(const std::string& token);

private:
    struct WrongCodes
    {
        std::deque<Clock::time_point> times; // within the last minute
        Clock::time_point lastLogged {};
        bool everLogged = false;
        int sinceLogged = 0; // wrong codes since the last log entry
    };
    // The wrong codes of every address, for the limit in all, and the codes it refused.
    struct AllWrongCodes
    {
        std::deque<std::pair<Clock::time_point, std::string>> wrong; // within the last minute, with the address
        int refused = 0;                 // codes refused by the limit since the last log entry
        std::set<std::string> refusedFrom;
        Clock::time_point lastLogged {};
        bool everLogged = false;
    };
    struct KeptSession
    {
        WallClock::time_point lastUse;
        WallClock::time_point kept; // the last use handed out for keeping
    };
    void forgetOlderThanWindow(Clock::time_point now);
    Outcome tryCode(const std::string& address, const std::string& typedCode, Now now);
    bool atLimitInAll() const;
    std::string logInAll(Clock::time_point now);
    bool valid(const KeptSession& session, WallClock::time_point now) const;
    bool recordUse(KeptSession& session, WallClock::time_point now);
    std::string newToken(WallClock::time_point now);

    std::string code;
    std::map<std::string, WrongCodes> wrongCodes; // by address
    AllWrongCodes allWrongCodes;
    std::map<std::string, KeptSession> sessionsByHash;
};
