#pragma once

#include "control/UnitController.h"
#include "ui/MainComponent.h"
#include "ui/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main component on a controller of its own whose reports arrive on the message thread, as
// the application makes them. The first scan starts at the first turn of the message loop. The
// records are read again only when a link is verified again, so that each discover request a
// test counts is one it caused.
struct ControlledWindow
{
    explicit ControlledWindow(LinkTimings timings = {}, StateTimings sync = {}, RecordReadTimings records = onlyWhenRelinked())
        : controller(MessageThread::executor(), MessageThread::scheduler(), nullptr, timings, sync, records),
          main(controller)
    {
    }

    std::string selectedIp() const
    {
        const auto* unit = controller.selectedUnit();
        return unit != nullptr ? ipToString(unit->ip()) : std::string();
    }

    static RecordReadTimings onlyWhenRelinked()
    {
        RecordReadTimings records;
        records.regularReads = false;
        return records;
    }

    UnitController controller;
    MainComponent main; // goes before the controller
};
