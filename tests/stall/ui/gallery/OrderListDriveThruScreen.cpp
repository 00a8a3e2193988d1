// The DriveThru order confirmation list as its order control drives it: a refresh per receipt or suggestion,
// the language (which rebuilds the cells) and a new order.
#include "gallery/OrderListsScreen.h"

#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"

namespace {

using Feed = gallery::OrderListFeed<ExpDriveThru::COrderConfirmationList>;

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
    gallery::BindOrderMessage(*feed.list);
    return feed.OnFeedTaps(screen) && gallery::OnTap(screen, "language", [&feed] {
               gallery::ToggleLanguage();
               feed.list->RefreshCells();
           });
}

const bool kRegistered = gallery::RegisterGalleryScreen({ "OrderListDriveThru", {}, &SetUp, true });

}  // namespace
