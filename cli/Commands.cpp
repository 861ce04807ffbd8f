/*
 * Parses the command line, runs the one verb it names against RVX units or the stored files, and
 * prints the outcome. A table of verbs drives the parsing, usage, help and dispatch, so these
 * follow from one entry. Control goes from the JUCE console application to a verb, directly or
 * through its group, and then to the shared runner, which sorts options from operands, checks
 * their number and calls the verb's function. Verbs return a result or throw a failure; the runner
 * alone turns either into output, and the JUCE application turns a failure into the exit code.
 */
#include "Commands.h"

#include "Arguments.h"
#include "EventLoop.h"
#include "Output.h"
#include "PresetCommands.h"
#include "SystemCommands.h"
#include "SweepSession.h"
#include "UnitSession.h"
#include "WatchCommand.h"

#include "control/UnitController.h"
#include "control/ListingRules.h"
#include "control/UnitName.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace
{
    using Operands = std::vector<std::string>;
    using Options = std::set<std::string>; // the options given, --json among them
    using Result = CommandResult;
    // Nothing when the verb printed its output as it went (watch).
    using Printed = std::optional<Result>;

    // One row of the table in verbs(). The two option fields come last and have defaults, so a row
    // without an option of its own ends after `run`. `run` may index its operands without
    // checking, because runVerb has compared their number with operandCount first.
    struct Verb
    {
        // A space splits the name into group and leaf: groupOf and runGroupVerb rely on there
        // being at most one group word in front. A name without a space becomes a command of its
        // own.
        const char* name;        // "preset save": a preset command
        const char* operands;    // for the usage line
        size_t operandCount;
        const char* summary;
        const char* details;
        std::function<Printed(const Operands&, const Options&)> run;
        const char* option = nullptr; // one the verb takes besides --json, such as "--replace"
        // Read only together with `option`: runVerb looks `option` up when this is true, so a row
        // that sets it must also name an option.
        bool optionTakesNoOperands = false; // with `option` the verb takes no operand (watch --system)
    };

    const char* const jsonOption = "--json";

    // Ends the verb from any depth: the exception travels up to runVerb, whose handler prints the
    // message followed by the usage. Being noreturn, it lets callers dereference an optional right
    // after the check that calls it.
    [[noreturn]] void badArguments(const std::string& message)
    {
        throw CommandFailure { exitBadArguments, message };
    }

    std::string addressFrom(const std::string& text)
    {
        const auto address = Arguments::address(text);
        if (! address)
            badArguments("'" + text + "' is not an IPv4 address such as 10.77.0.9");
        return *address;
    }

    // Channels beyond the unit's count are bad arguments too, known only once it has answered
    // (the controller's own check, before the link is awaited).
    void checkForUnit(const UnitCommand& command, const DiscoveredUnit& unit)
    {
        // The command line check lets channels up to 24 through, as the type of the unit is not
        // known then. Passing the unit here settles it: channel 20 passes for an RVX24 and is
        // refused for an RVX16.
        const auto refusal = command.refusalFor(&unit);
        if (! refusal)
            return;
        // The refusal's channel and channel count are used for this kind alone, to build a message
        // naming both; other kinds bring their own reason text.
        if (refusal->refusal == CommandOutcome::Refusal::badChannel)
            badArguments("channel " + std::to_string(refusal->channel) + " is beyond the "
                         + shortDeviceTypeName(unit.deviceType()) + "'s " + std::to_string(refusal->channels) + " channels");
        badArguments(refusal->reason);
    }

    // status, mute, unmute and attenuate: the unit's verified state, changed by `command` if given.
    Result stateCommand(const std::string& address, const std::optional<UnitCommand>& command)
    {
        // Declared before the session, so it is destroyed after it: the controller and the loop
        // handed to the session are still there while the session is torn down. The other verbs
        // that open a session keep the same order.
        LoopController remote;
        UnitSession session(remote.controller, remote.loop);
        session.reach(address);
        // Checked between reaching the unit and awaiting its link: the unit's record is needed to
        // judge the command, while a refused command should not cost the wait for the link.
        if (command)
            checkForUnit(*command, session.unit());
        session.awaitLink();
        // Awaited even when a command follows. A change goes out as the unit's whole state, so the
        // present mutes and attenuation must be known first; muting channel 3 must carry the
        // current attenuation along unchanged.
        auto state = session.awaitFirstReport();
        if (command)
            state = session.changeAndConfirm(*command);
        // `state` is the first report for a plain status and the confirmed one after a change. A
        // step that fails throws instead, so no unconfirmed state is printed as a success.
        return { Output::stateJson(session.unit(), state), Output::stateText(session.unit(), state) };
    }

    // The operands are ignored, the table having fixed their number at zero. The JSON list and the
    // text lines are filled in the same pass, so both show the units in the controller's order.
    Result scanUnits(const Operands&)
    {
        LoopController remote;
        SweepSession(remote.controller, remote.loop).sweep();
        const auto& units = remote.controller.units();

        juce::Array<juce::var> list;
        juce::StringArray lines;
        for (const auto& unit : units)
        {
            list.add(Output::unitJson(unit));
            lines.add(Output::unitLine(unit));
        }
        auto* json = new juce::DynamicObject();
        json->setProperty("units", list);
        // The var takes over the object made with new and counts references to it, so nothing
        // deletes it by hand. If the controller lists no units, the document still has "units", as
        // an empty array, and the text is empty.
        return { juce::var(json), lines.joinIntoString("\n") };
    }

    // Passing no command makes stateCommand read-only: it skips the check and the change and
    // reports the first state received.
    Result showStatus(const Operands& operands)
    {
        return stateCommand(addressFrom(operands[0]), std::nullopt);
    }

    // Both operands are checked before stateCommand creates a controller, so a typing error is
    // reported without any traffic. 'all' stays a command of its own instead of becoming a list,
    // because the number of channels depends on the unit that answers.
    Result changeMutes(const Operands& operands, bool muted)
    {
        const auto address = addressFrom(operands[0]);
        const auto channels = Arguments::channels(operands[1]);
        if (! channels)
            badArguments("'" + operands[1] + "' is not 'all' nor channels from 1 to 24 such as 1,3,16");
        return stateCommand(address, channels->all ? UnitCommand::muteAll(muted) : UnitCommand::mute(channels->numbers, muted));
    }

    // The typed text goes into the command as it is and is judged by the command's own value
    // check, which needs no unit. A refusal thus ends the verb before the network is used, and its
    // reason is added to the message.
    Result setAttenuation(const Operands& operands)
    {
        const auto address = addressFrom(operands[0]);
        const auto command = UnitCommand::attenuationText(operands[1]);
        if (const auto refusal = command.valueRefusal())
            badArguments("'" + operands[1] + "' is not an attenuation such as 20 or -20.5 dB: " + refusal->reason);
        return stateCommand(address, command);
    }

    // Goes from reaching the unit straight to the request, without awaiting a link or a status
    // report. The output therefore says "sent", not that the unit confirmed anything.
    Result identifyUnit(const Operands& operands)
    {
        const auto address = addressFrom(operands[0]);
        LoopController remote;
        UnitSession session(remote.controller, remote.loop);
        session.reach(address);
        session.identify();
        auto* json = new juce::DynamicObject();
        json->setProperty("unit", Output::unitJson(session.unit()));
        json->setProperty("identify", "sent");
        return { juce::var(json), Output::unitLine(session.unit()) + "\nidentify: sent" };
    }

    // The name is checked before a controller exists, so an invalid one ends with exit code 2 and
    // no traffic.
    Result renameUnit(const Operands& operands)
    {
        const auto address = addressFrom(operands[0]);
        const auto& name = operands[1];
        if (! UnitName::isValid(name))
            badArguments("'" + name + "' is not a unit name: 1 to " + std::to_string(UnitName::maxLength)
                         + " letters, digits, spaces, '_', '-' and '.'");
        LoopController remote;
        UnitSession session(remote.controller, remote.loop);
        session.reach(address);
        // Taken before the rename, because the session's unit is read again afterwards to print
        // the new record; read later, the old name would be lost. It came from the network, hence
        // the conversion, and the text output passes it through Output::textLine as well to keep
        // it on one line.
        const auto previous = ListingRules::textFromNetwork(session.unit().userName());
        session.rename(name);
        auto* json = new juce::DynamicObject();
        json->setProperty("unit", Output::unitJson(session.unit()));
        json->setProperty("previousName", previous);
        return { juce::var(json), Output::unitLine(session.unit()) + "\nrenamed from: " + Output::textLine(previous) };
    }

    // Called inside the verbs' functions, not while the table is built, so the stores are created
    // only for a command that uses them.
    SystemCommands::Files systemFiles()
    {
        return { SystemStore(), KnownStateStore() };
    }

    // With --system the operands are empty, as runVerb has made sure, so operands[0] may be read
    // only in the other branch. The json flag is passed on because the watch writes its own lines;
    // the empty return value tells runVerb to print nothing more.
    Printed watchUnit(const Operands& operands, const Options& options)
    {
        if (options.count("--system") != 0)
            SystemCommands::watch(systemFiles(), options.count(jsonOption) != 0);
        else
            WatchCommand::run(addressFrom(operands[0]), options.count(jsonOption) != 0);
        return std::nullopt;
    }

    PresetStore presetStore()
    {
        return PresetStore(PresetStore::defaultFolder());
    }

    // A verb that takes no option besides --json and prints its result once it is done.
    template <typename Run>
    std::function<Printed(const Operands&, const Options&)> plain(Run run)
    {
        // `run` is captured by copy since the table keeps the function long after plain() has
        // returned. Dropping the options loses nothing: runVerb refuses any the row does not name
        // and handles --json itself.
        return [run](const Operands& operands, const Options&) { return Printed(run(operands)); };
    }

    // Built on the first call and shared from then on. Callers keep pointers and references to its
    // rows, so it must stay one unchanging object. Usage and help list the rows in this order. A
    // new row in an existing group needs no further dispatch code, but a new group also needs its
    // own command in Commands::run.
    const std::vector<Verb>& verbs()
    {
        static const std::vector<Verb> all {
            { "scan", "", 0, "Sweeps the computer's networks and lists the RVX units found",
              "Sweeps as the program does: the computer's networks and the addresses the program remembers\n"
              "(units added by address, from its settings file, which is only read). Lists the RVX16 and\n"
              "RVX24 units that answer, sorted by type and then by address, one per line: type, IP, MAC,\n"
              "'ok' or 'update' (the unit's interface needs an update) and name.",
              plain(scanUnits) },
            { "status", "IP", 1, "Prints a unit's mutes and attenuation",
              "Asks IP for its unit record, waits for the link to be verified (at most 5 s) and for the\n"
              "unit's status report (at most 3 s), and prints the muted channels and the attenuation.",
              plain(showStatus) },
            { "mute", "IP CH[,CH...]|all", 2, "Mutes channels and prints the state the unit confirms",
              "As status, then sends the unit its whole state with the channels muted, asks it for its\n"
              "status again and prints it; exit code 5 when it does not show the change. Channels count\n"
              "from 1 up to the unit's 16 (RVX16) or 24 (RVX24); 'all' is every channel of the unit.",
              plain([](const Operands& o) { return changeMutes(o, true); }) },
            { "unmute", "IP CH[,CH...]|all", 2, "Unmutes channels and prints the state the unit confirms",
              "As mute, with the channels unmuted.", plain([](const Operands& o) { return changeMutes(o, false); }) },
            { "attenuate", "IP DB", 2, "Sets the attenuation and prints the state the unit confirms",
              "As mute, with the attenuation set to DB, read as the window's knob reads a typed value: a\n"
              "number up to 127.5 with '.' or ',' as decimal mark, with or without a leading '-' (20 and -20\n"
              "are both -20 dB), optionally followed by dB; the nearest 0.5 dB step, and of two equally near\n"
              "the one toward 0 dB (-20.3 is sent as -20.5, -20.25 as -20.0). Anything else: exit code 2.",
              plain(setAttenuation) },
            { "watch", "IP", 1, "Prints a unit's state, then each change of it, until interrupted",
              "As status, then prints one line per change of the unit's state, whoever made it, until\n"
              "interrupted (Ctrl-C, SIGINT or SIGTERM: exit code 0); the unit is asked for its status\n"
              "every 500 ms, so a change shows within about a second. A change is printed as\n"
              "'muted: 1 3 16  attenuation: -30.0 dB', with --json as status's document, one per line.\n"
              "Each line is flushed at once. A lost link is told on standard error, and the watch goes\n"
              "on: once the link is back, the state is printed if it changed meanwhile. A new name in the\n"
              "unit's record (read again every 30 s and once the link is back) prints 'name: NEW'. Exit\n"
              "codes 3, 4 and 5 as status, before the first state only.\n"
              "watch --system (no IP): supervises the system as the program does, on links of its own, and\n"
              "prints one line per alert: a unit missing, not answering, back, or come back different\n"
              "('12:00:01  Sub L (00:1a:2b:3c:4d:09) missing'); with --json one document per line with\n"
              "time, role, mac, ip, state, was and text. Exit code 9 when the system file cannot be read\n"
              "or holds no unit.",
              watchUnit, "--system", true },
            { "identify", "IP", 1, "Makes a unit show itself",
              "Asks IP for its unit record, then, once a discover request to IP answers with the same\n"
              "unit's MAC, sends it the identify request. Exit code 3 when another unit answers at IP.",
              plain(identifyUnit) },
            { "rename", "IP NAME", 2, "Renames a unit and prints its new record",
              "NAME: 1 to 29 letters, digits, spaces, '_', '-' and '.' (quote it when it holds spaces).\n"
              "Sent only once a discover request to IP answers with the unit's MAC (exit code 3 when\n"
              "another unit answers). Exit code 5 when the unit does not answer with its new name. The\n"
              "same name sends nothing.",
              plain(renameUnit) },
            { "preset list", "", 0, "Lists the stored presets, readable or not",
              "Lists the presets of the per-user folder's presets/ (one NAME.json file each), one per line:\n"
              "the name, then its number of units, or 'unreadable:' and why it cannot be read.",
              plain([](const Operands&) {
                  return PresetCommands::list(presetStore(), PresetStore::defaultFolder());
              }) },
            { "preset save", "NAME", 1, "Saves the state of every unit found as a preset",
              "Sweeps as scan does, waits for each unit's link to be verified (at most 5 s) and for its\n"
              "status report (at most 3 s more), saves the units' states as preset NAME and prints them.\n"
              "A unit whose state stays unknown is left out and named on standard error; when no state is\n"
              "known nothing is saved: exit code 4 (no link verified) or 5 (no status report). A preset of\n"
              "that name is replaced only with --replace, else exit code 7; a file that cannot be written:\n"
              "exit code 6. NAME: 1 to 40 letters, digits, spaces, '_', '-' and '.', not starting with a\n"
              "space or a dot, not ending with a space.",
              [](const Operands& o, const Options& options) {
                  // The text looked up here must equal the option named at the end of this row:
                  // runVerb accepts and stores only that spelling, so a difference would make the
                  // option unknown or without effect.
                  return PresetCommands::save(presetStore(), o[0], options.count("--replace") != 0);
              },
              "--replace" },
            { "preset recall", "NAME", 1, "Sends each unit of a preset its stored state",
              "Reads preset NAME (none, or a file that cannot be read: exit code 6 with the reason, nothing\n"
              "sent), sweeps as scan does, waits for the links of its units found (at most 5 s), sends each\n"
              "linked unit its stored state, asks it for its status and prints per unit, matched by MAC\n"
              "address: linked (sent, confirmed or not), here but not linked (nothing sent), or absent.\n"
              "Exit code 0 when every unit of the preset was found, sent its state and confirms it; 3 when\n"
              "none of its units answered the sweep, 4 when one found was not sent its state (its link was\n"
              "not verified), else 5 when one does not confirm it, else 8 when some of its units are absent\n"
              "(the units found were all sent their state and confirm it).",
              plain([](const Operands& o) { return PresetCommands::recall(presetStore(), o[0]); }) },
            { "system list", "", 0, "Lists the system: the units the show expects",
              "Prints the system file of the per-user folder (system.json): each unit's type, MAC, role and\n"
              "named channels, and whether a unit that comes back different is restored at once.",
              plain([](const Operands&) { return SystemCommands::list(systemFiles()); }) },
            { "system adopt", "", 0, "Adds every unit found to the system",
              "Sweeps as scan does; each RVX16 and RVX24 found that is not in the system joins it, without a\n"
              "role. Prints the system.",
              plain([](const Operands&) { return SystemCommands::adopt(systemFiles()); }) },
            { "system role", "MAC ROLE", 2, "Gives a unit of the system its role",
              "ROLE: at most 29 characters, no control characters, not starting or ending with a space, not\n"
              "another unit's; '' takes the role away. Exit code 9 when MAC is not in the system.",
              plain([](const Operands& o) { return SystemCommands::setRole(systemFiles(), o[0], o[1]); }) },
            { "system channel", "MAC CH NAME", 3, "Names a channel of a unit of the system",
              "NAME: at most 16 characters, no control characters; '' takes the name away. CH from 1 to the\n"
              "unit's 16 or 24.",
              plain([](const Operands& o) { return SystemCommands::setChannelName(systemFiles(), o[0], o[1], o[2]); }) },
            { "system forget", "MAC", 1, "Takes a unit out of the system",
              "The unit is no longer expected; its role and channel names go with it.",
              plain([](const Operands& o) { return SystemCommands::forget(systemFiles(), o[0]); }) },
            { "system replace", "ROLE MAC", 2, "Gives a role to another unit of the same type",
              "Sweeps as scan does. The unit MAC (found, of the role's type, not in the system) plays ROLE\n"
              "from now on, with its channel names, in place of the role's unit, which must not answer;\n"
              "then it is sent the role's last known state and asked for its status (exit code 5 when it\n"
              "does not show it). Exit code 3 when MAC does not answer, 9 when the swap is refused.",
              plain([](const Operands& o) { return SystemCommands::replace(systemFiles(), o[0], o[1]); }) },
            { "restore", "IP", 1, "Sends a unit its last known state",
              "Sends the unit at IP the last state the program knew it in (the state file beside the\n"
              "system file), as one complete state, and prints the state it confirms: for a unit that came\n"
              "back different. Exit code 9 when no state is known for it; 3, 4 and 5 as mute.",
              plain([](const Operands& o) { return SystemCommands::restore(systemFiles(), o[0]); }) },
            { "keep", "IP", 1, "Makes a unit's present state its known state",
              "Asks the unit at IP for its status and writes it to the state file as the unit's known\n"
              "state: a unit that came back different keeps its own. Exit codes 3, 4 and 5 as status,\n"
              "9 when the state file cannot be written.",
              plain([](const Operands& o) { return SystemCommands::keep(systemFiles(), o[0]); }) },
        };
        return all;
    }

    // "preset" for "preset save"; "" for a verb of no group.
    std::string groupOf(const Verb& verb)
    {
        // For "preset save" the space is at index 6 and the first six characters, "preset", are
        // returned. "scan" has no space and gives the empty string, which Commands::run takes as a
        // sign to register it directly.
        const std::string name = verb.name;
        const auto space = name.find(' ');
        return space == std::string::npos ? std::string() : name.substr(0, space);
    }

    // The operands as the usage shows them: "NAME [--replace]".
    juce::String operandsShown(const Verb& verb)
    {
        juce::String shown = verb.operands;
        if (verb.option != nullptr)
            shown << (shown.isEmpty() ? "" : " ") << "[" << verb.option << "]";
        return shown;
    }

    juce::String usage()
    {
        // Each command with its operands is padded to 30 columns so that the summaries line up.
        // The longest, "preset save NAME [--replace]", takes 28 and leaves two spaces; padding
        // does not cut longer text, which would only push its summary to the right.
        juce::String text = "usage: rvx-remote COMMAND [ARGUMENTS] [--json]   (rvx-remote COMMAND --help for details)\n";
        for (const auto& verb : verbs())
            text << "  " << (juce::String(verb.name) + " " + operandsShown(verb)).paddedRight(' ', 30) << verb.summary
                 << "\n";
        // These numbers are typed out, not taken from the ExitCode enum, so a change there has to
        // be repeated here. The text ends without a line break, which whoever prints it adds.
        text << "exit codes: 0 done, 2 bad arguments, 3 no RVX unit answered, 4 link not verified within 5 s,\n"
                "            5 the unit's status does not confirm the change (or no status report),\n"
                "            6 no preset of that name, or its file cannot be read or written,\n"
                "            7 a preset of that name exists (save without --replace),\n"
                "            8 preset recall: some of the preset's units are absent (the rest went well),\n"
                "            9 the system or state file cannot be read or written, or refuses the change";
        return text;
    }

    const char* const jsonNote =
        "--json prints one JSON document on standard output (watch: one per line), also when the\n"
        "command fails (then {\"error\": ..., \"exitCode\": ...}); bad arguments print only to\n"
        "standard error.";

    // Exactly "--help" or "-h": JUCE's own matching would take any "-...h..." (a name, a level).
    bool wantsHelp(const juce::ArgumentList& args)
    {
        // Looks at all arguments, operands included, and is asked before runVerb. Help therefore
        // wins wherever it stands and works without the operands the verb would otherwise demand.
        for (const auto& argument : args.arguments)
            if (argument.text == "--help" || argument.text == "-h")
                return true;
        return false;
    }

    // The error's one line on standard error: it may quote a unit's or a file's text.
    [[noreturn]] void failWith(const CommandFailure& failure, bool json)
    {
        const auto line = "rvx-remote: " + Output::textLine(failure.message);
        // Comes before the JSON branch on purpose: bad arguments leave standard output empty even
        // with --json. fail throws, so the lines below are not reached in this case.
        if (failure.code == exitBadArguments)
            juce::ConsoleApplication::fail(juce::String(line + "\n") + usage(), exitBadArguments);
        // On one line, as watch prints its documents: a reader of lines reads it too.
        if (json)
            std::cout << Output::documentLine(Output::failureJson(failure)) << std::flush;
        // fail throws an exception carrying the message and the code; findAndRunCommand catches
        // it, writes the message to standard error and returns the code.
        juce::ConsoleApplication::fail(juce::String(line), failure.code);
        std::abort(); // fail throws
    }

    // Runs `verb` on the operands of `args` from `first` on (everything but the verb and the
    // options).
    void runVerb(const Verb& verb, const juce::ArgumentList& args, int first)
    {
        // Declared outside the try block so that the handlers can still see it. A bad option
        // standing before --json throws while this is still false, which changes nothing, as bad
        // arguments print no document anyway.
        bool json = false;
        Operands operands;
        Options options;
        try
        {
            for (int i = first; i < args.size(); ++i)
            {
                const auto& text = args[i].text;
                if (text == jsonOption)
                {
                    json = true;
                    options.insert(jsonOption);
                }
                else if (verb.option != nullptr && text == verb.option)
                    options.insert(verb.option);
                else if (text.startsWith("--"))
                    badArguments("unknown option '" + text.toStdString() + "'");
                else
                    operands.push_back(text.toStdString());
            }
            const bool noOperands = verb.optionTakesNoOperands && options.count(verb.option) != 0;
            const auto wanted = noOperands ? 0 : verb.operandCount;
            if (operands.size() != wanted)
                badArguments(std::string(verb.name) + (noOperands ? std::string(" ") + verb.option : std::string())
                             + " takes " + (wanted == 0 ? std::string("no operands") : verb.operands));
            // An empty optional means that the verb has already printed its output. The flush
            // pushes the result out before the program goes on to end.
            if (const auto result = verb.run(operands, options))
                std::cout << (json ? Output::document(result->json) : result->text + "\n") << std::flush;
        }
        catch (const PartialFailure& partial)
        {
            // What was done, then the failure as any other.
            if (json)
            {
                // The pointer leads to the object the var shares, not to a copy, so the properties
                // set here appear in the document printed below. It is used unchecked: a
                // PartialFailure must carry a JSON object, not an array or a plain value.
                auto* document = partial.done.json.getDynamicObject();
                document->setProperty("error", juce::String(partial.failure.message));
                document->setProperty("exitCode", static_cast<int>(partial.failure.code));
                std::cout << Output::document(partial.done.json) << std::flush;
            }
            else
                std::cout << partial.done.text << "\n" << std::flush;
            // False even with --json: the document above already holds the error and exit code,
            // and a second one would break the rule of one document per command. Only the line on
            // standard error and the exit code are still to come.
            failWith(partial.failure, false);
        }
        catch (const CommandFailure& failure)
        {
            failWith(failure, json);
        }
    }

    // Fills in the descriptions but not the function to call. Commands::run adds that for verbs
    // without a group; runGroupVerb needs the value only to print details and calls runVerb
    // itself.
    juce::ConsoleApplication::Command commandFor(const Verb& verb)
    {
        juce::ConsoleApplication::Command command;
        command.commandOption = verb.name;
        const auto operands = operandsShown(verb);
        command.argumentDescription =
            juce::String(verb.name) + " " + operands + (operands.isEmpty() ? "" : " ") + "[--json]";
        command.shortDescription = verb.summary;
        command.longDescription = juce::String(verb.details) + "\n\n" + jsonNote;
        return command;
    }

    // "preset list|save|recall ...": the verb of `group` args[1] names, run on the arguments after it.
    void runGroupVerb(const juce::ConsoleApplication& app, const juce::ArgumentList& args, const std::string& group)
    {
        // Points into the shared table, so it stays valid after the loop. The loop does not stop
        // at a match, as it also gathers the group's names for the error message below.
        const Verb* named = nullptr;
        juce::StringArray names;
        for (const auto& verb : verbs())
        {
            if (groupOf(verb) != group)
                continue;
            const auto leaf = juce::String(verb.name).fromFirstOccurrenceOf(" ", false, false);
            names.add(leaf);
            if (args.size() > 1 && args[1].text == leaf)
                named = &verb;
        }
        // "preset --help" names no verb, so the details of the whole group are printed. This has
        // to come before the error below, which would otherwise report "--help" as an unknown
        // command.
        if (named == nullptr && wantsHelp(args))
        {
            for (const auto& verb : verbs())
                if (groupOf(verb) == group)
                    app.printCommandDetails(args, commandFor(verb));
            return;
        }
        if (named == nullptr)
        {
            // The size is tested first because args[1] exists only from two arguments on. "preset"
            // alone gives "preset takes list, save, recall"; "preset foo" gives "unknown preset
            // command 'foo'".
            const auto what = args.size() < 2 ? juce::String(group) + " takes " + names.joinIntoString(", ")
                                               : "unknown " + juce::String(group) + " command '" + args[1].text + "'";
            juce::ConsoleApplication::fail("rvx-remote: " + what + "\n" + usage(), exitBadArguments);
        }
        if (wantsHelp(args))
            app.printCommandDetails(args, commandFor(*named));
        else
            runVerb(*named, args, 2);
    }
}

// Registers the verbs without a group, one command for each group, help and a fallback, then lets
// JUCE pick by the first argument. Returns 0 when the chosen command returns normally, and
// otherwise the code given to fail.
int Commands::run(int argc, char* argv[])
{
    juce::ConsoleApplication app;
    for (const auto& verb : verbs())
    {
        // The first argument alone selects a command, so "preset save" could not be matched as a
        // whole; the "preset" and "system" commands below pick the second word themselves.
        if (! groupOf(verb).empty())
            continue;
        auto command = commandFor(verb);
        // `index` is the number of commands before this one is added, and so its own position
        // afterwards: 0 for scan, the first row. The lambda needs it because `command` itself is
        // moved away below. The references stay valid, as `app` lives until run returns and `verb`
        // belongs to the static table.
        command.command = [&app, &verb, index = app.getCommands().size()](const juce::ArgumentList& args) {
            if (wantsHelp(args))
                app.printCommandDetails(args, app.getCommands()[index]);
            else
                runVerb(verb, args, 1);
        };
        app.addCommand(std::move(command));
    }
    // The verbs named in this description are typed by hand, as in the one for "system", and do
    // not follow the table: a verb added to a group must be added here too.
    app.addCommand({ "preset", "preset list|save NAME|recall NAME", "The stored presets", {},
                     [&app](const juce::ArgumentList& args) { runGroupVerb(app, args, "preset"); } });
    app.addCommand({ "system", "system list|adopt|role|channel|forget|replace", "The system the show expects", {},
                     [&app](const juce::ArgumentList& args) { runGroupVerb(app, args, "system"); } });
    app.addCommand({ "help|--help|-h", "help", "Prints this list", {},
                     [](const juce::ArgumentList&) { std::cout << usage() << std::endl; } });
    // Chosen when no other command matches, which covers both an empty command line and an unknown
    // word; the size test keeps args[0] from being read in the first case. Either way the usage
    // follows and the exit code is 2.
    app.addDefaultCommand({ "", "", "", {}, [](const juce::ArgumentList& args) {
                               const auto what = args.size() == 0 ? juce::String("no command given")
                                                                  : "unknown command '" + args[0].text + "'";
                               juce::ConsoleApplication::fail("rvx-remote: " + what + "\n" + usage(), exitBadArguments);
                           } });
    return app.findAndRunCommand(juce::ArgumentList(argc, argv), true);
}
