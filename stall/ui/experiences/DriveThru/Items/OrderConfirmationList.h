/*
 * Supplies the DriveThru choices for the shared order list, which compares receipts, builds the
 * rows and runs the animations. The base calls the overridden hooks while it wraps text, sizes
 * rows and rebuilds modifier labels, so their answers decide what a refresh does. The scroll state
 * kept here meets the base's animated offset in TakeScrollTarget.
 */
#pragma once

#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/experiences/OrderConfirmation/OrderConfirmationListBase.h"

namespace ExpDriveThru {

using OrderConfirmation::COrderConfirmationModifierEntry;
using OrderConfirmation::COrderConfirmationRow;

// The DriveThru experience's order: a title above the rows, always moved to its end after a change, rows that
// drop in while all fit and rise otherwise, and the suggestion as a large square or, short of room, a bar.
class COrderConfirmationList : public OrderConfirmation::CListBase {
public:
    COrderConfirmationList() = default;
    ~COrderConfirmationList() override;

    void CreateChildren() override;
    void Layout() override;
    void OnDetached() override;

    void SetReceipt(const CReceipt* receipt);
    void SetSuggestion(const CExperiencePlaylistItemSet* suggestion);
    void Reset();
    void HideSuggestion();
    float GetScrollPosition() const { return m_scrollPosition; }

    CLKBaseItem* GetOrderTitle() const { return m_orderTitle; }
    CLKBaseItem* GetSuggestionLayer() const { return m_suggestionLayer; }
    float GetMaxScroll() const { return m_maxScroll; }
    float GetRowsBottom() const { return m_rowsBottom; }
    bool IsSquareShown() const { return m_squareShown; }

private:
    // WrapText takes the smaller of this and the column left of the price: a column of 690 wraps
    // at 690, one of 900 at 700.
    float GetWrapWidth() const override { return 700; }
    void LayoutRows() override;
    void SetRowLayerHeight(CLKBaseItem& layer, float height) override
    {
        layer.SetSize(LKPoint(layer.GetWidth(), height));
    }
    bool MarksNewSectionLinesAdded() const override { return false; }
    bool CancelsBeforeModifierPopIn() const override { return false; }
    // This only skips the early deletion; BuildModifiers still deletes every old label it did not
    // place.
    bool RemovesModifiersOfUnknownStatus() const override { return false; }
    // The base calls this when a scroll ends, before it sets the animated offset back to 0, so the
    // layout that follows starts from the new position.
    void TakeScrollTarget() override { m_scrollPosition = m_targetScrollPosition; }

    void CreateOrderTitle();
    void StopAllAnimations();
    bool HasRoomFor(float height) const;
    void ScrollTo(float position);
    void AnimateScroll(float position);
    void AnimateRowIn(CLKBaseItem* layer);
    void RetargetRowAnimation(CLKBaseItem* layer, float y);
    void ShowSuggestion(const CExperiencePlaylistItemSet& suggestion);
    void AnimateSquareIn();
    void AnimateSquareOut();
    void OnSquareOut(CLKAnimation* animation);
    void AnimateBarIn();

    CLKBaseItem* m_orderTitle = nullptr;
    CExperiencePlaylistItemSet m_suggestion;
    std::string m_shownPlu;
    CLKBaseItem* m_suggestionLayer = nullptr;
    bool m_squareFromLeft = true;
    bool m_squareShown = false;
    bool m_squareMode = false;
    float m_scrollPosition = 0;
    float m_targetScrollPosition = 0;
    float m_maxScroll = 0;
    float m_rowsBottom = 0;
};

}  // namespace ExpDriveThru
