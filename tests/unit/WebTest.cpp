// The web remote's pure parts: reading a page's messages, writing the program's, the access gate
// and the settings.

#include "web/AccessGate.h"
#include "web/HostCheck.h"
#include "web/PageAssets.h"
#include "web/SessionFile.h"
#include "web/WebMessages.h"
#include "web/WebSettings.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // The refusal's message, or "" when `text` was read as a request.
    std::string refusalOf(const std::string& text)
    {
        const auto read = WebMessages::read(text);
        // A refusal without a message is turned into "(empty)", since "" already stands for
        // success here.
        if (const auto* refusal = std::get_if<WebMessages::Refusal>(&read))
            return refusal->message.empty() ? "(empty)" : refusal->message;
        return "";
    }
}

TEST(WebMessages, ReadsEachCommandWithItsFieldsAndRef)
{
    using namespace WebMessages;
    // An ASSERT cannot be used in a lambda that returns a value, so a refused text is reported
    // with EXPECT and a ListPresets request is returned in its place. The std::holds_alternative
    // or std::get at the call then fails as well.
    const auto request = [](const std::string& text) {
        // The qualified name is needed: from its own declaration on, `read` means the variable,
        // which hides the function.
        auto read = WebMessages::read(text);
        EXPECT_TRUE(std::holds_alternative<Request>(read)) << text << ": " << refusalOf(text);
        return std::holds_alternative<Request>(read) ? std::get<Request>(read) : Request { ListPresets {}, {} };
    };

    // Channels count from 1, so 24 is the highest one accepted. `ref` is the page's own number for
    // the command and comes back with the request.
    const auto mute = request(R"({"type":"mute","id":"02:77:00:00:00:09","channel":24,"muted":true,"ref":7})");
    ASSERT_TRUE(std::holds_alternative<Mute>(mute.command));
    EXPECT_EQ(std::get<Mute>(mute.command).unitId, "02:77:00:00:00:09");
    EXPECT_EQ(std::get<Mute>(mute.command).channel, 24);
    EXPECT_TRUE(std::get<Mute>(mute.command).muted);
    EXPECT_EQ(mute.ref, 7);

    const auto attenuation = request(R"({"type":"attenuation","id":"u","db":-127.5})");
    ASSERT_TRUE(std::holds_alternative<Attenuation>(attenuation.command));
    // The level becomes the unit's code in half-dB steps: 127.5 * 2 = 255.
    EXPECT_EQ(std::get<Attenuation>(attenuation.command).code, 255);
    EXPECT_FALSE(attenuation.ref.has_value());
    // A number is the slider's or a step's; text is the field's, read as the knob's box reads it.
    for (const auto& [db, code] : std::vector<std::pair<const char*, int>> {
             { "0", 0 }, { "-20.3", 41 }, { "\"20\"", 40 }, { "\"-20,5 dB\"", 41 }, { "\" 127.5 \"", 255 } })
    {
        // `db` is pasted in raw, so the entries with their own quotes arrive as JSON text and the
        // others as numbers. Levels go to the nearest half dB: 20.3 * 2 = 40.6, so 41. In text the
        // minus sign may be left out, a comma serves as decimal point, and spaces and "dB" are
        // allowed.
        const auto read = request(std::string(R"({"type":"attenuation","id":"u","db":)") + db + "}");
        ASSERT_TRUE(std::holds_alternative<Attenuation>(read.command)) << db;
        EXPECT_EQ(std::get<Attenuation>(read.command).code, code) << db;
    }

    // The code is passed on as typed, space included; reading the message does not normalise it.
    // The gate accepts separators, as its own test shows with "1234-5678".
    EXPECT_EQ(std::get<Login>(request(R"({"type":"login","code":"1234 5678"})").command).code, "1234 5678");
    EXPECT_EQ(std::get<Recall>(request(R"({"type":"recall","name":"Früh"})").command).name, "Früh");
    EXPECT_FALSE(std::get<MuteAll>(request(R"({"type":"muteAll","id":"u","muted":false})").command).muted);
    EXPECT_TRUE(std::holds_alternative<ListPresets>(request(R"({"type":"presets"})").command));
    EXPECT_TRUE(std::get<Overview>(request(R"({"type":"overview","on":true})").command).on);
    EXPECT_EQ(std::get<Acknowledge>(request(R"({"type":"acknowledge","number":3})").command).number, 3u);
    EXPECT_EQ(std::get<Restore>(request(R"({"type":"restore","id":"00:1a:2b:3c:4d:09"})").command).unitId, "00:1a:2b:3c:4d:09");
    EXPECT_EQ(std::get<Keep>(request(R"({"type":"keep","id":"u"})").command).unitId, "u");
}

TEST(WebMessages, RefusesWhatIsNotAWellFormedCommandAndSaysWhy)
{
    // The outer object and four arrays make five levels. It has its own check at the end, which
    // looks for a part of the message instead of the whole.
    const std::string deep = "{\"type\":\"presets\",\"x\":[[[[1]]]]}";
    // The filler alone has as many bytes as a message may have, so the JSON around it takes the
    // text over the limit.
    const std::string tooLong = "{\"type\":\"presets\",\"x\":\"" + std::string(WebMessages::maxMessageBytes, 'a') + "\"}";
    // The exact refusal is compared, as the page is told this text. The NUL case passes its
    // length, 18 characters and the NUL, because a plain literal would end before it. The byte ff
    // occurs in no UTF-8 text. 9007199254740993 is 2^53 + 1, which a double cannot hold exactly,
    // and is refused by range; the 20-digit number is refused earlier, for its digits.
    const struct
    {
        std::string text;
        std::string refusal;
    } cases[] {
        { "", "message not a JSON object" },
        { "[1,2]", "message not a JSON object" },
        { "{\"type\":", "message not a JSON object" },
        { std::string("{\"type\":\"presets\"}\0", 19), "message not UTF-8 text" },
        { "{\"type\":\"\xff\"}", "message not UTF-8 text" },
        { tooLong, "message longer than 4096 bytes" },
        { R"({"id":"u"})", "\"type\" missing" },
        { R"({"type":"format"})", "unknown type \"format\"" },
        { R"({"type":"mute","id":"u","channel":0,"muted":true})", "\"channel\" must be from 1 to 24" },
        { R"({"type":"mute","id":"u","channel":25,"muted":true})", "\"channel\" must be from 1 to 24" },
        { R"({"type":"mute","id":"u","channel":4.5,"muted":true})", "\"channel\" must be a whole number" },
        { R"({"type":"mute","id":"u","channel":"4","muted":true})", "\"channel\" must be a whole number" },
        { R"({"type":"mute","id":"u","channel":4,"muted":1})", "\"muted\" must be true or false" },
        { R"({"type":"mute","channel":4,"muted":true})", "\"id\" must be text" },
        { R"({"type":"mute","id":"","channel":4,"muted":true})", "\"id\" must be 1 to 64 bytes" },
        { R"({"type":"attenuation","id":"u","db":0.5})", "not from 0 to -127.5 dB" },
        { R"({"type":"attenuation","id":"u","db":-128})", "not from 0 to -127.5 dB" },
        { R"({"type":"attenuation","id":"u","db":"abc"})", "not a number" },
        { R"({"type":"attenuation","id":"u","db":""})", "no number" },
        { R"({"type":"attenuation","id":"u","db":"1e3"})", "no exponent (write the number out)" },
        { R"({"type":"attenuation","id":"u","db":"-200"})", "at most 127.5 dB" },
        { R"({"type":"attenuation","id":"u","db":"--5"})", "one - sign at most" },
        { R"({"type":"attenuation","id":"u","db":true})", "\"db\" must be a number or up to 64 bytes of text" },
        { R"({"type":"attenuation","id":"u"})", "\"db\" must be a number or up to 64 bytes of text" },
        { R"({"type":"attenuation","id":"u","db":")" + std::string(65, '1') + "\"}", "\"db\" must be a number or up to 64 bytes of text" },
        { R"({"type":"overview","on":1})", "\"on\" must be true or false" },
        { R"({"type":"acknowledge","number":0})", "\"number\" must be from 1 to 9007199254740991" },
        { R"({"type":"acknowledge"})", "\"number\" must be a whole number" },
        { R"({"type":"restore"})", "\"id\" must be text" },
        { R"({"type":"presets","ref":1.5})", "\"ref\" must be a whole number" },
        { R"({"type":"presets","ref":9007199254740993})", "\"ref\" out of range" },
        { R"({"type":"presets","ref":12345678901234567890})", "message holds a number of more than 18 digits" },
    };
    // The text is cut to 80 characters so that a failure does not print the whole oversized
    // message.
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.text), c.refusal) << c.text.substr(0, 80);
    EXPECT_NE(refusalOf(deep).find("nest"), std::string::npos) << refusalOf(deep);

    // The page learns which of its commands was refused.
    const auto read = WebMessages::read(R"({"type":"mute","id":"u","channel":99,"muted":true,"ref":12})");
    // The channel is out of range, but the ref is still read and handed back with the refusal.
    ASSERT_TRUE(std::holds_alternative<WebMessages::Refusal>(read));
    EXPECT_EQ(std::get<WebMessages::Refusal>(read).ref, 12);
}

TEST(WebMessages, WritesJsonThatReadsBackWhateverTheUnitsNamesHold)
{
    // The name holds what could break the output: quotes, a line break, two bytes that are not
    // UTF-8, and a closing script tag.
    WebMessages::UnitEntry entry { "02:77:00:00:00:09", std::string("Stage \"L\"\n\xff\xfe</script>"), "10.77.0.9", "RVX16", 16, true };
    const auto text = WebMessages::units({ entry });
    // Checked before parsing, because the bytes ff and fe copied through unchanged would make the
    // whole message invalid UTF-8.
    ASSERT_TRUE(juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())));
    juce::var parsed;
    ASSERT_TRUE(juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), parsed).wasOk()) << text;
    const auto& unit = parsed["units"][0];
    EXPECT_EQ(unit["id"].toString(), "02:77:00:00:00:09");
    // Only the start is compared; what takes the place of the two invalid bytes is left open.
    EXPECT_TRUE(unit["name"].toString().startsWith("Stage \"L\"\n"));
    EXPECT_EQ(static_cast<int>(unit["channels"]), 16);
    EXPECT_TRUE(static_cast<bool>(unit["linked"]));

    ControlState state;
    state.channels = 16;
    state = state.withMute(4, true).withAttenuationDb(-20.5);
    juce::var pushed = juce::JSON::parse(juce::String(WebMessages::state("u", state)));
    // One entry for each of the unit's 16 channels, unlike a preset file, which lists 24 for
    // either type.
    ASSERT_EQ(pushed["mutes"].size(), 16);
    // Channel 4 is at index 3, since the array counts from 0. The next line checks that channel 5,
    // at index 4, is not muted, which an index off by one would show.
    EXPECT_TRUE(static_cast<bool>(pushed["mutes"][3]));
    EXPECT_FALSE(static_cast<bool>(pushed["mutes"][4]));
    EXPECT_DOUBLE_EQ(static_cast<double>(pushed["attenuationDb"]), -20.5);

    // 2^53 - 1 is the largest ref a page may send, and it must come back digit for digit for the
    // page to match the answer to its command.
    juce::var answer = juce::JSON::parse(juce::String(WebMessages::error(int64_t { 9007199254740991 }, "unit busy")));
    EXPECT_EQ(static_cast<juce::int64>(answer["ref"]), 9007199254740991);
    EXPECT_EQ(answer["message"].toString(), "unit busy");
}

namespace
{
    // A moment `offset` after a fixed start, on both of the gate's clocks.
    AccessGate::Now at(std::chrono::milliseconds offset)
    {
        // Both clocks move by the same offset from fixed starts, so the tests choose the time
        // themselves, need no waiting and can also step back. The wall clock's own duration may
        // differ from milliseconds, hence the cast.
        const auto steadyStart = AccessGate::Clock::time_point {} + 1h;
        const auto wallStart = AccessGate::WallClock::time_point {} + std::chrono::hours(24 * 365 * 50);
        return { steadyStart + offset, wallStart + std::chrono::duration_cast<AccessGate::WallClock::duration>(offset) };
    }
}

// The limit is a sliding window for each address. Five wrong codes at 0 to 4 s fill it; room comes
// back one attempt at a time as each of them turns a minute old.
TEST(AccessGate, AWrongCodeCountsAgainstItsAddressAndNoCodeGetsInPastTheLimitForAMinute)
{
    AccessGate gate("12345678");
    std::vector<std::string> logged;
    for (int i = 0; i < AccessGate::wrongCodesPerMinute; ++i)
    {
        // The codes are a second apart, so each leaves the window at a different moment. The steps
        // after 60 s depend on this.
        const auto outcome = gate.login("10.77.0.50", "00000000", at(i * 1s));
        EXPECT_TRUE(outcome.token.empty());
        EXPECT_EQ(outcome.refusal, "Wrong access code.");
        if (! outcome.logEntry.empty())
            logged.push_back(outcome.logEntry);
    }
    // Logged once within the minute, not once per code.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Web remote: 1 wrong access code from 10.77.0.50");

    // The right code from that address is refused too; another address is not affected.
    const auto refused = gate.login("10.77.0.50", "12345678", at(10s));
    // Refused without the code being tried, so the answer does not tell that it was the right one.
    EXPECT_TRUE(refused.token.empty());
    EXPECT_EQ(refused.refusal, "Too many wrong codes: wait a minute.");
    // The dash is ignored, so a code may be typed in the groups in which it is shown.
    EXPECT_FALSE(gate.login("10.77.0.51", "1234-5678", at(10s)).token.empty());

    // A minute after the first wrong code, one attempt is free again; the next log entry counts
    // the wrong codes since the last.
    const auto later = gate.login("10.77.0.50", "11111111", at(60s));
    // At 60 s the code from 0 s has expired and four are left, so this one is tried, and being
    // wrong it fills the window again.
    EXPECT_EQ(later.refusal, "Wrong access code.");
    // Four codes since the first entry (1 to 4 s) and this one make 5. The refused attempt at 10 s
    // is not counted, as its code was not tried.
    EXPECT_EQ(later.logEntry, "Web remote: 5 wrong access codes from 10.77.0.50");
    // At 60.5 s the window still holds the codes from 1, 2, 3, 4 and 60 s. By 62 s the first two
    // of them have expired, so the right code gets in.
    EXPECT_EQ(gate.login("10.77.0.50", "12345678", at(60500ms)).refusal, "Too many wrong codes: wait a minute.");
    EXPECT_FALSE(gate.login("10.77.0.50", "12345678", at(62s)).token.empty());
}

// Beside the limit for each address there is one for all together, 30 a minute. It refuses
// sign-ins with a code, while a session that already exists can still be resumed.
TEST(AccessGate, WrongCodesFromManyAddressesReachTheLimitInAllAndOnlyCodesAreRefused)
{
    AccessGate gate("12345678");
    // Signed in before the limit is reached, to be resumed while it is in force.
    const auto signedIn = gate.login("10.77.0.200", "12345678", at(0s)).token;
    ASSERT_FALSE(signedIn.empty());

    // 40 addresses, five guesses each, within a few seconds: only 30 are tried.
    int wrong = 0;
    int refused = 0;
    std::vector<std::string> limitEntries;
    // The addresses take turns, so the first 30 use up the total with one wrong code each, between
    // 1.01 and 1.3 s. No address comes near its own limit of five, so the refusals come from the
    // total. The guesses run from 10000001 to 10000440 and thus miss the right code.
    for (int guess = 0; guess < AccessGate::wrongCodesPerMinute; ++guess)
        for (int address = 1; address <= 40; ++address)
        {
            const auto outcome = gate.login("10.77.0." + std::to_string(address), std::to_string(10000000 + guess * 100 + address),
                                            at(1s + guess * 1s + address * 10ms));
            ASSERT_TRUE(outcome.token.empty());
            (outcome.refusal == "Wrong access code." ? wrong : refused) += 1;
            // Entries about the total limit have a field of their own, apart from the `logEntry`
            // for a single address.
            if (! outcome.limitLogEntry.empty())
                limitEntries.push_back(outcome.limitLogEntry);
        }
    EXPECT_EQ(wrong, AccessGate::wrongCodesInAllPerMinute);
    // 40 addresses with 5 guesses are 200 attempts; 30 were tried, so 170 were refused.
    EXPECT_EQ(refused, 200 - AccessGate::wrongCodesInAllPerMinute);
    // Logged once in the minute, with the addresses the codes came from.
    ASSERT_EQ(limitEntries.size(), 1u);
    EXPECT_EQ(limitEntries[0].rfind("Web remote: too many wrong access codes in all: every sign-in with a code refused for a minute; "
                                    "30 wrong codes in the last minute, from 30 addresses: 10.77.0.1, 10.77.0.10, ", 0), 0u) << limitEntries[0];
    // The entry names 16 addresses and counts the rest, which keeps it short: 30 - 16 = 14.
    EXPECT_NE(limitEntries[0].find(" and 14 more"), std::string::npos) << limitEntries[0];

    // The right code from a new address is refused for the rest of the minute; a session resumes.
    const auto newPhone = gate.login("10.77.0.99", "12345678", at(30s));
    EXPECT_TRUE(newPhone.token.empty());
    EXPECT_EQ(newPhone.refusal, "Too many wrong codes: wait a minute.");
    // The limit was already logged in this minute, so this refusal is just counted for the later
    // entry.
    EXPECT_TRUE(newPhone.limitLogEntry.empty());
    EXPECT_EQ(gate.resume(signedIn, at(30s)).token, signedIn);

    // Once the last of the 30 is a minute old, the code is tried again, and the log hears of what
    // was refused meanwhile, with the addresses.
    const auto later = gate.login("10.77.0.99", "12345678", at(62s));
    // The last wrong code came at 1.3 s and expires at 61.3 s, so at 62 s the right code is tried
    // and accepted.
    EXPECT_FALSE(later.token.empty());
    // 170 refused guesses and the new phone's attempt are 171. The 40 addresses and the phone's
    // make 41, of which 16 are named and 25 counted.
    EXPECT_EQ(later.limitLogEntry.rfind("Web remote: 171 sign-ins with a code refused for too many wrong codes in all, "
                                        "from 41 addresses: 10.77.0.1, ", 0), 0u) << later.limitLogEntry;
    EXPECT_NE(later.limitLogEntry.find(" and 25 more"), std::string::npos) << later.limitLogEntry;
}

// A session lasts a day from its last use, not from its sign-in. The steps use two tokens whose
// last uses drift apart, so that one ends while the other goes on.
TEST(AccessGate, ATokenResumesItsSessionUntilTheCodeChangesOrADayAfterItsLastUse)
{
    AccessGate gate("12345678");
    const auto signedIn = gate.login("127.0.0.1", "12345678", at(0s));
    const auto first = signedIn.token;
    const auto second = gate.login("127.0.0.1", "12345678", at(0s)).token;
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(signedIn.keep); // a sign-in is kept at once
    EXPECT_EQ(gate.resume(first, at(1s)).token, first);
    // Well formed, but not handed out by this gate.
    EXPECT_TRUE(gate.resume("0123456789abcdef0123456789abcdef", at(1s)).token.empty());

    // Only the hash is handed out for keeping, with the last use; a use is worth keeping once an hour.
    auto kept = gate.sessions(at(1s).wall);
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& session : kept)
    {
        EXPECT_EQ(session.hash.size(), 64u);
        // The token itself must not appear in what is kept, as whoever has it can resume the
        // session.
        EXPECT_EQ(session.hash.find(first), std::string::npos);
    }
    // Either place will do: the test does not rely on the order of the sessions.
    EXPECT_TRUE(kept[0].hash == AccessGate::hashOf(first) || kept[1].hash == AccessGate::hashOf(first));
    EXPECT_FALSE(gate.resume(first, at(59min)).keep);
    // The hour runs from when the session was last kept, here at its sign-in at 0 s, not from its
    // last use: the use at 59 min is two minutes old, and this one is to be kept all the same.
    EXPECT_TRUE(gate.resume(first, at(61min)).keep);
    // Kept a minute ago, at 61 min, so this use need not be written.
    EXPECT_FALSE(gate.used(first, at(62min).wall));

    // A gate of the next run takes the kept sessions: valid until a day after the last use.
    AccessGate nextRun("12345678", gate.sessions(at(61min).wall));
    // This is 24 h 1 min after the sign-in, so the token is valid just because its later use was
    // carried over to the new gate.
    EXPECT_EQ(nextRun.resume(first, at(61min + 23h)).token, first);
    // The second token was last used at 0 s. Its use at 23 h extends it to 47 h, so a second past
    // that it is refused.
    EXPECT_EQ(nextRun.resume(second, at(23h)).token, second);
    EXPECT_EQ(nextRun.resume(second, at(47h + 1s)).refusal, "Session ended: enter the access code.");
    // The first token, last used at 24 h 1 min, is the one left.
    EXPECT_EQ(nextRun.sessions(at(47h + 1s).wall).size(), 1u);

    EXPECT_TRUE(nextRun.setAccessCode("87654321"));
    // By time alone the first token would still be valid here; the new code ended it.
    EXPECT_EQ(nextRun.resume(first, at(62min + 23h)).refusal, "Session ended: enter the access code.");
    EXPECT_TRUE(nextRun.sessions(at(62min + 23h).wall).empty());
    EXPECT_TRUE(nextRun.login("127.0.0.1", "12345678", at(62min + 23h)).token.empty());
    EXPECT_FALSE(nextRun.login("127.0.0.1", "87654321", at(62min + 23h)).token.empty());
}

TEST(SessionFile, KeepsHashesAndLastUsesAndReadsOnlyWhatIsWellFormed)
{
    // Gives an unused name and deletes the file at the end. Nothing exists there yet, which the
    // first reads rely on.
    juce::TemporaryFile temporary(".sessions");
    const auto& file = temporary.getFile();
    EXPECT_EQ(SessionFile::besideSettings(file.getSiblingFile("VantrelRVXRemote.settings")),
              file.getSiblingFile("VantrelRVXRemote.sessions"));
    EXPECT_TRUE(SessionFile::read(file).sessions.empty());
    EXPECT_TRUE(SessionFile::read(file).problem.empty()); // no file yet: no sessions, no problem

    // Whole seconds, as the file stores them, so the time read back can be compared exactly.
    const auto when = AccessGate::WallClock::time_point(std::chrono::seconds(1798000000));
    const std::vector<AccessGate::Session> kept { { AccessGate::hashOf("a"), when }, { AccessGate::hashOf("b"), when + 1h } };
    ASSERT_EQ(SessionFile::write(file, kept), "");
    const auto back = SessionFile::read(file);
    EXPECT_EQ(back.problem, "");
    ASSERT_EQ(back.sessions.size(), 2u);
    EXPECT_EQ(back.sessions[1].hash, kept[1].hash);
    EXPECT_EQ(back.sessions[1].lastUse, kept[1].lastUse);

    const std::string hash(64, 'a');
    // A bad entry and a bad file are treated differently. In the second case each of three entries
    // has a fault (a short hash, a time that is text, letters that are not hex digits); they are
    // dropped and the file still counts as read. A wrong format or version, text that is not JSON,
    // nesting too deep or a file too large gives no sessions and a problem.
    const struct
    {
        std::string text;
        size_t sessions;
        bool problem;
    } cases[] {
        { R"({"format":"rvx-web-sessions","version":1,"sessions":[{"sha256":")" + hash + R"(","lastUse":1798000000}]})", 1, false },
        { R"({"format":"rvx-web-sessions","version":1,"sessions":[{"sha256":"ABC","lastUse":1},)"
          R"({"sha256":")" + hash + R"(","lastUse":"soon"},{"sha256":")" + std::string(64, 'G') + R"(","lastUse":1}]})", 0, false },
        { R"({"format":"rvx-web-sessions","version":2,"sessions":[]})", 0, true },
        { R"({"format":"other","version":1,"sessions":[]})", 0, true },
        { "not json", 0, true },
        { std::string(1000, '[') + std::string(1000, ']'), 0, true },
        { std::string(SessionFile::maxFileBytes + 1, ' '), 0, true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithText(c.text));
        const auto read = SessionFile::read(file);
        EXPECT_EQ(read.sessions.size(), c.sessions) << c.text.substr(0, 80);
        EXPECT_EQ(! read.problem.empty(), c.problem) << c.text.substr(0, 80) << ": " << read.problem;
    }
}

TEST(AccessGate, AnEmptyCodeLetsNoOneIn)
{
    // The empty code typed is equal to the empty code set, and must still be refused: without a
    // code set, no one can sign in.
    AccessGate gate("");
    EXPECT_TRUE(gate.login("127.0.0.1", "", AccessGate::Now::real()).token.empty());
}

TEST(WebSettings, OptionsTurnItOnForTheRunAndBadValuesChangeNothing)
{
    WebSettings settings;
    // Set by hand, because validate() below wants 8 digits. The defaults that follow are off and
    // reachable from this computer alone.
    settings.accessCode = "12345678";
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.bindAddress, "127.0.0.1");
    EXPECT_EQ(settings.applyCommandLine(juce::StringArray { "--web-port", "8090", "--web-bind", "0.0.0.0" }), "");
    // Neither option says "on": giving the port and the address is what enables it.
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.port, 8090);
    EXPECT_EQ(settings.bindAddress, "0.0.0.0");
    EXPECT_EQ(settings.validate(), "");

    // 0 and 65536 lie just outside the port range. The address must be given as numbers, so a host
    // name is refused.
    const struct
    {
        juce::StringArray arguments;
        std::string problem;
    } bad[] {
        { { "--web-port", "0" }, "--web-port '0' is not a port from 1 to 65535" },
        { { "--web-port", "65536" }, "--web-port '65536' is not a port from 1 to 65535" },
        { { "--web-port" }, "--web-port needs a value" },
        { { "--web-bind", "example.org" }, "--web-bind 'example.org' is not an IPv4 address" },
        { { "--web-root", "/" }, "unknown option --web-root" },
    };
    for (const auto& c : bad)
    {
        // Each case works on its own copy, so what one case changed could not hide in the next.
        auto unchanged = settings;
        EXPECT_EQ(unchanged.applyCommandLine(c.arguments), c.problem);
        EXPECT_EQ(unchanged.port, 8090);
    }

    // One digit short, with everything else still valid.
    settings.accessCode = "1234567";
    EXPECT_EQ(settings.validate(), "Web remote access code is not 8 digits");
}

TEST(WebSettings, CodesAreEightRandomDigitsShownInTwoGroups)
{
    const auto code = WebSettings::makeAccessCode();
    ASSERT_EQ(code.size(), 8u);
    // No character outside the ten digits is found, so the code consists of digits alone.
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    // Two codes alike would happen once in 10^8.
    EXPECT_NE(code, WebSettings::makeAccessCode());
    EXPECT_EQ(WebSettings::groupedCode("12345678"), "1234 5678");
    // Undoes the grouping and more: spaces and dashes are dropped, so a code copied from the
    // display or typed with a dash matches.
    EXPECT_EQ(WebSettings::normaliseCode(" 1234-5678 "), "12345678");
}

TEST(HostCheck, OnlyThisComputersAddressesAndNamesOnThePortServedAreLetIn)
{
    // Counts the calls to the address source, for the last check. The source returns fixed
    // addresses, so the result does not depend on the network of the computer running the test.
    int asked = 0;
    const HostCheck::AddressSource interfaces = [&asked] {
        ++asked;
        return std::vector<std::string> { "10.77.0.1", "192.168.1.20" };
    };
    // Each entry is the host a request names, with or without a port. A port that is given must be
    // 8088, and a colon with nothing after it is refused. All of 127.x.x.x counts as loopback, but
    // only written as four decimal numbers. Names match in any case and in full: "fohmac.LOCAL"
    // passes, while a longer name that merely starts with this computer's does not.
    const struct
    {
        const char* host;
        bool allowed;
    } cases[] {
        { "127.0.0.1:8088", true },
        { "127.0.0.1", true },
        { "127.1.2.3:8088", true },
        { "10.77.0.1:8088", true },
        { "192.168.1.20", true },
        { "LOCALHOST:8088", true },
        { "FohMac:8088", true },
        { "fohmac.LOCAL", true },
        { "rebind.attacker.example:8088", false },
        { "fohmac.attacker.example", false },
        { "localhost.attacker.example:8088", false },
        { "10.77.0.2:8088", false },
        { "127.0.0.1:8089", false },
        { "127.0.0.1:", false },
        { "127.0.0.1:08088x", false },
        { "127.1:8088", false },
        { "0x7f.0.0.1:8088", false },
        { "[::1]:8088", false },
        { "user@127.0.0.1:8088", false },
        { "", false },
        { ":8088", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostCheck::allows(c.host, 8088, "FohMac", interfaces), c.allowed) << c.host;

    // No computer name: only addresses and localhost.
    EXPECT_FALSE(HostCheck::allows(".local", 8088, "", interfaces));
    // localhost does not depend on the computer's name. The ".local" refused above is what an
    // empty name with that ending would spell, so it must not match.
    EXPECT_TRUE(HostCheck::allows("localhost", 8088, "", interfaces));
    // The interfaces are asked only for an address outside loopback.
    asked = 0;
    // The counter was set back because the cases above did ask. The first host is known by name
    // and the second is not an address at all, so both are decided without the interfaces.
    HostCheck::allows("localhost:8088", 8088, "FohMac", interfaces);
    HostCheck::allows("rebind.attacker.example", 8088, "FohMac", interfaces);
    EXPECT_EQ(asked, 0);
}

TEST(PageAssets, OnlyThePagesOwnPathsExist)
{
    // An ASSERT, as the next lines use the pointer, which is null for a path that does not exist.
    ASSERT_NE(PageAssets::find("/"), nullptr);
    EXPECT_EQ(PageAssets::find("/")->contentType, "text/html; charset=utf-8");
    // The page loads its script by this path, so the two must agree.
    EXPECT_NE(PageAssets::find("/")->body.find("/app.js"), std::string_view::npos);
    ASSERT_NE(PageAssets::find("/app.js"), nullptr);
    ASSERT_NE(PageAssets::find("/style.css"), nullptr);
    // Paths are compared exactly, with no tidying up: a changed case, a doubled or trailing slash,
    // a ".." or an empty path finds nothing.
    for (const auto* path : { "/../etc/passwd", "/app.js/", "/APP.JS", "//app.js", "/page/app.js", "" })
        EXPECT_EQ(PageAssets::find(path), nullptr) << path;
}
