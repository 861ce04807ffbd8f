#pragma once

#include "UnitMenuEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The unit list: a combo box whose entries stand for units, not positions. Each unit keeps one
// item id for the whole run, so a pick (from the pop-up or by the arrow keys) always names the unit
// its entry showed, however the list changed meanwhile. A list change while the pop-up is open
// opens it again with the new list; a pick from an entry whose unit has left the list picks
// nothing.
class UnitListBox : public juce::ComboBox
{
public:
    struct Entry
    {
        std::string unitId;
        juce::ReferenceCountedObjectPtr<UnitMenuEntry> row; // drawn in the pop-up
    };

    explicit UnitListBox(const juce::String& name);

    // Shows `entries` in their order with `selectedUnitId` (empty: none) as the current one.
    void setUnits(const std::vector<Entry>& entries, const std::string& selectedUnitId);
    // Shows `selectedUnitId` (empty: none) as the current one of the entries already shown; an
    // open pop-up stays as it is.
    void showSelection(const std::string& selectedUnitId);

    // The operator picked the unit `unitId`; it may have left the list since its entry showed,
    // and then the owner sets the list again.
    std::function<void(const std::string& unitId)> onUnitPicked;

    void showPopup() override;

    // Puts a pop-up on the screen and later tells `done` which item was picked (0: none). Empty:
    // JUCE's own menu window. Tests put the operator in its place.
    using Presenter = std::function<void(const juce::PopupMenu& menu, std::function<void(int picked)> done)>;
    Presenter presenter;

private:
    int itemIdFor(const std::string& unitId);

    std::map<std::string, int> itemIds;   // unit id -> item id, never reused in a run
    std::map<int, std::string> unitIds;   // the reverse
    int nextItemId = 1;
    std::string shownSelection; // the unit selected when the list was last set
    // Which pop-up is the current one: a pop-up replaced by a newer one ends without a pick.
    int popupGeneration = 0;
    int openPopup = 0; // the generation shown now, 0 when none
};
