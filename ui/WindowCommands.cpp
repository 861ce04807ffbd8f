/*
 * Joins a fixed table of command names and keys with the rules and actions the window binds at run
 * time, and offers both to JUCE's command manager. The order is bind, then registerCommands, then
 * use, because registering already asks the enable rules. Buttons, menu and shortcuts end in
 * perform, which looks up the binding by command id. Whether a command is enabled is worked out
 * anew at each question, not stored.
 */
#include "WindowCommands.h"

#include "KeyboardOperation.h"

#include <optional>

namespace
{
    // One row of the table; `key` is empty for a command without a shortcut.
    struct CommandText
    {
        juce::CommandID id;
        const char* name; // the button's or the menu item's text
        const char* category;
        std::optional<juce::KeyPress> key;
    };

    // The table of the window's commands, in the order of the window and of the More... menu.
    const CommandText commandTable[] {
        { CommandIDs::scanNetwork, "Scan Network", "Units", KeyboardOperation::scanKey },
        { CommandIDs::refreshUnit, "Refresh", "Unit", KeyboardOperation::refreshKey },
        { CommandIDs::identifyUnit, "Identify", "Unit", KeyboardOperation::identifyKey },
        { CommandIDs::renameUnit, "Rename...", "Unit", std::nullopt },
        { CommandIDs::muteAll, "Mute All", "Unit", KeyboardOperation::muteAllKey },
        { CommandIDs::unmuteAll, "Unmute All", "Unit", KeyboardOperation::unmuteAllKey },
        { CommandIDs::addUnitByAddress, "Add unit by address...", "Units", std::nullopt },
        { CommandIDs::forgetUnit, "Forget unit", "Units", std::nullopt },
        { CommandIDs::savePreset, "Save preset...", "Presets", std::nullopt },
        { CommandIDs::recallPreset, "Recall preset...", "Presets", std::nullopt },
        { CommandIDs::showControl, "Show control (OSC)...", "Settings", std::nullopt },
        { CommandIDs::webRemote, "Web remote...", "Settings", std::nullopt },
        { CommandIDs::openLogFolder, "Open log folder", "Settings", std::nullopt },
        { CommandIDs::systemWindow, "System...", "System", KeyboardOperation::systemKey },
    };

    // Gives a pointer into the constant table, valid for the whole run, or null for an id that has
    // no row.
    const CommandText* textOf(juce::CommandID id)
    {
        for (const auto& command : commandTable)
            if (command.id == id)
                return &command;
        return nullptr;
    }
}

WindowCommands::WindowCommands()
{
    manager.setFirstCommandTarget(this);
}

WindowCommands::~WindowCommands()
{
    // The manager holds a plain pointer to this object, so it is cleared before destruction goes
    // on.
    manager.setFirstCommandTarget(nullptr);
}

void WindowCommands::bind(juce::CommandID id, std::function<bool()> isEnabled, std::function<void()> perform)
{
    // Checked in debug builds only. Binding an id again replaces its earlier rule and action.
    jassert(textOf(id) != nullptr);
    bindings[id] = { std::move(isEnabled), std::move(perform) };
}

void WindowCommands::registerCommands()
{
    // JUCE calls getAllCommands and then getCommandInfo for each id from here, which runs the
    // bound rules; they must be callable by now.
    manager.registerAllCommandsForTarget(this); // with the default keys
}

void WindowCommands::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    for (const auto& command : commandTable)
        commands.add(command.id);
}

void WindowCommands::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* text = textOf(id);
    if (text == nullptr)
        return;
    // setInfo overwrites the flags, so setActive has to come after it.
    info.setInfo(text->name, text->name, text->category, 0);
    if (text->key)
        info.addDefaultKeypress(text->key->getKeyCode(), text->key->getModifiers());
    const auto binding = bindings.find(id);
    // An unbound command counts as disabled, and the test for end() keeps its missing rule from
    // being called.
    info.setActive(binding != bindings.end() && binding->second.isEnabled());
}

bool WindowCommands::perform(const InvocationInfo& info)
{
    // The rule is not asked here; JUCE asks isCommandActive before it calls this. False means the
    // command was not carried out.
    const auto binding = bindings.find(info.commandID);
    if (binding == bindings.end())
        return false;
    binding->second.perform();
    return true;
}

bool WindowCommands::isEnabled(juce::CommandID id)
{
    // JUCE begins with a disabled info and lets getCommandInfo fill it, so an id outside the table
    // comes out disabled.
    return isCommandActive(id);
}

void WindowCommands::invoke(juce::CommandID id)
{
    // The false asks for a direct call, not a posted one, so the action has finished when this
    // returns.
    if (isEnabled(id)) // a disabled command goes to no other target
        manager.invokeDirectly(id, false);
}

bool WindowCommands::handleShortcut(const juce::KeyPress& key)
{
    // Letters arrive in either case with Ctrl held; JUCE compares key presses case-blind.
    const auto id = manager.getKeyMappings()->findCommandForKeyPress(key);
    // JUCE answers 0 when no command has the key.
    if (id == 0)
        return false;
    invoke(id);
    return true;
}

juce::String WindowCommands::describeKey(juce::CommandID id)
{
    // Reads the manager's present mappings, not the table, so it finds nothing before
    // registerCommands has run.
    const auto keys = manager.getKeyMappings()->getKeyPressesAssignedToCommand(id);
    return keys.isEmpty() ? juce::String() : KeyboardOperation::describe(keys.getReference(0));
}
