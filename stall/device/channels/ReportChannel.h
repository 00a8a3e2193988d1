#pragma once

#include "data/report/shared/ReportMessage.h"
#include "stall/device/channels/BaseServiceChannel.h"
#include "stall/device/channels/ChannelRoutes.h"

#include <memory>

template <>
struct SlotType<SlotKind::ReportMessage> {
    using type = CReportMessage;
};

// The report manager's channel: a JSON object from the store becomes a report message in the first slot of
// a DATA packet, and the report message in the first slot of each packet of the manager goes to the store as
// compact JSON.
class CReportChannel : public CBaseServiceChannel {
public:
    CReportChannel();

protected:
    void ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload) override;
    void ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet) override;
    // The manager learns it in line with the store's messages, and the answers it still owes the lost link's
    // "/records" requests are not sent on a later link, where they would start a second request chain.
    void OnLinkLost() override;

private:
    // "/records" requests handed to the manager on the current link and not yet answered; the manager answers
    // each once, in order.
    int m_recordRequestsOpen = 0;
    // Answers still to come to requests of lost links.
    int m_staleRecordAnswers = 0;
};

std::unique_ptr<CBaseServiceChannel> CreateReportChannel();
