#include "utilities/app_bus/CircularBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "utilities/app_bus/AppBusPacket.h"
#include "DeleteTally.h"

namespace {

using Queue = CCircularBuffer<TrackedItem>;

class CircularBufferTest : public ::testing::Test {
protected:
    // Pushes items first..last and expects every push to be taken.
    void PushRange(Queue& queue, int first, int last)
    {
        for (int id = first; id <= last; ++id) {
            auto item = std::make_unique<TrackedItem>(id, &tally);
            ASSERT_TRUE(queue.Push(item)) << "item " << id;
            ASSERT_EQ(item, nullptr);
        }
    }
    // Pops items first..last in that order and lets them go.
    void PopRange(Queue& queue, int first, int last)
    {
        for (int id = first; id <= last; ++id) {
            std::unique_ptr<TrackedItem> item = queue.Pop();
            ASSERT_NE(item, nullptr) << "item " << id;
            ASSERT_EQ(item->Id(), id);
        }
    }

    DeleteTally tally;
};

TEST_F(CircularBufferTest, NewQueueIsEmpty)
{
    Queue queue;
    EXPECT_EQ(queue.Capacity(), 10000);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(queue.HasItems());
    EXPECT_EQ(queue.Pop(), nullptr);
}

// The full ring holds capacity - 1 items; the next push is refused and the item stays with the caller,
// where it used to overwrite live slots and make the queue read as empty.
TEST_F(CircularBufferTest, FullQueueRefusesAndKeepsEverything)
{
    Queue queue;
    PushRange(queue, 0, 9997);
    EXPECT_FALSE(queue.IsFull());
    PushRange(queue, 9998, 9998);
    EXPECT_EQ(queue.Count(), 9999);
    EXPECT_TRUE(queue.IsFull());

    auto extra = std::make_unique<TrackedItem>(-1, &tally);
    EXPECT_FALSE(queue.Push(extra));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Id(), -1);
    EXPECT_EQ(queue.Count(), 9999);
    EXPECT_EQ(tally.Total(), 0);

    for (int id = 0; id <= 9998; ++id) {
        ASSERT_EQ(queue.Count(), 9999 - id);
        std::unique_ptr<TrackedItem> item = queue.Pop();
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->Id(), id);
    }
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_FALSE(queue.IsFull());

    // Room again once the taker has made some.
    EXPECT_TRUE(queue.Push(extra));
}

TEST_F(CircularBufferTest, NullIsRefused)
{
    Queue queue(4);
    std::unique_ptr<TrackedItem> none;
    EXPECT_FALSE(queue.Push(none));
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(CircularBufferTest, IndicesWrapAroundInOrder)
{
    Queue queue(4);
    for (int id = 0; id < 10; ++id) {
        PushRange(queue, id, id);
        EXPECT_EQ(queue.Count(), 1);
        PopRange(queue, id, id);
    }
    // A run that straddles the end of the slot array, filled to the brim.
    PushRange(queue, 10, 12);
    auto extra = std::make_unique<TrackedItem>(99, &tally);
    EXPECT_FALSE(queue.Push(extra));
    PopRange(queue, 10, 11);
    PushRange(queue, 13, 14);
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_FALSE(queue.Push(extra));
    PopRange(queue, 12, 14);
    EXPECT_EQ(queue.Pop(), nullptr);
}

// Items lying in two runs (end of the slot array, then its start) are all freed once, in queue order.
TEST_F(CircularBufferTest, ClearDeletesEveryQueuedItemOnce)
{
    Queue queue(5);
    PushRange(queue, 0, 2);
    PopRange(queue, 0, 2);
    PushRange(queue, 3, 6);
    tally = DeleteTally {};

    queue.Clear();
    EXPECT_EQ(tally.order, (std::vector<int> { 3, 4, 5, 6 }));
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Pop(), nullptr);

    // Still usable, with the whole ring free again.
    PushRange(queue, 7, 10);
    PopRange(queue, 7, 10);
}

TEST_F(CircularBufferTest, DestructorDeletesQueuedItems)
{
    {
        Queue queue(3);
        PushRange(queue, 0, 1);
        PopRange(queue, 0, 0);
        PushRange(queue, 2, 2);
        tally = DeleteTally {};
    }
    EXPECT_EQ(tally.order, (std::vector<int> { 1, 2 }));
}

TEST_F(CircularBufferTest, PopAllHandsOverInQueueOrder)
{
    Queue queue(4);
    PushRange(queue, 0, 1);
    PopRange(queue, 0, 1);
    PushRange(queue, 2, 4);
    tally = DeleteTally {};

    std::vector<std::unique_ptr<TrackedItem>> items = queue.PopAll();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->Id(), 2);
    EXPECT_EQ(items[2]->Id(), 4);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(tally.Total(), 0);
    EXPECT_TRUE(queue.PopAll().empty());
}

// Two real threads: packets go out through one small queue and come back through another, so both
// queues run full and wrap many times. Every packet must come back once, in order, and be freed once.
TEST(CircularBufferThreads, PacketsCrossBetweenTwoThreadsInOrder)
{
    constexpr int kPackets = 20000;
    DeleteTally tally;  // written only by the test thread, which frees every payload; outlives both queues
    CCircularBuffer<CAppBusPacket> outbound(16);
    CCircularBuffer<CAppBusPacket> inbound(16);
    std::atomic<bool> stop { false };
    std::atomic<int> echoed { 0 };
    std::atomic<int> echoOrderFaults { 0 };

    std::thread echo([&] {
        int expected = 0;
        std::unique_ptr<CAppBusPacket> held;
        while (!stop.load()) {
            if (!held)
                held = outbound.Pop();
            if (!held) {
                std::this_thread::yield();
                continue;
            }
            auto* item = held->GetPayload<TrackedItem>(CAppBusPacket::PayloadIndex::First);
            if (!item || item->Id() != expected)
                echoOrderFaults.fetch_add(1);
            ++expected;
            held->SetType("RESP");
            while (!inbound.Push(held) && !stop.load())
                std::this_thread::yield();
            echoed.store(expected);
        }
    });

    int sent = 0;
    int received = 0;
    int orderFaults = 0;
    std::unique_ptr<CAppBusPacket> pending;
    while (received < kPackets && orderFaults == 0) {
        if (!pending && sent < kPackets) {
            pending = std::make_unique<CAppBusPacket>();
            pending->SetVerbResource("POST", "/send/packet");
            pending->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<TrackedItem>(sent, &tally));
        }
        if (pending && outbound.Push(pending))
            ++sent;
        while (std::unique_ptr<CAppBusPacket> back = inbound.Pop()) {
            auto* item = back->GetPayload<TrackedItem>(CAppBusPacket::PayloadIndex::First);
            if (!item || item->Id() != received || !back->IsType("RESP"))
                ++orderFaults;
            ++received;
        }
    }
    stop.store(true);
    echo.join();

    EXPECT_EQ(orderFaults, 0);
    EXPECT_EQ(received, kPackets);
    EXPECT_EQ(echoed.load(), kPackets);
    EXPECT_EQ(echoOrderFaults.load(), 0);
    EXPECT_EQ(tally.Total(), kPackets);
    for (const auto& [id, count] : tally.deletes)
        ASSERT_EQ(count, 1) << "payload " << id;
    EXPECT_EQ(outbound.Count(), 0);
    EXPECT_EQ(inbound.Count(), 0);
}

}  // namespace
