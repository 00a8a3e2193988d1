#include "stall/modules/retail/RetailModule.h"

#include "utilities/log_manager/Log_Manager.h"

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
    ReloadStallDownTimeout();
    // Seam: the payment driver and the visit manager read their settings again once they exist.
}

void CRetailModule::TickRun()
{
    if (m_fromRedButton) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromRedButton->Pop()) {
            HandleRedButtonPacket(std::move(packet));
        }
    }
    CPaymentModule::TickRun();
}

void CRetailModule::HandleRedButtonPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/service/redbutton/evnt")) {
        ++m_redButtonCount;
        return;
    }
    LOG_WARNING(Category(), "Unhandled Red Button Service Pkt %s, %s", packet->GetVerb().c_str(),
                packet->GetResource().c_str());
}
