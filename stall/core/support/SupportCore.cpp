#include "stall/core/support/SupportCore.h"

namespace {

constexpr CStallComponent::Traits kTraits {
    .category = "SupportCore",
    .threadName = "SupportCore",
    .periodMs = 30,
};

}  // namespace

CSupportCore::CSupportCore()
    : CStallComponent(kTraits)
{
}

void CSupportCore::Initialize()
{
    SetMode(ComponentMode::Idle);
}

void CSupportCore::Cleanup()
{
    Stop();
}

void CSupportCore::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}
