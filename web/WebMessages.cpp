/*
 * Translates between the page's JSON messages and the program's types, in both directions.
 * Incoming text goes through read, which checks size, encoding, nesting and shape, takes the
 * optional `ref`, and lets readCommand build the command for the message's type through a Fields
 * object that records the first bad field. The outcome is either a Request or a Refusal with its
 * reason. Outgoing messages each start in message(), which sets the type, gain their properties,
 * and become one line of JSON in write(); text that may not be UTF-8 goes through fromUtf8 on the
 * way.
 */
#include "WebMessages.h"

#include "base/ParseLimits.h"
#include "protocol/AttenuationInput.h"

#include <juce_core/juce_core.h>

namespace WebMessages
{
namespace
{
    // 2^53 - 1 = 9007199254740991: up to here a double, and so a number in the page's JavaScript,
    // holds each whole number exactly.
    constexpr int64_t largestExactInteger = (int64_t { 1 } << 53) - 1;

    // One message's fields, each read with its kind and bounds checked; the first problem is kept.
    class Fields
    {
    public:
        // Holds a reference only: the parsed message must outlive this object.
        explicit Fields(const juce::DynamicObject& fieldsOf) : object(fieldsOf) {}

        // The limit counts UTF-8 bytes, not characters: "é" uses 2. A missing field is a void var,
        // so it fails the kind check like a number would. Empty text is refused, so an empty
        // result means a problem was recorded.
        std::string text(const char* name, size_t maxLength)
        {
            const auto& value = object.getProperty(name);
            if (! value.isString())
                return fail(std::string("\"") + name + "\" must be text");
            const auto utf8 = value.toString().toStdString();
            if (utf8.empty() || utf8.size() > maxLength)
                return fail(std::string("\"") + name + "\" must be 1 to " + std::to_string(maxLength) + " bytes");
            return utf8;
        }

        // Strict about kind: 1 or "true" is refused. The false returned on failure looks like a
        // real answer, so the caller must consult problem() before acting on it.
        bool flag(const char* name)
        {
            const auto& value = object.getProperty(name);
            if (! value.isBool())
            {
                fail(std::string("\"") + name + "\" must be true or false");
                return false;
            }
            return static_cast<bool>(value);
        }

        // Both bounds are included. A number written with a decimal point, even 3.0, is parsed as
        // a double and refused, so nothing is rounded here.
        std::optional<int64_t> integer(const char* name, int64_t lowest, int64_t highest)
        {
            const auto& value = object.getProperty(name);
            if (! value.isInt() && ! value.isInt64())
            {
                fail(std::string("\"") + name + "\" must be a whole number");
                return std::nullopt;
            }
            const auto number = static_cast<int64_t>(static_cast<juce::int64>(value));
            if (number < lowest || number > highest)
            {
                fail(std::string("\"") + name + "\" must be from " + std::to_string(lowest) + " to " + std::to_string(highest));
                return std::nullopt;
            }
            return number;
        }

        // A number (the slider, the steps) or the text the page's field was given, read by the
        // one rule for a typed attenuation; a refusal is the reason, as the operator reads it.
        uint8_t attenuationCode(const char* name)
        {
            const auto& value = object.getProperty(name);
            AttenuationInput::Checked checked;
            // Text over the limit matches none of the number kinds below either, so it ends in the
            // last branch, whose refusal names the limit.
            if (value.isString() && value.toString().getNumBytesAsUTF8() <= maxTypedLength)
                checked = AttenuationInput::fromText(value.toString().toStdString());
            else if (value.isInt() || value.isInt64() || value.isDouble())
                checked = AttenuationInput::fromDb(static_cast<double>(value));
            else
                checked.refusal = std::string("\"") + name + "\" must be a number or up to "
                                  + std::to_string(maxTypedLength) + " bytes of text";
            if (! checked.code)
                fail(checked.refusal);
            // 0 only fills the place of a missing code; the problem just recorded makes read()
            // drop the whole command.
            return checked.code.value_or(0);
        }

        const std::string& problem() const { return firstProblem; }

    private:
        // The empty string returned lets text() refuse in one statement. Later problems are
        // dropped, so the reason given is that of the first field read that failed.
        std::string fail(std::string problem)
        {
            if (firstProblem.empty())
                firstProblem = std::move(problem);
            return {};
        }

        const juce::DynamicObject& object;
        std::string firstProblem;
    };

    // Gives nullopt for an unknown type only. A bad field still yields a command, filled with
    // stand-by values, and is known solely by fields.problem(), so the caller must check both.
    // Properties a type does not ask for are ignored.
    std::optional<Command> readCommand(const std::string& type, Fields& fields)
    {
        if (type == "login")
            return Login { fields.text("code", maxIdLength) };
        if (type == "resume")
            return Resume { fields.text("token", maxIdLength) };
        if (type == "watch")
            return Watch { fields.text("id", maxIdLength) };
        if (type == "mute")
        {
            Mute mute { fields.text("id", maxIdLength) };
            // The order of these reads decides which problem is told: with a valid id, channel 0
            // and no "muted", the refusal is about the channel. The 0 put in for a failed read
            // lies outside the accepted range, which starts at 1.
            mute.channel = static_cast<int>(fields.integer("channel", 1, ControlState::maxChannels).value_or(0));
            mute.muted = fields.flag("muted");
            return mute;
        }
        if (type == "muteAll")
        {
            MuteAll all { fields.text("id", maxIdLength) };
            all.muted = fields.flag("muted");
            return all;
        }
        if (type == "attenuation")
        {
            Attenuation attenuation { fields.text("id", maxIdLength) };
            attenuation.code = fields.attenuationCode("db");
            return attenuation;
        }
        if (type == "identify")
            return Identify { fields.text("id", maxIdLength) };
        if (type == "refresh")
            return Refresh { fields.text("id", maxIdLength) };
        if (type == "presets")
            return ListPresets {};
        if (type == "recall")
            return Recall { fields.text("name", maxPresetNameLength) };
        if (type == "overview")
            return Overview { fields.flag("on") };
        // The lower bound of 1 keeps negative numbers away from the unsigned cast, where -1 would
        // become a huge number.
        if (type == "acknowledge")
            return Acknowledge { static_cast<uint64_t>(fields.integer("number", 1, largestExactInteger).value_or(0)) };
        if (type == "restore")
            return Restore { fields.text("id", maxIdLength) };
        if (type == "keep")
            return Keep { fields.text("id", maxIdLength) };
        return std::nullopt;
    }

    juce::String fromUtf8(const std::string& text)
    {
        // Text from the network may be any bytes: what is not UTF-8 is written as Latin-1, so that
        // the page always receives valid JSON and sees something of the name.
        if (juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())))
            return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        juce::String latin1;
        // Through unsigned char first: where char is signed, the byte 0xE9 would otherwise be
        // negative instead of 233, the code of "é".
        for (const auto byte : text)
            latin1 += static_cast<juce::juce_wchar>(static_cast<unsigned char>(byte));
        return latin1;
    }

    // The `true` asks JUCE for everything on one line. The temporary var adds a reference of its
    // own, so the caller's object is still valid afterwards.
    std::string write(const juce::DynamicObject::Ptr& object)
    {
        return juce::JSON::toString(juce::var(object.get()), true).toStdString();
    }

    juce::DynamicObject::Ptr message(const char* type)
    {
        juce::DynamicObject::Ptr object = new juce::DynamicObject();
        object->setProperty("type", type);
        return object;
    }

    // Without a ref the property is left out altogether, not written as null.
    void setRef(juce::DynamicObject& object, const Ref& ref)
    {
        if (ref)
            object.setProperty("ref", static_cast<juce::int64>(*ref));
    }
}

// The steps run from cheap to costly, and each relies on those before it. Refusals up to and
// including a bad "ref" carry no ref; those after it do, so {"ref":7,"type":"x"} is refused as an
// unknown type with ref 7.
std::variant<Request, Refusal> read(std::string_view text)
{
    if (text.size() > maxMessageBytes)
        return Refusal { "message longer than " + std::to_string(maxMessageBytes) + " bytes", {} };
    // JUCE's strings and its UTF-8 check stop at a zero byte, so whatever followed one would be
    // neither checked nor parsed. It is therefore looked for in the full view.
    if (! juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size()))
        || text.find('\0') != std::string_view::npos)
        return Refusal { "message not UTF-8 text", {} };
    const auto json = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    // Must come before the parse: JUCE's parser calls itself for each nested level, so the depth
    // is limited first.
    if (const auto problem = ParseLimits::checkJson(json, maxNestingDepth); ! problem.empty())
        return Refusal { "message " + problem, {} };
    juce::var parsed;
    // Valid JSON that is not an object, such as [1], parses well but has no DynamicObject.
    if (juce::JSON::parse(json, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return Refusal { "message not a JSON object", {} };
    // This reference, and those to its properties below, point into `parsed`, which must stay in
    // scope until the command is built.
    const auto& object = *parsed.getDynamicObject();

    Ref ref;
    // Asked by presence, so "ref":null is refused as not a whole number rather than taken as no
    // ref.
    if (object.hasProperty("ref"))
    {
        const auto& value = object.getProperty("ref");
        if (! value.isInt() && ! value.isInt64())
            return Refusal { "\"ref\" must be a whole number", {} };
        const auto number = static_cast<int64_t>(static_cast<juce::int64>(value));
        if (number < -largestExactInteger || number > largestExactInteger)
            return Refusal { "\"ref\" out of range", {} };
        ref = number;
    }

    const auto& type = object.getProperty("type");
    if (! type.isString())
        return Refusal { "\"type\" missing", ref };
    Fields fields(object);
    auto command = readCommand(type.toString().toStdString(), fields);
    // The type is the sender's own text, so only its first 32 characters are repeated in the
    // answer.
    if (! command)
        return Refusal { "unknown type \"" + type.toString().substring(0, 32).toStdString() + "\"", ref };
    // Checked before the command is handed out: with a problem recorded, some of its fields hold
    // only fillers.
    if (! fields.problem().empty())
        return Refusal { fields.problem(), ref };
    return Request { std::move(*command), ref };
}

std::string session(const std::string& token)
{
    auto object = message("session");
    object->setProperty("token", juce::String(token));
    return write(object);
}

std::string denied(const std::string& reason)
{
    auto object = message("denied");
    object->setProperty("reason", juce::String(reason));
    return write(object);
}

std::string units(const std::vector<UnitEntry>& entries)
{
    juce::Array<juce::var> list;
    for (const auto& entry : entries)
    {
        juce::DynamicObject::Ptr unit = new juce::DynamicObject();
        unit->setProperty("id", juce::String(entry.id));
        // The name may be any bytes and is converted; the id, ip and model go in as they are, so
        // callers must give them as valid UTF-8.
        unit->setProperty("name", fromUtf8(entry.name));
        unit->setProperty("ip", juce::String(entry.ip));
        unit->setProperty("model", juce::String(entry.model));
        unit->setProperty("channels", entry.channels);
        unit->setProperty("linked", entry.linked);
        unit->setProperty("answering", entry.answering);
        list.add(juce::var(unit.get()));
    }
    auto object = message("units");
    object->setProperty("units", list);
    return write(object);
}

std::string link(const std::string& unitId, bool linked, bool answering)
{
    auto object = message("link");
    object->setProperty("id", juce::String(unitId));
    object->setProperty("linked", linked);
    object->setProperty("answering", answering);
    return write(object);
}

std::string state(const std::string& unitId, const ControlState& state)
{
    juce::Array<juce::var> mutes;
    // Channels count from 1 but the list from 0: the flag of channel 1 is mutes[0], that of
    // channel 4 is mutes[3].
    for (int channel = 1; channel <= state.channels; ++channel)
        mutes.add(state.isMuted(channel));
    auto object = message("state");
    object->setProperty("id", juce::String(unitId));
    object->setProperty("channels", state.channels);
    object->setProperty("mutes", mutes);
    object->setProperty("attenuationDb", state.attenuationDb());
    return write(object);
}

std::string done(const Ref& ref)
{
    auto object = message("done");
    setRef(*object, ref);
    return write(object);
}

// An empty ref is allowed, for errors that answer no particular request, as LiveConnection sends
// for binary messages.
std::string error(const Ref& ref, const std::string& text)
{
    auto object = message("error");
    setRef(*object, ref);
    object->setProperty("message", fromUtf8(text));
    return write(object);
}

std::string presets(const std::vector<std::string>& names)
{
    juce::Array<juce::var> list;
    for (const auto& name : names)
        list.add(fromUtf8(name));
    auto object = message("presets");
    object->setProperty("names", list);
    return write(object);
}

std::string recalled(const std::string& name, size_t sent, size_t of)
{
    auto object = message("recalled");
    object->setProperty("name", fromUtf8(name));
    // juce::var has no constructor for size_t, so the counts are cast to int.
    object->setProperty("sent", static_cast<int>(sent));
    object->setProperty("of", static_cast<int>(of));
    return write(object);
}
}

namespace WebMessages
{
std::string alerts(const std::string& summary, size_t unacknowledged, const std::vector<AlertEntry>& latest)
{
    juce::Array<juce::var> list;
    for (const auto& entry : latest)
    {
        juce::DynamicObject::Ptr alert = new juce::DynamicObject();
        // readCommand takes an acknowledge number from 1 to largestExactInteger, so an alert
        // numbered outside that range could not be acknowledged by its number.
        alert->setProperty("number", static_cast<juce::int64>(entry.number));
        alert->setProperty("text", fromUtf8(entry.text));
        alert->setProperty("state", juce::String(entry.state));
        alert->setProperty("id", juce::String(entry.unitId));
        alert->setProperty("time", static_cast<juce::int64>(entry.time));
        alert->setProperty("acknowledged", entry.acknowledged);
        alert->setProperty("waitsForChoice", entry.waitsForChoice);
        list.add(juce::var(alert.get()));
    }
    auto object = message("alerts");
    object->setProperty("summary", fromUtf8(summary));
    object->setProperty("unacknowledged", static_cast<int>(unacknowledged));
    object->setProperty("alerts", list);
    return write(object);
}

std::string overview(const std::vector<OverviewEntry>& entries)
{
    juce::Array<juce::var> list;
    for (const auto& entry : entries)
    {
        juce::DynamicObject::Ptr unit = new juce::DynamicObject();
        unit->setProperty("id", juce::String(entry.id));
        unit->setProperty("role", fromUtf8(entry.role));
        unit->setProperty("name", fromUtf8(entry.name));
        unit->setProperty("ip", juce::String(entry.ip));
        unit->setProperty("state", juce::String(entry.state));
        unit->setProperty("link", juce::String(entry.link));
        unit->setProperty("channels", entry.channels);
        juce::Array<juce::var> muted, names;
        for (const auto flag : entry.muted)
            muted.add(flag);
        for (const auto& name : entry.channelNames)
            names.add(fromUtf8(name));
        // No flags at all is written as null, not as an empty list, so it can be told from a list
        // of unmuted channels; {true, false} becomes [true,false]. The channel names have no such
        // case and are then just [].
        unit->setProperty("muted", entry.muted.empty() ? juce::var() : juce::var(muted));
        unit->setProperty("channelNames", names);
        // Tests whether there is a value, not what it is: 0 dB is written as a number, and only a
        // missing attenuation as null.
        unit->setProperty("attenuationDb", entry.attenuationDb ? juce::var(*entry.attenuationDb) : juce::var());
        unit->setProperty("alert", entry.alert);
        list.add(juce::var(unit.get()));
    }
    auto object = message("overview");
    object->setProperty("units", list);
    return write(object);
}
}
