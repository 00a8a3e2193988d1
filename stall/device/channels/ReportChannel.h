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
};

std::unique_ptr<CBaseServiceChannel> CreateReportChannel();
