/*
 * Decides under the lock whether an entry's kind is due, then writes outside it, so a slow writer
 * holds up no other caller's decision.
 */
#include "ThrottledLog.h"

#include "AppLog.h"

ThrottledLog::ThrottledLog()
    : ThrottledLog([](const std::string& entry) { AppLog::getInstance().log(entry.c_str()); },
                   [] { return std::chrono::steady_clock::now(); })
{
}

ThrottledLog::ThrottledLog(Writer entryWriter, Clock now) : writer(std::move(entryWriter)), clock(std::move(now))
{
}

bool ThrottledLog::log(const std::string& kind, const std::string& entry)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto now = clock();
        const auto last = lastWritten.find(kind);
        if (last != lastWritten.end() && now - last->second < interval)
            return false;
        // Refused entries leave the time alone: after a write at 0 s, 59 s is refused, 60 s
        // passes.
        lastWritten[kind] = now;
    }
    writer(entry);
    return true;
}
