// The program's two network services, show control and the web remote, share one path from the
// settings file and the program's options to a running server, and one dialog built from a table
// of fields (app/ServiceControl.h, ui/ServiceSettingsScreen.h). One table of cases, run through
// both: what the file and the options start, what each refusal says in the log and in the dialog,
// what the dialog's settings save; and each dialog's fields are the keys its service hands it. In
// an isolated network namespace (the services listen there).

#include "ShowControl.h"
#include "WebRemoteControl.h"
#include "ui/MessageThread.h"
#include "ui/ShowControlScreen.h"
#include "ui/WebRemoteScreen.h"

#include "base/AppFolders.h"
#include "base/AppIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{
    // Three different ports, so that the port found listening tells which source won: 18191 in a
    // case whose file says 18190 can only have come from the options.
    constexpr int filePort = 18190;
    constexpr int optionPort = 18191;
    constexpr int dialogPort = 18192;

    // What a case needs to know of a service, besides its type.
    struct Family
    {
        std::string name;   // begins its log lines and refusals
        std::string option; // "--osc" or "--web"
        std::string enabledKey, portKey, bindKey;
        // Held by reference, so the form has to outlive the Family and the cases object that keeps
        // it.
        const ServiceSettingsScreen::Form& form;
        // In sorted order: the cases compare it as a whole vector with keys gathered elsewhere, so
        // another order would fail even with the same keys.
        std::vector<std::string> serviceKeys;
    };

    juce::File logFile()
    {
        return AppFolders::supportDirectory().getChildFile(juce::String(AppIdentity::applicationName) + ".log");
    }

    // What the log gained since `from` (its size then).
    std::string loggedSince(juce::int64 from)
    {
        // The mark is a file size in bytes and toStdString gives UTF-8 bytes, so the two count in
        // the same unit.
        const auto all = logFile().loadFileAsString().toStdString();
        // A log that has not grown past the mark gives an empty string; without the check, substr
        // would throw for a mark beyond the end.
        return from < static_cast<juce::int64>(all.size()) ? all.substr(static_cast<size_t>(from)) : std::string();
    }

    // Runs the cases for one service. Control has to offer a constructor from controller,
    // executor, settings and options, and listeningPort, values and apply; what differs in keys
    // and wording comes from the Family.
    template <typename Control>
    class ServiceSettingsCases
    {
    public:
        explicit ServiceSettingsCases(Family serviceFamily) : family(std::move(serviceFamily)) {}

        // Each row is a fresh program start from its own file and options. A refused value leaves
        // the service off, with no fallback: in the last row the file's port 18190 is good, yet
        // the bad bind option means nothing listens.
        void fromTheFileAndTheOptions()
        {
            const auto name = family.name;
            const auto port = std::to_string(filePort);
            const struct
            {
                const char* what;
                std::vector<std::pair<std::string, juce::var>> file;
                std::vector<std::string> options;
                int listening; // 0: off
                bool shownOn;  // in the dialog: a bad value in the file keeps the file's "on"
                std::string logged;
            } table[] {
                { "on in the file", { { family.enabledKey, true }, { family.portKey, filePort } }, {}, filePort, true,
                  name + " on: listening on 127.0.0.1:" + port },
                { "off in the file, on by the options", { { family.enabledKey, false }, { family.portKey, filePort } },
                  { family.option + "-port", std::to_string(optionPort) }, optionPort, true,
                  name + " on: listening on 127.0.0.1:" + std::to_string(optionPort) },
                { "a bad port in the file", { { family.enabledKey, true }, { family.portKey, 0 } }, {}, 0, true,
                  name + " off: " + name + " port 0 is not a port from 1 to 65535" },
                { "a bad address in the file", { { family.enabledKey, true }, { family.bindKey, "10.77.0.300" } }, {}, 0,
                  true, name + " off: " + name + " bind address '10.77.0.300' is not an IPv4 address" },
                { "a bad option", { { family.enabledKey, true }, { family.portKey, filePort } },
                  { family.option + "-bind", "localhost" }, 0, false,
                  name + " off: " + family.option + "-bind 'localhost' is not an IPv4 address" },
            };
            for (const auto& c : table)
            {
                juce::StringArray options;
                for (const auto& option : c.options)
                    options.add(option);
                start(c.file, options);
                EXPECT_EQ(control->listeningPort(), c.listening) << name << ", " << c.what;
                EXPECT_EQ(control->values().enabled, c.shownOn) << name << ", " << c.what;
                // Looks for the expected text anywhere in what was logged since this row's start,
                // since the log may hold other lines and prefixes around it.
                EXPECT_NE(logged().find(c.logged), std::string::npos) << name << ", " << c.what << ": " << logged();
            }
        }

        // Starts one control and applies the table's settings to it row after row, so unlike the
        // file and option cases, each row meets the state the row before left.
        void fromTheDialog()
        {
            const auto name = family.name;
            // The file gets no port at all; the port option alone turns the service on, at 18191.
            // Finding the port key in the file later therefore proves that apply saved it.
            start({ { family.enabledKey, false } }, { (family.option + "-port").c_str(), juce::String(optionPort) });
            ASSERT_EQ(control->listeningPort(), optionPort);
            const auto shown = control->values();
            std::vector<std::string> shownKeys;
            for (const auto& [key, text] : shown.fields)
                shownKeys.push_back(key);
            EXPECT_EQ(shownKeys, family.serviceKeys) << name;
            EXPECT_EQ(shown.field(family.portKey), juce::String(optionPort)) << name;

            // Copies the settings shown at the start and changes one field and the switch, so a
            // row never inherits an edit from the row before.
            const auto with = [&](const std::string& key, const juce::String& text, bool enabled = true) {
                auto values = shown;
                values.enabled = enabled;
                values.fields[key] = text;
                return values;
            };
            // The order of the rows matters. The refusals come first, while the file still has no
            // port key, and each must leave the server running on 18191. Then 18192 is accepted,
            // and the last row turns the service off yet still expects 18192 in the file.
            const struct
            {
                const char* what;
                ServiceSettingsText values;
                std::string problem;
                int listening;
                std::optional<int> storedPort; // none: nothing saved
                std::string logged;
            } table[] {
                { "letters for a port", with(family.portKey, "udp"), name + " port 'udp' is not a port from 1 to 65535",
                  optionPort, std::nullopt, "" },
                { "a port of six digits", with(family.portKey, "123456"), name + " port 0 is not a port from 1 to 65535",
                  optionPort, std::nullopt, "" },
                { "a name to listen on", with(family.bindKey, "example.org"),
                  name + " bind address 'example.org' is not an IPv4 address", optionPort, std::nullopt, "" },
                { "a good port", with(family.portKey, juce::String(dialogPort)), "", dialogPort, dialogPort,
                  name + " settings saved: on" },
                { "off", with(family.portKey, juce::String(dialogPort), false), "", 0, dialogPort,
                  name + " settings saved: off" },
            };
            for (const auto& c : table)
            {
                // Moved for each row, so that a "settings saved" line from an earlier row cannot
                // satisfy this one.
                logMark = logFile().getSize();
                // An empty string from apply means the settings were accepted; otherwise it is the
                // text the dialog shows.
                EXPECT_EQ(control->apply(c.values), juce::String(c.problem)) << name << ", " << c.what;
                EXPECT_EQ(control->listeningPort(), c.listening) << name << ", " << c.what;
                juce::PropertySet onFile;
                // Reads the file anew through a second UserSettings, so the check sees what is on
                // disk and not what the control's own settings hold in memory. The values are
                // copied out because that object is gone at the end of the statement.
                onFile.addAllPropertiesFrom(UserSettings(settingsFile).values());
                EXPECT_EQ(onFile.containsKey(family.portKey), c.storedPort.has_value()) << name << ", " << c.what;
                if (c.storedPort)
                {
                    EXPECT_EQ(onFile.getIntValue(family.portKey), *c.storedPort) << name << ", " << c.what;
                }
                if (! c.logged.empty())
                {
                    EXPECT_NE(logged().find(c.logged), std::string::npos) << name << ", " << c.what << ": " << logged();
                }
                // After an accepted change the dialog shows 18192, although the control was
                // started with 18191 in its options: the accepted port takes the place of the
                // option's.
                if (c.problem.empty())
                {
                    EXPECT_EQ(control->values().field(family.portKey), juce::String(dialogPort)) << name << ", " << c.what;
                }
            }
        }

        // The dialog edits exactly the fields its service hands it, by the settings file's keys.
        void dialogFieldsAreTheServicesKeys() const
        {
            std::vector<std::string> formKeys;
            for (const auto& field : family.form.fields)
                formKeys.push_back(field.key);
            // The form lists its fields in its own order, so they are sorted before the
            // comparison. A missing, extra or doubled key still fails.
            std::sort(formKeys.begin(), formKeys.end());
            EXPECT_EQ(formKeys, family.serviceKeys) << family.name;
        }

    private:
        // Replays a program start: writes the given values to an otherwise empty settings file,
        // reads them back through a new UserSettings and builds the control on that. The old
        // control has to go first, as it was built on the settings object replaced below.
        void start(const std::vector<std::pair<std::string, juce::var>>& file, const juce::StringArray& options)
        {
            control.reset(); // frees its port
            // Without this, keys saved by an earlier row would still be there, and a row that
            // leaves out the port would not test its absence.
            settingsFile.deleteFile();
            {
                // Lives only in this block, so that the writing object is gone before the file is
                // read again.
                UserSettings stored(settingsFile);
                for (const auto& [key, value] : file)
                    stored.values().setValue(juce::String(key), value);
                ASSERT_EQ(stored.save(), "");
            }
            settings = std::make_unique<UserSettings>(settingsFile);
            // Taken before the control is built, because its constructor already logs whether the
            // service is on or off.
            logMark = logFile().getSize();
            control = std::make_unique<Control>(controller, MessageThread::executor(), *settings, options);
        }

        std::string logged() const { return loggedSince(logMark); }

        const Family family;
        UnitController controller { MessageThread::executor(), MessageThread::scheduler() };
        // A file of the cases' own, since every start deletes it.
        const juce::File settingsFile = AppFolders::supportDirectory().getChildFile("service-cases.settings");
        // Declared before the control, which is built on it, so that it is destroyed after it.
        std::unique_ptr<UserSettings> settings;
        std::unique_ptr<Control> control; // goes before the controller
        juce::int64 logMark = 0;
    };

    std::vector<std::string> sorted(std::vector<std::string> keys)
    {
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Service only has to have a static range fieldKeys; the result is sorted, as
    // Family::serviceKeys requires.
    template <typename Service>
    std::vector<std::string> keysOf()
    {
        std::vector<std::string> keys(Service::fieldKeys.begin(), Service::fieldKeys.end());
        return sorted(keys);
    }

    Family showControl()
    {
        return { "OSC", "--osc", OscSettings::enabledKey, OscSettings::portKey, OscSettings::bindKey,
                 ShowControlScreen::form(), keysOf<ShowControlFamily>() };
    }

    Family webRemote()
    {
        return { "Web remote", "--web", WebSettings::enabledKey, WebSettings::portKey, WebSettings::bindKey,
                 WebRemoteScreen::form(), keysOf<WebRemoteFamily>() };
    }
}

TEST(ServiceSettings, TheFileAndTheOptionsStartBothServicesOneWay)
{
    // Each cases object is a temporary that ends with its statement. The first service is thus
    // shut down before the second starts with the same port numbers and the same settings file.
    ServiceSettingsCases<ShowControl>(showControl()).fromTheFileAndTheOptions();
    ServiceSettingsCases<WebRemoteControl>(webRemote()).fromTheFileAndTheOptions();
}

TEST(ServiceSettings, BothDialogsSettingsAreCheckedSavedAndAppliedOneWay)
{
    ServiceSettingsCases<ShowControl>(showControl()).fromTheDialog();
    ServiceSettingsCases<WebRemoteControl>(webRemote()).fromTheDialog();
}

TEST(ServiceSettings, EachDialogEditsTheKeysItsServiceHandsIt)
{
    // Never calls start, so no control is built and nothing listens: only the form's keys and the
    // service's keys are compared.
    ServiceSettingsCases<ShowControl>(showControl()).dialogFieldsAreTheServicesKeys();
    ServiceSettingsCases<WebRemoteControl>(webRemote()).dialogFieldsAreTheServicesKeys();
}
