// The client in a program of its own on a wall clock the test steps while a request waits for its answer, as a
// network time correction steps a stall's clock: the request's deadline stays where it was.

#include "utilities/httpclient/server/TestServer.h"

#include "support/BuildPaths.h"
#include "support/FakeWallClock.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using http_test::CTestServer;
using Reply = CTestServer::Reply;
using testing_support::FakeWallClock;

class HttpClientClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(FakeWallClock::Library().empty()) << "the faketime package is not installed";
        m_run.SetEnvironment(m_clock.Environment());
    }

    bool StartProbe(int port, int timeoutSeconds)
    {
        return m_run.Start(testing_support::BuildFolder() + "/tests/utilities/httpclient/clock_probe/http_clock_probe",
                           { std::to_string(port), std::to_string(timeoutSeconds) }, m_dir.Str() + "probe.txt");
    }
    std::string Output() const { return m_dir.Read("probe.txt"); }
    bool Said(const std::string& text) const { return Output().find(text) != std::string::npos; }
    // The milliseconds the probe gives after "<outcome> after"; -1 when it has not said so.
    long long MillisecondsOf(const std::string& outcome) const
    {
        const std::string output = Output();
        const size_t at = output.find(outcome + " after ");
        return at == std::string::npos ? -1 : std::stoll(output.substr(at + outcome.size() + 7));
    }

    bool EndsCleanly()
    {
        const std::optional<int> status = m_run.WaitForEnd();
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    testing_support::TempDir m_dir;
    FakeWallClock m_clock { m_dir.Str() };
    testing_support::ProgramRun m_run;
};

TEST_F(HttpClientClockTest, AStepBackOfAnHourLeavesTheRequestsTimeOutWhereItWas)
{
    CTestServer silent([](int, int, const std::string&) { return Reply { "", CTestServer::Action::Hang }; });
    ASSERT_TRUE(StartProbe(silent.GetPort(), 3));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !silent.GetRequests().empty(); }, "the request at the server"));

    m_clock.Jump(-3600);
    ASSERT_TRUE(m_run.WaitUntil([&] { return Said("the request timed out after"); }, "the request's time-out"))
        << Output();

    const std::string output = Output();
    const size_t stepSeen = output.find("the wall clock moved by -3");
    ASSERT_NE(stepSeen, std::string::npos) << output;
    EXPECT_LT(stepSeen, output.find("the request timed out")) << "the step came while the request waited";
    // Never early; the upper bound only catches a deadline that moved with the clock.
    EXPECT_GE(MillisecondsOf("the request timed out"), 3000) << output;
    EXPECT_LT(MillisecondsOf("the request timed out"), 50000) << output;
    EXPECT_TRUE(EndsCleanly());
}

TEST_F(HttpClientClockTest, AStepForwardOfAnHourTimesOutNoRequestInFlight)
{
    std::atomic<bool> answer = false;
    CTestServer late([&](int, int, const std::string&) {
        while (!answer) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Reply { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nlate" };
    });
    // Goes before the server, whose connection thread waits for the answer.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } release { answer };
    ASSERT_TRUE(StartProbe(late.GetPort(), 30));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !late.GetRequests().empty(); }, "the request at the server"));

    m_clock.Jump(3600);
    // Said after a pump on the moved clock.
    ASSERT_TRUE(m_run.WaitUntil([&] { return Said("the wall clock moved by 3"); }, "the step seen")) << Output();
    answer = true;
    ASSERT_TRUE(m_run.WaitUntil([&] { return Said("the request completed with HTTP 200 after"); }, "the answer"))
        << Output();
    EXPECT_TRUE(EndsCleanly());
}

}  // namespace
