// A full disk under the payment processor, through the real programs: the stall, the processor and the store
// simulator. The processor is started by the test, so that the test can limit the size of the files it writes
// (SIGXFSZ ignored: its writes then fail as on a full disk); the stall finds it on its port and connects to it.
// A full disk under the stall's own payment files: a small file system of their own, filled up.

#include "stall/PaymentProgramFixture.h"
#include "support/SmallDisk.h"
#include "support/WaitFor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace payment_program_test;

// No file the processor writes may grow past this: its resolution file is larger, the engine's state file smaller.
constexpr rlim_t kFullDiskBytes = 512;

constexpr const char* kBeginTicket31 = "Info | (Retail) Begin payment on ticket (TKT 31.0).";
constexpr const char* kRecordRefused = "Warning | (Retail) The processor refused the payment on TKT 31.0; sent to the "
                                       "store as an error.";
constexpr const char* kTicket31Finished = "Payment finished TKT: 31.0";

// Files created in a folder: a sign that the processor tried to write there.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_CREATE), 0) << folder;
    }
    ~FolderWatch() { close(m_fd); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool WaitForCreate()
    {
        return testing_support::WaitFor(
            [&] {
                char events[4096];
                return read(m_fd, events, sizeof events) > 0;
            },
            std::chrono::seconds(30));
    }

private:
    int m_fd;
};

class PaymentWriteFailureProgramTest : public PaymentProgramTest {
protected:
    void SetUp() override
    {
        PaymentProgramTest::SetUp();
        // Ignored here, so in the processor too: its writes fail with EFBIG instead of ending it.
        signal(SIGXFSZ, SIG_IGN);
    }

    // The processor, then the stall connecting to it, online with the store and payments active.
    void StartActiveOnOwnProcessor(StoreSimulator& store)
    {
        ASSERT_TRUE(m_processor.Start((Prog() / "tillward").string(), {}, m_dir.Str() + "tillward-out.txt"));
        // The stall starts a processor of its own, killing this one, unless this one listens when it connects.
        ASSERT_TRUE(m_processor.WaitUntil([&] { return Listening(m_port); }, "the processor listening",
                                          std::chrono::seconds(60)));
        StartActive(store);
        EXPECT_EQ(DriverCount("Connect failed"), 0);
        EXPECT_EQ(ProcessesOf(Prog() / "tillward"), std::vector<pid_t> { m_processor.Pid() });
    }

    bool LimitFileSize(rlim_t bytes)
    {
        // The soft limit only: the hard one stays, so that the room can be given back.
        const rlimit limit { bytes, RLIM_INFINITY };
        return prlimit(m_processor.Pid(), RLIMIT_FSIZE, &limit, nullptr) == 0;
    }

    // A socket listening on the loopback port, as the kernel lists it.
    static bool Listening(int port)
    {
        char local[32];
        std::snprintf(local, sizeof local, ":%04X ", port);
        std::ifstream table("/proc/net/tcp");
        for (std::string line; std::getline(table, line);) {
            // "sl local rem st ...": state 0A is LISTEN.
            if (line.find(std::string(local) + "00000000:0000 0A") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Runs body with the stall's payment folder on a small disk, seen only by a child process.
    void WithSmallPaymentDisk(const std::function<void()>& body)
    {
        testing_support::RunOnSmallDisk(PaymentFolder(), "1m", [&] {
            body();
            if (m_run.Pid() > 0 && !m_run.HasEnded()) {
                m_run.Close(SIGKILL);
            }
        });
    }

    std::string PaymentFolder() const { return Root() + "/data/stall/payment"; }

    // Takes every free block of the small disk: the next file written there fails for want of room.
    void FillPaymentDisk()
    {
        const int fd = open((PaymentFolder() + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }

    void FreePaymentDisk() { std::filesystem::remove(PaymentFolder() + "/filler"); }

    std::string ProcessorLog() const { return testing_support::ReadDayLog(Root() + "/logs/tillward"); }

    // The stall's end of a result, sent to the processor or held back: kill -9 of the stall then leaves what it did.
    void WaitForTheEndOrItsHold(const char* what, const std::string& processorEnd)
    {
        const std::string held = std::string("Error | (Retail) The ") + what + " result could not be written";
        ASSERT_TRUE(m_run.WaitUntil(
            [&] { return DriverCount(held) > 0 || ProcessorLog().find(processorEnd) != std::string::npos; },
            std::string("the ") + what + " ended or held", std::chrono::seconds(60)));
    }

    // The stall killed and started again with room, the store acknowledging again.
    void RestartWithRoom(StoreSimulator& store, size_t logins)
    {
        ASSERT_EQ(m_run.Close(SIGKILL), -1);
        FreePaymentDisk();
        Engine("");
        store.Command("pos-ack clear");
        ASSERT_TRUE(StartStall(store));
        AnswerTicketCache(store, logins);
    }

    testing_support::ProgramRun m_processor;
};

// The sale's record cannot be written: the processor refuses it before the terminal has it. The host never sees
// the sale, the store is told of an error with nothing paid, and once there is room the next payment is charged
// and booked once.
TEST_F(PaymentWriteFailureProgramTest, ASaleWhoseRecordCannotBeWrittenIsNeverChargedAndTheNextOneIs)
{
    StoreSimulator store(m_dir.Str());
    StartActiveOnOwnProcessor(store);
    ASSERT_TRUE(LimitFileSize(kFullDiskBytes));
    // The error's acknowledgement waits until the room is back: the stall begins no new payment before then.
    LeaveResultsUnanswered(store);
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/retail/PaymentResolved"; }));

    // The terminal never had the sale: the host holds no charge.
    EXPECT_TRUE(Host().sales.empty());
    for (const Json::Value& info : ResolutionsSent(store, "TICKET", "31")) {
        EXPECT_EQ(info["RESOLUTION"], 4) << info;
        EXPECT_EQ(info["AMOUNTPAID"], 0) << info;
        EXPECT_EQ(info["ORIGINALAMOUNTDUE"], 400) << info;
    }
    EXPECT_TRUE(Booked(store).empty());
    ASSERT_TRUE(WaitForDriver(kRecordRefused));

    // Room again: the store takes the error, shows the ticket again, and it is paid.
    ASSERT_TRUE(LimitFileSize(RLIM_INFINITY));
    store.Command("pos-ack clear");
    ASSERT_TRUE(WaitForDriver(kResolvedWithPos));
    store.Command("pos-ticket-again");
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            return !Booked(store).empty() && store.Events("pos-booked").back()["due"] == "0.00" &&
                   !std::filesystem::exists(PaymentFile());
        },
        "the ticket paid and settled", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    const std::map<std::string, int> booked = Booked(store);
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked.begin()->second, 400);
    const HostRecord host = Host();
    EXPECT_EQ(host.sales, (std::map<std::string, int> { { booked.begin()->first, 400 } }));
    EXPECT_TRUE(host.voided.empty());
    ASSERT_TRUE(CatchUpWithLog(store));
    EXPECT_TRUE(InOrder({ kBeginTicket31, kRecordRefused, kResolvedWithPos, kBeginTicket31,
                          "Info | (Retail) Auto tender Payment finished TKT: 31.0, RESULT: 1, DUE: 400, PAID: 400",
                          kResolvedWithPos }));
}

// The sale is with the host when its outcome can no longer be written: the stall is not told the approval until
// the file holds it, then it is told once, the store books it once, and the host never voids it.
TEST_F(PaymentWriteFailureProgramTest, AnApprovalIsToldOnlyOnceItsFileHoldsItAndIsBookedOnce)
{
    // The host charges at once and answers a few seconds later.
    Engine("host_delay_ms = 6000\n");
    StoreSimulator store(m_dir.Str());
    StartActiveOnOwnProcessor(store);
    store.Command("pos-ticket " + Ticket("31", "4.00"));
    // The sale's record was written before the terminal had the sale.
    const std::string eps = WaitForSaleAtHost();
    ASSERT_FALSE(eps.empty());
    // The record holds the sale's EPS number before the room goes: the next write the processor tries is the
    // host's answer, not this one (whose tries would pass for the answer's).
    const std::string record = Root() + "/data/tillward/resolution.json";
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return testing_support::ReadFile(record).find("\"" + eps + "\"") != std::string::npos; },
                        "the sale's EPS number in its record", std::chrono::seconds(60)));
    FolderWatch watch(Root() + "/data/tillward");
    ASSERT_TRUE(LimitFileSize(kFullDiskBytes));

    // The host's answer comes and the processor tries to write it; then it tries again at its next steps. After
    // each, the stall has not been told.
    const auto untold = [&](const char* when) {
        ASSERT_TRUE(CatchUpWithLog(store));
        EXPECT_TRUE(ResolutionsSent(store, "TICKET", "31").empty()) << when;
        EXPECT_EQ(DriverCount(kTicket31Finished), 0) << when << "\n" << InOrder({ "(none)" }).message();
        EXPECT_TRUE(store.Events("pos-booked").empty()) << when;
    };
    ASSERT_TRUE(watch.WaitForCreate());
    untold("after the first try");
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(watch.WaitForCreate()) << "no try again " << attempt;
    }
    untold("after trying again");

    // Room again: the outcome is written, then told, and booked once.
    ASSERT_TRUE(LimitFileSize(RLIM_INFINITY));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Booked(store).empty() && !std::filesystem::exists(PaymentFile()); },
                                "the approval settled", std::chrono::seconds(60)))
        << InOrder({ "(none)" }).message();
    EXPECT_EQ(Booked(store), (std::map<std::string, int> { { eps, 400 } }));
    EXPECT_EQ(store.Events("pos-booked").back()["due"], "0.00");
    for (const Json::Value& info : ResolutionsSent(store, "TICKET", "31")) {
        EXPECT_EQ(info["RESOLUTION"], 1) << info;
        EXPECT_EQ(info["AMOUNTPAID"], 400) << info;
    }
    ASSERT_TRUE(CatchUpWithLog(store));
    EXPECT_EQ(DriverCount(kTicket31Finished), 1);
    // The processor said why it held the approval back (its log, written once a second, may lag).
    EXPECT_TRUE(testing_support::WaitFor(
        [&] {
            return testing_support::ReadDayLog(Root() + "/logs/tillward")
                       .find("not saved; the stall is told once it is.") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << testing_support::LastLines(testing_support::ReadDayLog(Root() + "/logs/tillward"), 80)
        << "\nthe processor's output:\n"
        << testing_support::LastLines(testing_support::ReadFile(m_dir.Str() + "tillward-out.txt"), 20)
        << InOrder({ "(none)" }).message();
    const HostRecord host = Host();
    EXPECT_EQ(host.sales, (std::map<std::string, int> { { eps, 400 } }));
    EXPECT_TRUE(host.voided.empty());
}

// The stall's own files have no room when a sale's approval and then its void come, and the store is slow to
// acknowledge: the stall does not end either at the processor, which keeps its record. Killed and started again
// with room, the stall recovers each from the processor: the approval is booked once, the void once, and the
// store's repeat of the void is answered from its settled record, not run at the host again.
TEST_F(PaymentWriteFailureProgramTest, AResultTheStallCannotWriteIsKeptByTheProcessorAndRecoveredAfterAKill)
{
    WithSmallPaymentDisk([&] {
        // The host charges and voids at once and answers a few seconds later.
        Engine("host_delay_ms = 6000\n");
        StoreSimulator store(m_dir.Str());
        StartActive(store);
        LeaveResultsUnanswered(store);
        store.Command("pos-ticket " + Ticket("31", "4.00"));
        const std::string eps = WaitForSaleAtHost();
        ASSERT_FALSE(eps.empty());
        FillPaymentDisk();
        ASSERT_TRUE(WaitForDriver("Info | (Retail) Auto tender Payment finished TKT: 31.0, RESULT: 1"));
        ASSERT_NO_FATAL_FAILURE(WaitForTheEndOrItsHold("payment", "(Payment Resolved) End payment."));
        EXPECT_FALSE(std::filesystem::exists(PaymentFile()));
        ASSERT_NO_FATAL_FAILURE(RestartWithRoom(store, 2));
        ASSERT_TRUE(WaitForDriver("Info | (Retail) Processor has unresolved payment. Resolving with POS."));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                return !std::filesystem::exists(PaymentFile()) &&
                       !std::filesystem::exists(Root() + "/data/tillward/resolution.json") &&
                       DriverCount("Info | (Retail) Resolved with POS. Payment active.") > 0;
            },
            "the approval settled on both sides", std::chrono::seconds(60)));
        EXPECT_EQ(Booked(store), (std::map<std::string, int> { { eps, 400 } }));
        EXPECT_EQ(BookedAmounts(store), std::vector<int> { 400 });

        // The void, the same way.
        Engine("host_delay_ms = 6000\n");
        LeaveResultsUnanswered(store);
        const std::string voidRequest =
            R"(pos-void {"Transaction":{"TICKET":"31","SUBTICKET":"0","EPSNUMBER":")" + eps + R"("},"VOIDAMOUNT":400})";
        store.Command(voidRequest);
        ASSERT_TRUE(WaitForDriver("Info | (Retail) Void started."));
        FillPaymentDisk();
        ASSERT_TRUE(WaitForDriver("Info | (Retail) Finished Void RESULT: 1, TKT 31.0, EPS: " + eps + "."));
        ASSERT_NO_FATAL_FAILURE(WaitForTheEndOrItsHold("void", "(Void Resolved) End payment."));
        ASSERT_NO_FATAL_FAILURE(RestartWithRoom(store, 3));
        ASSERT_TRUE(WaitForDriver("Info | (Retail) Processor has unresolved void. Resolving with POS."));
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return !std::filesystem::exists(VoidFile()) && !VoidAcks(store, "ok").empty(); },
                            "the void settled", std::chrono::seconds(60)));
        const std::string answered =
            "Info | (Retail) Void request TKT 31.0 EPS: " + eps + " already settled; answered with its result.";
        store.Command(voidRequest);
        ASSERT_TRUE(m_run.WaitUntil(
            [&] { return DriverCount(answered) > 0 || DriverCount("Info | (Retail) Void processing TKT 31.0") > 1; },
            "the repeat answered or run", std::chrono::seconds(60)));
        EXPECT_EQ(DriverCount(answered), 1) << InOrder({ "(none)" }).message();
        EXPECT_EQ(CountLogMessage(ProcessorLog(), "(Idle) Begin void. EPS: " + eps), 1);
        int voidsBooked = 0;
        for (const Json::Value& record : store.Events("pos-booked")) {
            voidsBooked += record["kind"] == "void" && record["booked"].asBool() ? 1 : 0;
        }
        EXPECT_EQ(voidsBooked, 1);
        const HostRecord host = Host();
        EXPECT_EQ(host.sales, (std::map<std::string, int> { { eps, 400 } }));
        EXPECT_EQ(host.voided, std::set<std::string> { eps });
    });
}

}  // namespace
