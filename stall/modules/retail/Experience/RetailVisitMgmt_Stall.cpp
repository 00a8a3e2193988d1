#include "stall/modules/retail/Experience/RetailVisitMgmt_Stall.h"

#include "utilities/configuration/Configuration.h"

#include <iterator>

const char* VisitPhaseName(int32_t phase)
{
    static const char* const kNames[] = { "Empty",          "PreOrder", "PreOrder_RedBtn", "Ordering",
                                          "WaitForPayment", "Paid",     "Delivered" };
    if (phase < 0 || phase >= static_cast<int32_t>(std::size(kNames))) {
        return "Unknown";
    }
    return kNames[phase];
}

RetailVisitMgmt_Stall::RetailVisitMgmt_Stall(CRetailModule* module)
    : m_module(module)
{}

void RetailVisitMgmt_Stall::Reset()
{
    m_phase = kPhaseEmpty;
    m_redButtonSeen = 0;
    m_carInSeen = 0;
    m_carOutSeen = 0;
    m_carUnknownSeen = 0;
    m_checkedInCount = 0;
    m_disconnectedPending = false;
    m_downPending = false;
    m_connectedPending = false;
    m_checkinPending = false;
    m_checkoutPending = false;
    m_checkoutReason = 1;
}

void RetailVisitMgmt_Stall::Start()
{
    ReloadConfig();
    ApplyTimeouts();
    // Seam: report the visit phase Empty with reason Start.
}

void RetailVisitMgmt_Stall::ReloadConfig()
{
    if (!g_pConfiguration) {
        return;
    }
    m_eatTimeoutSeconds = g_pConfiguration->GetInt("Experience", "EatTimeoutSeconds");
    m_preOrderTimeoutSeconds = g_pConfiguration->GetInt("Experience", "PreOrderTimeoutSeconds");
}

void RetailVisitMgmt_Stall::ApplyTimeouts()
{
    m_eatTimer.SetTimeout(m_eatTimeoutSeconds);
    m_preOrderTimer.SetTimeout(m_preOrderTimeoutSeconds);
}

void RetailVisitMgmt_Stall::SignalCustomerCheckin()
{
    ++m_checkedInCount;
    m_checkinPending = true;
}

void RetailVisitMgmt_Stall::SignalCustomerCheckout(int32_t reason)
{
    if (m_checkedInCount > 0) {
        --m_checkedInCount;
    }
    m_checkoutReason = reason;
    m_checkoutPending = true;
}
