// The web remote dialog as the window opens it from More..., on the application's own web remote
// (WebRemoteControl) and a settings file of the test's: it shows the stored settings, the page to
// open with its QR code and the code; a bad port or a port in use shows why and keeps the dialog
// open; OK applies and saves; New code shows and stores a new code. In an isolated network
// namespace (the web remote listens there), under a virtual display.

#include "UiTestSupport.h"

#include "ControlledWindow.h"

#include "WebRemoteControl.h"
#include "ui/WebRemoteScreen.h"
#include "web/WebSettings.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    // The port table below spells 18090, which must stay storedPort + 2, and 18089 as literals, so
    // a change here has to be carried into them.
    constexpr int storedPort = 18088;

    class WebRemoteDialogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // In this test process's own home folder (made for it alone): a name merely free in the
            // shared temporary folder was taken by the cases running beside this one too, and one
            // case then read or deleted another's file.
            const auto home = juce::SystemStats::getEnvironmentVariable("HOME", {});
            ASSERT_TRUE(juce::File::isAbsolutePath(home)) << "runs with the UI tests' private home only";
            settingsFile = juce::File(home).getChildFile("web-dialog.settings");
            {
                UserSettings stored(settingsFile);
                stored.values().setValue("webEnabled", true);
                stored.values().setValue("webPort", storedPort);
                stored.values().setValue("webBind", "127.0.0.1");
                stored.values().setValue("webAccessCode", "12345678");
                ASSERT_EQ(stored.save(), "");
            }
            settings = std::make_unique<UserSettings>(settingsFile);
            web = std::make_unique<WebRemoteControl>(window.controller, MessageThread::executor(), *settings,
                                                     juce::StringArray());
            ASSERT_EQ(web->listeningPort(), storedPort);

            // As the application wires them.
            main.webRemoteSettings = [this] { return web->values(); };
            main.webRemoteServing = [this] { return web->serving(); };
            main.applyWebRemoteSettings = [this](const ServiceSettingsText& values) { return web->apply(values); };
            main.makeNewWebAccessCode = [this] { return juce::String(web->makeNewAccessCode()); };
            auto& scan = control<juce::Button>(main, "scanButton");
            ASSERT_TRUE(pumpMessagesUntil([&] { return scan.isEnabled(); }, 30s));
        }

        void TearDown() override
        {
            web.reset();
            settingsFile.deleteFile();
        }

        // Opens the dialog through the menu item and runs operatorAction on its screen. The action
        // has to end the dialog itself, by cancel or by an accept that succeeds. What a test wants
        // to check later it copies into its own variables, since the screen belongs to the dialog.
        void openWith(std::function<void(WebRemoteScreen&)> operatorAction)
        {
            withDialog([operatorAction] { operatorAction(frontDialogContent<WebRemoteScreen>()); }, [this] {
                auto menu = main.createMoreMenu();
                auto& item = menuItem(menu, "Web remote...");
                // A failed ASSERT_TRUE returns from this lambda only: the item is then not chosen,
                // but the calling test goes on.
                ASSERT_TRUE(item.isEnabled);
                chooseItem(item);
            });
        }

        // The settings as the next start reads them.
        WebSettings storedSettings() const
        {
            // Reads the file anew and leaves the settings member aside, so a value that was
            // changed in memory but not saved shows up as a difference.
            UserSettings reread(settingsFile);
            return WebSettings::fromProperties(reread.values());
        }

        ControlledWindow window;
        // Bound to a part of window, which therefore has to be declared first.
        MainComponent& main = window.main;
        juce::File settingsFile;
        std::unique_ptr<UserSettings> settings;
        std::unique_ptr<WebRemoteControl> web; // goes before the window's controller
    };
}

TEST_F(WebRemoteDialogTest, ShowsTheStoredSettingsThePageToOpenWithItsQrCodeAndTheCode)
{
    ServiceSettingsText shown;
    juce::String addresses, code;
    QrCode::Modules qr;
    openWith([&](WebRemoteScreen& screen) {
        shown = screen.getValues();
        addresses = screen.getShownAddresses();
        code = screen.getShownCode();
        qr = screen.getShownQrCode();
        screen.cancel();
    });

    EXPECT_TRUE(shown.enabled);
    EXPECT_EQ(shown.field("webPort"), juce::String(storedPort));
    EXPECT_EQ(shown.field("webBind"), "127.0.0.1");
    const auto page = "http://127.0.0.1:" + std::to_string(storedPort) + "/";
    EXPECT_EQ(addresses, juce::String(page));
    EXPECT_EQ(code, "1234 5678");
    EXPECT_EQ(qr, QrCode::encode(page));
    EXPECT_EQ(web->listeningPort(), storedPort); // Cancel changed nothing
}

TEST_F(WebRemoteDialogTest, ABadPortOrAPortInUseIsShownAndKeepsTheDialogOpenUntilAGoodOneIsApplied)
{
    juce::StreamingSocket taken;
    ASSERT_TRUE(taken.createListener(storedPort + 2, "127.0.0.1"));
    const struct
    {
        const char* port;
        const char* problem; // its start
        int listening;       // the port listened on afterwards, 0 for off
        int storedAfter;
    } table[] {
        { "0", "Web remote port 0 is not a port from 1 to 65535", storedPort, storedPort },
        { "http", "Web remote port 'http' is not a port from 1 to 65535", storedPort, storedPort },
        { "65536", "Web remote port 65536 is not a port from 1 to 65535", storedPort, storedPort },
        { "18090", "Saved, but the web remote is off: cannot listen on 127.0.0.1:18090 (", 0, storedPort + 2 },
    };
    juce::String problems[std::size(table)];
    int listening[std::size(table)] {};
    int stored[std::size(table)] {};
    bool stayedOpen = true;
    juce::String shownAfterFailedStart;
    openWith([&](WebRemoteScreen& screen) {
        for (size_t i = 0; i < std::size(table); ++i)
        {
            screen.field("webPort").setText(table[i].port, false);
            screen.textEditorReturnKeyPressed(screen.field("webPort")); // Return
            problems[i] = screen.getProblem();
            listening[i] = web->listeningPort();
            stored[i] = storedSettings().port;
            stayedOpen = stayedOpen && frontDialog() != nullptr;
        }
        shownAfterFailedStart = screen.getShownAddresses();
        screen.field("webPort").setText("18089", false);
        screen.accept();
    });

    for (size_t i = 0; i < std::size(table); ++i)
    {
        EXPECT_TRUE(problems[i].startsWith(table[i].problem)) << table[i].port << ": " << problems[i];
        EXPECT_EQ(listening[i], table[i].listening) << table[i].port;
        EXPECT_EQ(stored[i], table[i].storedAfter) << table[i].port;
    }
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(shownAfterFailedStart.contains("http://"));
    EXPECT_EQ(frontDialog(), nullptr);
    EXPECT_EQ(web->listeningPort(), 18089);
    const auto stored18089 = storedSettings();
    EXPECT_EQ(stored18089.port, 18089);
    EXPECT_TRUE(stored18089.enabled);
    EXPECT_EQ(stored18089.accessCode, "12345678"); // the code stays
    EXPECT_EQ(control<juce::Label>(main, "statusLabel").getText(), "Web remote settings saved and applied");
}

TEST_F(WebRemoteDialogTest, NewCodeShowsAndStoresANewCodeAtOnce)
{
    juce::String before, after, problem;
    openWith([&](WebRemoteScreen& screen) {
        before = screen.getShownCode();
        screen.newCodeButton.onClick();
        after = screen.getShownCode();
        problem = screen.getProblem();
        screen.cancel(); // the new code is already in effect: Cancel does not take it back
    });

    EXPECT_EQ(before, "1234 5678");
    EXPECT_EQ(problem, "");
    const auto stored = storedSettings().accessCode;
    EXPECT_NE(stored, "12345678");
    // The dialog shows the code in groups, the file holds it without them, so the stored one is
    // grouped before the two are compared.
    EXPECT_EQ(after, juce::String(WebSettings::groupedCode(stored)));
    EXPECT_EQ(web->settingsInEffect().accessCode, stored);
}

TEST(WebRemotePageAddresses, TheBoundAddressOrEachOfThisComputersWhenBoundToAll)
{
    using Pages = std::vector<std::string>;
    const struct
    {
        const char* bind;
        Pages local;
        Pages pages;
    } table[] {
        { "127.0.0.1", { "10.77.0.1" }, { "http://127.0.0.1:8088/" } },
        { "10.77.0.1", {}, { "http://10.77.0.1:8088/" } },
        { "0.0.0.0", { "10.77.0.1", "192.168.1.5" }, { "http://10.77.0.1:8088/", "http://192.168.1.5:8088/" } },
        { "0.0.0.0", {}, { "http://127.0.0.1:8088/" } },
    };
    for (const auto& [bind, local, pages] : table)
        EXPECT_EQ(WebRemoteControl::pageAddresses(bind, 8088, local), pages) << bind;
}
