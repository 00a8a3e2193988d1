#pragma once

#include "lumenkraft/core/LKItem.h"

#include <vector>

namespace Core {

// A drop-down list: shows the selected entry's text; a click opens the host's menu of all entries.
class CLKComboBoxItem : public CLKItem {
public:
    struct Entry {
        CTString text;
        int datum = 0;
    };

    void CreateChildren() override;
    void RegisterProperties(CLKPropertyMap& properties) override;

    void AddEntry(const CTString& text, int datum);
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    int GetSelectedIndex() const { return m_selectedIndex; }
    // Fires no event.
    void SetSelectedIndex(int index);
    CTString GetSelectedText() const;
    int GetSelectedData() const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }

    // Posts the menu of entries to the host.
    void OpenMenu();

private:
    void OnAreaClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMenuPick(int index);
    void UpdateDisplayText();
    const Entry* Selected() const;

    std::vector<Entry> m_entries;
    int m_selectedIndex = -1;
};

// A plain item; made by its type name it carries the mouse-area controller.
class CLKMouseAreaItem : public CLKItem {};

}  // namespace Core
