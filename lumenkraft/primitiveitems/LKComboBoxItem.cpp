/*
 * Builds a drop-down list from two child items, a click area and a text, and leaves showing the
 * choices to the host. A click posts a menu record with one entry per list entry; the host's pick
 * comes back through a bound action, which stores the index and then fires the selection event.
 * Entries and index are kept independently, so an index without an entry counts as no selection. A
 * change to either ends in a refresh of the text child.
 */
#include "lumenkraft/primitiveitems/LKComboBoxItem.h"

#include "lumenkraft/host/ILKHostCommands.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"

namespace Core {

namespace {

constexpr char kMouseArea[] = "__mousearea__";
constexpr char kDisplayText[] = "__displaytext__";

// The notification carries the menu as void*, so the cast back to the type OpenMenu allocated is
// needed for the right destructor to run.
void ReleaseMenu(void*, void* data) { delete static_cast<LKMenuRecord*>(data); }

}  // namespace

void CLKComboBoxItem::CreateChildren()
{
    CLKItem::CreateChildren();
    if (CLKBaseItem* area = GetPackageManager().CreateItem("MouseArea")) {
        area->Initialize();
        area->SetProperty("anchors", static_cast<int>(LKAnchors::Fill));
        AddChild(kMouseArea, area);
        ConnectEvent(kMouseArea, "onPrimaryClick", this, &CLKComboBoxItem::OnAreaClicked);
    }
    if (CLKBaseItem* text = GetPackageManager().CreateItem("Text")) {
        text->Initialize();
        text->SetProperty("anchors", static_cast<int>(LKAnchors::Fill));
        AddChild(kDisplayText, text);
    }
    const CTString display = kDisplayText;
    AddForwardedProperty("text-offset", display, "padding-left");
    AddForwardedProperty("text-width", display, "text-width");
    AddForwardedProperty("text-color", display, "color");
    for (const char* name : { "font-name", "font-size", "font-weight", "font-italic", "font-underline",
                              "font-strikethrough", "horizontal-alignment", "vertical-alignment" }) {
        AddForwardedProperty(name, display, name);
    }
    // Entries may have been added before the text child existed; their refresh found no child, so
    // the text is filled in here.
    UpdateDisplayText();
    DeclareEvent("onSelectionChanged");
}

void CLKComboBoxItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    properties.Add("selected-index", LKFunctionProperty<int>(
                                         properties, "selected-index", [this]() { return m_selectedIndex; },
                                         [this](int index) { SetSelectedIndex(index); }));
    properties.Add("selected-text", LKFunctionProperty<CTString>(
                                        properties, "selected-text", [this]() { return GetSelectedText(); }, nullptr));
    properties.Add("selected-data-int",
                   LKFunctionProperty<int>(
                       properties, "selected-data-int", [this]() { return GetSelectedData(); }, nullptr));
    properties.Add("count", LKFunctionProperty<int>(
                                properties, "count", [this]() { return GetCount(); }, nullptr));
}

void CLKComboBoxItem::AddEntry(const CTString& text, int datum)
{
    m_entries.push_back(Entry { text, datum });
    // The index may have been set ahead of its entry: with index 2 and two entries the text stays
    // empty until the third is added.
    UpdateDisplayText();
}

void CLKComboBoxItem::SetSelectedIndex(int index)
{
    if (index == m_selectedIndex) {
        return;
    }
    // Kept without a range check; Selected() treats a value outside 0 to count - 1 as no
    // selection.
    m_selectedIndex = index;
    UpdateDisplayText();
}

// The result points into m_entries, so it must not be kept across AddEntry, which can move the
// storage.
const CLKComboBoxItem::Entry* CLKComboBoxItem::Selected() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= GetCount()) {
        return nullptr;
    }
    return &m_entries[m_selectedIndex];
}

CTString CLKComboBoxItem::GetSelectedText() const
{
    const Entry* entry = Selected();
    return entry ? entry->text : CTString();
}

int CLKComboBoxItem::GetSelectedData() const
{
    const Entry* entry = Selected();
    // A datum of 0 reads the same as no selection.
    return entry ? entry->datum : 0;
}

void CLKComboBoxItem::UpdateDisplayText()
{
    if (CLKBaseItem* text = FindChild(kDisplayText)) {
        text->SetProperty("text", GetSelectedText());
    }
}

void CLKComboBoxItem::OnAreaClicked(CLKBaseItem*, const LKEventArgument&) { OpenMenu(); }

void CLKComboBoxItem::OpenMenu()
{
    auto* menu = new LKMenuRecord;
    menu->position = LKPoint(0, 0);
    for (int i = 0; i < GetCount(); ++i) {
        LKMenuEntry entry;
        entry.kind = LKMenuEntry::kCommand;
        entry.label = m_entries[i].text;
        entry.enabled = true;
        entry.checked = i == m_selectedIndex;
        // All entries bind the same method; the index argument tells the picks apart.
        entry.action = LKMenuAction::Bind(this, &CLKComboBoxItem::OnMenuPick);
        menu->entries.push_back(entry);
    }
    PostNotification(LKHostCommands::kShowMenu, LKHostCommands::kMenuClass, menu,
                     LKReleaseDelegate { nullptr, &ReleaseMenu });
}

void CLKComboBoxItem::OnMenuPick(int index)
{
    // Stored before the event, so a handler that reads the selection sees the new one.
    SetSelectedIndex(index);
    // Also when the entry was already selected.
    FireEvent("onSelectionChanged");
}

}  // namespace Core
