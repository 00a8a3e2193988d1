// The DriveThru order confirmation list as its order control drives it: a refresh per receipt or suggestion,
// the language (which rebuilds the cells) and a new order.
#include "gallery/OrderListsScreen.h"

#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"

namespace {

struct Feed {
    ExpDriveThru::COrderConfirmationList* list = nullptr;
    std::vector<std::unique_ptr<CReceipt>> receipts = gallery::OrderListReceipts();
    size_t next = 0;
    const CReceipt* shown = nullptr;
    std::unique_ptr<CExperiencePlaylistItemSet> suggestion;

    void Refresh()
    {
        list->SetReceipt(shown);
        list->SetSuggestion(suggestion.get());
    }
};

Feed& TheFeed()
{
    static Feed feed;
    return feed;
}

bool SetUp(CLKBaseItem& screen)
{
    Feed& feed = TheFeed();
    feed.list = dynamic_cast<ExpDriveThru::COrderConfirmationList*>(
        gallery::AddOrderList(screen, "DriveThru", LKRect(480, 0, 1080, 1080)));
    if (!feed.list) {
        return false;
    }
    for (const char* event : { "onShowOCMessage", "onHideOCMessage" }) {
        feed.list->DeclareEvent(event);
        LKEventDelegate handler;
        const bool visible = event == std::string("onShowOCMessage");
        handler.method = [visible](CLKBaseItem* list, const LKEventArgument&) {
            if (CLKBaseItem* message = list->FindChild("OrderConfirmationMessage")) {
                message->SetVisible(visible);
            }
        };
        feed.list->SetEventHandler(event, handler);
    }
    return gallery::OnTap(screen, "next",
                          [&feed] {
                              feed.shown = feed.receipts[std::min(feed.next++, feed.receipts.size() - 1)].get();
                              feed.Refresh();
                          }) &&
           gallery::OnTap(screen, "suggest",
                          [&feed] {
                              feed.suggestion =
                                  std::make_unique<CExperiencePlaylistItemSet>(gallery::OrderListSuggestion());
                              feed.Refresh();
                          }) &&
           gallery::OnTap(screen, "language",
                          [&feed] {
                              gallery::ToggleLanguage();
                              feed.list->RefreshCells();
                          }) &&
           gallery::OnTap(screen, "reset", [&feed] {
               feed.list->Reset();
               // The next order's receipts are new ones, as the order driver makes them.
               feed.receipts = gallery::OrderListReceipts();
               feed.next = 0;
               feed.shown = nullptr;
               feed.suggestion.reset();
           });
}

const bool kRegistered = gallery::RegisterGalleryScreen({ "OrderListDriveThru", {}, &SetUp, true });

}  // namespace
