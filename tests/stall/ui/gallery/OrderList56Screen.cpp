// The 5.6 order confirmation list as its order control drives it: a refresh per receipt or suggestion, the
// scroll arrows, the language and a new order.
#include "gallery/OrderListsScreen.h"

#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"

namespace {

using Feed = gallery::OrderListFeed<Exp56::COrderConfirmationList>;

Feed& TheFeed()
{
    static Feed feed;
    return feed;
}

// The order control's arrow overlays, as the arrow buttons: shown and enabled, shown dimmed, or hidden.
void ShowArrow(CLKBaseItem& screen, const char* id, bool visible, bool enabled)
{
    CLKBaseItem* arrow = screen.FindItem(std::string("page.") + id);
    CLKBaseItem* face = arrow ? arrow->FindChild("face") : nullptr;
    if (face) {
        arrow->SetVisible(visible);
        face->SetProperty("color", std::string(enabled ? "#ff3d5a78" : "#ff26303a"));
    }
}

// The list's own controller binds these events to the order control's overlays when the screen is shown; the
// gallery's arrow buttons and message stand in for that control, so they are bound after it.
void Shown(CLKBaseItem& screen)
{
    Feed& feed = TheFeed();
    if (!feed.list) {
        return;
    }
    gallery::BindOrderMessage(*feed.list);
    const struct {
        const char* event;
        const char* arrow;
        bool visible;
        bool enabled;
    } arrows[] = { { "onShowUpArrow", "up", true, true },         { "onDisableUpArrow", "up", true, false },
                   { "onHideUpArrow", "up", false, false },       { "onShowDownArrow", "down", true, true },
                   { "onDisableDownArrow", "down", true, false }, { "onHideDownArrow", "down", false, false } };
    for (const auto& arrow : arrows) {
        feed.list->DeclareEvent(arrow.event);
        LKEventDelegate handler;
        handler.method = [&screen, arrow](CLKBaseItem*, const LKEventArgument&) {
            ShowArrow(screen, arrow.arrow, arrow.visible, arrow.enabled);
        };
        feed.list->SetEventHandler(arrow.event, handler);
    }
    // The list told its controller at the attach that both arrows are hidden: the buttons start so.
    ShowArrow(screen, "up", false, false);
    ShowArrow(screen, "down", false, false);
}

bool SetUp(CLKBaseItem& screen)
{
    Feed& feed = TheFeed();
    feed.list =
        dynamic_cast<Exp56::COrderConfirmationList*>(gallery::AddOrderList(screen, "5.6", LKRect(320, 60, 1320, 960)));
    if (!feed.list) {
        return false;
    }
    return feed.OnFeedTaps(screen) && gallery::OnTap(screen, "up", [&feed] { feed.list->ScrollUp(); }) &&
           gallery::OnTap(screen, "down", [&feed] { feed.list->ScrollDown(); }) &&
           gallery::OnTap(screen, "language", [&feed] {
               gallery::ToggleLanguage();
               feed.list->RefreshLanguage();
               feed.list->RefreshSuggestionLanguage(feed.suggestion.get());
           });
}

const bool kRegistered = gallery::RegisterGalleryScreen({ "OrderList56", {}, &SetUp, true, &Shown });

}  // namespace
