/*
 * Takes in the news of a visit, such as payment and tip records, customer arrivals and departures,
 * and profile pictures, and turns it into driver state and display changes. A handler typically
 * moves its record into a member first, then changes state, refreshes the screen, broadcasts a
 * name, or proposes and withdraws overlays and calls ArbitrateOverlays. m_customer and
 * m_customerCheckedIn are kept apart: goodbye and complete end the check-in yet may leave a
 * customer record in place. That record's earlier value decides how much a departure does.
 */
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/Receipt.h"
#include "stall/BusPost.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

using namespace ExperienceOverlayId;
using Slot = CAppBusPacket::PayloadIndex;

}  // namespace

// ---- Data of the visit ----

void CExperienceDriver_56::OnReceiptTotaled()
{
    ProposeOverlay(ReceiptTotaled);
    Broadcast("ScrollOCTop");
}

void CExperienceDriver_56::OnPaymentPrompt(std::unique_ptr<CPaymentPrompt>) {}

void CExperienceDriver_56::OnPaymentEvent(std::unique_ptr<PaymentEventRecord> event)
{
    if (!event) {
        LOG_WARNING(kCategory, "Payment event without a record; ignored");
        return;
    }
    event->mobileEnabled = m_mobileEnabled;
    event->valkoPayEnabled = m_valkoPayEnabled;
    // The code is read before the move, which leaves event null.
    const int32_t code = event->code;
    m_paymentEvent = std::move(event);
    ++m_paymentEventCount;
    // BadSwipe counts too, so it leads from a waiting state to payment just like CardSwipe.
    const bool swipe = code == static_cast<int32_t>(PaymentEventCode::CardSwipe) ||
                       code == static_cast<int32_t>(PaymentEventCode::MobileSwipe) ||
                       code == static_cast<int32_t>(PaymentEventCode::BadSwipe);
    // For example, CardSwipe during PostOrderWait moves to payment, while a code outside the swipe
    // group there only stores the record and refreshes.
    const bool waiting = m_state == ExperienceState::OrderConfirmation ||
                         m_state == ExperienceState::PostOrderWaitFirstRun || m_state == ExperienceState::PostOrderWait;
    // On the tip screen any payment news means the payment goes on: its screen takes over.
    if ((waiting && swipe) || m_state == ExperienceState::Tip) {
        TransitionToPayment();
    }
    RefreshScreen();
}

void CExperienceDriver_56::OnTipEvent(std::unique_ptr<PaymentEventRecord> event)
{
    // Without a record the tip screen reads the payment event, never an earlier tip offer.
    if (event) {
        event->mobileEnabled = m_mobileEnabled;
        event->valkoPayEnabled = m_valkoPayEnabled;
    }
    // Stored before the transition, so whatever it runs finds the new record. A null record
    // empties the member and the transition still happens.
    m_tipEvent = std::move(event);
    TransitionToTip();
}

void CExperienceDriver_56::OnTipAdded(int32_t tipAmount)
{
    // Without a UI mode the tip is not sent, but the visit still moves on to its post-order state.
    if (GetUIMode()) {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/tip/added");
        packet->SetTo("UI Mgr|RetailModule|PaymentDriver");
        packet->SetPayload(Slot::First, std::make_unique<int32_t>(tipAmount));
        GetUIMode()->SendPacket(std::move(packet));
    }
    TransitionToPostOrderWaitFirstRun();
}

void CExperienceDriver_56::OnDaypart(const CDaypart*)
{
    LOG_ERROR(kCategory, "Legacy marketing daypart received in 5.6 experience driver");
}

void CExperienceDriver_56::OnLoyaltyData(const CMarketingDataHandle*)
{
    LOG_ERROR(kCategory, "Received campaign loyalty data in 5.6 experience driver");
}

void CExperienceDriver_56::OnCustomerCheckIn(std::unique_ptr<CCustomerInfo> customer)
{
    // The pending mark is set even when the record turns out to be null; the rest of the work is
    // then skipped.
    SetCustomerCheckInPending(true);
    m_customer = std::move(customer);
    m_customerCheckedIn = m_customer != nullptr;
    if (!m_customer) {
        return;
    }
    // The swapped names go back into the stored record, so later readers of m_customer get them
    // too.
    m_customer->SetFirstName(RichText::SwapBrackets(m_customer->GetFirstName()));
    m_customer->SetLastName(RichText::SwapBrackets(m_customer->GetLastName()));
    SetCopyVariable("CustomerFirstName", m_customer->GetFirstName());
    SetCopyVariable("CustomerLastName", "");
    // The message is the customer's own text: it must not open markup.
    SetCopyVariable("WelcomeMessage", !m_customer->GetMessage().empty()
                                          ? RichText::SwapBrackets(m_customer->GetMessage())
                                          : CopyText("CustomerMessage_Checkin"));
    if (m_state == ExperienceState::PreOrder) {
        m_stillHereTimer.SetTimeout(m_stillHereWarningTimeSeconds);
        m_stillHereTimer.Start();
    }
    // A message already open is closed in a pass of its own. The opening step passes over a modal
    // that is still open, so without this the previous customer's text would stay up.
    if (S(CustomerMessage)) {
        WithdrawOverlay(CustomerMessage);
        ArbitrateOverlays();
    }
    ProposeOverlay(CustomerMessage);
    m_showDefaultProfileImage = true;
    ArbitrateOverlays();
}

void CExperienceDriver_56::OnCustomerGoodbye(std::unique_ptr<CCustomerInfo> customer)
{
    SetCustomerGoodbyePending(true);
    m_customerCheckedIn = false;
    // Tests the previous customer, before it is replaced: with nobody on record there is no
    // message to show and no modal to close.
    if (m_customer) {
        // May store null; the message controller is later told whether a record is held, not
        // whether check-in is active.
        m_customer = std::move(customer);
        if (S(CustomerMessage)) {
            WithdrawOverlay(CustomerMessage);
            ArbitrateOverlays();
        }
        if (S(TicketAssignFailureAlert)) {
            WithdrawOverlay(TicketAssignFailureAlert);
        }
        ProposeOverlay(CustomerMessage);
        WithdrawOverlay(CustomerCheckoutConfirmation);
        m_stillHereTimer.Stop();
        if (S(StillHereWarning)) {
            WithdrawOverlay(StillHereWarning);
        }
        ArbitrateOverlays();
    } else {
        m_customer = std::move(customer);
    }
    m_showDefaultProfileImage = true;
    Broadcast("CustomerProfileImageUpdated");
}

void CExperienceDriver_56::OnCustomerNone(std::unique_ptr<CCustomerInfo> customer)
{
    m_customer = std::move(customer);
    m_customerCheckedIn = false;
    m_stillHereTimer.Stop();
    if (S(StillHereWarning)) {
        WithdrawOverlay(StillHereWarning);
        ArbitrateOverlays();
    }
    if (S(TicketAssignFailureAlert)) {
        WithdrawOverlay(TicketAssignFailureAlert);
        ArbitrateOverlays();
    }
    m_showDefaultProfileImage = true;
    Broadcast("CustomerProfileImageUpdated");
    RefreshScreen();
}

void CExperienceDriver_56::OnCustomerComplete(std::unique_ptr<CCustomerInfo> customer)
{
    m_customerCheckedIn = false;
    // With no earlier customer the new record is just kept, and no visit-complete message follows.
    if (!m_customer) {
        m_customer = std::move(customer);
        return;
    }
    m_customer = std::move(customer);
    m_stillHereTimer.Stop();
    if (m_state == ExperienceState::Empty || m_state == ExperienceState::PreOrder) {
        if (S(StillHereWarning)) {
            WithdrawOverlay(StillHereWarning);
        }
        m_showDefaultProfileImage = true;
        Broadcast("CustomerProfileImageUpdated");
        ArbitrateOverlays();
    } else if (IsDeliveredState()) {
        // An open tray takes priority: this return skips the visit-complete message and leaves the
        // timeline flag alone.
        if (S(RedButtonTray)) {
            ArbitrateOverlays();
            return;
        }
        if (S(CustomerMessage) || S(LogoutConfirmation)) {
            WithdrawOverlay(CustomerMessage);
            WithdrawOverlay(LogoutConfirmation);
            ArbitrateOverlays();
        }
        if (S(TicketAssignFailureAlert)) {
            WithdrawOverlay(TicketAssignFailureAlert);
            ArbitrateOverlays();
        }
        ProposeOverlay(VisitCompleteMessage);
        m_timelineHidden = true;
        ArbitrateOverlays();
    } else {
        ArbitrateOverlays();
    }
}

void CExperienceDriver_56::OnCustomerProfileImage(std::string imageName)
{
    m_profileImage = std::move(imageName);
    m_showDefaultProfileImage = false;
    Broadcast("CustomerProfileImageUpdated");
}

void CExperienceDriver_56::OnCustomerProfileImageCleared()
{
    // Only the name is reset; m_showDefaultProfileImage keeps its value.
    m_profileImage = kDefaultProfileImage;
    Broadcast("CustomerProfileImageCleared");
}

void CExperienceDriver_56::OnMobileCode(int32_t, bool) { Broadcast("NewMobileCode"); }

void CExperienceDriver_56::DiscardEvent(std::unique_ptr<CAppBusPacket>) {}

void CExperienceDriver_56::OnBffConnection() { RefreshScreen(); }

// ---- Operations of the controls ----

void CExperienceDriver_56::ToggleLanguage()
{
    // Anything but "es" switches to "es". Without a UI mode nothing is set, though the broadcast
    // still goes out.
    SetLanguage(IsSecondLanguage() ? "en" : "es");
    BroadcastLanguageUpdated();
}

void CExperienceDriver_56::SetLanguage(const std::string& language)
{
    if (GetUIMode() && GetUIMode()->GetLanguage() != language) {
        GetUIMode()->SetLanguage(language);
    }
}

// False without a UI mode, as is IsSecondLanguage, so one is not the negation of the other.
bool CExperienceDriver_56::IsDefaultLanguage() const { return GetUIMode() && GetUIMode()->GetLanguage() == "en"; }

bool CExperienceDriver_56::IsSecondLanguage() const { return GetUIMode() && GetUIMode()->GetLanguage() == "es"; }

void CExperienceDriver_56::OpenPaymentFromTray()
{
    TransitionToPayment();
    RefreshScreen();
}

// An amount due of 0 or below is settled and 1 is not; with no payment event the answer is false.
bool CExperienceDriver_56::IsAmountSettled() const { return m_paymentEvent && m_paymentEvent->amountDue < 1; }
