#pragma once

#include "protocol/VexaDeviceTypes.h"
#include "protocol/DiscoveryProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <stdexcept>

// Helpers for tests of the interface's components.

namespace juce
{
    // Colours in test messages as ARGB text.
    inline void PrintTo(const Colour& colour, std::ostream* out) { *out << colour.toDisplayString(true); }
}

// The child of `parent` whose component ID or name is `key`, searched depth first.
inline juce::Component* findControl(juce::Component& parent, const juce::String& key)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == key || child->getName() == key)
            return child;
        if (auto* found = findControl(*child, key))
            return found;
    }
    return nullptr;
}

template <typename ComponentType>
ComponentType& control(juce::Component& parent, const juce::String& key)
{
    auto* found = dynamic_cast<ComponentType*>(findControl(parent, key));
    if (found == nullptr)
        throw std::runtime_error(("no control " + key).toStdString());
    return *found;
}

// Runs the message loop for `duration`, so posted tasks and timers run.
inline void pumpMessages(std::chrono::milliseconds duration)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(duration.count()));
}

// Runs the message loop until `done` holds (checked every 5 ms); false when `timeout` passes first.
inline bool pumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pumpMessages(std::chrono::milliseconds(5));
    }
    return true;
}

inline DiscoveredUnit record(int32_t type, const std::string& name, Ipv4Bytes ip, uint8_t lastMacByte, uint8_t update = 0)
{
    DiscoveredUnit unit;
    unit.setDeviceType(type);
    unit.setUserName(name);
    unit.setIp(ip);
    unit.setMac({ 0x00, 0x1a, 0x2b, 0x3c, 0x4d, lastMacByte });
    unit.setUpdateFlag(update);
    return unit;
}

// The modal dialog in front, while one is open.
inline juce::DialogWindow* frontDialog()
{
    return dynamic_cast<juce::DialogWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
}

// The content of the dialog in front, as `Content`; throws when there is none.
template <typename Content>
Content& frontDialogContent()
{
    auto* dialog = frontDialog();
    auto* content = dialog != nullptr ? dynamic_cast<Content*>(dialog->getContentComponent()) : nullptr;
    if (content == nullptr)
        throw std::runtime_error("no dialog with the expected content is open");
    return *content;
}

// The dialog windows on the desktop: the open ones and those ended but not yet deleted.
inline int dialogWindowsOnTheDesktop()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        count += dynamic_cast<juce::DialogWindow*>(desktop.getComponent(i)) != nullptr ? 1 : 0;
    return count;
}

// Runs `open`, which opens a dialog and returns at once, plays `operatorAction` on the open
// dialog, and returns once the dialog has ended and its window is gone. `whenEnded` runs as the
// window goes: right after the dialog's end was acted upon, before any message after it (an
// answer to what the end started) is handled. A dialog that does not open, or does not end,
// fails the test.
inline void withDialog(const std::function<void()>& operatorAction, const std::function<void()>& open,
                       const std::function<void()>& whenEnded = {})
{
    struct EndWatch : juce::ComponentListener
    {
        std::function<void()> whenEnded;
        void componentBeingDeleted(juce::Component& component) override
        {
            component.removeComponentListener(this);
            if (whenEnded)
                whenEnded();
        }
    } watch;
    watch.whenEnded = whenEnded;

    open();
    const juce::Component::SafePointer<juce::DialogWindow> dialog(frontDialog());
    if (dialog == nullptr)
    {
        ADD_FAILURE() << "no dialog opened";
        return;
    }
    dialog->addComponentListener(&watch);
    operatorAction();
    if (! pumpMessagesUntil([&] { return dialog == nullptr; }, std::chrono::seconds(5)))
    {
        ADD_FAILURE() << "the dialog did not end";
        if (dialog != nullptr)
            dialog->removeComponentListener(&watch);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    }
}

// The item of `menu` whose text is `text`; throws when there is none.
inline juce::PopupMenu::Item& menuItem(juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator items(menu, true); items.next();)
        if (items.getItem().text == text)
            return items.getItem();
    throw std::runtime_error(("no menu item " + text).toStdString());
}

// Chooses `item` as the menu does: runs its command, else its action.
inline void chooseItem(const juce::PopupMenu::Item& item)
{
    if (item.commandManager != nullptr)
        item.commandManager->invokeDirectly(item.itemID, false);
    else if (item.action != nullptr)
        item.action();
}

// Inside `scripts/netns-run --lan` only: makes `address` answer ("local": a simulated unit can
// serve it) or go silent as a switched-off unit ("absent"). False when it could not.
inline bool lanAddress(const std::string& action, const std::string& address)
{
    const char* tool = std::getenv("RVX_LAN_ADDRESS");
    return tool != nullptr && std::system(("'" + std::string(tool) + "' " + action + " " + address).c_str()) == 0;
}
