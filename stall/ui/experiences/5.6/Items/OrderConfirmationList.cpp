/*
 * Shows the rows of a receipt as a scrolling list, with a suggested-sell bar sliding in underneath
 * when there is space. SetReceipt takes the data, fixes the scroll position and starts the entry
 * animations, while LayoutRows places the rows and works out both the room for the bar and the
 * last allowed scroll position. Here y grows upwards: m_firstRow sits at the top and later rows
 * have smaller y. m_firstRow is where the list stands and m_targetFirstRow where it is heading;
 * clamps keep the target within m_maxFirstRow.
 */
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEnumTypes.h"
#include "lumenkraft/core/LKRenderList.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/CubicBezierEasing.h"
#include "data/marketing/MarketingRecords.h"
#include "stall/ui/modes/RetailUIMode.h"

#include <algorithm>
#include <cmath>

namespace Exp56 {

namespace {

// Each list's bar moves under these names as its own.
constexpr const char* kBarIn = "OrderConfirmationListSuggestedSellBar";
constexpr const char* kBarOpen = "OrderConfirmationListSuggestedSellClickedOpen";
constexpr const char* kBarClose = "OrderConfirmationListSuggestedSellClickedClose";
// Connecting and disconnecting the click both use this path, so they stay matched.
constexpr const char* kBarClickPath = "Content.base.mouse";
// Free height that must be left under the last row. The closed bar's frame covers y 50 to 150, so
// 200 keeps it clear of the rows.
constexpr float kRoomForBar = 200;

}  // namespace

COrderConfirmationList::~COrderConfirmationList()
{
    // The animations carry callbacks into this object, so they have to be gone before it is.
    StopBarAnimations();
    CancelAllModifierAnimations();
    CancelAllRowAnimations();
    StopScroll();
}

void COrderConfirmationList::CreateChildren() { CreateListChildren(1320, 923, "OrderConfirmationMessage"); }

void COrderConfirmationList::Layout()
{
    CLKScrollableItem::Layout();
    // Must come before the arrows are updated, because it recalculates m_maxFirstRow.
    LayoutRows();
    UpdateArrows(m_targetFirstRow > 0, m_targetFirstRow < m_maxFirstRow);
    Invalidate();
}

void COrderConfirmationList::OnDetached()
{
    StopBarAnimations();
    CancelAllModifierAnimations();
    CancelAllRowAnimations();
}

void COrderConfirmationList::SetReceipt(const CReceipt* receipt)
{
    // Read before TakeReceipt, which may change the rows and with them m_maxFirstRow. It records
    // whether the list was heading for its end, which decides below whether it follows new rows.
    const bool targetWasNotLast = m_targetFirstRow != m_maxFirstRow;
    if (!TakeReceipt(receipt)) {
        return;
    }
    m_targetWasNotLast = targetWasNotLast;
    RefreshCellsIfPending();
    // The receipt has become shorter. With m_firstRow at 4 and a new maximum of 2, the list jumps
    // to 2 and is laid out there; ScrollTo then brings the target and the arrows into line.
    if (m_maxFirstRow < m_firstRow) {
        m_firstRow = m_maxFirstRow;
        LayoutTree();
        ScrollTo(m_maxFirstRow);
    }
    // A list at its end follows the order: if the maximum grows from 2 to 4, it scrolls to 4. A
    // list that was scrolled back stays where the customer left it.
    if (!m_targetWasNotLast &&
        ((m_maxFirstRow > 0 && m_firstRow < m_maxFirstRow) || (m_firstRow > 0 && m_maxFirstRow < m_firstRow))) {
        ScrollTo(m_maxFirstRow);
    }
    // A scroll still running may aim past the new end.
    if (m_targetFirstRow > m_maxFirstRow) {
        ScrollTo(m_maxFirstRow);
    }
    // Done after the positions are settled, since AnimateRowIn takes the row's current y as its
    // landing place. The flag is cleared first, so a row enters only once.
    for (COrderConfirmationRow& row : m_rows) {
        if (row.appearPending) {
            row.appearPending = false;
            if (row.layer) {
                AnimateRowIn(row.layer);
            }
        }
    }
    // A sub-ticket without lines shows nothing either: the message stands for every order with nothing on screen.
    if (!HasVisibleRow()) {
        m_animatingRows.clear();
        m_rowCounter = 0;
        m_firstRow = 0;
        FireEvent("onShowOCMessage");
    } else {
        FireEvent("onHideOCMessage");
    }
}

void COrderConfirmationList::AfterRowsRebuilt()
{
    // With no rows this gives 0 and not -1, so both indexes stay usable; with 3 rows they are cut
    // to 2 at most.
    const int last = std::max(0, static_cast<int>(m_rows.size()) - 1);
    m_firstRow = std::min(m_firstRow, last);
    m_targetFirstRow = std::min(m_targetFirstRow, last);
}

void COrderConfirmationList::Reset()
{
    m_latestSections.clear();
    ForgetReceipt();
    DeleteAllRows();
    if (m_bar) {
        // The animations refer to the bar, so they end before it is deleted. The pointer must be
        // cleared as well, since later code takes a non-null m_bar for a live item, and an empty
        // copy id lets the same suggestion appear again.
        StopBarAnimations();
        m_bar->SetVisible(false);
        GetScrollArea()->DeleteChild(m_bar);
        m_bar = nullptr;
        m_suggestionCopyId.clear();
        m_barClickConnected = false;
    }
    CancelAllModifierAnimations();
    CancelAllRowAnimations();
    GetScrollArea()->DeleteAllChildren();
    m_shownSections.clear();
}

void COrderConfirmationList::RefreshLanguage()
{
    RefreshMessageLanguage();
    RefreshRowsLanguage();
    LayoutRows();
}

// Placement and scrolling.

void COrderConfirmationList::PlaceRow(COrderConfirmationRow& row, float top, float width)
{
    // top is the row's upper edge while a frame starts at its lower one: with top 700 and a height
    // of 80 the frame's y is 620. A row still flying in only gets new keyframes, because its
    // running animation sets y itself.
    const float h = row.layer->GetHeight();
    if (IsAnimatingRow(row.layer)) {
        RetargetRowAnimation(row.layer, top - h);
    } else {
        row.layer->SetFrame(LKRect(0, top - h, width, h));
    }
}

void COrderConfirmationList::LayoutRows()
{
    const float width = GetWidth();
    const float top = GetHeight() - m_topSpacing + m_animOffset;
    // Starts one spacing too high to cancel the first subtraction, so gaps appear only between
    // rows. With top 900, spacing 10 and heights 80 and 60, the rows' upper edges are at 900 and
    // 810, and y ends at 750. Rows without a layer take no space.
    float y = top + m_verticalSpacing;
    for (size_t i = static_cast<size_t>(std::max(0, m_firstRow)); i < m_rows.size(); ++i) {
        COrderConfirmationRow& row = m_rows[i];
        if (!row.layer) {
            continue;
        }
        y -= m_verticalSpacing;
        PlaceRow(row, y, width);
        y -= row.height;
    }
    if (y >= kRoomForBar) {
        m_roomForBar = true;
    } else {
        m_roomForBar = false;
        // Forgetting the id matters: SetSuggestion skips a suggestion with the same id, so the bar
        // would otherwise not return when there is room again.
        m_suggestionCopyId.clear();
        HideSuggestedSell();
    }
    y = top;
    // Rows before the first are stacked upwards from the top edge, where a scroll can bring them
    // back. With top 900, spacing 10 and a height of 80, the nearest one covers 910 to 990. The
    // minimum guards against an m_firstRow beyond the end of the list.
    for (int i = std::min(m_firstRow, static_cast<int>(m_rows.size())) - 1; i >= 0; --i) {
        COrderConfirmationRow& row = m_rows[static_cast<size_t>(i)];
        if (!row.layer) {
            continue;
        }
        y += m_verticalSpacing + row.height;
        PlaceRow(row, y, width);
    }
    UpdateMaxFirstRow();
}

void COrderConfirmationList::UpdateMaxFirstRow()
{
    m_maxFirstRow = 0;
    const auto last = std::find_if(m_rows.rbegin(), m_rows.rend(),
                                   [](const COrderConfirmationRow& row) { return row.layer != nullptr; });
    if (last == m_rows.rend()) {
        return;
    }
    const float room = GetHeight() - m_topSpacing;
    // Walks back from the end to find the earliest row from which the rest still fits. With
    // offsets 0, 100, 200 and 300, heights of 100 and room for 250, rows 3 and 2 need 100 and 200,
    // row 1 would need 300, and the result is 2. If no row has a layer, the result is 0.
    for (int n = static_cast<int>(m_rows.size()) - 1; n >= 0; --n) {
        if ((last->offset - m_rows[static_cast<size_t>(n)].offset) + last->height > room) {
            break;
        }
        m_maxFirstRow = n;
    }
}

void COrderConfirmationList::ScrollUp()
{
    if (m_firstRow > 0 && m_targetFirstRow > 0) {
        // Steps from the target and not from the visible row, so quick presses add up while a
        // scroll is still running.
        ScrollTo(m_targetFirstRow - 1);
    }
}

// Needs no test of its own, as ScrollTo clamps the target to m_maxFirstRow.
void COrderConfirmationList::ScrollDown() { ScrollTo(m_targetFirstRow + 1); }

void COrderConfirmationList::ScrollToTop()
{
    // With position and target both at 0 the distance is 0, so the list jumps to the top instead
    // of scrolling there.
    m_firstRow = 0;
    m_targetFirstRow = 0;
    ScrollTo(0);
}

void COrderConfirmationList::ScrollTo(int row)
{
    m_targetFirstRow = std::clamp(row, 0, m_maxFirstRow);
    if (HasVisibleRow()) {
        AnimateScroll();
    }
    // The arrows follow the target, so they are right as soon as a scroll starts and not only when
    // it ends.
    UpdateArrows(m_targetFirstRow > 0, m_targetFirstRow < m_maxFirstRow);
}

void COrderConfirmationList::AnimateScroll()
{
    HoldScroll();
    auto offsetOf = [this](int index) {
        return index >= 0 && index < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(index)].offset : 0.0f;
    };
    const float distance = offsetOf(m_targetFirstRow) - offsetOf(m_firstRow);
    // Short moves take time in proportion and longer ones are capped: a distance of 40 takes 0.2
    // seconds, while 100 and 300 both take 0.5.
    const float duration = std::fabs(distance) > 100 ? 0.5f : std::fabs(distance) / 100 * 0.5f;
    StartScroll(duration, distance);
}

void COrderConfirmationList::UpdateArrows(bool up, bool down)
{
    if (up && down) {
        FireEvent("onShowUpArrow");
        FireEvent("onShowDownArrow");
    } else if (up) {
        // When only one direction is possible, the other arrow is disabled but not hidden. Both
        // are hidden only when there is nowhere to scroll.
        FireEvent("onShowUpArrow");
        FireEvent("onDisableDownArrow");
    } else if (down) {
        FireEvent("onShowDownArrow");
        FireEvent("onDisableUpArrow");
    } else {
        FireEvent("onHideUpArrow");
        FireEvent("onHideDownArrow");
    }
}

// Row animations.

void COrderConfirmationList::AnimateRowIn(CLKBaseItem* layer)
{
    // Must be read before y is set to -200 below, because it is where the row comes to rest.
    const float y0 = layer->GetY();
    const float height = GetHeight() - 2 * m_topSpacing;
    // Rows that land higher up travel further and may take longer: y0 of 900 in a height of 1000
    // gives 0.9 seconds, y0 of 300 the minimum of 0.6. The test for a positive height avoids
    // dividing by zero.
    const float duration = height > 0 ? std::max(0.6f, y0 / height) : 0.6f;
    CLKAnimation* animation = StartRowAnimation(layer, duration);
    if (!animation) {
        return;
    }
    animation->SetFinishedCallback(static_cast<CListBase*>(this), &CListBase::OnRowAnimationFinished);
    animation->AddTrack("Item_y", layer, "y", false);
    animation->AddTrack("Item_opacity", layer, "opacity", false);
    layer->SetProperty("y", -200);
    layer->SetProperty("opacity", 0);
    layer->SetVisible(true);
    animation->AddFloatKeyframe("Item_opacity", 50, 1, EaseLinear);
    animation->AddFloatKeyframe("Item_opacity", 100, 1, EaseLinear);
    // The row overshoots and settles: for y0 of 500 it passes 530, 480 and 510 before it stops at
    // 500. RetargetRowAnimation finds these keyframes by their percentages, so the two places have
    // to be changed together.
    animation->AddFloatKeyframe("Item_y", 60, y0 + 30, EaseLinear);
    animation->AddFloatKeyframe("Item_y", 75, y0 - 20, EaseLinear);
    animation->AddFloatKeyframe("Item_y", 90, y0 + 10, EaseLinear);
    animation->AddFloatKeyframe("Item_y", 100, y0, EaseLinear);
}

void COrderConfirmationList::RetargetRowAnimation(CLKBaseItem* layer, float y)
{
    CLKAnimation* animation = FindRowAnimation(layer);
    auto* keyframes = animation ? animation->GetTrackKeyframes("Item_y") : nullptr;
    if (!keyframes) {
        return;
    }
    // Each segment is recognised by its end percentage and gets a new start and end. Each start
    // equals the end of the segment before, and the first one repeats the -200 from AnimateRowIn;
    // otherwise the row would jump between segments.
    for (const auto& keyframe : *keyframes) {
        const float end = keyframe->GetEndPercent();
        if (end == 60) {
            keyframe->SetFloatRange(-200, y + 30);
        } else if (end == 75) {
            keyframe->SetFloatRange(y + 30, y - 20);
        } else if (end == 90) {
            keyframe->SetFloatRange(y - 20, y + 10);
        } else if (end == 100) {
            keyframe->SetFloatRange(y + 10, y);
        }
    }
}

// Suggested-sell bar.

void COrderConfirmationList::SetSuggestion(const CExperiencePlaylistItemSet* suggestion)
{
    // A suggestion already on show is not played again, and null leaves the bar as it is. Without
    // room nothing is remembered, so the same suggestion can succeed on a later call.
    if (suggestion && suggestion->CopyID != m_suggestionCopyId && m_roomForBar) {
        ShowSuggestedSell(*suggestion);
    }
}

void COrderConfirmationList::StopBarAnimations()
{
    for (const char* name : { kBarIn, kBarOpen, kBarClose }) {
        CLKAnimationManager::Get().RemoveAnimation(name, this);
    }
    // Set by hand so that an opening or closing cut short does not leave the bar ignoring clicks.
    m_barReady = true;
}

void COrderConfirmationList::HideSuggestedSell()
{
    StopBarAnimations();
    // The bar is kept, hidden, for the next suggestion. Its click is disconnected so that it does
    // not react while sliding in; OnSuggestedSellShown connects it again.
    if (m_barClickConnected && m_bar) {
        m_bar->DisconnectEvent(kBarClickPath, "onPrimaryClick");
    }
    m_barClickConnected = false;
    if (m_bar) {
        m_bar->SetVisible(false);
    }
}

void COrderConfirmationList::ShowSuggestedSell(const CExperiencePlaylistItemSet& suggestion)
{
    // Stored before the bar is filled, because FillSuggestedSell takes its text from this member.
    m_suggestionCopyId = suggestion.CopyID;
    if (m_bar) {
        HideSuggestedSell();
    }
    m_barOpen = false;
    if (m_bar) {
        // Hidden open or while opening or closing, it comes back closed.
        SetBarLook(false);
        m_bar->SetVisible(true);
    } else {
        CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
        CLKBaseItem* content = GetPackageManager().CreateItem("SuggestedSell");
        if (!layer || !content) {
            // Either item may have been created without the other. Neither has a parent yet, so
            // both have to be freed here; deleting null does nothing.
            delete layer;
            delete content;
            return;
        }
        static_cast<Core::CLKItem*>(layer)->SetAnchors(LKAnchors::None);
        layer->SetFrame(LKRect(200, 50, 900, 100));
        layer->SetVisible(true);
        content->SetProperty("double-buffer", true);
        if (auto* item = dynamic_cast<Core::CLKItem*>(content)) {
            item->SetAnchors(LKAnchors::Fill);
        }
        content->SetVisible(true);
        layer->AddChild("Content", content);
        content->LayoutTree();
        GetScrollArea()->AddChild("SuggestedSaleItem", layer);
        m_bar = layer;
    }
    FillSuggestedSell(suggestion);
    AnimateSuggestedSellIn();
}

void COrderConfirmationList::FillSuggestedSell(const CExperiencePlaylistItemSet& suggestion)
{
    CLKBaseItem* content = m_bar ? m_bar->FindChild("Content") : nullptr;
    const CRetailUIMode* mode = OrderConfirmation::FindRetailUIMode();
    if (!content) {
        return;
    }
    // Without a retail mode the asset keeps its default values, and the text is still set.
    CExperienceAsset asset;
    if (mode) {
        mode->BuildExperienceAsset(asset, suggestion.ThumbnailAsset);
    }
    content->SetProperty("image-src", MediaSource(asset.mediaPath));
    content->SetProperty("background-opacity", 0.5f);
    content->SetProperty("suggestion-text", CopyText(m_suggestionCopyId));
}

void COrderConfirmationList::RefreshSuggestionLanguage(const CExperiencePlaylistItemSet* suggestion)
{
    if (suggestion && m_bar) {
        FillSuggestedSell(*suggestion);
    }
}

void COrderConfirmationList::AnimateSuggestedSellIn()
{
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kBarIn, 0.8f, this);
    if (!animation) {
        return;
    }
    animation->SetFinishedCallback(this, &COrderConfirmationList::OnSuggestedSellShown);
    if (!m_bar) {
        return;
    }
    animation->AddTrack("SugSel_y", m_bar, "y", false);
    // Read before the bar is moved, as it is the place to return to. A bar resting at y 50 starts
    // at -150, below the visible area, and slides up.
    const float y0 = m_bar->GetY();
    m_bar->SetProperty("y", y0 - 200);
    m_bar->SetVisible(true);
    animation->AddFloatKeyframe("SugSel_y", 100, y0, EaseBezierOutCubic);
}

void COrderConfirmationList::OnSuggestedSellShown(CLKAnimation*)
{
    // Clicks are accepted only after the bar has arrived. The flag prevents a second connection,
    // which would make one click toggle the bar twice.
    if (!m_barClickConnected && m_bar) {
        m_bar->ConnectEvent(kBarClickPath, "onPrimaryClick", this, &COrderConfirmationList::OnSuggestedSellClicked);
        m_barClickConnected = true;
        m_barReady = true;
    }
}

void COrderConfirmationList::OnSuggestedSellClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (!m_barReady) {
        return;
    }
    if (m_barOpen) {
        CLKAnimationManager::Get().RemoveAnimation(kBarOpen, this);
        AnimateSuggestedSellToggle(false);
        m_barOpen = false;
    } else {
        CLKAnimationManager::Get().RemoveAnimation(kBarClose, this);
        AnimateSuggestedSellToggle(true);
        m_barOpen = true;
    }
    // Further clicks are ignored until OnSuggestedSellToggled reports the end of the half-second
    // animation.
    m_barReady = false;
}

void COrderConfirmationList::AnimateSuggestedSellToggle(bool open)
{
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(open ? kBarOpen : kBarClose, 0.5f, this);
    if (!animation) {
        return;
    }
    animation->SetFinishedCallback(this, &COrderConfirmationList::OnSuggestedSellToggled);
    CLKBaseItem* image = m_bar ? m_bar->FindItem("Content.TextLayer.ImageItem") : nullptr;
    CLKBaseItem* suggestion = m_bar ? m_bar->FindItem("Content.TextLayer.SuggestionText") : nullptr;
    CLKBaseItem* click = m_bar ? m_bar->FindItem("Content.TextLayer.ClickText") : nullptr;
    if (!image || !suggestion || !click) {
        return;
    }
    animation->AddTrack("SugSel_Bar_scale_height", m_bar, "scale-height", true);
    animation->AddTrack("SugSel_Image_padding_bottom", image, "padding-bottom", true);
    animation->AddTrack("SugSel_SuggestionText_padding_top", suggestion, "padding-top", true);
    animation->AddTrack("SugSel_ClickText_padding_top", click, "padding-top", true);
    m_bar->SetVisible(true);
    // These end values are the same as in SetBarLook. If they differed, a bar closed by animation
    // would look different from one that SetBarLook closed.
    animation->AddFloatKeyframe("SugSel_Bar_scale_height", 100, open ? 1.5f : 1.0f, EaseLinear);
    animation->AddFloatKeyframe("SugSel_Image_padding_bottom", 100, open ? 30.0f : 0.0f, EaseLinear);
    animation->AddFloatKeyframe("SugSel_SuggestionText_padding_top", 100, open ? 0.0f : 50.0f, EaseLinear);
    animation->AddFloatKeyframe("SugSel_ClickText_padding_top", 100, open ? 80.0f : 170.0f, EaseLinear);
}

void COrderConfirmationList::OnSuggestedSellToggled(CLKAnimation*) { m_barReady = true; }

void COrderConfirmationList::SetBarLook(bool open)
{
    CLKBaseItem* image = m_bar ? m_bar->FindItem("Content.TextLayer.ImageItem") : nullptr;
    CLKBaseItem* suggestion = m_bar ? m_bar->FindItem("Content.TextLayer.SuggestionText") : nullptr;
    CLKBaseItem* click = m_bar ? m_bar->FindItem("Content.TextLayer.ClickText") : nullptr;
    // Either all four properties are set or none, so the bar is never left half open.
    if (!image || !suggestion || !click) {
        return;
    }
    m_bar->SetProperty("scale-height", open ? 1.5f : 1.0f);
    image->SetProperty("padding-bottom", open ? 30.0f : 0.0f);
    suggestion->SetProperty("padding-top", open ? 0.0f : 50.0f);
    click->SetProperty("padding-top", open ? 80.0f : 170.0f);
}

void COrderConfirmationList::CollectRenderables(LKRenderList& list)
{
    // The frame is worked out anew on each pass, so the clip follows the list when it moves.
    const LKRect frame(ToRootCoordinates(LKPoint(0, 0)), GetSize());
    m_clipOpen.Set(GetCompositor(), frame, CLKClipOperation::kOpen);
    // The rows have to stand between the opening and the closing entry to be clipped. The list
    // receives pointers to members of this object, so the object must outlive the use of that
    // list.
    list.push_back(&m_clipOpen);
    CListBase::CollectRenderables(list);
    m_clipClose.Set(GetCompositor(), frame, CLKClipOperation::kClose);
    list.push_back(&m_clipClose);
}

}  // namespace Exp56
