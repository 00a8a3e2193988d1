#include "stall/core/filetransfer/FileTransferManager.h"

namespace {

constexpr CStallComponent::Traits kTraits {
    .category = "File Transfer Mgr",
    .threadName = "FileTransferMgr",
    .periodMs = 30,
};

}  // namespace

CFileTransferManager::CFileTransferManager()
    : CStallComponent(kTraits)
{
}

void CFileTransferManager::Initialize()
{
    SetMode(ComponentMode::Idle);
}

void CFileTransferManager::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}
