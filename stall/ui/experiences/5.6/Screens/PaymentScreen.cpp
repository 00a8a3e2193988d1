#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"

#include "data/volm4/Receipt.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/experiences/5.6/Controls/PaymentMenuControl.h"
#include "stall/ui/experiences/5.6/Controls/PaymentModeControl.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/5.6/Screens/PaymentTrayControls.h"
#include "utilities/log_manager/Log_Manager.h"

namespace Exp56 {

namespace {

constexpr const char* kPaymentScreenCategory = "Payment Screen";
constexpr const char* kMenu = "PaymentMenu";
constexpr const char* kMode = "PaymentMode";

using S = PaymentScreenState;

bool In(S state, std::initializer_list<S> states)
{
    for (S one : states) {
        if (state == one) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsMenuState(S state) { return static_cast<int32_t>(state) < 3; }

bool IsCardState(S state)
{
    return In(state, { S::Card, S::CardProcessing, S::CardApproved, S::CardPartial, S::CardDeclined, S::CardError,
                       S::BadSwipe });
}

bool IsAppState(S state) { return In(state, { S::App, S::AppProcessing, S::AppApproved, S::AppPartial, S::AppError }); }

bool IsProcessing(S state) { return In(state, { S::CardProcessing, S::AppProcessing }); }

bool IsErrorState(S state) { return In(state, { S::CardError, S::AppError }); }

CPaymentScreen::CPaymentScreen(CExperienceDriver_56* driver)
    : m_driver(driver)
{}

CPaymentScreen::~CPaymentScreen() = default;

void CPaymentScreen::Build()
{
    AddInactiveControl(kMenu, WindowDesignFrame(), std::make_unique<CPaymentMenuControl>(this));
    AddInactiveControl(kMode, WindowDesignFrame(), std::make_unique<CPaymentModeControl>(this));
    AddPaymentTrayAndHotspots(*this, m_taskbarVisible, m_driver && m_driver->IsTimelineVisibleWithoutCheckin());
    CBaseExperienceScreen::Build();
}

void CPaymentScreen::Show()
{
    m_state = S::None;
    m_customerCheckedIn = false;
    m_handledEventCount = 0;
    Refresh();
    CBaseExperienceScreen::Show();
}

void CPaymentScreen::Hide()
{
    DeactivateAllControls();
    m_menuActive = false;
    m_modeActive = false;
    m_checkboxShown = false;
    m_customerCheckedIn = false;
    m_handledEventCount = 0;
    CBaseExperienceScreen::Hide();
}

void CPaymentScreen::Refresh()
{
    if (const PaymentEventRecord* event = m_driver ? m_driver->GetPaymentState() : nullptr) {
        const uint64_t count = m_driver->GetPaymentEventCount();
        HandlePaymentEvent(*event, count == m_handledEventCount);
        m_handledEventCount = count;
    } else {
        m_state = S::None;
        // The figures of an earlier visit's event are not this visit's.
        m_total = 0;
        m_amountDue = 0;
        m_amountPaid = 0;
        m_voidAmount = 0;
        m_cardBalance = -1;
        if (m_driver) {
            m_driver->RestartPaymentTimerIdle();
        }
    }
    UpdateActiveControls();
    CBaseExperienceScreen::Refresh();
}

void CPaymentScreen::Select(S state)
{
    m_state = state;
    // A payment given up while the menu was up (the terminal failing, the processor lost) stands until the next one
    // begins: the card view would otherwise ask for a card that nothing reads.
    const PaymentEventRecord* event = m_driver ? m_driver->GetPaymentState() : nullptr;
    if (state == S::Card && event && event->code == static_cast<int32_t>(PaymentEventCode::PaymentError)) {
        OnPaymentError();
    }
    Refresh();
}

void CPaymentScreen::GoBack()
{
    m_state = In(m_state, { S::CardDeclined, S::BadSwipe }) ? S::Card : S::Menu;
    // The customer is back at a choice: the short time of the result left behind would end the payment under
    // the screen the customer is using.
    if (m_driver) {
        m_driver->RestartPaymentTimerIdle();
    }
    Refresh();
}

bool CPaymentScreen::IsOrderSplit() const
{
    const CReceipt* receipt = m_driver ? m_driver->GetReceiptLines() : nullptr;
    return receipt && receipt->GetSections().size() >= 2;
}

void CPaymentScreen::HandlePaymentEvent(const PaymentEventRecord& event, bool handledBefore)
{
    const bool hasCustomer = m_driver && m_driver->GetCustomer();
    const bool newAppCustomer = hasCustomer && !m_customerCheckedIn && !IsOrderSplit();
    // A swipe or an error happened once: taken again at a later refresh it would undo the customer's back
    // button and restart its time-out. The amounts still run again, to bring in a newly checked-in customer.
    const bool once = event.code != static_cast<int32_t>(PaymentEventCode::AmountChanged);
    if (!handledBefore || !once) {
        switch (static_cast<PaymentEventCode>(event.code)) {
        case PaymentEventCode::AmountChanged:
            OnAmountChanged(event, newAppCustomer);
            break;
        case PaymentEventCode::CardSwipe:
            OnCardSwipe();
            break;
        case PaymentEventCode::MobileSwipe:
            OnMobileSwipe();
            break;
        case PaymentEventCode::BadSwipe:
            OnBadSwipe();
            break;
        case PaymentEventCode::PaymentError:
            OnPaymentError();
            break;
        default:
            break;
        }
    }
    m_total = event.total;
    m_amountDue = event.amountDue;
    m_amountPaid = event.amountPaid;
    m_voidAmount = event.voidAmount;
    m_cardBalance = event.cardBalance;
    m_mobileEnabled = event.mobileEnabled;
    m_valkoPayEnabled = event.valkoPayEnabled;
    m_customerCheckedIn = hasCustomer;
}

void CPaymentScreen::OnAmountChanged(const PaymentEventRecord& event, bool newAppCustomer)
{
    // A negative due is a refund the store owes the customer: nothing is left to pay.
    const bool due = event.amountDue > 0;
    const bool paid = event.amountPaid >= 1;
    // The timer to restart, or none.
    void (CExperienceDriver_56::*timer)() = nullptr;
    constexpr auto kIdle = &CExperienceDriver_56::RestartPaymentTimerIdle;
    constexpr auto kApproved = &CExperienceDriver_56::RestartPaymentTimerApproved;
    constexpr auto kError = &CExperienceDriver_56::RestartPaymentTimerError;
    // Nothing left to pay while a way of paying or a failed result is up: the ticket was paid elsewhere (cash to the
    // carhop) or closed, and asking for it, or for 0.00, would tell the customer to pay again. So too while a
    // payment runs and nothing was paid: the store marked the ticket paid before the card or the app was charged,
    // and an approval would show for money never taken.
    const bool paidElsewhere = In(m_state, { S::Cash, S::Card, S::App, S::CardPartial, S::CardDeclined, S::CardError,
                                             S::AppPartial, S::AppError, S::BadSwipe }) ||
                               (IsProcessing(m_state) && !paid);
    if (!due && paidElsewhere) {
        m_state = S::MenuNothingDue;
        if (m_driver) {
            m_driver->RestartPaymentTimerApproved();
        }
        return;
    }
    switch (m_state) {
    case S::None:
    case S::Menu:
    case S::MenuNothingDue:
        if (due) {
            m_state = newAppCustomer && m_state != S::MenuNothingDue ? S::App : S::Menu;
            timer = kIdle;
        } else {
            m_state = S::MenuNothingDue;
            timer = kApproved;
        }
        break;
    case S::Cash:
    case S::Card:
    case S::App:
        if (newAppCustomer) {
            m_state = S::App;
            timer = kIdle;
        }
        break;
    case S::CardProcessing:
        m_state = !due ? S::CardApproved : (paid ? S::CardPartial : S::CardDeclined);
        timer = !due ? kApproved : (paid ? kIdle : kError);
        break;
    case S::AppProcessing:
        m_state = !due ? S::AppApproved : (paid ? S::AppPartial : S::AppError);
        timer = !due ? kApproved : (paid ? kIdle : kError);
        break;
    case S::CardPartial:
    case S::CardDeclined:
    case S::AppPartial:
        if (newAppCustomer) {
            m_state = S::App;
        }
        break;
    case S::CardError:
        m_state = newAppCustomer ? S::App : S::Card;
        break;
    case S::AppError:
        m_state = S::App;
        break;
    case S::CardApproved:
    case S::AppApproved:
        // The store added to the ticket after the charge: what was paid is part of it now, and the rest is asked
        // for as after a partial payment, not only for the short time of an approval.
        if (due && paid) {
            m_state = m_state == S::CardApproved ? S::CardPartial : S::AppPartial;
            timer = kIdle;
        }
        break;
    case S::BadSwipe:
        break;
    default:
        LOG_WARNING(kPaymentScreenCategory, "Received AmountChanged payment event in unknown state %d",
                    static_cast<int32_t>(m_state));
        break;
    }
    if (timer && m_driver) {
        (m_driver->*timer)();
    }
}

void CPaymentScreen::OnCardSwipe()
{
    if (m_driver) {
        m_driver->RestartPaymentTimerIdle();
    }
    if (m_state == S::AppProcessing) {
        LOG_WARNING(kPaymentScreenCategory, "Received CardSwipe payment event while already processing app swipe");
    } else if (static_cast<int32_t>(m_state) < 0 || static_cast<int32_t>(m_state) > 15) {
        LOG_WARNING(kPaymentScreenCategory, "Received CardSwipe payment event in unknown state %d",
                    static_cast<int32_t>(m_state));
    } else {
        m_state = S::CardProcessing;
    }
}

void CPaymentScreen::OnMobileSwipe()
{
    if (m_driver) {
        m_driver->RestartPaymentTimerIdle();
    }
    if (m_state == S::CardProcessing) {
        LOG_WARNING(kPaymentScreenCategory, "Received MobileSwipe payment event while already processing card swipe");
    } else if (static_cast<int32_t>(m_state) < 0 || static_cast<int32_t>(m_state) > 15) {
        LOG_WARNING(kPaymentScreenCategory, "Received MobileSwipe payment event in unknown state %d",
                    static_cast<int32_t>(m_state));
    } else {
        m_state = S::AppProcessing;
    }
}

void CPaymentScreen::OnBadSwipe()
{
    if (m_driver) {
        m_driver->RestartPaymentTimerError();
    }
    if (m_state == S::CardProcessing) {
        LOG_WARNING(kPaymentScreenCategory, "Received BadSwipe payment event while already processing card swipe");
    } else if (m_state == S::AppProcessing) {
        LOG_WARNING(kPaymentScreenCategory, "Received BadSwipe payment event while already processing app swipe");
    } else {
        m_state = S::BadSwipe;
    }
}

void CPaymentScreen::OnPaymentError()
{
    void (CExperienceDriver_56::*timer)() = nullptr;
    if (IsMenuState(m_state)) {
        m_state = S::None;
        timer = &CExperienceDriver_56::RestartPaymentTimerIdle;
    } else if (In(m_state, { S::Card, S::CardProcessing, S::CardApproved, S::CardPartial, S::CardDeclined })) {
        m_state = S::CardError;
        timer = &CExperienceDriver_56::RestartPaymentTimerError;
    } else if (In(m_state, { S::App, S::AppProcessing, S::AppApproved, S::AppPartial })) {
        m_state = S::AppError;
        timer = &CExperienceDriver_56::RestartPaymentTimerError;
    } else if (!In(m_state, { S::Cash, S::CardError, S::AppError, S::BadSwipe })) {
        LOG_WARNING(kPaymentScreenCategory, "Received PaymentError payment event in unknown state %d",
                    static_cast<int32_t>(m_state));
    }
    if (timer && m_driver) {
        (m_driver->*timer)();
    }
}

void CPaymentScreen::SwitchMainControl(const char* from, const char* to)
{
    for (const char* name : { from, kPaymentTray, kLeftHotspot, kRightHotspot }) {
        if (name) {
            DeactivateControlIfActive(name);
        }
    }
    for (const char* name : { to, kPaymentTray, kLeftHotspot, kRightHotspot }) {
        ActivateControl(name);
    }
}

// The tray and hotspots follow the main control in the active list, so they are drawn over it.
void CPaymentScreen::UpdateActiveControls()
{
    const bool menu = IsMenuState(m_state);
    if (m_menuActive && !menu) {
        SwitchMainControl(kMenu, kMode);
        m_menuActive = false;
        m_modeActive = true;
    } else if (m_modeActive && menu) {
        SwitchMainControl(kMode, kMenu);
        m_modeActive = false;
        m_menuActive = true;
    } else if (!m_menuActive && !m_modeActive) {
        SwitchMainControl(nullptr, menu ? kMenu : kMode);
        m_menuActive = menu;
        m_modeActive = !menu;
    }
}

}  // namespace Exp56
