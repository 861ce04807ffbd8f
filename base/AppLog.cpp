/*
 * Writes the program's log through one shared instance. An entry passes through log(), which takes
 * the lock, has oneLine() replace the characters that could break or reorder the line, has
 * formatEntry() put the local time in front, and hands the result to JUCE's file logger. Without a
 * file logger, log() returns before doing any of this.
 */
#include "base/AppLog.h"

#include "base/AppIdentity.h"
#include "base/AppFolders.h"
#include "base/DisplayText.h"

#include <ctime>

AppLog& AppLog::getInstance()
{
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static AppLog instance(AppFolders::supportDirectory()
                               .getChildFile(juce::String(AppIdentity::applicationName) + ".log"));
    return instance;
}

AppLog::AppLog(const juce::File& logFile)
{
    try
    {
        fileLogger = std::make_unique<juce::FileLogger>(logFile, welcomeText(), maxInitialFileSize);
    }
    catch (const std::exception&)
    {
        // An unwritable log must never stop the program: entries are then dropped.
    }
}

juce::String AppLog::welcomeText()
{
    const auto programFolder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                   .getParentDirectory();
    return juce::String(AppIdentity::applicationName) + " v" + AppIdentity::applicationVersion
         + "\nApp Dir: " + programFolder.getFullPathName();
}

std::string AppLog::formatEntry(std::chrono::system_clock::time_point when, const char* message)
{
    using namespace std::chrono;
    // Whole 100 ns units since the epoch, as the stamp's resolution is defined.
    const auto ticks = duration_cast<duration<long long, std::ratio<1, 10000000>>>(when.time_since_epoch()).count();
    // Both parts are cut, not rounded: 12345678 ticks give 1 second and 1234 % 1000 = 234
    // milliseconds.
    const auto seconds = static_cast<std::time_t>(ticks / 10000000);
    const auto milliseconds = static_cast<int>((ticks / 10000) % 1000);

    std::tm local {};
#if defined(_WIN32)
    // The two platforms take the arguments in opposite order; both fill the caller's struct, so
    // threads share no buffer.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif

    char stamp[64];
    const auto length = std::strftime(stamp, sizeof(stamp), "[%d-%m-%Y %H:%M:%S", &local);
    // ".234] " takes six characters and the terminator, so eight bytes hold it.
    char millis[8];
    std::snprintf(millis, sizeof(millis), ".%03d] ", milliseconds);

    return std::string(stamp, length) + millis + (message != nullptr ? message : "");
}

std::string AppLog::oneLine(const std::string& text)
{
    // Reads as 0 past the end, so a sequence cut off at the end of the text matches nothing and
    // passes through unchanged.
    const auto byteAt = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const auto byte = byteAt(i);
        size_t controlLength = 0;
        if (byte < 0x20 || byte == 0x7f)
            controlLength = 1;
        else if (byte == 0xc2 && byteAt(i + 1) >= 0x80 && byteAt(i + 1) <= 0x9f) // U+0080 to U+009F
            controlLength = 2;
        else if (byte == 0xe2 && byteAt(i + 1) == 0x80 && (byteAt(i + 2) == 0xa8 || byteAt(i + 2) == 0xa9))
            controlLength = 3; // U+2028, U+2029
        if (controlLength > 0)
        {
            // One '?' per character, not per byte: a line feed and the three bytes of U+2028 each
            // become a single one.
            shown += '?';
            i += controlLength;
        }
        else
            shown += text[i++];
    }
    return DisplayText::withBidiControlsShown(shown);
}

juce::String AppLog::oneLine(const juce::String& text)
{
    // Both conversions go through UTF-8; JUCE's plain const char* constructor is meant for ASCII
    // only.
    return juce::String::fromUTF8(oneLine(text.toStdString()).c_str());
}

void AppLog::log(const char* message)
{
    // Taken before the time is read, so the entries stand in the file in the order of their clock
    // readings.
    std::lock_guard<std::mutex> guard(lock);
    if (fileLogger == nullptr)
        return;

    // A null message becomes an empty text, since a std::string must not be built from null; the
    // entry is then the stamp alone.
    const auto entry = formatEntry(std::chrono::system_clock::now(), oneLine(std::string(message != nullptr ? message : "")).c_str());
    fileLogger->logMessage(juce::String::fromUTF8(entry.c_str()));
}
