#pragma once

#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CAppBusPacket;
class CBaseExperienceControl;
class CBaseExperienceScreen;
class CCustomerInfo;
class CDaypart;
class CLKWnd;
class CMarketingAction;
class CMarketingDataHandle;
class CPaymentPrompt;
class CReceipt;
class CRetailUIMode;
struct PaymentEventRecord;

// One customer experience: receives the visit, order, payment and campaign events from the retail UI mode, runs
// its state machine once per frame and decides which of its screens is shown. Lives on the main thread only.
class CBaseExperienceDriver {
public:
    CBaseExperienceDriver();
    virtual ~CBaseExperienceDriver();
    CBaseExperienceDriver(const CBaseExperienceDriver&) = delete;
    CBaseExperienceDriver& operator=(const CBaseExperienceDriver&) = delete;

    // Data operations, each owning its argument when it takes one by unique_ptr.
    // Holds the receipt, stamped, with its tax and total, and refreshes the screen.
    virtual void OnReceipt(std::unique_ptr<CReceipt> receipt);
    virtual void OnReceiptTotaled() = 0;
    virtual void OnPaymentPrompt(std::unique_ptr<CPaymentPrompt> prompt) = 0;
    virtual void OnPaymentEvent(std::unique_ptr<PaymentEventRecord> event) = 0;
    virtual void OnTipEvent(std::unique_ptr<PaymentEventRecord> event) = 0;
    virtual void OnPaymentShow() = 0;
    virtual void OnPaymentHide() = 0;
    // Legacy marketing, on the loader thread; the mode keeps both records.
    virtual void OnDaypart(const CDaypart* daypart) = 0;
    virtual void OnLoyaltyData(const CMarketingDataHandle* dataHandle) = 0;
    // Holds the suggestion; one that comes while an order event waits for its frame is that order's own.
    virtual void OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet> suggestion);
    virtual void OnCustomerCheckIn(std::unique_ptr<CCustomerInfo> customer);
    virtual void OnCustomerGoodbye(std::unique_ptr<CCustomerInfo> customer);
    virtual void OnCustomerNone(std::unique_ptr<CCustomerInfo> customer);
    virtual void OnCustomerComplete(std::unique_ptr<CCustomerInfo> customer);
    virtual void OnCustomerProfileImage(std::string imageName);
    virtual void OnCustomerProfileImageCleared() {}
    // The mode has already set the copy variables "CheckinText", "MobileOrStall" and "CheckinMobileCode".
    virtual void OnMobileCode(int32_t code, bool fromApp);
    virtual void DiscardEvent(std::unique_ptr<CAppBusPacket> packet) = 0;
    virtual void OnBffConnection() {}
    virtual void OnTicketAssignFailure() {}
    virtual void ResetOverlays() = 0;
    // Builds the screens from the campaign; the record stays the mode's and may be null (legacy marketing).
    virtual void Configure(const StandardMarketingRecord* record) = 0;
    virtual void Activate() = 0;
    // Shows the current screen again when it is hidden.
    virtual void ReshowCurrentScreen();
    virtual void OnUIModeDeactivated() = 0;
    virtual void Stop() = 0;
    // Drops the held learn-more action.
    virtual void Teardown();
    // Once per frame while this is the current experience; consumes the pending flags.
    virtual void Update() = 0;
    virtual bool CanSwitchExperience() = 0;
    virtual void OnStateChanged() = 0;
    virtual void OnStarting() = 0;
    virtual void OnTimersReset() = 0;
    virtual void RestartIdleTimer() = 0;
    virtual void OnMarketingUpdated() {}
    // Hides the current screen and shows the named one (only while the retail mode is active); a missing screen
    // leaves none current.
    virtual void ShowScreen(const std::string& name);

    // Stores the mode, the window and the name, then resets the overlays. Init is the same step.
    void Register(CRetailUIMode* uiMode, CLKWnd* window, const std::string& name);
    void Init(CRetailUIMode* uiMode, CLKWnd* window, const std::string& name) { Register(uiMode, window, name); }
    // OnStarting, OnTimersReset, then Activate.
    void Start();
    // On a configuration reload: OnTimersReset, then RestartIdleTimer.
    void Restart();

    CRetailUIMode* GetUIMode() const { return m_uiMode; }
    CLKWnd* GetWindow() const { return m_window; }
    const std::string& GetName() const { return m_name; }

    // Route setters of the bus events: each sets its flag and nothing else.
    void OnEventCar() { m_pending.car = true; }
    void OnEventRedButton() { m_pending.redButton = true; }
    void OnEventOrder() { m_pending.order = true; }
    void OnEventTotal() { m_pending.total = true; }
    void OnEventPaid() { m_pending.paid = true; }
    void OnEventScan() { m_pending.delivery = true; }
    void OnEventCancel() { m_pending.cancel = true; }
    void OnEventReset() { m_pending.reset = true; }
    void OnEventDisconnected() { m_pending.disconnected = true; }
    void OnEventDown() { m_pending.down = true; }
    void OnEventConnected() { m_pending.connected = true; }
    void OnEventEatTimeout() { m_pending.eatTimeout = true; }
    void OnEventPreOrderTimeout() { m_pending.preOrderTimeout = true; }

    bool IsCarPending() const { return m_pending.car; }
    void SetCarPending(bool pending = true) { m_pending.car = pending; }
    bool IsRedButtonPending() const { return m_pending.redButton; }
    void SetRedButtonPending(bool pending = true) { m_pending.redButton = pending; }
    bool IsOrderPending() const { return m_pending.order; }
    void SetOrderPending(bool pending = true) { m_pending.order = pending; }
    bool IsTotalPending() const { return m_pending.total; }
    void SetTotalPending(bool pending = true) { m_pending.total = pending; }
    bool IsPaidPending() const { return m_pending.paid; }
    void SetPaidPending(bool pending = true) { m_pending.paid = pending; }
    bool IsDeliveryPending() const { return m_pending.delivery; }
    void SetDeliveryPending(bool pending = true) { m_pending.delivery = pending; }
    bool IsCancelPending() const { return m_pending.cancel; }
    void SetCancelPending(bool pending = true) { m_pending.cancel = pending; }
    bool IsResetPending() const { return m_pending.reset; }
    void SetResetPending(bool pending = true) { m_pending.reset = pending; }
    bool IsDisconnectedPending() const { return m_pending.disconnected; }
    void SetDisconnectedPending(bool pending = true) { m_pending.disconnected = pending; }
    bool IsDownPending() const { return m_pending.down; }
    void SetDownPending(bool pending = true) { m_pending.down = pending; }
    bool IsConnectedPending() const { return m_pending.connected; }
    void SetConnectedPending(bool pending = true) { m_pending.connected = pending; }
    bool IsEatTimeoutPending() const { return m_pending.eatTimeout; }
    void SetEatTimeoutPending(bool pending = true) { m_pending.eatTimeout = pending; }
    bool IsPreOrderTimeoutPending() const { return m_pending.preOrderTimeout; }
    void SetPreOrderTimeoutPending(bool pending = true) { m_pending.preOrderTimeout = pending; }
    bool IsCustomerCheckInPending() const { return m_pending.customerCheckIn; }
    void SetCustomerCheckInPending(bool pending = true) { m_pending.customerCheckIn = pending; }
    bool IsCustomerGoodbyePending() const { return m_pending.customerGoodbye; }
    void SetCustomerGoodbyePending(bool pending = true) { m_pending.customerGoodbye = pending; }

    // Sets the screen's name, builds it and stores it; a screen of the same name is replaced and deleted.
    void AddScreen(const std::string& name, std::unique_ptr<CBaseExperienceScreen> screen);
    CBaseExperienceScreen* FindScreen(const std::string& name) const;
    // Whether a screen named "Empty" exists.
    bool HasEmptyScreen() const;
    // Deletes every screen; no screen is current afterwards.
    void DeleteScreens();
    CBaseExperienceScreen* GetCurrentScreen() const { return m_currentScreen; }
    void SetCurrentScreen(CBaseExperienceScreen* screen) { m_currentScreen = screen; }

    // The experience's arbitration of its overlays, then the current screen hears whether a modal stands and
    // that overlays may have gone.
    void ArbitrateOverlays();
    // Closes what may not stay, then the current screen hears that overlays changed and whether a modal stands.
    void CloseDisallowedOverlaysAndNotify();
    virtual void CloseDisallowedOverlays() {}
    // A modal stands over the screen: its controls pause and its second does not tick.
    virtual bool IsModalShowing() const { return false; }
    // The end of the next frame arbitrates again.
    void RequestRearbitration() { m_rearbitrateRequested = true; }

    // Makes a control of one type, for the experiences' tables of control types.
    using ControlMaker = std::unique_ptr<CBaseExperienceControl> (*)();
    template <typename Control>
    static std::unique_ptr<CBaseExperienceControl> MakeControl()
    {
        return std::make_unique<Control>();
    }

    // Records of the visit, for the controls.
    const std::string& GetReceiptTax() const { return m_receiptTax; }
    const std::string& GetReceiptTotal() const { return m_receiptTotal; }
    // The number stamped on the held receipt (0 with none): never given to another receipt of this process, so
    // the order lists can tell a new receipt from the one they show even when it reuses the same memory.
    uint64_t GetReceiptNumber() const;
    const CExperiencePlaylistItemSet* GetSuggestion() const { return m_suggestion.get(); }

    // The learn-more action whose modal is asked for or stands, or null.
    const CMarketingAction* GetLearnMoreAction() const { return m_learnMoreAction.get(); }
    // Ends the held learn-more action: the screen hears "ActionClosed", the action is dropped, the driver lets its
    // modal go (LearnMoreActionClosed) and the next frame's end arbitrates again.
    void CloseLearnMoreAction();

protected:
    // A screen per phase of the campaign: its background, the campaign's controls, then the experience's fixed
    // controls. `controls` holds the maker of each control type the experience knows, by type number.
    void AddPhaseScreens(const StandardMarketingRecord& record, std::span<const ControlMaker> controls);
    // The two corner hotspots of a phase screen, placed for the stall's orientation.
    void AddHotspots(CBaseExperienceScreen& screen, float size, ControlMaker hotspot) const;
    // The controls every phase screen of the experience has.
    virtual void AddFixedControls(CBaseExperienceScreen& /*screen*/, const CPhaseDefinition& /*phase*/) {}
    // The campaign's font files (named in its media folder) join the program's.
    void LoadCampaignFonts(const std::string& mediaPath, const std::vector<std::string>& fonts) const;
    // Reports the state and posts it to the demo manager.
    void PostState(const std::string& name) const;
    void HideCurrentScreen();
    void Broadcast(const std::string& event, void* data = nullptr);
    void RefreshScreen();
    // An order starts: a suggestion held from before it is the last order's and goes.
    void DropEarlierSuggestion();
    // The visit is over: the tray and the lists must not show its order to the next car.
    void ClearReceipt();

    // The category and source file of the driver's own lines: the base writes some of them on its behalf.
    void SetLogOrigin(const char* category, const char* file)
    {
        m_logCategory = category;
        m_logSource = file;
    }
    bool IsRetailModeActive() const;
    // The campaign's action of that id when it is a learn-more modal; null, with a warning, when it is not.
    std::unique_ptr<CMarketingAction> FindLearnMoreAction(const std::string& actionId) const;
    // Whether the held action has that id; warns when not.
    bool HoldsAction(const std::string& actionId) const;
    // Closes the held action when it is a learn-more one; warns of another kind.
    void CloseHeldAction();
    // The current screen hears "ActionClosed" with the held learn-more action's id.
    void BroadcastActionClosed();
    void DeleteLearnMoreAction();
    // The learn-more modal went without its close: the screen hears "ActionClosed" and the action is dropped.
    void EndLearnMoreActionUnclosed();
    // The driver withdraws its learn-more modal and reports it closed by the action's end.
    virtual void LearnMoreActionClosed() {}
    virtual void RunOverlayArbitration() {}
    // The screen's second runs on the experience's clock.
    void SetScreenTickClock(CTimer::Clock clock);
    // Once a second: the current screen's timer unless a modal stands.
    void TickScreenTimer();
    // Ends a frame: the arbitration asked for during it.
    void RearbitrateIfRequested();
    void ClearRearbitration() { m_rearbitrateRequested = false; }
    // Clears the flag and says whether it was pending.
    bool TakeFlag(bool (CBaseExperienceDriver::*isPending)() const, void (CBaseExperienceDriver::*setPending)(bool));

private:
    std::unique_ptr<CBaseExperienceScreen> BuildPhaseScreen(const CPhaseDefinition& phase,
                                                            std::span<const ControlMaker> controls) const;

    struct PendingEvents {
        bool car = false;
        bool redButton = false;
        bool order = false;
        bool total = false;
        bool paid = false;
        bool delivery = false;
        bool cancel = false;
        bool reset = false;
        bool disconnected = false;
        bool down = false;
        bool connected = false;
        bool eatTimeout = false;
        bool preOrderTimeout = false;
        bool customerCheckIn = false;
        bool customerGoodbye = false;
    };

    CRetailUIMode* m_uiMode = nullptr;
    CLKWnd* m_window = nullptr;
    std::string m_name;
    PendingEvents m_pending;
    std::map<std::string, std::unique_ptr<CBaseExperienceScreen>> m_screens;
    CBaseExperienceScreen* m_currentScreen = nullptr;
    CTimer m_tickTimer;
    bool m_rearbitrateRequested = false;
    const char* m_logCategory = "Experience Driver";
    const char* m_logSource = __FILE__;

protected:
    std::unique_ptr<CMarketingAction> m_learnMoreAction;
    std::unique_ptr<CReceipt> m_receipt;

private:
    std::string m_receiptTax;
    std::string m_receiptTotal;
    std::unique_ptr<CExperiencePlaylistItemSet> m_suggestion;
    // The suggestion came while the order event waited for its frame: it is the new order's own.
    bool m_suggestionForComingOrder = false;
};
