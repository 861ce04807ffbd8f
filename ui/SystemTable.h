#pragma once

#include "supervision/SystemOverview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The System window's table: one row per unit of the overview (alert mark, role, name, address,
// link dot, a cell per channel, attenuation). Only the rows in view are drawn. The channel cells
// tell each channel's state and name in their tooltip. Selecting a row (mouse or keys) tells
// `onSelect` the row's MAC.
class SystemTable : public juce::Component, private juce::TableListBoxModel
{
public:
    enum Column
    {
        markColumn = 1,
        roleColumn,
        nameColumn,
        addressColumn,
        linkColumn,
        channelsColumn,
        attenuationColumn,
    };

    SystemTable();
    ~SystemTable() override;

    void setRows(std::vector<SystemOverview::Row> rows);
    const std::vector<SystemOverview::Row>& getRows() const { return rows; }
    // The selected row's MAC, "" when none.
    std::string selectedMac() const;
    void selectMac(const std::string& mac);

    std::function<void(const std::string& mac)> onSelect;

    juce::TableListBox& getTable() { return table; }
    void resized() override;

    // A channel's tooltip: "Channel 3 (Kick): muted".
    static juce::String channelTooltip(const SystemOverview::Row& row, int channel);

private:
    class ChannelCells;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int column, bool selected, juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;
    juce::String getCellTooltip(int row, int column) override;

    juce::TableListBox table { "systemTable", this };
    std::vector<SystemOverview::Row> rows;
    bool settingRows = false;
};
