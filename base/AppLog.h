#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

// The application log: one file in the per-user support folder, a start banner, then one line
// per entry, "[DD-MM-YYYY HH:MM:SS.mmm] message". Safe to call from any thread; a log that could
// not be opened swallows its entries silently. Every entry is kept on its line by oneLine, the
// filter that everything printing text from outside (a unit, a file, a datagram) uses too.
class AppLog
{
public:
    // Files larger than this are cut to their tail (from a line start) when the log opens.
    static constexpr juce::int64 maxInitialFileSize = 2 * 1024 * 1024;

    // The process-wide log, created on first use in the application support folder.
    static AppLog& getInstance();

    // A log writing to the given file; getInstance uses this with the support folder's file.
    explicit AppLog(const juce::File& logFile);

    // Appends one entry; `message` is UTF-8, shown as oneLine shows it.
    void log(const char* message);

    // `text` (UTF-8) with every control character replaced by '?': C0 (line feed, carriage
    // return, tab, escape...), DEL, the C1 controls U+0080 to U+009F and the line and paragraph
    // separators U+2028 and U+2029; and, as on every display, each bidirectional control
    // (DisplayText.h). So text from outside cannot start a line of its own, forge one, steer a
    // terminal or reorder what it is shown with. Every other byte stays, malformed UTF-8
    // included. Pure.
    static std::string oneLine(const std::string& text);
    static juce::String oneLine(const juce::String& text);

    // The entry for `message` stamped with `when` in the local time zone.
    static std::string formatEntry(std::chrono::system_clock::time_point when, const char* message);

    // "VantrelRVXRemote v2.02\nApp Dir: <folder of the running program>"
    static juce::String welcomeText();

private:
    std::mutex lock;
    std::unique_ptr<juce::FileLogger> fileLogger;
};
