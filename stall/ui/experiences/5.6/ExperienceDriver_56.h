#pragma once

#include "data/marketing/MarketingRecords.h"
#include "stall/ui/experiences/BaseExperienceDriver.h"
#include "stall/ui/experiences/OverlayTable.h"
#include "utilities/Timer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CBaseExperienceControl;
namespace Core {
class CLKItemController;
}
class CLKBaseItem;
class CRetailUIMode;
struct CControlDefinition;
struct LKRect;

// The visit as the 5.6 experience runs it.
enum class ExperienceState : int32_t {
    Empty = 0,
    PreOrder = 1,
    Ordering = 2,
    OrderConfirmation = 3,
    OrderConfirmationAnimateOut = 4,
    Payment = 5,
    Tip = 6,
    PostOrderWaitFirstRun = 7,
    PostOrderWaitFirstRunDelivered = 8,
    PostOrderWait = 9,
    PostOrderEat = 10,
};

// What can be shown over the current screen: markers, indicator flags the tray reads, and modal item trees.
namespace ExperienceOverlayId {
enum : int32_t {
    Idle = 0,
    RedButtonTray = 1,
    DeliveryNotice = 2,
    ReceiptTotaled = 3,
    OrderConfirmationPanel = 4,
    LanguageToggle = 5,
    EatPhase = 6,
    ScrollUpArrow = 7,
    ScrollDownArrow = 8,
    Totals = 9,
    LearnMoreModal = 10,
    CustomerMessage = 11,
    CustomerCheckoutConfirmation = 12,
    LogoutConfirmation = 13,
    DeliveryOverlay = 14,
    VisitCompleteMessage = 15,
    StillHereWarning = 16,
    TicketAssignFailureAlert = 17,
    Count = 18,
};
}  // namespace ExperienceOverlayId

// The driver of the "5.6" experience: builds a screen per campaign phase, runs the visit's states once per
// frame, arbitrates the overlays and modals over the screen and keeps the visit's records. Main thread only.
class CExperienceDriver_56 : public CBaseExperienceDriver {
public:
    using SecondsClock = CTimer::Clock;
    using MillisecondsClock = int64_t (*)();

    // The clocks are replaceable for tests.
    explicit CExperienceDriver_56(SecondsClock seconds = &MonotonicSeconds,
                                  MillisecondsClock milliseconds = &MonotonicMilliseconds);
    ~CExperienceDriver_56() override;

    void OnReceiptTotaled() override;
    void OnPaymentPrompt(std::unique_ptr<CPaymentPrompt> prompt) override;
    void OnPaymentEvent(std::unique_ptr<PaymentEventRecord> event) override;
    void OnTipEvent(std::unique_ptr<PaymentEventRecord> event) override;
    void OnPaymentShow() override {}
    void OnPaymentHide() override {}
    void OnDaypart(const CDaypart* daypart) override;
    void OnLoyaltyData(const CMarketingDataHandle* dataHandle) override;
    void OnCustomerCheckIn(std::unique_ptr<CCustomerInfo> customer) override;
    void OnCustomerGoodbye(std::unique_ptr<CCustomerInfo> customer) override;
    void OnCustomerNone(std::unique_ptr<CCustomerInfo> customer) override;
    void OnCustomerComplete(std::unique_ptr<CCustomerInfo> customer) override;
    void OnCustomerProfileImage(std::string imageName) override;
    void OnCustomerProfileImageCleared() override;
    void OnMobileCode(int32_t code, bool fromApp) override;
    void DiscardEvent(std::unique_ptr<CAppBusPacket> packet) override;
    void OnBffConnection() override;
    void OnTicketAssignFailure() override;
    void ResetOverlays() override;
    void Configure(const StandardMarketingRecord* record) override;
    void Activate() override;
    void OnUIModeDeactivated() override;
    void Stop() override;
    void Update() override;
    bool CanSwitchExperience() override;
    void OnStateChanged() override;
    void OnStarting() override {}
    void OnTimersReset() override {}
    void RestartIdleTimer() override;
    virtual void OnTipAdded(int32_t tipAmount);
    virtual const PaymentEventRecord* GetPaymentState() const { return m_paymentEvent.get(); }
    // Counts the payment events taken, so that a screen can tell a new one from the one it already handled.
    uint64_t GetPaymentEventCount() const { return m_paymentEventCount; }
    // The event that offered the tip, kept from entering Tip; null before any.
    const PaymentEventRecord* GetTipEvent() const { return m_tipEvent.get(); }

    // States.
    static std::string GetStateName(ExperienceState state);
    ExperienceState GetState() const { return m_state; }
    bool IsOrderingState() const;
    bool IsPostOrderWaitState() const;
    bool IsPostOrderEatState() const { return m_state == ExperienceState::PostOrderEat; }
    bool IsDeliveredState() const;
    void SetFirstRunComplete() { m_firstRunCompletePending = true; }
    bool IsFirstRunCompletePending() const { return m_firstRunCompletePending; }
    void StartPaymentTimer(int32_t seconds);
    // Never while the test hook holds the screens' times.
    bool PaymentTimeIsUp() const;
    bool ScreenTimesHeld() const;
    void RestartPaymentTimerIdle() { StartPaymentTimer(m_idleTimeoutSeconds); }
    void RestartPaymentTimerApproved() { StartPaymentTimer(m_approvedPaymentResultsTimeoutSeconds); }
    void RestartPaymentTimerError() { StartPaymentTimer(m_errorPaymentResultsTimeoutSeconds); }

    // The overlay table.
    void ProposeOverlay(int id) { Flags(id).proposed = true; }
    void ProposeDisabledOverlay(int id);
    void EnableOverlay(int id) { Flags(id).disabled = false; }
    void WithdrawOverlay(int id) { Flags(id).proposed = false; }
    void MarkOverlayShown(int id) { Flags(id).showing = true; }
    void MarkOverlayHidden(int id) { Flags(id).showing = false; }
    bool IsOverlayShowing(int id) const { return Flags(id).showing; }
    bool IsOverlayProposed(int id) const { return Flags(id).proposed; }
    bool IsOverlayDisabled(int id) const { return Flags(id).disabled; }
    bool IsAllowedToStay(int id) const { return Flags(id).allowedToStay; }
    bool IsAllowedToShow(int id) const { return Flags(id).allowedToShow; }
    void SetAllowedToStay(int id, bool allowed) { Flags(id).allowedToStay = allowed; }
    void SetAllowedToShow(int id, bool allowed) { Flags(id).allowedToShow = allowed; }
    void ClearAllowedToStay() { m_overlays.ClearAllowedToStay(); }
    void ClearAllowedToShow() { m_overlays.ClearAllowedToShow(); }
    bool IsModalShowing() const override;
    void ResetOverlayTable();
    void RunOverlayArbitration() override;
    void CloseDisallowedOverlays() override;
    void ProposeDeliveryOverlay();

    // Ends of the modals and indicators.
    void CloseCustomerCheckoutConfirmation(bool confirmed);
    void CloseCustomerMessage();
    void CloseDeliveryOverlay();
    void ProposeLogoutConfirmation();
    void ConfirmLogout();
    void CloseLogoutConfirmation();
    void OnStillHere();
    void CloseStillHereWarning();
    void CloseTicketAssignFailureAlert();
    void CloseRedButtonTray();
    void OnVisitCompleteMessageEnded();

    // Learn-more actions.
    void ShowLearnMore(const CMarketingAction& action);
    void OnActionClose(const std::string& actionId);

    // Operations the controls call.
    void ToggleLanguage();
    void SetLanguage(const std::string& language);
    bool IsDefaultLanguage() const;
    bool IsSecondLanguage() const;
    void BroadcastLanguageUpdated() { Broadcast("LanguageUpdated"); }
    void ScrollOrderConfirmationUp() { Broadcast("ScrollOCUp"); }
    void ScrollOrderConfirmationDown() { Broadcast("ScrollOCDown"); }
    void OpenPaymentFromTray();
    void OnAssetAction(const std::string& actionId, const std::string& controlName, const CExperienceAsset& asset,
                       const LKRect& itemFrame);

    // Records of the visit.
    const CReceipt* GetReceiptLines() const { return m_receipt.get(); }
    const CCustomerInfo* GetCustomer() const { return m_customer.get(); }
    const std::string& GetProfileImage() const { return m_profileImage; }
    bool IsDefaultProfileImage() const { return m_showDefaultProfileImage; }
    bool IsTimelineHidden() const { return m_timelineHidden; }
    bool IsTimelineVisibleWithoutCheckin() const { return m_timelineVisibleWithoutCheckin; }
    bool IsAmountSettled() const;
    bool IsMobileEnabled() const { return m_mobileEnabled; }
    bool IsValkoPayEnabled() const { return m_valkoPayEnabled; }

    // Time settings, whole seconds.
    int32_t GetOrderConfirmationWaitSeconds() const { return m_orderConfirmationWaitSeconds; }
    int32_t GetIdleTimeoutSeconds() const { return m_idleTimeoutSeconds; }
    int32_t GetApprovedPaymentResultsTimeoutSeconds() const { return m_approvedPaymentResultsTimeoutSeconds; }
    int32_t GetErrorPaymentResultsTimeoutSeconds() const { return m_errorPaymentResultsTimeoutSeconds; }
    int32_t GetRedButtonBarTimeSeconds() const { return m_redButtonBarTimeSeconds; }
    int32_t GetCustomerMessageTimeSeconds() const { return m_customerMessageTimeSeconds; }
    int32_t GetCustomerCheckoutConfirmationTimeSeconds() const { return m_customerCheckoutConfirmationTimeSeconds; }
    int32_t GetDeliveryNotificationDelaySeconds() const { return m_deliveryNotificationDelaySeconds; }
    int32_t GetDeliveryOverlayTimeSeconds() const { return m_deliveryOverlayTimeSeconds; }
    int32_t GetLogoutConfirmationTimeoutSeconds() const { return m_logoutConfirmationTimeoutSeconds; }
    int32_t GetVisitCompleteMessageTimeSeconds() const { return m_visitCompleteMessageTimeSeconds; }
    int32_t GetStillHereWarningTimeSeconds() const { return m_stillHereWarningTimeSeconds; }
    int32_t GetHideTimelineTimeoutSeconds() const { return m_hideTimelineTimeoutSeconds; }
    int32_t GetTicketAssignFailureAlertTimeSeconds() const { return m_ticketAssignFailureAlertTimeSeconds; }

private:
    // The driver is written over several files (construction, states, overlays, events): their shared names.
    static constexpr const char* kCategory = "Experience Driver 5.6";
    static constexpr const char* kEmptyScreen = "Empty";
    static constexpr const char* kPreOrderScreen = "PreOrder";
    static constexpr const char* kDefaultProfileImage = "empty_profile.png";

    struct DeliveryStopwatch {
        int64_t startMs = 0;
        int64_t durationMs = 0;
        bool running = false;
    };

    // Layout.
    void AddFixedControls(CBaseExperienceScreen& screen, const CPhaseDefinition& phase) override;
    void AddPaymentScreens();

    // States.
    void SetState(ExperienceState state);
    void HandleEmpty();
    void HandlePreOrder();
    void HandleOrdering();
    void HandleOrderConfirmation();
    void HandleOrderConfirmationAnimateOut();
    void HandlePayment();
    void HandleTip();
    void HandlePostOrder();
    void StartRedButtonTray();
    bool RedButtonTimerExpired();
    void EmptyOrPreOrder();
    // Before an order: a payment, an order or a total moves the visit on, a delivery is only warned of and a
    // cancel let go. Says whether one was taken.
    bool TakeEventsBeforeOrder();
    // A reset, a lost link or a stall that went down ends the visit: says whether one was taken.
    bool TakeResetOrLoss();
    // The end of the test order the ordering and payment states share; `deliveryDue` shows the delivery before
    // the move to PostOrderEat. Says whether anything was taken.
    bool TakeOrderEnd(void (CExperienceDriver_56::*deliveryDue)());
    void StartDeliveryNotification();
    bool IsDeliveryNotificationDue() const;
    void StopDeliveryStopwatch() { m_deliveryStopwatch.running = false; }
    void ShowDelivery();
    void DeliveryDue();
    void DeliveryDueRearbitrated();
    void HideTimelineIfDue();
    void ResetTimer(CTimer& timer);
    void SetAllowed(std::initializer_list<int> ids) { m_overlays.SetAllowed(ids); }
    void LanguageReset(ExperienceState previous);
    // The visit is over: its payment and tip events must not ask the next car for its amount, nor its receipt
    // show the next car its order.
    void ForgetVisit();

    void TransitionToEmpty();
    void TransitionToPreOrder();
    void TransitionToOrdering();
    void TransitionToOrderConfirmation();
    void TransitionToOrderConfirmationAnimateOut();
    void TransitionToPayment();
    void TransitionToTip();
    void TransitionToPostOrderWaitFirstRun();
    void TransitionToPostOrderWaitFirstRunDelivered();
    void TransitionToPostOrderWait();
    void TransitionToPostOrderEat();

    // Overlays.
    OverlayFlags& Flags(int id) { return m_overlays[id]; }
    const OverlayFlags& Flags(int id) const { return m_overlays[id]; }
    bool S(int id) const { return Flags(id).showing; }
    bool P(int id) const { return Flags(id).proposed; }
    bool A(int id) const { return Flags(id).allowedToStay; }
    bool B(int id) const { return Flags(id).allowedToShow; }
    void Opened(int id);
    void Closed(int id, int reason);
    // Creates the modal's item; null (with the overlay withdrawn and reported closed) when it cannot be made.
    Core::CLKItemController* OpenModalItem(int id);
    void RemoveModalItem(int id);
    void RegisterModalStateStreams();
    void RemoveModalStateStreams();
    void LearnMoreActionClosed() override;
    std::string CopyText(const std::string& key) const;
    void SetCopyVariable(const std::string& name, const std::string& text) const;

    // Time settings.
    int32_t m_orderConfirmationWaitSeconds = 0;
    int32_t m_idleTimeoutSeconds = 0;
    int32_t m_approvedPaymentResultsTimeoutSeconds = 0;
    int32_t m_errorPaymentResultsTimeoutSeconds = 0;
    int32_t m_redButtonBarTimeSeconds = 0;
    int32_t m_customerMessageTimeSeconds = 0;
    int32_t m_customerCheckoutConfirmationTimeSeconds = 0;
    int32_t m_deliveryNotificationDelaySeconds = 0;
    int32_t m_deliveryOverlayTimeSeconds = 0;
    int32_t m_logoutConfirmationTimeoutSeconds = 0;
    int32_t m_visitCompleteMessageTimeSeconds = 0;
    int32_t m_stillHereWarningTimeSeconds = 0;
    int32_t m_hideTimelineTimeoutSeconds = 0;
    int32_t m_ticketAssignFailureAlertTimeSeconds = 0;

    ExperienceState m_state = ExperienceState::Empty;
    MillisecondsClock m_milliseconds;
    CTimer m_orderConfirmationTimer;
    CTimer m_paymentTimer;
    DeliveryStopwatch m_deliveryStopwatch;
    CTimer m_stillHereTimer;
    CTimer m_hideTimelineTimer;
    CTimer m_redButtonTimer;

    COverlayTable<ExperienceOverlayId::Count> m_overlays;

    std::unique_ptr<PaymentEventRecord> m_paymentEvent;
    uint64_t m_paymentEventCount = 0;
    std::unique_ptr<PaymentEventRecord> m_tipEvent;
    std::unique_ptr<CCustomerInfo> m_customer;
    // The held record stays after a check-out or a complete visit, but nobody is left to ask "still here?".
    bool m_customerCheckedIn = false;
    std::string m_profileImage;
    bool m_showDefaultProfileImage = true;
    bool m_mobileEnabled = false;
    bool m_valkoPayEnabled = false;
    bool m_timelineVisibleWithoutCheckin = false;
    bool m_firstRunCompletePending = false;
    bool m_timelineHidden = false;
};
