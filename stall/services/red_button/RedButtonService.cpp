#include "stall/services/red_button/RedButtonService.h"

namespace {

constexpr CStallComponent::Traits kTraits {
    .category = "RedButtonService",
    .threadName = "RedButtonSvc",
    .periodMs = 250,
    .startText = "Starting Red Button service...",
    .stopText = "Stopping Red Button service...",
};

}  // namespace

CRedButtonService::CRedButtonService()
    : CStallComponent(kTraits)
{
}

void CRedButtonService::SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin)
{
    m_toAdmin = toAdmin;
    m_fromAdmin = fromAdmin;
}

void CRedButtonService::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
}
