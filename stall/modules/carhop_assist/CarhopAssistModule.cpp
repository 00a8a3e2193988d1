#include "stall/modules/carhop_assist/CarhopAssistModule.h"

#include "utilities/configuration/Configuration.h"

CCarhopAssistModule::CCarhopAssistModule()
    : CPaymentModule("CarhopAssistModule")
{
}

void CCarhopAssistModule::ReloadConfig()
{
    ReloadStallDownTimeout();
    if (g_pConfiguration) {
        const CConfiguration& config = *g_pConfiguration;
        m_idleTimer.SetTimeout(config.GetInt("Experience", "CarhopAssistIdleTimerSeconds"));
        m_loginTimer.SetTimeout(config.GetInt("Experience", "LoginTimeoutSeconds"));
        m_ticketTimer.SetTimeout(config.GetInt("Experience", "CarhopRetrieveTicketTimeoutSeconds"));
    }
    m_loginTimer.Restart();
    m_ticketTimer.Restart();
    m_idleTimer.Restart();
    // Seam: the payment driver reads its settings again once it exists.
}
