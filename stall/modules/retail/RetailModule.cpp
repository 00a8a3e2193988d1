#include "stall/modules/retail/RetailModule.h"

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
