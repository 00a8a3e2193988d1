/*
 * Exercises events, mutexes, threads, the periodic worker and the timers. The order between
 * threads is mostly steered by events: one side signals that it has reached a point, then waits at
 * a gate while the test looks at the state. Waits that should succeed have a long bound and return
 * as soon as the signal comes, while short ones prove that something does not happen. CTimer runs
 * on a fake clock, so its tests take no real time.
 */
#include "support/WaitFor.h"
#include "utilities/Event.h"
#include "utilities/Mutex.h"
#include "utilities/Stopwatch.h"
#include "utilities/Thread.h"
#include "utilities/Timer.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/CircularBuffer.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Generous bound for things that happen "soon" on a loaded machine.
constexpr uint32_t kLongWaitMs = 10000;

TEST(EventTest, ValueTravelsToWaiterAndSurvivesReset)
{
    CEvent event;
    // A timeout of 0 only asks for the state and does not block.
    EXPECT_FALSE(event.Wait(0));
    EXPECT_EQ(event.GetReceivedValue(), 0);

    std::atomic<bool> woke{false};
    // A plain int is enough, because the test reads it only after join, which orders it behind the
    // write.
    int received = 0;
    std::thread waiter([&] {
        woke = event.Wait(kLongWaitMs);
        received = event.GetReceivedValue();
    });
    // This may run before the waiter has begun to wait. The event stays signalled, so the outcome
    // is the same either way.
    event.Set(7);
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(received, 7);

    // Manual reset: stays signalled for any number of waits.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));

    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    // Reset takes back the signal but not the value.
    EXPECT_EQ(event.GetReceivedValue(), 7);

    event.SetOne();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_EQ(event.GetReceivedValue(), 1);
}

TEST(EventTest, TimedWaitWithoutSignalFails)
{
    CEvent event;
    EXPECT_FALSE(event.Wait(20));
}

TEST(MutexTest, TryLockFailsWhileAnotherThreadHoldsIt)
{
    CMutex mutex;
    CEvent held;
    CEvent release;
    std::thread holder([&] {
        // Held until the lambda returns, which is after the release event.
        CMutexLock lock(mutex);
        held.SetOne();
        release.Wait(kLongWaitMs);
    });
    // Without this wait the test could take the mutex before the holder does.
    ASSERT_TRUE(held.Wait(kLongWaitMs));

    EXPECT_FALSE(mutex.TryLock(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mutex.TryLock(100));
    // The call has to use up its timeout before it gives up. The bound leaves 10 ms of slack for
    // timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));

    release.SetOne();
    holder.join();
    EXPECT_TRUE(mutex.TryLock(100));
    // The successful TryLock made this thread the owner, and a mutex must not be destroyed while
    // it is locked.
    mutex.Unlock();
}

TEST(MutexTest, RecursiveForItsOwnerUntilEveryLockIsReleased)
{
    CMutex mutex;
    // Tries from a second thread, because the owner could simply lock again and would learn
    // nothing. A lock that succeeds is given back by the same thread.
    auto lockedElsewhere = [&] {
        bool locked = false;
        std::thread other([&] {
            locked = mutex.TryLock(0);
            if (locked) {
                mutex.Unlock();
            }
        });
        other.join();
        return locked;
    };

    ASSERT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.TryLock(0));
    mutex.Unlock();
    // Two locks and one unlock so far, so the owner still holds it. The second unlock sets it
    // free.
    EXPECT_FALSE(lockedElsewhere());
    mutex.Unlock();
    EXPECT_TRUE(lockedElsewhere());

    {
        CMutexLock lock(mutex);
        EXPECT_FALSE(lockedElsewhere());
    }
    EXPECT_TRUE(lockedElsewhere());
}

TEST(ThreadTest, NeverStartedThreadWaitsAtOnce)
{
    CThread thread;
    // There is no thread to wait for, so even a wait of 0 succeeds, and so does Terminate.
    EXPECT_TRUE(thread.Wait(0));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadId(), 0);
    EXPECT_TRUE(thread.Terminate());
}

TEST(ThreadTest, RunsEntryAndCanBeStartedAgainAfterJoin)
{
    CThread thread;
    // Keeps the entry from finishing, so that the checks on the running state cannot race with its
    // end.
    CEvent gate;
    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.Start([&] {
        gate.Wait(kLongWaitMs);
        ++runs;
        return 42;
    }));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(), CThread::kStillActive);
    // A wait that times out does not use up the thread; the later wait still joins it.
    EXPECT_FALSE(thread.Wait(10));
    // Never replaced while it runs.
    EXPECT_FALSE(thread.Start([] { return 0; }));

    gate.SetOne();
    ASSERT_TRUE(thread.Wait(kLongWaitMs));
    EXPECT_EQ(thread.GetExitCode(), 42u);
    EXPECT_NE(thread.GetThreadId(), 0);
    // The id is still known after the thread has ended, and it differs from the id of the thread
    // that runs the test.
    EXPECT_NE(thread.GetThreadId(), static_cast<int>(gettid()));

    struct Owner {
        int Run() { return ++(*runs) + 3; }
        std::atomic<int>* runs;
    } owner{&runs};
    // Runs a member function on a given object, which has to live until the thread is done. The
    // counter goes from 1 to 2, and 2 + 3 is the exit code 5.
    ASSERT_TRUE(thread.Start(&owner, &Owner::Run));
    ASSERT_TRUE(thread.Wait(kLongWaitMs));
    EXPECT_EQ(thread.GetExitCode(), 5u);
    EXPECT_EQ(runs, 2);
}

TEST(ThreadTest, NameIsAppliedAtStartAndTruncated)
{
    CThread thread;
    // Set before Start, so the new thread already carries the name when its entry runs. Linux
    // keeps 15 characters and a closing zero.
    thread.SetName("A Name Much Longer Than Fifteen");
    std::string seen;
    ASSERT_TRUE(thread.Start([&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen = name;
        return 0;
    }));
    ASSERT_TRUE(thread.Wait(kLongWaitMs));
    EXPECT_EQ(seen, "A Name Much Lon");
}

TEST(ThreadTest, TerminateLeavesRunningThreadAliveAndSafe)
{
    // Outlives the CThread: the test owns what the entry touches, as a real owner must.
    auto gate = std::make_shared<CEvent>();
    auto finished = std::make_shared<CEvent>();
    {
        CThread thread;
        // Captures the pointers by value, so the events live until the entry is done, even if the
        // test has left this block.
        ASSERT_TRUE(thread.Start([gate, finished] {
            gate->Wait(kLongWaitMs);
            finished->SetOne();
            return 0;
        }));
        EXPECT_FALSE(thread.Wait(10));
        // Does not kill the thread: the call fails and changes nothing, so a new Start is still
        // refused.
        EXPECT_FALSE(thread.Terminate());
        EXPECT_TRUE(thread.IsRunning());
        EXPECT_EQ(thread.GetExitCode(), CThread::kStillActive);
        EXPECT_FALSE(thread.Start([] { return 0; }));
    }
    // The CThread is gone; the detached thread must still end cleanly.
    gate->SetOne();
    EXPECT_TRUE(finished->Wait(kLongWaitMs));
}

TEST(WorkerThreadTest, FirstStepOnlyAfterFullPeriodAndFinalActionOnStop)
{
    CWorkerThread worker;
    std::atomic<int> steps{0};
    std::atomic<int> finals{0};
    // The first step would be due after ten seconds, and the stop comes long before that, so the
    // count stays at 0. The final action has run by the time Stop returns.
    ASSERT_TRUE(worker.Start(kLongWaitMs, [&] { ++steps; }, [&] { ++finals; }));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(finals, 1);
    // The worker saw the stop with value 1.
    EXPECT_EQ(worker.GetStopEvent().GetReceivedValue(), 1);
}

TEST(WorkerThreadTest, StepsRepeatUntilStoppedAndRestart)
{
    CWorkerThread worker;
    std::atomic<int> steps{0};
    CEvent threeSteps;
    auto step = [&] {
        // Compares with exactly 3, so the event is set once per round however many steps follow.
        if (++steps == 3) {
            threeSteps.SetOne();
        }
    };
    ASSERT_TRUE(worker.Start(1, step));
    EXPECT_FALSE(worker.Start(1, step));
    ASSERT_TRUE(threeSteps.Wait(kLongWaitMs));
    ASSERT_TRUE(worker.Stop());
    // Read after Stop has succeeded, when no step can change the count any more.
    const int afterStop = steps;
    EXPECT_GE(afterStop, 3);

    // Start resets the stop event.
    threeSteps.Reset();
    // Set back while no worker runs; without this the count would already be past 3 and the event
    // would never come.
    steps = 0;
    ASSERT_TRUE(worker.Start(1, step));
    ASSERT_TRUE(threeSteps.Wait(kLongWaitMs));
    EXPECT_TRUE(worker.Stop());
}

TEST(WorkerThreadTest, BlockedStepIsLeftRunningAndOutlivesTheWorker)
{
    // Shared, because the blocked step and the final action use these events after the worker
    // object is gone.
    auto gate = std::make_shared<CEvent>();
    auto inStep = std::make_shared<CEvent>();
    auto finalRan = std::make_shared<CEvent>();
    {
        CWorkerThread worker;
        ASSERT_TRUE(worker.Start(
            1,
            [gate, inStep] {
                inStep->SetOne();
                gate->Wait(kLongWaitMs);
            },
            [finalRan] { finalRan->SetOne(); }));
        ASSERT_TRUE(inStep->Wait(kLongWaitMs));
        // The step is held at the gate, so the stop gives up after 50 ms and says so. The request
        // remains, which is why the final action runs once the step returns.
        EXPECT_FALSE(worker.Stop(50));
        EXPECT_TRUE(worker.IsRunning());
        EXPECT_NE(worker.GetThreadId(), 0);
    }
    // The loop still reads its stop event after the worker object is gone.
    gate->SetOne();
    EXPECT_TRUE(finalRan->Wait(kLongWaitMs));
}

// A worker that takes one element per pass from its queue, as the payment manager takes one record a step.
struct WakeCounts {
    // The counters are raised on the worker's thread and read by the test, so they are atomic.
    std::atomic<int> periodic { 0 };
    std::atomic<int> woken { 0 };
    std::atomic<int> handled { 0 };
};

TEST(WorkerThreadTest, QueuedElementsAreHandledAtOnceNotAtTheNextPeriod)
{
    CWorkerThread worker;
    CCircularBuffer<int> queue(16);
    WakeCounts counts;
    // Takes at most one element per call, so two elements need two calls.
    auto takeOne = [&] {
        if (queue.Pop()) {
            ++counts.handled;
        }
    };
    // Ties the two together: a push into the queue now wakes the worker, which then runs its wake
    // step.
    queue.SetTakerWake(worker.GetWake());
    worker.SetWakeStep([&] {
        ++counts.woken;
        takeOne();
    });
    // The period is 60 seconds, so an element that is handled soon can only have come through a
    // wake.
    ASSERT_TRUE(worker.Start(6 * kLongWaitMs, [&] {
        ++counts.periodic;
        takeOne();
    }));
    // Two at once: each push is a wake of its own, so the second is not left for the periodic step.
    for (int value : { 1, 2 }) {
        // Push takes the pointer by reference, so it needs a named variable.
        auto element = std::make_unique<int>(value);
        ASSERT_TRUE(queue.Push(element));
    }
    ASSERT_TRUE(testing_support::WaitFor([&] { return counts.handled == 2; }));
    EXPECT_EQ(counts.periodic, 0);
    // The stop wakes the loop too: no waiting out the minute-long period.
    EXPECT_TRUE(worker.Stop());
    EXPECT_EQ(worker.GetStopEvent().GetReceivedValue(), 1);
}

TEST(WorkerThreadTest, PeriodicStepKeepsItsPeriodWhileWakesKeepComing)
{
    CWorkerThread worker;
    CCircularBuffer<int> queue(1000);
    WakeCounts counts;
    queue.SetTakerWake(worker.GetWake());
    worker.SetWakeStep([&] {
        ++counts.woken;
        // Empties the queue on each wake, so the pusher does not fill it. A push that fails all
        // the same does no harm here.
        queue.PopAll();
    });
    ASSERT_TRUE(worker.Start(50, [&] { ++counts.periodic; }));
    // Wakes far more often than the period: a period counted from the last wake would never come round.
    std::atomic<bool> pushing { true };
    std::thread pusher([&] {
        while (pushing) {
            auto element = std::make_unique<int>(0);
            (void)queue.Push(element);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Counted from the first wake: on a loaded machine the pusher may start after the first periods have gone.
    const bool woken = testing_support::WaitFor([&] { return counts.woken > 0; });
    // Both counts are noted first, so the wait below needs three new periods and three new wakes
    // in the same stretch of time.
    const int periodicBefore = counts.periodic;
    const int wokenBefore = counts.woken;
    // The outcome is kept in a variable and not asserted here. An early return would destroy the
    // pusher while it is still joinable, which ends the whole program.
    const bool kept = woken && testing_support::WaitFor([&] {
                          return counts.periodic >= periodicBefore + 3 && counts.woken >= wokenBefore + 3;
                      });
    pushing = false;
    pusher.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(kept) << counts.periodic - periodicBefore << " periods, " << counts.woken - wokenBefore << " wakes";
    EXPECT_TRUE(worker.Stop());
}

TEST(WorkerThreadTest, SocketDataWakesOnceEvenWhenLeftUnread)
{
    int pair[2] = { -1, -1 };
    // What is written to the second socket can be read from the first, which is the one the worker
    // watches.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    CWorkerThread worker;
    CCircularBuffer<int> queue(16);
    WakeCounts counts;
    queue.SetTakerWake(worker.GetWake());
    // The wake step never reads the socket: a wait that woke while data sits unread would spin.
    worker.SetWakeStep([&] { ++counts.woken; }, [&](std::vector<int>& sockets) { sockets.push_back(pair[0]); });
    ASSERT_TRUE(worker.Start(6 * kLongWaitMs, [&] { ++counts.periodic; }));
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    ASSERT_TRUE(testing_support::WaitFor([&] { return counts.woken >= 1; }));
    // The byte is still unread at this point. A second wake through the queue shows that the
    // worker goes on listening.
    auto element = std::make_unique<int>(0);
    ASSERT_TRUE(queue.Push(element));
    ASSERT_TRUE(testing_support::WaitFor([&] { return counts.woken >= 2; }));
    // One wake for the byte and one for the push. A wait that returned for as long as data lies
    // unread would have counted many more.
    EXPECT_EQ(counts.woken, 2);
    EXPECT_EQ(counts.periodic, 0);
    EXPECT_TRUE(worker.Stop());
    // Closed only after the stop, so the worker never waits on a closed or reused descriptor.
    close(pair[0]);
    close(pair[1]);
}

// A global, because CTimer takes a plain function, which cannot carry state. The tests share it,
// so each sets it before it starts.
int64_t g_fakeSeconds = 0;
int64_t FakeSeconds()
{
    return g_fakeSeconds;
}

TEST(TimerTest, ExpiresAtTimeoutAndFreezesWhenStopped)
{
    g_fakeSeconds = 1000;
    CTimer timer(&FakeSeconds);
    timer.SetTimeout(5);
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    g_fakeSeconds = 1004;
    EXPECT_EQ(timer.GetElapsed(), 4);
    EXPECT_FALSE(timer.IsExpired());
    // Elapsed time equal to the timeout counts as expired: 4 of 5 seconds is not enough, 5 is.
    g_fakeSeconds = 1005;
    EXPECT_TRUE(timer.IsExpired());

    // Counts anew from 1005, so stopping at 1008 freezes the elapsed time at 3, and the later jump
    // of the clock has no effect.
    timer.Restart();
    g_fakeSeconds = 1008;
    timer.Stop();
    g_fakeSeconds = 5000;
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.GetElapsed(), 3);
    EXPECT_FALSE(timer.IsExpired());
}

TEST(TimerTest, NeverStartedOrClearedTimerExpiresOnlyWithZeroTimeout)
{
    g_fakeSeconds = 1000;
    CTimer timer(&FakeSeconds);
    // A new timer has a timeout of 0 and an elapsed time of 0, and 0 already reaches 0.
    EXPECT_TRUE(timer.IsExpired());
    timer.SetTimeout(10);
    EXPECT_FALSE(timer.IsExpired());

    timer.Start();
    g_fakeSeconds = 2000;
    EXPECT_TRUE(timer.IsExpired());
    // Drops the running state and the elapsed time but keeps the timeout of 10, so the timer is no
    // longer expired.
    timer.Clear();
    EXPECT_EQ(timer.GetTimeout(), 10);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.IsExpired());
    timer.SetTimeout(0);
    EXPECT_TRUE(timer.IsExpired());
}

TEST(StopwatchTest, MeasuresWhileRunningAndHoldsWhenStopped)
{
    CStopwatch stopwatch;
    EXPECT_EQ(stopwatch.GetElapsedSeconds(), 0.0f);
    stopwatch.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Slightly below the 20 ms slept, which leaves room for rounding in the float.
    EXPECT_GE(stopwatch.GetElapsedSeconds(), 0.019f);
    stopwatch.Stop();
    const float stopped = stopwatch.GetElapsedSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Exact equality is right here, because a stopped watch no longer looks at the clock.
    EXPECT_EQ(stopwatch.GetElapsedSeconds(), stopped);

    stopwatch.Restart();
    EXPECT_TRUE(stopwatch.IsRunning());
}

}  // namespace
