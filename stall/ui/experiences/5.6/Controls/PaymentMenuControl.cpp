/*
 * Drives the payment menu with its cash, card and app cards. Refresh reads the amounts and enabled
 * payment ways from the screen, chooses a layout and applies it to the item's properties. Show
 * then relies on that layout to decide whether the cards bounce in and whether the "new" badge
 * pulses, so Refresh has to come first for these to match the order. Presses swap card images, and
 * clicks are passed to the screen. The pulse restarts itself from its finished callback until
 * StopAnimations sets the flag that ends the chain.
 */
#include "stall/ui/experiences/5.6/Controls/PaymentMenuControl.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/controllers/CubicBezierEasing.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"
#include "stall/ui/modes/RetailUIMode.h"

namespace Exp56 {

namespace {

constexpr const char* kPaymentMenuCategory = "Payment Menu";
// Both animations are created without an owner, so these names alone identify them and must not be
// used for another ownerless animation.
constexpr const char* kEntry = "PaymentMenuEntry";
constexpr const char* kPulse = "PaymentMenuNewPulse";
constexpr const char* kUnavailable = "payment_menu_app_unavailable.png";
constexpr const char* kUnavailablePressed = "payment_menu_app_unavailable_pressed.png";

bool HasImage(const char* name) { return GetPackageManager().GetImage(name).image != nullptr; }

// One card's rise: where it holds below the screen, and the percents of its bounce.
struct CardRise {
    const char* path;
    const char* key;
    float hold;
    // Percents of the whole entry, ascending and all above the hold.
    float ends[4];
};

// Over the 2.25-second entry the left card waits until 33.33 %, or 0.75 s, and settles at 77.77 %,
// or 1.75 s. Each next card runs 11.11 %, or 0.25 s, later. The order matters: PlayEntry takes
// element 2 as the right card.
constexpr CardRise kCardRises[] = {
    { "base.card_left", "card_left_y", 33.33f, { 59.99667f, 66.66333f, 73.33f, 77.77444f } },
    { "base.card_center", "card_center_y", 44.44f, { 71.10667f, 77.77333f, 84.44f, 88.88445f } },
    { "base.card_right", "card_right_y", 55.55f, { 82.21667f, 88.88333f, 95.55f, 99.99445f } },
};
// Offsets from the resting place, one for each of the four percents: a card that rests at y 200
// passes 235, 185 and 210, then stops at 200. The last must stay 0 or the card would settle out of
// place.
constexpr float kBounce[] = { 35, -15, 10, 0 };

void AddRise(CLKAnimation& animation, CLKBaseItem* item, const char* key, float start, float hold, const float* ends)
{
    // The resting place has to be read before the next line moves the item, or the bounce would
    // centre on the hidden position.
    const float y0 = item->GetY();
    item->SetProperty<float>("y", start);
    animation.AddTrack(key, item, "y", false);
    animation.AddWait(key, hold);
    for (int i = 0; i < 4; ++i) {
        animation.AddFloatKeyframe(key, ends[i], y0 + kBounce[i], &EaseBezierOutCubic);
    }
}

}  // namespace

CPaymentMenuControl::CPaymentMenuControl(CPaymentScreen* screen)
    : CItemTreeControl("PaymentMenu", kPaymentMenuCategory)
    , m_screen(screen)
{}

CPaymentMenuControl::~CPaymentMenuControl()
{
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    if (CLKAnimation* pulse = animations.FindAnimation(kPulse)) {
        // The pulse is held by the animation manager and can still be running here. Its callback
        // points at this object, so it is cleared before the object goes away.
        pulse->SetFinishedCallback(LKAnimationFinishedDelegate());
    }
}

// The screen is used without a null check here and in the other methods, so it must exist and
// outlive this control. The driver it returns may be null, and callers check that.
CExperienceDriver_56* CPaymentMenuControl::Driver() const { return m_screen->GetDriver(); }

void CPaymentMenuControl::Build()
{
    // An existing tree makes a second call do nothing, so the handlers are attached once.
    if (GetItem() || !CreateItem()) {
        return;
    }
    struct Handlers {
        const char* path;
        void (CPaymentMenuControl::*down)(CLKBaseItem*, const LKEventArgument&);
        void (CPaymentMenuControl::*up)(CLKBaseItem*, const LKEventArgument&);
        void (CPaymentMenuControl::*click)(CLKBaseItem*, const LKEventArgument&);
    };
    static const Handlers kHandlers[] = {
        { "base.card_left.mouse", &CPaymentMenuControl::OnCashDown, &CPaymentMenuControl::OnCashUp,
          &CPaymentMenuControl::OnCashClick },
        { "base.card_center.mouse", &CPaymentMenuControl::OnCardDown, &CPaymentMenuControl::OnCardUp,
          &CPaymentMenuControl::OnCardClick },
        { "base.card_right.mouse", &CPaymentMenuControl::OnAppDown, &CPaymentMenuControl::OnAppUp,
          &CPaymentMenuControl::OnAppClick },
        { "base.card_right_disabled.mouse", nullptr, nullptr, &CPaymentMenuControl::OnAppClick },
    };
    for (const Handlers& handlers : kHandlers) {
        CLKBaseItem* area = Find(handlers.path);
        if (!area) {
            continue;
        }
        // The down pointer decides for both down and up, so a table entry must supply both or
        // neither. The disabled card supplies neither: it shows no pressed look but still takes
        // clicks.
        if (handlers.down) {
            area->SetEventHandler("onPrimaryDown", this, handlers.down);
            area->SetEventHandler("onPrimaryUp", this, handlers.up);
        }
        area->SetEventHandler("onPrimaryClick", this, handlers.click);
    }
}

void CPaymentMenuControl::Show()
{
    CItemTreeControl::Show();
    if (!GetItem()) {
        return;
    }
    // The menu enters with the screen; a later switch back to it from the payment mode shows it in place.
    if (m_cardLayout != PaymentMenuLayout::MainTextOnly && !m_screen->IsShowing()) {
        PlayEntry();
    }
    // Unlike the entry, the pulse starts at every showing with this layout, because Hide has
    // removed it.
    if (m_cardLayout == PaymentMenuLayout::AppAvailable) {
        StartNewPulse();
    }
}

void CPaymentMenuControl::Hide()
{
    StopAnimations();
    CItemTreeControl::Hide();
}

void CPaymentMenuControl::Refresh()
{
    const bool split = m_screen->IsOrderSplit();
    // The amounts are stored before any text is fetched below, so that texts naming these
    // variables can show the present values.
    SetCopyVariable("Total", m_screen->GetTotal());
    SetCopyVariable("AmountDue", m_screen->GetAmountDue());
    SetCopyVariable("AmountRefunded", m_screen->GetVoidAmount());
    // One cent is enough to choose the refund wording.
    const bool refund = m_screen->GetVoidAmount() >= 1;
    // A split order is tested first, so it shows only the main text even when an amount is still
    // due.
    if (split) {
        SetText("main-text", Copy("PaymentMenu_MainTextSplitTicket"));
        m_cardLayout = PaymentMenuLayout::MainTextOnly;
    } else if (m_screen->GetAmountDue() > 0) {
        SetText("banner-text", Copy(refund ? "PaymentMenu_BannerTextWithRefund" : "PaymentMenu_BannerText"));
        CRetailUIMode* mode = Driver() ? Driver()->GetUIMode() : nullptr;
        // With 1250 cents due and neither payment way enabled, the result is LearnMore whatever
        // the connection. With one of them enabled, a connected mode gives AppAvailable, and a
        // missing or unconnected mode gives AppUnavailable.
        if (!m_screen->IsValkoPayEnabled() && !m_screen->IsMobileEnabled()) {
            m_cardLayout = PaymentMenuLayout::LearnMore;
        } else if (mode && mode->IsBffConnected()) {
            m_cardLayout = PaymentMenuLayout::AppAvailable;
        } else {
            m_cardLayout = PaymentMenuLayout::AppUnavailable;
        }
    } else {
        SetText("main-text", Copy(refund ? "PaymentMenu_MainTextWithRefund" : "PaymentMenu_MainText"));
        m_cardLayout = PaymentMenuLayout::MainTextOnly;
    }
    ApplyLayout();
}

void CPaymentMenuControl::ApplyLayout()
{
    // Everything is switched off first so that nothing from the previous layout stays visible. The
    // flags a layout needs are then switched on again; the mobile code is not among them.
    for (const char* flag : { "banner-text-visible", "main-text-visible", "left-card-visible", "center-card-visible",
                              "right-card-visible", "new-content-visible", "mobile-code-visible" }) {
        Set(flag, false);
    }
    if (m_cardLayout == PaymentMenuLayout::MainTextOnly) {
        Set("main-text-visible", true);
        return;
    }
    for (const char* flag :
         { "banner-text-visible", "left-card-visible", "center-card-visible", "right-card-visible" }) {
        Set(flag, true);
    }
    if (m_cardLayout == PaymentMenuLayout::LearnMore) {
        SetText("right-card-image", "payment_menu_app_learn_more.png");
    } else if (m_cardLayout == PaymentMenuLayout::AppAvailable) {
        SetText("right-card-image", "payment_menu_app.png");
        Set("new-content-visible", true);
    } else {
        // The unavailable picture is optional in the package; without it the card shows the normal
        // app picture.
        SetText("right-card-image", HasImage(kUnavailable) ? kUnavailable : "payment_menu_app.png");
    }
}

// Makes the same choice of picture as ApplyLayout, so releasing the card brings back the one shown
// before the press. An unavailable picture missing from the package falls through to the app
// picture. The offset moves the badge along with the card: 20 while pressed, 0 when released.
void CPaymentMenuControl::SetRightCard(const char* learnMore, const char* unavailable, const char* app, int offset)
{
    if (m_cardLayout == PaymentMenuLayout::LearnMore) {
        SetText("right-card-image", learnMore);
    } else if (m_cardLayout == PaymentMenuLayout::AppUnavailable && HasImage(unavailable)) {
        SetText("right-card-image", unavailable);
    } else {
        SetText("right-card-image", app);
    }
    Set("new-content-offset-left", offset);
    Set("new-content-offset-bottom", offset);
    LayOut();
}

void CPaymentMenuControl::PlayEntry()
{
    CLKBaseItem* badge = Find("base.card_right_new");
    const float badgeHalf = badge ? badge->GetHeight() / 2 : 0;
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kEntry, 2.25f);
    if (CLKBaseItem* banner = Find("base.top_banner")) {
        // The banner's own place is kept before it is moved to 1080; it returns there at 44.44 %
        // of the entry, which is 1 second.
        const float y0 = banner->GetY();
        banner->SetProperty<float>("y", 1080);
        animation->AddTrack("banner_y", banner, "y", false);
        animation->AddFloatKeyframe("banner_y", 44.44f, y0, &EaseBezierStandard);
    }
    for (const CardRise& rise : kCardRises) {
        CLKBaseItem* card = Find(rise.path);
        if (!card) {
            continue;
        }
        const float y0 = card->GetY();
        // Half the badge's height is added to the distance so that the badge has room too: a card
        // 400 high with a badge 80 high starts at -440.
        const float below = -card->GetHeight() - badgeHalf;
        // Compares addresses, not text. This works because the loop refers to the elements of
        // kCardRises themselves; looping over copies built from other strings would break it.
        if (badge && rise.key == kCardRises[2].key) {
            // The badge rides on the right card: it starts as far below its place as the card does.
            AddRise(*animation, badge, "card_right_new_y", badge->GetY() - (y0 - below), rise.hold, rise.ends);
        }
        AddRise(*animation, card, rise.key, below, rise.hold, rise.ends);
    }
}

void CPaymentMenuControl::StartNewPulse()
{
    // Cleared before the animation is made, so that its finished callback will start the next
    // round.
    m_pulseStopped = false;
    CLKBaseItem* ring = Find("base.card_right_new.content.ring");
    if (!ring) {
        return;
    }
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kPulse, 1.25f);
    animation->SetFinishedCallback(this, &CPaymentMenuControl::OnPulseFinished);
    // The ring starts at half size with an offset of 50, and the offset shrinks to 0 as the scale
    // reaches 1. The two belong together: changing one alone would shift the ring while it grows.
    ring->SetProperty<float>("y", 50);
    ring->SetProperty<float>("x", 50);
    ring->SetProperty<float>("opacity", 0);
    ring->SetVisible(true);
    ring->SetProperty<float>("scale-width", 0.5f);
    ring->SetProperty<float>("scale-height", 0.5f);
    struct Track {
        const char* key;
        const char* property;
        float target;
    };
    static const Track kTracks[] = {
        { "card_right_pulse_y", "y", 0 },
        { "card_right_pulse_x", "x", 0 },
        { "card_right_pulse_opacity", "opacity", 0 },
        { "card_right_pulse_scale_x", "scale-width", 1 },
        { "card_right_pulse_scale_y", "scale-height", 1 },
    };
    for (const Track& track : kTracks) {
        animation->AddTrack(track.key, ring, track.property, false);
    }
    // Adds a peak to the opacity track, whose start and end are both 0: the ring is fully visible
    // at 50 %, or 0.625 s, and gone at 1.25 s. It is added before the closing keyframe so that the
    // percents ascend.
    animation->AddFloatKeyframe("card_right_pulse_opacity", 50, 1, &EaseBezierOut);
    for (const Track& track : kTracks) {
        animation->AddFloatKeyframe(track.key, 100, track.target, &EaseBezierOut);
    }
}

void CPaymentMenuControl::OnPulseFinished(CLKAnimation*)
{
    // Each round is a new animation. The flag keeps a callback that arrives after StopAnimations
    // from starting another.
    if (!m_pulseStopped) {
        StartNewPulse();
    }
}

void CPaymentMenuControl::StopAnimations()
{
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    animations.RemoveAnimation(kEntry);
    animations.RemoveAnimation(kPulse);
    Set("new-ring-visible", false);
    m_pulseStopped = true;
}

void CPaymentMenuControl::OnCashDown(CLKBaseItem*, const LKEventArgument&)
{
    SetText("left-card-image", "payment_menu_cash_pressed.png");
}

void CPaymentMenuControl::OnCashUp(CLKBaseItem*, const LKEventArgument&)
{
    SetText("left-card-image", "payment_menu_cash.png");
}

void CPaymentMenuControl::OnCashClick(CLKBaseItem*, const LKEventArgument&) { m_screen->SelectCash(); }

void CPaymentMenuControl::OnCardDown(CLKBaseItem*, const LKEventArgument&)
{
    SetText("center-card-image", "payment_menu_card_pressed.png");
}

void CPaymentMenuControl::OnCardUp(CLKBaseItem*, const LKEventArgument&)
{
    SetText("center-card-image", "payment_menu_card.png");
}

void CPaymentMenuControl::OnCardClick(CLKBaseItem*, const LKEventArgument&) { m_screen->SelectCard(); }

void CPaymentMenuControl::OnAppDown(CLKBaseItem*, const LKEventArgument&)
{
    // All three pressed pictures are passed because only SetRightCard looks at the layout.
    SetRightCard("payment_menu_app_learn_more_pressed.png", kUnavailablePressed, "payment_menu_app_pressed.png", 20);
}

void CPaymentMenuControl::OnAppUp(CLKBaseItem*, const LKEventArgument&)
{
    SetRightCard("payment_menu_app_learn_more.png", kUnavailable, "payment_menu_app.png", 0);
}

// Both the normal and the disabled right-hand areas lead here, in whichever layout is shown, so
// what the choice means is left to the screen.
void CPaymentMenuControl::OnAppClick(CLKBaseItem*, const LKEventArgument&) { m_screen->SelectApp(); }

}  // namespace Exp56
