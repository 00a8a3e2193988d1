/*
 * Translates in both directions between the store's channel messages and the program's bus
 * packets, with a route row deciding verb, type and the meaning of the payload slots. A packet for
 * the store passes through HandleAppBusPacket, TranslatePacket and BuildMessage and leaves as JSON
 * through SendChannelMessage. A payload from the store becomes a message in ReadChannelMessage and
 * goes to the derived class's HandleChannelMessage, which can call TranslateMessage to get a
 * packet. The channel's name picks both the rows and the payload type, so the same templates serve
 * retail and carhop.
 */
#include "stall/device/channels/DeviceChannel.h"

#include "data/volm4/VOLM4_CarhopInfo.h"
#include "stall/BusPost.h"
#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

namespace {

using Index = CAppBusPacket::PayloadIndex;

// Where each channel's message keeps its payload.
template <class Payload>
struct PayloadSide;

template <>
struct PayloadSide<CVOLM4_RetailPayload> {
    static CVOLM4_RetailPayload* Get(const CVOLM4_ChannelMessage& message) { return message.GetRetailPayload(); }
    static void Set(CVOLM4_ChannelMessage& message, std::unique_ptr<CVOLM4_RetailPayload> payload)
    {
        message.SetRetailPayload(std::move(payload));
    }
};

template <>
struct PayloadSide<CVOLM4_CarhopPayload> {
    static CVOLM4_CarhopPayload* Get(const CVOLM4_ChannelMessage& message) { return message.GetCarhopPayload(); }
    static void Set(CVOLM4_ChannelMessage& message, std::unique_ptr<CVOLM4_CarhopPayload> payload)
    {
        message.SetCarhopPayload(std::move(payload));
    }
};

// Stores a value of the kind's own type, so that the slot's type is always the table's.
template <SlotKind Kind>
void Put(CAppBusPacket& packet, Index index, std::unique_ptr<SlotTypeOf<Kind>> value)
{
    packet.SetPayload(index, std::move(value));
}

template <SlotKind Kind>
std::unique_ptr<SlotTypeOf<Kind>> Take(CAppBusPacket& packet, Index index)
{
    return packet.TakePayload<SlotTypeOf<Kind>>(index);
}

// Null stays null, so a payload without the record can be copied without a check by the caller.
template <class Record>
std::unique_ptr<Record> CopyOf(const Record* record)
{
    return record ? record->Clone() : nullptr;
}

// Creates the ticket on first use and afterwards returns the same one, so that several slots of a
// row fill one ticket: with TicketId in the first slot and SubticketId in the second, the
// subticket joins the ticket that already has its id.
template <class Payload>
CVOLM4_Ticket& NewTicketOf(Payload& payload)
{
    if (!payload.GetTicket()) {
        payload.SetTicket(std::make_unique<CVOLM4_Ticket>());
    }
    return *payload.GetTicket();
}

// Text kinds are read from the slot with PayloadText, while record kinds are moved out, so a
// packet has lost its records once its message is built. Kinds without a case here, such as
// MobileCode or CarhopName, put nothing into the message.
template <class Payload>
void MoveSlotToPayload(SlotKind kind, Index index, CAppBusPacket& packet, Payload& payload)
{
    switch (kind) {
    case SlotKind::TicketId:
        NewTicketOf(payload).SetId(PayloadText(packet, index));
        break;
    case SlotKind::SubticketId: {
        auto subticket = std::make_unique<CVOLM4_Subticket>();
        subticket->SetId(PayloadText(packet, index));
        NewTicketOf(payload).InsertSubticket(std::move(subticket), -1);
        break;
    }
    case SlotKind::SelectedSubticketId:
        NewTicketOf(payload).SetSelectedSubticketID(PayloadText(packet, index));
        break;
    case SlotKind::DynamicBadge:
        // Decided at compile time for the payload type: a type without SetCarhopInfo skips the
        // body, which would not compile for it, and the slot's text is ignored.
        if constexpr (requires { payload.SetCarhopInfo(nullptr); }) {
            auto info = std::make_unique<CVOLM4_CarhopInfo>();
            info->SetDynamicBadge(PayloadText(packet, index));
            payload.SetCarhopInfo(std::move(info));
        }
        break;
    case SlotKind::Ticket:
        // An empty slot leaves the payload's ticket untouched, including one that id slots earlier
        // in the row have started.
        if (auto record = Take<SlotKind::Ticket>(packet, index)) {
            payload.SetTicket(std::move(record));
        }
        break;
    case SlotKind::PayInfo:
        if (auto record = Take<SlotKind::PayInfo>(packet, index)) {
            payload.SetPayInfo(std::move(record));
        }
        break;
    case SlotKind::VoidInfo:
        if constexpr (requires { payload.SetVoidInfo(nullptr); }) {
            if (auto record = Take<SlotKind::VoidInfo>(packet, index)) {
                payload.SetVoidInfo(std::move(record));
            }
        }
        break;
    case SlotKind::SwipeInfo:
        if (auto record = Take<SlotKind::SwipeInfo>(packet, index)) {
            payload.SetSwipeInfo(std::move(record));
        }
        break;
    case SlotKind::Customer:
        if (auto record = Take<SlotKind::Customer>(packet, index)) {
            payload.SetCustomer(std::move(record));
        }
        break;
    default:
        break;
    }
}

// The copy flag matters for Ticket, PayInfo and VoidInfo, which then stay in the message for a
// caller that reads it after the translation. SwipeInfo and Customer are taken out whatever the
// flag says.
template <class Payload>
void MovePayloadToSlot(SlotKind kind, bool copy, Payload& payload, CAppBusPacket& packet, Index index)
{
    switch (kind) {
    case SlotKind::DynamicBadge:
    case SlotKind::CarhopName:
        if constexpr (requires { payload.GetCarhopInfo(); }) {
            if (const CVOLM4_CarhopInfo* info = payload.GetCarhopInfo()) {
                // Both kinds hold text, so one branch stores them with DynamicBadge's slot type
                // and the kind picks the getter. Without carhop info the slot is not set.
                Put<SlotKind::DynamicBadge>(packet, index,
                                            std::make_unique<std::string>(kind == SlotKind::DynamicBadge
                                                                              ? info->GetDynamicBadge()
                                                                              : info->GetName()));
            }
        }
        break;
    case SlotKind::Ticket:
        Put<SlotKind::Ticket>(packet, index, copy ? CopyOf(payload.GetTicket()) : payload.TakeTicket());
        break;
    case SlotKind::PayInfo:
        Put<SlotKind::PayInfo>(packet, index, copy ? CopyOf(payload.GetPayInfo()) : payload.TakePayInfo());
        break;
    case SlotKind::VoidInfo:
        if constexpr (requires { payload.TakeVoidInfo(); }) {
            Put<SlotKind::VoidInfo>(packet, index, copy ? CopyOf(payload.GetVoidInfo()) : payload.TakeVoidInfo());
        }
        break;
    case SlotKind::SwipeInfo:
        Put<SlotKind::SwipeInfo>(packet, index, payload.TakeSwipeInfo());
        break;
    case SlotKind::Customer:
        Put<SlotKind::Customer>(packet, index, payload.TakeCustomer());
        break;
    case SlotKind::MobileCode:
        // Set even for a message without its payload object, with the value a fresh payload
        // reports.
        Put<SlotKind::MobileCode>(packet, index, std::make_unique<int32_t>(payload.GetMobileCode()));
        break;
    case SlotKind::MobileCodeDynamic:
        Put<SlotKind::MobileCodeDynamic>(packet, index, std::make_unique<bool>(payload.GetMobileCodeDynamic()));
        break;
    case SlotKind::BFFConnected:
        if constexpr (requires { payload.GetBFFConnected(); }) {
            Put<SlotKind::BFFConnected>(packet, index, std::make_unique<bool>(payload.GetBFFConnected()));
        }
        break;
    default:
        break;
    }
}

template <class Payload>
std::unique_ptr<CVOLM4_ChannelMessage> BuildMessage(const std::string& channel, const ChannelRoute& route,
                                                    CAppBusPacket& packet)
{
    auto message = std::make_unique<CVOLM4_ChannelMessage>();
    message->SetChannelId(channel);
    // A type in the row overrides the packet's; with none, a packet of type DATA gives a DATA
    // message.
    message->SetType(route.messageType ? route.messageType : packet.GetType());
    message->SetRequest(route.verb, route.resource);
    auto payload = std::make_unique<Payload>();
    payload->SetSuccess(packet.GetSuccess());
    payload->SetStatusMsg(packet.GetStatusDescription());
    // Slots are read in ascending order, which matters where several of them write to the same
    // ticket.
    for (int slot = 0; slot < CAppBusPacket::kPayloadCount; ++slot) {
        MoveSlotToPayload(route.slots[slot], static_cast<Index>(slot), packet, *payload);
    }
    PayloadSide<Payload>::Set(*message, std::move(payload));
    return message;
}

template <class Payload>
std::unique_ptr<CAppBusPacket> BuildPacket(const ChannelRoute& route, CVOLM4_ChannelMessage& message)
{
    // A message without its payload object reads as an empty payload.
    Payload empty;
    Payload* payload = PayloadSide<Payload>::Get(message);
    if (!payload) {
        // A local object is enough here, since the slots receive owned records, copies or values
        // and none points back into the payload.
        payload = &empty;
    }
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource(route.busVerb, route.resource);
    packet->SetType(route.busType ? route.busType : message.GetType());
    // Without this flag the packet keeps the status it was created with; towards the store the
    // status is copied for every row.
    if (route.copiesStatus) {
        packet->SetSuccess(payload->GetSuccess());
        packet->SetStatusDescription(payload->GetStatusMsg());
    }
    for (int slot = 0; slot < CAppBusPacket::kPayloadCount; ++slot) {
        MovePayloadToSlot(route.slots[slot], route.copiesRecords, *payload, *packet, static_cast<Index>(slot));
    }
    return packet;
}

bool IsCarhop(const std::string& channel) { return channel == "carhop"; }

}  // namespace

std::unique_ptr<CVOLM4_ChannelMessage> CDeviceChannel::ReadChannelMessage(const std::string& text)
{
    auto message = std::make_unique<CVOLM4_ChannelMessage>();
    Json::Value json;
    // Text that is no JSON, or stops being JSON part way, gives a message of empty fields.
    if (!ParseJsonText(text, json)) {
        return message;
    }
    // Null is kept for text that parsed but whose members the record refused; ProcessServicePacket
    // relies on this to tell it from text that is no JSON.
    if (!message->FromJson(json)) {
        return nullptr;
    }
    return message;
}

CDeviceChannel::CDeviceChannel(const std::string& name, const char* logCategory)
    : CBaseServiceChannel(name)
    , m_logCategory(logCategory)
{}

void CDeviceChannel::ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload)
{
    const std::string text = EnvelopePayloadText(payload.get());
    // The text is a copy of its own, so the buffer can be freed before the message is handled.
    payload.reset();
    if (std::unique_ptr<CVOLM4_ChannelMessage> message = ReadChannelMessage(text)) {
        HandleChannelMessage(std::move(message));
        return;
    }
    Json::Value json;
    // The text is parsed a second time because ReadChannelMessage gives back no JSON for a refused
    // message, and the hook needs the raw members to answer it.
    if (ParseJsonText(text, json)) {
        HandleUnreadableMessage(json);
    }
}

void CDeviceChannel::ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet)
{
    HandleAppBusPacket(std::move(packet));
}

void CDeviceChannel::HandleAppBusPacket(std::unique_ptr<CAppBusPacket> packet)
{
    std::unique_ptr<CVOLM4_ChannelMessage> message = TranslatePacket(*packet);
    if (!message) {
        // TranslatePacket looks for the row before it moves anything, so the verb and resource are
        // still there to log.
        LOG_ERROR(m_logCategory, "Unknown pkt for: %s %s", EscapeForLog(packet->GetVerb()).c_str(),
                  EscapeForLog(packet->GetResource()).c_str());
        return;
    }
    SendChannelMessage(std::move(message));
}

void CDeviceChannel::SendChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message)
{
    SendData(MakeEnvelopePayload(WriteCompactJson(message->ToJson())));
}

std::unique_ptr<CVOLM4_ChannelMessage> CDeviceChannel::TranslatePacket(CAppBusPacket& packet) const
{
    const ChannelRoute* route =
        FindChannelRoute(GetName(), RouteDirection::ToStore, packet.GetVerb(), packet.GetResource());
    if (!route) {
        return nullptr;
    }
    return IsCarhop(GetName()) ? BuildMessage<CVOLM4_CarhopPayload>(GetName(), *route, packet)
                               : BuildMessage<CVOLM4_RetailPayload>(GetName(), *route, packet);
}

std::unique_ptr<CAppBusPacket> CDeviceChannel::TranslateMessage(CVOLM4_ChannelMessage& message) const
{
    // The message is not const because building the packet can move its records out. With no row
    // it is left untouched, so the caller can still report its type, verb and resource.
    const ChannelRoute* route = FindChannelRoute(GetName(), RouteDirection::ToComponent, message.GetVerb(),
                                                 message.GetResource(), message.GetType());
    if (!route) {
        return nullptr;
    }
    return IsCarhop(GetName()) ? BuildPacket<CVOLM4_CarhopPayload>(*route, message)
                               : BuildPacket<CVOLM4_RetailPayload>(*route, message);
}
