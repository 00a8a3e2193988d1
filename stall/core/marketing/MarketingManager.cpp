#include "stall/core/marketing/MarketingManager.h"

namespace {

constexpr CStallComponent::Traits kTraits {
    .category = "Marketing Mgr",
    .threadName = "MarketingMgr",
    .periodMs = 30,
};

}  // namespace

CMarketingManager::CMarketingManager()
    : CStallComponent(kTraits)
{
}

void CMarketingManager::Initialize()
{
    SetMode(ComponentMode::Idle);
}

void CMarketingManager::Cleanup()
{
    // No pending package or status record is held yet.
}

void CMarketingManager::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}

void CMarketingManager::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
}
