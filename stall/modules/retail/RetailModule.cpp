#include "stall/modules/retail/RetailModule.h"

#include "utilities/configuration/Configuration.h"

CRetailModule::CRetailModule()
    : CPaymentModule("RETAIL MODULE")
{
}

void CRetailModule::SetMarketingManagerQueues(CAppBusQueue* toMarketing, CAppBusQueue* fromMarketing)
{
    m_toMarketing = toMarketing;
    m_fromMarketing = fromMarketing;
}

void CRetailModule::SetCarDetectionQueues(CAppBusQueue* toCarDetection, CAppBusQueue* fromCarDetection)
{
    m_toCarDetection = toCarDetection;
    m_fromCarDetection = fromCarDetection;
}

void CRetailModule::SetRedButtonQueues(CAppBusQueue* toRedButton, CAppBusQueue* fromRedButton)
{
    m_toRedButton = toRedButton;
    m_fromRedButton = fromRedButton;
}

void CRetailModule::ReloadConfig()
{
    if (g_pConfiguration) {
        m_stallDownTimeoutSeconds = g_pConfiguration->GetInt("App", "StallDownTimeoutSeconds");
    }
    m_stallDownTimer.SetTimeout(m_stallDownTimeoutSeconds);
    m_stallDownTimer.Restart();
    // Seam: the payment driver and the visit manager read their settings again once they exist.
}
