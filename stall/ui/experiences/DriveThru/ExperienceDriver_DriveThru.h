#pragma once

#include "data/marketing/MarketingRecords.h"
#include "stall/ui/experiences/BaseExperienceDriver.h"
#include "stall/ui/experiences/OverlayTable.h"
#include "utilities/Timer.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class CBaseExperienceControl;
struct CControlDefinition;

// The visit as the DriveThru experience runs it.
enum class DriveThruState : int32_t {
    PreOrder = 0,
    Ordering = 1,
    OrderConfirmationAnimation = 2,
    Total = 3,
};

// What can stand over a DriveThru screen: a marker and two root item trees.
namespace DriveThruOverlayId {
enum : int32_t {
    Idle = 0,
    LearnMoreModal = 1,
    TotalOverlay = 2,
    Count = 3,
};
}  // namespace DriveThruOverlayId

// The driver of the "DriveThru" experience: a screen that only follows the order. Marketing before it, the order
// list while it is rung up, a short animation once it is totaled, then the total over the whole screen for a
// while. No payment, tip, check-in or delivery. Main thread only.
class CExperienceDriver_DriveThru : public CBaseExperienceDriver {
public:
    using SecondsClock = CTimer::Clock;

    // The clock is replaceable for tests.
    explicit CExperienceDriver_DriveThru(SecondsClock seconds = &MonotonicSeconds);
    ~CExperienceDriver_DriveThru() override;

    void OnReceipt(std::unique_ptr<CReceipt> receipt) override;
    void OnReceiptTotaled() override {}
    void OnPaymentPrompt(std::unique_ptr<CPaymentPrompt> prompt) override;
    void OnPaymentEvent(std::unique_ptr<PaymentEventRecord> event) override;
    void OnTipEvent(std::unique_ptr<PaymentEventRecord> event) override;
    void OnPaymentShow() override {}
    void OnPaymentHide() override {}
    void OnDaypart(const CDaypart* daypart) override;
    void OnLoyaltyData(const CMarketingDataHandle* dataHandle) override;
    void DiscardEvent(std::unique_ptr<CAppBusPacket> packet) override;
    void ResetOverlays() override;
    void Configure(const StandardMarketingRecord* record) override;
    void Activate() override;
    void OnUIModeDeactivated() override;
    void Stop() override;
    void Update() override;
    bool CanSwitchExperience() override { return m_state == DriveThruState::PreOrder; }
    void OnStateChanged() override;
    void OnStarting() override {}
    void OnTimersReset() override {}
    void RestartIdleTimer() override {}

    // States.
    static std::string GetStateName(DriveThruState state);
    DriveThruState GetState() const { return m_state; }

    // The overlay table.
    void ProposeOverlay(int id) { Flags(id).proposed = true; }
    void WithdrawOverlay(int id) { Flags(id).proposed = false; }
    bool IsOverlayShowing(int id) const { return Flags(id).showing; }
    bool IsOverlayProposed(int id) const { return Flags(id).proposed; }
    bool IsAllowedToStay(int id) const { return Flags(id).allowedToStay; }
    bool IsAllowedToShow(int id) const { return Flags(id).allowedToShow; }
    void ClearAllowedToStay() { m_overlays.ClearAllowedToStay(); }
    void ClearAllowedToShow() { m_overlays.ClearAllowedToShow(); }
    void CloseDisallowedOverlays() override;
    bool IsModalShowing() const override { return IsLearnMoreShowing(); }

    // Learn-more actions, from the assets of the controls.
    void OnAssetAction(const std::string& actionId);
    void ShowLearnMore(const CMarketingAction& action);
    void OnActionClose(const std::string& actionId);

    // Records of the visit, for the controls.
    const CReceipt* GetReceipt() const { return m_receipt.get(); }

    // Time settings of the campaign, whole seconds.
    int32_t GetPreOverlayTimeSeconds() const { return m_preOverlayTimeSeconds; }
    int32_t GetTotalTimeoutSeconds() const { return m_totalTimeoutSeconds; }

private:
    // Layout.
    void AddFixedControls(CBaseExperienceScreen& screen, const CPhaseDefinition& phase) override;

    // States.
    void SetState(DriveThruState state);
    void HandlePreOrder();
    void HandleOrdering();
    void HandleOrderConfirmationAnimation();
    void HandleTotal();
    void SetAllowed(std::initializer_list<int> ids) { m_overlays.SetAllowed(ids); }
    void TransitionToPreOrder();
    void TransitionToOrdering();
    void TransitionToOrderConfirmationAnimation();
    void TransitionToTotal();

    // Overlays.
    OverlayFlags& Flags(int id) { return m_overlays[id]; }
    const OverlayFlags& Flags(int id) const { return m_overlays[id]; }
    bool IsLearnMoreShowing() const { return Flags(DriveThruOverlayId::LearnMoreModal).showing; }
    void RunOverlayArbitration() override;
    void RemoveOverlayItem(int id);
    void ReportLearnMoreClosed(int reason);
    void LearnMoreActionClosed() override;

    int32_t m_preOverlayTimeSeconds = 0;
    int32_t m_totalTimeoutSeconds = 0;
    DriveThruState m_state = DriveThruState::PreOrder;
    CTimer m_preOverlayTimer;
    CTimer m_totalTimer;
    COverlayTable<DriveThruOverlayId::Count> m_overlays;
};
