#include "stall/services/payment/PaymentService.h"

namespace {

// Its answers to "/boot" and "/shutdown" keep the packet's default type.
constexpr CStallComponent::Traits kTraits {
    .category = "PMNT SERVICE",
    .threadName = "PaymentService",
    .periodMs = 25,
    .startText = "Starting Payment Service...",
    .stopText = "Stopping Payment Service...",
    .bootAnswerType = "-",
    .shutdownAnswerType = "-",
};

}  // namespace

CPaymentService::CPaymentService()
    : CStallComponent(kTraits)
{
}

void CPaymentService::Initialize()
{
    SetMode(ComponentMode::Idle);
    m_bootRequested = false;
    m_shutdownRequested = false;
}

void CPaymentService::SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin)
{
    m_toAdmin = toAdmin;
    m_fromAdmin = fromAdmin;
}

void CPaymentService::SetCarhopAssistModuleQueues(CAppBusQueue* toCarhop, CAppBusQueue* fromCarhop)
{
    m_toCarhop = toCarhop;
    m_fromCarhop = fromCarhop;
}

void CPaymentService::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
}

void CPaymentService::SetProcessorClientQueues(CAppBusQueue* toClient, CAppBusQueue* fromClient)
{
    m_toClient = toClient;
    m_fromClient = fromClient;
}
