/*
 * Turns the payment screen's state and amounts into one view: instructions, processing dots, an
 * error, or approved or partial results. Refresh stores the amounts as copy variables and picks
 * the cash, card or app view by state. Each view resets the shared visibility flags through
 * ShowFullContent or ShowPartialContent, then turns its own part on. After an approved payment the
 * check mark runs first, and its finished callback brings in the balance row. Refresh may run many
 * times in one state, so timers and animations are checked before new ones start.
 */
#include "stall/ui/experiences/5.6/Controls/PaymentModeControl.h"

#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/CubicBezierEasing.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"
#include "stall/ui/modes/RetailUIMode.h"

#include <string>

namespace Exp56 {

namespace {

constexpr const char* kPaymentModeControlCategory = "Payment Mode";
// The animations are started, found and removed by these names, so each of those calls must use
// the same constant.
constexpr const char* kCheckbox = "PaymentModePaymentCheckbox";
constexpr const char* kBalance = "PaymentModeRemainingBalance";
constexpr const char* kDots = "PaymentModeProcessing";
constexpr const char* kCheckPath = "base.main_box.full_content.results_approved.check";
constexpr const char* kBalancePath = "base.main_box.full_content.balance";

using S = PaymentScreenState;

}  // namespace

CPaymentModeControl::CPaymentModeControl(CPaymentScreen* screen)
    : CItemTreeControl("PaymentMode", kPaymentModeControlCategory)
    , m_screen(screen)
{}

CPaymentModeControl::~CPaymentModeControl()
{
    // The timer's callback captures this object, so the timer must be gone before the object is.
    StopProcessingDots();
    // The animation is held by the manager and is not removed here. An empty delegate keeps its
    // end from calling a destroyed control.
    if (CLKAnimation* checkbox = CLKAnimationManager::Get().FindAnimation(kCheckbox)) {
        checkbox->SetFinishedCallback(LKAnimationFinishedDelegate());
    }
}

CExperienceDriver_56* CPaymentModeControl::Driver() const { return m_screen->GetDriver(); }

void CPaymentModeControl::Build()
{
    // A second call does nothing once the item tree exists, so the back button's handler is
    // attached only after a successful creation.
    if (GetItem() || !CreateItem()) {
        return;
    }
    if (CLKBaseItem* back = Find("base.main_box.back")) {
        back->SetEventHandler("onClicked", this, &CPaymentModeControl::OnBackClicked);
    }
}

void CPaymentModeControl::OnBackClicked(CLKBaseItem*, const LKEventArgument&) { m_screen->GoBack(); }

void CPaymentModeControl::Hide()
{
    StopAnimations();
    // With the flag cleared, a later partial result slides the balance row in again instead of
    // showing it at once.
    m_balanceIn = false;
    CItemTreeControl::Hide();
}

void CPaymentModeControl::Refresh()
{
    // The amounts go in before any view runs, so texts fetched afterwards through Copy can draw on
    // the current values.
    SetCopyVariable("Total", m_screen->GetTotal());
    SetCopyVariable("AmountDue", m_screen->GetAmountDue());
    SetCopyVariable("AmountPaid", m_screen->GetAmountPaid());
    SetCopyVariable("Balance", m_screen->GetCardBalance());
    const S state = m_screen->GetState();
    // Dots stop as soon as the state is no longer a processing one. During processing they are
    // left alone, so a refresh does not set the count back to 0.
    if (!IsProcessing(state) && AreDotsRunning()) {
        StopProcessingDots();
    }
    // A state in none of the three groups keeps the last view; only the copy variables have
    // changed.
    if (state == S::Cash) {
        ShowCashView();
    } else if (IsCardState(state)) {
        ShowCardView();
    } else if (IsAppState(state)) {
        ShowAppView();
    }
}

void CPaymentModeControl::ShowFullContent()
{
    for (const char* flag : { "bottom-mobile-code-visible", "back-button-visible", "partial-content-visible" }) {
        Set(flag, false);
    }
    Set("full-content-visible", true);
    Set("processing-visible", false);
    // All three results go off here, so the caller has to turn on just the one it wants.
    for (const char* results : { "approved-results", "partial-results", "error-results" }) {
        Set((std::string(results) + "-visible").c_str(), false);
        // 500 is the height without a balance row. ShowResults lowers it to 374 when there is a
        // balance to show, which leaves 126 for the row.
        Set((std::string(results) + "-height").c_str(), 500);
    }
    Set("balance-visible", false);
    LayOut();
}

void CPaymentModeControl::ShowPartialContent()
{
    Set("bottom-mobile-code-visible", false);
    Set("back-button-visible", true);
    SetText("back-button-text", BackText());
    Set("partial-content-visible", true);
    Set("full-content-visible", false);
    // The partial views share one area. Clearing every flag first means a change from, say, cash
    // to card cannot leave both messages on show.
    for (const char* flag : { "partial-cash-visible", "partial-card-visible", "partial-app-visible",
                              "partial-app-disabled-visible", "partial-app-paired-visible" }) {
        Set(flag, false);
    }
    LayOut();
}

void CPaymentModeControl::ShowCashView()
{
    SetBannerText("PaymentMode_CashBanner");
    SetText("side-image", "payment_mode_cash_side.png");
    // Must come before the flag below, because it clears that flag together with the others.
    ShowPartialContent();
    Set("partial-cash-visible", true);
    // Once the store has the cash nothing is due: asking for $0.00 would tell the customer to pay again.
    SetText("cash-message", Copy(m_screen->GetAmountDue() > 0 ? "PaymentMode_CashMessage" : "PaymentMenu_MainText"));
}

void CPaymentModeControl::ShowProcessing()
{
    // New results come after this payment.
    m_balanceIn = false;
    ShowFullContent();
    Set("processing-visible", true);
    if (!AreDotsRunning()) {
        StartProcessingDots();
    }
    SetText("processing-message", Copy("PaymentMode_Processing"));
}

void CPaymentModeControl::ShowErrorResults()
{
    ShowFullContent();
    Set("error-results-visible", true);
    SetText("error-results-message", Copy("PaymentMode_Error"));
}

// The order of the tests decides what wins. A bad swipe or a declined card shows its own message
// even when part of the total is already paid. Other errors come after the paid amount, so with
// something paid they appear as partial results with an error text, and only with nothing paid as
// the plain error view.
void CPaymentModeControl::ShowCardView()
{
    SetBannerText("PaymentMode_CardBanner");
    SetText("side-image", "payment_mode_card_side.png");
    const S state = m_screen->GetState();
    auto cardMessage = [this](const char* key) {
        ShowPartialContent();
        Set("partial-card-visible", true);
        SetText("card-message", Copy(key));
    };
    if (IsProcessing(state)) {
        ShowProcessing();
    } else if (state == S::BadSwipe) {
        cardMessage("PaymentMode_BadSwipe");
    } else if (state == S::CardDeclined) {
        cardMessage("PaymentMode_CardDeclined");
    } else if (m_screen->GetAmountPaid() > 0) {
        ShowFullContent();
        ShowResults();
    } else if (IsErrorState(state)) {
        ShowErrorResults();
    } else if (m_screen->GetVoidAmount() > 0) {
        cardMessage("PaymentMode_CardMessageWithRefund");
    } else {
        cardMessage("PaymentMode_CardMessage");
    }
}

// The availability tests come first, so a lost connection replaces even the processing and result
// views. A checked-in customer passes the first test although the app payment is not enabled, but
// still needs the connection.
void CPaymentModeControl::ShowAppView()
{
    SetBannerText("PaymentMode_AppBanner");
    SetText("side-image", "payment_mode_app_side.png");
    const S state = m_screen->GetState();
    CRetailUIMode* mode = Driver() ? Driver()->GetUIMode() : nullptr;
    const bool checkedIn = m_screen->IsCustomerCheckedIn();
    if (!m_screen->IsValkoPayEnabled() && !checkedIn) {
        ShowPartialContent();
        Set("partial-app-disabled-visible", true);
        SetText("app-disabled-message", Copy("PaymentMode_AppDisabled"));
    } else if (!mode || !mode->IsBffConnected()) {
        ShowPartialContent();
        Set("partial-app-disabled-visible", true);
        const char* key = "PaymentMode_AppDisconnectedFromBFF";
        std::string text = Copy(key);
        // Copy gives back the key itself when there is no text for it; the general disabled
        // message is used then, so the key never reaches the customer.
        SetText("app-disabled-message", text == key ? Copy("PaymentMode_AppDisabled") : text);
    } else if (IsProcessing(state)) {
        ShowProcessing();
    } else if (m_screen->GetAmountPaid() > 0) {
        ShowFullContent();
        ShowResults();
    } else if (IsErrorState(state)) {
        ShowErrorResults();
    } else if (checkedIn) {
        ShowPartialContent();
        Set("partial-app-paired-visible", true);
        SetText("app-paired-message", Copy("PaymentMode_AppPairedCustomer"));
    } else {
        ShowPartialContent();
        Set("partial-app-visible", true);
        SetText("app-message", Copy("PaymentMode_AppNoCustomer"));
        SetText("bottom-mobile-code-message", Copy("PaymentMode_DontHaveTheApp"));
    }
}

void CPaymentModeControl::ShowResults()
{
    const int32_t amountDue = m_screen->GetAmountDue();
    // A balance of 0 still gets its row; only a negative one leaves it out, and the results then
    // keep their full height.
    if (m_screen->GetCardBalance() >= 0) {
        for (const char* height : { "approved-results-height", "partial-results-height", "error-results-height" }) {
            Set(height, 374);
        }
        // The row is made visible with its text before the layout, so that it gets its resting
        // place. PlayRemainingBalance reads that place, and the last branch below hides the row
        // again if it has to wait.
        Set("balance-visible", true);
        SetText("balance-text", Copy("PaymentMode_Balance"));
        LayOut();
        // A row that is already in stays. With money still due and no check mark running, it
        // slides in now. With nothing due it waits: the first refresh hides it, PlayCheckbox
        // starts further down, and OnCheckboxFinished brings it in.
        if (m_balanceIn) {
            Set("balance-visible", true);
        } else if (!IsCheckboxRunning() && amountDue > 0) {
            if (!IsRemainingBalanceRunning()) {
                PlayRemainingBalance();
            }
        } else {
            // The check mark's end brings the balance row in.
            Set("balance-visible", false);
        }
    }
    // Nothing due, or less than nothing, counts as approved. With 600 paid and 400 still due, the
    // code goes on to the partial results.
    if (amountDue <= 0) {
        Set("approved-results-visible", true);
        SetText("approved-results-message",
                Copy(m_screen->IsCustomerCheckedIn() ? "PaymentMode_ApprovedResults_CustomerCheckin"
                                                     : "PaymentMode_ApprovedResults"));
        SetBannerText("PaymentMode_ApprovedBanner");
        // The screen remembers that the mark was shown, so later refreshes of the same result do
        // not play it again.
        if (!m_screen->IsCheckboxShown() && !IsCheckboxRunning()) {
            PlayCheckbox();
        }
        return;
    }
    Set("partial-results-visible", true);
    SetText("results-grid-top-left", Copy("PaymentMode_PartialResultsGridTopLeft"));
    SetText("results-grid-top-right", Copy("PaymentMode_PartialResultsGridTopRight"));
    SetText("results-grid-bottom-left", Copy("PaymentMode_PartialResultsGridBottomLeft"));
    SetText("results-grid-bottom-right", Copy("PaymentMode_PartialResultsGridBottomRight"));
    SetText("partial-results-message", Copy(IsErrorState(m_screen->GetState()) ? "PaymentMode_PartialResultsError"
                                                                               : "PaymentMode_PartialResults"));
}

void CPaymentModeControl::StartProcessingDots()
{
    // Without a UI manager the id stays -1, so AreDotsRunning remains false.
    if (g_pUIManager) {
        m_dotsTimerId = g_pUIManager->StartTimer(kDots, 0.25f, [this] { OnDotsTimer(); });
    }
    m_dotCount = 0;
    SetText("processing-dots-image", "");
}

void CPaymentModeControl::OnDotsTimer()
{
    // Counts 1, 2, 3, 0 and round again. At 0 the image is cleared, so pictures are needed for one
    // to three dots only.
    m_dotCount = (m_dotCount + 1) % 4;
    SetText("processing-dots-image",
            m_dotCount == 0 ? std::string() : "payment_mode_processing_" + std::to_string(m_dotCount) + "_dots.png");
}

void CPaymentModeControl::StopProcessingDots()
{
    // An id of -1 means no timer, which makes repeated calls harmless. The id is reset even when
    // the manager is gone.
    if (m_dotsTimerId != -1 && g_pUIManager) {
        g_pUIManager->KillTimer(kDots, m_dotsTimerId);
    }
    m_dotsTimerId = -1;
}

bool CPaymentModeControl::IsCheckboxRunning() const
{
    return CLKAnimationManager::Get().FindAnimation(kCheckbox) != nullptr;
}

bool CPaymentModeControl::IsRemainingBalanceRunning() const
{
    return CLKAnimationManager::Get().FindAnimation(kBalance) != nullptr;
}

void CPaymentModeControl::PlayCheckbox()
{
    // Set before the item is looked up, so a tree without a check mark does not try again at each
    // refresh.
    m_screen->SetCheckboxShown(true);
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    animations.RemoveAnimation(kCheckbox);
    CLKAnimation* animation = animations.CreateAnimation(kCheckbox, 1.25f);
    // Attached before the lookup below, so the animation has its callback even if the check mark
    // is not found.
    animation->SetFinishedCallback(this, &CPaymentModeControl::OnCheckboxFinished);
    CLKBaseItem* check = Find(kCheckPath);
    if (!check) {
        return;
    }
    // The resting frame is read before the scale changes, because each position keyframe is worked
    // out from it.
    const LKRect frame = check->GetFrame();
    check->SetProperty<float>("scale-width", 0);
    check->SetProperty<float>("scale-height", 0);
    check->SetProperty<float>("opacity", 0);
    for (const char* property : { "x", "y", "scale-width", "scale-height", "opacity" }) {
        animation->AddTrack(property, check, property, false);
        // Holds each track until 40, which leaves 40 to 100 for the steps.
        animation->AddWait(property, 40);
    }
    struct Step {
        float t;
        float scale;
        float opacity;
    };
    // The scale swings past 1 by less each time. Opacity is 0 for the first three steps, so the
    // mark becomes visible only on the way to the fourth.
    static const Step kSteps[] = { { 0.001f, 0.3f, 0 }, { 0.2f, 1.1f, 0 },  { 0.4f, 0.9f, 0 },
                                   { 0.6f, 1.03f, 1 },  { 0.8f, 0.97f, 1 }, { 1.0f, 1.0f, 1 } };
    for (const Step& step : kSteps) {
        // Maps a step's 0 to 1 onto 40 to 100: 0.2 ends at 52, 0.6 at 76 and 1.0 at 100.
        const float end = step.t * 60 + 40;
        animation->AddFloatKeyframe("scale-width", end, step.scale, &EaseBezierOutCubic);
        animation->AddFloatKeyframe("scale-height", end, step.scale, &EaseBezierOutCubic);
        animation->AddFloatKeyframe("opacity", end, step.opacity, &EaseBezierOutCubic);
        // Shifts the corner by half the change in size, so the mark grows about its centre. At a
        // width of 100, scale 1.1 moves x by -5 and scale 0.3 by +35.
        animation->AddFloatKeyframe("x", end, frame.x - (step.scale - 1) * frame.width * 0.5f, &EaseBezierOutCubic);
        animation->AddFloatKeyframe("y", end, frame.y - (step.scale - 1) * frame.height * 0.5f, &EaseBezierOutCubic);
    }
}

void CPaymentModeControl::OnCheckboxFinished(CLKAnimation*)
{
    // The amounts are read again because they may have changed while the mark was playing.
    if (m_screen->GetAmountPaid() > 0 && m_screen->GetCardBalance() >= 0 && !IsRemainingBalanceRunning()) {
        PlayRemainingBalance();
    }
}

void CPaymentModeControl::PlayRemainingBalance()
{
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(kBalance, 0.25f);
    CLKBaseItem* balance = Find(kBalancePath);
    if (!balance) {
        return;
    }
    // Set only once the row is found; from here on ShowResults keeps the row visible and does not
    // start it again.
    m_balanceIn = true;
    Set("balance-visible", true);
    // The resting place must be read before the row is moved. With y 300 and height 40, the row
    // starts at 260 and slides down to 300.
    const float y0 = balance->GetY();
    balance->SetProperty<float>("opacity", 0);
    balance->SetProperty<float>("y", y0 - balance->GetHeight());
    animation->AddTrack("opacity", balance, "opacity", false);
    animation->AddFloatKeyframe("opacity", 100, 1, &EaseQuadIn);
    animation->AddTrack("y", balance, "y", false);
    animation->AddFloatKeyframe("y", 100, y0, &EaseQuadOut);
}

void CPaymentModeControl::StopAnimations()
{
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    animations.RemoveAnimation(kBalance);
    StopProcessingDots();
    animations.RemoveAnimation(kCheckbox);
}

}  // namespace Exp56
