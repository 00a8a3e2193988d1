// The stall device's store traffic through its service channels, against the store simulator: every row of the
// retail and carhop route tables both ways, the forwarding channels, the faults the store may send, and what a
// component queues for the store while the link is down.

#include "StallDeviceLinkHarness.h"

#include "stall/device/channels/ChannelRoutes.h"
#include "stall/device/channels/ForwardingChannel.h"
#include "stall/device/channels/ReportChannel.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Index = CAppBusPacket::PayloadIndex;
using K = SlotKind;
using store_sim_test::StoreSimulator;

// Whether the slot holds a value of the type the route table gives its kind.
bool HoldsKind(const CAppBusPacket& packet, Index index, SlotKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point at a kind added
    // later without a case here.
    switch (kind) {
// The expected type comes from SlotTypeOf, not from a second list in the test. A null from
// GetPayload makes the check fail.
#define VALKO_KIND(Kind)                                                                                               \
    case K::Kind:                                                                                                      \
        return packet.GetPayload<SlotTypeOf<K::Kind>>(index) != nullptr;
        VALKO_KIND(TicketId)
        VALKO_KIND(SubticketId)
        VALKO_KIND(SelectedSubticketId)
        VALKO_KIND(DynamicBadge)
        VALKO_KIND(CarhopName)
        VALKO_KIND(Ticket)
        VALKO_KIND(PayInfo)
        VALKO_KIND(VoidInfo)
        VALKO_KIND(SwipeInfo)
        VALKO_KIND(Customer)
        VALKO_KIND(MobileCode)
        VALKO_KIND(MobileCodeDynamic)
        VALKO_KIND(BFFConnected)
        VALKO_KIND(PackageMessage)
        VALKO_KIND(SoftwareMessage)
        VALKO_KIND(FileTransferMessage)
        VALKO_KIND(SupportMessage)
        VALKO_KIND(ReportMessage)
#undef VALKO_KIND
    case K::None:
        // An empty slot is a demand too: a row that fills a slot its table entry leaves at None
        // fails here.
        return !packet.HasPayload(index);
    }
    return false;
}

// Only "carhop" has a payload member of its own; every other channel name gets the retail one. The
// same key is used to build store messages and to look into what the stall sent.
const char* PayloadKey(const std::string& channel) { return channel == "carhop" ? "Payload Carhop" : "Payload Retail"; }

// A store payload holding every record and value a row may read.
Json::Value FullPayload()
{
    Json::Value payload(Json::objectValue);
    // Both status values differ from what a packet shows when its row does not copy them (true and
    // an empty text), so the route test can tell a copied status from an untouched one.
    payload["Success"] = false;
    payload["StatusMsg"] = "not yours";
    payload["Ticket"]["Id"] = "123";
    // The three records are empty but present as objects. Only the type of the slots filled from
    // them is checked, by HoldsKind; ExpectStoreValue has no case for them.
    payload["PayInfo"] = Json::Value(Json::objectValue);
    payload["VoidInfo"] = Json::Value(Json::objectValue);
    payload["Customer"] = Json::Value(Json::objectValue);
    payload["CarhopInfo"]["DynamicBadge"] = "B7";
    payload["CarhopInfo"]["Name"] = "Kim";
    payload["MobileCode"] = 4711;
    payload["MobileCodeDynamic"] = true;
    payload["BFFConnected"] = true;
    return payload;
}

std::string StoreMessage(const ChannelRoute& route)
{
    // Meant for rows towards the component, which name a messageType. Rows towards the store may
    // have a null one, and jsoncpp cannot build a value from a null string.
    Json::Value message(Json::objectValue);
    message["Type"] = route.messageType;
    message["Verb"] = route.verb;
    message["Resource"] = route.resource;
    message["ChannelId"] = route.channel;
    message[PayloadKey(route.channel)] = FullPayload();
    std::string text = WriteCompactJson(message);
    // The last character is cut off because the text becomes part of a one-line command, and
    // Command adds the newline itself.
    text.pop_back();
    return text;
}

// Checks the value of a slot the store filled from FullPayload.
void ExpectStoreValue(const CAppBusPacket& packet, Index index, SlotKind kind)
{
    switch (kind) {
    case K::Ticket:
        EXPECT_EQ(packet.GetPayload<CVOLM4_Ticket>(index)->GetId(), "123");
        break;
    case K::DynamicBadge:
        EXPECT_EQ(*packet.GetPayload<std::string>(index), "B7");
        break;
    case K::CarhopName:
        EXPECT_EQ(*packet.GetPayload<std::string>(index), "Kim");
        break;
    case K::MobileCode:
        EXPECT_EQ(*packet.GetPayload<int32_t>(index), 4711);
        break;
    case K::MobileCodeDynamic:
    case K::BFFConnected:
        EXPECT_TRUE(*packet.GetPayload<bool>(index));
        break;
    // The other kinds carry no telling value in FullPayload; for them the type check of HoldsKind
    // has to do.
    default:
        break;
    }
}

// A module packet of the row with every slot filled as its kind says.
std::unique_ptr<CAppBusPacket> ModulePacket(const ChannelRoute& route)
{
    // The packet gets the row's busVerb, while the test expects the row's verb at the store, so
    // the channel's translation between the two is covered as well.
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource(route.busVerb, route.resource);
    // This type must reach the store only for rows without a messageType; the others have to
    // replace it with their own.
    packet->SetType("WORK");
    packet->SetSuccess(false);
    packet->SetStatusDescription("late");
    for (int slot = 0; slot < CAppBusPacket::kPayloadCount; ++slot) {
        const Index index = static_cast<Index>(slot);
        switch (route.slots[slot]) {
        case K::TicketId:
            // The ids differ on purpose: "123" at the store comes from a bare ticket id, "55" from
            // a whole ticket record.
            packet->SetPayload(index, std::make_unique<std::string>("123"));
            break;
        case K::SubticketId:
        case K::SelectedSubticketId:
            packet->SetPayload(index, std::make_unique<std::string>("0"));
            break;
        case K::DynamicBadge:
            packet->SetPayload(index, std::make_unique<std::string>("B7"));
            break;
        // The braces give the local ticket its own scope; without them the later case labels would
        // jump over its initialization, which does not compile.
        case K::Ticket: {
            auto ticket = std::make_unique<CVOLM4_Ticket>();
            ticket->SetId("55");
            packet->SetPayload(index, std::move(ticket));
            break;
        }
        case K::PayInfo:
            packet->SetPayload(index, std::make_unique<CVOLM4_PaymentInfo>());
            break;
        case K::VoidInfo:
            packet->SetPayload(index, std::make_unique<CVOLM4_VoidInfo>());
            break;
        case K::SwipeInfo:
            packet->SetPayload(index, std::make_unique<CVOLM4_SwipeInfo>());
            break;
        case K::Customer:
            packet->SetPayload(index, std::make_unique<CCustomerServiceMessage>());
            break;
        // Kinds not listed leave their slot empty, and ExpectSentSlots skips them likewise. A kind
        // added to a row towards the store needs a case in both functions to be tested.
        default:
            break;
        }
    }
    return packet;
}

// Checks what the store received for ModulePacket's slots.
void ExpectSentSlots(const ChannelRoute& route, const Json::Value& payload)
{
    // The payload is const, so looking up a missing member yields a null value and a failed
    // comparison instead of adding the member.
    for (SlotKind kind : route.slots) {
        switch (kind) {
        case K::TicketId:
            EXPECT_EQ(payload["Ticket"]["Id"], "123");
            break;
        case K::SubticketId:
            // A failed ASSERT leaves only this helper, before the element is read; the calling
            // test goes on with its next row.
            ASSERT_EQ(payload["Ticket"]["SubTicketList"].size(), 1u);
            EXPECT_EQ(payload["Ticket"]["SubTicketList"][0]["Id"], "0");
            break;
        case K::SelectedSubticketId:
            EXPECT_EQ(payload["Ticket"]["SelectedSubticketID"], "0");
            break;
        case K::DynamicBadge:
            // A badge alone still produces a CarhopInfo record, whose name is then present but
            // empty.
            EXPECT_EQ(payload["CarhopInfo"]["DynamicBadge"], "B7");
            EXPECT_EQ(payload["CarhopInfo"]["Name"], "");
            break;
        case K::Ticket:
            EXPECT_EQ(payload["Ticket"]["Id"], "55");
            break;
        case K::PayInfo:
            // ModulePacket fills this record and the three below with default objects, so only
            // their presence is checked.
            EXPECT_TRUE(payload.isMember("PayInfo"));
            break;
        case K::VoidInfo:
            EXPECT_TRUE(payload.isMember("VoidInfo"));
            break;
        case K::SwipeInfo:
            EXPECT_TRUE(payload.isMember("SwipeInfo"));
            break;
        case K::Customer:
            EXPECT_TRUE(payload.isMember("Customer"));
            break;
        default:
            break;
        }
    }
}

// The tests play the component's part: they pop from m_toComponent what a channel delivers and
// push into m_fromComponent what the stall is to send. The simulator stands at the other end, and
// its record file shows what really went over the link.
class StoreTrafficTest : public stall_device_test::StallDeviceLinkHarness {
protected:
    // The device online with the store.
    void GoOnline(StoreSimulator& store)
    {
        // Starting the device is not enough: a packet pushed before the link is up is lost on
        // channels that do not keep theirs, so the tests first wait for the online line.
        StartDevice(store.Port());
        ASSERT_TRUE(WaitFor([&] { return Logged("Info | **** Run: Online."); }));
    }

    // The next packet a channel posts to its component.
    std::unique_ptr<CAppBusPacket> NextToComponent(const std::string& channel)
    {
        std::unique_ptr<CAppBusPacket> packet;
        // The condition itself takes the packet out of the queue and stops at the first one. If
        // none comes in time the result is null, which callers must check; the report test also
        // uses it to end its loop.
        WaitFor([&] { return (packet = m_toComponent[channel]->Pop()) != nullptr; });
        return packet;
    }

    void FromComponent(const std::string& channel, std::unique_ptr<CAppBusPacket> packet)
    {
        ASSERT_TRUE(m_fromComponent[channel]->Push(packet));
    }

    // The service packets the store received, as {"service", "channel"} records, on any connection.
    static std::vector<Json::Value> ServicePackets(const StoreSimulator& store)
    {
        // Each call reads the record file again from its start, so the list covers the whole test
        // and only grows. Received packets without a service part are left out.
        std::vector<Json::Value> found;
        for (const Json::Value& record : store.Events("received")) {
            if (record.isMember("service")) {
                found.push_back(record);
            }
        }
        return found;
    }

    // Waits for the store's `count`-th service packet and reads its channel text as JSON.
    Json::Value ServicePacketAt(const StoreSimulator& store, size_t count)
    {
        // The count starts at 1 and runs over all channels and connections: a count of 2 gives
        // packets[1]. The whole record is returned, with its channel text still a string for the
        // caller to parse. After a time-out the result is a null value.
        EXPECT_TRUE(WaitFor([&] { return ServicePackets(store).size() >= count; }));
        const std::vector<Json::Value> packets = ServicePackets(store);
        if (packets.size() < count) {
            return {};
        }
        return packets[count - 1];
    }
};

// All rows run over one link, in table order. Rows towards the component start as a simulator
// command and are checked at the component's queue; the others start as a module packet and are
// checked in the store's record.
TEST_F(StoreTrafficTest, EveryRetailAndCarhopRouteTravelsWithItsSlots)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    GoOnline(store);

    // Counts the rows sent to the store so far, and so names the packet that belongs to the
    // current row. A row that sent two packets would make the next row read the wrong one.
    size_t sent = 0;
    for (const ChannelRoute& route : channel_routes::kRoutes) {
        // A null messageType is shown as "-", since a std::string cannot be made from a null
        // pointer.
        SCOPED_TRACE(std::string(route.channel) + " " + (route.messageType ? route.messageType : "-") + " " +
                     route.verb + " " + route.resource);
        if (route.direction == RouteDirection::ToComponent) {
            store.Command(std::string("service ") + route.channel + " " + StoreMessage(route));
            std::unique_ptr<CAppBusPacket> packet = NextToComponent(route.channel);
            ASSERT_TRUE(packet);
            EXPECT_EQ(packet->GetVerb(), route.busVerb);
            EXPECT_EQ(packet->GetResource(), route.resource);
            // A row may give the packet another type on the bus than the message had; without a
            // busType the message's own type is kept.
            EXPECT_EQ(packet->GetType(), route.busType ? route.busType : route.messageType);
            // A row with copiesStatus passes on the payload's false and "not yours"; any other row
            // must leave success at true and the description empty, although the payload says
            // otherwise.
            EXPECT_EQ(packet->GetSuccess(), !route.copiesStatus);
            EXPECT_EQ(packet->GetStatusDescription(), route.copiesStatus ? "not yours" : "");
            for (int slot = 0; slot < CAppBusPacket::kPayloadCount; ++slot) {
                // All slots are checked, the unused ones included, so a value that lands in the
                // wrong slot fails twice: where it is missing and where it is too much.
                EXPECT_TRUE(HoldsKind(*packet, static_cast<Index>(slot), route.slots[slot])) << "slot " << slot;
                if (route.slots[slot] != K::None) {
                    ExpectStoreValue(*packet, static_cast<Index>(slot), route.slots[slot]);
                }
            }
        } else {
            FromComponent(route.channel, ModulePacket(route));
            const Json::Value record = ServicePacketAt(store, ++sent);
            EXPECT_EQ(record["service"]["ServiceId"], route.channel);
            // The outer packet is the same for every row; type, verb and resource of the row
            // travel inside the channel text, which is parsed below.
            EXPECT_EQ(record["service"]["Type"], "DATA");
            EXPECT_EQ(record["service"]["For"], "");
            Json::Value message;
            ASSERT_TRUE(ParseJsonText(record["channel"].asString(), message));
            EXPECT_EQ(message["ChannelId"], route.channel);
            // Without a messageType in the row, the type that ModulePacket set must come through.
            EXPECT_EQ(message["Type"], route.messageType ? route.messageType : "WORK");
            EXPECT_EQ(message["Verb"], route.verb);
            EXPECT_EQ(message["Resource"], route.resource);
            const Json::Value& payload = message[PayloadKey(route.channel)];
            EXPECT_EQ(payload["Success"], false);
            EXPECT_EQ(payload["StatusMsg"], "late");
            ExpectSentSlots(route, payload);
        }
    }
}

TEST_F(StoreTrafficTest, ForwardingChannelsCarryTheirRecordsBothWays)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    GoOnline(store);

    size_t sent = 0;
    for (const channel_routes::ForwardingRoute& route : channel_routes::kForwardingRoutes) {
        SCOPED_TRACE(route.channel);
        // Neither an array nor a bare string reaches the component; the object behind them does.
        store.Command(std::string("service ") + route.channel + " [1]");
        // The two faulty texts go first. Were one of them delivered, it would be popped in place
        // of the object or leave a packet behind for the HasItems check.
        store.Command(std::string("service ") + route.channel + " \"text\"");
        store.Command(std::string("service ") + route.channel + R"( {"Type":"POST"})");
        std::unique_ptr<CAppBusPacket> packet = NextToComponent(route.channel);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->GetVerb(), "POST");
        EXPECT_EQ(packet->GetResource(), route.resource);
        EXPECT_EQ(packet->GetType(), "DATA");
        EXPECT_TRUE(HoldsKind(*packet, Index::First, route.record));
        EXPECT_FALSE(m_toComponent[route.channel]->HasItems());

        // The same record goes back whatever the packet's command says.
        packet->SetVerbResource("ANY", "/whatever");
        // The received packet itself is sent back, so the record makes the full round trip; its
        // Type "POST" must still be there at the store.
        FromComponent(route.channel, std::move(packet));
        const Json::Value record = ServicePacketAt(store, ++sent);
        EXPECT_EQ(record["service"]["ServiceId"], route.channel);
        EXPECT_EQ(record["service"]["For"], "");
        Json::Value sentRecord;
        ASSERT_TRUE(ParseJsonText(record["channel"].asString(), sentRecord));
        EXPECT_EQ(sentRecord["Type"], "POST");
    }
    // A packet without its record is dropped with a line; nothing more reaches the store.
    FromComponent("marketing", std::make_unique<CAppBusPacket>());
    // The empty packet has neither verb nor resource, hence the two dashes. The line shows that
    // the packet has been handled, so the count checked next is final.
    ASSERT_TRUE(WaitFor(
        [&] { return Logged("Warning | Pkt for the store on channel marketing without its record dropped: - -"); }));
    EXPECT_EQ(ServicePackets(store).size(), sent);
}

// What the store may get wrong is logged and dropped; the link stays up and the next message goes through.
TEST_F(StoreTrafficTest, FaultyStoreTrafficIsLoggedAndTheLinkStaysUp)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    GoOnline(store);

    struct Case {
        const char* command;
        const char* logged;
    };
    // The faults go from the outside in: the device packet, its body, the data payload, the
    // channel text, then well-formed messages without a route and one with a Type that is not a
    // string.
    const Case cases[] = {
        { R"(device {"Type":"DATA","For":"","Payload":{"Type":"RESP","For":"/x","ServiceId":"retail","Payload":"e30="}})",
          "Error | Unexpected service packet (RESP, /x)" },
        { "body not json", "Error | Unable to deserialize stall device packet" },
        { R"(device {"Type":"DATA","For":"","Payload":"not json"})", "Error | Unable to parse stall data packet" },
        { "service retail not json", "Warning | Unknown packet type received: " },
        { R"(service retail {"Type":"RQST","Verb":"post","Resource":"/retail/ticket"})",
          "Error | Unknown RQST pkt for: post /retail/ticket" },
        { R"(service carhop {"Type":"DATA","Verb":"SEND","Resource":"/nothing"})",
          "Error | Unknown DATA pkt for: SEND /nothing" },
        { R"(service retail {"Type":[7]})", "Warning | CVOLM4_ChannelMessage rejected: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        store.Command(c.command);
        // The log is searched from its start for each case. This works because no two cases expect
        // the same beginning of a line.
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<std::string>& lines = Log();
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.rfind(c.logged, 0) == 0; });
        }));
    }
    // A ServiceId that differs in letter case reaches no channel; the link is still up for the next one.
    store.Command(R"(service Retail {"Type":"EVT","Verb":"ASSIGN","Resource":"/ticket/failure"})");
    // Both messages have the same resource, so the packet alone does not tell which one arrived.
    // The check for an empty queue after a few more steps does: had the first been delivered too,
    // one would be left.
    store.Command(R"(service retail {"Type":"EVT","Verb":"ASSIGN","Resource":"/ticket/failure"})");
    std::unique_ptr<CAppBusPacket> packet = NextToComponent("retail");
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->GetResource(), "/ticket/failure");
    ASSERT_TRUE(WaitForSteps(3));
    EXPECT_FALSE(m_toComponent["retail"]->HasItems());
    // The link is checked from both ends, in the stall's log and in the store's record.
    EXPECT_FALSE(Logged("Info | Conn: Connection lost."));
    EXPECT_TRUE(store.Events("closed").empty());
}

// While the link is down the software manager's download report waits for it; the other channels' packets are
// only meaningful online and are lost with an Error.
TEST_F(StoreTrafficTest, ADownloadReportQueuedWhileTheLinkIsDownIsSentOnceItIsUp)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    GoOnline(store);
    store.Command("drop");
    // The run state goes local a second time, after its start.
    ASSERT_TRUE(WaitFor([&] {
        // The line is already in the log once from the start, so waiting for its mere presence
        // would return before the link is down.
        const std::vector<std::string>& lines = Log();
        return std::count(lines.begin(), lines.end(), "Info | **** Run: Local.") == 2;
    }));

    auto record = [](const char* type, const char* forName) {
        Json::Value json(Json::objectValue);
        json["Type"] = type;
        json["For"] = forName;
        return json;
    };
    auto downloaded = std::make_unique<CVOLM4_SoftwareMessage>();
    ASSERT_TRUE(downloaded->FromJson(record("POST", "/downloaded")));
    auto software = std::make_unique<CAppBusPacket>();
    software->SetPayload(Index::First, std::move(downloaded));
    FromComponent("software", std::move(software));
    auto media = std::make_unique<CVOLM4_PackageMessage>();
    ASSERT_TRUE(media->FromJson(record("RQST", "/mktg/media")));
    auto marketing = std::make_unique<CAppBusPacket>();
    marketing->SetPayload(Index::First, std::move(media));
    FromComponent("marketing", std::move(marketing));
    // The clock may move only after the marketing packet is lost. If it were still queued when the
    // stall logs in again, it would be sent and the Error would never come.
    ASSERT_TRUE(WaitFor([&] { return Logged("Error | Tried to send stall packet while disconnected."); }));

    // The reconnect time-out passes; the stall logs in again.
    stall_device_test::g_linkSeconds += 10;
    // The first login was the one of GoOnline, so the second marks the new link.
    ASSERT_TRUE(store.WaitForEvents("login", 2));
    // This is the first service packet of the whole test, so the connection number below proves
    // that it was not sent before the drop.
    const Json::Value sentRecord = ServicePacketAt(store, 1);
    EXPECT_EQ(sentRecord["conn"], 2);
    EXPECT_EQ(sentRecord["service"]["ServiceId"], "software");
    EXPECT_NE(sentRecord["channel"].asString().find("/downloaded"), std::string::npos);
    const std::vector<std::string> lines = Log();
    // A second such line would mean that the software report had been tried on the dead link
    // instead of being kept.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Error | Tried to send stall packet while disconnected."), 1);
    EXPECT_EQ(ServicePackets(store).size(), 1u);
}

// The store's request for trace records arrives, and the link goes before the report manager answers. The answer
// belongs to the lost link's conversation: sent on the next link beside the answer to that link's own request, it
// would start a second request chain there. The manager hears of the loss in line with the store's messages.
TEST_F(StoreTrafficTest, AnAnswerToTheLostLinksRecordsRequestIsNotSentOnTheNextLink)
{
    testing_support::TempDir folder;
    StoreSimulator store(folder.Str());
    GoOnline(store);
    const std::string request = R"(service report {"Type":"RQST","For":"/records","RequestedTraces":100})";
    store.Command(request);
    // The request must have reached the manager's queue before the drop; only then is there an
    // answer that belongs to the lost link. The packet itself is not needed.
    ASSERT_TRUE(NextToComponent("report"));
    store.Command("drop");
    stall_device_test::g_linkSeconds += 10;
    ASSERT_TRUE(store.WaitForEvents("login", 2));

    // The number of remaining traces tells the answers apart at the store: 1 for the lost link's
    // request, 2 for the new link's.
    const auto answer = [](int remaining) {
        auto message = std::make_unique<CReportMessage>();
        message->SetType("POST");
        message->SetFor("/records");
        message->SetRemainingTraces(remaining);
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetPayload(Index::First, std::move(message));
        return packet;
    };
    // At this point the new link is up, but the loss notice has not been taken from the queue: the
    // manager answers without knowing of the loss. This is the answer that must be dropped.
    FromComponent("report", answer(1));
    store.Command(request);
    std::vector<std::string> toManager;
    // Collects what the manager is told up to the first packet with a report message. The loss
    // notice has none, so the loop goes on past it to the request; a null packet after a time-out
    // ends it too.
    for (std::unique_ptr<CAppBusPacket> packet = NextToComponent("report"); packet;
         packet = NextToComponent("report")) {
        const CReportMessage* message = packet->GetPayload<CReportMessage>(Index::First);
        toManager.push_back(packet->GetVerb() + " " + packet->GetResource() + " " + packet->GetType() + " " +
                            (message ? message->GetType() + " " + message->GetFor() : "-"));
        if (message) {
            break;
        }
    }
    // The order counts as much as the content: everything the manager sends after the loss notice
    // belongs to the new link.
    EXPECT_EQ(toManager,
              (std::vector<std::string> { "POST /channel/link/lost CMD -", "POST /channel/data DATA RQST /records" }));
    // Sent after the loss notice was taken, so this answer must go through.
    FromComponent("report", answer(2));

    const auto reportPackets = [&] {
        std::vector<Json::Value> found;
        for (const Json::Value& record : ServicePackets(store)) {
            Json::Value message;
            if (record["service"]["ServiceId"] == "report" && ParseJsonText(record["channel"].asString(), message)) {
                // The connection number is copied into the message, so that the checks below can
                // tell on which link it was sent.
                message["conn"] = record["conn"];
                found.push_back(message);
            }
        }
        return found;
    };
    // Waits for the second answer, not for just any packet. The first was pushed earlier into the
    // same queue, so if it had been sent it would be in the record by now, and the size check
    // below would see it.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<Json::Value> found = reportPackets();
        return !found.empty() && found.back()["RemainingTraces"] == 2;
    }));
    const std::vector<Json::Value> found = reportPackets();
    ASSERT_EQ(found.size(), 1u) << "the lost link's answer was sent on the next";
    EXPECT_EQ(found[0]["conn"], 2);
}

// A channel keeps a bounded number of packets for the store, dropping the oldest with a line.
TEST(ServiceChannelKeepTest, KeepsAtMostTheLimitDroppingTheOldest)
{
    testing_support::LogCapture log;
    std::unique_ptr<CBaseServiceChannel> channel = CreateSoftwareChannel();
    // The loop runs one past the limit: with a limit of 100 it keeps "0" to "100", 101 packets, so
    // exactly one, "0", has to go.
    for (size_t index = 0; index <= CBaseServiceChannel::kKeptLimit; ++index) {
        channel->Keep(std::make_unique<CVOLM4_ServicePacket>("DATA", std::to_string(index), "software"));
    }
    const std::vector<std::string> lines = log.Messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Warning | Channel software keeps 100 packets for the store at most; the oldest was dropped"),
              1);
    // The index was stored as the packet's For, which shows that "0" was dropped and that packets
    // are taken oldest first.
    EXPECT_EQ(channel->TakeKept()->GetFor(), "1");
    // Starts at 1 for the packet just taken; 99 more follow before TakeKept returns null, which
    // makes 100.
    size_t left = 1;
    while (channel->TakeKept()) {
        ++left;
    }
    EXPECT_EQ(left, CBaseServiceChannel::kKeptLimit);
}

}  // namespace
