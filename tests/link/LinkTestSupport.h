#pragma once

#include "devicelink/CommunicationThreadManager.h"
#include "support/SimulatedUnits.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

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

    ConnectionStatusCallback callback()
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
