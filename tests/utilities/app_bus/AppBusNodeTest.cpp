/*
 * Tests a node that receives and sends packets over named buses, each with an incoming queue, an
 * outgoing queue and a table of routes. ProcessPackets takes packets off the incoming queue and
 * passes each to the handler for its verb and resource; SendPacket puts one on the outgoing queue.
 * Ownership moves along with the packet, so one that cannot be routed or queued is deleted by the
 * node. The tests follow this through payloads that report their deletion to a tally, and by
 * comparing object addresses.
 */
#include "utilities/app_bus/AppBusNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeleteTally.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

// The process-wide log, writing into a temporary folder, with every line kept for the test to read.
using Slot = CAppBusPacket::PayloadIndex;

// A component that registers its bus the way the payment processor client does, with member handlers.
class PaymentClientNode : public CAppBusNode {
public:
    static constexpr const char* kBus = "PaymentService";

    PaymentClientNode()
    {
        // The bus must be added before its routes, since a route for an unknown bus is ignored.
        AddBus(kBus);
        AddRoute(kBus, "POST", "/send/packet", this, &PaymentClientNode::OnSendPacket);
        AddRoute(kBus, "POST", "/payment/service/connect", this, &PaymentClientNode::OnConnect);
    }

    // The handlers take the packet by value, so it and its payload are deleted when they return.
    void OnSendPacket(const std::string& bus, std::unique_ptr<CAppBusPacket> packet) { Record("send", bus, *packet); }
    void OnConnect(const std::string& bus, std::unique_ptr<CAppBusPacket> packet) { Record("connect", bus, *packet); }

    // "handler bus id" for every handled packet, in call order.
    std::vector<std::string> handled;

private:
    void Record(const char* handler, const std::string& bus, const CAppBusPacket& packet)
    {
        // Yields null if the slot holds no TrackedItem; the record then shows "?" instead of an
        // id.
        const TrackedItem* item = packet.GetPayload<TrackedItem>(Slot::First);
        handled.push_back(std::string(handler) + " " + bus + " " + (item ? std::to_string(item->Id()) : "?"));
    }
};

class AppBusNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directions are the node's own: it reads from toNode and writes to fromNode.
        node.SetInQueue(PaymentClientNode::kBus, &toNode);
        node.SetOutQueue(PaymentClientNode::kBus, &fromNode);
    }

    std::unique_ptr<CAppBusPacket> Packet(const char* verb, const char* resource, int id)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource(verb, resource);
        packet->SetPayload(Slot::First, std::make_unique<TrackedItem>(id, &tally));
        return packet;
    }
    void Deliver(const char* verb, const char* resource, int id)
    {
        auto packet = Packet(verb, resource, id);
        // Push is given the variable itself, not a moved pointer. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(toNode.Push(packet));
    }

    testing_support::LogCapture log;
    // Declared before the queues and therefore destroyed after them: packets still queued at the
    // end of a test report their deletion to a tally that exists. The node comes last, so it goes
    // before the queues it points to.
    DeleteTally tally;
    CAppBusQueue toNode { 8 };
    CAppBusQueue fromNode { 8 };
    PaymentClientNode node;
};

TEST_F(AppBusNodeTest, DispatchesByVerbAndResourceInQueueOrder)
{
    Deliver("POST", "/send/packet", 1);
    Deliver("GET", "/send/packet", 2);  // no route: same resource, other verb
    Deliver("POST", "/payment/service/connect", 3);
    Deliver("POST", "/payment/service/disconnect", 4);  // no route

    // One call works through the whole queue, including the packets that have no route.
    node.ProcessPackets(PaymentClientNode::kBus);

    EXPECT_EQ(node.handled, (std::vector<std::string> { "send PaymentService 1", "connect PaymentService 3" }));
    EXPECT_EQ(toNode.Count(), 0);
    // Handlers let theirs go; the unrouted ones are deleted by the node. Each exactly once.
    EXPECT_EQ(tally.order, (std::vector<int> { 1, 2, 3, 4 }));
    // Dropping an unrouted packet is routine, not an error worth a line.
    EXPECT_EQ(log.Text().find("/payment/service/disconnect"), std::string::npos) << log.Text();
}

TEST_F(AppBusNodeTest, LaterRouteReplacesEarlier)
{
    std::vector<int> seen;
    // A route is identified by bus, verb and resource, so this one takes the place of the
    // constructor's and OnSendPacket is no longer called.
    node.AddRoute(PaymentClientNode::kBus, "POST", "/send/packet",
                  [&](const std::string&, std::unique_ptr<CAppBusPacket> packet) {
                      seen.push_back(packet->GetPayload<TrackedItem>(Slot::First)->Id());
                  });
    Deliver("POST", "/send/packet", 5);
    node.ProcessPackets(PaymentClientNode::kBus);
    EXPECT_EQ(seen, (std::vector<int> { 5 }));
    EXPECT_TRUE(node.handled.empty());
}

TEST_F(AppBusNodeTest, SendQueuesOnTheBusOutgoingQueue)
{
    auto packet = Packet("POST", "/receive/packet", 1);
    // The address is kept to show that the queue holds the same object and not a copy.
    CAppBusPacket* sent = packet.get();
    EXPECT_TRUE(node.SendPacket(PaymentClientNode::kBus, std::move(packet)));
    std::unique_ptr<CAppBusPacket> queued = fromNode.Pop();
    EXPECT_EQ(queued.get(), sent);
    EXPECT_EQ(toNode.Count(), 0);
    EXPECT_EQ(tally.Total(), 0);
}

// A packet that cannot be queued never leaks and never lingers half-owned: it is deleted at once.
TEST_F(AppBusNodeTest, UnsendablePacketsAreDeleted)
{
    EXPECT_FALSE(node.SendPacket("NoSuchBus", Packet("POST", "/send/packet", 1)));

    // A bus without queues is known to the node, so it fails for a different reason than an
    // unknown name.
    node.AddBus("Unwired");
    EXPECT_FALSE(node.SendPacket("Unwired", Packet("POST", "/send/packet", 2)));
    node.ProcessPackets("Unwired");  // no incoming queue: nothing to take, no crash

    // A queue made with 8 slots holds 7 packets, so ids 10 to 16 fit and the next one is refused.
    for (int id = 10; id < 17; ++id)  // fills the 8-slot queue
        ASSERT_TRUE(node.SendPacket(PaymentClientNode::kBus, Packet("POST", "/receive/packet", id)));
    EXPECT_FALSE(node.SendPacket(PaymentClientNode::kBus, Packet("POST", "/receive/packet", 3)));

    // Only the three refused packets may be listed at this point. The check has to come before the
    // Pop below, whose temporary deletes packet 10.
    EXPECT_EQ(tally.order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(fromNode.Count(), 7);
    EXPECT_EQ(fromNode.Pop()->GetPayload<TrackedItem>(Slot::First)->Id(), 10);
    const std::string& logged = log.Text();
    // Unlike an incoming packet without a route, each failed send leaves a log line naming the bus
    // and the reason.
    for (const char* reason :
         { "on bus NoSuchBus deleted: unknown bus", "on bus Unwired deleted: bus has no outgoing queue",
           "on bus PaymentService deleted: outgoing queue full" })
        EXPECT_NE(logged.find(reason), std::string::npos) << reason << "\n" << logged;
}

TEST_F(AppBusNodeTest, UnknownBusNamesChangeNothing)
{
    CAppBusQueue other(4);
    // Setting a queue or a route does not create the bus; only AddBus does.
    node.SetInQueue("Unknown", &other);
    node.SetOutQueue("Unknown", &other);
    node.AddRoute("Unknown", "POST", "/send/packet", [](const std::string&, std::unique_ptr<CAppBusPacket>) {});
    EXPECT_EQ(node.FindBus("Unknown"), nullptr);
    EXPECT_EQ(node.FindBus("paymentservice"), nullptr);  // exact lookup

    const CAppBusNode::BusEntry* entry = node.FindBus(PaymentClientNode::kBus);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->incoming, &toNode);
    EXPECT_EQ(entry->outgoing, &fromNode);
    EXPECT_EQ(entry->routes.size(), 2u);
    // The route key is the verb followed directly by the resource, with no separator.
    EXPECT_EQ(entry->routes.count("POST/send/packet"), 1u);
}

TEST_F(AppBusNodeTest, AddingABusAgainResetsIt)
{
    // The entry starts afresh, so both queues and all routes must be set again after a repeated
    // AddBus.
    node.AddBus(PaymentClientNode::kBus);
    const CAppBusNode::BusEntry* entry = node.FindBus(PaymentClientNode::kBus);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, PaymentClientNode::kBus);
    EXPECT_EQ(entry->incoming, nullptr);
    EXPECT_EQ(entry->outgoing, nullptr);
    EXPECT_TRUE(entry->routes.empty());
}

// A receiver in the middle of a route, following the bus's routing convention: it drops its own hop, keeps
// packets whose route then ends, and passes the same object on to the part the next hop names.
class ModuleManagerNode : public CAppBusNode {
public:
    static constexpr const char* kUpstream = "Stall Device";
    // The bus has the same name as the hop in the packet's route, which lets OnPacket use the next
    // hop directly as the bus to send on.
    static constexpr const char* kChild = "AdminModule";

    ModuleManagerNode()
    {
        AddBus(kUpstream);
        AddBus(kChild);
        AddRoute(kUpstream, "SHOW", "/shutdown", this, &ModuleManagerNode::OnPacket);
        AddRoute(kUpstream, "POST", "/boot", this, &ModuleManagerNode::OnPacket);
    }

    void OnPacket(const std::string& bus, std::unique_ptr<CAppBusPacket> packet)
    {
        // Takes the node's own name off the front: "Module Mgr|AdminModule" becomes "AdminModule",
        // and "Module Mgr" alone leaves no hop.
        packet->PopDestination();
        if (!packet->IsDestination("")) {
            // The name is copied first because the packet is given away in the same call that uses
            // it.
            const std::string child = packet->GetDestination();
            SendPacket(child, std::move(packet));
            return;
        }
        // Its own: answered in place.
        packet->SetType("RESP");
        packet->SetSucceeded();
        // Must come before SetSource: the reply's destination is taken from the current sender,
        // which SetSource then overwrites with this node's name.
        packet->ReturnToSender();
        packet->SetSource("Module Mgr");
        SendPacket(bus, std::move(packet));
    }
};

TEST(AppBusNodeRouting, HopsAreDroppedAndPacketsForwardedOrAnswered)
{
    DeleteTally tally;
    CAppBusQueue fromDevice(8), toDevice(8), toChild(8);
    ModuleManagerNode node;
    node.SetInQueue(ModuleManagerNode::kUpstream, &fromDevice);
    node.SetOutQueue(ModuleManagerNode::kUpstream, &toDevice);
    node.SetOutQueue(ModuleManagerNode::kChild, &toChild);

    auto forward = std::make_unique<CAppBusPacket>();
    forward->SetVerbResource("SHOW", "/shutdown");
    // Two hops: the node drops the first and forwards to the second.
    forward->SetTo("Module Mgr|AdminModule");
    forward->SetFrom("Admin Mode");
    forward->SetPayload(Slot::First, std::make_unique<TrackedItem>(1, &tally));
    CAppBusPacket* forwarded = forward.get();
    ASSERT_TRUE(fromDevice.Push(forward));

    auto own = std::make_unique<CAppBusPacket>();
    own->SetVerbResource("POST", "/boot");
    own->SetType("CMD");
    own->SetTo("Module Mgr");
    // The sender's spelling differs from the bus name. The reply still gets through, because it
    // goes out on the bus it arrived on and not on one looked up from its destination.
    own->SetFrom("STALL DEVICE");
    CAppBusPacket* answered = own.get();
    ASSERT_TRUE(fromDevice.Push(own));

    node.ProcessPackets(ModuleManagerNode::kUpstream);

    std::unique_ptr<CAppBusPacket> atChild = toChild.Pop();
    // Forwarding passes on the very object that was pushed, with only its route shortened; the
    // sender and the payload stay as they were.
    ASSERT_EQ(atChild.get(), forwarded);
    EXPECT_EQ(atChild->GetTo(), "AdminModule");
    EXPECT_EQ(atChild->GetFrom(), "Admin Mode");
    EXPECT_EQ(atChild->GetPayload<TrackedItem>(Slot::First)->Id(), 1);

    std::unique_ptr<CAppBusPacket> reply = toDevice.Pop();
    ASSERT_EQ(reply.get(), answered);
    EXPECT_TRUE(reply->IsType("RESP"));
    EXPECT_TRUE(reply->GetSuccess());
    EXPECT_EQ(reply->GetTo(), "STALL DEVICE");
    EXPECT_EQ(reply->GetFrom(), "Module Mgr");

    // Each packet went to exactly one queue, so nothing is left in either.
    EXPECT_EQ(toChild.Pop(), nullptr);
    EXPECT_EQ(toDevice.Pop(), nullptr);
    // The forwarded payload is still held by atChild, so no deletion may have been counted yet.
    EXPECT_EQ(tally.Total(), 0);
}

}  // namespace
