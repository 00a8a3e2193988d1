/*
 * Shows the order as a scrolling column of rows under a title, with one suggested product offered
 * as a large square or a narrow bar. SetReceipt takes the order, scrolls to the end of the list
 * and then slides the new rows in, while LayoutRows places everything from the top down, y growing
 * upwards. ShowSuggestion picks square or bar by the picture and the room left below the rows. A
 * square leaves by an animation whose end, OnSquareOut, shows the latest stored suggestion. Rows
 * and suggestion depend on the heights and scroll values that layout and scrolling keep, so the
 * scroll target must be set before row animations start.
 */
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"

#include "data/marketing/MarketingRecords.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEnumTypes.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/ui/modes/RetailUIMode.h"

#include <algorithm>

namespace ExpDriveThru {

namespace {

// Each list's suggestion moves under these names as its own.
constexpr const char* kBarIn = "OrderConfirmationListSuggestedSellBar";
constexpr const char* kSquareIn = "OrderConfirmationListSuggestiveSaleSquareIn";
constexpr const char* kSquareOut = "OrderConfirmationListSuggestiveSaleSquareOut";
// Height kept for the title above the first row, in LayoutRows and HasRoomFor alike.
constexpr float kTitleHeight = 115;
// Side of the square; also how far left of the edge it must stand to be just out of sight.
constexpr float kSquare = 654;

}  // namespace

COrderConfirmationList::~COrderConfirmationList()
{
    // The animations are registered with this list as owner and can call back into it, so they
    // must be gone before its members are.
    StopAllAnimations();
    StopScroll();
}

void COrderConfirmationList::CreateChildren()
{
    CreateListChildren(650, 300, "OrderConfirmationMessage_DriveThru");
    // The list's ground is dark: the message reads in the rows' own face and size, where a text item's own small
    // black would vanish. Markup in the copy still styles it as the campaign wants.
    if (CLKBaseItem* text = FindItem("OrderConfirmationMessage.Text")) {
        text->SetProperty("font-name", CTString("Tahoma"));
        text->SetProperty<float>("font-size", 40);
        text->SetProperty<int>("color", static_cast<int>(0xFFFFFFFFu));
    }
    CreateOrderTitle();
}

void COrderConfirmationList::CreateOrderTitle()
{
    // SetReceipt calls this too, so a title that could not be made earlier gets another try, and
    // one that exists is kept.
    if (m_orderTitle) {
        return;
    }
    CLKBaseItem* layer = GetPackageManager().CreateItem("Layer");
    CLKBaseItem* script = GetPackageManager().CreateItem("OrderTitle");
    // The title is detached from its wrapper before the wrapper is deleted, so that it outlives it
    // and can move into the layer.
    CLKBaseItem* title = script ? script->RemoveChildById("OrderTitle") : nullptr;
    delete script;
    // One may exist without the other, so both are deleted; m_orderTitle stays null and the layout
    // code skips it.
    if (!layer || !title) {
        delete layer;
        delete title;
        return;
    }
    layer->AddChild("OrderTitle", title);
    layer->SetProperty("double-buffer", true);
    // Hidden until SetReceipt finds a visible row, so an empty order shows no title.
    layer->SetVisible(false);
    GetScrollArea()->AddChild("OrderTitle", layer);
    m_orderTitle = layer;
}

void COrderConfirmationList::Layout()
{
    CLKScrollableItem::Layout();
    LayoutRows();
    Invalidate();
}

void COrderConfirmationList::OnDetached() { ReportDriveThruSuggestiveSellEnded(); }

void COrderConfirmationList::StopAllAnimations()
{
    for (const char* name : { kBarIn, kSquareIn, kSquareOut }) {
        CLKAnimationManager::Get().RemoveAnimation(name, this);
    }
    CancelAllModifierAnimations();
    CancelAllRowAnimations();
}

void COrderConfirmationList::SetReceipt(const CReceipt* receipt)
{
    if (!TakeReceipt(receipt)) {
        return;
    }
    CreateOrderTitle();
    RefreshCellsIfPending();
    const bool rows = HasVisibleRow();
    if (m_orderTitle) {
        m_orderTitle->SetVisible(rows);
    }
    // Against the target too: a scroll still running may aim past the new end.
    if (m_maxScroll != m_scrollPosition || m_maxScroll != m_targetScrollPosition) {
        ScrollTo(m_maxScroll);
    }
    for (COrderConfirmationRow& row : m_rows) {
        if (row.appearPending) {
            // Cleared even when the row has no layer, so a row gets one chance to slide in and
            // later receipts leave it in place.
            row.appearPending = false;
            if (row.layer) {
                AnimateRowIn(row.layer);
            }
        }
    }
    // An emptied order forgets its row animations and starts the row counter again, then calls for
    // the message in place of the list.
    if (!rows) {
        m_animatingRows.clear();
        m_rowCounter = 0;
        FireEvent("onShowOCMessage");
    } else {
        FireEvent("onHideOCMessage");
    }
}

void COrderConfirmationList::Reset()
{
    m_latestSections.clear();
    ForgetReceipt();
    // Animations stop before the rows are deleted, since they move the rows' layers.
    StopAllAnimations();
    DeleteAllRows();
    HideSuggestion();
    // The next visit starts as a new list does, with the first square entering from the left.
    m_squareFromLeft = true;
    m_squareShown = false;
    m_squareMode = false;
    m_shownPlu.clear();
    // The next customer must not be offered the last one's suggestion.
    m_suggestion = CExperiencePlaylistItemSet();
    m_shownSections.clear();
}

// Stops the row animations as well as the suggestion's own. The pointer is cleared because
// ShowSuggestion reuses a layer that is set and makes a new one otherwise.
void COrderConfirmationList::HideSuggestion()
{
    StopAllAnimations();
    if (m_suggestionLayer) {
        m_suggestionLayer->DeleteAllChildren();
        GetScrollArea()->DeleteChild(m_suggestionLayer);
        m_suggestionLayer = nullptr;
    }
}

// Placement and scrolling.

void COrderConfirmationList::LayoutRows()
{
    const float width = GetWidth();
    const float height = GetHeight();
    const float n = static_cast<float>(CountVisibleRows());
    float sum = 0;
    for (const COrderConfirmationRow& row : m_rows) {
        sum += row.layer ? row.layer->GetHeight() : 0;
    }
    // Content height less the visible height, with 200 kept free at the bottom. With height 1000,
    // top spacing 100, spacing 10 and three rows of 200, that is 745 - 700 = 45; with two rows it
    // is negative and becomes 0. Without rows, (n - 1) cancels the first spacing and leaves the
    // title alone.
    m_maxScroll = std::max(0.0f, m_verticalSpacing + kTitleHeight + (n - 1) * m_verticalSpacing + sum -
                                     (height - m_topSpacing - 200));
    // A larger scroll position raises the whole column. In the same example, unscrolled, the title
    // spans 785 to 900 and the first row 575 to 775.
    const float top = m_scrollPosition + (height - m_topSpacing) + m_animOffset;
    if (m_orderTitle) {
        m_orderTitle->SetFrame(LKRect(0, top - kTitleHeight, width, kTitleHeight));
    }
    float y = top - (kTitleHeight + m_verticalSpacing);
    for (COrderConfirmationRow& row : m_rows) {
        if (!row.layer) {
            continue;
        }
        const float h = row.layer->GetHeight();
        if (IsAnimatingRow(row.layer)) {
            // A row still sliding in gets a new aim instead of a frame, which would make it jump
            // to its place.
            RetargetRowAnimation(row.layer, y - h);
        } else {
            row.layer->SetFrame(LKRect(0, y - h, width, h));
        }
        y -= h + m_verticalSpacing;
    }
    // The loop leaves y one spacing below the last row, so adding it back gives that row's lower
    // edge: 155 in the example above. The bar is placed from this.
    m_rowsBottom = y + m_verticalSpacing;
}

// Measures the unscrolled content plus a margin of 50 above and below the offer. With height 1920,
// top spacing 100, spacing 10 and rows of 200, three rows need 1599 for the square and it fits;
// five need 2019 and it does not, while a bar of 100 needs 1465.
bool COrderConfirmationList::HasRoomFor(float height) const
{
    const float n = static_cast<float>(CountVisibleRows());
    float sum = 0;
    for (const COrderConfirmationRow& row : m_rows) {
        sum += row.layer ? row.layer->GetHeight() : 0;
    }
    return GetHeight() >=
           m_topSpacing + kTitleHeight + m_verticalSpacing + sum + (n - 1) * m_verticalSpacing + 50 + height + 50;
}

void COrderConfirmationList::ScrollTo(float position)
{
    // AnimateScroll takes its distance from this member, not from its argument, so it must be set
    // first.
    m_targetScrollPosition = position;
    AnimateScroll(position);
}

void COrderConfirmationList::AnimateScroll(float position)
{
    // A scroll still running is replaced even if it is just passing the wanted position, as it
    // would otherwise carry on to its old end.
    if (m_scrollPosition == position && !IsScrolling()) {
        return;
    }
    HoldScroll();
    const float distance = m_targetScrollPosition - m_scrollPosition;
    StartScroll(0.5f, distance);
}

// Row animations.

void COrderConfirmationList::AnimateRowIn(CLKBaseItem* layer)
{
    // The exact comparison holds because LayoutRows clamps the value to 0 when the content fits.
    const bool fits = m_maxScroll == 0;
    // The place where the row rests once the scroll is done: at y 100 with 45 still to scroll, it
    // is 145.
    const float y0 = layer->GetY() + m_targetScrollPosition - m_scrollPosition;
    const float h0 = layer->GetHeight();
    const float height = GetHeight();
    // A row with further to fall takes longer, but at least 0.3 seconds. At height 1000, a row
    // resting at 0 takes 0.8 seconds, one at 575 takes 0.34 and one at 775 takes 0.3. Rows rising
    // into a scrolled list take 0.5.
    const float duration = fits && height > 0 ? std::max(0.3f, (height - y0) / height * 0.8f) : 0.5f;
    CLKAnimation* animation = StartRowAnimation(layer, duration);
    if (!animation) {
        return;
    }
    animation->SetFinishedCallback(static_cast<CListBase*>(this), &CListBase::OnRowAnimationFinished);
    if (fits) {
        animation->AddTrack("Item_y_from_top", layer, "y", false);
        // Starts just above the list, drops 25 below its place, then swings 15 above and 10 below
        // before it settles.
        layer->SetProperty("y", height);
        animation->AddFloatKeyframe("Item_y_from_top", 60, y0 - 25, EaseLinear);
        animation->AddFloatKeyframe("Item_y_from_top", 75, y0 + 15, EaseLinear);
        animation->AddFloatKeyframe("Item_y_from_top", 90, y0 - 10, EaseLinear);
        animation->AddFloatKeyframe("Item_y_from_top", 100, y0, EaseLinear);
    } else {
        animation->AddTrack("Item_y_from_bottom", layer, "y", false);
        // Starts with its top at the list's lower edge and waits a fifth of the time before it
        // rises.
        layer->SetProperty("y", -h0);
        animation->AddWait("Item_y_from_bottom", 20);
        animation->AddFloatKeyframe("Item_y_from_bottom", 60, y0 + 25, EaseLinear);
        animation->AddFloatKeyframe("Item_y_from_bottom", 75, y0 - 15, EaseLinear);
        animation->AddFloatKeyframe("Item_y_from_bottom", 90, y0 + 10, EaseLinear);
        animation->AddFloatKeyframe("Item_y_from_bottom", 100, y0, EaseLinear);
    }
    // Shown only after it has been moved to its starting place, so it does not flash at its final
    // one.
    layer->SetVisible(true);
}

// Gives a running slide a new resting place without restarting it. The offsets and percentages
// repeat those of AnimateRowIn and must change together with them; for y 200 the falling keyframe
// that ends at 75 runs from 175 to 215.
void COrderConfirmationList::RetargetRowAnimation(CLKBaseItem* layer, float y)
{
    CLKAnimation* animation = FindRowAnimation(layer);
    if (!animation) {
        return;
    }
    struct Aim {
        float end, from, to;
    };
    if (auto* keyframes = animation->GetTrackKeyframes("Item_y_from_top")) {
        const Aim aims[] = {
            { 60, GetHeight(), y - 25 }, { 75, y - 25, y + 15 }, { 90, y + 15, y - 10 }, { 100, y - 10, y }
        };
        for (const auto& keyframe : *keyframes) {
            for (const Aim& aim : aims) {
                if (keyframe->GetEndPercent() == aim.end) {
                    keyframe->SetFloatRange(aim.from, aim.to);
                }
            }
        }
    } else if (auto* rising = animation->GetTrackKeyframes("Item_y_from_bottom")) {
        const Aim aims[] = {
            { 60, -layer->GetHeight(), y + 25 }, { 75, y + 25, y - 15 }, { 90, y - 15, y + 10 }, { 100, y + 10, y }
        };
        for (const auto& keyframe : *rising) {
            for (const Aim& aim : aims) {
                // Keyframes are recognised by their end percentage, so the wait at the start
                // matches no aim and is left alone.
                if (keyframe->GetEndPercent() == aim.end) {
                    keyframe->SetFloatRange(aim.from, aim.to);
                }
            }
        }
    }
}

// Suggestion.

void COrderConfirmationList::SetSuggestion(const CExperiencePlaylistItemSet* suggestion)
{
    // Null keeps the stored suggestion and merely checks again how it should be shown, for
    // instance after the room has changed.
    if (suggestion) {
        m_suggestion = *suggestion;
    }
    // While a square is leaving, the suggestion is only stored; OnSquareOut shows it when the
    // slide ends.
    if (!CLKAnimationManager::Get().FindAnimation(kSquareOut, this)) {
        ShowSuggestion(m_suggestion);
    }
}

void COrderConfirmationList::ShowSuggestion(const CExperiencePlaylistItemSet& suggestion)
{
    const std::string& plu = suggestion.PLU;
    // No product, nothing to offer or report.
    if (plu.empty()) {
        return;
    }
    if (m_squareShown) {
        // The square stays only for the same product with room left for it. Otherwise it slides
        // out, and the new choice between square and bar is made in OnSquareOut.
        if (plu == m_shownPlu && HasRoomFor(kSquare)) {
            return;
        }
        CLKAnimationManager::Get().RemoveAnimation(kSquareIn, this);
        AnimateSquareOut();
        return;
    }
    if (m_suggestionLayer) {
        m_suggestionLayer->DeleteAllChildren();
    } else {
        m_suggestionLayer = GetPackageManager().CreateItem("Layer");
        if (!m_suggestionLayer) {
            return;
        }
        m_suggestionLayer->SetVisible(true);
        GetScrollArea()->AddChild("SuggestiveSell", m_suggestionLayer);
    }
    // A square that slid out left this shared layer at opacity 0.
    m_suggestionLayer->SetProperty("opacity", 1.0f);
    const CRetailUIMode* mode = OrderConfirmation::FindRetailUIMode();
    const float width = GetWidth();
    // The square is the drive-thru picture; a rule that names none is offered in the bar, not as an empty box.
    CExperienceAsset picture;
    if (mode) {
        mode->BuildExperienceAsset(picture, suggestion.DriveThruAsset);
    }
    if (!picture.mediaPath.empty() && HasRoomFor(kSquare)) {
        // On a change from bar to square the shown product is forgotten, so the same product is
        // reported and slid in again in its new form.
        if (!m_squareMode) {
            m_shownPlu.clear();
        }
        m_squareMode = true;
        if (plu == m_shownPlu) {
            return;
        }
        ReportDriveThruSuggestiveSell(plu, suggestion.DriveThruAsset.MediaID, suggestion.ThumbnailAsset.MediaID,
                                      suggestion.CopyID, suggestion.RuleName);
        m_shownPlu = plu;
        CLKAnimationManager::Get().RemoveAnimation(kBarIn, this);
        CLKAnimationManager::Get().RemoveAnimation(kSquareOut, this);
        if (CLKBaseItem* square = GetPackageManager().CreateItem("SuggestiveSellSquare")) {
            if (auto* item = dynamic_cast<Core::CLKItem*>(square)) {
                item->SetAnchors(LKAnchors::Fill);
            }
            square->SetProperty("image-src", picture.mediaPath);
            square->SetVisible(true);
            m_suggestionLayer->AddChild("square", square);
        }
        // Centred near the bottom: a width of 1080 gives x 540 - 327 = 213. The frame must be set
        // before AnimateSquareIn, which reads its x as the end of the slide.
        m_suggestionLayer->SetFrame(LKRect(width / 2 - kSquare / 2, 40, kSquare, kSquare));
        m_suggestionLayer->LayoutTree();
        AnimateSquareIn();
        return;
    }
    if (m_squareMode) {
        m_shownPlu.clear();
    }
    m_squareMode = false;
    CLKAnimationManager::Get().RemoveAnimation(kSquareOut, this);
    // A bar still sliding in is stopped, as this call sets its frame anew; for an unchanged
    // product it then simply stands in its place.
    CLKAnimationManager::Get().RemoveAnimation(kBarIn, this);
    m_suggestionLayer->SetProperty("opacity", 1.0f);
    if (CLKBaseItem* bar = GetPackageManager().CreateItem("SuggestiveSellBar")) {
        if (auto* item = dynamic_cast<Core::CLKItem*>(bar)) {
            item->SetAnchors(LKAnchors::Fill);
        }
        CExperienceAsset asset;
        if (mode) {
            mode->BuildExperienceAsset(asset, suggestion.ThumbnailAsset);
        }
        if (asset.mediaPath.empty()) {
            bar->SetProperty("text-offset", 0.0f);
        } else {
            bar->SetProperty("image-src", asset.mediaPath);
        }
        bar->SetProperty("text", CopyText(suggestion.CopyID));
        bar->SetVisible(true);
        m_suggestionLayer->AddChild("bar", bar);
    }
    // With room, the bar of 100 hangs 50 below the last row, corrected by the scroll still to
    // come: with the rows' lower edge at 655 and no scroll pending, y is 505. Without room it
    // stands 50 above the bottom, over the rows.
    const float y = HasRoomFor(100) ? m_rowsBottom - 50 - 100 - (m_scrollPosition - m_targetScrollPosition) : 50;
    m_suggestionLayer->SetFrame(LKRect(width / 2 - 360, y, 720, 100));
    m_suggestionLayer->LayoutTree();
    // The bar is rebuilt on each call, but a product is reported and slid in only when it differs
    // from the one shown.
    if (plu != m_shownPlu) {
        ReportDriveThruSuggestiveSell(plu, suggestion.DriveThruAsset.MediaID, suggestion.ThumbnailAsset.MediaID,
                                      suggestion.CopyID, suggestion.RuleName);
        m_shownPlu = plu;
        AnimateBarIn();
    }
}

void COrderConfirmationList::AnimateSquareIn()
{
    m_squareShown = true;
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kSquareIn, 0.8f, this);
    if (!animation || !m_suggestionLayer) {
        return;
    }
    animation->AddTrack("SugSel_Square_x", m_suggestionLayer, "x", true);
    animation->AddTrack("SugSel_Square_opacity", m_suggestionLayer, "opacity", false);
    const float x0 = m_suggestionLayer->GetX();
    // The flag names the entry side and is flipped at the end, and AnimateSquareOut reads the
    // flipped value. So a square entering from the left leaves to the right, and the next one
    // enters from the right.
    m_suggestionLayer->SetProperty("x", m_squareFromLeft ? -kSquare : GetWidth());
    m_suggestionLayer->SetProperty("opacity", 0.0f);
    m_suggestionLayer->SetVisible(true);
    animation->AddFloatKeyframe("SugSel_Square_x", 100, x0, EaseLinear);
    animation->AddFloatKeyframe("SugSel_Square_opacity", 50, 1, EaseLinear);
    animation->AddFloatKeyframe("SugSel_Square_opacity", 100, 1, EaseLinear);
    m_squareFromLeft = !m_squareFromLeft;
}

void COrderConfirmationList::AnimateSquareOut()
{
    // Cleared first, so that the ShowSuggestion call in OnSquareOut builds the next offer instead
    // of sliding out again.
    m_squareShown = false;
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kSquareOut, 1.0f, this);
    if (!animation) {
        return;
    }
    // Set before the layer is checked, so that the next suggestion still has its trigger when
    // there is no layer to move.
    animation->SetFinishedCallback(this, &COrderConfirmationList::OnSquareOut);
    if (!m_suggestionLayer) {
        return;
    }
    animation->AddTrack("SugSel_Square_x", m_suggestionLayer, "x", true);
    animation->AddTrack("SugSel_Square_opacity", m_suggestionLayer, "opacity", false);
    const float exit = m_squareFromLeft ? -kSquare : GetWidth();
    m_suggestionLayer->SetProperty("opacity", 1.0f);
    m_suggestionLayer->SetVisible(true);
    // The square has faded by 0.4 of the one second and is outside by 0.8; both values are then
    // held until the end.
    animation->AddFloatKeyframe("SugSel_Square_x", 80, exit, EaseLinear);
    animation->AddFloatKeyframe("SugSel_Square_x", 100, exit, EaseLinear);
    animation->AddFloatKeyframe("SugSel_Square_opacity", 40, 0, EaseLinear);
    animation->AddFloatKeyframe("SugSel_Square_opacity", 100, 0, EaseLinear);
}

void COrderConfirmationList::OnSquareOut(CLKAnimation*)
{
    // The square is gone: whatever comes next is shown anew, the same product too.
    m_shownPlu.clear();
    // Uses the stored suggestion, which may have been replaced while the old square was leaving.
    ShowSuggestion(m_suggestion);
}

void COrderConfirmationList::AnimateBarIn()
{
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kBarIn, 0.8f, this);
    if (!animation || !m_suggestionLayer) {
        return;
    }
    animation->AddTrack("SugSel_Bar_y", m_suggestionLayer, "y", false);
    // The frame set by ShowSuggestion is the end of the slide, so it is read before the bar is
    // moved to -200, fully below the lower edge.
    const float y0 = m_suggestionLayer->GetY();
    m_suggestionLayer->SetProperty("y", -200.0f);
    m_suggestionLayer->SetVisible(true);
    animation->AddFloatKeyframe("SugSel_Bar_y", 100, y0, EaseLinear);
}

}  // namespace ExpDriveThru
