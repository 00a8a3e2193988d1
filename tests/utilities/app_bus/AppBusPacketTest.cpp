/*
 * Pins down the text fields, the hop lists and the four payload slots of CAppBusPacket. The plain
 * tests compare what the getters return, while the route test runs a table of operations through
 * one loop, with a fresh packet for each row. The payload tests share a fixture whose tally
 * records the deletion of tracked items in order, so ownership is checked by when an id turns up
 * there. That tally has to outlive the items, because their destructor writes to it.
 */
#include "utilities/app_bus/AppBusPacket.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DeleteTally.h"

namespace {

using Slot = CAppBusPacket::PayloadIndex;

TEST(AppBusPacket, NewPacketDefaults)
{
    CAppBusPacket packet;
    EXPECT_EQ(packet.GetVerb(), "-");
    EXPECT_EQ(packet.GetResource(), "-");
    EXPECT_EQ(packet.GetType(), "-");
    EXPECT_TRUE(packet.GetSuccess());
    EXPECT_EQ(packet.GetStatusDescription(), "");
    EXPECT_EQ(packet.GetTo(), "");
    EXPECT_EQ(packet.GetFrom(), "");
    // With no hops the first hop reads as the empty text, so the empty name matches here; it stops
    // matching as soon as a hop is present.
    EXPECT_TRUE(packet.IsDestination(""));
    for (Slot slot : { Slot::First, Slot::Second, Slot::Third, Slot::Fourth })
        EXPECT_FALSE(packet.HasPayload(slot));
}

TEST(AppBusPacket, MatchesIsExactAndCaseSensitive)
{
    CAppBusPacket packet;
    packet.SetVerbResource("POST", "/send/packet");
    packet.SetType("RQST");
    EXPECT_TRUE(packet.Matches("POST", "/send/packet"));
    EXPECT_FALSE(packet.Matches("post", "/send/packet"));
    EXPECT_FALSE(packet.Matches("POST", "/send/packet/"));
    // Joined together, both pairs read "POST/send/packet", so this row fails if verb and resource
    // are ever compared as one text instead of separately.
    EXPECT_FALSE(packet.Matches("POST/send", "/packet"));
    EXPECT_TRUE(packet.IsType("RQST"));
    EXPECT_FALSE(packet.IsType("rqst"));
}

// One row of the route table. Both lists are compared after the step, so a step meant for one list
// is also checked for leaving the other alone. Hops are separated by '|', with the next one first.
struct RouteCase {
    const char* name;
    const char* to;
    const char* from;
    std::function<void(CAppBusPacket&)> step;
    const char* expectedTo;
    const char* expectedFrom;
};

TEST(AppBusPacket, RouteOperations)
{
    // Set replaces the first hop, while push adds one before it: on "UI Mgr|Retail Mode", setting
    // "AdminModule" gives "AdminModule|Retail Mode". On an empty list both give the single new
    // hop. Return to sender moves the whole source list into the destination, replacing what was
    // there, and leaves the source empty.
    const RouteCase cases[] = {
        { "pop of two hops", "Module Mgr|AdminModule", "", [](CAppBusPacket& p) { p.PopDestination(); }, "AdminModule",
          "" },
        { "pop of the last hop", "AdminModule", "", [](CAppBusPacket& p) { p.PopDestination(); }, "", "" },
        { "pop of nothing", "", "", [](CAppBusPacket& p) { p.PopDestination(); }, "", "" },
        { "pop keeps later hops", "A|B|C", "", [](CAppBusPacket& p) { p.PopDestination(); }, "B|C", "" },
        { "push on empty", "", "", [](CAppBusPacket& p) { p.PushDestination("UI Mgr"); }, "UI Mgr", "" },
        { "push in front", "Retail Mode", "", [](CAppBusPacket& p) { p.PushDestination("UI Mgr"); },
          "UI Mgr|Retail Mode", "" },
        { "set first of two", "UI Mgr|Retail Mode", "", [](CAppBusPacket& p) { p.SetDestination("AdminModule"); },
          "AdminModule|Retail Mode", "" },
        { "set the only hop", "UI Mgr", "", [](CAppBusPacket& p) { p.SetDestination("AdminModule"); }, "AdminModule",
          "" },
        { "set on empty", "", "", [](CAppBusPacket& p) { p.SetDestination("AdminModule"); }, "AdminModule", "" },
        { "source of two hops", "", "Retail|UI Mgr", [](CAppBusPacket& p) { p.SetSource("Admin Mode"); }, "",
          "Admin Mode|UI Mgr" },
        { "source on empty", "X", "", [](CAppBusPacket& p) { p.SetSource("file_transfer"); }, "X", "file_transfer" },
        { "return to sender", "file_transfer", "Admin Mode|Module Mgr", [](CAppBusPacket& p) { p.ReturnToSender(); },
          "Admin Mode|Module Mgr", "" },
        // How the UI manager turns a shutdown for the UI into one for the admin module.
        { "re-address", "Admin", "",
          [](CAppBusPacket& p) {
              // The order matters: the name is replaced first and the manager pushed in front
              // afterwards. Pushing first would make SetDestination overwrite "Module Mgr" and
              // leave "AdminModule|Admin".
              p.SetDestination("AdminModule");
              p.PushDestination("Module Mgr");
              p.SetSource("Admin Mode");
          },
          "Module Mgr|AdminModule", "Admin Mode" },
    };
    for (const RouteCase& c : cases) {
        CAppBusPacket packet;
        packet.SetTo(c.to);
        packet.SetFrom(c.from);
        c.step(packet);
        EXPECT_EQ(packet.GetTo(), c.expectedTo) << c.name;
        EXPECT_EQ(packet.GetFrom(), c.expectedFrom) << c.name;
    }
}

TEST(AppBusPacket, DestinationIsTheFirstHop)
{
    CAppBusPacket packet;
    packet.SetTo("Module Mgr|AdminModule");
    EXPECT_EQ(packet.GetDestination(), "Module Mgr");
    EXPECT_TRUE(packet.IsDestination("Module Mgr"));
    // "Module" is a prefix of the first hop, so this fails if the comparison stops short of the
    // whole name.
    EXPECT_FALSE(packet.IsDestination("Module"));
    EXPECT_FALSE(packet.IsDestination(""));
    packet.PopDestination();
    EXPECT_EQ(packet.GetDestination(), "AdminModule");
    packet.PopDestination();
    EXPECT_EQ(packet.GetDestination(), "");
    EXPECT_TRUE(packet.IsDestination(""));
}

// GoogleTest builds a new fixture object for each test, so the tally starts empty every time. As a
// member it outlives packets that are local to a test body, which the raw pointer given to each
// item relies on.
class AppBusPacketPayload : public ::testing::Test {
protected:
    std::unique_ptr<TrackedItem> Item(int id) { return std::make_unique<TrackedItem>(id, &tally); }
    DeleteTally tally;
};

TEST_F(AppBusPacketPayload, DeletingThePacketFreesEachPayloadOnceFirstSlotFirst)
{
    {
        CAppBusPacket packet;
        // Stored out of order on purpose: freeing in order of storing would give 4, 2, 1, 3, so
        // the expected 1, 2, 3, 4 can come only from the slot order.
        packet.SetPayload(Slot::Fourth, Item(4));
        packet.SetPayload(Slot::Second, Item(2));
        packet.SetPayload(Slot::First, Item(1));
        packet.SetPayload(Slot::Third, Item(3));
        EXPECT_EQ(tally.Total(), 0);
    }
    EXPECT_EQ(tally.order, (std::vector<int> { 1, 2, 3, 4 }));
}

TEST_F(AppBusPacketPayload, StoringAgainFreesThePreviousObject)
{
    CAppBusPacket packet;
    packet.SetPayload(Slot::Second, Item(1));
    packet.SetPayload(Slot::Second, Item(2));
    // Item 1 is deleted by the second store itself, not later when the packet goes.
    EXPECT_EQ(tally.order, (std::vector<int> { 1 }));
    ASSERT_NE(packet.GetPayload<TrackedItem>(Slot::Second), nullptr);
    EXPECT_EQ(packet.GetPayload<TrackedItem>(Slot::Second)->Id(), 2);

    // Another type in the same slot frees the old one as its own type.
    packet.SetPayload(Slot::Second, std::make_unique<std::string>("RetailModule"));
    EXPECT_EQ(tally.order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(*packet.GetPayload<std::string>(Slot::Second), "RetailModule");

    // An empty object empties the slot.
    packet.SetPayload(Slot::Second, std::unique_ptr<std::string>());
    EXPECT_FALSE(packet.HasPayload(Slot::Second));
}

TEST_F(AppBusPacketPayload, TakenPayloadBelongsToTheTaker)
{
    // Declared outside the block so that the item can outlive its packet. If the packet still
    // owned it after the take, the closing brace would delete it and the total below would be 1.
    std::unique_ptr<TrackedItem> kept;
    {
        CAppBusPacket packet;
        packet.SetPayload(Slot::First, Item(7));
        kept = packet.TakePayload<TrackedItem>(Slot::First);
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(packet.HasPayload(Slot::First));
        EXPECT_EQ(packet.TakePayload<TrackedItem>(Slot::First), nullptr);
    }
    EXPECT_EQ(tally.Total(), 0);
    kept.reset();
    EXPECT_EQ(tally.order, (std::vector<int> { 7 }));
}

// Reading a slot with the wrong type (a slot number off by one, say) gives null and leaves the object
// where it is, instead of handing out a pointer of the wrong type.
TEST_F(AppBusPacketPayload, WrongTypeReadsAsEmpty)
{
    CAppBusPacket packet;
    packet.SetPayload(Slot::First, std::make_unique<int>(8005));
    packet.SetPayload(Slot::Second, Item(1));
    EXPECT_EQ(packet.GetPayload<std::string>(Slot::First), nullptr);
    EXPECT_EQ(packet.TakePayload<int>(Slot::Second), nullptr);
    EXPECT_TRUE(packet.HasPayload(Slot::Second));
    // An empty slot gives the same null as a slot of another type; HasPayload is what tells the
    // two apart.
    EXPECT_EQ(packet.GetPayload<TrackedItem>(Slot::Third), nullptr);
    ASSERT_NE(packet.GetPayload<int>(Slot::First), nullptr);
    EXPECT_EQ(*packet.GetPayload<int>(Slot::First), 8005);
}

}  // namespace
