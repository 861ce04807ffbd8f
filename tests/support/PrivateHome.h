#pragma once

// A home folder of its own for the life of the object: HOME points at a freshly made, uniquely
// named folder (so the program's log and settings are the ones this run writes), and the previous
// HOME is back and the folder gone afterwards. The folder is made atomically, so test processes
// started at the same moment never share one or fail to make one.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

class PrivateHome
{
public:
    explicit PrivateHome(const char* prefix = "rvx-test-home")
    {
        if (const char* home = std::getenv("HOME"))
            previous = home;
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort(); // never fall back to the user's own home
        folder = pattern;
        ::setenv("HOME", pattern.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    ~PrivateHome()
    {
        if (previous)
            ::setenv("HOME", previous->c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
    std::optional<std::string> previous;
};
