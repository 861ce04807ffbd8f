// The program's entry points, in place of JUCE's START_JUCE_APPLICATION: the options are read
// before JUCE starts (ProgramStart.h).
#include "ProgramStart.h"
#include "VexaRemoteAppApplication.h"

namespace
{
    juce::JUCEApplicationBase* createApplication()
    {
        // JUCE takes ownership of the application returned here and deletes it when main ends.
        return new VexaRemoteAppApplication();
    }
}

#if JUCE_WINDOWS
extern "C" int __stdcall WinMain(struct HINSTANCE__*, struct HINSTANCE__*, char*, int)
{
    // JUCE's main makes the application through this pointer, so it must be set before run() gets
    // there.
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return ProgramStart::run(juce::JUCEApplicationBase::getCommandLineParameterArray(),
                             [] { return juce::JUCEApplicationBase::main(); });
}
#else
int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    juce::StringArray arguments;
    // Starts at 1: the program's own name would be refused as an unexpected argument.
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::CharPointer_UTF8(argv[i]));
    return ProgramStart::run(arguments, [argc, argv] {
        // The cast only adds const, which C++ does not do implicitly for char**.
        return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    });
}
#endif
