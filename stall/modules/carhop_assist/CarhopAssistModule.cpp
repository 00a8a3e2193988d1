#include "stall/modules/carhop_assist/CarhopAssistModule.h"

#include "utilities/configuration/Configuration.h"

CCarhopAssistModule::CCarhopAssistModule()
    : CPaymentModule("CarhopAssistModule")
{
}

void CCarhopAssistModule::ReloadConfig()
{
    if (g_pConfiguration) {
        const CConfiguration& config = *g_pConfiguration;
        m_stallDownTimeoutSeconds = config.GetInt("App", "StallDownTimeoutSeconds");
        m_idleTimeoutSeconds = config.GetInt("Experience", "CarhopAssistIdleTimerSeconds");
        m_loginTimeoutSeconds = config.GetInt("Experience", "LoginTimeoutSeconds");
        m_ticketTimeoutSeconds = config.GetInt("Experience", "CarhopRetrieveTicketTimeoutSeconds");
    }
    m_stallDownTimer.SetTimeout(m_stallDownTimeoutSeconds);
    m_loginTimer.SetTimeout(m_loginTimeoutSeconds);
    m_ticketTimer.SetTimeout(m_ticketTimeoutSeconds);
    m_idleTimer.SetTimeout(m_idleTimeoutSeconds);
    m_stallDownTimer.Restart();
    m_loginTimer.Restart();
    m_ticketTimer.Restart();
    m_idleTimer.Restart();
    // Seam: the payment driver reads its settings again once it exists.
}
