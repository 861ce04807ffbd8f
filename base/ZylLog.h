#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

// The application log: one file in the per-user support folder, a start banner, then one line
// per entry, "[DD-MM-YYYY HH:MM:SS.mmm] message". Safe to call from any thread; a log that could
// not be opened swallows its entries silently.
class ZylLog
{
public:
    // Files larger than this are cut to their tail (from a line start) when the log opens.
    static constexpr juce::int64 maxInitialFileSize = 2 * 1024 * 1024;

    // The process-wide log, created on first use in the application support folder.
    static ZylLog& getInstance();

    // A log writing to the given file; getInstance uses this with the support folder's file.
    explicit ZylLog(const juce::File& logFile);

    // Appends one entry; `message` is UTF-8.
    void log(const char* message);

    // The entry for `message` stamped with `when` in the local time zone.
    static std::string formatEntry(std::chrono::system_clock::time_point when, const char* message);

    // "VantrelRVXRemote v2.02\nApp Dir: <folder of the running program>"
    static juce::String welcomeText();

private:
    std::mutex lock;
    std::unique_ptr<juce::FileLogger> fileLogger;
};
