/*
 * Turns the command line into one action for ProgramStart: print a text, refuse with a one-line
 * problem, or run with the options sorted into an OSC list and a web list. read() looks for help
 * and version first, then checks the shape of the arguments, and last lets both settings types try
 * their list. The first problem found ends the reading.
 */
#include "ProgramOptions.h"

#include "base/AppIdentity.h"
#include "osc/OscSettings.h"
#include "web/WebSettings.h"

namespace
{
    ProgramOptions refusal(const std::string& problem)
    {
        ProgramOptions refused;
        refused.action = ProgramOptions::Action::refuse;
        refused.problem = problem;
        return refused;
    }

    bool isHelp(const juce::String& argument) { return argument == "--help" || argument == "-h"; }
}

ProgramOptions ProgramOptions::read(const juce::StringArray& arguments)
{
    // A pass of its own, so that help and version win over errors: "--bogus --help" shows the
    // help. Of the two, the one given first decides.
    for (const auto& argument : arguments)
    {
        if (isHelp(argument))
            return { Action::showHelp, {}, {}, {} };
        if (argument == "--version")
            return { Action::showVersion, {}, {}, {} };
    }

    ProgramOptions options;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto option = arguments[i];
        if (option == "--no-auto-scan")
        {
            options.autoScanOff = true;
            continue;
        }
        // With neither prefix the argument is refused: "-x" as an unknown option, "x" as an
        // unexpected argument.
        const bool osc = option.startsWith("--osc-");
        if (! osc && ! option.startsWith("--web-"))
            return refusal(option.startsWith("-") ? "unknown option " + option.toStdString()
                                                  : "unexpected argument '" + option.toStdString() + "'");
        // Checked before the missing value, so that "--osc-port=9000" gets the hint "--osc-port
        // VALUE" and not "needs a value".
        if (option.containsChar('='))
            return refusal(option.toStdString() + ": give the value after a space ("
                           + option.upToFirstOccurrenceOf("=", false, false).toStdString() + " VALUE)");
        // A value never starts with "--": "--osc-port --web-port 8089" lacks the first one's.
        if (i + 1 >= arguments.size() || arguments[i + 1].startsWith("--"))
            return refusal(option.toStdString() + " needs a value");
        auto& group = osc ? options.oscOptions : options.webOptions;
        group.add(option);
        // Steps over the value, which would otherwise be read as an option: with "--web-port 8089"
        // at i = 0, the loop goes on at 2.
        group.add(arguments[++i]);
    }

    // The settings' own rules name a bad value, or an option of theirs that does not exist.
    OscSettings oscDefaults;
    // Tried on default settings just to find problems; the result is dropped, and ServiceControl
    // applies the options again over the stored settings. A problem here is reported before one
    // among the web options, whatever their order.
    if (auto problem = oscDefaults.applyCommandLine(options.oscOptions); ! problem.empty())
        return refusal(problem);
    WebSettings webDefaults;
    if (auto problem = webDefaults.applyCommandLine(options.webOptions); ! problem.empty())
        return refusal(problem);
    return options;
}

std::string ProgramOptions::helpText()
{
    const std::string name = AppIdentity::applicationName;
    return "Usage: " + name + " [OPTION...]\n"
           + AppIdentity::windowTitle + " " + AppIdentity::applicationVersion
           + ", the remote control for Vantrel RVX units: it opens its\n"
             "window and sweeps this computer's networks for units. The show-control and web\n"
             "remote options hold for this run, over the settings file's values.\n"
             "\n"
             "Show control (OSC):\n"
           + OscSettings::commandLineHelp
           + "Web remote:\n"
           + WebSettings::commandLineHelp
           + "Other:\n"
             "  --no-auto-scan              no sweeps of the program's own this run (only Scan\n"
             "                              Network finds units)\n"
             "  --help, -h                  print this help and end\n"
             "  --version                   print the version and end\n"
             "\n"
             "Exit codes: 0 ended normally (also a second start while the program runs, which\n"
             "ends at once), 2 an unknown option or a bad value (nothing was started).\n";
}

std::string ProgramOptions::versionText()
{
    // The std::string on the left makes each + join text.
    return std::string(AppIdentity::windowTitle) + " " + AppIdentity::applicationVersion + "\n";
}
