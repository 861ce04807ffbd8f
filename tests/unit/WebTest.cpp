// The web remote's pure parts: reading a page's messages, writing the program's, the access gate
// and the settings.

#include "web/AccessGate.h"
#include "web/HostCheck.h"
#include "web/PageAssets.h"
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
        if (const auto* refusal = std::get_if<WebMessages::Refusal>(&read))
            return refusal->message.empty() ? "(empty)" : refusal->message;
        return "";
    }
}

TEST(WebMessages, ReadsEachCommandWithItsFieldsAndRef)
{
    using namespace WebMessages;
    const auto request = [](const std::string& text) {
        auto read = WebMessages::read(text);
        EXPECT_TRUE(std::holds_alternative<Request>(read)) << text << ": " << refusalOf(text);
        return std::holds_alternative<Request>(read) ? std::get<Request>(read) : Request { ListPresets {}, {} };
    };

    const auto mute = request(R"({"type":"mute","id":"02:77:00:00:00:09","channel":24,"muted":true,"ref":7})");
    ASSERT_TRUE(std::holds_alternative<Mute>(mute.command));
    EXPECT_EQ(std::get<Mute>(mute.command).unitId, "02:77:00:00:00:09");
    EXPECT_EQ(std::get<Mute>(mute.command).channel, 24);
    EXPECT_TRUE(std::get<Mute>(mute.command).muted);
    EXPECT_EQ(mute.ref, 7);

    const auto attenuation = request(R"({"type":"attenuation","id":"u","db":-127.5})");
    ASSERT_TRUE(std::holds_alternative<Attenuation>(attenuation.command));
    EXPECT_DOUBLE_EQ(std::get<Attenuation>(attenuation.command).decibels, -127.5);
    EXPECT_FALSE(attenuation.ref.has_value());
    EXPECT_TRUE(std::holds_alternative<Attenuation>(request(R"({"type":"attenuation","id":"u","db":0})").command));

    EXPECT_EQ(std::get<Login>(request(R"({"type":"login","code":"1234 5678"})").command).code, "1234 5678");
    EXPECT_EQ(std::get<Recall>(request(R"({"type":"recall","name":"Früh"})").command).name, "Früh");
    EXPECT_FALSE(std::get<MuteAll>(request(R"({"type":"muteAll","id":"u","muted":false})").command).muted);
    EXPECT_TRUE(std::holds_alternative<ListPresets>(request(R"({"type":"presets"})").command));
}

TEST(WebMessages, RefusesWhatIsNotAWellFormedCommandAndSaysWhy)
{
    const std::string deep = "{\"type\":\"presets\",\"x\":[[[[1]]]]}";
    const std::string tooLong = "{\"type\":\"presets\",\"x\":\"" + std::string(WebMessages::maxMessageBytes, 'a') + "\"}";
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
        { R"({"type":"attenuation","id":"u","db":0.5})", "\"db\" must be from 0 to -127.5" },
        { R"({"type":"attenuation","id":"u","db":-128})", "\"db\" must be from 0 to -127.5" },
        { R"({"type":"attenuation","id":"u","db":"-20"})", "\"db\" must be a number" },
        { R"({"type":"presets","ref":1.5})", "\"ref\" must be a whole number" },
        { R"({"type":"presets","ref":9007199254740993})", "\"ref\" out of range" },
        { R"({"type":"presets","ref":12345678901234567890})", "message holds a number of more than 18 digits" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.text), c.refusal) << c.text.substr(0, 80);
    EXPECT_NE(refusalOf(deep).find("nest"), std::string::npos) << refusalOf(deep);

    // The page learns which of its commands was refused.
    const auto read = WebMessages::read(R"({"type":"mute","id":"u","channel":99,"muted":true,"ref":12})");
    ASSERT_TRUE(std::holds_alternative<WebMessages::Refusal>(read));
    EXPECT_EQ(std::get<WebMessages::Refusal>(read).ref, 12);
}

TEST(WebMessages, WritesJsonThatReadsBackWhateverTheUnitsNamesHold)
{
    WebMessages::UnitEntry entry { "02:77:00:00:00:09", std::string("Stage \"L\"\n\xff\xfe</script>"), "10.77.0.9", "RVX16", 16, true };
    const auto text = WebMessages::units({ entry });
    ASSERT_TRUE(juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())));
    juce::var parsed;
    ASSERT_TRUE(juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), parsed).wasOk()) << text;
    const auto& unit = parsed["units"][0];
    EXPECT_EQ(unit["id"].toString(), "02:77:00:00:00:09");
    EXPECT_TRUE(unit["name"].toString().startsWith("Stage \"L\"\n"));
    EXPECT_EQ(static_cast<int>(unit["channels"]), 16);
    EXPECT_TRUE(static_cast<bool>(unit["linked"]));

    ControlState state;
    state.channels = 16;
    state = state.withMute(4, true).withAttenuationDb(-20.5);
    juce::var pushed = juce::JSON::parse(juce::String(WebMessages::state("u", state)));
    ASSERT_EQ(pushed["mutes"].size(), 16);
    EXPECT_TRUE(static_cast<bool>(pushed["mutes"][3]));
    EXPECT_FALSE(static_cast<bool>(pushed["mutes"][4]));
    EXPECT_DOUBLE_EQ(static_cast<double>(pushed["attenuationDb"]), -20.5);

    juce::var answer = juce::JSON::parse(juce::String(WebMessages::error(int64_t { 9007199254740991 }, "unit busy")));
    EXPECT_EQ(static_cast<juce::int64>(answer["ref"]), 9007199254740991);
    EXPECT_EQ(answer["message"].toString(), "unit busy");
}

TEST(AccessGate, AWrongCodeCountsAgainstItsAddressAndNoCodeGetsInPastTheLimitForAMinute)
{
    AccessGate gate("12345678");
    const auto t0 = AccessGate::Clock::time_point {} + 1h;
    std::vector<std::string> logged;
    for (int i = 0; i < AccessGate::wrongCodesPerMinute; ++i)
    {
        const auto outcome = gate.login("10.77.0.50", "00000000", t0 + i * 1s);
        EXPECT_TRUE(outcome.token.empty());
        EXPECT_EQ(outcome.refusal, "Wrong access code.");
        if (! outcome.logEntry.empty())
            logged.push_back(outcome.logEntry);
    }
    // Logged once within the minute, not once per code.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Web remote: 1 wrong access code from 10.77.0.50");

    // The right code from that address is refused too; another address is not affected.
    const auto refused = gate.login("10.77.0.50", "12345678", t0 + 10s);
    EXPECT_TRUE(refused.token.empty());
    EXPECT_EQ(refused.refusal, "Too many wrong codes: wait a minute.");
    EXPECT_FALSE(gate.login("10.77.0.51", "1234-5678", t0 + 10s).token.empty());

    // A minute after the first wrong code, one attempt is free again; the next log entry counts
    // the wrong codes since the last.
    const auto later = gate.login("10.77.0.50", "11111111", t0 + 60s);
    EXPECT_EQ(later.refusal, "Wrong access code.");
    EXPECT_EQ(later.logEntry, "Web remote: 5 wrong access codes from 10.77.0.50");
    EXPECT_EQ(gate.login("10.77.0.50", "12345678", t0 + 60500ms).refusal, "Too many wrong codes: wait a minute.");
    EXPECT_FALSE(gate.login("10.77.0.50", "12345678", t0 + 62s).token.empty());
}

TEST(AccessGate, ATokenResumesItsSessionUntilTheCodeChanges)
{
    AccessGate gate("12345678");
    const auto now = AccessGate::Clock::now();
    const auto first = gate.login("127.0.0.1", "12345678", now).token;
    const auto second = gate.login("127.0.0.1", "12345678", now).token;
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    EXPECT_EQ(gate.resume(first).token, first);
    EXPECT_TRUE(gate.resume("0123456789abcdef0123456789abcdef").token.empty());

    gate.setAccessCode("87654321");
    EXPECT_EQ(gate.resume(first).refusal, "Session ended: enter the access code.");
    EXPECT_TRUE(gate.login("127.0.0.1", "12345678", now).token.empty());
    EXPECT_FALSE(gate.login("127.0.0.1", "87654321", now).token.empty());
}

TEST(AccessGate, AnEmptyCodeLetsNoOneIn)
{
    AccessGate gate("");
    EXPECT_TRUE(gate.login("127.0.0.1", "", AccessGate::Clock::now()).token.empty());
}

TEST(WebSettings, OptionsTurnItOnForTheRunAndBadValuesChangeNothing)
{
    WebSettings settings;
    settings.accessCode = "12345678";
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(settings.bindAddress, "127.0.0.1");
    EXPECT_EQ(settings.applyCommandLine(juce::StringArray { "--web-port", "8090", "--web-bind", "0.0.0.0" }), "");
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.port, 8090);
    EXPECT_EQ(settings.bindAddress, "0.0.0.0");
    EXPECT_EQ(settings.validate(), "");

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
        auto unchanged = settings;
        EXPECT_EQ(unchanged.applyCommandLine(c.arguments), c.problem);
        EXPECT_EQ(unchanged.port, 8090);
    }

    settings.accessCode = "1234567";
    EXPECT_EQ(settings.validate(), "Web remote access code is not 8 digits");
}

TEST(WebSettings, CodesAreEightRandomDigitsShownInTwoGroups)
{
    const auto code = WebSettings::makeAccessCode();
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    // Two codes alike would happen once in 10^8.
    EXPECT_NE(code, WebSettings::makeAccessCode());
    EXPECT_EQ(WebSettings::groupedCode("12345678"), "1234 5678");
    EXPECT_EQ(WebSettings::normaliseCode(" 1234-5678 "), "12345678");
}

TEST(HostCheck, OnlyThisComputersAddressesAndNamesOnThePortServedAreLetIn)
{
    int asked = 0;
    const HostCheck::AddressSource interfaces = [&asked] {
        ++asked;
        return std::vector<std::string> { "10.77.0.1", "192.168.1.20" };
    };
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
    EXPECT_TRUE(HostCheck::allows("localhost", 8088, "", interfaces));
    // The interfaces are asked only for an address outside loopback.
    asked = 0;
    HostCheck::allows("localhost:8088", 8088, "FohMac", interfaces);
    HostCheck::allows("rebind.attacker.example", 8088, "FohMac", interfaces);
    EXPECT_EQ(asked, 0);
}

TEST(PageAssets, OnlyThePagesOwnPathsExist)
{
    ASSERT_NE(PageAssets::find("/"), nullptr);
    EXPECT_EQ(PageAssets::find("/")->contentType, "text/html; charset=utf-8");
    EXPECT_NE(PageAssets::find("/")->body.find("/app.js"), std::string_view::npos);
    ASSERT_NE(PageAssets::find("/app.js"), nullptr);
    ASSERT_NE(PageAssets::find("/style.css"), nullptr);
    for (const auto* path : { "/../etc/passwd", "/app.js/", "/APP.JS", "//app.js", "/page/app.js", "" })
        EXPECT_EQ(PageAssets::find(path), nullptr) << path;
}
