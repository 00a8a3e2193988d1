#pragma once

// The two order confirmation lists on gallery screens, fed as the order controls feed them: receipts built as
// the order driver builds them (stamped, every line Added at its position), a suggestion of the sample
// campaign's rules and the scroll and language broadcasts, one step per tap on the page's buttons. The retail
// mode holds the sample campaign's product descriptions (English and Spanish) and the lists' copy texts.

#include "gallery/GalleryScreen.h"

#include "data/volm4/Receipt.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gallery {

// The receipts the "next" button steps through, in order; the last one repeats.
std::vector<std::unique_ptr<CReceipt>> OrderListReceipts();
// The sample campaign's shake-with-a-burger rule.
CExperiencePlaylistItemSet OrderListSuggestion();
// Stacks the experience's package, fills the retail mode and creates the experience's "OrderConfirmationList"
// under the page at the frame, visible; null when something is missing.
CLKBaseItem* AddOrderList(CLKBaseItem& screen, const std::string& experience, const LKRect& frame);
// Sets the handler of a page button's "onPrimaryClick": it logs "Served <id>.onPrimaryClick step <n>" after
// running the action, n counting that button's taps.
bool OnTap(CLKBaseItem& screen, const char* id, std::function<void()> action);
// Switches the retail mode's language between "en" and "es".
void ToggleLanguage();
// Binds the list's "onShowOCMessage" and "onHideOCMessage" to its "OrderConfirmationMessage" child, as the order
// control's overlay shows and hides it.
void BindOrderMessage(CLKBaseItem& list);

// What a list is fed: the receipts "next" steps through, the one shown and the suggestion.
template <typename List>
struct OrderListFeed {
    List* list = nullptr;
    std::vector<std::unique_ptr<CReceipt>> receipts = OrderListReceipts();
    size_t next = 0;
    const CReceipt* shown = nullptr;
    std::unique_ptr<CExperiencePlaylistItemSet> suggestion;

    void Refresh()
    {
        list->SetReceipt(shown);
        list->SetSuggestion(suggestion.get());
    }

    // The page's "next", "suggest" and "reset" buttons, as the order control's receipt, suggestion and new order.
    bool OnFeedTaps(CLKBaseItem& screen)
    {
        return OnTap(screen, "next",
                     [this] {
                         shown = receipts[std::min(next++, receipts.size() - 1)].get();
                         Refresh();
                     }) &&
               OnTap(screen, "suggest",
                     [this] {
                         suggestion = std::make_unique<CExperiencePlaylistItemSet>(OrderListSuggestion());
                         Refresh();
                     }) &&
               OnTap(screen, "reset", [this] {
                   list->Reset();
                   // The next order's receipts are new ones, as the order driver makes them.
                   receipts = OrderListReceipts();
                   next = 0;
                   shown = nullptr;
                   suggestion.reset();
               });
    }
};

}  // namespace gallery
