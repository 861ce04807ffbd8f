/*
 * Decides who gets a session, by access code or by the token of an earlier sign-in, and writes the
 * log texts for wrong codes. login() first drops the wrong codes that are a minute old; tryCode()
 * then checks the address's limit, the limit in all and last the code, and a right code leads to
 * newToken(). resume() and used() find a session by its token's hash and go through recordUse(),
 * which tells when the sessions are worth keeping again. Limits run on the steady clock and
 * sessions on the wall clock, both passed in by the caller.
 */
#include "AccessGate.h"

#include "WebSettings.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <random>

namespace
{
    // Compares every byte whatever the first difference, so the time taken tells nothing of how
    // much of a code was right.
    bool sameCode(const std::string& typed, const std::string& code)
    {
        // An empty code matches nothing, so while none is set a sign-in is denied even when the
        // typed code is empty too.
        if (typed.size() != code.size() || code.empty())
            return false;
        unsigned char difference = 0;
        for (size_t i = 0; i < code.size(); ++i)
            difference |= static_cast<unsigned char>(typed[i] ^ code[i]);
        return difference == 0;
    }

    const char* const tooManyWrongCodes = "Too many wrong codes: wait a minute.";

    AccessGate::Outcome denied(const char* why)
    {
        AccessGate::Outcome outcome;
        outcome.refusal = why;
        return outcome;
    }

    AccessGate::Outcome admitted(const std::string& token, bool keep)
    {
        AccessGate::Outcome outcome;
        outcome.token = token;
        outcome.keep = keep;
        return outcome;
    }

    // The log names this many addresses at most, and counts the rest.
    constexpr size_t addressesNamed = 16;
}

AccessGate::AccessGate(std::string accessCode, const std::vector<Session>& kept) : code(std::move(accessCode))
{
    // The stored last use also stands as the last one kept, so a use within the hour after it is
    // not reported again. Ages are not checked here; valid() does that when a session is resumed
    // or listed.
    for (const auto& session : kept)
        sessionsByHash[session.hash] = { session.lastUse, session.lastUse };
}

std::string AccessGate::hashOf(const std::string& token)
{
    return juce::SHA256(token.data(), token.size()).toHexString().toStdString();
}

bool AccessGate::setAccessCode(std::string accessCode)
{
    // The counts of wrong codes stay, so a new code does not lift a running denial.
    code = std::move(accessCode);
    const bool hadSessions = ! sessionsByHash.empty();
    sessionsByHash.clear();
    return hadSessions;
}

void AccessGate::forgetOlderThanWindow(Clock::time_point now)
{
    for (auto entry = wrongCodes.begin(); entry != wrongCodes.end();)
    {
        // Times are added in order, so the oldest is in front and the loop can stop at the first
        // one still inside the minute. A code exactly 60 s old is dropped.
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
    auto& wrong = allWrongCodes.wrong;
    while (! wrong.empty() && now - wrong.front().first >= window)
        wrong.pop_front();
}

bool AccessGate::atLimitInAll() const
{
    return static_cast<int>(allWrongCodes.wrong.size()) >= wrongCodesInAllPerMinute;
}

// The log hears of the limit in all when it is reached, and of the codes it refused since, at
// most once a minute: with the addresses they came from. Empty when no entry is due.
std::string AccessGate::logInAll(Clock::time_point now)
{
    auto& all = allWrongCodes;
    if (all.everLogged && now - all.lastLogged < window)
        return {};
    std::string entry;
    std::set<std::string> senders = all.refusedFrom;
    if (atLimitInAll())
    {
        for (const auto& wrongCode : all.wrong)
            senders.insert(wrongCode.second);
        entry = "Web remote: too many wrong access codes in all: every sign-in with a code refused for a minute; "
                + std::to_string(all.wrong.size()) + " wrong codes in the last minute"
                + (all.refused > 0 ? " and " + std::to_string(all.refused) + " refused since" : std::string());
    }
    else if (all.refused > 0)
    {
        entry = "Web remote: " + std::to_string(all.refused) + " sign-ins with a code refused for too many wrong codes in all";
    }
    else
    {
        return {};
    }
    std::string names;
    size_t named = 0;
    // With 20 senders, the first 16 in the set's order are named, followed by "and 4 more".
    for (const auto& sender : senders)
        if (named++ < addressesNamed)
            names += (names.empty() ? "" : ", ") + sender;
    if (senders.size() > addressesNamed)
        names += " and " + std::to_string(senders.size() - addressesNamed) + " more";
    entry += ", from " + std::to_string(senders.size()) + (senders.size() == 1 ? " address: " : " addresses: ") + names;
    all.everLogged = true;
    all.lastLogged = now;
    all.refused = 0;
    all.refusedFrom.clear();
    return entry;
}

AccessGate::Outcome AccessGate::login(const std::string& address, const std::string& typedCode, Now now)
{
    forgetOlderThanWindow(now.steady);
    // What the limit in all refused in the minute before, when it is over.
    auto summary = atLimitInAll() ? std::string() : logInAll(now.steady);
    auto outcome = tryCode(address, typedCode, now);
    // No entry is lost here: writing the summary set lastLogged to now, so logInAll() returns
    // nothing when tryCode() calls it.
    if (outcome.limitLogEntry.empty())
        outcome.limitLogEntry = std::move(summary);
    return outcome;
}

AccessGate::Outcome AccessGate::tryCode(const std::string& address, const std::string& typedCode, Now now)
{
    auto& record = wrongCodes[address];
    // A denial here adds no time to the record, so further tries do not prolong it. Five wrong
    // codes are answered as wrong; a sixth try within the minute ends here, before its code is
    // compared.
    if (static_cast<int>(record.times.size()) >= wrongCodesPerMinute)
        return denied(tooManyWrongCodes);
    auto& all = allWrongCodes;
    if (atLimitInAll())
    {
        // Refused tries are counted apart from all.wrong, so they reach the log but do not prolong
        // the limit.
        ++all.refused;
        all.refusedFrom.insert(address);
        auto outcome = denied(tooManyWrongCodes);
        outcome.limitLogEntry = logInAll(now.steady);
        return outcome;
    }

    if (sameCode(WebSettings::normaliseCode(typedCode), code))
    {
        // Drops the empty record that the lookup above made. One with wrong codes in it stays: a
        // right code does not reset the address's count.
        if (record.times.empty() && ! record.everLogged)
            wrongCodes.erase(address);
        return admitted(newToken(now.wall), true);
    }

    record.times.push_back(now.steady);
    ++record.sinceLogged;
    all.wrong.emplace_back(now.steady, address);
    auto outcome = denied("Wrong access code.");
    // Wrong codes at 0, 10 and 20 s give one entry, at 0 s, for the first. One at 65 s finds the
    // minute over and logs 3: the two held back and itself.
    if (! record.everLogged || now.steady - record.lastLogged >= window)
    {
        outcome.logEntry = "Web remote: " + std::to_string(record.sinceLogged) + " wrong access code"
                           + (record.sinceLogged == 1 ? "" : "s") + " from " + address;
        record.everLogged = true;
        record.lastLogged = now.steady;
        record.sinceLogged = 0;
    }
    outcome.limitLogEntry = logInAll(now.steady);
    return outcome;
}

bool AccessGate::valid(const KeptSession& session, WallClock::time_point now) const
{
    // A last use ahead of the clock (the clock was set back) counts as far as one behind it.
    const auto age = now > session.lastUse ? now - session.lastUse : session.lastUse - now;
    return age < sessionLifetime;
}

bool AccessGate::recordUse(KeptSession& session, WallClock::time_point now)
{
    session.lastUse = now;
    // Tested in both directions, so that a clock set back by an hour or more counts too. For a
    // session kept at 12:00, a use at 12:40 changes only lastUse and returns false; one at 13:00
    // returns true.
    if (now - session.kept < keepUseEvery && session.kept - now < keepUseEvery)
        return false;
    session.kept = now;
    return true;
}

AccessGate::Outcome AccessGate::resume(const std::string& token, Now now)
{
    // valid() has to run before recordUse(), which overwrites the last use that the age is taken
    // from.
    const auto found = sessionsByHash.find(hashOf(token));
    if (found == sessionsByHash.end() || ! valid(found->second, now.wall))
        return denied("Session ended: enter the access code.");
    return admitted(token, recordUse(found->second, now.wall));
}

bool AccessGate::used(const std::string& token, WallClock::time_point now)
{
    // Its page holds it though it may have ended meanwhile (too old, or too many sessions).
    const auto [session, added] = sessionsByHash.try_emplace(hashOf(token), KeptSession { now, {} });
    // recordUse() stands first so that it runs for an added session too.
    return recordUse(session->second, now) || added;
}

std::vector<AccessGate::Session> AccessGate::sessions(WallClock::time_point now) const
{
    std::vector<Session> kept;
    for (const auto& [hash, session] : sessionsByHash)
        if (valid(session, now))
            kept.push_back({ hash, session.lastUse });
    return kept;
}

std::string AccessGate::newToken(WallClock::time_point now)
{
    std::random_device source;
    std::uniform_int_distribution<unsigned> nibble(0, 15);
    std::string token;
    // Each of the 32 digits carries 4 random bits, 128 in all.
    for (int i = 0; i < 32; ++i)
        token += "0123456789abcdef"[nibble(source)];
    // Expired sessions go first, so that they do not cost a live one its place under the limit
    // below.
    for (auto session = sessionsByHash.begin(); session != sessionsByHash.end();)
        session = valid(session->second, now) ? std::next(session) : sessionsByHash.erase(session);
    // Room is made before the insert, so the new session cannot be the one removed.
    if (sessionsByHash.size() >= maxSessions)
        sessionsByHash.erase(std::min_element(sessionsByHash.begin(), sessionsByHash.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        }));
    sessionsByHash[hashOf(token)] = { now, now };
    return token;
}
