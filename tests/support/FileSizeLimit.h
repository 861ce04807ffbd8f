#pragma once

// A child process whose files cannot grow beyond a size, as on a nearly full disk or under a
// quota: a write that would pass the limit comes back short, and the next one fails (EFBIG).
// POSIX only (fork, setrlimit); RVX_TEST_HAS_FILE_SIZE_LIMIT says whether it is there.

#if ! defined(_WIN32)
    #define RVX_TEST_HAS_FILE_SIZE_LIMIT 1

    #include <csignal>
    #include <functional>
    #include <optional>
    #include <string>

    #include <sys/resource.h>
    #include <sys/wait.h>
    #include <unistd.h>

// Runs `work` in a forked child in which no file may grow beyond `maxBytes` (RLIMIT_FSIZE, with
// SIGXFSZ ignored so that the write fails instead of ending the child), and returns what it
// returned; nothing when the child did not report.
inline std::optional<std::string> runWithFileSizeLimit(rlim_t maxBytes, const std::function<std::string()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { maxBytes, maxBytes };
        const std::string report = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "+" + work() : std::string("-setrlimit failed");
        for (size_t sent = 0; sent < report.size();)
        {
            const auto count = ::write(channel[1], report.data() + sent, report.size() - sent);
            if (count <= 0)
                ::_exit(1);
            sent += static_cast<size_t>(count);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0)
    {
        ::close(channel[0]);
        return std::nullopt;
    }
    std::string report;
    char buffer[512];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(count));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (! WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty() || report[0] != '+')
        return std::nullopt;
    return report.substr(1);
}
#endif
