#pragma once

// A home folder of its own for the life of the object: HOME points at a freshly made, uniquely
// named folder (so the program's log and settings are the ones this run writes), and the previous
// HOME is back and the folder gone afterwards. The folder is made atomically, so test processes
// started at the same moment never share one or fail to make one.
// On Windows the program's per-user folder is the roaming AppData folder, which the system names
// whatever the environment says: there the object gives a private folder and HOME, but the
// program's log and settings stay in the user's (under Wine, the prefix's) AppData folder.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>

class PrivateHome
{
public:
    explicit PrivateHome(const char* prefix = "rvx-test-home")
    {
        if (const char* home = std::getenv("HOME"))
            previous = home;
        folder = makeUniqueFolder(prefix);
        setVariable("HOME", folder.string());
        setVariable("XDG_CONFIG_HOME", "");
    }

    ~PrivateHome()
    {
        if (previous)
            setVariable("HOME", *previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
#if defined(_WIN32)
    // create_directory fails on a folder that exists, so a name is never shared.
    static std::filesystem::path makeUniqueFolder(const char* prefix)
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto candidate = std::filesystem::temp_directory_path()
                                   / (std::string(prefix) + "-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                return candidate;
        }
        std::abort(); // never fall back to the user's own home
    }

    // An empty value removes the variable.
    static void setVariable(const char* name, const std::string& value) { ::_putenv_s(name, value.c_str()); }
#else
    static std::filesystem::path makeUniqueFolder(const char* prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort(); // never fall back to the user's own home
        return pattern;
    }

    static void setVariable(const char* name, const std::string& value)
    {
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
#endif

    std::filesystem::path folder;
    std::optional<std::string> previous;
};
