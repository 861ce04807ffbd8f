/*
 * Maps unit ids to lasting menu item ids and runs its own pop-up in place of the combo box's. A
 * pick travels from the pop-up's callback through setSelectedId() to onChange, which turns the
 * item id back into a unit id for the owner. Generation numbers tell the current pop-up from one
 * already replaced.
 */
#include "UnitListBox.h"

UnitListBox::UnitListBox(const juce::String& name) : juce::ComboBox(name)
{
    onChange = [this] {
        // The id as picked: getSelectedId() reads 0 for an id no longer in the list.
        const auto unit = unitIds.find(static_cast<int>(getSelectedIdAsValue().getValue()));
        // Ids are not erased from unitIds, so a unit that has left the list is still reported.
        // Otherwise the box returns to shownSelection, silently so that this handler does not run
        // again.
        if (unit != unitIds.end() && onUnitPicked)
            onUnitPicked(unit->second);
        else if (! shownSelection.empty())
            setSelectedId(itemIdFor(shownSelection), juce::dontSendNotification);
    };
}

int UnitListBox::itemIdFor(const std::string& unitId)
{
    const auto known = itemIds.find(unitId);
    if (known != itemIds.end())
        return known->second;
    // Numbering starts at 1 because 0 means "nothing picked" in JUCE menus.
    const int id = nextItemId++;
    itemIds.emplace(unitId, id);
    unitIds.emplace(id, unitId);
    return id;
}

void UnitListBox::setUnits(const std::vector<Entry>& entries, const std::string& selectedUnitId)
{
    shownSelection = selectedUnitId;
    clear(juce::dontSendNotification);
    auto& menu = *getRootMenu();
    for (const auto& entry : entries)
    {
        juce::PopupMenu::Item item(entry.row->getText());
        item.itemID = itemIdFor(entry.unitId);
        // The menu item holds a counted reference, so the row lives on while either the item or
        // the caller's entry needs it.
        item.customComponent = entry.row.get();
        menu.addItem(std::move(item));
    }
    if (! selectedUnitId.empty())
        setSelectedId(itemIdFor(selectedUnitId), juce::dontSendNotification);

    // The open pop-up shows the old list: show the new one in its place.
    if (openPopup != 0)
        showPopup();
}

void UnitListBox::showSelection(const std::string& selectedUnitId)
{
    shownSelection = selectedUnitId;
    if (selectedUnitId.empty())
        setSelectedId(0, juce::dontSendNotification);
    else
        setSelectedId(itemIdFor(selectedUnitId), juce::dontSendNotification);
}

void UnitListBox::showPopup()
{
    // As the combo box's own pop-up, with a callback that ignores the end of a replaced pop-up.
    const int generation = ++popupGeneration;
    const bool replacing = openPopup != 0;
    openPopup = generation; // first: the replaced pop-up's end must find itself outdated
    if (replacing)
        juce::PopupMenu::dismissAllActiveMenus();

    // Ticks and the placeholder go into a copy, leaving the box's own menu unchanged.
    auto menu = *getRootMenu();
    if (menu.getNumItems() == 0)
        menu.addItem(1, getTextWhenNoChoicesAvailable(), false, false);
    const int selectedItem = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator item(menu, true); item.next();)
        if (item.getItem().itemID != 0)
            item.getItem().isTicked = item.getItem().itemID == selectedItem;

    auto* shownText = dynamic_cast<juce::Label*>(getChildComponent(0));
    auto& look = getLookAndFeel();
    menu.setLookAndFeel(&look);
    auto options = shownText != nullptr ? look.getOptionsForComboBoxPopupMenu(*this, *shownText)
                                    : juce::PopupMenu::Options().withTargetComponent(this);
    const SafePointer<UnitListBox> safe(this);
    // If generation 3 is replaced by 4, the late end of 3 finds openPopup at 4 and leaves the new
    // pop-up alone.
    auto done = [safe, generation](int result) {
        if (safe == nullptr || safe->openPopup != generation)
            return;
        // Cleared before the pick is set, so a setUnits() that follows from the pick does not open
        // the pop-up again.
        safe->openPopup = 0;
        safe->hidePopup();
        if (result != 0 && safe->getNumItems() > 0)
            safe->setSelectedId(result);
    };
    if (presenter)
        presenter(menu, std::move(done));
    else
        menu.showMenuAsync(options, std::move(done));
}
