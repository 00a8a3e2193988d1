/*
 * Shows the tray through a visit: totals and scroll arrows while ordering, otherwise a message or
 * a timeline, a red-button bar and a goodbye sequence. Refresh is the centre: it reads the
 * driver's state and overlays, picks one view and writes properties of the tray item. Button
 * handlers pass clicks to the driver, and OnEvent turns events into a refresh, an animation or a
 * small update. Longer sequences go on through finished callbacks, while m_redButtonBarShown and
 * m_visitCompleteRunning keep a repeated Refresh from starting them again. Build must come before
 * Show, and Hide stops what still runs.
 */
#include "stall/ui/experiences/5.6/Controls/TrayControl.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/experiences/MoneyOnScreen.h"
#include "stall/ui/modes/RetailUIMode.h"

#include <cstdio>
#include <cstdlib>

namespace Exp56 {

namespace {

// The names double as handles: IsAnimationRunning and RemoveAnimation find an animation by the
// name it was created with. A new animation also belongs in the list in StopAll, or it could go on
// after Hide.
constexpr const char* kTrayControlTransition = "TrayControlTransition";
constexpr const char* kEnterMain = "RedButtonTrayEnterMain";
constexpr const char* kEnterText = "RedButtonTrayEnterText";
constexpr const char* kExit = "RedButtonTrayExit";
constexpr const char* kDeliver = "TrayTimelineDeliver";
constexpr const char* kEnterFadeOut = "VisitCompleteMessageEnterFadeOut";
constexpr const char* kEnterFadeIn = "VisitCompleteMessageEnterFadeIn";
constexpr const char* kExitFadeOut = "VisitCompleteMessageExitFadeOut";
constexpr const char* kExitFadeIn = "VisitCompleteMessageExitFadeIn";
constexpr const char* kExitTimer = "VisitCompleteMessageExitTimer";
constexpr const char* kYellow = "#EED713";
constexpr const char* kRed = "#C72015";

// Paths from the tray item to parts that animations change directly. A lookup can come back null,
// so the code that uses them checks first.
constexpr const char* kRedBase = "customer-base.red-button-base";
constexpr const char* kRedText = "customer-base.red-button-base.red-button-text-layer";
constexpr const char* kAccentLine = "customer-base.topAccentLine";
constexpr const char* kMainCover = "customer-base.mainArea_item.mainArea_opacity_layer";
constexpr const char* kBandCover = "customer-base.base_opacity_layer";
constexpr const char* kCookingSpinner = "customer-base.mainArea_item.timeline.cooking.image-loading";
constexpr const char* kDeliverSpinner = "customer-base.mainArea_item.timeline.deliver.image-loading";
constexpr const char* kDeliverImage = "customer-base.mainArea_item.timeline.deliver.image";

// The int form lets a colour be written with the same Set as other whole-number properties.
int Color(const char* text) { return static_cast<int>(LKColor::FromString(text).value); }

}  // namespace

CTrayControl::~CTrayControl()
{
    // Running animations and the exit timer call back into this control, and their tracks point at
    // items under the layer, so they have to go before the layer is deleted.
    StopAll();
    DeleteItem(m_layerItem);
}

std::string CTrayControl::MoneyText(const std::string& amount)
{
    // A plain prefix would turn "-1.50" into "$-1.50", so negative amounts are formatted from
    // their cents instead. Others keep their own digits: "7.25" becomes "$7.25".
    const int cents = MoneyOnScreen::AmountCents(amount);
    return cents < 0 ? MoneyOnScreen::DollarText(cents) : "$" + amount;
}

std::string CTrayControl::TotalsLine(CRetailUIMode& mode, const char* variable, const std::string& amount,
                                     const char* copyId)
{
    // The variable is set before the copy text is fetched, because the text draws on it. It is set
    // for an empty amount too, but then the line itself stays blank.
    mode.SetCopyVariable(variable, MoneyText(amount));
    return amount.empty() ? std::string() : mode.GetCopyText(copyId);
}

// The driver is looked up anew on each call and may be null, so callers check the result and do
// not store it.
CExperienceDriver_56* CTrayControl::Driver() const { return CurrentDriver<CExperienceDriver_56>(); }

std::string CTrayControl::Copy(const std::string& key) const
{
    CRetailUIMode* mode = RetailMode();
    // Without a retail mode the key itself comes back, so the label shows its key instead of
    // nothing.
    return mode ? mode->GetCopyText(key) : key;
}

bool CTrayControl::Showing(int overlay) const
{
    CExperienceDriver_56* driver = Driver();
    return driver && driver->IsOverlayShowing(overlay);
}

bool CTrayControl::Customer() const
{
    CExperienceDriver_56* driver = Driver();
    return driver && driver->GetCustomer();
}

void CTrayControl::Set(const char* property, bool value)
{
    // Does nothing until Build has made the tray item, as do the other setters here.
    if (m_trayItem) {
        m_trayItem->SetProperty(property, value);
    }
}

void CTrayControl::Set(const char* property, int value)
{
    if (m_trayItem) {
        m_trayItem->SetProperty(property, value);
    }
}

void CTrayControl::SetDouble(const char* property, double value)
{
    if (m_trayItem) {
        m_trayItem->SetProperty(property, value);
    }
}

// A bare string literal does not reach this overload: C++ prefers the built-in conversion from
// const char* to bool. Callers must pass a std::string, as ShowOrderView does for the language
// button.
void CTrayControl::Set(const char* property, const std::string& value)
{
    if (m_trayItem) {
        m_trayItem->SetProperty(property, CTString(value));
    }
}

void CTrayControl::Build()
{
    m_layerItem = NewRootItem("Layer", GetFrame());
    // If either item cannot be made, the build stops before any event is connected. With the layer
    // made but no tray, the setters do nothing.
    if (!m_layerItem) {
        return;
    }
    m_trayItem = NewItem("Tray");
    if (!m_trayItem) {
        return;
    }
    // The tray fills the layer, so placing the layer in Show and moving it in PlayAnimation
    // carries the whole tray along.
    SetAnchorsOf(m_trayItem, LKAnchors::Fill);
    m_trayItem->SetVisible(true);
    m_layerItem->AddChild("Item", m_trayItem);
    m_layerItem->LayoutTree();
    m_trayItem->ConnectEvent("customer-base.SpanishButtonBackground.SpanishButton", "onClicked", this,
                             &CTrayControl::OnSpanish);
    m_trayItem->ConnectEvent("customer-base.ReceiptUpArrow", "onClicked", this, &CTrayControl::OnScrollUp);
    m_trayItem->ConnectEvent("customer-base.ReceiptDownArrow", "onClicked", this, &CTrayControl::OnScrollDown);
    m_trayItem->ConnectEvent("customer-base.customerInfoArea.LogoutButton", "onPrimaryClick", this,
                             &CTrayControl::OnLogout);
    m_trayItem->ConnectEvent("customer-base.customerInfoArea.LogoutButton", "onPrimaryDown", this,
                             &CTrayControl::OnLogoutDown);
    m_trayItem->ConnectEvent("customer-base.customerInfoArea.LogoutButton", "onPrimaryUp", this,
                             &CTrayControl::OnLogoutUp);
    m_trayItem->ConnectEvent("customer-base.mainArea_item.timeline.pay.PayButton", "onClicked", this,
                             &CTrayControl::OnPay);
}

void CTrayControl::OnSpanish(CLKBaseItem*, const LKEventArgument&)
{
    if (CExperienceDriver_56* driver = Driver()) {
        driver->ToggleLanguage();
    }
}

void CTrayControl::OnScrollUp(CLKBaseItem*, const LKEventArgument&)
{
    if (CExperienceDriver_56* driver = Driver()) {
        driver->ScrollOrderConfirmationUp();
    }
}

void CTrayControl::OnScrollDown(CLKBaseItem*, const LKEventArgument&)
{
    if (CExperienceDriver_56* driver = Driver()) {
        driver->ScrollOrderConfirmationDown();
    }
}

void CTrayControl::OnLogout(CLKBaseItem*, const LKEventArgument&)
{
    if (CExperienceDriver_56* driver = Driver()) {
        driver->ProposeLogoutConfirmation();
    }
}

void CTrayControl::OnPay(CLKBaseItem*, const LKEventArgument&)
{
    if (CExperienceDriver_56* driver = Driver()) {
        driver->OpenPaymentFromTray();
    }
}

// Moves the customer area a little while the logout button is held. The shifts are relative to the
// present paddings, so a press and its release must come in pairs: a bottom of 30 goes to 20 and
// back to 30, a top of 12 to 17 and back to 12.
void CTrayControl::PressLogout(bool down)
{
    bool infoVisible = false;
    // With the customer area hidden, or its flag unreadable, there is nothing to move.
    if (!m_trayItem || !m_trayItem->GetProperty("customer-info-area-visible", infoVisible) || !infoVisible) {
        return;
    }
    int bottom = 0;
    int top = 0;
    m_trayItem->GetProperty("customer-info-padding-bottom", bottom);
    m_trayItem->GetProperty("customer-image-padding-top", top);
    Set("customer-info-padding-bottom", bottom + (down ? -10 : 10));
    Set("customer-image-padding-top", top + (down ? 5 : -5));
    m_trayItem->LayoutTree();
}

void CTrayControl::ShowProfilePicture()
{
    CExperienceDriver_56* driver = Driver();
    // The default picture also stands in when there is no driver. The two visibility flags are set
    // as opposites in both branches, so one picture shows at a time.
    if (!driver || driver->IsDefaultProfileImage()) {
        Set("customer-default-image-visible", true);
        Set("customer-image-visible", false);
    } else {
        Set("customer-image-source", driver->GetProfileImage());
        Set("customer-default-image-visible", false);
        Set("customer-image-visible", true);
    }
}

void CTrayControl::Show()
{
    ShowProfilePicture();
    // If the red-button overlay is already up when the tray appears, the bar counts as shown.
    // Refresh then draws it in its final look instead of playing the entrance.
    if (Showing(ExperienceOverlayId::RedButtonTray)) {
        m_redButtonBarShown = true;
    }
    if (!m_layerItem) {
        return;
    }
    // A FadeOut leaves the layer moved up and faded, so position and opacity are restored before
    // the layer is attached again.
    m_layerItem->SetFrame(GetFrame());
    MakeLayersOpaque(m_layerItem);
    if (CLKBaseItem* base = MainBase()) {
        base->AddChild("TrayControl", m_layerItem);
    }
    // Comes last, since Refresh may look up items and start animations on the tree that has just
    // been attached.
    Refresh();
}

void CTrayControl::StopAll()
{
    for (const char* name : { kTrayControlTransition, kEnterMain, kEnterText, kExit, kEnterFadeIn, kEnterFadeOut,
                              kExitFadeIn, kExitFadeOut, kDeliver }) {
        RemoveAnimation(name);
    }
    // The loops alternate between two names, so the one in use is taken from the member and not
    // from the list above.
    RemoveAnimation(m_cookingLoopName);
    RemoveAnimation(m_deliveredLoopName);
    KillExitTimer();
}

void CTrayControl::KillExitTimer()
{
    // -1 means that no timer is running. The id is reset in either case, so a second call does
    // nothing.
    if (m_exitTimerId != -1 && g_pUIManager) {
        g_pUIManager->KillTimer(kExitTimer, m_exitTimerId);
    }
    m_exitTimerId = -1;
}

void CTrayControl::Hide()
{
    // Stopping the animations breaks off a goodbye sequence halfway. The running flag must
    // therefore be cleared below, or the next Refresh would take the sequence as still under way
    // and not start it.
    StopAll();
    ResetNormalLook();
    m_visitCompleteRunning = false;
    // The layer is taken off the screen but kept, so that Show can attach the same tree again.
    DetachItem(m_layerItem);
    Set("customer-default-image-visible", true);
    Set("customer-image-visible", false);
}

// The cases are tried in a fixed order: payment screen, ordering, goodbye message, red-button bar,
// then timeline or message. An earlier one hides the later ones; during ordering, for example, a
// red-button overlay does not bring up its bar here.
void CTrayControl::Refresh()
{
    CExperienceDriver_56* driver = Driver();
    // The contents below are still updated while the tray is invisible, so they are current when
    // it comes back.
    if (m_trayItem) {
        m_trayItem->SetVisible(m_taskbarVisible);
    }
    const bool redButton = Showing(ExperienceOverlayId::RedButtonTray);
    // On the payment screen the main area's background, accent line and timeline are off, leaving
    // the customer or stall part and perhaps the red-button bar. The return skips the paddings set
    // at the end of the method.
    if (m_onPaymentScreen) {
        Set("customer-visible", true);
        for (const char* property : { "customer-main-area-bg-visible", "customer-main-area-item-visible",
                                      "customer-accent-line-bg-visible", "customer-main-area-timeline-visible" }) {
            Set(property, false);
        }
        if (redButton) {
            Set("red-button-visible", true);
            Set("customer-main-area-opacity-visible", false);
            Set("customer-opacity-visible", false);
            // The first Refresh with the overlay up plays the entrance, which sets the flag; later
            // ones draw the finished bar.
            m_redButtonBarShown ? ShowRedButtonBar() : EnterRedButtonBar();
        } else {
            m_redButtonBarShown = false;
            Set("red-button-visible", false);
            ResetNormalLook();
        }
        Customer() ? ShowCustomerName("Tray_CustomerNameText_PaymentScreen_CustomerCheckin") : ShowStallNumber();
        return;
    }
    if (driver && driver->IsOrderingState()) {
        Set("customer-visible", true);
        Set("customer-main-area-opacity-visible", false);
        Set("customer-opacity-visible", false);
        ShowOrderView();
    } else if (Showing(ExperienceOverlayId::VisitCompleteMessage)) {
        Set("red-button-visible", false);
        Set("customer-visible", true);
        // Other refreshes can arrive while the sequence runs. The flag keeps them from starting it
        // over, and the return keeps them from changing the name, number and paddings, which
        // VisitCompleteStep5 switches while they are covered.
        if (!m_visitCompleteRunning) {
            StartVisitComplete();
        }
        return;
    } else if (redButton) {
        Set("red-button-visible", true);
        Set("customer-visible", true);
        Set("customer-main-area-opacity-visible", false);
        Set("customer-opacity-visible", false);
        m_redButtonBarShown ? ShowRedButtonBar() : EnterRedButtonBar();
    } else {
        // Clearing the flag lets the next red-button overlay play its entrance again.
        m_redButtonBarShown = false;
        Set("red-button-visible", false);
        Set("customer-visible", true);
        Set("customer-main-area-opacity-visible", false);
        Set("customer-opacity-visible", false);
        ResetNormalLook();
        // afterOrder is true only with a driver, so the next condition can use it without a check.
        // The timeline also needs a checked-in customer, unless m_timelineVisibleWithoutCheckin is
        // set.
        const bool afterOrder = driver && (driver->IsPostOrderWaitState() || driver->IsPostOrderEatState());
        if (afterOrder && !driver->IsTimelineHidden() && (Customer() || m_timelineVisibleWithoutCheckin)) {
            ShowTimelineView();
        } else {
            ShowMessageView();
        }
    }
    if (Customer()) {
        // A checked-in customer swaps the two paddings: 400 and 150 with a customer, 150 and 400
        // without one.
        Relayout(400, 150);
        ShowCustomerName("Tray_CustomerNameText_CustomerCheckin");
    } else {
        Relayout(150, 400);
        ShowStallNumber();
    }
}

void CTrayControl::Relayout(int mainAreaPadding, int timelinePadding)
{
    Set("customer-main-area-padding-left", mainAreaPadding);
    Set("timeline-padding-left", timelinePadding);
    // The new paddings are followed by a layout pass at once, so the items take their new places
    // within this call.
    if (m_trayItem) {
        m_trayItem->LayoutTree();
    }
}

void CTrayControl::ShowOrderView()
{
    CExperienceDriver_56* driver = Driver();
    Set("customer-accent-line-bg-visible", true);
    Set("customer-main-area-bg-visible", true);
    Set("customer-main-area-message-visible", false);
    Set("customer-main-area-timeline-visible", false);
    // Without a driver the background is still set, but arrows, totals and language button keep
    // their last state.
    if (!driver) {
        return;
    }
    using namespace ExperienceOverlayId;
    Set("customer-scrollup-visible", driver->IsOverlayShowing(ScrollUpArrow));
    Set("customer-scrolldown-visible", driver->IsOverlayShowing(ScrollDownArrow));
    Set("customer-totals-visible", driver->IsOverlayShowing(Totals));
    Set("customer-spanish-visible", driver->IsOverlayShowing(LanguageToggle));
    Set("customer-scrollup-disabled", driver->IsOverlayDisabled(ScrollUpArrow));
    Set("customer-scrolldown-disabled", driver->IsOverlayDisabled(ScrollDownArrow));
    // The button names the language it switches to, so it reads "English" while the second
    // language is on.
    Set("customer-spanish-text", std::string(driver->IsSecondLanguage() ? "English" : "Espa\xC3\xB1ol"));
    if (CRetailUIMode* mode = RetailMode()) {
        Set("customer-totals-tax",
            TotalsLine(*mode, "TaxAmount", driver->GetReceiptTax(), "Tray_TaxText_CustomerCheckin"));
        Set("customer-totals-total",
            TotalsLine(*mode, "TotalAmount", driver->GetReceiptTotal(), "Tray_TotalText_CustomerCheckin"));
    }
}

void CTrayControl::ShowMessageView()
{
    Set("customer-accent-line-bg-visible", true);
    Set("customer-main-area-bg-visible", true);
    Set("customer-main-area-message-visible", true);
    Set("customer-main-area-timeline-visible", false);
    Set("timeline-cooking-loading-visible", false);
    Set("timeline-deliver-loading-visible", false);
    Set("customer-main-area-text", Copy("TrayMessage_PressRedButton_CustomerCheckin"));
}

void CTrayControl::ShowTimelineView()
{
    CExperienceDriver_56* driver = Driver();
    Set("customer-accent-line-bg-visible", true);
    Set("customer-main-area-bg-visible", true);
    Set("customer-main-area-timeline-visible", true);
    Set("customer-main-area-message-visible", false);
    for (const char* property :
         { "timeline-order-opacity", "timeline-cooking-opacity", "timeline-bar-order-pay-opacity",
           "timeline-bar-pay-cooking-opacity", "timeline-pay-opacity" }) {
        SetDouble(property, 1.0);
    }
    const bool delivered = driver && driver->IsDeliveredState();
    // A settled amount shows the pay picture and disables the button. An unsettled one keeps the
    // button usable until the order is delivered.
    if (driver && driver->IsAmountSettled()) {
        Set("timeline-pay-image-visible", true);
        Set("timeline-pay-button-disabled", true);
    } else {
        Set("timeline-pay-image-visible", false);
        Set("timeline-pay-button-disabled", delivered);
    }
    // Before delivery the last bar is at half opacity and the cooking spinner turns. The loop is
    // started only if it is not running, so repeated refreshes do not make it jump back to its
    // first angle.
    if (!delivered) {
        SetDouble("timeline-deliver-opacity", 1.0);
        SetDouble("timeline-bar-cooking-deliver-opacity", 0.5);
        Set("timeline-deliver-image-visible", false);
        Set("timeline-cooking-loading-visible", true);
        Set("timeline-deliver-loading-visible", false);
        if (!IsAnimationRunning(m_cookingLoopName)) {
            StartCookingLoop();
        }
        // While PlayDeliver's animation runs, neither branch is taken, because it is driving the
        // same two opacities. The finished look and the change of spinner come with a Refresh
        // after it has ended.
        StopDeliveredLoop();
    } else if (!IsAnimationRunning(kDeliver)) {
        SetDouble("timeline-deliver-opacity", 1.0);
        SetDouble("timeline-bar-cooking-deliver-opacity", 1.0);
        Set("timeline-deliver-image-visible", true);
        Set("timeline-cooking-loading-visible", false);
        Set("timeline-deliver-loading-visible", true);
        if (!IsAnimationRunning(m_deliveredLoopName)) {
            StartDeliveredLoop();
        }
        StopCookingLoop();
    }
    Set("timeline-order-text", Copy("Tray_Timeline_Order"));
    Set("timeline-pay-text", Copy("Tray_Timeline_Pay"));
    Set("timeline-cooking-text", Copy("Tray_Timeline_Cooking"));
    Set("timeline-deliver-text", Copy("Tray_Timeline_Deliver"));
}

// Undoes what the red-button bar changed: the hidden main area, the red accent line and the
// customer text. Whether the main area holds the message or the timeline is left to the caller.
void CTrayControl::ResetNormalLook()
{
    Set("customer-main-area-item-visible", true);
    Set("customer-accent-line-color", Color(kYellow));
    if (Customer()) {
        Set("customer-info-area-text", Copy(m_onPaymentScreen ? "Tray_CustomerNameText_PaymentScreen_CustomerCheckin"
                                                              : "Tray_CustomerNameText_CustomerCheckin"));
    }
}

void CTrayControl::ShowCustomerName(const char* firstKey)
{
    Set("customer-stall-number-area-visible", false);
    Set("customer-info-area-visible", true);
    Set("customer-info-area-text", Copy(firstKey));
    // While the bar is up its own wording replaces the first text, provided the campaign has that
    // text; otherwise the first text stays.
    if (m_redButtonBarShown && HasCopy("Tray_CustomerNameText_RedButton_CustomerCheckin")) {
        Set("customer-info-area-text", Copy("Tray_CustomerNameText_RedButton_CustomerCheckin"));
    }
}

void CTrayControl::ShowStallNumber()
{
    // The stall number and customer name areas take turns: this method and ShowCustomerName each
    // show one and hide the other.
    Set("customer-stall-number-area-visible", true);
    Set("customer-info-area-visible", false);
    Set("customer-stall-number-area-text", StallLabel());
    Set("customer-stall-number-area-number", Copy("Tray_StallIDNumber_CustomerCheckin"));
}

std::string CTrayControl::StallLabel() const
{
    // The check-in variable says "STALL #" or "MOBILE #" in English whatever the language; the label has words of its
    // own in the campaign, and a campaign without them shows the variable as before.
    CRetailUIMode* mode = RetailMode();
    // Just the exact value "mobile" selects the mobile label; another value, or no retail mode,
    // gives the stall label.
    const bool mobile = mode && mode->GetCopyVariable("MobileOrStall") == "mobile";
    const char* key = mobile ? "Tray_MobileLabel" : "Tray_StallLabel";
    return HasCopy(key) ? Copy(key) : Copy("Tray_StallIDText_CustomerCheckin");
}

// ---- Red-button bar ----

void CTrayControl::EnterRedButtonBar()
{
    Set("red-button-text", Copy("TrayMessage_RedButtonPressed_CustomerCheckin"));
    // Set at the start and not at the end, so that a Refresh during the entrance does not begin it
    // again.
    m_redButtonBarShown = true;
    CLKBaseItem* base = m_trayItem ? m_trayItem->FindItem(kRedBase) : nullptr;
    CLKBaseItem* text = m_trayItem ? m_trayItem->FindItem(kRedText) : nullptr;
    CLKBaseItem* line = m_trayItem ? m_trayItem->FindItem(kAccentLine) : nullptr;
    Set("red-button-visible", true);
    // The bar and its text fade in while the accent line goes from yellow to red. The main area
    // stays visible beneath until the finished callback hides it; with an item missing there is no
    // animation to wait for, so it is hidden at once.
    if (base && text && line) {
        CLKAnimation* main = CLKAnimationManager::Get().CreateAnimation(kEnterMain, 0.15f);
        base->SetProperty<float>("opacity", 0.0f);
        text->SetProperty<float>("opacity", 0.0f);
        line->SetProperty("color", Color(kYellow));
        main->AddTrack("opacity", base, "opacity", false);
        main->AddFloatKeyframe("opacity", 100.0f, 1.0f, &EaseLinear);
        main->AddTrack("textOpacity", text, "opacity", false);
        main->AddFloatKeyframe("textOpacity", 100.0f, 1.0f, &EaseLinear);
        main->AddTrack("borderColor", line, "color", false);
        main->AddColorKeyframe("borderColor", 100.0f, LKColor::FromString(kRed), &EaseLinear);
        main->SetFinishedCallback(this, &CTrayControl::OnRedButtonEnterFinished);
    } else {
        Set("customer-main-area-item-visible", false);
    }
    if (text) {
        CLKAnimation* grow = CLKAnimationManager::Get().CreateAnimation(kEnterText, 1.0f);
        // Size and position are read before they are changed below, because the keyframes have to
        // end on them.
        const float width = text->GetWidth();
        const float height = text->GetHeight();
        const float x = text->GetX();
        const float y = text->GetY();
        text->SetProperty<float>("scale-width", 0.0f);
        text->SetProperty<float>("scale-height", 0.0f);
        // At scale 0 the text sits on its own centre, so it grows outwards and not from its top
        // left corner.
        text->SetProperty<float>("x", x + width / 2);
        text->SetProperty<float>("y", y + height / 2);
        grow->AddTrack("scale-width", text, "scale-width", false);
        grow->AddTrack("scale-height", text, "scale-height", false);
        grow->AddTrack("x", text, "x", false);
        grow->AddTrack("y", text, "y", false);
        // The text is at full size after a thousandth of the animation, swells to 1.05 at the
        // middle and settles back to 1.0.
        for (auto [percent, scale] :
             { std::pair { 0.1f, 1.0f }, std::pair { 50.0f, 1.05f }, std::pair { 100.0f, 1.0f } }) {
            grow->AddFloatKeyframe("scale-width", percent, scale, &EaseCubicInOut);
            grow->AddFloatKeyframe("scale-height", percent, scale, &EaseCubicInOut);
            // Moving by half of the size difference keeps the text centred. With x 100 and width
            // 200, scale 1.05 gives 100 - 0.05 * 100 = 95, and scale 1.0 gives 100 again.
            grow->AddFloatKeyframe("x", percent, x + (1 - scale) * width / 2, &EaseCubicInOut);
            grow->AddFloatKeyframe("y", percent, y + (1 - scale) * height / 2, &EaseCubicInOut);
        }
    }
}

void CTrayControl::OnRedButtonEnterFinished(CLKAnimation*) { Set("customer-main-area-item-visible", false); }

// Sets the look that the entrance ends in, without animation, so it can be called again on any
// Refresh.
void CTrayControl::ShowRedButtonBar()
{
    Set("red-button-text", Copy("TrayMessage_RedButtonPressed_CustomerCheckin"));
    Set("customer-main-area-item-visible", false);
    Set("red-button-visible", true);
    Set("customer-accent-line-color", Color(kRed));
    if (Customer()) {
        if (HasCopy("Tray_CustomerNameText_RedButton_CustomerCheckin")) {
            Set("customer-info-area-text", Copy("Tray_CustomerNameText_RedButton_CustomerCheckin"));
        } else {
            Set("customer-info-area-text",
                Copy(m_onPaymentScreen ? "Tray_CustomerNameText_PaymentScreen_CustomerCheckin"
                                       : "Tray_CustomerNameText_CustomerCheckin"));
        }
    }
}

void CTrayControl::ExitRedButtonBar()
{
    // The main area comes back before the fade starts, so that the fading bar uncovers it and not
    // an empty space.
    Set("customer-main-area-item-visible", true);
    CLKBaseItem* base = m_trayItem ? m_trayItem->FindItem(kRedBase) : nullptr;
    CLKBaseItem* text = m_trayItem ? m_trayItem->FindItem(kRedText) : nullptr;
    CLKBaseItem* line = m_trayItem ? m_trayItem->FindItem(kAccentLine) : nullptr;
    // Without the items there is nothing to fade, but the closing step still has to run, or the
    // driver would not be told to close the overlay.
    if (!base || !text || !line) {
        OnRedButtonExitFinished(nullptr);
        return;
    }
    CLKAnimation* exit = CLKAnimationManager::Get().CreateAnimation(kExit, 0.15f);
    base->SetProperty<float>("opacity", 1.0f);
    text->SetProperty<float>("opacity", 1.0f);
    line->SetProperty("color", Color(kRed));
    exit->AddTrack("opacity", base, "opacity", false);
    exit->AddFloatKeyframe("opacity", 100.0f, 0.0f, &EaseLinear);
    exit->AddTrack("textOpacity", text, "opacity", false);
    exit->AddFloatKeyframe("textOpacity", 100.0f, 0.0f, &EaseLinear);
    exit->AddTrack("borderColor", line, "color", false);
    exit->AddColorKeyframe("borderColor", 100.0f, LKColor::FromString(kYellow), &EaseLinear);
    exit->SetFinishedCallback(this, &CTrayControl::OnRedButtonExitFinished);
}

void CTrayControl::OnRedButtonExitFinished(CLKAnimation*)
{
    // The flag and the bar are cleared before the driver is called, so whatever that call sets off
    // already finds the bar gone.
    m_redButtonBarShown = false;
    Set("red-button-visible", false);
    if (CExperienceDriver_56* driver = Driver()) {
        driver->CloseRedButtonTray();
    }
}

// ---- Timeline ----

void CTrayControl::StartLoop(std::string& name, const char* a, const char* b, const char* path,
                             void (CTrayControl::*next)(CLKAnimation*))
{
    // name is a reference to the member for this loop, so the matching stop method finds the turn
    // that is running. Without a spinner the name stays as it was and the loop ends.
    CLKBaseItem* spinner = m_trayItem ? m_trayItem->FindItem(path) : nullptr;
    if (!spinner) {
        return;
    }
    // A loop that restarts itself from its own end takes the other name, so the one ending is not replaced.
    name = name == a ? b : a;
    CLKAnimation* loop = CLKAnimationManager::Get().CreateAnimation(name.c_str(), 2.0f);
    // One turn runs from 360 down to 0. Both are the same angle, so the next turn joins on without
    // a jump.
    spinner->SetProperty<float>("rotation-z", 360.0f);
    loop->AddTrack("rotation-z", spinner, "rotation-z", false);
    loop->AddFloatKeyframe("rotation-z", 100.0f, 0.0f, &EaseLinear);
    loop->SetFinishedCallback(this, next);
}

// Serves both as the first start and as the finished callback of each turn, which is what keeps
// the spinner going. The argument is not used.
void CTrayControl::StartCookingLoop(CLKAnimation*)
{
    StartLoop(m_cookingLoopName, "TimelineCookingLoopA", "TimelineCookingLoopB", kCookingSpinner,
              &CTrayControl::StartCookingLoop);
}

void CTrayControl::StartDeliveredLoop(CLKAnimation*)
{
    StartLoop(m_deliveredLoopName, "TimelineDeliveredLoopA", "TimelineDeliveredLoopB", kDeliverSpinner,
              &CTrayControl::StartDeliveredLoop);
}

void CTrayControl::StopCookingLoop() { RemoveAnimation(m_cookingLoopName); }

void CTrayControl::StopDeliveredLoop() { RemoveAnimation(m_deliveredLoopName); }

// Plays the arrival of the order: the bar before the deliver step brightens in the first half,
// then the picture grows from its centre in the second. The end values match the delivered look in
// ShowTimelineView, so a later Refresh causes no jump in them.
void CTrayControl::PlayDeliver()
{
    CLKBaseItem* image = m_trayItem ? m_trayItem->FindItem(kDeliverImage) : nullptr;
    if (!image) {
        return;
    }
    const float x = image->GetX();
    const float y = image->GetY();
    // The picture starts as a point at its centre: with x 40 and width 60 it begins at 70 and
    // moves back to 40 as it grows.
    image->SetProperty<float>("x", x + image->GetWidth() / 2);
    image->SetProperty<float>("y", y + image->GetHeight() / 2);
    image->SetProperty<float>("scale-width", 0.0f);
    image->SetProperty<float>("scale-height", 0.0f);
    SetDouble("timeline-deliver-opacity", 0.25);
    SetDouble("timeline-bar-cooking-deliver-opacity", 0.25);
    Set("timeline-deliver-image-visible", true);
    CLKAnimation* deliver = CLKAnimationManager::Get().CreateAnimation(kDeliver, 0.5f);
    // key names the track within the animation, while property is what it changes on the item;
    // "width", for example, drives "scale-width".
    struct Track {
        const char* key;
        CLKBaseItem* item;
        const char* property;
        float target;
    };
    for (const Track& track :
         { Track { "x", image, "x", x }, Track { "y", image, "y", y }, Track { "width", image, "scale-width", 1.0f },
           Track { "height", image, "scale-height", 1.0f },
           Track { "item-opacity", m_trayItem, "timeline-deliver-opacity", 1.0f } }) {
        deliver->AddTrack(track.key, track.item, track.property, false);
        // The wait holds these tracks at their start values until the bar has finished at 50
        // percent.
        deliver->AddWait(track.key, 50.0f);
        deliver->AddFloatKeyframe(track.key, 100.0f, track.target, &EaseBackIn);
    }
    deliver->AddTrack("bar-opacity", m_trayItem, "timeline-bar-cooking-deliver-opacity", false);
    deliver->AddFloatKeyframe("bar-opacity", 50.0f, 1.0f, &EaseBackIn);
}

// ---- Visit complete ----

void CTrayControl::Fade(const char* name, const char* path, float from, float to,
                        void (CTrayControl::*finished)(CLKAnimation*))
{
    // The path names a cover lying over the contents, not the contents themselves. Raising its
    // opacity from 0 to 1 therefore hides what is below, and lowering it shows it again.
    CLKBaseItem* cover = m_trayItem ? m_trayItem->FindItem(path) : nullptr;
    // With no cover to fade, the next step is called directly, so the sequence goes on and its
    // later steps still run.
    if (!cover) {
        (this->*finished)(nullptr);
        return;
    }
    cover->SetProperty<float>("opacity", from);
    CLKAnimation* fade = CLKAnimationManager::Get().CreateAnimation(name, 0.5f);
    fade->AddTrack("opacity", cover, "opacity", false);
    fade->AddFloatKeyframe("opacity", 100.0f, to, &EaseLinear);
    fade->SetFinishedCallback(this, finished);
}

void CTrayControl::StartVisitComplete()
{
    // Begins a chain in which each fade calls the next step: cover the main area, change its text,
    // uncover it, wait for the timer, cover the whole band, reset it, uncover it. The flag comes
    // first because Fade may call the next step straight away.
    m_visitCompleteRunning = true;
    Set("customer-main-area-opacity-visible", true);
    Fade(kEnterFadeOut, kMainCover, 0.0f, 1.0f, &CTrayControl::VisitCompleteStep2);
}

void CTrayControl::VisitCompleteStep2(CLKAnimation*)
{
    // The cover is fully opaque here, so the change from timeline to goodbye message is not seen.
    Set("customer-main-area-text", Copy("Tray_VisitCompleteGoodbye_CustomerCheckin"));
    Set("customer-main-area-timeline-visible", false);
    Set("customer-main-area-message-visible", true);
    Fade(kEnterFadeIn, kMainCover, 1.0f, 0.0f, &CTrayControl::VisitCompleteStep3);
}

void CTrayControl::VisitCompleteStep3(CLKAnimation*)
{
    Set("customer-main-area-opacity-visible", false);
    // An earlier timer is ended before its id is overwritten, as it could not be killed
    // afterwards.
    KillExitTimer();
    CExperienceDriver_56* driver = Driver();
    // The driver decides how long the message stays; without a driver the wait is 0.
    const float seconds = driver ? static_cast<float>(driver->GetVisitCompleteMessageTimeSeconds()) : 0.0f;
    if (g_pUIManager) {
        // The callback holds this control, which is why StopAll must kill the timer on Hide and in
        // the destructor.
        m_exitTimerId = g_pUIManager->StartTimer(kExitTimer, seconds, [this] { OnExitTimer(); });
    }
}

void CTrayControl::OnExitTimer()
{
    KillExitTimer();
    // The second half covers the whole band and not just the main area, because the customer part
    // changes as well.
    Set("customer-opacity-visible", true);
    Fade(kExitFadeOut, kBandCover, 0.0f, 1.0f, &CTrayControl::VisitCompleteStep5);
}

void CTrayControl::VisitCompleteStep5(CLKAnimation*)
{
    // Under the cover the tray goes back to its look without a customer: the same paddings that
    // Refresh uses, the stall number and the usual message.
    Relayout(150, 400);
    ShowStallNumber();
    Set("customer-main-area-text", Copy("TrayMessage_PressRedButton_CustomerCheckin"));
    Fade(kExitFadeIn, kBandCover, 1.0f, 0.0f, &CTrayControl::VisitCompleteStep6);
}

void CTrayControl::VisitCompleteStep6(CLKAnimation*)
{
    Set("customer-opacity-visible", false);
    // Refresh hid the bar when the goodbye message came up; if the bar was still marked as shown,
    // it returns now.
    if (m_redButtonBarShown) {
        Set("red-button-visible", true);
    }
    // Cleared before the driver is told, so a Refresh that follows from the call does not find the
    // sequence still marked as running.
    m_visitCompleteRunning = false;
    if (CExperienceDriver_56* driver = Driver()) {
        driver->OnVisitCompleteMessageEnded();
    }
}

// ---- Animations and events ----

void CTrayControl::PlayAnimation(const std::string& name)
{
    // FadeOut is the one animation known here; other names are ignored, and IsAnimationFinished
    // reports them as finished so that a caller does not wait for them.
    if (name != "FadeOut" || !m_layerItem) {
        return;
    }
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kTrayControlTransition, 1.0f);
    animation->AddTrack("y", m_layerItem, "y", false);
    // The layer moves up by its own height while it fades: from y 900 with height 180 it ends at
    // 720.
    animation->AddFloatKeyframe("y", 100.0f, m_layerItem->GetY() - m_layerItem->GetHeight(), &EaseQuadIn);
    AddFadeTracks(animation, m_layerItem);
}

bool CTrayControl::IsAnimationFinished(const std::string& name)
{
    return name != "FadeOut" || !IsAnimationRunning(kTrayControlTransition);
}

void CTrayControl::OnEvent(const std::string& eventName, void*)
{
    if (eventName == "LanguageUpdated") {
        // Texts are fetched when a view is drawn, so a new language needs a full refresh.
        Refresh();
    } else if (eventName == "Deliver") {
        // Without a checked-in customer the arrival is not animated; a Refresh in the delivered
        // state can still show its end look.
        if (Customer()) {
            PlayDeliver();
        }
    } else if (eventName == "RedButtonTimedOut") {
        ExitRedButtonBar();
    } else if (eventName == "CustomerProfileImageUpdated") {
        ShowProfilePicture();
    } else if (eventName == "CustomerProfileImageCleared") {
        // Only the picture's source is emptied; which of the two pictures is visible stays as it
        // was.
        Set("customer-image-source", std::string());
    } else if (eventName == "NewMobileCode") {
        // A new code changes the label and number in place, without a refresh that would redraw
        // the other views.
        Set("customer-stall-number-area-text", StallLabel());
        Set("customer-stall-number-area-number", Copy("Tray_StallIDNumber_CustomerCheckin"));
    }
}

}  // namespace Exp56
