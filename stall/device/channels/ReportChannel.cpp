/*
 * Passes report messages between the store and the report manager and keeps count of unanswered
 * "/records" requests across link losses. A request posted to the component raises the open count,
 * an answer lowers it, and OnLinkLost turns open requests into stale ones whose answers are
 * dropped. This relies on answers coming in the order of their requests, so that the first ones
 * due are the stale ones.
 */
#include "stall/device/channels/ReportChannel.h"

#include "stall/device/channels/ForwardingChannel.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>

namespace {

constexpr const char* kReportChannelCategory = "STALL DEVICE";

const channel_routes::ForwardingRoute& Route() { return *FindForwardingRoute("report"); }

bool IsRecordRequest(const CReportMessage& message)
{
    return message.GetType() == "RQST" && message.GetFor() == "/records";
}

bool IsRecordAnswer(const CReportMessage& message)
{
    return message.GetType() == "POST" && message.GetFor() == "/records";
}

}  // namespace

CReportChannel::CReportChannel()
    : CBaseServiceChannel(Route().channel)
{}

void CReportChannel::ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload)
{
    Json::Value object;
    if (!ReadForwardedObject(*payload, object)) {
        return;
    }
    auto message = std::make_unique<CReportMessage>();
    // A member of the wrong kind: the message is not to be used.
    if (!message->FromJson(object)) {
        return;
    }
    // Worked out before the message is moved into the packet, after which it can no longer be read
    // here.
    const bool recordRequest = IsRecordRequest(*message);
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", Route().resource);
    packet->SetType("DATA");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
    // A request that was not posted will get no answer, so it is not counted.
    if (PostToComponent(std::move(packet)) && recordRequest) {
        ++m_recordRequestsOpen;
    }
}

void CReportChannel::ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet)
{
    const CReportMessage* message = packet->GetPayload<CReportMessage>(CAppBusPacket::PayloadIndex::First);
    if (!message) {
        DropRecordlessPacket(GetName(), *packet);
        return;
    }
    if (IsRecordAnswer(*message)) {
        // With two requests open when the link is lost, the next two answers are dropped here and
        // the third is sent.
        if (m_staleRecordAnswers > 0) {
            --m_staleRecordAnswers;
            LOG_DEBUG(kReportChannelCategory, "Channel %s: answer to a records request of a lost store link dropped",
                      GetName().c_str());
            return;
        }
        m_recordRequestsOpen = std::max(0, m_recordRequestsOpen - 1);
    }
    Json::Value json;
    SendData(MakeForwardedPayload(message->ToJson(json)));
}

void CReportChannel::OnLinkLost()
{
    // Added, not assigned, because answers from an earlier loss may still be due.
    m_staleRecordAnswers += m_recordRequestsOpen;
    m_recordRequestsOpen = 0;
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", kReportLinkLostResource);
    packet->SetType("CMD");
    PostToComponent(std::move(packet));
}

std::unique_ptr<CBaseServiceChannel> CreateReportChannel() { return std::make_unique<CReportChannel>(); }
