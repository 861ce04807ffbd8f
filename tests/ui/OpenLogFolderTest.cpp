// More... > Open log folder: the desktop's opener (xdg-open, found on PATH) is asked to show the
// log folder; when no file manager could be started (an opener that fails, or none at all), the
// status line shows the folder's path. The opener here is a script of the test's own, first on
// PATH. Linux only: on Windows the shell opens folders.

#include "UiTestSupport.h"

#include "ControlledWindow.h"
#include "base/AppFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace
{
    // PATH holds one folder of the test's own for the life of the object.
    class OpenerOnPath
    {
    public:
        OpenerOnPath()
        {
            if (const char* path = std::getenv("PATH"))
                previous = path;
            ::setenv("PATH", folder.getFullPathName().toRawUTF8(), 1);
        }
        ~OpenerOnPath()
        {
            if (previous)
                ::setenv("PATH", previous->c_str(), 1);
            folder.deleteRecursively();
        }
        OpenerOnPath(const OpenerOnPath&) = delete;
        OpenerOnPath& operator=(const OpenerOnPath&) = delete;

        // An xdg-open that writes what it was asked to open into `asked`, then ends with `exitCode`.
        void install(int exitCode)
        {
            const auto script = folder.getChildFile("xdg-open");
            ASSERT_TRUE(script.replaceWithText("#!/bin/sh\nprintf '%s' \"$1\" >\"" + asked().getFullPathName() + ".part\"\n"
                                               "/bin/mv \"" + asked().getFullPathName() + ".part\" \"" + asked().getFullPathName()
                                               + "\"\nexit " + juce::String(exitCode) + "\n", false, false, "\n"));
            ASSERT_TRUE(script.setExecutePermission(true));
        }
        juce::File asked() const { return folder.getChildFile("asked"); }

    private:
        const juce::File folder = juce::File::createTempFile("rvx-opener");
        const bool made = folder.createDirectory().wasOk();
        std::optional<std::string> previous;
    };
}

TEST(OpenLogFolder, TheOpenerIsAskedForTheFolderAndAFailureShowsItsPathInTheStatusLine)
{
    const struct
    {
        const char* what;
        std::optional<int> openerExit; // none: no xdg-open on PATH at all
        bool failed;
    } cases[] {
        { "a file manager opens", 0, false },
        { "xdg-open finds no file manager (its exit code 3)", 3, true },
        { "the opener's action failed (4)", 4, true },
        { "no xdg-open installed", std::nullopt, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenerOnPath opener;
        if (c.openerExit)
            opener.install(*c.openerExit);
        ControlledWindow window;
        auto& status = control<juce::Label>(window.main, "statusLabel");
        const auto folder = AppFolders::supportDirectory().getFullPathName();
        const auto failure = "No file manager could be started: the log folder is " + folder;

        auto menu = window.main.createMoreMenu();
        chooseItem(menuItem(menu, "Open log folder"));
        if (c.openerExit)
        {
            ASSERT_TRUE(pumpMessagesUntil([&] { return opener.asked().existsAsFile(); }, 10s)) << "the opener never ran";
            EXPECT_EQ(opener.asked().loadFileAsString(), folder);
        }
        if (c.failed)
            EXPECT_TRUE(pumpMessagesUntil([&] { return status.getText() == failure; }, 10s)) << status.getText();
        else
            EXPECT_NE(status.getText(), failure);
    }
}
