#pragma once

#include "base/AppIdentity.h"
#include "base/AppFolders.h"
#include "devicelink/UnitLinkManager.h"
#include "support/PrivateHome.h"
#include "support/SimulatedUnits.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

// Link timing for tests: the same steps as the program's, shorter. Tests where the timing itself
// is the behaviour use LinkTimings {} instead.
inline LinkTimings testTimings()
{
    using std::chrono::milliseconds;
    LinkTimings timings;
    timings.connectTimeout = milliseconds(1000);
    timings.fastReconnectDelay = milliseconds(100);
    timings.slowReconnectDelay = milliseconds(1000);
    timings.heartbeatInterval = milliseconds(100);
    timings.heartbeatReplyTimeout = milliseconds(400);
    timings.bodyReadTimeout = milliseconds(300);
    timings.writeTimeout = milliseconds(300);
    return timings;
}

// The program's log, as the link workers write it. The first use points HOME at a fresh folder of
// this process's own (removed at exit), so that no test writes to the user's log and each test
// process, as ctest runs them, has a log of its own; clear() empties it between tests of one run.
class LinkLog
{
public:
    static juce::File file()
    {
        static const PrivateHome home("rvx-link-test");
        return AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
    }

    static void clear() { file().replaceWithText({}); }

    // The messages (without their time stamps) of the entries about the unit at `ip`, in order.
    static std::vector<std::string> entriesFor(const std::string& ip)
    {
        juce::StringArray lines;
        file().readLines(lines);
        const juce::String prefix = juce::String("Link ") + ip + " (";
        std::vector<std::string> entries;
        for (const auto& line : lines)
        {
            const auto start = line.indexOf("] ");
            if (line.startsWithChar('[') && start > 0 && line.substring(start + 2).startsWith(prefix))
                entries.push_back(line.substring(start + 2).toStdString());
        }
        return entries;
    }

    // The time stamp of an entry line as milliseconds of its day.
    static long long millisecondsOfDay(const std::string& ip, size_t index)
    {
        juce::StringArray lines;
        file().readLines(lines);
        size_t seen = 0;
        for (const auto& line : lines)
            if (line.contains(juce::String("] Link ") + ip + " (") && seen++ == index)
            {
                // "[DD-MM-YYYY HH:MM:SS.mmm] ..."
                const auto clock = line.substring(12, 24);
                return ((clock.substring(0, 2).getLargeIntValue() * 60 + clock.substring(3, 5).getLargeIntValue()) * 60
                        + clock.substring(6, 8).getLargeIntValue()) * 1000 + clock.substring(9, 12).getLargeIntValue();
            }
        return -1;
    }

private:
};

// Records the connection reports of a manager, as they arrive on its I/O threads.
class StatusRecorder
{
public:
    struct Report
    {
        VexaDeviceTypes kind;
        std::string id;
        bool connected;
        std::chrono::steady_clock::time_point when;
    };

    LinkStatusCallback callback()
    {
        return [this](VexaDeviceTypes kind, const std::string& id, bool connected) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                reports.push_back({ kind, id, connected, std::chrono::steady_clock::now() });
            }
            changed.notify_all();
        };
    }

    std::vector<Report> forUnit(const std::string& id) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Report> result;
        for (const auto& report : reports)
            if (report.id == id)
                result.push_back(report);
        return result;
    }

    size_t count(const std::string& id, bool connected) const
    {
        size_t n = 0;
        for (const auto& report : forUnit(id))
            n += report.connected == connected ? 1 : 0;
        return n;
    }

    // Waits until `id` has had at least `n` reports of `connected`.
    bool waitFor(const std::string& id, bool connected, size_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            size_t seen = 0;
            for (const auto& report : reports)
                seen += report.id == id && report.connected == connected ? 1 : 0;
            return seen >= n;
        });
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> reports;
};
