#include "stall/core/reporting/ReportManager.h"

// Stand-ins until the report traffic with the store is written: what the store sends is dropped unread and
// nothing is sent to it.

void CReportManager::HandleChannelPacket(std::unique_ptr<CAppBusPacket>) {}

void CReportManager::SendGeneratedReports() {}

void CReportManager::SyncStreamChanges() {}

void CReportManager::SendSnapshot() {}

void CReportManager::SendInfoChanges() {}
