/*
 * Runs the two steps of choosing a tip: a menu of cards and a confirmation showing order, tip and
 * total. Both controls build their item tree once, connect handlers to items found by path, and
 * fill in texts and visibility flags on Refresh. Neither keeps an amount of its own: Refresh reads
 * the amounts from the TipScreen they were given, and a click hands the choice back to that
 * screen. Build has to run before clicks can work, since the handlers are connected there.
 */
#include "stall/ui/experiences/5.6/Controls/TipControls.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "stall/ui/experiences/5.6/Screens/TipScreen.h"

namespace Exp56 {

namespace {

constexpr const char* kTipControlsCategory = "Tip Screen";

}  // namespace

TipMenuControl::TipMenuControl(TipScreen* screen)
    : CItemTreeControl("TipMenu", kTipControlsCategory)
    , m_screen(screen)
{}

CExperienceDriver_56* TipMenuControl::Driver() const { return m_screen->GetDriver(); }

void TipMenuControl::Build()
{
    // An existing item ends the build here, so a second call neither makes another tree nor
    // connects the handlers twice.
    if (GetItem() || !CreateItem()) {
        return;
    }
    using Handler = void (TipMenuControl::*)(CLKBaseItem*, const LKEventArgument&);
    // down and up may be null for an area without a pressed look. click must be set, as the loop
    // below connects it without a check.
    struct Handlers {
        const char* path;
        Handler down;
        Handler up;
        Handler click;
    };
    // The disabled variants of the $2 and not today cards share the click handler of the normal
    // ones, so a click gives the same tip on either variant.
    static const Handlers kHandlers[] = {
        { "base.card_keep_the_change.mouse", &TipMenuControl::OnKeepChangeDown, &TipMenuControl::OnKeepChangeUp,
          &TipMenuControl::OnKeepChangeClick },
        { "base.card_one_dollar_tip.mouse", &TipMenuControl::OnOneDollarDown, &TipMenuControl::OnOneDollarUp,
          &TipMenuControl::OnOneDollarClick },
        { "base.card_two_dollar_tip.mouse", &TipMenuControl::OnTwoDollarsDown, &TipMenuControl::OnTwoDollarsUp,
          &TipMenuControl::OnTwoDollarsClick },
        { "base.card_two_dollar_tip_disabled.mouse", nullptr, nullptr, &TipMenuControl::OnTwoDollarsClick },
        { "base.card_not_today.mouse", nullptr, &TipMenuControl::OnNotTodayUp, &TipMenuControl::OnNotTodayClick },
        { "base.card_not_today_disabled.mouse", nullptr, nullptr, &TipMenuControl::OnNotTodayClick },
    };
    for (const Handlers& handlers : kHandlers) {
        CLKBaseItem* area = Find(handlers.path);
        // A path that the tree lacks is passed over, so the remaining cards still get their
        // handlers.
        if (!area) {
            continue;
        }
        if (handlers.down) {
            area->SetEventHandler("onPrimaryDown", this, handlers.down);
        }
        if (handlers.up) {
            area->SetEventHandler("onPrimaryUp", this, handlers.up);
        }
        area->SetEventHandler("onPrimaryClick", this, handlers.click);
    }
}

void TipMenuControl::Refresh()
{
    // The amount goes into its copy variable before the texts are fetched, so a text that uses
    // AmountDue gets the present sum.
    SetCopyVariable("AmountDue", m_screen->GetAmountDue());
    SetText("banner-text", Copy("TippingMode_TipMenuTitle"));
    Copy("TippingMode_TipMenuSubtitle1");
    Copy("TippingMode_TipMenuSubtitle2");
    for (const char* flag :
         { "banner-text-visible", "subtitle-text-1-visible", "main-text-visible", "left-card-visible",
           "center-card-visible", "right-card-visible", "card-bottom-visible" }) {
        Set(flag, true);
    }
}

// Swaps a card's picture and, when layOut is true, sets both content offsets and lays the tree out
// again. With layOut false the offset is ignored, so callers passing 0 and false leave the offsets
// as they are. The two offset properties are the same ones whichever card is named.
void TipMenuControl::SetLook(const char* property, const char* image, int offset, bool layOut)
{
    SetText(property, image);
    if (layOut) {
        Set("new-content-offset-left", offset);
        Set("new-content-offset-bottom", offset);
        LayOut();
    }
}

void TipMenuControl::OnKeepChangeDown(CLKBaseItem*, const LKEventArgument&)
{
    SetLook("left-card-image", "payment_menu_cash_pressed.png", 0, false);
}

void TipMenuControl::OnKeepChangeUp(CLKBaseItem*, const LKEventArgument&)
{
    SetLook("left-card-image", "TippingCardKeepChange.png", 0, false);
}

void TipMenuControl::OnKeepChangeClick(CLKBaseItem*, const LKEventArgument&)
{
    // The screen is asked for this tip at the moment of the click, unlike the fixed 100, 200 and 0
    // of the other cards.
    m_screen->SelectTip(m_screen->KeepTheChangeTip());
}

void TipMenuControl::OnOneDollarDown(CLKBaseItem*, const LKEventArgument&)
{
    SetLook("center-card-image", "payment_menu_card_pressed.png", 0, false);
}

void TipMenuControl::OnOneDollarUp(CLKBaseItem*, const LKEventArgument&)
{
    SetLook("center-card-image", "TippingCard1.png", 0, false);
}

// Tips are counted in cents, so the $1 card is 100 and the $2 card is 200.
void TipMenuControl::OnOneDollarClick(CLKBaseItem*, const LKEventArgument&) { m_screen->SelectTip(100); }

void TipMenuControl::OnTwoDollarsDown(CLKBaseItem*, const LKEventArgument&)
{
    // The press sets both offsets to 20. OnTwoDollarsUp has to set them back to 0, or the shift
    // would stay after the release.
    SetLook("right-card-image", "payment_menu_app_pressed.png", 20, true);
}

void TipMenuControl::OnTwoDollarsUp(CLKBaseItem*, const LKEventArgument&)
{
    SetLook("right-card-image", "TippingCard2.png", 0, true);
}

void TipMenuControl::OnTwoDollarsClick(CLKBaseItem*, const LKEventArgument&) { m_screen->SelectTip(200); }

void TipMenuControl::OnNotTodayUp(CLKBaseItem*, const LKEventArgument&)
{
    SetLook("bottom-card-image", "TippingCardNotToday.png", 0, true);
}

// Declining goes through SelectTip like the other cards, as a tip of 0.
void TipMenuControl::OnNotTodayClick(CLKBaseItem*, const LKEventArgument&) { m_screen->SelectTip(0); }

TipConfirmationControl::TipConfirmationControl(TipScreen* screen)
    : CItemTreeControl("TipConfirmation", kTipControlsCategory)
    , m_screen(screen)
{}

CExperienceDriver_56* TipConfirmationControl::Driver() const { return m_screen->GetDriver(); }

void TipConfirmationControl::Build()
{
    if (GetItem() || !CreateItem()) {
        return;
    }
    // A missing confirm or back item leaves that one button without a handler; the other is still
    // connected.
    if (CLKBaseItem* confirm = Find(m_confirmPath)) {
        confirm->SetEventHandler("onClicked", this, &TipConfirmationControl::OnConfirmClicked);
    }
    if (CLKBaseItem* back = Find(m_backPath)) {
        back->SetEventHandler("onClicked", this, &TipConfirmationControl::OnBackClicked);
    }
}

void TipConfirmationControl::Refresh()
{
    // All three variables are set before the loop below fetches its texts, so the amounts they
    // carry belong to the same tip.
    SetCopyVariable("TipConfirmationTotalAmount", m_screen->TotalWithTip());
    SetCopyVariable("TipConfirmationTipAmount", m_screen->GetTip());
    SetCopyVariable("TipConfirmationOrderAmount", m_screen->GetAmountDue());
    struct Text {
        const char* property;
        const char* key;
    };
    // Pairs a property of the item tree with the key of the copy text it shows.
    static const Text kTexts[] = {
        { "order_amount", "TippingMode_TipConfirmationOrderAmount" },
        { "tip_amount", "TippingMode_TipConfirmationTipAmount" },
        { "total_amount", "TippingMode_TipConfirmationTotalAmount" },
        { "confirm_title", "TippingMode_TipConfirmationConfirmTitle" },
        { "back-to-tip-selection-button-text", "TippingMode_TipConfirmationBackButton" },
        { "tip-selection-confirm-button-text", "TippingMode_TipConfirmationConfirmButton" },
        { "tip_label", "TippingMode_TipConfirmationTipLabel" },
        { "order_label", "TippingMode_TipConfirmationOrderLabel" },
        { "total_label", "TippingMode_TipConfirmationTotalLabel" },
        { "banner-text", "TippingMode_TipConfirmationTitle" },
    };
    for (const Text& text : kTexts) {
        SetText(text.property, Copy(text.key));
    }
    SetText("side-image", "payment_mode_card_side.png");
    for (const char* flag : { "banner-text-visible", "side-image-visible", "back-to-tip-selection-visible" }) {
        Set(flag, true);
    }
}

void TipConfirmationControl::OnConfirmClicked(CLKBaseItem*, const LKEventArgument&) { m_screen->ConfirmTip(); }

void TipConfirmationControl::OnBackClicked(CLKBaseItem*, const LKEventArgument&) { m_screen->BackToTipSelection(); }

}  // namespace Exp56
