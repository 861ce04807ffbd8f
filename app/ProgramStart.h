#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The program's entry, ahead of JUCE's: the options are read first (ProgramOptions), so that
// --help, --version and a refusal answer at once, while the program runs too, and nothing starts
// on a bad option. Then JUCE runs the application (`runApplication`: JUCEApplicationBase::main),
// whose first step is its single-instance check; a start that it ends says so on standard error.
//
// On Windows the program is a GUI program, started without standard output or error unless they
// are redirected: its text then goes to the console it was started from, if any.
namespace ProgramStart
{
    // `arguments`: the command line without the program's name. Returns the exit code.
    int run(const juce::StringArray& arguments, const std::function<int()>& runApplication);
}
