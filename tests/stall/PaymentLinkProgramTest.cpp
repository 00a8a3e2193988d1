// The real stall keeping the real payment processor program running: it starts it when the link cannot
// connect, reaches its running state by ECHO, and after the processor is killed from outside relaunches it and
// connects again.

#include "qev_pos/EngineBytes.h"
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/ShortDesignWaits.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using testing_support::BuildFolder;
using testing_support::CountLogMessage;
using testing_support::FreeLoopbackPort;
using testing_support::ProcessesOf;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

class PaymentLinkProgramTest : public ::testing::Test {
protected:
    // First: the programs and the service it starts see the short waits.
    testing_support::ShortDesignWaits m_shortWaits;

    void SetUp() override
    {
        // The processor's clock at noon, away from its daily sign-off window: the run is the same at any hour.
        setenv("VALKO_FAKE_TIME_OF_DAY", "12:00:00", 1);
        const std::filesystem::path prog = m_dir.Path() / "prog";
        std::filesystem::create_directories(prog);
        testing_support::LinkStallProgram(prog.string());
        // A copy, not a link: the stall kills every processor of that exact file, and other tests run theirs.
        const std::filesystem::path built = BuildFolder() + "/tillward";
        std::filesystem::copy_file(built / "tillward", prog / "tillward");
        if (std::filesystem::exists(built / "QEV_POS.so")) {
            std::filesystem::copy(built / "QEV_POS.so", prog / "QEV_POS.so");
            std::filesystem::copy(built / "Quindel", prog / "Quindel", std::filesystem::copy_options::recursive);
        }
    }

    void TearDown() override
    {
        unsetenv("VALKO_FAKE_TIME_OF_DAY");
        // A failed test must not leave its processor behind.
        m_stall.Close(SIGKILL);
        for (const pid_t pid : ProcessesOf(m_dir.Path() / "prog" / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    std::string Root() const { return m_dir.Str() + "root"; }

    // The stall with the processor beside it on a port of the test's own, both under the test's root folder.
    bool StartStall()
    {
        const std::string port = std::to_string(FreeLoopbackPort());
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() + R"(", "RunHeadless": true,
            "AbleToChangeComputerSettings": false },
            "Payment": { "ConnectPaymentProcessorPort": )" +
                                                port + R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("prog/app-config-tillward.json", R"({ "App": { "RootFolder": ")" + Root() + R"(" },
            "Operations": { "ServePaymentPort": )" + port +
                                                         " } }");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": 9 } })");
        return m_stall.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt");
    }
    std::string StallLog() const { return ReadDayLog(Root() + "/logs/stall"); }
    std::string ProcessorLog() const { return ReadDayLog(Root() + "/logs/tillward"); }

    bool WaitForStallLog(const std::string& message, int count)
    {
        return m_stall.WaitUntil([&] { return CountLogMessage(StallLog(), message) >= count; },
                                 "\"" + message + "\" " + std::to_string(count) + " times\n" + StallLog(),
                                 std::chrono::seconds(90));
    }

    TempDir m_dir;
    ProgramRun m_stall;
};

TEST_F(PaymentLinkProgramTest, StartsTheProcessorAndRelaunchesItAfterItIsKilled)
{
    ASSERT_TRUE(StartStall());
    ASSERT_TRUE(WaitForStallLog("Connect failed. Launching processor instance.", 1));
    ASSERT_TRUE(WaitForStallLog("Processor now running online.", 1));

    const std::filesystem::path processor = m_dir.Path() / "prog" / "tillward";
    std::vector<pid_t> running = ProcessesOf(processor);
    ASSERT_EQ(running.size(), 1u);
    const pid_t first = running.front();
    EXPECT_TRUE(std::filesystem::exists(Root() + "/logs/tillward")) << "the processor logs under the same root";

    // Killed from outside: the stall notices, kills any leftover, starts it again 5 s later and reconnects.
    kill(first, SIGKILL);
    ASSERT_TRUE(WaitForStallLog("Processor now running online.", 2));
    running = ProcessesOf(processor);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running.front(), first);

    // Closing the stall takes the processor with it.
    EXPECT_EQ(m_stall.Close(SIGTERM), 0);
    EXPECT_EQ(CountLogMessage(StallLog(), "Processor instance killed on shutdown"), 1) << StallLog();
    EXPECT_TRUE(ProcessesOf(processor).empty());
    EXPECT_EQ(CountLogMessage(ProcessorLog(), "(Idle) Start checker the sign off and sign on process."), 0);
}

// An engine that lacks one entry is still the engine: the processor boots and stays up, where refusing the whole
// engine failed every boot and had the stall start the processor again and again.
TEST_F(PaymentLinkProgramTest, AnEngineLackingOneEntryStillBringsTheProcessorOnline)
{
    const std::string bytes = m_dir.Read("prog/Quindel/QEV_EPS.so");
    ASSERT_FALSE(bytes.empty());
    // Never written through a link to the built engine.
    std::filesystem::remove(m_dir.Path() / "prog" / "Quindel" / "QEV_EPS.so");
    m_dir.Write("prog/Quindel/QEV_EPS.so", EngineBytesWithout(bytes, "QEV_EPS_GET_CustomerName"));

    ASSERT_TRUE(StartStall());
    ASSERT_TRUE(WaitForStallLog("Processor now running online.", 1));
    EXPECT_EQ(CountLogMessage(StallLog(), "Connect failed. Launching processor instance."), 1) << StallLog();
    EXPECT_EQ(ProcessesOf(m_dir.Path() / "prog" / "tillward").size(), 1u);
}

}  // namespace
