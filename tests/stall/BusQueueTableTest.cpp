/*
 * Checks the table of bus queues against the lookup by pusher and taker, and against the
 * container's list of hand-outs. The first test establishes that a queue's number is also its
 * index, and the second relies on this to reach a partner by number. The last one compares table
 * and hand-out list both ways, leaving out only the UI manager's own ends.
 */
#include "stall/BusQueueTable.h"
#include "stall/SysGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace {

TEST(BusQueueTableTest, NumbersEveryQueueOnceWithOnePusherAndOneTaker)
{
    std::set<std::pair<BusParty, BusParty>> directions;
    for (int index = 0; index < kBusQueueCount; ++index) {
        const BusQueueLink& link = kBusQueueTable[index];
        EXPECT_EQ(link.queue, index) << "the table is in number order, each number once";
        EXPECT_NE(link.pusher, link.taker) << link.queue;
        // The insert reports false for a pair already seen. A lookup that is given only the two
        // parties could not tell two such queues apart.
        EXPECT_TRUE(directions.insert({ link.pusher, link.taker }).second)
            << "two queues from " << BusPartyName(link.pusher) << " to " << BusPartyName(link.taker);
        EXPECT_EQ(FindBusQueue(link.pusher, link.taker), link.queue);
    }
}

TEST(BusQueueTableTest, QueuesComeInPairsOnePerDirection)
{
    for (const BusQueueLink& link : kBusQueueTable) {
        if (link.queue >= 54) {
            continue;  // the UI's two queues are numbered apart from the pairs
        }
        // An even number pairs with the next one and an odd number with the one before, so 6 and 7
        // are each other's partner.
        const int partner = link.queue % 2 == 0 ? link.queue + 1 : link.queue - 1;
        EXPECT_EQ(kBusQueueTable[partner].pusher, link.taker) << link.queue;
        EXPECT_EQ(kBusQueueTable[partner].taker, link.pusher) << link.queue;
    }
    EXPECT_EQ(FindBusQueue(BusParty::ModuleManager, BusParty::UIManager), 54);
    EXPECT_EQ(FindBusQueue(BusParty::UIManager, BusParty::ModuleManager), 55);
    // Two parties without a queue between them give -1, which the hand-out test below relies on to
    // spot a pair the table does not have.
    EXPECT_EQ(FindBusQueue(BusParty::StallDevice, BusParty::RetailModule), -1);
}

// The container's wiring walks its hand-out list: every queue must reach its pusher and its taker through it.
TEST(BusQueueTableTest, TheContainerHandsEveryQueueToBothItsParties)
{
    std::map<std::pair<BusParty, BusParty>, int> handOuts;
    for (const std::pair<BusParty, BusParty>& handOut : SysGen::ListQueueHandOuts()) {
        ++handOuts[handOut];
        EXPECT_NE(FindBusQueue(handOut.first, handOut.second), -1)
            << BusPartyName(handOut.first) << " -> " << BusPartyName(handOut.second);
    }
    for (const auto& [parties, count] : handOuts) {
        EXPECT_EQ(count, 1) << BusPartyName(parties.first) << " gets its queues to " << BusPartyName(parties.second)
                            << " more than once";
    }
    for (const BusQueueLink& link : kBusQueueTable) {
        // The UI manager's ends go to the application object.
        if (link.pusher != BusParty::UIManager) {
            EXPECT_EQ(handOuts.count({ link.pusher, link.taker }), 1u) << "pusher of queue " << link.queue;
        }
        // One hand-out serves both directions: the module manager's single entry for the UI
        // manager satisfies the pusher check of queue 54 and the taker check of queue 55.
        if (link.taker != BusParty::UIManager) {
            EXPECT_EQ(handOuts.count({ link.taker, link.pusher }), 1u) << "taker of queue " << link.queue;
        }
    }
}

}  // namespace
