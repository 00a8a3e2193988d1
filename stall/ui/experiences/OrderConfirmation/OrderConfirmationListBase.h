#pragma once

#include "data/volm4/Receipt.h"
#include "lumenkraft/controllers/LKScrollableItem.h"
#include "lumenkraft/core/LKColor.h"

#include <cstdint>
#include <string>
#include <vector>

class CLKAnimation;
class CRetailUIMode;

// What both experiences' order confirmation lists share: the receipt comparison, the item, title and total rows,
// the modifier labels and their pop-in, the scroll animation. Each experience's list places the rows, picks where it
// scrolls and shows suggestions.
namespace OrderConfirmation {

// The receipt's line statuses, as the order driver writes them.
using ReceiptLineStatus = ReceiptLine::Status;
using ReceiptLine::Added;
using ReceiptLine::ModifiersChanged;
using ReceiptLine::Moved;
using ReceiptLine::PriceChanged;
using ReceiptLine::QuantityChanged;
using ReceiptLine::Removed;
using ReceiptLine::Unchanged;

enum OrderConfirmationRowKind { Item = 0, SubticketTitle = 1, SubticketTotal = 2 };

struct COrderConfirmationModifierEntry {
    CLKBaseItem* item = nullptr;
    CReceiptModifier modifier;
    float x = 0;
    float height = 0;
    float width = 0;
};

struct COrderConfirmationRow {
    CLKBaseItem* layer = nullptr;
    OrderConfirmationRowKind kind = Item;
    float offset = 0;
    float height = 0;
    bool appearPending = false;
    CReceiptItem item;
    std::vector<COrderConfirmationModifierEntry> modifierEntries;
    std::vector<COrderConfirmationModifierEntry> newEntries;
    std::vector<CLKBaseItem*> modifierLines;
};

// A sub-ticket as the list keeps it: its lines can be rewritten in place while they are compared.
struct Section {
    std::vector<CReceiptItem> items;
    std::string tax;
    std::string total;
};

// The "Retail" UI mode of the running stall, or null.
CRetailUIMode* FindRetailUIMode();

class CListBase : public Core::CLKScrollableItem {
public:
    CListBase();
    ~CListBase() override;

    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;
    // The bar moves nothing: the list scrolls by its own operations.
    void SetScrollPosition(float) override {}

    void RefreshCells();
    void RefreshCellsIfPending();

    const std::vector<COrderConfirmationRow>& GetRows() const { return m_rows; }
    int GetRowCounter() const { return m_rowCounter; }
    float GetAnimOffset() const { return m_animOffset; }
    void SetAnimOffset(float offset);
    void SetBorderThickness(float thickness);
    // The appear or pop-in animation of a row layer or modifier label while it runs, else null.
    CLKAnimation* FindAnimationOf(const CLKBaseItem* item) const;
    // A row's appear animation ended: the row takes its place.
    void OnRowAnimationFinished(CLKAnimation* animation);

protected:
    void CreateListChildren(float messageWidth, float messageHeight, const char* messageCopyId);
    // Whether the receipt is one not shown yet; takes its sections when it is.
    bool TakeReceipt(const CReceipt* receipt);
    void SetRefreshPending() { m_refreshPending = true; }
    // The next refresh brings its receipt anew, the one held before too.
    void ForgetReceipt();
    bool HasVisibleRow() const;
    int CountVisibleRows() const;

    // What differs between the experiences.
    virtual float GetWrapWidth() const = 0;
    virtual void LayoutRows() = 0;
    virtual void SetRowLayerHeight(CLKBaseItem& layer, float height) = 0;
    // True for the list that marks every line of a new sub-ticket Added.
    virtual bool MarksNewSectionLinesAdded() const = 0;
    // True for the list that cancels a new modifier label's animation of the same id before its pop-in.
    virtual bool CancelsBeforeModifierPopIn() const = 0;
    // True for the list that deletes a modifier label of a status it does not know; the other leaves it alone.
    virtual bool RemovesModifiersOfUnknownStatus() const = 0;
    virtual void AfterRowsRebuilt() {}
    // A scroll ended: the list stands at its target.
    virtual void TakeScrollTarget() = 0;

    // Every list scrolls under this name, as its own animation: another list's scroll neither ends nor replaces it.
    static constexpr const char* kScrollAnimation = "OC List";
    // Stops a running scroll, the rows staying where it had them.
    void HoldScroll();
    // Moves the rows by distance from where they are held.
    void StartScroll(float seconds, float distance);
    bool IsScrolling() const;
    // Ends a running scroll at its end, unheard: for a list that goes.
    void StopScroll();
    void OnScrollFinished(CLKAnimation* animation);

    // Row and modifier animations. Names are of this list and this run only: ids repeat between rows and between
    // lists, and an animation started under a running one's name ends that one where it stands.
    CLKAnimation* StartRowAnimation(CLKBaseItem* layer, float duration);
    CLKAnimation* FindRowAnimation(const CLKBaseItem* layer) const;
    void AnimateModifierIn(CLKBaseItem* modifier);
    void OnModifierAnimationFinished(CLKAnimation* animation);
    void CancelRowAnimation(CLKBaseItem* layer);
    void CancelModifierAnimation(CLKBaseItem* modifier);
    void CancelAllRowAnimations();
    void CancelAllModifierAnimations();
    bool IsAnimatingRow(const CLKBaseItem* layer) const;

    // Deletes every row layer: the start of a reset.
    void DeleteAllRows();
    void RefreshRowsLanguage();
    // The empty list's message in the current language.
    void RefreshMessageLanguage();

    // Content texts of the retail mode ("" without it).
    std::string CopyText(const std::string& copyId) const;
    std::string PictureSource(const std::string& path) const;
    // A campaign's media are named as the campaign lies, not from the experience's package.
    static std::string MediaSource(const std::string& path);

    void BuildSection(size_t s, float& y);
    void CompareSection(size_t s);
    void RemoveSection(size_t s);
    void AddTitleRow(size_t s, float& y);
    void AddTotalRow(size_t s, float& y);
    void AddItemRow(const CReceiptItem& item, float& y);
    void KeepItemRow(const CReceiptItem& item, float& y, size_t s);
    void RebuildItemRow(CReceiptItem& item, float& y, size_t s, bool moved);
    void RemoveItemRow(const CReceiptItem& item, size_t s);
    COrderConfirmationRow* FindOldRow(const CReceiptItem& item, size_t s);
    void DeleteNthLayer(OrderConfirmationRowKind kind, size_t n);

    void SetItemContent(COrderConfirmationRow& row, const CReceiptItem& item, int modifierLines);
    int BuildModifiers(const CReceiptItem& item, COrderConfirmationRow& row);
    std::string WrapText(const std::string& text, float column);
    std::string CutWithEllipsis(std::string line, float widest);
    float TextColumnWidth(const CLKBaseItem& content);
    float MeasureItemText(const std::string& text);
    float MeasureModifierText(CLKBaseItem& modifier);
    void SetModifierText(CLKBaseItem& modifier, const CReceiptModifier& data);
    CLKBaseItem* AddModifierRow(int n, COrderConfirmationRow& row);
    void PlaceModifier(CLKBaseItem* modifier, const CReceiptModifier& data, float width, COrderConfirmationRow& row,
                       CLKBaseItem*& line, int& lines, float& x);
    std::string LineText(const std::string& plu, const std::string& description) const;

    bool m_holdsReceipt = false;
    uint64_t m_receiptNumber = 0;
    bool m_refreshPending = false;
    struct Animating {
        CLKBaseItem* item = nullptr;
        std::string name;
    };
    std::string NewAnimationName(const CLKBaseItem& item);

    std::vector<Animating> m_animatingModifiers;
    std::vector<Animating> m_animatingRows;
    unsigned m_listNumber = 0;
    // Kept to read the message again when the customer changes the language.
    std::string m_messageCopyId;
    unsigned m_animationCount = 0;
    int m_rowCounter = 0;
    std::vector<Section> m_shownSections;
    std::vector<Section> m_latestSections;
    float m_animOffset = 0;
    float m_verticalSpacing = 0;
    float m_topSpacing = 0;
    LKColor m_borderColor;
    float m_borderThickness = 0;
    std::vector<COrderConfirmationRow> m_rowsBeingBuilt;
    std::vector<COrderConfirmationRow> m_rows;
};

}  // namespace OrderConfirmation
