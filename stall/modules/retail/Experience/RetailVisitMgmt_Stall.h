#pragma once

#include "utilities/Timer.h"

#include <cstdint>

class CRetailModule;

enum VisitPhase : int32_t {
    kVisitEmpty = 0,
    kVisitPreOrder = 1,
    kVisitPreOrderRedBtn = 2,
    kVisitOrdering = 3,
    kVisitWaitForPayment = 4,
    kVisitPaid = 5,
    kVisitDelivered = 6,
};

// Follows one customer visit at the stall as a visit phase, from the event flags and counts its retail module
// raises, the module's ticket phase and two timers. Each phase change and each event taken goes to the UI
// through the module.
class RetailVisitMgmt_Stall {
public:
    static constexpr int32_t kPhaseEmpty = kVisitEmpty;

    // The timers' clock is replaceable for tests.
    explicit RetailVisitMgmt_Stall(CRetailModule* module, CTimer::Clock clock = &MonotonicSeconds);

    // Flags and remembered counts cleared, checkout reason 1.
    void Reset();
    // Reads the settings, gives both timers their time-outs and reports the phase Empty.
    void Start();
    // Reads the two time-outs again; the module then applies them with ApplyTimeouts.
    void ReloadConfig();
    void ApplyTimeouts();
    // One step of the visit machine.
    void Step();

    void SignalConnected() { m_connectedPending = true; }
    void SignalDisconnected() { m_disconnectedPending = true; }
    void SignalDown() { m_downPending = true; }
    void SignalCustomerCheckin();
    // A check-in that replaces the customer already checked in: greeted again, counted once.
    void SignalCustomerReplaced();
    void SignalCustomerCheckout(int32_t reason);

    int32_t GetPhase() const { return m_phase; }
    int32_t GetCheckedInCount() const { return m_checkedInCount; }
    int32_t GetCheckoutReason() const { return m_checkoutReason; }
    bool IsConnectedPending() const { return m_connectedPending; }
    bool IsDisconnectedPending() const { return m_disconnectedPending; }
    bool IsDownPending() const { return m_downPending; }
    bool IsCheckinPending() const { return m_checkinPending; }
    bool IsCheckoutPending() const { return m_checkoutPending; }
    int64_t GetEatTimeoutSeconds() const { return m_eatTimer.GetTimeout(); }
    int64_t GetPreOrderTimeoutSeconds() const { return m_preOrderTimer.GetTimeout(); }
    // The phase and reason of the last visit-phase report (-1 before the first) and the number of reports.
    int32_t GetReportedPhase() const { return m_reportedPhase; }
    int32_t GetReportedReason() const { return m_reportedReason; }
    int32_t GetReportCount() const { return m_reportCount; }

private:
    void StepEmpty();
    void StepPreOrder();
    void StepPreOrderRedBtn();
    void StepOrdering();
    void StepWaitForPayment();
    void StepPaid();
    void StepDelivered();

    // Each look stores the module's count, so a change is seen once.
    bool HasCarInChanged();
    bool HasCarOutChanged();
    bool HasCarUnknownChanged();
    bool HasRedButtonChanged();
    // Takes a raised flag: true once per raise.
    static bool Take(bool& pending);

    void SetPhase(int32_t phase);
    void Report(int32_t phase, int32_t reason);
    // Report with the reason, the timer started (none for null), then SetPhase.
    void GoTo(int32_t phase, int32_t reason, CTimer* timer = nullptr);
    // The rows shared by Empty, PreOrder and PreOrder_RedBtn for the link flags; true when one fired.
    bool TakeLinkEvents(const char* disconnected, const char* down, const char* connected);
    void CheckIn();
    void CheckOut();

    int32_t m_eatTimeoutSeconds = 600;
    int32_t m_preOrderTimeoutSeconds = 180;
    CRetailModule* m_module;
    int32_t m_phase = kVisitEmpty;
    int32_t m_redButtonSeen = 0;
    int32_t m_carInSeen = 0;
    int32_t m_carOutSeen = 0;
    int32_t m_carUnknownSeen = 0;
    int32_t m_checkedInCount = 0;
    CTimer m_eatTimer;
    CTimer m_preOrderTimer;
    bool m_disconnectedPending = false;
    bool m_downPending = false;
    bool m_connectedPending = false;
    bool m_checkinPending = false;
    bool m_checkoutPending = false;
    int32_t m_checkoutReason = 1;
    int32_t m_reportedPhase = -1;
    int32_t m_reportedReason = -1;
    int32_t m_reportCount = 0;
};
