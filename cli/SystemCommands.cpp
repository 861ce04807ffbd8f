/*
 * Carries out the commands that show and edit a saved system of units, and those that move known
 * states between the state file and a unit on the network. Arguments are checked and the needed
 * files read before the network is used, so bad input fails early. Edits pass through one helper,
 * which writes the system file and prints the system it gets back. A command that uses the network
 * makes its own LoopController, whose controller and loop are shared by the sessions built on it.
 * Failures leave as CommandFailure with an exit code for their cause.
 */
#include "SystemCommands.h"

#include "Arguments.h"
#include "Output.h"
#include "StopSignals.h"
#include "SweepSession.h"
#include "UnitSession.h"

#include "supervision/SystemSupervisor.h"
#include "system/FileWatch.h"
#include "system/SystemFile.h"

#include <iostream>
#include <variant>

namespace
{
    // Never returns, so a caller may use the checked value on its next line without a branch of
    // its own.
    [[noreturn]] void badArguments(const std::string& message)
    {
        throw CommandFailure { exitBadArguments, message };
    }

    [[noreturn]] void fileFailure(const juce::File& file, const std::string& why)
    {
        throw CommandFailure { exitSystemFile, file.getFullPathName().toStdString() + ": " + why };
    }

    // An empty result from canonicalMac means the text is no MAC. Callers store and look up the
    // canonical form, not the text as typed.
    std::string macFrom(const std::string& text)
    {
        const auto mac = SystemModel::canonicalMac(text);
        if (mac.empty())
            badArguments("'" + text + "' is not a MAC address such as 00:1a:2b:3c:4d:09");
        return mac;
    }

    std::string addressFrom(const std::string& text)
    {
        const auto address = Arguments::address(text);
        if (! address)
            badArguments("'" + text + "' is not an IPv4 address such as 10.77.0.9");
        return *address;
    }

    // Reads the bytes as UTF-8, so roles and names outside ASCII keep their characters. The text
    // ends at the first zero byte.
    juce::String utf8(const std::string& text) { return juce::String(juce::CharPointer_UTF8(text.c_str())); }

    // The load gives either a model or the reason it failed. The reason is tested first and
    // fileFailure does not return, so std::get finds the model.
    SystemModel loaded(const SystemCommands::Files& files)
    {
        auto system = files.system.load();
        if (const auto* why = std::get_if<std::string>(&system))
            fileFailure(files.system.file(), *why);
        return std::get<SystemModel>(system);
    }

    KnownStates knownStates(const SystemCommands::Files& files)
    {
        auto states = files.states.load();
        if (const auto* why = std::get_if<std::string>(&states))
            fileFailure(files.states.file(), *why);
        return std::get<KnownStates>(states);
    }

    // "RVX16  00:1a:2b:3c:4d:09  Sub L", then "  channels: 1 Kick, 3 Snare" when any has a name.
    juce::String unitLines(const SystemModel::Unit& unit)
    {
        // Padding to 7 puts two spaces after a five-letter kind such as RVX16, which lines the
        // MACs up from unit to unit.
        auto line = juce::String(shortDeviceTypeName(unit.kind)).paddedRight(' ', 7) + juce::String(unit.mac) + "  "
                    + (unit.role.empty() ? juce::String("(no role)") : Output::textLine(utf8(unit.role)));
        juce::StringArray named;
        // Channels count from 1 but their names are stored from 0, so channel 3 reads
        // channelNames[2]. Channels without a name are skipped, and the rest keep their own
        // numbers.
        for (int channel = 1; channel <= unit.channels(); ++channel)
            if (const auto& name = unit.channelNames[static_cast<size_t>(channel - 1)]; ! name.empty())
                named.add(juce::String(channel) + " " + Output::textLine(utf8(name)));
        if (! named.isEmpty())
            line << "\n  channels: " << named.joinIntoString(", ");
        return line;
    }

    // Gives the same system twice, as JSON and as text. The JSON is what SystemFile writes plus
    // the file's path, and needs toJson to give an object. The text opens with a line ending, for
    // two units, in ": 2 units, restoreOnReturn on".
    CommandResult shown(const SystemCommands::Files& files, const SystemModel& system)
    {
        auto json = SystemFile::toJson(system);
        json.getDynamicObject()->setProperty("file", files.system.file().getFullPathName());
        juce::StringArray lines;
        lines.add(files.system.file().getFullPathName() + ": " + juce::String(static_cast<int>(system.units.size()))
                  + (system.units.size() == 1 ? " unit" : " units") + ", restoreOnReturn "
                  + (system.restoreOnReturn ? "on" : "off"));
        for (const auto& unit : system.units)
            lines.add(unitLines(unit));
        return { json, lines.joinIntoString("\n") };
    }

    // The edits go to the store in one call. What is printed is the model that call returns, not
    // one the caller loaded earlier, so it shows the system as the edit left it.
    CommandResult edited(const SystemCommands::Files& files, const std::vector<SystemEdit::Edit>& edits)
    {
        auto result = files.system.edit(edits);
        if (const auto* why = std::get_if<std::string>(&result))
            fileFailure(files.system.file(), *why);
        return shown(files, std::get<SystemModel>(result));
    }

    // A unit's state as status prints it, under a heading of its own in the text.
    CommandResult stateResult(const DiscoveredUnit& unit, const ControlState& state, const char* what)
    {
        auto json = Output::stateJson(unit, state);
        json.getDynamicObject()->setProperty("done", juce::String(what));
        return { json, Output::stateText(unit, state) + "\n" + what };
    }

    // Sends `known` to the unit at `address` and returns the state it confirms.
    std::pair<DiscoveredUnit, ControlState> sendKnown(const std::string& address, const KnownStates& states,
                                                      const juce::File& stateFile, const std::string& expectedMac = {})
    {
        // The unit must be reached first, since its MAC and kind come from its answer. A missing
        // state or a wrong kind then fails before the link is awaited, and nothing has been sent.
        LoopController remote;
        UnitSession session(remote.controller, remote.loop);
        session.reach(address);
        const auto mac = session.unit().deviceId();
        // With no expected MAC, whichever unit answers at the address is taken and its own MAC
        // selects the state. With one, a different unit is refused, as an address may have passed
        // to another unit.
        if (! expectedMac.empty() && mac != expectedMac)
            throw CommandFailure { exitNoUnit, "another unit answers at " + address };
        const auto known = states.units.find(expectedMac.empty() ? mac : expectedMac);
        if (known == states.units.end())
            fileFailure(stateFile, "no known state for " + mac);
        if (known->second.kind != session.unit().deviceType())
            fileFailure(stateFile, "the state known for " + mac + " is another kind's");
        // The first report is asked for once the link is verified, so the two waits keep this
        // order. changeAndConfirm counts on the unit's state being known by then.
        session.awaitLink();
        session.awaitFirstReport();
        // The pair holds a copy of the record, because unit() refers into the session, which ends
        // with this function.
        return { session.unit(), session.changeAndConfirm(UnitCommand::wholeState(known->second.state)) };
    }

    juce::var alertJson(const SystemSupervisor::RunAlert& raised)
    {
        const auto& alert = raised.alert;
        // The juce::var made at the end takes a counted reference to this object and frees it with
        // the last one.
        auto* json = new juce::DynamicObject();
        // juce::Time counts milliseconds since the epoch, so the clock's finer duration is cut
        // down to them.
        json->setProperty("time", juce::Time(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 raised.when.time_since_epoch()).count())
                                      .toISO8601(true));
        json->setProperty("role", utf8(alert.role));
        json->setProperty("mac", juce::String(alert.mac));
        json->setProperty("ip", juce::String(alert.ip));
        json->setProperty("state", Supervision::describe(alert.state));
        json->setProperty("was", Supervision::describe(alert.was));
        json->setProperty("text", utf8(alert.text()));
        return juce::var(json);
    }
}

namespace SystemCommands
{
    CommandResult list(const Files& files)
    {
        return shown(files, loaded(files));
    }

    CommandResult adopt(const Files& files)
    {
        loaded(files); // a file that cannot be read fails before the sweep
        LoopController remote;
        SweepSession session(remote.controller, remote.loop);
        session.sweep();
        // The units found are collected into a single edit, so the file is edited once however
        // many answer. Units of other kinds are left out. A sweep that finds none still runs the
        // edit, with an empty list.
        SystemEdit::AddUnits adopted;
        for (const auto& unit : remote.controller.units())
            if (SystemModel::isSystemKind(unit.deviceType()))
                adopted.units.push_back({ unit.deviceId(), unit.deviceType() });
        return edited(files, { adopted });
    }

    CommandResult setRole(const Files& files, const std::string& mac, const std::string& role)
    {
        const auto canonical = macFrom(mac);
        // checkRole returns the reason a role is refused, or an empty string when it may be used.
        if (const auto problem = SystemModel::checkRole(role); ! problem.empty())
            badArguments("'" + role + "' cannot be a role: " + problem);
        return edited(files, { SystemEdit::SetRole { canonical, role } });
    }

    CommandResult setChannelName(const Files& files, const std::string& mac, const std::string& channel,
                                 const std::string& name)
    {
        const auto canonical = macFrom(mac);
        const auto channels = Arguments::channels(channel);
        // The parser also takes "all" and can give several numbers, while a name belongs to one
        // channel. Requiring exactly one number also makes front() valid below.
        if (! channels || channels->all || channels->numbers.size() != 1)
            badArguments("'" + channel + "' is not one channel from 1 to 24");
        if (const auto problem = SystemModel::checkChannelName(name); ! problem.empty())
            badArguments("'" + name + "' cannot name a channel: " + problem);
        return edited(files, { SystemEdit::SetChannelName { canonical, channels->numbers.front(), name } });
    }

    CommandResult forget(const Files& files, const std::string& mac)
    {
        // Only the system file is edited here; the state file is not touched.
        return edited(files, { SystemEdit::ForgetUnit { macFrom(mac) } });
    }

    CommandResult replace(const Files& files, const std::string& role, const std::string& mac)
    {
        const auto replacement = macFrom(mac);
        // setRole takes an empty role to clear one, but here the role has to pick out a unit, so
        // empty is refused separately.
        if (role.empty() || ! SystemModel::checkRole(role).empty())
            badArguments("'" + role + "' cannot be a role");
        const auto system = loaded(files);
        const auto* expected = system.findByRole(role);
        if (expected == nullptr)
            fileFailure(files.system.file(), "no unit plays the role " + role);
        const auto oldMac = expected->mac;

        std::string address;
        // Only a starting value: the block below either sets the kind from the unit found or
        // throws.
        VexaDeviceTypes kind = VantrelRVX16;
        {
            // The block ends the sweep's controller and loop before sendKnown makes its own. The
            // address and kind are copied out for use after it.
            LoopController remote;
            SweepSession session(remote.controller, remote.loop);
            session.sweep();
            // The old unit must be silent, or a working unit would lose its role to the
            // replacement.
            if (remote.controller.findUnit(oldMac) != nullptr)
                fileFailure(files.system.file(), role + "'s unit " + oldMac + " answers: it is not missing");
            const auto* unit = remote.controller.findUnit(replacement);
            if (unit == nullptr)
                throw CommandFailure { exitNoUnit, replacement + " did not answer the sweep" };
            address = ipToString(unit->ip());
            kind = unit->deviceType();
        }
        // A refused edit throws here, before the state file is changed or anything is sent.
        auto result = edited(files, { SystemEdit::ReplaceMac { oldMac, replacement, kind } });
        // The role's last known state is the new unit's now, and goes out to it.
        auto states = knownStates(files);
        const auto known = states.units.find(oldMac);
        // With no state known for the old unit there is nothing to send, and the replacement in
        // the system file is the whole result.
        if (known == states.units.end())
            return result;
        // The state is saved under the new MAC before the unit is reached. If sending then fails,
        // the command throws with both files already changed.
        if (const auto applied = files.states.apply({ { replacement, known->second } });
            std::holds_alternative<std::string>(applied))
            fileFailure(files.states.file(), std::get<std::string>(applied));
        // `states` was read before the apply, so the new entry is added to this copy too;
        // sendKnown looks the state up here by the replacement's MAC.
        states.units[replacement] = known->second;
        const auto [unit, confirmed] = sendKnown(address, states, files.states.file(), replacement);
        result.json.getDynamicObject()->setProperty("sent", Output::stateJson(unit, confirmed));
        result.text << "\n" << role << "'s last known state sent to " << juce::String(replacement) << ":\n"
                     << Output::stateText(unit, confirmed);
        return result;
    }

    CommandResult restore(const Files& files, const std::string& address)
    {
        // No MAC is expected, so the unit that answers gets the state kept under its own MAC.
        const auto states = knownStates(files);
        const auto [unit, confirmed] = sendKnown(addressFrom(address), states, files.states.file());
        return stateResult(unit, confirmed, "restored: its last known state");
    }

    CommandResult keep(const Files& files, const std::string& address)
    {
        const auto ip = addressFrom(address);
        knownStates(files); // a file that cannot be read fails before the unit is asked
        LoopController remote;
        UnitSession session(remote.controller, remote.loop);
        session.reach(ip);
        session.awaitLink();
        const auto state = session.awaitFirstReport();
        const auto& unit = session.unit();
        // The kind is stored with the state, because sendKnown compares it with the unit's kind
        // before sending the state back.
        if (const auto applied = files.states.apply({ { unit.deviceId(), { unit.deviceType(), state } } });
            std::holds_alternative<std::string>(applied))
            fileFailure(files.states.file(), std::get<std::string>(applied));
        return stateResult(unit, state, "kept: its known state now");
    }

    void watch(const Files& files, bool json)
    {
        auto system = loaded(files);
        if (system.units.empty())
            fileFailure(files.system.file(), "no system: it holds no unit");
        const auto earlier = knownStates(files);

        LoopController remote;
        SystemSupervisor supervisor(remote.controller, remote.loop.scheduler());
        // The supervisor gets the earlier states and the system before the scan starts, so both
        // are in place when units begin to answer.
        supervisor.takeEarlierStates(earlier);
        supervisor.setSystem(system);
        struct Printer : SystemSupervisor::Listener
        {
            bool json = false;
            void alertRaised(const SystemSupervisor::RunAlert& alert) override
            {
                // Both forms flush after each alert, so a program reading through a pipe gets it
                // at once. The text shows the time of day only; the JSON carries the full date.
                if (json)
                    std::cout << Output::documentLine(alertJson(alert)) << std::flush;
                else
                    std::cout << juce::Time(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                alert.when.time_since_epoch()).count())
                                     .formatted("%H:%M:%S  ")
                              << Output::textLine(alert.alert.text()) << std::endl;
            }
        } printer;
        printer.json = json;
        supervisor.addListener(&printer);

        StopSignals signals(remote.loop);
        remote.controller.scan();
        remote.controller.startAutoSweeps();
        // The system file is looked at every second, as the program does.
        FileWatch changes(files.system.file(), SystemFile::maxFileBytes);
        std::function<void()> look;
        // The task posts itself again, so it captures `look` by reference and is declared before
        // it is assigned. Posting comes last, which leaves one look pending at a time.
        look = [&] {
            if (changes.poll())
                if (auto again = files.system.load(); std::holds_alternative<SystemModel>(again))
                    supervisor.setSystem(std::get<SystemModel>(again));
            remote.loop.postAfter(std::chrono::seconds(1), look);
        };
        remote.loop.postAfter(std::chrono::seconds(1), look);
        // runUntil needs a time bound, so the hour is just renewed until a stop is requested.
        while (! signals.stopRequested())
            remote.loop.runUntil([&signals] { return signals.stopRequested(); }, std::chrono::hours(1));
        // The printer is destroyed before the supervisor, being declared after it, so it is taken
        // off while both exist.
        supervisor.removeListener(&printer);
    }
}
