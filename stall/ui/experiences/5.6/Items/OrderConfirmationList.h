/*
 * Declares a scrolling order list that plugs into a shared list base: the base's virtual hooks are
 * overridden here to fix the wrap width, lay out the rows and choose how modifiers are treated.
 * Scrolling is held as row indexes, with the row shown first kept apart from the row being headed
 * for, and a highest first row beside them. The suggestion bar has its own state, separate from
 * the scroll position.
 */
#pragma once

#include "lumenkraft/render/LKClipOperation.h"
#include "stall/ui/experiences/OrderConfirmation/OrderConfirmationListBase.h"

struct CExperiencePlaylistItemSet;

namespace Exp56 {

using OrderConfirmation::COrderConfirmationModifierEntry;
using OrderConfirmation::COrderConfirmationRow;

// The 5.6 experience's order: rows placed from the top, scrolled by whole rows with the arrows, and a suggested-sell
// bar that slides in under the last row while there is room for it.
class COrderConfirmationList : public OrderConfirmation::CListBase {
public:
    COrderConfirmationList() = default;
    ~COrderConfirmationList() override;

    void CreateChildren() override;
    void Layout() override;
    void OnDetached() override;
    // Rows are layers of their own: the bracket keeps them inside the list's frame.
    bool ClipsSubtree() const override { return true; }
    void CollectRenderables(LKRenderList& list) override;

    void SetReceipt(const CReceipt* receipt);
    void SetSuggestion(const CExperiencePlaylistItemSet* suggestion);
    void Reset();
    void ScrollUp();
    void ScrollDown();
    void ScrollToTop();
    void HideSuggestedSell();
    void RefreshLanguage();
    void RefreshSuggestionLanguage(const CExperiencePlaylistItemSet* suggestion);

    int GetFirstRow() const { return m_firstRow; }
    int GetTargetFirstRow() const { return m_targetFirstRow; }
    int GetMaxFirstRow() const { return m_maxFirstRow; }
    // Room, open and ready are independent flags, and none of them implies that GetBar returns an
    // item.
    bool HasRoomForBar() const { return m_roomForBar; }
    CLKBaseItem* GetBar() const { return m_bar; }
    bool IsBarOpen() const { return m_barOpen; }
    bool IsBarReady() const { return m_barReady; }

private:
    // A constant, so text wraps at the same width whatever the list's own frame is.
    float GetWrapWidth() const override { return 960; }
    void LayoutRows() override;
    void SetRowLayerHeight(CLKBaseItem& layer, float height) override { layer.SetProperty("height", height); }
    bool MarksNewSectionLinesAdded() const override { return true; }
    bool CancelsBeforeModifierPopIn() const override { return true; }
    bool RemovesModifiersOfUnknownStatus() const override { return true; }
    // Jumps without animation: with m_firstRow 2 and m_targetFirstRow 5, both are 5 afterwards.
    // Nothing is clamped here, so the target must already lie within the scroll range.
    void TakeScrollTarget() override { m_firstRow = m_targetFirstRow; }
    void AfterRowsRebuilt() override;

    void UpdateMaxFirstRow();
    void ScrollTo(int row);
    void AnimateScroll();
    void UpdateArrows(bool up, bool down);
    void AnimateRowIn(CLKBaseItem* layer);
    void RetargetRowAnimation(CLKBaseItem* layer, float y);
    void PlaceRow(COrderConfirmationRow& row, float top, float width);

    void ShowSuggestedSell(const CExperiencePlaylistItemSet& suggestion);
    void FillSuggestedSell(const CExperiencePlaylistItemSet& suggestion);
    void AnimateSuggestedSellIn();
    void AnimateSuggestedSellToggle(bool open);
    void OnSuggestedSellShown(CLKAnimation* animation);
    void OnSuggestedSellClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnSuggestedSellToggled(CLKAnimation* animation);
    void StopBarAnimations();
    void SetBarLook(bool open);

    std::string m_suggestionCopyId;
    // Null until a bar is assigned, so check it before use.
    CLKBaseItem* m_bar = nullptr;
    bool m_barOpen = false;
    bool m_barReady = false;
    // Starts true, before anything has been measured.
    bool m_roomForBar = true;
    bool m_barClickConnected = false;
    bool m_targetWasNotLast = false;
    // All three start at 0, which leaves a new list on its first row with nowhere to scroll.
    int m_firstRow = 0;
    int m_targetFirstRow = 0;
    int m_maxFirstRow = 0;
    CLKClipOperation m_clipOpen;
    CLKClipOperation m_clipClose;
};

}  // namespace Exp56
