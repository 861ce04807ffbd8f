#pragma once

#include <juce_core/juce_core.h>

#include <string>

// The program's command line, read before anything else starts (JUCE's single-instance check, the
// window, a sweep, a link). --help and --version answer whatever else is given; otherwise every
// argument must be --no-auto-scan or one of the show-control options (OscSettings) or the web
// remote's (WebSettings), each with a usable value, or nothing starts. The values' rules are those
// settings' own; the settings file is not read here (a bad value there leaves only that service
// off, with a log entry).
struct ProgramOptions
{
    enum class Action
    {
        run,         // start the program with the options below
        showHelp,    // print helpText() on standard output, end with 0
        showVersion, // print versionText() on standard output, end with 0
        refuse,      // print `problem` on standard error, end with exitBadOption
    };

    static constexpr int exitBadOption = 2;

    Action action = Action::run;
    std::string problem;          // with refuse: one line naming the bad argument
    juce::StringArray oscOptions; // with run: the --osc-* options and their values, in order
    juce::StringArray webOptions; // with run: the --web-* options and their values, in order
    bool autoScanOff = false;     // with run: --no-auto-scan (no sweeps of the program's own this run)

    // `arguments` as the program got them, without its own name.
    static ProgramOptions read(const juce::StringArray& arguments);

    static std::string helpText();
    static std::string versionText();
};
