/*
 * Holds the unit rows and answers JUCE's table callbacks from them. Text and dots are painted
 * directly by paintCell, while the channels column gets a ChannelCells component that remembers
 * only a row number and looks its row up again at each paint. The rows change in setRows alone,
 * which carries the selection over by MAC, since a unit's index may differ in the new list. The
 * settingRows flag, raised while that selection is put back, keeps selectedRowsChanged from
 * passing it to onSelect as if the operator had chosen it.
 */
#include "SystemTable.h"

#include "Palette.h"

namespace
{
    // Roles, unit names and channel names may hold non-ASCII text; juce::String's plain char*
    // constructor expects ASCII, so the encoding is stated here.
    juce::String utf8(const std::string& text) { return juce::String(juce::CharPointer_UTF8(text.c_str())); }

    juce::Colour linkColour(SystemOverview::Link link)
    {
        switch (link)
        {
            case SystemOverview::Link::connected: return Palette::connected;
            case SystemOverview::Link::notAnswering: return Palette::notConnected;
            case SystemOverview::Link::none: break;
        }
        // Reached for Link::none. The switch has no default, so a compiler that checks enum
        // switches can point out a link value added later.
        return Palette::grey;
    }

    juce::String stateText(const SystemOverview::Row& row)
    {
        return Supervision::describe(row.state);
    }
}

// The channels of one row, one small cell each: filled when muted, an outline when open.
class SystemTable::ChannelCells : public juce::Component, public juce::TooltipClient
{
public:
    // Clicks fall through to the table row beneath, so clicking on the cells still selects the
    // row.
    explicit ChannelCells(const SystemTable& owner) : table(owner) { setInterceptsMouseClicks(false, false); }

    void show(int rowNumber)
    {
        row = rowNumber;
        repaint();
    }

    void paint(juce::Graphics& g) override
    {
        const auto* shown = current();
        if (shown == nullptr)
            return;
        // A row without channels says so in words, as an empty cell could be mistaken for a
        // drawing fault.
        if (shown->channels.empty())
        {
            g.setColour(Palette::grey);
            g.drawText("state unknown", getLocalBounds(), juce::Justification::centredLeft);
            return;
        }
        for (int channel = 1; channel <= static_cast<int>(shown->channels.size()); ++channel)
        {
            // Trimming 1.5 px from each side leaves a 3 px gap between neighbouring cells.
            const auto cell = cellOf(channel).reduced(1.5f);
            if (shown->channels[static_cast<size_t>(channel - 1)].muted)
            {
                g.setColour(Palette::notConnected);
                g.fillRect(cell);
            }
            else
            {
                g.setColour(Palette::connected);
                g.drawRect(cell, 1.0f);
            }
        }
    }

    juce::String getTooltip() override
    {
        const auto* shown = current();
        if (shown == nullptr || shown->channels.empty())
            return {};
        const auto x = static_cast<float>(getMouseXYRelative().x);
        for (int channel = 1; channel <= static_cast<int>(shown->channels.size()); ++channel)
            if (cellOf(channel).getX() <= x && x < cellOf(channel).getRight())
                return SystemTable::channelTooltip(*shown, channel);
        return {};
    }

private:
    // Null before the first show() (row is -1) and when the remembered number lies past the end of
    // a shorter list, so callers must check. The pointer is into the table's vector: use it at
    // once, never keep it across setRows.
    const SystemOverview::Row* current() const
    {
        return row >= 0 && row < static_cast<int>(table.rows.size()) ? &table.rows[static_cast<size_t>(row)] : nullptr;
    }

    // Channels count from 1. The width is divided by maxChannels, not by the row's own count, so a
    // given channel lines up in all rows and a unit with fewer channels leaves the right end
    // blank. At a height of 22 a cell runs from y 3 to y 19.
    juce::Rectangle<float> cellOf(int channel) const
    {
        const auto width = static_cast<float>(getWidth()) / static_cast<float>(ControlState::maxChannels);
        return { width * static_cast<float>(channel - 1), 3.0f, width, static_cast<float>(getHeight()) - 6.0f };
    }

    const SystemTable& table;
    int row = -1;
};

SystemTable::SystemTable()
{
    auto& header = table.getHeader();
    // Without the sortable and draggable flags the header neither sorts nor reorders, so units
    // stay in the order setRows was given.
    const auto columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn("", markColumn, 24, 24, 24, juce::TableHeaderComponent::visible);
    header.addColumn("Role", roleColumn, 130, 60, 300, columnFlags);
    header.addColumn("Name", nameColumn, 130, 60, 300, columnFlags);
    header.addColumn("Address", addressColumn, 100, 60, 200, columnFlags);
    header.addColumn("Link", linkColumn, 40, 40, 60, columnFlags);
    header.addColumn("Channels", channelsColumn, 240, 120, 600, columnFlags);
    header.addColumn("Attenuation", attenuationColumn, 90, 60, 160, columnFlags);
    table.setRowHeight(22);
    table.setColour(juce::ListBox::backgroundColourId, Palette::listBackground);
    table.setColour(juce::ListBox::outlineColourId, Palette::listOutline);
    table.setOutlineThickness(1);
    table.setMultipleSelectionEnabled(false);
    table.setTitle("System units");
    addAndMakeVisible(table);
}

SystemTable::~SystemTable() = default;

void SystemTable::setRows(std::vector<SystemOverview::Row> newRows)
{
    // Must be read before the rows are replaced: the table knows only an index, which would
    // otherwise be looked up in the new list.
    const auto selected = selectedMac();
    rows = std::move(newRows);
    table.updateContent();
    const juce::ScopedValueSetter<bool> quiet(settingRows, true); // the selection only follows its row
    selectMac(selected);
    // The same row numbers may now show other values, so the painted cells are redrawn even if the
    // row count is unchanged.
    table.repaint();
}

std::string SystemTable::selectedMac() const
{
    const auto row = table.getSelectedRow();
    return row >= 0 && row < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(row)].mac : std::string();
}

// Selects the first row with this MAC, or clears the selection when there is none. Outside setRows
// a resulting change reaches onSelect like an operator's own, with "" when it was cleared.
void SystemTable::selectMac(const std::string& mac)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mac == mac)
        {
            if (table.getSelectedRow() != static_cast<int>(i))
                table.selectRow(static_cast<int>(i));
            return;
        }
    table.deselectAllRows();
}

void SystemTable::resized()
{
    table.setBounds(getLocalBounds());
}

// An unnamed channel drops the brackets, as in "Channel 3: open"; a number outside 1 to the
// channel count gives an empty text.
juce::String SystemTable::channelTooltip(const SystemOverview::Row& row, int channel)
{
    if (channel < 1 || channel > static_cast<int>(row.channels.size()))
        return {};
    const auto& cell = row.channels[static_cast<size_t>(channel - 1)];
    return "Channel " + juce::String(channel) + (cell.name.empty() ? juce::String() : " (" + utf8(cell.name) + ")")
           + (cell.muted ? ": muted" : ": open");
}

int SystemTable::getNumRows()
{
    return static_cast<int>(rows.size());
}

void SystemTable::paintRowBackground(juce::Graphics& g, int, int, int, bool selected)
{
    if (selected)
        g.fillAll(Palette::buttonFace);
}

void SystemTable::paintCell(juce::Graphics& g, int rowNumber, int column, int width, int height, bool)
{
    // JUCE may ask for a row beyond the current list, so the index is checked before use.
    if (rowNumber < 0 || rowNumber >= static_cast<int>(rows.size()))
        return;
    const auto& row = rows[static_cast<size_t>(rowNumber)];
    const juce::Rectangle<int> area(4, 0, width - 8, height);
    g.setColour(row.expected() ? Palette::whiteSmoke : Palette::lightGrey);
    switch (column)
    {
        case markColumn:
            if (row.alerting())
            {
                g.setColour(Palette::notConnected);
                g.fillEllipse(juce::Rectangle<float>(8.0f, 8.0f).withCentre(juce::Rectangle<int>(width, height).getCentre().toFloat()));
            }
            break;
        case roleColumn:
            g.drawText(row.expected() ? (row.role.empty() ? juce::String("(no role)") : utf8(row.role)) : "unexpected",
                       area, juce::Justification::centredLeft);
            break;
        case nameColumn: g.drawText(utf8(row.name), area, juce::Justification::centredLeft); break;
        case addressColumn: g.drawText(row.ip, area, juce::Justification::centredLeft); break;
        case linkColumn:
            g.setColour(linkColour(row.link));
            g.fillEllipse(juce::Rectangle<float>(10.0f, 10.0f).withCentre(juce::Rectangle<int>(width, height).getCentre().toFloat()));
            break;
        case attenuationColumn:
            // No value leaves the cell blank. Negative zero equals 0.0 and is replaced by it, so
            // it prints as "0.0 dB" without a minus sign; 12.34 prints as "12.3 dB".
            if (row.attenuationDb)
                g.drawText(juce::String(*row.attenuationDb == 0.0 ? 0.0 : *row.attenuationDb, 1) + " dB", area,
                           juce::Justification::centredRight);
            break;
        default: break;
    }
}

// JUCE hands back the component it holds for this cell, and the method must return it, or delete
// it and return another, which the table then owns. Cells are reused for other rows as the list
// scrolls, hence show() on each call.
juce::Component* SystemTable::refreshComponentForCell(int rowNumber, int column, bool, juce::Component* existing)
{
    if (column != channelsColumn)
    {
        jassert(existing == nullptr);
        return nullptr;
    }
    auto* cells = dynamic_cast<ChannelCells*>(existing);
    if (cells == nullptr)
    {
        delete existing;
        cells = new ChannelCells(*this);
    }
    cells->show(rowNumber);
    return cells;
}

void SystemTable::selectedRowsChanged(int)
{
    if (! settingRows && onSelect)
        onSelect(selectedMac());
}

juce::String SystemTable::getCellTooltip(int rowNumber, int column)
{
    if (rowNumber < 0 || rowNumber >= static_cast<int>(rows.size()))
        return {};
    const auto& row = rows[static_cast<size_t>(rowNumber)];
    if (column == markColumn || column == linkColumn || column == roleColumn)
        return juce::String(row.mac) + ": " + stateText(row);
    return {};
}
