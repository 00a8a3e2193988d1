#pragma once

// Which bus payload slot holds what, for every route between a service channel and its component. The
// channels on the stall device's side and the modules and managers on the other side read this one table, so
// the two ends cannot disagree on a slot's number or type. Slot positions are CAppBusPacket::PayloadIndex
// First to Fourth.

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/VOLM4_FileTransferMessage.h"
#include "data/volm4/VOLM4_PackageMessage.h"
#include "data/volm4/VOLM4_SoftwareMessage.h"
#include "data/volm4/VOLM4_SupportMessage.h"
#include "data/volm4/VOLM4_SwipeInfo.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "data/volm4/VOLM4_TransactionInfo.h"
#include "utilities/app_bus/AppBusPacket.h"

#include <array>
#include <cstdint>
#include <string>

enum class SlotKind {
    None,
    // Texts (std::string).
    TicketId,
    SubticketId,  // the one subticket of the ticket's "SubTicketList"
    SelectedSubticketId,
    DynamicBadge,
    CarhopName,
    // Records.
    Ticket,
    PayInfo,
    VoidInfo,
    SwipeInfo,
    Customer,
    // A number and one-byte flags.
    MobileCode,
    MobileCodeDynamic,
    BFFConnected,
    // The forwarding channels' records.
    PackageMessage,
    SoftwareMessage,
    FileTransferMessage,
    SupportMessage,
    ReportMessage,
};

// The C++ type a slot of each kind holds; ReportMessage's comes with the report channel (ReportChannel.h).
template <SlotKind Kind>
struct SlotType;
template <>
struct SlotType<SlotKind::TicketId> {
    using type = std::string;
};
template <>
struct SlotType<SlotKind::SubticketId> {
    using type = std::string;
};
template <>
struct SlotType<SlotKind::SelectedSubticketId> {
    using type = std::string;
};
template <>
struct SlotType<SlotKind::DynamicBadge> {
    using type = std::string;
};
template <>
struct SlotType<SlotKind::CarhopName> {
    using type = std::string;
};
template <>
struct SlotType<SlotKind::Ticket> {
    using type = CVOLM4_Ticket;
};
template <>
struct SlotType<SlotKind::PayInfo> {
    using type = CVOLM4_PaymentInfo;
};
template <>
struct SlotType<SlotKind::VoidInfo> {
    using type = CVOLM4_VoidInfo;
};
template <>
struct SlotType<SlotKind::SwipeInfo> {
    using type = CVOLM4_SwipeInfo;
};
template <>
struct SlotType<SlotKind::Customer> {
    using type = CCustomerServiceMessage;
};
template <>
struct SlotType<SlotKind::MobileCode> {
    using type = int32_t;
};
template <>
struct SlotType<SlotKind::MobileCodeDynamic> {
    using type = bool;
};
template <>
struct SlotType<SlotKind::BFFConnected> {
    using type = bool;
};
template <>
struct SlotType<SlotKind::PackageMessage> {
    using type = CVOLM4_PackageMessage;
};
template <>
struct SlotType<SlotKind::SoftwareMessage> {
    using type = CVOLM4_SoftwareMessage;
};
template <>
struct SlotType<SlotKind::FileTransferMessage> {
    using type = CVOLM4_FileTransferMessage;
};
template <>
struct SlotType<SlotKind::SupportMessage> {
    using type = CVOLM4_SupportMessage;
};

template <SlotKind Kind>
using SlotTypeOf = typename SlotType<Kind>::type;

using SlotKinds = std::array<SlotKind, CAppBusPacket::kPayloadCount>;

enum class RouteDirection { ToStore, ToComponent };

// One row of the retail and carhop channels' translation between a store channel message and a bus packet.
struct ChannelRoute {
    const char* channel;
    RouteDirection direction;
    // The channel message's Type; towards the store null means the packet's own Type.
    const char* messageType;
    // The channel message's Verb and Resource; the bus packet has the same Resource.
    const char* verb;
    const char* resource;
    // The bus packet's Verb (the store's SEND is RCV on the bus).
    const char* busVerb;
    // Towards the component: the packet's Type, null meaning the message's Type.
    const char* busType;
    // Towards the component: Success and the status text come from the payload's "Success" and "StatusMsg".
    bool copiesStatus;
    SlotKinds slots;
    // Towards the component: the records are copies and the message keeps its own.
    bool copiesRecords = false;
};

namespace channel_routes {

using K = SlotKind;
constexpr RouteDirection kToStore = RouteDirection::ToStore;
constexpr RouteDirection kToComponent = RouteDirection::ToComponent;

inline constexpr ChannelRoute kRoutes[] = {
    // Retail module to store.
    { "retail",
      kToStore,
      "RQST",
      "POST",
      "/retail/TicketClaim",
      "POST",
      nullptr,
      false,
      { K::TicketId, K::SubticketId } },
    { "retail", kToStore, "DATA", "POST", "/retail/PaymentSwipe", "POST", nullptr, false, { K::SwipeInfo } },
    { "retail", kToStore, "RQST", "POST", "/retail/PaymentResolved", "POST", nullptr, false, { K::PayInfo } },
    { "retail", kToStore, "RQST", "POST", "/retail/VoidResolved", "POST", nullptr, false, { K::VoidInfo } },
    { "retail", kToStore, nullptr, "GET", "/retail/TicketCache", "GET", nullptr, false, {} },
    { "retail", kToStore, nullptr, "GET", "/retail/CustomerCache", "GET", nullptr, false, {} },
    { "retail", kToStore, nullptr, "CHECKIN", "/customer", "CHECKIN", nullptr, false, { K::Customer } },
    { "retail", kToStore, nullptr, "CHECKOUT", "/customer", "CHECKOUT", nullptr, false, { K::Customer } },
    { "retail", kToStore, nullptr, "SEND", "/customer", "SEND", nullptr, false, { K::Customer } },

    // Store to retail module.
    { "retail", kToComponent, "RQST", "POST", "/retail/ticket", "POST", "-", false, { K::Ticket } },
    { "retail", kToComponent, "RQST", "POST", "/retail/TicketClaim", "POST", "-", true, { K::Ticket } },
    { "retail", kToComponent, "RQST", "POST", "/retail/PaymentResolved", "POST", "-", true, { K::PayInfo, K::Ticket } },
    { "retail", kToComponent, "RQST", "POST", "/retail/VoidRequest", "POST", "-", false, { K::VoidInfo }, true },
    { "retail", kToComponent, "RQST", "POST", "/retail/VoidResolved", "POST", "-", false, { K::VoidInfo } },
    { "retail", kToComponent, "RQST", "CHECKIN", "/customer", "CHECKIN", nullptr, false, { K::Customer } },
    { "retail", kToComponent, "RQST", "CHECKOUT", "/customer", "CHECKOUT", nullptr, false, { K::Customer } },
    { "retail", kToComponent, "RESP", "GET", "/retail/TicketCache", "GET", "-", false, { K::Ticket } },
    { "retail",
      kToComponent,
      "RESP",
      "GET",
      "/retail/CustomerCache",
      "GET",
      nullptr,
      false,
      { K::Customer, K::BFFConnected } },
    { "retail", kToComponent, "DATA", "SEND", "/customer", "RCV", nullptr, false, { K::Customer } },
    { "retail",
      kToComponent,
      "DATA",
      "SEND",
      "/mobile-code",
      "RCV",
      nullptr,
      false,
      { K::MobileCode, K::MobileCodeDynamic } },
    { "retail", kToComponent, "DATA", "SEND", "/bff/stallstatus", "RCV", nullptr, false, { K::BFFConnected } },
    { "retail", kToComponent, "EVT", "ASSIGN", "/ticket/failure", "ASSIGN", nullptr, false, {} },

    // Carhop assist module to store.
    { "carhop", kToStore, "RQST", "GET", "/carhop/login", "GET", nullptr, false, { K::DynamicBadge } },
    { "carhop", kToStore, "RQST", "POST", "/carhop/logout", "POST", nullptr, false, {} },
    { "carhop", kToStore, "RQST", "GET", "/carhop/ticket", "GET", nullptr, false, { K::Ticket } },
    { "carhop",
      kToStore,
      "RQST",
      "POST",
      "/retail/TicketClaim",
      "POST",
      nullptr,
      false,
      { K::TicketId, K::SelectedSubticketId } },
    { "carhop", kToStore, "DATA", "POST", "/retail/PaymentSwipe", "POST", nullptr, false, { K::SwipeInfo } },
    { "carhop", kToStore, "RQST", "POST", "/retail/PaymentResolved", "POST", nullptr, false, { K::PayInfo } },
    { "carhop", kToStore, nullptr, "POST", "/carhop/subticket", "POST", nullptr, false, { K::Ticket } },
    { "carhop", kToStore, nullptr, "GET", "/carhop/CustomerCache", "GET", nullptr, false, {} },
    { "carhop", kToStore, nullptr, "CHECKIN", "/customer", "CHECKIN", nullptr, false, { K::Customer } },
    { "carhop", kToStore, nullptr, "CHECKOUT", "/customer", "CHECKOUT", nullptr, false, { K::Customer } },
    { "carhop", kToStore, nullptr, "SEND", "/customer", "SEND", nullptr, false, { K::Customer } },

    // Store to carhop assist module.
    { "carhop", kToComponent, "RQST", "GET", "/carhop/login", "GET", "-", true, { K::DynamicBadge, K::CarhopName } },
    { "carhop", kToComponent, "RQST", "GET", "/carhop/ticket", "GET", "-", true, { K::Ticket } },
    { "carhop", kToComponent, "RQST", "POST", "/carhop/ticket/update", "POST", "-", true, { K::Ticket } },
    { "carhop", kToComponent, "RQST", "POST", "/retail/TicketClaim", "POST", "-", true, { K::Ticket } },
    { "carhop", kToComponent, "RQST", "POST", "/retail/PaymentResolved", "POST", "-", true, { K::PayInfo, K::Ticket } },
    { "carhop", kToComponent, "RQST", "CHECKIN", "/customer", "CHECKIN", nullptr, false, { K::Customer } },
    { "carhop", kToComponent, "RQST", "CHECKOUT", "/customer", "CHECKOUT", nullptr, false, { K::Customer } },
    { "carhop", kToComponent, "RESP", "GET", "/carhop/CustomerCache", "GET", nullptr, false, { K::Customer } },
    { "carhop", kToComponent, "DATA", "SEND", "/customer", "RCV", nullptr, false, { K::Customer } },
    { "carhop",
      kToComponent,
      "DATA",
      "SEND",
      "/mobile-code",
      "RCV",
      nullptr,
      false,
      { K::MobileCode, K::MobileCodeDynamic } },
};

// The forwarding channels: one record in the first slot, both ways. The resource is that of the packets the
// channel posts to its component; packets from the component are not examined beyond their first slot.
struct ForwardingRoute {
    const char* channel;
    const char* resource;
    SlotKind record;
};

// Marketing, software and file transfer use "channel/data" without the leading slash.
inline constexpr ForwardingRoute kForwardingRoutes[] = {
    { "marketing", "channel/data", K::PackageMessage },          { "software", "channel/data", K::SoftwareMessage },
    { "file_transfer", "channel/data", K::FileTransferMessage }, { "report", "/channel/data", K::ReportMessage },
    { "support", "/channel/data", K::SupportMessage },
};

}  // namespace channel_routes

// The row for a message or packet, or null. Comparisons are exact; towards the store the message type is not
// part of the match.
const ChannelRoute* FindChannelRoute(const std::string& channel, RouteDirection direction, const std::string& verb,
                                     const std::string& resource, const std::string& messageType = {});
const channel_routes::ForwardingRoute* FindForwardingRoute(const std::string& channel);
