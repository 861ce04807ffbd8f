/*
 * Trades a right access code for a random session token and tells whether a token still stands. A
 * login first drops expired wrong codes, then checks the sender's limit, and only then compares
 * the code, so a blocked sender never learns whether it was right. The token set answers lookups
 * and the queue keeps the order of issue, so both must change together.
 */
#include "AccessGate.h"

#include "WebSettings.h"

#include <random>

namespace
{
    // Compares every byte whatever the first difference, so the time taken tells nothing of how
    // much of a code was right.
    bool sameCode(const std::string& typed, const std::string& code)
    {
        // An empty code matches nothing, so a gate without a code lets no login through.
        if (typed.size() != code.size() || code.empty())
            return false;
        unsigned char difference = 0;
        for (size_t i = 0; i < code.size(); ++i)
            difference |= static_cast<unsigned char>(typed[i] ^ code[i]);
        return difference == 0;
    }
}

AccessGate::AccessGate(std::string accessCode) : code(std::move(accessCode)) {}

void AccessGate::setAccessCode(std::string accessCode)
{
    // Wrong codes already counted stay, so a new code does not lift a running block.
    code = std::move(accessCode);
    tokens.clear();
    tokensByAge.clear();
}

void AccessGate::forgetOlderThanWindow(Clock::time_point now)
{
    for (auto entry = wrongCodes.begin(); entry != wrongCodes.end();)
    {
        auto& times = entry->second.times;
        while (! times.empty() && now - times.front() >= window)
            times.pop_front();
        // An address is kept while its log entry's minute runs, so that it is not logged again sooner.
        const bool logMinuteRuns = entry->second.everLogged && now - entry->second.lastLogged < window;
        if (times.empty() && ! logMinuteRuns)
            entry = wrongCodes.erase(entry);
        else
            ++entry;
    }
}

AccessGate::Outcome AccessGate::login(const std::string& address, const std::string& typedCode, Clock::time_point now)
{
    forgetOlderThanWindow(now);
    auto& record = wrongCodes[address];
    // A denied attempt is not recorded, so trying on does not lengthen the block: wrong codes at
    // 0, 10, 20, 30 and 40 s deny until 60 s, when the first drops out.
    if (static_cast<int>(record.times.size()) >= wrongCodesPerMinute)
        return { {}, "Too many wrong codes: wait a minute.", {} };

    if (sameCode(WebSettings::normaliseCode(typedCode), code))
    {
        // The lookup above made an entry even for a sender without wrong codes. Earlier wrong
        // codes are kept despite the right one.
        if (record.times.empty() && ! record.everLogged)
            wrongCodes.erase(address);
        return { newToken(), {}, {} };
    }

    record.times.push_back(now);
    ++record.sinceLogged;
    Outcome outcome { {}, "Wrong access code.", {} };
    // Wrong codes at 0, 10, 20 and 65 s give two log entries: 1 wrong code at 0 s, then 3 at 65 s.
    if (! record.everLogged || now - record.lastLogged >= window)
    {
        outcome.logEntry = "Web remote: " + std::to_string(record.sinceLogged) + " wrong access code"
                           + (record.sinceLogged == 1 ? "" : "s") + " from " + address;
        record.everLogged = true;
        record.lastLogged = now;
        record.sinceLogged = 0;
    }
    return outcome;
}

AccessGate::Outcome AccessGate::resume(const std::string& token) const
{
    if (tokens.count(token) == 0)
        return { {}, "Session ended: enter the access code.", {} };
    return { token, {}, {} };
}

std::string AccessGate::newToken()
{
    std::random_device source;
    std::uniform_int_distribution<unsigned> nibble(0, 15);
    std::string token;
    for (int i = 0; i < 32; ++i)
        token += "0123456789abcdef"[nibble(source)];
    if (tokensByAge.size() >= maxSessions)
    {
        tokens.erase(tokensByAge.front());
        tokensByAge.pop_front();
    }
    tokens.insert(token);
    tokensByAge.push_back(token);
    return token;
}
