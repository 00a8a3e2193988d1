#pragma once

#include "stall/StallComponent.h"

// The process-wide keeper of the stall's reports. It answers the stall device's "/boot" and "/shutdown"
// with packets of type "CMD" and holds the report channel's queues.
class CReportManager : public CStallComponent {
public:
    CReportManager();

    // Once after creation: component state back to the start.
    void Reset();
    // At clean-up, after the thread has stopped: the pending info records are freed.
    void ReleaseInfoRecords();

    void SetReportChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);

private:
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
};

// Created by the component container's initialisation, deleted by its clean-up.
extern CReportManager* g_pReportManager;
