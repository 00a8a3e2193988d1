#pragma once

#include "data/marketing/MarketingRecords.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/experiences/BaseExperienceDriver.h"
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
    void OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet> suggestion) override;
    void DiscardEvent(std::unique_ptr<CAppBusPacket> packet) override;
    void ResetOverlays() override;
    void Configure(const StandardMarketingRecord* record) override;
    void Activate() override;
    void ReshowCurrentScreen() override;
    void OnUIModeDeactivated() override;
    void Stop() override;
    void Teardown() override;
    void Update() override;
    bool CanSwitchExperience() override { return m_state == DriveThruState::PreOrder; }
    void OnStateChanged() override;
    void OnStarting() override {}
    void OnTimersReset() override {}
    void RestartIdleTimer() override {}
    void ShowScreen(const std::string& name) override;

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
    void ClearAllowedToStay();
    void ClearAllowedToShow();
    void CloseDisallowedOverlays() override;
    bool IsModalShowing() const override { return IsLearnMoreShowing(); }

    // Learn-more actions, from the assets of the controls.
    void OnAssetAction(const std::string& actionId);
    void ShowLearnMore(const CMarketingAction& action);
    void OnActionClose(const std::string& actionId);
    void CloseLearnMoreAction();
    const CMarketingAction* GetLearnMoreAction() const { return m_learnMoreAction.get(); }

    // Records of the visit, for the controls.
    std::string GetReceiptTax() const { return m_receiptTax; }
    std::string GetReceiptTotal() const { return m_receiptTotal; }
    const CReceipt* GetReceipt() const { return m_receipt.get(); }
    // The number stamped on the held receipt (0 with none), never given to another receipt of this process.
    uint64_t GetReceiptNumber() const;
    const CExperiencePlaylistItemSet* GetSuggestion() const { return m_suggestion.get(); }

    // Time settings of the campaign, whole seconds.
    int32_t GetPreOverlayTimeSeconds() const { return m_preOverlayTimeSeconds; }
    int32_t GetTotalTimeoutSeconds() const { return m_totalTimeoutSeconds; }

private:
    // Layout.
    std::unique_ptr<CBaseExperienceScreen> BuildScreen(const CPhaseDefinition& phase);
    std::unique_ptr<CBaseExperienceControl> BuildControl(const CControlDefinition& control, std::string& typeName);
    void LoadCampaignFonts(const StandardMarketingRecord& record) const;

    // States.
    void SetState(DriveThruState state);
    void HandlePreOrder();
    void HandleOrdering();
    void HandleOrderConfirmationAnimation();
    void HandleTotal();
    void SetAllowed(std::initializer_list<int> ids);
    void TransitionToPreOrder();
    void TransitionToOrdering();
    void TransitionToOrderConfirmationAnimation();
    void TransitionToTotal();

    // Overlays.
    OverlayFlags& Flags(int id) { return m_overlays[static_cast<size_t>(id)]; }
    const OverlayFlags& Flags(int id) const { return m_overlays[static_cast<size_t>(id)]; }
    bool IsLearnMoreShowing() const { return Flags(DriveThruOverlayId::LearnMoreModal).showing; }
    void RunOverlayArbitration() override;
    void RemoveOverlayItem(int id);
    void ReportLearnMoreClosed(int reason);
    void Broadcast(const std::string& event, void* data = nullptr);
    void RefreshScreen();
    bool IsRetailModeActive() const;

    int32_t m_preOverlayTimeSeconds = 0;
    int32_t m_totalTimeoutSeconds = 0;
    DriveThruState m_state = DriveThruState::PreOrder;
    CTimer m_preOverlayTimer;
    CTimer m_totalTimer;
    std::array<OverlayFlags, DriveThruOverlayId::Count> m_overlays {};
    std::string m_receiptTax;
    std::string m_receiptTotal;
    std::unique_ptr<CReceipt> m_receipt;
    std::unique_ptr<CExperiencePlaylistItemSet> m_suggestion;
    // The suggestion came while the order event waited for its frame: it is the new order's own.
    bool m_suggestionForComingOrder = false;
    std::unique_ptr<CMarketingAction> m_learnMoreAction;
};
