#include "stall/services/car_detect/CarDetectionService.h"

namespace {

// The answer to "/shutdown" keeps the packet's default type.
constexpr CStallComponent::Traits kTraits {
    .category = "CarDetectionService",
    .threadName = "CarDetection",
    .periodMs = 30,
    .startText = "Starting Car Detection service...",
    .stopText = "Stopping Car Detection service...",
    .bootAnswerType = "RESP",
    .shutdownAnswerType = "-",
};

}  // namespace

CCarDetectionService::CCarDetectionService()
    : CStallComponent(kTraits)
{
}

void CCarDetectionService::Initialize()
{
    SetMode(ComponentMode::Idle);
    m_bootRequested = false;
    m_shutdownRequested = false;
}

void CCarDetectionService::Cleanup()
{
    // No detector is created yet.
}

void CCarDetectionService::SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin)
{
    m_toAdmin = toAdmin;
    m_fromAdmin = fromAdmin;
}

void CCarDetectionService::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
}
