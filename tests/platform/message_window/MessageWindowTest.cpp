#include "platform/message_window/MessageWindow.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace {

struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    std::thread::id thread;
};

// A target on the calling thread that records what reaches it and answers wParam + lParam.
class RecordingWindow {
public:
    explicit RecordingWindow(const std::string& className = "TEST_Window")
        : m_id(CreateMessageWindow(className, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            m_received.push_back({ message, wParam, lParam, std::this_thread::get_id() });
            return static_cast<intptr_t>(wParam) + lParam;
        }))
    {
    }
    ~RecordingWindow() { DestroyMessageWindow(m_id); }

    MessageWindowId Id() const { return m_id; }
    const std::vector<Received>& Messages() const { return m_received; }

private:
    std::vector<Received> m_received;
    MessageWindowId m_id;
};

// Pumps the calling thread until the condition holds (generous limit, never a fixed sleep).
template <class Condition>
bool PumpUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        PumpWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(MessageWindowTest, PostedMessagesRunOnTheOwnersPumpInOrder)
{
    RecordingWindow window;
    std::thread([&] {
        EXPECT_TRUE(PostWindowMessage(window.Id(), 0x8004, 0, 1));
        EXPECT_TRUE(PostWindowMessage(window.Id(), 0x8004, 0, 0));
        // Another thread's pump never runs this thread's targets.
        EXPECT_EQ(PumpWindowMessages(), 0);
    }).join();
    EXPECT_TRUE(window.Messages().empty());

    EXPECT_EQ(PumpWindowMessages(), 2);
    ASSERT_EQ(window.Messages().size(), 2u);
    EXPECT_EQ(window.Messages()[0].lParam, 1);
    EXPECT_EQ(window.Messages()[1].lParam, 0);
    EXPECT_EQ(window.Messages()[0].thread, std::this_thread::get_id());
    EXPECT_EQ(PumpWindowMessages(), 0);
}

TEST(MessageWindowTest, SendWaitsForTheOwnerAndGivesTheResult)
{
    RecordingWindow window("RED_BUTTON_Window");
    EXPECT_EQ(FindMessageWindow("RED_BUTTON_Window"), window.Id());

    // From the owner itself the procedure runs at once.
    intptr_t result = 0;
    EXPECT_TRUE(SendWindowMessage(window.Id(), 1724, 2, 3, kMaxSendTimeoutMs, &result));
    EXPECT_EQ(result, 5);
    ASSERT_EQ(window.Messages().size(), 1u);

    std::future<std::pair<bool, intptr_t>> sent = std::async(std::launch::async, [&] {
        intptr_t answer = 0;
        const bool ok = SendWindowMessage(FindMessageWindow("RED_BUTTON_Window"), 0x8004, 40, 2, 5000, &answer);
        return std::make_pair(ok, answer);
    });
    ASSERT_TRUE(PumpUntil([&] { return window.Messages().size() == 2; }));
    const std::pair<bool, intptr_t> outcome = sent.get();
    EXPECT_TRUE(outcome.first);
    EXPECT_EQ(outcome.second, 42);
    EXPECT_EQ(window.Messages()[1].thread, std::this_thread::get_id());
}

// Sends dropped because their time ran out, as the hook reports them.
class DroppedSends {
public:
    DroppedSends()
    {
        SetDroppedSendObserver([this](MessageWindowId window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dropped.push_back({ window, message, wParam, lParam });
        });
    }
    ~DroppedSends() { SetDroppedSendObserver({}); }

    std::vector<std::tuple<MessageWindowId, uint32_t, uintptr_t, intptr_t>> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dropped;
    }

private:
    std::mutex m_mutex;
    std::vector<std::tuple<MessageWindowId, uint32_t, uintptr_t, intptr_t>> m_dropped;
};

TEST(MessageWindowTest, ASendThatTimesOutIsNeverRunLaterAndTheHookHearsOfIt)
{
    RecordingWindow window;
    DroppedSends dropped;
    bool sent = true;
    std::thread([&] { sent = SendWindowMessage(window.Id(), 0x8004, 3, 4, 20); }).join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_TRUE(window.Messages().empty());
    EXPECT_EQ(dropped.Get(), (std::vector<std::tuple<MessageWindowId, uint32_t, uintptr_t, intptr_t>> {
                                 { window.Id(), 0x8004u, 3u, 4 } }));

    // Neither a handled send nor one to a target that is gone is a dropped one.
    std::future<bool> handled = std::async(std::launch::async, [&] { return SendWindowMessage(window.Id(), 1, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return window.Messages().size() == 1; }));
    EXPECT_TRUE(handled.get());
    EXPECT_FALSE(SendWindowMessage(0, 1, 0, 0, 20));
    EXPECT_EQ(dropped.Get().size(), 1u);
}

// Sends with the call given, which waits 100 ms, to a target whose procedure outlasts that wait, and pumps, until
// the procedure has run once: a starved pump may miss a send, which is then withdrawn and sent again. What each
// send answered, in order.
std::vector<bool> SendUntilRunOnce(const std::function<bool(MessageWindowId window)>& send, int& handled)
{
    std::vector<bool> answers;
    std::shared_future<bool> sent;
    const MessageWindowId id = CreateMessageWindow("SLOW_Window", [&](uint32_t, uintptr_t, intptr_t) {
        ++handled;
        sent.wait();
        return intptr_t { 0 };
    });
    while (handled == 0 && answers.size() < 5) {
        sent = std::async(std::launch::async, [&] { return send(id); }).share();
        if (!PumpUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) {
            break;
        }
        answers.push_back(sent.get());
    }
    DestroyMessageWindow(id);
    return answers;
}

// The time runs out while the owner runs the message: the sender gives up, yet the message is handled, so it is
// no drop. Should a starved pump miss the send, the hook says so and it is sent again.
TEST(MessageWindowTest, ASendWhoseTimeRunsOutWhileItIsHandledIsNoDrop)
{
    DroppedSends dropped;
    int handled = 0;
    const std::vector<bool> answers =
        SendUntilRunOnce([](MessageWindowId id) { return SendWindowMessage(id, 1, 0, 0, 100); }, handled);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(answers, std::vector<bool>(answers.size(), false));
    EXPECT_EQ(dropped.Get().size(), answers.size() - 1);
}

// A sender that must deliver a message once learns whether the owner has it: one the owner was running when the
// time ran out is delivered (sent again, it would run twice), one withdrawn unhandled or sent to no target is not.
TEST(MessageWindowTest, DeliverTellsWhetherTheOwnerHasTheMessage)
{
    int handled = 0;
    std::vector<bool> answers =
        SendUntilRunOnce([](MessageWindowId id) { return DeliverWindowMessage(id, 1, 0, 0, 100); }, handled);
    EXPECT_EQ(handled, 1);
    ASSERT_FALSE(answers.empty());
    EXPECT_TRUE(answers.back());
    answers.pop_back();
    EXPECT_EQ(answers, std::vector<bool>(answers.size(), false));

    RecordingWindow window;
    std::future<bool> delivered =
        std::async(std::launch::async, [&] { return DeliverWindowMessage(window.Id(), 2, 0, 0, 5000); });
    ASSERT_TRUE(PumpUntil([&] { return window.Messages().size() == 1; }));
    EXPECT_TRUE(delivered.get());
    EXPECT_FALSE(std::async(std::launch::async, [&] { return DeliverWindowMessage(window.Id(), 3, 0, 0, 20); }).get());
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_FALSE(DeliverWindowMessage(0, 1, 0, 0, 20));
    EXPECT_EQ(window.Messages().size(), 1u);
}

TEST(MessageWindowTest, DestroyDropsQueuedMessagesAndReleasesWaitingSenders)
{
    int handled = 0;
    const MessageWindowId id = CreateMessageWindow("GONE_Window", [&](uint32_t, uintptr_t, intptr_t) {
        ++handled;
        return intptr_t { 0 };
    });
    ASSERT_TRUE(PostWindowMessage(id, 1, 0, 0));

    std::atomic<bool> sending { false };
    std::future<bool> sent = std::async(std::launch::async, [&] {
        sending = true;
        return SendWindowMessage(id, 2, 0, 0, 5000);
    });
    while (!sending) {
        std::this_thread::yield();
    }
    // Lets the send queue up; should the destroy come first, the send fails all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    bool destroyedElsewhere = true;
    std::thread([&] { destroyedElsewhere = DestroyMessageWindow(id); }).join();
    EXPECT_FALSE(destroyedElsewhere) << "only the owner destroys its target";

    ASSERT_TRUE(DestroyMessageWindow(id));
    EXPECT_FALSE(sent.get());
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(PostWindowMessage(id, 1, 0, 0));
    EXPECT_FALSE(SendWindowMessage(id, 1, 0, 0, 10));
    EXPECT_EQ(FindMessageWindow("GONE_Window"), 0u);
}

TEST(MessageWindowTest, APostOrSendFromAnotherThreadWakesTheOwnerThatSleepsBetweenPumps)
{
    RecordingWindow window;
    RecordingWindow elsewhere("OTHER_Window");
    std::atomic<int> wakes { 0 };
    SetPumpWake([&] { ++wakes; });
    std::thread([&] { EXPECT_TRUE(PostWindowMessage(window.Id(), 1, 0, 0)); }).join();
    EXPECT_EQ(wakes, 1);
    std::future<bool> sent = std::async(std::launch::async, [&] { return SendWindowMessage(window.Id(), 2, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return window.Messages().size() == 2; }));
    EXPECT_TRUE(sent.get());
    EXPECT_EQ(wakes, 2);

    // Another thread's wake is not this thread's: its targets' messages do not call it.
    std::thread([&] {
        RecordingWindow theirs("THEIRS_Window");
        EXPECT_TRUE(PostWindowMessage(theirs.Id(), 3, 0, 0));
    }).join();
    EXPECT_EQ(wakes, 2);

    SetPumpWake({});
    EXPECT_TRUE(PostWindowMessage(elsewhere.Id(), 4, 0, 0));
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(PumpWindowMessages(), 1);
}

TEST(MessageWindowTest, SigintAndSigtermPostTheQuitMessageOnce)
{
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    sigaction(SIGINT, nullptr, &oldInt);
    sigaction(SIGTERM, nullptr, &oldTerm);
    InstallQuitSignalHandlers();
    TakeQuitMessage();
    // A loop that sleeps on descriptors learns of the quit message through this one.
    const auto quitFdReadable = [] {
        pollfd quit { QuitMessageFd(), POLLIN, 0 };
        return poll(&quit, 1, 0) == 1;
    };
    ASSERT_GE(QuitMessageFd(), 0);

    for (int signal : { SIGINT, SIGTERM }) {
        EXPECT_FALSE(TakeQuitMessage());
        EXPECT_FALSE(quitFdReadable());
        ASSERT_EQ(raise(signal), 0);
        EXPECT_TRUE(quitFdReadable());
        int taken = 0;
        EXPECT_TRUE(TakeQuitMessage(&taken)) << signal;
        EXPECT_EQ(taken, signal);
        EXPECT_FALSE(quitFdReadable()) << "taken with the message";
        EXPECT_FALSE(TakeQuitMessage()) << signal;
    }
    PostQuitMessage();
    EXPECT_TRUE(quitFdReadable());
    int taken = -1;
    EXPECT_TRUE(TakeQuitMessage(&taken));
    EXPECT_EQ(taken, 0) << "posted, not signalled";

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
}

}  // namespace
