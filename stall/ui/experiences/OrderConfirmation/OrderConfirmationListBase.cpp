/*
 * Turns each new receipt into rows on screen and reuses the layers of lines already there.
 * TakeReceipt copies the sections and marks a refresh as pending; RefreshCells compares them with
 * the sections shown, keeps, rebuilds or deletes rows, and ends with LayoutRows. Old rows are
 * found by index, counted from the order title, lines, total, so a deleted row stays as an entry
 * without a layer until the new list replaces the old. Animations are tracked by unique name
 * beside the item they move, and a line's animations are cancelled before its layer is deleted.
 */
#include "stall/ui/experiences/OrderConfirmation/OrderConfirmationListBase.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEnumTypes.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "lumenkraft/render/ILKCanvas.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/MoneyOnScreen.h"
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/experiences/RichText/RichTextItem.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/FileSystem.h"
#include "utilities/TString.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

namespace OrderConfirmation {

namespace {

// Modifier lines are 37 high in steps of 47, which leaves 10 between them, and the lowest sits 25
// above the bottom. A row with one text line and no modifiers is 110 high, so two modifier lines
// make it 110 + 2 * 47 = 204.
constexpr float kModifierLineHeight = 37;
constexpr float kModifierPitch = 47;
constexpr float kLowestModifierLine = 25;
constexpr float kModifierFirstX = 20;
constexpr float kModifierGap = 20;
constexpr float kItemRowBase = 110;
constexpr float kTitleHeight = 45;
constexpr float kTotalHeight = 80;
constexpr const char* kNoImage = "/Images/noImage.png";

LKAnchors::Value Anchors(uint32_t bits) { return static_cast<LKAnchors::Value>(bits); }

// A null item or an absent property gives the fallback, so a padding that a package item does not
// define counts as 0 in the width sums.
float FloatOf(const CLKBaseItem* item, const char* name, float fallback)
{
    float value = fallback;
    if (!item || !item->GetProperty(name, value)) {
        return fallback;
    }
    return value;
}

// Anchors are set through Core::CLKItem; for null or an item of another type the call does
// nothing.
void SetAnchorsOf(CLKBaseItem* item, uint32_t anchors)
{
    if (auto* core = dynamic_cast<Core::CLKItem*>(item)) {
        core->SetAnchors(Anchors(anchors));
    }
}

// Compares position by position, so the same modifiers in another order count as different.
// CompareSection then calls MatchModifiers, which pairs them whatever their order.
bool SameModifiers(const CReceiptItem& a, const CReceiptItem& b)
{
    if (a.Modifiers.size() != b.Modifiers.size()) {
        return false;
    }
    for (size_t i = 0; i < a.Modifiers.size(); ++i) {
        const CReceiptModifier& x = a.Modifiers[i];
        const CReceiptModifier& y = b.Modifiers[i];
        if (x.Quantity != y.Quantity || x.Id != y.Id || x.Description != y.Description || x.Price != y.Price) {
            return false;
        }
    }
    return true;
}

// The new line's modifiers against those shown: the same ones keep their labels (with new texts), others pop in.
void MatchModifiers(const CReceiptItem& shown, CReceiptItem& line)
{
    // Each shown modifier can be claimed once, so two equal modifiers pair with two labels instead
    // of sharing one. With Onion, Cheese shown and Cheese, Bacon new, Cheese becomes Unchanged
    // with PreviousPosition 1, Bacon stays Added, and Onion, claimed by none, loses its label in
    // BuildModifiers.
    std::vector<bool> taken(shown.Modifiers.size(), false);
    for (CReceiptModifier& modifier : line.Modifiers) {
        modifier.Change = Added;
        for (size_t k = 0; k < shown.Modifiers.size(); ++k) {
            const CReceiptModifier& old = shown.Modifiers[k];
            if (!taken[k] && old.Id == modifier.Id && old.Description == modifier.Description) {
                taken[k] = true;
                // Quantity is tested before price, so a change in both reads as QuantityChanged;
                // BuildModifiers handles the two alike.
                modifier.Change = old.Quantity != modifier.Quantity ? QuantityChanged
                                  : old.Price != modifier.Price     ? PriceChanged
                                                                    : Unchanged;
                modifier.PreviousPosition = static_cast<int32_t>(k);
                break;
            }
        }
    }
}

size_t CountNewLines(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Null when there is no UI manager, no mode named Retail or a mode of another type. Callers then
// fall back to empty copy text, the receipt's own description or the placeholder picture.
CRetailUIMode* FindRetailUIMode()
{
    return g_pUIManager ? dynamic_cast<CRetailUIMode*>(g_pUIManager->FindMode("Retail")) : nullptr;
}

// The number tells this list apart from the others in the process. NewAnimationName puts it into
// its names, because all lists share one animation manager.
CListBase::CListBase()
{
    static unsigned lists = 0;
    m_listNumber = ++lists;
}

CListBase::~CListBase() = default;

// This is the setter behind the __anim_offset__ property, so each value the scroll animation
// writes lays the rows out again.
void CListBase::SetAnimOffset(float offset)
{
    m_animOffset = offset;
    LayoutRows();
}

void CListBase::HoldScroll()
{
    // Read before the stop and written back after it, so the rows stay where the scroll had
    // brought them whatever removing the animation does to the offset.
    const float held = m_animOffset;
    StopScroll();
    SetAnimOffset(held);
}

void CListBase::StopScroll() { CLKAnimationManager::Get().RemoveAnimation(kScrollAnimation, this); }

bool CListBase::IsScrolling() const
{
    return CLKAnimationManager::Get().FindAnimation(kScrollAnimation, this) != nullptr;
}

// Drives the offset linearly to distance, reached at 100 percent of the time. If no animation can
// be created, nothing moves and the finished callback is never attached, so the scroll target is
// not taken over.
void CListBase::StartScroll(float seconds, float distance)
{
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kScrollAnimation, seconds, this);
    if (!animation) {
        return;
    }
    animation->SetFinishedCallback(this, &CListBase::OnScrollFinished);
    animation->AddTrack("__anim_offset__", this, "__anim_offset__", false);
    animation->AddFloatKeyframe("__anim_offset__", 100, distance, EaseLinear);
}

void CListBase::OnScrollFinished(CLKAnimation*)
{
    // The target becomes the position first. The other way round, SetAnimOffset would lay the rows
    // out once with the old position and no offset, and they would jump back.
    TakeScrollTarget();
    SetAnimOffset(0);
}

void CListBase::RegisterProperties(CLKPropertyMap& properties)
{
    CLKScrollableItem::RegisterProperties(properties);
    properties.Add("vertical-spacing", LKMemberProperty("vertical-spacing", &m_verticalSpacing));
    properties.Add("top-spacing", LKMemberProperty("top-spacing", &m_topSpacing));
    properties.Add("border-color", LKMemberProperty("border-color", &m_borderColor));
    // These two go through functions because a write must have an effect: the thickness is passed
    // on to the scroll area, and the offset lays out the rows.
    properties.Add("border-thickness", LKFunctionProperty<float>(
                                           "border-thickness", [this]() { return m_borderThickness; },
                                           [this](float thickness) { SetBorderThickness(thickness); }));
    properties.Add("__anim_offset__", LKFunctionProperty<float>(
                                          "__anim_offset__", [this]() { return m_animOffset; },
                                          [this](float offset) { SetAnimOffset(offset); }));
}

// Adds a centred layer with a text that fills it, then lets the base class create its own
// children. The copy id is kept so that RefreshMessageLanguage can read the text again. If the
// layer cannot be created, the list goes on without a message.
void CListBase::CreateListChildren(float messageWidth, float messageHeight, const char* messageCopyId)
{
    m_messageCopyId = messageCopyId;
    CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
    if (layer) {
        SetAnchorsOf(layer, LKAnchors::HorizontalCenter | LKAnchors::VerticalCenter);
        layer->SetVisible(true);
        layer->SetSize(LKPoint(messageWidth, messageHeight));
        if (CLKBaseItem* text = GetPackageManager().CreateItem("Text")) {
            text->SetProperty("text", CopyText(messageCopyId));
            SetAnchorsOf(text, LKAnchors::Fill);
            text->SetVisible(true);
            layer->AddChild("Text", text);
        }
        AddChild("OrderConfirmationMessage", layer);
    }
    CLKScrollableItem::CreateChildren();
}

void CListBase::Draw(ILKCanvas* canvas)
{
    // A color value of 0 means no border, whatever the thickness.
    if (m_borderThickness > 0 && m_borderColor.value != 0) {
        canvas->SetStrokeColor(m_borderColor);
        canvas->SetStrokeWidth(m_borderThickness);
        canvas->DrawRectangle(LKRect(0, 0, GetWidth(), GetHeight()));
    }
}

// May be called before the scroll area exists; then only the list's own border takes the
// thickness.
void CListBase::SetBorderThickness(float thickness)
{
    m_borderThickness = thickness;
    if (GetScrollArea()) {
        GetScrollArea()->SetProperty("border-thickness", thickness);
    }
    Invalidate();
}

// Copies what the rows need and marks the refresh; the rows themselves change when RefreshCells
// runs. False means nothing new: the same non-zero number again, or null while no receipt is held.
// A receipt numbered 0 counts as new each time. Null while one is held empties the sections but
// leaves m_holdsReceipt set until ForgetReceipt.
bool CListBase::TakeReceipt(const CReceipt* receipt)
{
    // Addresses are reused: the stamped number is what tells a receipt already shown.
    if (receipt ? (receipt->GetNumber() != 0 && m_holdsReceipt && receipt->GetNumber() == m_receiptNumber)
                : !m_holdsReceipt) {
        return false;
    }
    m_latestSections.clear();
    if (receipt) {
        for (const CReceiptSection& section : receipt->GetSections()) {
            m_latestSections.push_back({ section.GetItems(), section.GetTax(), section.GetTotal() });
        }
        m_holdsReceipt = true;
        m_receiptNumber = receipt->GetNumber();
    }
    m_refreshPending = true;
    return true;
}

// Afterwards the same receipt number counts as new again, and a null receipt counts as no change.
void CListBase::ForgetReceipt()
{
    m_holdsReceipt = false;
    m_receiptNumber = 0;
}

void CListBase::RefreshCellsIfPending()
{
    if (m_refreshPending) {
        RefreshCells();
    }
}

// The new list grows in m_rowsBeingBuilt while m_rows stays in place, because each step looks up
// old rows by their index. Only when all sections are built does the new list replace the old one.
void CListBase::RefreshCells()
{
    m_refreshPending = false;
    // Statuses tell the change from what they were compared with: the sender's previous ticket, or the rows of an
    // earlier refresh. Every line starts new here and the comparison with the rows on screen says what it is.
    for (Section& section : m_latestSections) {
        int32_t position = 0;
        for (CReceiptItem& item : section.items) {
            item.Change = Added;
            // Positions count from 0 within the section. CompareSection overwrites them for a line
            // it finds among those shown.
            item.Position = item.PreviousPosition = position++;
            int32_t modifierPosition = 0;
            for (CReceiptModifier& modifier : item.Modifiers) {
                modifier.Change = Added;
                modifier.Position = modifier.PreviousPosition = modifierPosition++;
            }
        }
    }
    // Handles sections the new receipt no longer has: with three shown and one new, s takes the
    // values 1 and 2.
    for (size_t s = m_latestSections.size(); s < m_shownSections.size(); ++s) {
        RemoveSection(s);
    }
    float y = 0;
    for (size_t s = 0; s < m_latestSections.size(); ++s) {
        BuildSection(s, y);
    }
    m_rows = std::move(m_rowsBeingBuilt);
    m_rowsBeingBuilt.clear();
    // Copied only after the sections are built, since RebuildItemRow still adjusts positions. The
    // statuses go along, and FindOldRow reads them at the next refresh when it counts a section's
    // lines.
    m_shownSections = m_latestSections;
    AfterRowsRebuilt();
    LayoutRows();
}

// An entry without a layer takes up no space on screen, such as the title and total of an order
// with a single section.
bool CListBase::HasVisibleRow() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const COrderConfirmationRow& row) { return row.layer; });
}

int CListBase::CountVisibleRows() const
{
    return static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const COrderConfirmationRow& row) { return row.layer; }));
}

std::string CListBase::CopyText(const std::string& copyId) const
{
    const CRetailUIMode* mode = FindRetailUIMode();
    return mode ? mode->GetCopyText(copyId) : std::string();
}

// Existence is checked on the path the mode resolves, but the path is returned as it was given.
// Without a mode it cannot be checked, so the placeholder is used. MediaSource looks only for an
// empty path.
std::string CListBase::PictureSource(const std::string& path) const
{
    const CRetailUIMode* mode = FindRetailUIMode();
    if (path.empty() || !mode || !PathExists(mode->GetExperienceFilePath(path))) {
        return kNoImage;
    }
    return path;
}

std::string CListBase::MediaSource(const std::string& path) { return path.empty() ? kNoImage : path; }

// A campaign text for the PLU wins; without a mode, or when that text is empty, the receipt's
// description is used.
std::string CListBase::LineText(const std::string& plu, const std::string& description) const
{
    const CRetailUIMode* mode = FindRetailUIMode();
    std::string text = mode ? mode->GetPluDescription(plu) : std::string();
    // The campaign's descriptions are markup; the store's are plain text.
    return text.empty() ? RichText::SwapBrackets(description) : text;
}

// Rows.

void CListBase::BuildSection(size_t s, float& y)
{
    // A section index that was already on screen is compared line by line, a further one is simply
    // added. Through all steps y is the top of the next row and grows by each visible row's height
    // plus the spacing.
    const bool known = s < m_shownSections.size();
    if (known) {
        CompareSection(s);
    }
    AddTitleRow(s, y);
    for (CReceiptItem& item : m_latestSections[s].items) {
        if (!known) {
            if (item.Change != Removed) {
                if (MarksNewSectionLinesAdded()) {
                    item.Change = Added;
                }
                AddItemRow(item, y);
            }
            continue;
        }
        // CompareSection has by now deleted the rows of lines that are gone, so the remaining rows
        // are taken over or made in the order of the new receipt, whatever order they had before.
        switch (item.Change) {
        case Unchanged:
            KeepItemRow(item, y, s);
            break;
        case Added:
            AddItemRow(item, y);
            break;
        case Moved:
            RebuildItemRow(item, y, s, true);
            break;
        case QuantityChanged:
        case PriceChanged:
        case ModifiersChanged:
            RebuildItemRow(item, y, s, false);
            break;
        default:
            RemoveItemRow(item, s);
            break;
        }
    }
    AddTotalRow(s, y);
}

// Pairs each shown line with the first unclaimed new line that has the same id, description and
// picture, and writes the outcome into the new line. With A, B, C shown and A, C new, A is
// Unchanged, B finds no partner and loses its row, and C is Moved from position 2 to 1.
void CListBase::CompareSection(size_t s)
{
    const std::vector<CReceiptItem>& old = m_shownSections[s].items;
    std::vector<CReceiptItem>& fresh = m_latestSections[s].items;
    std::vector<bool> compared(fresh.size(), false);
    for (size_t i = 0; i < old.size(); ++i) {
        const CReceiptItem& o = old[i];
        CReceiptItem gone = o;
        // FindOldRow looks up by PreviousPosition. In a shown line that may still name its place
        // one refresh earlier, so its current place is put there.
        gone.PreviousPosition = o.Position;
        bool matched = false;
        for (size_t j = 0; j < fresh.size(); ++j) {
            CReceiptItem& n = fresh[j];
            if (compared[j] || n.Id != o.Id || n.Description != o.Description || n.ImagePath != o.ImagePath) {
                continue;
            }
            compared[j] = true;
            matched = true;
            if (j == i) {
                if (n.Quantity != o.Quantity || n.Price != o.Price || !SameModifiers(n, o)) {
                    // The strongest change wins: modifiers before quantity, quantity before price.
                    // All three lead to the same rebuild of the row.
                    n.Change = !SameModifiers(n, o)       ? ModifiersChanged
                               : n.Quantity != o.Quantity ? QuantityChanged
                                                          : PriceChanged;
                    MatchModifiers(o, n);
                } else if (n.Change == Added || n.Change == Moved) {
                    n.Change = Unchanged;
                }
            } else {
                // A line at another index is Moved even when its quantity or price changed too, as
                // the rebuild rewrites its content anyway. Its modifiers keep the Added set in
                // RefreshCells, so their labels are made new.
                n.Change = Moved;
            }
            n.Position = static_cast<int32_t>(j);
            n.PreviousPosition = static_cast<int32_t>(i);
            break;
        }
        if (!matched) {
            RemoveItemRow(gone, s);
        }
    }
    for (size_t j = 0; j < fresh.size(); ++j) {
        if (!compared[j]) {
            fresh[j].Change = Added;
        }
    }
    // BuildSection makes a new title and total right after this, so the old layers have to go or
    // both would be on screen.
    DeleteNthLayer(SubticketTitle, s);
    DeleteNthLayer(SubticketTotal, s);
}

// Counts entries of the kind with or without a layer, so n is the section number and a second call
// for the same section does nothing. The pointer is cleared and the entry kept, because erasing it
// would shift the indices FindOldRow computes.
void CListBase::DeleteNthLayer(OrderConfirmationRowKind kind, size_t n)
{
    size_t seen = 0;
    for (COrderConfirmationRow& row : m_rows) {
        if (row.kind != kind) {
            continue;
        }
        if (seen++ == n) {
            if (row.layer) {
                GetScrollArea()->DeleteChild(row.layer);
                row.layer = nullptr;
            }
            return;
        }
    }
}

// Deletes the layers only. The entries remain, so sections still to be compared find their rows at
// the same indices.
void CListBase::RemoveSection(size_t s)
{
    for (const CReceiptItem& item : m_shownSections[s].items) {
        CReceiptItem copy = item;
        copy.PreviousPosition = item.Position;
        RemoveItemRow(copy, s);
    }
    DeleteNthLayer(SubticketTitle, s);
    DeleteNthLayer(SubticketTotal, s);
}

COrderConfirmationRow* CListBase::FindOldRow(const CReceiptItem& item, size_t s)
{
    int64_t index = item.PreviousPosition + 1;
    for (size_t k = 0; k < s && k < m_shownSections.size(); ++k) {
        index += 2 + std::count_if(m_shownSections[k].items.begin(), m_shownSections[k].items.end(),
                                   [](const CReceiptItem& line) { return line.Change != Removed; });
    }
    if (index < 0 || index >= static_cast<int64_t>(m_rows.size()) || m_rows[index].kind != Item) {
        return nullptr;
    }
    return &m_rows[static_cast<size_t>(index)];
}

// The title is visible only with two or more sections. With one, the entry is still added, without
// a layer and without moving y, because FindOldRow counts one title for each section.
void CListBase::AddTitleRow(size_t s, float& y)
{
    COrderConfirmationRow row;
    row.kind = SubticketTitle;
    row.offset = y;
    if (m_latestSections.size() > 1) {
        CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
        CLKBaseItem* content = GetPackageManager().CreateItem("SubticketTitleItem");
        if (layer && content) {
            SetAnchorsOf(layer, LKAnchors::Left | LKAnchors::Right);
            layer->SetProperty("height", kTitleHeight);
            layer->SetVisible(true);
            SetAnchorsOf(content, LKAnchors::Fill);
            content->SetVisible(true);
            if (CRetailUIMode* mode = FindRetailUIMode()) {
                // Section 0 reads as number 1. All sections use the same variable, so it is set
                // just before the text is fetched.
                mode->SetCopyVariable("SubticketNumber", std::to_string(s + 1));
            }
            content->SetProperty("title-text", CopyText("OrderConfirmationSubticketTitle"));
            layer->AddChild("Content", content);
            GetScrollArea()->AddChild("SubticketTitle" + std::to_string(s), layer);
            row.layer = layer;
            row.height = kTitleHeight;
            y += m_verticalSpacing + kTitleHeight;
        } else {
            // Neither item has a parent yet, so the one that was created must be freed here;
            // deleting null does nothing.
            delete layer;
            delete content;
        }
    }
    m_rowsBeingBuilt.push_back(std::move(row));
}

// As with the title, the entry is added even when nothing is drawn, so a section takes up two
// entries besides its lines.
void CListBase::AddTotalRow(size_t s, float& y)
{
    COrderConfirmationRow row;
    row.kind = SubticketTotal;
    row.offset = y;
    if (m_latestSections.size() > 1) {
        CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
        CLKBaseItem* content = GetPackageManager().CreateItem("SubticketTotalItem");
        if (layer && content) {
            SetAnchorsOf(layer, LKAnchors::Left | LKAnchors::Right);
            layer->SetProperty("height", kTotalHeight);
            layer->SetVisible(true);
            SetAnchorsOf(content, LKAnchors::Fill);
            content->SetVisible(true);
            if (CRetailUIMode* mode = FindRetailUIMode()) {
                mode->SetCopyVariable("SubticketTax", m_latestSections[s].tax);
                mode->SetCopyVariable("SubticketTotal", m_latestSections[s].total);
            }
            content->SetProperty("total-text", CopyText("OrderConfirmationSubticketTotal"));
            // The separation shows under each total but the last: of three sections, 0 and 1 have
            // it.
            content->SetProperty("separation-visible", s + 1 < m_latestSections.size());
            layer->AddChild("Content", content);
            GetScrollArea()->AddChild("SubticketTotal" + std::to_string(s), layer);
            row.layer = layer;
            row.height = kTotalHeight;
            y += m_verticalSpacing + kTotalHeight;
        } else {
            delete layer;
            delete content;
        }
    }
    m_rowsBeingBuilt.push_back(std::move(row));
}

// Makes a new layer for a line. The line must be marked Added, since that makes BuildModifiers
// create labels instead of looking for old ones in the empty row.
void CListBase::AddItemRow(const CReceiptItem& item, float& y)
{
    CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
    CLKBaseItem* content = GetPackageManager().CreateItem("OrderConfirmationItem");
    if (!layer || !content) {
        delete layer;
        delete content;
        return;
    }
    SetAnchorsOf(content, LKAnchors::Fill);
    content->SetVisible(true);
    // Attached before BuildModifiers runs, because that finds the place for its lines through the
    // layer's Content child.
    layer->AddChild("Content", content);
    COrderConfirmationRow row;
    row.layer = layer;
    const int lines = BuildModifiers(item, row);
    row.offset = y;
    row.kind = Item;
    row.appearPending = true;
    // Holds for a single text line; SetItemContent sets the height again once the text is wrapped,
    // and y below uses the layer's final height.
    row.height = static_cast<float>(lines) * kModifierPitch + kItemRowBase;
    row.item = item;
    SetAnchorsOf(layer, LKAnchors::Left | LKAnchors::Right);
    layer->SetProperty("double-buffer", true);
    layer->SetProperty("height", row.height);
    layer->SetVisible(true);
    SetItemContent(row, item, lines);
    // The counter goes up with each new layer, so two equal lines, or a new line beside an older
    // one, do not get the same child name.
    GetScrollArea()->AddChild("Item" + std::to_string(m_rowCounter), layer);
    ++m_rowCounter;
    y += layer->GetHeight() + m_verticalSpacing;
    m_rowsBeingBuilt.push_back(std::move(row));
}

// Takes the old entry over with layer, labels and texts untouched; only the offset and the stored
// line are new. Until RefreshCells replaces m_rows, both lists point at the same layer, so it must
// not be deleted through either of them in between.
void CListBase::KeepItemRow(const CReceiptItem& item, float& y, size_t s)
{
    COrderConfirmationRow* old = FindOldRow(item, s);
    if (!old) {
        return;
    }
    old->offset = y;
    COrderConfirmationRow row = *old;
    row.item = item;
    if (row.layer) {
        y += row.layer->GetHeight() + m_verticalSpacing;
        m_rowsBeingBuilt.push_back(std::move(row));
    }
}

// Keeps the layer, so the line stays on screen while its content changes. The modifiers come first
// because their number of lines goes into the height, and SetItemContent comes last because
// wrapped text can raise that height again.
void CListBase::RebuildItemRow(CReceiptItem& item, float& y, size_t s, bool moved)
{
    COrderConfirmationRow* old = FindOldRow(item, s);
    if (!old || !old->layer) {
        return;
    }
    old->offset = y;
    COrderConfirmationRow row = *old;
    row.item = item;
    const int lines = BuildModifiers(item, row);
    row.height = static_cast<float>(lines) * kModifierPitch + kItemRowBase;
    SetRowLayerHeight(*row.layer, row.height);
    if (CLKBaseItem* content = row.layer->FindChild("Content")) {
        content->LayoutTree();
    }
    SetItemContent(row, item, lines);
    y += row.layer->GetHeight() + m_verticalSpacing;
    m_rowsBeingBuilt.push_back(std::move(row));
    // The row now stands at its new place, so the stored line no longer points to the old one.
    if (moved) {
        item.PreviousPosition = item.Position;
    }
}

void CListBase::RemoveItemRow(const CReceiptItem& item, size_t s)
{
    COrderConfirmationRow* old = FindOldRow(item, s);
    if (!old || !old->layer) {
        return;
    }
    // Animations refer to the layer and its labels, so they are cancelled while these items still
    // exist.
    CancelRowAnimation(old->layer);
    for (const COrderConfirmationModifierEntry& entry : old->modifierEntries) {
        if (entry.item) {
            CancelModifierAnimation(entry.item);
        }
    }
    GetScrollArea()->DeleteChild(old->layer);
    old->layer = nullptr;
    Invalidate();
}

// Leaves m_shownSections alone. Lines that a later refresh matched against it would find no row
// here and be left out, so the two have to be emptied together.
void CListBase::DeleteAllRows()
{
    for (COrderConfirmationRow& row : m_rows) {
        if (row.layer) {
            CancelRowAnimation(row.layer);
            for (const COrderConfirmationModifierEntry& entry : row.modifierEntries) {
                if (entry.item) {
                    CancelModifierAnimation(entry.item);
                }
            }
            GetScrollArea()->DeleteChild(row.layer);
            row.layer = nullptr;
        }
    }
    m_rows.clear();
}

void CListBase::RefreshMessageLanguage()
{
    CLKBaseItem* layer = FindChild("OrderConfirmationMessage");
    if (CLKBaseItem* text = layer ? layer->FindChild("Text") : nullptr) {
        text->SetProperty("text", CopyText(m_messageCopyId));
    }
}

void CListBase::RefreshRowsLanguage()
{
    // A pop-in still running would go on moving its label to the x it had before the new text
    // changed the widths.
    CancelAllModifierAnimations();
    float y = 0;
    for (COrderConfirmationRow& row : m_rows) {
        if (!row.layer) {
            continue;
        }
        row.offset = y;
        if (row.kind == Item) {
            // Carries only the modifiers. Each is given its own position as the previous one and
            // marked Unchanged, so BuildModifiers can find the label already there, change its
            // text and measure it again. Description, quantity and price come from row.item below.
            CReceiptItem line;
            for (const COrderConfirmationModifierEntry& entry : row.modifierEntries) {
                CReceiptModifier modifier = entry.modifier;
                modifier.PreviousPosition = modifier.Position;
                modifier.Change = Unchanged;
                line.Modifiers.push_back(modifier);
            }
            const int lines = BuildModifiers(line, row);
            row.height = static_cast<float>(lines) * kModifierPitch + kItemRowBase;
            SetRowLayerHeight(*row.layer, row.height);
            SetItemContent(row, row.item, lines);
        }
        // Only the stored offsets are updated; this method does not call LayoutRows itself.
        y += row.layer->GetHeight() + m_verticalSpacing;
    }
}

// Item content.

void CListBase::SetItemContent(COrderConfirmationRow& row, const CReceiptItem& item, int modifierLines)
{
    CLKBaseItem* content = row.layer ? row.layer->FindChild("Content") : nullptr;
    if (!content) {
        return;
    }
    // A quantity below 2 is not written; 2 gives a text such as "2 Cheeseburger". The number is
    // added before wrapping so that it counts toward the width.
    std::string text = LineText(item.Id, item.Description);
    if (item.Quantity >= 2) {
        text = StringFormat("%d %s", item.Quantity, text.c_str());
    }
    text = WrapText(text, TextColumnWidth(*content));
    const float step = FloatOf(content, "item-text-size", 40) + 2;
    const float lines = static_cast<float>(CountNewLines(text) + 1);
    // At text size 40 a text line takes 42. With two text lines and one modifier line the row
    // becomes 47 + 110 + 42 = 199 high, and the text area 2 * 42 + 55 = 139.
    row.height = static_cast<float>(modifierLines) * kModifierPitch + kItemRowBase + step * (lines - 1);
    SetRowLayerHeight(*row.layer, row.height);
    content->SetProperty("item-text-height", step * lines + 55);
    content->SetProperty("item-text", text);
    content->LayoutTree();
    content->SetProperty("image-src", PictureSource(item.ImagePath));
    // A line without a price shows dashes even if its modifiers have prices; a price of "0.00"
    // still goes through the sum.
    if (item.Price.empty()) {
        content->SetProperty("price-text", std::string("---"));
        return;
    }
    // In cents: through a float, 1234567.89 showed as 1234567.88.
    int64_t cents = MoneyOnScreen::AmountCents(item.Price);
    for (const CReceiptModifier& modifier : item.Modifiers) {
        cents += MoneyOnScreen::AmountCents(modifier.Price);
    }
    // The sum is kept in 64 bits but DollarText takes an int. Clamping shows the nearest limit,
    // where a bare cast would turn a large sum into an unrelated amount.
    const int64_t shown = std::clamp<int64_t>(cents, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    content->SetProperty("price-text", MoneyOnScreen::DollarText(static_cast<int>(shown)));
}

std::string CListBase::WrapText(const std::string& text, float column)
{
    // Never wider than the column left of the price, however narrow the list is laid out.
    const float widest = column > 0 ? std::min(GetWrapWidth(), column) : GetWrapWidth();
    // A width of 0, which is also what a failed measurement gives, leaves the text unwrapped.
    if (MeasureItemText(text) < widest) {
        return text;
    }
    std::string rest = text;
    std::string result;
    while (!rest.empty()) {
        std::string line = rest;
        // Drops the last word until the line fits, but only while two spaces are left, so a line
        // keeps at least two words if the text has them. "Double Bacon Cheese Burger" may become
        // "Double Bacon" and "Cheese Burger"; a pair that is still too wide is cut with an
        // ellipsis.
        while (MeasureItemText(line) > widest && std::count(line.begin(), line.end(), ' ') >= 2) {
            line = line.substr(0, line.rfind(' '));
        }
        // Noted before the cut, so what the ellipsis replaces is dropped and not carried to the
        // next line. The + 1 below skips the space at the break; rest loses at least one character
        // each round, so the loop ends.
        const size_t taken = line.size();
        if (MeasureItemText(line) > widest) {
            line = CutWithEllipsis(line, widest);
        }
        result = result.empty() ? line : result + "\n" + line;
        rest = taken + 1 < rest.size() ? rest.substr(taken + 1) : std::string();
    }
    return result;
}

std::string CListBase::CutWithEllipsis(std::string line, float widest)
{
    static const std::string kEllipsis = "\xE2\x80\xA6";
    // Measured together with the ellipsis, so the result fits as a whole. If no character fits,
    // the ellipsis alone is returned, however narrow the column.
    while (!line.empty() && MeasureItemText(line + kEllipsis) > widest) {
        // Whole UTF-8 characters: the continuation bytes first, then the byte that leads them.
        while (line.size() > 1 && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
            line.pop_back();
        }
        line.pop_back();
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line + kEllipsis;
}

// With a scroll area 900 wide, paddings of 20, 20 and 10, a price width of 150 and a price padding
// of 10, the text gets 900 - 210 = 690. A result of 0 or less makes WrapText use GetWrapWidth
// alone.
float CListBase::TextColumnWidth(const CLKBaseItem& content)
{
    const float l = FloatOf(&content, "item-padding-left", 0);
    const float r = FloatOf(&content, "item-padding-right", 0);
    const float t = FloatOf(&content, "item-text-padding-left", 0);
    const float p = FloatOf(&content, "item-price-width", 0);
    const float q = FloatOf(&content, "item-price-padding-right", 0);
    return GetScrollArea() ? GetScrollArea()->GetWidth() - (l + r + t + p + q) : 0;
}

// Measures on a throwaway item from the package, so the width follows the text style defined
// there. Each call creates and deletes items, and WrapText calls it for every candidate line. The
// scroll area must already exist.
float CListBase::MeasureItemText(const std::string& text)
{
    CLKBaseItem* probe = GetPackageManager().CreateItem("OrderConfirmationItem");
    if (!probe) {
        return 0;
    }
    probe->SetProperty("item-text", text);
    float width = 0;
    CLKBaseItem* rect = probe->FindChild("ItemRect");
    // Taken out of the probe so that it can hang in the scroll area while it is measured. From
    // then on the scroll area deletes it, and deleting the probe frees only the rest.
    CLKBaseItem* measured = rect ? rect->RemoveChildById("ItemText") : nullptr;
    if (measured) {
        GetScrollArea()->AddChild("Temp Text", measured);
        if (auto* rich = dynamic_cast<RichText::CRichTextItem*>(measured)) {
            width = rich->MeasureWidth();
        }
        GetScrollArea()->DeleteChild(measured);
    }
    delete probe;
    return width;
}

// Removes the text item from the label for good, so it may only be given a probe and not a label
// that is to be shown.
float CListBase::MeasureModifierText(CLKBaseItem& modifier)
{
    CLKBaseItem* rect = modifier.FindChild("ItemRect");
    CLKBaseItem* measured = rect ? rect->RemoveChildById("ItemText") : nullptr;
    float width = 0;
    if (measured) {
        GetScrollArea()->AddChild("Temp Modifier", measured);
        if (auto* rich = dynamic_cast<RichText::CRichTextItem*>(measured)) {
            width = rich->MeasureWidth();
        }
        GetScrollArea()->DeleteChild(measured);
    }
    return width;
}

void CListBase::SetModifierText(CLKBaseItem& modifier, const CReceiptModifier& data)
{
    const std::string text = LineText(data.Id, data.Description);
    modifier.SetProperty("item-text", data.Quantity < 2 ? text : StringFormat("%d %s", data.Quantity, text.c_str()));
}

// Modifier labels.

CLKBaseItem* CListBase::AddModifierRow(int n, COrderConfirmationRow& row)
{
    // Both the new line and the row's ItemRect are needed. If either is missing, the caller gets
    // null and the row's list of lines is unchanged.
    CLKBaseItem* line = GetPackageManager().CreateItem("ModifierRow");
    CLKBaseItem* content = row.layer ? row.layer->FindChild("Content") : nullptr;
    CLKBaseItem* rect = content ? content->FindChild("ItemRect") : nullptr;
    if (!line || !rect) {
        delete line;
        return nullptr;
    }
    SetAnchorsOf(line, LKAnchors::Left | LKAnchors::Bottom);
    line->SetProperty("height", kModifierLineHeight);
    const float l = FloatOf(content, "item-padding-left", 0);
    const float r = FloatOf(content, "item-padding-right", 0);
    const float t = FloatOf(content, "item-text-padding-left", 0);
    const float p = FloatOf(content, "item-price-width", 0);
    const float q = FloatOf(content, "item-price-padding-right", 0);
    line->SetProperty("padding-right", q + p);
    line->SetProperty("padding-left", t);
    // The same sum as in TextColumnWidth, so the modifiers stay in the column left of the price.
    line->SetProperty("width", GetScrollArea()->GetWidth() - (r + l + t + p + q));
    rect->AddChild("ModifierRow" + std::to_string(n), line);
    line->SetVisible(true);
    line->SetProperty("background-visible", true);
    row.modifierLines.push_back(line);
    const size_t count = row.modifierLines.size();
    // Lines hang from the bottom edge, so each new one pushes the earlier ones up. With three
    // lines the paddings are 2 * 47 + 25 = 119, 72 and 25.
    for (size_t i = 0; i < count; ++i) {
        row.modifierLines[i]->SetProperty("padding-bottom",
                                          static_cast<float>(count - i - 1) * kModifierPitch + kLowestModifierLine);
    }
    return line;
}

// Takes ownership of the label: it ends up in a line with an entry in row.newEntries, or it is
// deleted. line, lines and x carry the place for the next label from call to call.
void CListBase::PlaceModifier(CLKBaseItem* modifier, const CReceiptModifier& data, float width,
                              COrderConfirmationRow& row, CLKBaseItem*& line, int& lines, float& x)
{
    if (!line) {
        delete modifier;
        return;
    }
    if (FloatOf(line, "width", 0) > x + width) {
        modifier->SetProperty("x", x);
        x += width + kModifierGap;
    } else {
        ++lines;
        CLKBaseItem* next = AddModifierRow(lines, row);
        if (!next) {
            delete modifier;
            return;
        }
        line = next;
        modifier->SetProperty("x", kModifierFirstX);
        x = width + kModifierFirstX + kModifierGap;
    }
    line->AddChild(StringFormat("Modifier %s %d %d", data.Description.c_str(), data.Position, lines), modifier);
    COrderConfirmationModifierEntry entry;
    entry.item = modifier;
    entry.modifier = data;
    // Read before AnimateModifierIn shifts a new label, so the entry holds the place where the
    // label comes to rest.
    entry.x = FloatOf(modifier, "x", 0);
    entry.height = FloatOf(modifier, "height", 0);
    entry.width = FloatOf(modifier, "width", 0);
    row.newEntries.push_back(entry);
}

int CListBase::BuildModifiers(const CReceiptItem& item, COrderConfirmationRow& row)
{
    // Rebuilds the row's modifier lines and returns how many there are, which the callers turn
    // into the row height. Labels of modifiers that remain are moved into the new lines, the
    // others are deleted. The row needs its layer with the Content child in place.
    const bool cancelBeforePopIn = CancelsBeforeModifierPopIn();
    const bool removeUnknown = RemovesModifiersOfUnknownStatus();
    // Labels are kept out of their lines while the lines are made anew.
    for (COrderConfirmationModifierEntry& entry : row.modifierEntries) {
        if (entry.item && entry.item->GetParent()) {
            entry.item->GetParent()->RemoveChild(entry.item);
        }
    }
    CLKBaseItem* content = row.layer ? row.layer->FindChild("Content") : nullptr;
    CLKBaseItem* rect = content ? content->FindChild("ItemRect") : nullptr;
    for (CLKBaseItem* line : row.modifierLines) {
        if (rect) {
            rect->DeleteChild(line);
        }
    }
    row.modifierLines.clear();
    row.newEntries.clear();

    float x = kModifierFirstX;
    int lines = 0;
    CLKBaseItem* line = nullptr;
    if (std::any_of(item.Modifiers.begin(), item.Modifiers.end(),
                    [](const CReceiptModifier& modifier) { return modifier.Change != Removed; })) {
        // The first line is made only if a modifier will be shown, so a line without modifiers
        // returns 0 and keeps the base height.
        lines = 1;
        line = AddModifierRow(1, row);
    }
    // Holds the old labels that have been given a place. It keeps two modifiers from using the
    // same label and tells the sweep at the end which labels to spare.
    std::set<CLKBaseItem*> placed;
    auto existing = [&row](const CReceiptModifier& modifier) -> COrderConfirmationModifierEntry* {
        const int32_t index = modifier.PreviousPosition;
        if (index < 0 || index >= static_cast<int32_t>(row.modifierEntries.size()) ||
            !row.modifierEntries[static_cast<size_t>(index)].item) {
            return nullptr;
        }
        return &row.modifierEntries[static_cast<size_t>(index)];
    };
    for (const CReceiptModifier& modifier : item.Modifiers) {
        // For a new line each modifier counts as new, whatever its own status says, since the row
        // has no labels to reuse yet.
        int32_t change = item.Change == Added ? static_cast<int32_t>(Added) : modifier.Change;
        if (change == Added) {
            CLKBaseItem* label = GetPackageManager().CreateItem("ModifierItem");
            // A second item is needed because measuring takes the text out of the item it is
            // given.
            CLKBaseItem* probe = GetPackageManager().CreateItem("ModifierItem");
            if (!label || !probe) {
                delete label;
                delete probe;
                continue;
            }
            SetModifierText(*label, modifier);
            SetModifierText(*probe, modifier);
            const float width = MeasureModifierText(*probe) + 40;
            delete probe;
            label->SetProperty("width", width);
            label->SetProperty("height", kModifierLineHeight);
            const size_t before = row.newEntries.size();
            PlaceModifier(label, modifier, width, row, line, lines, x);
            // No new entry means that PlaceModifier deleted the label, so it must not be touched
            // again.
            if (row.newEntries.size() == before) {
                continue;
            }
            label->SetVisible(true);
            label->SetProperty("background-visible", true);
            if (cancelBeforePopIn) {
                CancelModifierAnimation(label);
            }
            AnimateModifierIn(label);
        } else if (change == Unchanged || change == QuantityChanged || change == PriceChanged || change == Moved) {
            COrderConfirmationModifierEntry* entry = existing(modifier);
            if (!entry || placed.count(entry->item)) {
                continue;
            }
            CLKBaseItem* label = entry->item;
            float width = FloatOf(label, "width", 0);
            // Moved leaves the text alone, so the width the label already has still applies and
            // nothing is measured.
            if (change != Moved) {
                CLKBaseItem* probe = GetPackageManager().CreateItem("ModifierItem");
                if (probe) {
                    SetModifierText(*probe, modifier);
                    width = MeasureModifierText(*probe) + 40;
                    delete probe;
                }
                SetModifierText(*label, modifier);
                label->SetProperty("width", width);
            }
            placed.insert(label);
            PlaceModifier(label, modifier, width, row, line, lines, x);
            if (!label->GetParent()) {
                // PlaceModifier deleted it for want of a line.
                entry->item = nullptr;
            }
        } else if (change == Removed || removeUnknown) {
            if (COrderConfirmationModifierEntry* entry = existing(modifier)) {
                if (!placed.count(entry->item)) {
                    CancelModifierAnimation(entry->item);
                    delete entry->item;
                    entry->item = nullptr;
                }
            }
        }
    }
    // Deletes the old labels that no modifier claimed. They were taken out of their lines above
    // and have no parent to free them, and their animations must end first.
    for (COrderConfirmationModifierEntry& entry : row.modifierEntries) {
        if (entry.item && !placed.count(entry.item)) {
            CancelModifierAnimation(entry.item);
            delete entry.item;
            entry.item = nullptr;
        }
    }
    row.modifierEntries = std::move(row.newEntries);
    row.newEntries.clear();
    return lines;
}

// Animations.

std::string CListBase::NewAnimationName(const CLKBaseItem& item)
{
    // For an item with id Item3 in list 2, the seventh name is "Item3 #2.7". The list number keeps
    // lists apart, and the count keeps a new animation of an item apart from its earlier ones.
    return StringFormat("%s #%u.%u", std::string(item.GetId()).c_str(), m_listNumber, ++m_animationCount);
}

// The entry is recorded before the animation is created, so IsAnimatingRow holds from here on. The
// caller adds the tracks and the finished callback.
CLKAnimation* CListBase::StartRowAnimation(CLKBaseItem* layer, float duration)
{
    m_animatingRows.push_back({ layer, NewAnimationName(*layer) });
    return CLKAnimationManager::Get().CreateAnimation(m_animatingRows.back().name, duration);
}

CLKAnimation* CListBase::FindRowAnimation(const CLKBaseItem* layer) const
{
    for (const Animating& row : m_animatingRows) {
        if (row.item == layer) {
            return CLKAnimationManager::Get().FindAnimation(row.name);
        }
    }
    return nullptr;
}

// Looks among the modifier labels first and then among the rows, so callers need not know which
// kind of item they hold.
CLKAnimation* CListBase::FindAnimationOf(const CLKBaseItem* item) const
{
    for (const Animating& modifier : m_animatingModifiers) {
        if (modifier.item == item) {
            return CLKAnimationManager::Get().FindAnimation(modifier.name);
        }
    }
    return FindRowAnimation(item);
}

void CListBase::AnimateModifierIn(CLKBaseItem* modifier)
{
    m_animatingModifiers.push_back({ modifier, NewAnimationName(*modifier) });
    CLKBaseItem* rect = modifier->FindItem("ItemRect");
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(m_animatingModifiers.back().name, 0.4f);
    if (!animation) {
        return;
    }
    animation->SetFinishedCallback(this, &CListBase::OnModifierAnimationFinished);
    // The resting place is read from the label itself, so it must have been placed before this
    // call.
    const float x0 = modifier->GetX();
    const float y0 = modifier->GetY();
    if (rect) {
        animation->AddTrack("Modifier_scale_height", rect, "scale-height", false);
        animation->AddTrack("Modifier_scale_width", rect, "scale-width", false);
        rect->SetProperty("scale-height", 0.5f);
        rect->SetProperty("scale-width", 0.5f);
    }
    animation->AddTrack("Modifier_x", modifier, "x", false);
    animation->AddTrack("Modifier_y", modifier, "y", false);
    modifier->SetProperty("x", x0 + 30);
    modifier->SetProperty("y", y0 + 15);
    modifier->SetVisible(true);
    struct Key {
        float percent, scale, x, y;
    };
    // A label that rests at x 180 starts at 210, overshoots to 172 at 0.2 s, swings back to 183 at
    // 0.36 s and ends at 180. The scale of its ItemRect runs from 0.5 over 1.1 and 0.95 to 1 in
    // step with it; without that rectangle only the position moves.
    for (const Key& key :
         { Key { 50, 1.1f, x0 - 8, y0 - 5 }, Key { 90, 0.95f, x0 + 3, y0 + 2 }, Key { 100, 1, x0, y0 } }) {
        if (rect) {
            animation->AddFloatKeyframe("Modifier_scale_height", key.percent, key.scale, EaseLinear);
            animation->AddFloatKeyframe("Modifier_scale_width", key.percent, key.scale, EaseLinear);
        }
        animation->AddFloatKeyframe("Modifier_x", key.percent, key.x, EaseLinear);
        animation->AddFloatKeyframe("Modifier_y", key.percent, key.y, EaseLinear);
    }
}

void CListBase::OnModifierAnimationFinished(CLKAnimation* animation)
{
    // Matched by name and not by item, so a late callback cannot remove the entry of a newer
    // animation on the same label.
    const std::string name = animation->GetName();
    std::erase_if(m_animatingModifiers, [&name](const Animating& modifier) { return modifier.name == name; });
}

void CListBase::OnRowAnimationFinished(CLKAnimation* animation)
{
    const std::string name = animation->GetName();
    std::erase_if(m_animatingRows, [&name](const Animating& row) { return row.name == name; });
    // The row no longer counts as animating at this point, so this layout sees it as a row at
    // rest.
    LayoutRows();
}

// Answers from the list's own entries, which finishing or cancelling removes, and does not ask the
// animation manager.
bool CListBase::IsAnimatingRow(const CLKBaseItem* layer) const
{
    return std::any_of(m_animatingRows.begin(), m_animatingRows.end(),
                       [layer](const Animating& row) { return row.item == layer; });
}

namespace {

template <typename Animating>
void CancelIn(std::vector<Animating>& animating, const CLKBaseItem* item)
{
    const auto found =
        std::find_if(animating.begin(), animating.end(), [item](const Animating& entry) { return entry.item == item; });
    if (found != animating.end()) {
        // The name is copied because erasing invalidates the entry it belongs to. With the entry
        // gone first, a finished callback during the removal would find nothing left to erase.
        const std::string name = found->name;
        animating.erase(found);
        CLKAnimationManager::Get().RemoveAnimation(name);
    }
}

template <typename Animating>
void CancelAllIn(std::vector<Animating>& animating)
{
    // The entries are moved out before the loop, so a callback that changed the member list during
    // a removal would not disturb the one being walked.
    std::vector<Animating> all = std::move(animating);
    animating.clear();
    for (const Animating& entry : all) {
        CLKAnimationManager::Get().RemoveAnimation(entry.name);
    }
}

}  // namespace

void CListBase::CancelRowAnimation(CLKBaseItem* layer) { CancelIn(m_animatingRows, layer); }

void CListBase::CancelModifierAnimation(CLKBaseItem* modifier) { CancelIn(m_animatingModifiers, modifier); }

void CListBase::CancelAllRowAnimations() { CancelAllIn(m_animatingRows); }

void CListBase::CancelAllModifierAnimations() { CancelAllIn(m_animatingModifiers); }

}  // namespace OrderConfirmation
