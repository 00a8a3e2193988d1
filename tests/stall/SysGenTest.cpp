#include "stall/StallConfig.h"
#include "stall/SysGen.h"
#include "utilities/Thread.h"
#include "utilities/configuration/Configuration.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <vector>

// External linkage, so the crash's call stack can name it.
namespace sys_gen_test {

std::atomic<bool> g_overflowArmed = false;

__attribute__((noinline)) int RecurseWithoutEnd(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) {
        return 0;
    }
    return RecurseWithoutEnd(depth + 1) + frame[0];
}

// Overflows the stack of the thread that writes the log, once armed.
class OverflowingListener : public CLogListener {
public:
    void Write(LogLevel, const std::string&) override
    {
        if (g_overflowArmed) {
            RecurseWithoutEnd(0);
        }
    }
};

}  // namespace sys_gen_test

namespace {

// A payload that counts the deletions of its packet.
struct DeleteCounter {
    explicit DeleteCounter(int& counter)
        : deleted(counter)
    {
    }
    ~DeleteCounter() { ++deleted; }
    int& deleted;
};

// Packets still queued when the container stops are deleted by the stop itself, once each, not left to the
// container's destruction. Queue 54 has no taker without the UI, and 27 none without the report channel.
TEST(SysGenTest, StopEmptiesEveryQueueAndDeletesEachQueuedPacketOnce)
{
    testing_support::TempDir dir;
    RegisterConfigDefaults();
    g_pConfiguration->SetString("App", "RootFolder", dir.Str() + "root", "Test");
    g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", false, "Test");
    constexpr int kQueued = 3;
    int deleted = 0;
    {
        SysGen sysGen;
        sysGen.InitLogging();
        sysGen.ApplyLogLevel();
        sysGen.Init();
        for (int queue : { 27, 54 }) {
            for (int i = 0; i < kQueued; ++i) {
                auto packet = std::make_unique<CAppBusPacket>();
                packet->SetVerbResource("POST", "/left/behind");
                packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<DeleteCounter>(deleted));
                ASSERT_TRUE(sysGen.GetBusQueue(queue)->Push(packet));
            }
        }
        sysGen.Start();
        sysGen.Stop();

        EXPECT_FALSE(sysGen.HasWorkerLeftRunning());
        EXPECT_EQ(deleted, 2 * kQueued);
        for (int queue = 0; queue < kBusQueueCount; ++queue) {
            EXPECT_FALSE(sysGen.GetBusQueue(queue)->HasItems()) << queue;
        }
        sysGen.Cleanup();
    }
    EXPECT_EQ(deleted, 2 * kQueued);
    DeleteConfiguration();
}

TEST(SysGenTest, EachWorkerTakesPartInEachPhaseOnceInItsOrder)
{
    using W = SysGen::Worker;
    EXPECT_EQ(
        SysGen::ListWorkers(SysGen::Phase::Start),
        (std::vector<W> { W::ReportManager, W::StallDevice, W::FileTransferManager, W::MarketingManager, W::SupportCore,
                          W::SoftwareManager, W::ModuleManager, W::VideoDecoder, W::PaymentService,
                          W::PaymentProcessorClient, W::CarDetectionService, W::RedButtonService }));
    EXPECT_EQ(
        SysGen::ListWorkers(SysGen::Phase::Stop),
        (std::vector<W> { W::RedButtonService, W::CarDetectionService, W::PaymentService, W::PaymentProcessorClient,
                          W::StallDevice, W::FileTransferManager, W::MarketingManager, W::SupportCore,
                          W::SoftwareManager, W::ModuleManager, W::VideoDecoder, W::ReportManager }));
    EXPECT_EQ(SysGen::ListWorkers(SysGen::Phase::Cleanup),
              (std::vector<W> { W::VideoDecoder, W::PaymentProcessorClient, W::CarDetectionService, W::StallDevice,
                                W::MarketingManager, W::SupportCore, W::SoftwareManager, W::ReportManager }));
}

// The log manager's thread starts before the crash handler is installed; a stack overflow on it must still
// reach the handler, which needs the thread's alternate stack.
TEST(SysGenTest, AStackOverflowOnTheLogWriterLeavesTheCrashFiles)
{
    testing_support::TempDir dir;
    const std::string root = dir.Str() + "root";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a fresh process: no crash handling yet.
        CThread::SetThreadStartHook(nullptr);
        for (int signal : { SIGSEGV, SIGBUS }) {
            ::signal(signal, SIG_DFL);
        }
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", root, "Test");
        g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", false, "Test");
        static sys_gen_test::OverflowingListener listener;
        auto* sysGen = new SysGen();
        sysGen->InitLogging();
        g_pLogManager->SetListener(&listener);
        sysGen->Init();
        sys_gen_test::g_overflowArmed = true;
        LOG_INFO("Test", "overflow");
        for (int second = 0; second < 30; ++second) {
            sleep(1);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(dir.Read("root/minidump/stall/CrashReport.txt").find("EXCEPTION_STACK_OVERFLOW"), std::string::npos);
    EXPECT_NE(dir.Read("root/data/stall/reports/crash_record.txt").find("RecurseWithoutEnd"), std::string::npos);
}

}  // namespace
