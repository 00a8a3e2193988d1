#include "stall/core/software/SoftwareManager.h"

namespace {

constexpr CStallComponent::Traits kTraits {
    .category = "Software Mgr",
    .threadName = "SoftwareMgr",
    .periodMs = 30,
};

}  // namespace

CSoftwareManager::CSoftwareManager()
    : CStallComponent(kTraits)
{
}

void CSoftwareManager::Initialize()
{
    SetMode(ComponentMode::Idle);
}

void CSoftwareManager::Cleanup()
{
    // No held package or status record yet.
}

void CSoftwareManager::SetModuleManagerQueues(CAppBusQueue* toModuleManager, CAppBusQueue* fromModuleManager)
{
    m_toModuleManager = toModuleManager;
    m_fromModuleManager = fromModuleManager;
}

void CSoftwareManager::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}
