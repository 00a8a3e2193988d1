#include "support/BuildPaths.h"
#include "support/WaitFor.h"
#include "tillward/e2e/TillwardHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using payment_e2e::Form;
using payment_e2e::Request;
using payment_e2e::Sale;
using payment_e2e::StallPaymentLink;
using payment_e2e::TillwardInstall;
using namespace std::chrono_literals;

// A full disk for one process: no file it writes may grow past a few hundred bytes. The resolution file is
// larger, the engine's own state file smaller. SIGXFSZ is ignored here and so in the child, whose writes then
// fail with EFBIG as on a full disk.
constexpr rlim_t kFullDiskBytes = 512;

bool LimitFileSize(pid_t pid, rlim_t bytes)
{
    // The soft limit only: the hard one stays, so that the test can give the room back.
    const rlimit limit { bytes, RLIM_INFINITY };
    return prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

// Files created in a folder: a sign that the program tried to write there.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_CREATE), 0) << folder;
    }
    ~FolderWatch() { close(m_fd); }
    bool WaitForCreate()
    {
        return testing_support::WaitFor(
            [&] {
                char events[4096];
                return read(m_fd, events, sizeof events) > 0;
            },
            30s);
    }

private:
    int m_fd;
};

class PaymentWriteFailureTest : public ::testing::Test {
protected:
    void SetUp() override { signal(SIGXFSZ, SIG_IGN); }

    void StartAndConnect()
    {
        ASSERT_TRUE(m_install.Start());
        m_link = std::make_unique<StallPaymentLink>();
        ASSERT_TRUE(m_link->Connect(m_install.Port()));
        ASSERT_NE(m_link->WaitUntilBooted(), "");
    }

    void Kill()
    {
        m_link.reset();
        m_install.Stop(SIGKILL);
    }

    CPaymentInfo BeginAndSwipe(const std::string& ticket, const std::string& requested)
    {
        EXPECT_EQ(Form(m_link->Ask(Sale("BEGIN_PAYMENT", ticket, requested))),
                  "BEGIN_PAYMENT RESP SUCCESS PaymentActive");
        const std::optional<CPaymentInfo> swipe = m_link->ReceiveOperation("PAYMENT_SWIPE");
        EXPECT_EQ(Form(swipe), "PAYMENT_SWIPE DATA SUCCESS SwipePending");
        CPaymentInfo run = swipe.value_or(CPaymentInfo());
        run.SetOperation("RUN_PAYMENT_AUTO");
        return run;
    }

    std::string ResolutionText() const { return testing_support::ReadFile(m_install.ResolutionPath()); }

    TillwardInstall m_install { testing_support::BuildFolder() };
    std::unique_ptr<StallPaymentLink> m_link;
};

TEST_F(PaymentWriteFailureTest, ASaleWhoseRecordCannotBeWrittenNeverReachesTheTerminal)
{
    StartAndConnect();
    const CPaymentInfo run = BeginAndSwipe("80", "800");
    ASSERT_TRUE(LimitFileSize(m_install.Pid(), kFullDiskBytes));
    EXPECT_EQ(Form(m_link->Ask(run)), "RUN_PAYMENT_AUTO RESP FAILURE SwipePending");
    // The engine never had it: it hands out no sequence number, charges nothing.
    EXPECT_EQ(m_install.EngineState(), "");

    Kill();
    StartAndConnect();
    EXPECT_TRUE(m_install.LogHas("(Init) No unresolved."));
    EXPECT_EQ(m_install.EngineState(), "");
}

TEST_F(PaymentWriteFailureTest, AnOutcomeIsToldOnlyOnceItsFileHoldsItAndIsNeverReversedAfter)
{
    m_install.Control("host_delay_ms = 1500\n");
    StartAndConnect();
    const CPaymentInfo run = BeginAndSwipe("81", "800");
    ASSERT_TRUE(m_link->Send(run));
    ASSERT_TRUE(testing_support::WaitFor([&] {
        const std::string text = ResolutionText();
        return text.find("\"PaymentRunning\"") != std::string::npos && text.find("\"100001\"") != std::string::npos;
    }));
    FolderWatch watch(m_install.Dir().Str() + "root/data/tillward");
    ASSERT_TRUE(LimitFileSize(m_install.Pid(), kFullDiskBytes));
    // The host's answer comes and the program tries to write it.
    ASSERT_TRUE(watch.WaitForCreate());
    std::vector<CPaymentInfo> passed;
    ASSERT_TRUE(m_link->Send(Request("QUERY_STATUS")));
    const std::optional<CPaymentInfo> status = m_link->ReceiveOperation("QUERY_STATUS", &passed);
    EXPECT_EQ(Form(status), "QUERY_STATUS RESP SUCCESS PaymentRunning");
    EXPECT_TRUE(passed.empty()) << passed.front().GetOperation() << " " << passed.front().GetTransactionState();
    EXPECT_NE(ResolutionText().find("\"PaymentRunning\""), std::string::npos);

    // Room again: the outcome is written, then told.
    ASSERT_TRUE(LimitFileSize(m_install.Pid(), RLIM_INFINITY));
    const std::optional<CPaymentInfo> result = m_link->ReceiveOperation("RUN_PAYMENT_AUTO");
    ASSERT_EQ(Form(result), "RUN_PAYMENT_AUTO DATA SUCCESS PaymentResolved");
    EXPECT_EQ(result->GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(result->GetSequenceNumber(), "100001");
    EXPECT_NE(ResolutionText().find("\"FULL_AUTH\""), std::string::npos);

    // A restart reports the approval it was told, and never reverses it.
    Kill();
    StartAndConnect();
    const std::optional<CPaymentInfo> again = m_link->Ask(Request("QUERY_STATUS"));
    ASSERT_EQ(Form(again), "QUERY_STATUS RESP SUCCESS PaymentResolved");
    EXPECT_EQ(again->GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(m_install.EngineState().find("voided"), std::string::npos) << m_install.EngineState();
}

TEST_F(PaymentWriteFailureTest, ASaleTheHostAnswersTooLateIsVoidedBeforeItIsReported)
{
    // The host charges the card at once and answers after the terminal's time-out.
    m_install.Control("transaction_timeout_s = 1\nhost_delay_ms = 2500\n");
    StartAndConnect();
    const CPaymentInfo run = BeginAndSwipe("85", "800");
    ASSERT_TRUE(m_link->Send(run));
    ASSERT_TRUE(m_install.LogHas("(PaymentWaitForResolution) Transaction timeout."));
    // The host answers voids in time.
    m_install.Control("transaction_timeout_s = 5\nhost_delay_ms = 0\n");
    const std::optional<CPaymentInfo> result = m_link->ReceiveOperation("RUN_PAYMENT_AUTO");
    ASSERT_EQ(Form(result), "RUN_PAYMENT_AUTO DATA SUCCESS PaymentResolved");
    EXPECT_EQ(result->GetTransactionState(), "ERROR");
    EXPECT_EQ(result->GetAmountAuthorizedText(), "0");
    EXPECT_EQ(result->GetSequenceNumber(), "100001");
    const std::string host = m_install.EngineState();
    EXPECT_NE(host.find("sale = 100001 800\n"), std::string::npos) << host;
    EXPECT_NE(host.find("voided = 100001\n"), std::string::npos) << host;
    EXPECT_EQ(Form(m_link->Ask(Request("END_PAYMENT"))), "END_PAYMENT RESP SUCCESS Idle");
}

}  // namespace
