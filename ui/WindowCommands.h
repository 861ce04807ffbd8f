#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

// The main window's commands: the one table of their names and default keys (WindowCommands.cpp).
// The buttons, the More... menu and the keyboard shortcuts all reach them here, so a shortcut,
// a menu item and a button cannot disagree on what runs or when it may.
namespace CommandIDs
{
    enum : juce::CommandID
    {
        scanNetwork = 0x2001, // clear of JUCE's standard command IDs
        refreshUnit,
        identifyUnit,
        renameUnit,
        muteAll,
        unmuteAll,
        addUnitByAddress,
        forgetUnit,
        savePreset,
        recallPreset,
        showControl,
        webRemote,
        openLogFolder,
        systemWindow,
    };
}

// The command target of one window, with the command manager the window's buttons, menu and keys
// go through. The window binds each command to the rule that enables it and to what it does;
// a command runs only while its rule holds.
class WindowCommands : public juce::ApplicationCommandTarget
{
public:
    WindowCommands();
    ~WindowCommands() override;

    // Gives `id` its enable rule and its action. Every command is bound before it is used.
    void bind(juce::CommandID id, std::function<bool()> isEnabled, std::function<void()> perform);
    // Registers the table's commands with their default keys; after every bind.
    void registerCommands();

    juce::ApplicationCommandManager& getManager() { return manager; }
    bool isEnabled(juce::CommandID id);
    // Runs `id` now, when its rule allows it.
    void invoke(juce::CommandID id);
    // The shortcut: runs the command whose key `key` is, when its rule allows it. True when `key`
    // is one of the shortcuts, whether or not its command was enabled.
    bool handleShortcut(const juce::KeyPress& key);
    // The command's first key for a tooltip ("Ctrl+Shift+M"); empty when it has none.
    juce::String describeKey(juce::CommandID id);

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool perform(const InvocationInfo& info) override;

private:
    struct Binding
    {
        std::function<bool()> isEnabled;
        std::function<void()> perform;
    };

    juce::ApplicationCommandManager manager;
    std::map<juce::CommandID, Binding> bindings;

    JUCE_DECLARE_NON_COPYABLE(WindowCommands)
};
