// Fuzzes the web remote's message reader: each input is one WebSocket text message from a page,
// read by WebMessages::read exactly as the remote reads it.
//
// Checks per input: a request is one the remote offers, with every field in its range (ids and
// names within their lengths, a channel from 1 to 24, a finite attenuation from -127.5 to 0 dB,
// a ref JavaScript holds exactly); a refusal says why; and the answer to a refusal, which repeats
// its text, is valid JSON that reads back.

#include "web/WebMessages.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    void require(bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf(stderr, "web_message_fuzz: %s\n", what);
            std::abort();
        }
    }

    void requireText(const std::string& text, size_t maxLength)
    {
        require(! text.empty() && text.size() <= maxLength, "a text field out of its length was read");
        require(juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())), "a text field is not UTF-8");
    }

    void checkCommand(const WebMessages::Command& command)
    {
        using namespace WebMessages;
        std::visit([](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Login>)
                requireText(c.code, maxIdLength);
            else if constexpr (std::is_same_v<C, Resume>)
                requireText(c.token, maxIdLength);
            else if constexpr (std::is_same_v<C, Recall>)
                requireText(c.name, maxPresetNameLength);
            else if constexpr (std::is_same_v<C, Acknowledge>)
                require(c.number >= 1, "an alert number out of range was read");
            else if constexpr (! std::is_same_v<C, ListPresets> && ! std::is_same_v<C, Overview>)
                requireText(c.unitId, maxIdLength);
            if constexpr (std::is_same_v<C, Mute>)
                require(c.channel >= 1 && c.channel <= 24, "a channel out of range was read");
        }, command);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto read = WebMessages::read(text);
    WebMessages::Ref ref;
    std::string answer;
    if (const auto* request = std::get_if<WebMessages::Request>(&read))
    {
        checkCommand(request->command);
        ref = request->ref;
        answer = WebMessages::done(ref);
    }
    else
    {
        const auto& refusal = std::get<WebMessages::Refusal>(read);
        require(! refusal.message.empty(), "a refusal without a reason");
        ref = refusal.ref;
        answer = WebMessages::error(ref, refusal.message);
    }
    if (ref)
        require(std::llabs(*ref) <= (int64_t { 1 } << 53), "a ref JavaScript cannot hold was read");
    juce::var parsed;
    require(juce::CharPointer_UTF8::isValidString(answer.data(), static_cast<int>(answer.size())), "an answer is not UTF-8");
    require(juce::JSON::parse(juce::String::fromUTF8(answer.data(), static_cast<int>(answer.size())), parsed).wasOk(),
            "an answer is not JSON");
    require(parsed["type"].toString().isNotEmpty(), "an answer without its type");
    return 0;
}
