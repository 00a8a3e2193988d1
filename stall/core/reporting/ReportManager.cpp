#include "stall/core/reporting/ReportManager.h"

CReportManager* g_pReportManager = nullptr;

namespace {

constexpr CStallComponent::Traits kTraits {
    .category = "Report Mgr",
    .threadName = "ReportMgr",
    .periodMs = 30,
    .bootAnswerType = "CMD",
    .shutdownAnswerType = "CMD",
};

}  // namespace

CReportManager::CReportManager()
    : CStallComponent(kTraits)
{
}

void CReportManager::Reset()
{
    SetMode(ComponentMode::Idle);
    m_bootRequested = false;
    m_shutdownRequested = false;
}

void CReportManager::ReleaseInfoRecords()
{
    // No marketing or software info record is taken in yet; nothing to free.
}

void CReportManager::SetReportChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}
