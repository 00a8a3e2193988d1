#pragma once

#include "utilities/Timer.h"

#include <cstdint>

class CRetailModule;

// "Empty", "PreOrder", "PreOrder_RedBtn", "Ordering", "WaitForPayment", "Paid", "Delivered"; "Unknown" for
// any other value.
const char* VisitPhaseName(int32_t phase);

// Follows one customer visit at the stall as a visit phase, from the event flags and counts its retail module
// raises. Here it keeps those inputs and its settings; the phase machine is its own to add.
class RetailVisitMgmt_Stall {
public:
    static constexpr int32_t kPhaseEmpty = 0;

    explicit RetailVisitMgmt_Stall(CRetailModule* module);

    // Flags and remembered counts cleared, checkout reason 1.
    void Reset();
    // Reads the settings and gives both timers their time-outs.
    void Start();
    // Reads the two time-outs again; the module then applies them with ApplyTimeouts.
    void ReloadConfig();
    void ApplyTimeouts();
    void Step() {}

    void SignalConnected() { m_connectedPending = true; }
    void SignalDisconnected() { m_disconnectedPending = true; }
    void SignalDown() { m_downPending = true; }
    void SignalCustomerCheckin();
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

private:
    int32_t m_eatTimeoutSeconds = 600;
    int32_t m_preOrderTimeoutSeconds = 180;
    CRetailModule* m_module;
    int32_t m_phase = kPhaseEmpty;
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
};
