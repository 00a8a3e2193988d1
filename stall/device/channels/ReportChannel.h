#pragma once

// Stand-in until the report record exists: the report channel forwards the store's JSON object text unchanged
// as a std::string in the first slot, and sends the text in the first slot of its component's packets as it
// is. The reporting work replaces this file and ReportChannel.cpp.

#include "stall/device/channels/BaseServiceChannel.h"
#include "stall/device/channels/ChannelRoutes.h"

#include <memory>
#include <string>

template <>
struct SlotType<SlotKind::ReportMessage> {
    using type = std::string;
};

class CReportChannel : public CBaseServiceChannel {
public:
    CReportChannel();

protected:
    void ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload) override;
    void ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet) override;
};

std::unique_ptr<CBaseServiceChannel> CreateReportChannel();
