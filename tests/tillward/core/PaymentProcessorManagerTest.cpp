/*
 * Drives the payment manager one step at a time between a stall and a card terminal that the test
 * plays through four queues. A test queues packets, calls Step, then takes the replies and
 * terminal requests that came out and checks the run state and resolution.json. Building a second
 * manager over the same folder stands for a restart, so that file is the memory that links one
 * manager to the next. An fsync defined here records what was synced, which lets one test ask what
 * a power cut would leave.
 */
#include "tillward/core/PaymentProcessorManager.h"

#include "tillward/core/ScriptedDeviceManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

// What a lost machine keeps of a file is what was synced: in this test binary every fsync is watched, and what each
// synced file held, by inode, stands for the disk after a power cut. While a watch is armed, the sync of a file that
// lacks the watch's text, from any other thread than the watch's, hangs until the watch ends: a slow disk.
namespace synced_disk {

// Guards the rest of this namespace's variables: the program may sync from other threads while the
// test arms a watch or reads the results.
std::mutex g_mutex;
std::condition_variable g_ended;
bool g_armed = false;
// The thread that made the watch. Its own syncs are let through, since hanging them would block
// the very test that has to end the watch.
std::thread::id g_owner;
// A file whose content holds this text may be synced at once from any thread. An empty text is
// found in every content, so it would let everything through.
std::string g_passes;
int g_hanging = 0;
// Keyed by inode because fsync gets a descriptor and no path, and because a file written under one
// name and renamed to another keeps its inode.
std::map<ino_t, std::string> g_synced;

std::string Content(int fd, const struct stat& facts)
{
    std::string text(static_cast<size_t>(facts.st_size), '\0');
    // pread leaves the descriptor's offset where it was, so looking at the content does not
    // disturb the program's own reads and writes. A failed read, such as on a descriptor opened
    // for writing only, gives empty text.
    const ssize_t read = pread(fd, text.data(), text.size(), 0);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}

}  // namespace synced_disk

// Stands in for the C library's function in this binary. It first holds the call back if an armed
// watch says so, then does the real sync, and on success notes the content under the file's inode.
// The caller gets the real result, so a failed sync is still seen as failed and leaves the noted
// content as it was.
extern "C" int fsync(int fd)
{
    using namespace synced_disk;
    struct stat facts {};
    // Directories are synced like before but neither held back nor recorded.
    const bool file = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        if (file && g_armed && std::this_thread::get_id() != g_owner &&
            Content(fd, facts).find(g_passes) == std::string::npos) {
            ++g_hanging;
            // Waiting releases the mutex, so the test can still count hanging syncs, other syncs
            // can go on and the watch can be disarmed. The condition is tested again after each
            // wake-up, which covers spurious ones.
            g_ended.wait(lock, [] { return !g_armed; });
            --g_hanging;
        }
    }
    // Goes straight to the kernel: calling fsync by name here would call this function again
    // without end.
    const int result = static_cast<int>(syscall(SYS_fsync, fd));
    if (result == 0 && file) {
        std::string text = Content(fd, facts);
        std::lock_guard<std::mutex> lock(g_mutex);
        // A later sync of the same file replaces the earlier text, so the map holds the last
        // synced state.
        g_synced[facts.st_ino] = std::move(text);
    }
    return result;
}

namespace {

// Arms the fsync hook for its own lifetime and reads what it recorded. The state is global, so one
// watch at a time: a second would take over the owner and the text of the first, and the end of
// either disarms both.
class SyncedDiskWatch {
public:
    explicit SyncedDiskWatch(std::string passes)
    {
        std::lock_guard<std::mutex> lock(synced_disk::g_mutex);
        synced_disk::g_armed = true;
        synced_disk::g_owner = std::this_thread::get_id();
        synced_disk::g_passes = std::move(passes);
        // Inode numbers are reused after a file is deleted, so content noted before the watch
        // could otherwise be taken for that of a new file.
        synced_disk::g_synced.clear();
    }
    ~SyncedDiskWatch()
    {
        {
            std::lock_guard<std::mutex> lock(synced_disk::g_mutex);
            synced_disk::g_armed = false;
        }
        // Woken after the lock is released, so hanging syncs can take the mutex at once and see
        // the watch disarmed. Without this they would wait on.
        synced_disk::g_ended.notify_all();
    }
    // Syncs hanging now.
    static int Hanging()
    {
        std::lock_guard<std::mutex> lock(synced_disk::g_mutex);
        return synced_disk::g_hanging;
    }
    // What a power cut now leaves under the path: its file as last synced, or nothing.
    static std::string AfterAPowerCut(const std::string& path)
    {
        struct stat facts {};
        if (stat(path.c_str(), &facts) != 0) {
            return std::string();
        }
        std::lock_guard<std::mutex> lock(synced_disk::g_mutex);
        // The path is resolved to the inode it has now. If a new file was moved into place without
        // a sync of its own, its inode is not in the map and the result is empty, even though the
        // file it replaced had been synced.
        const auto found = synced_disk::g_synced.find(facts.st_ino);
        return found == synced_disk::g_synced.end() ? std::string() : found->second;
    }
};

using RunState = CPaymentProcessorManager::RunState;
using Slot = CAppBusPacket::PayloadIndex;
using testing_support::TempDir;

// The names replies carry, as the stall reads them.
const std::map<RunState, std::string> kStateNames = {
    { RunState::Idle, "Idle" },
    { RunState::PaymentActive, "PaymentActive" },
    { RunState::SwipePending, "SwipePending" },
    { RunState::PaymentRunningAuto, "PaymentRunning" },
    { RunState::PaymentRunningManual, "PaymentRunning" },
    { RunState::PaymentResolved, "PaymentResolved" },
    { RunState::VoidActive, "VoidActive" },
    { RunState::VoidRunning, "VoidRunning" },
    { RunState::VoidResolved, "VoidResolved" },
    { RunState::CardReadActive, "CardReadActive" },
};

std::unique_ptr<CPaymentInfo> Record(const std::string& jsonText)
{
    Json::Value json;
    Json::Reader().parse(jsonText, json);
    auto record = std::make_unique<CPaymentInfo>();
    // A non-fatal check, since ASSERT macros need a function returning void. A record is returned
    // even after a failure, and the message shows the JSON that was refused.
    EXPECT_TRUE(record->FromJson(json)) << jsonText;
    return record;
}

// The manager between a stall and a device the test plays, both on the test's thread; every step is the
// test's call.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Build(); }

    // A new manager over the same queues and root folder, as after a restart.
    void Build(int hangTimeSeconds = 600)
    {
        // The queues, the quit event and the folder belong to the fixture and outlive the manager.
        // Packets the old manager had not taken yet therefore reach the new one, and a test that
        // wants them lost with the stop has to clear m_fromDevice itself.
        m_manager = std::make_unique<CPaymentProcessorManager>();
        m_manager->Init(hangTimeSeconds);
        m_manager->SetRootFolder(Root());
        m_manager->SetQuitEvent(&m_quit);
        m_manager->SetServerInQueue(&m_fromServer);
        m_manager->SetServerOutQueue(&m_toServer);
        m_manager->SetDeviceInQueue(&m_fromDevice);
        m_manager->SetDeviceOutQueue(&m_toDevice);
        m_device.Init();
        // The two device queues are crossed: what the manager sends out is the device's input, and
        // the other way round.
        m_device.SetInQueue(&m_toDevice);
        m_device.SetOutQueue(&m_fromDevice);
        // The listener holds a bare pointer to the manager, so it must be set anew whenever the
        // manager is replaced; the old one would point at a destroyed object. It is called from
        // within Sent, which is why a sale number can reach the file before the next Step.
        m_device.SetSaleSentListener(
            [manager = m_manager.get()](const std::string& sequenceNumber) { manager->OnSaleSent(sequenceNumber); });
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    // Present while a sale or void is running or its result has not been ended by the stall. A new
    // manager reads it at boot to decide whether it starts idle, resolved or reversing.
    std::string ResolutionPath() const { return Root() + "/data/tillward/resolution.json"; }

    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_manager->Step();
        }
    }

    void FromServer(const char* resource, std::unique_ptr<CPaymentInfo> record = nullptr)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        // Connection notices such as "/connected" travel without a record.
        if (record) {
            packet->SetPayload(Slot::First, std::move(record));
        }
        ASSERT_TRUE(m_fromServer.Push(packet));
    }

    // The fields are raw JSON pasted behind the operation, so a non-empty text has to begin with a
    // comma, as in , "TicketNumber": "5".
    void Request(const std::string& operation, const std::string& fields = "")
    {
        FromServer("/receive/packet", Record("{ \"Operation\": \"" + operation + "\"" + fields + " }"));
    }

    // The next record sent to the stall, or null.
    std::unique_ptr<CPaymentInfo> TakeReply()
    {
        // Null means that nothing was queued, which many tests use to show that the stall was told
        // nothing. Taking a reply removes it, so a second call shows whether more than one was
        // sent.
        std::unique_ptr<CAppBusPacket> packet = m_toServer.Pop();
        if (!packet) {
            return nullptr;
        }
        EXPECT_TRUE(packet->Matches("POST", "/send/packet"));
        return packet->TakePayload<CPaymentInfo>(Slot::First);
    }

    // The sale's result the stall is told once a reversal settled it: an auto-tender error carrying what the host
    // holds. Null, and a failure, when nothing was told.
    std::unique_ptr<CPaymentInfo> TakeAutoTenderError(int authorized)
    {
        // The amount passed in tells the two outcomes apart: 0 when the charge was voided or its
        // fate is unknown, and the approved sum, such as 1600, when the host refused to void an
        // over-approval.
        std::unique_ptr<CPaymentInfo> result = TakeReply();
        if (!result) {
            ADD_FAILURE() << "no result told";
            return nullptr;
        }
        EXPECT_EQ(result->GetOperation(), "RUN_PAYMENT_AUTO");
        EXPECT_EQ(result->GetState(), "PaymentResolved");
        EXPECT_EQ(result->GetTransactionState(), "ERROR");
        EXPECT_EQ(result->GetAmountAuthorized(), authorized);
        return result;
    }

    // The void the manager runs to reverse a sale: its begin and run requests (stepping the manager, up to 30 s,
    // until the begin comes, when asked to). The run's record; null, and a failure, when either is missing.
    std::unique_ptr<CPaymentInfo> TakeReversal(bool stepUntilBegun = false)
    {
        // The first look does not step the manager. Without stepUntilBegun the void must already
        // have been requested, as it is after Boot with a numbered sale on disk, and an empty
        // queue is a failure at once.
        std::unique_ptr<CAppBusPacket> begin = m_device.TakeRequest();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stepUntilBegun && !begin && std::chrono::steady_clock::now() < until) {
            // A retry of the void comes after some real time has passed, so the loop sleeps
            // between steps instead of spinning through them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Step();
            begin = m_device.TakeRequest();
        }
        // Taken with no step in between: the begin and the run of a reversal are expected to be
        // queued together.
        std::unique_ptr<CAppBusPacket> run = m_device.TakeRequest();
        if (!begin || !begin->Matches("POST", "/void/begin") || !run || !run->Matches("POST", "/void/run")) {
            ADD_FAILURE() << "no void begun and run";
            return nullptr;
        }
        return run->TakePayload<CPaymentInfo>(Slot::First);
    }

    void Boot()
    {
        // The first step makes the manager ask the device to boot. It stays in boot mode until the
        // device answers.
        Step();
        std::unique_ptr<CAppBusPacket> boot = m_device.TakeRequest();
        ASSERT_TRUE(boot && boot->Matches("POST", "/boot") && boot->GetType() == "RQST");
        m_device.Post("/boot");
        // Two steps, because the first one switches the mode to Run on the device's answer and the
        // second one moves the run state out of Init. With a single step the check on Init below
        // would fail.
        Step(2);
        ASSERT_EQ(m_manager->GetMode(), ComponentMode::Run);
        ASSERT_NE(m_manager->GetRunState(), RunState::Init);
        // Just queued here. It is handled in the next step, together with whatever the test queues
        // behind it.
        FromServer("/connected");
    }

    void Drain()
    {
        // Clears what the manager sent, not what is waiting to be read by it. Packets in
        // m_fromServer and m_fromDevice stay and are handled by the next step.
        m_toServer.Clear();
        m_toDevice.Clear();
    }

    // Boots and walks the machine into the state the way a stall and a terminal would.
    void DriveTo(RunState state)
    {
        // Boot comes first, so a resolution file left in the root takes effect before the walk.
        // Callers that go through this more than once must have ended the earlier sale or removed
        // the root.
        Boot();
        Walk(state);
        ASSERT_EQ(m_manager->GetRunState(), state);
        // Leaves the test with empty output queues, so the next reply or request it takes was
        // caused by its own action.
        Drain();
    }

    // A fresh root whose running sale the terminal has numbered 881, as each case of a table starts.
    void StartNumberedSaleAfresh()
    {
        // Without this the file of the previous case would be read at boot, and the machine would
        // start in a resolved or reversing state instead of idle.
        std::filesystem::remove_all(Root());
        Build();
        DriveTo(RunState::PaymentRunningAuto);
        // The listener saves the number during this call; the step after it handles the device's
        // packet about the same number.
        m_device.Sent("881");
        Step();
        Drain();
    }

    // Each state past the first ones is reached by walking to the state before it.
    // PaymentResolved, for one, goes through PaymentRunningAuto, SwipePending and PaymentActive.
    // The caller must have booted the manager and left it idle.
    void Walk(RunState state)
    {
        // 1300 requested plus a tip of 200 makes 1500 cents, the sum that the approvals below and
        // several log lines name. An approval above it, such as 1600, counts as more than was
        // asked.
        const std::string sale = R"(, "TicketNumber": "12", "SubticketNumber": "1", "AmountRequested": "1300", "TipAmount": 200)";
        switch (state) {
        case RunState::Init:
        case RunState::Idle:
            break;
        case RunState::PaymentActive:
            Request("BEGIN_PAYMENT", sale);
            Step();
            break;
        case RunState::SwipePending:
            Walk(RunState::PaymentActive);
            m_device.Post("/swipe/good", Record(R"({ "Card": { "Number": "411111******1111", "Type": "VI" } })"));
            Step();
            break;
        case RunState::PaymentRunningAuto:
            Walk(RunState::SwipePending);
            Request("RUN_PAYMENT_AUTO", sale);
            Step();
            break;
        case RunState::PaymentRunningManual:
            Walk(RunState::PaymentActive);
            Request("RUN_PAYMENT_MANUAL", sale);
            Step();
            break;
        case RunState::PaymentResolved:
            Walk(RunState::PaymentRunningAuto);
            // Carries the sequence number 880, while the tests that number a running sale use 881,
            // so the two cannot be mistaken for each other in a check.
            m_device.Post(
                "/payment/resolution",
                Record(
                    R"({ "TicketNumber": "12", "Charge": { "AmountAuthorized": "1500", "SequenceNumber": "880", "ResponseCode": "A01", "TransactionState": "FULL_AUTH" } })"));
            Step();
            break;
        case RunState::VoidActive:
            Request("BEGIN_VOID", R"(, "Charge": { "SequenceNumber": "880" })");
            Step();
            break;
        case RunState::VoidRunning:
            Walk(RunState::VoidActive);
            Request("RUN_VOID", R"(, "Charge": { "SequenceNumber": "880" })");
            Step();
            break;
        case RunState::VoidResolved:
            Walk(RunState::VoidRunning);
            m_device.Post("/void/resolution", Record(R"({ "Charge": { "SequenceNumber": "880", "AmountVoided": "1500", "TransactionState": "SUCCESS" } })"));
            Step();
            break;
        case RunState::CardReadActive:
            Request("BEGIN_CARD_READ");
            Step();
            break;
        case RunState::Reversing:
            ADD_FAILURE() << "reached only through a restart";
            break;
        }
    }

    // Members are destroyed from last to first. The manager therefore goes before the device, the
    // event and the queues it holds pointers to, and the folder goes last. Keep the manager at the
    // end when adding members.
    TempDir m_dir;
    CAppBusQueue m_fromServer, m_toServer, m_fromDevice, m_toDevice;
    CEvent m_quit;
    CScriptedDeviceManager m_device;
    std::unique_ptr<CPaymentProcessorManager> m_manager;
};

// Checks the fields that replies to the stall share. The type is "RESP" for an answer to a request
// and "DATA" for news from the terminal that the stall did not ask for at that moment.
void ExpectReplyForm(const CPaymentInfo& reply, const std::string& type, const std::string& errorCode,
                     const std::string& operation, const std::string& state)
{
    EXPECT_EQ(reply.GetVersion(), "7.0.0.484");
    EXPECT_EQ(reply.GetGateway(), "QEV Quindel");
    EXPECT_EQ(reply.GetType(), type);
    EXPECT_EQ(reply.GetErrorCode(), errorCode);
    EXPECT_EQ(reply.GetOperation(), operation);
    EXPECT_EQ(reply.GetState(), state);
}

// ---- Boot ---------------------------------------------------------------------------------------------------

TEST_F(ManagerTest, BootAnswersStatusAsBootupAndRefusesEverythingElse)
{
    // This step brings the manager into boot mode. As the device's answer is held back, the two
    // requests below meet a manager that is still booting.
    Step();
    ASSERT_EQ(m_manager->GetMode(), ComponentMode::Boot);
    Request("QUERY_STATUS");
    Request("BEGIN_PAYMENT");
    // One step per request, since the manager takes one client record in a step.
    Step(2);

    std::unique_ptr<CPaymentInfo> status = TakeReply();
    ASSERT_TRUE(status);
    ExpectReplyForm(*status, "RESP", "SUCCESS", "QUERY_STATUS", "Bootup");
    std::unique_ptr<CPaymentInfo> refused = TakeReply();
    ASSERT_TRUE(refused);
    ExpectReplyForm(*refused, "RESP", "FAILURE", "BEGIN_PAYMENT", "Bootup");

    ASSERT_TRUE(m_device.TakeRequest());
    m_device.Post("/boot");
    Step();
    EXPECT_EQ(m_manager->GetMode(), ComponentMode::Run);
    // The mode changed in the step before; the run state follows in this one. Boot relies on the
    // same two steps.
    Step();
    EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
    // Passing true is how the tests that look for a "/status" request ask for it.
    std::unique_ptr<CAppBusPacket> status2 = m_device.TakeRequest(true);
    ASSERT_TRUE(status2);
    EXPECT_TRUE(status2->Matches("POST", "/status"));
    EXPECT_FALSE(m_quit.IsSet());
}

TEST_F(ManagerTest, FailedDeviceBootQuitsTheProgram)
{
    Step();
    // The last argument is the success flag. A device that reports failure sets the quit event in
    // the same step, and the mode stays Boot.
    m_device.Post("/boot", nullptr, false);
    Step();
    EXPECT_TRUE(m_quit.IsSet());
    EXPECT_EQ(m_manager->GetMode(), ComponentMode::Boot);
}

TEST_F(ManagerTest, BootWithoutAnswerWithinTheHangTimeQuits)
{
    // With a hang time of 0 seconds the wait is over as soon as it is looked at: the first step
    // asks the device to boot and the second gives up. Here the mode ends as Idle, unlike after a
    // failed answer, where it stays Boot.
    Build(0);
    Step(2);
    EXPECT_TRUE(m_quit.IsSet());
    EXPECT_EQ(m_manager->GetMode(), ComponentMode::Idle);
}

TEST_F(ManagerTest, EchoGoesThroughTheDeviceInBootAndInRun)
{
    // SetUp has built a manager already, but each round builds its own, so the second round does
    // not start from a manager stuck in boot.
    for (bool booted : { false, true }) {
        SCOPED_TRACE(booted ? "run" : "boot");
        Build();
        if (booted) {
            Boot();
        } else {
            Step();
            // Takes the boot request away unanswered, so the next request in the queue is the echo
            // and the manager stays in boot mode.
            m_device.TakeRequest();
        }
        Request("ECHO", R"(, "ID": "abc", "Type": "RQST", "SystemStatus": { "ErrorCode": "X" }, "ProcessorInfo": { "Other": 1 })");
        Step();
        std::unique_ptr<CAppBusPacket> echo = m_device.TakeRequest();
        ASSERT_TRUE(echo && echo->Matches("POST", "/echo"));
        // The manager has no answer of its own to an echo; the stall hears nothing until the
        // device has sent the packet back.
        EXPECT_FALSE(TakeReply());

        CPaymentInfo* record = echo->GetPayload<CPaymentInfo>(Slot::First);
        ASSERT_TRUE(record);
        record->SetType("RESP");
        Json::Value info = record->GetProcessorInfo();
        info["CheckerSignOn"] = true;
        record->SetProcessorInfo(info);
        // The same packet goes back with its record changed in place, as the terminal's side would
        // answer it.
        m_device.SendPacket(IPaymentDeviceManager::kBusName, std::move(echo));
        Step();

        std::unique_ptr<CPaymentInfo> reply = TakeReply();
        ASSERT_TRUE(reply);
        // The error code "X" comes back as the stall sent it and the state is empty: an echo is
        // not stamped with the result and state that other replies carry.
        ExpectReplyForm(*reply, "RESP", "X", "ECHO", "");
        EXPECT_EQ(reply->GetID(), "abc");
        // The field the stall sent is still there beside the one added on the way.
        EXPECT_EQ(reply->GetProcessorInfo()["Other"], 1);
        EXPECT_EQ(reply->GetProcessorInfo()["CheckerSignOn"], true);
        Drain();
    }
}

// ---- Client records in every run state ------------------------------------------------------------------------

struct Accepted {
    RunState state;
    const char* operation;
    RunState next;
    // False for the run operations: their answer is the resolution, which comes once the terminal
    // is done. Begin and end operations are answered in the same step.
    bool replies;
    const char* deviceResource;
};

// The client requests that move the machine. A pair of state and operation not listed here must be
// refused without effect, apart from QUERY_STATUS and ECHO, which work in every state tested. A
// new transition in the manager needs a row here, or its case fails as one that should have been
// refused.
const Accepted kAccepted[] = {
    { RunState::Idle, "BEGIN_PAYMENT", RunState::PaymentActive, true, "/payment/begin" },
    { RunState::Idle, "BEGIN_VOID", RunState::VoidActive, true, "/void/begin" },
    { RunState::Idle, "BEGIN_CARD_READ", RunState::CardReadActive, true, "/cardread/begin" },
    { RunState::PaymentActive, "END_PAYMENT", RunState::Idle, true, "/payment/end" },
    { RunState::PaymentActive, "RUN_PAYMENT_MANUAL", RunState::PaymentRunningManual, false, "/payment/runmanual" },
    { RunState::SwipePending, "END_PAYMENT", RunState::Idle, true, "/payment/end" },
    { RunState::SwipePending, "RUN_PAYMENT_MANUAL", RunState::PaymentRunningManual, false, "/payment/runmanual" },
    { RunState::SwipePending, "RUN_PAYMENT_AUTO", RunState::PaymentRunningAuto, false, "/payment/runauto" },
    { RunState::PaymentResolved, "END_PAYMENT", RunState::Idle, true, "/payment/end" },
    { RunState::VoidActive, "END_VOID", RunState::Idle, true, "/void/end" },
    { RunState::VoidActive, "RUN_VOID", RunState::VoidRunning, false, "/void/run" },
    // The device manager ends a resolved void like a payment.
    { RunState::VoidResolved, "END_VOID", RunState::Idle, true, "/payment/end" },
    { RunState::CardReadActive, "END_CARD_READ", RunState::Idle, true, "/cardread/end" },
};

// Init and Reversing are left out because DriveTo does not bring the machine into them; the boot
// and reversal tests cover those.
const RunState kRunStates[] = {
    RunState::Idle,          RunState::PaymentActive, RunState::SwipePending, RunState::PaymentRunningAuto,
    RunState::PaymentRunningManual, RunState::PaymentResolved, RunState::VoidActive, RunState::VoidRunning,
    RunState::VoidResolved,  RunState::CardReadActive,
};

const char* const kOperations[] = {
    "QUERY_STATUS", "ECHO",     "BEGIN_PAYMENT", "BEGIN_VOID", "BEGIN_CARD_READ", "END_PAYMENT",
    "RUN_PAYMENT_MANUAL", "RUN_PAYMENT_AUTO", "END_VOID", "RUN_VOID", "END_CARD_READ",
};

class ClientRecordTest : public ManagerTest, public ::testing::WithParamInterface<std::tuple<RunState, const char*>> {};

// Sends one operation in one state and derives the expected outcome from kAccepted. Of the 110
// pairs, 10 are echoes, 10 are status queries, 13 are accepted and the other 77 must be refused.
TEST_P(ClientRecordTest, AnswersByTheRunState)
{
    const auto [state, operation] = GetParam();
    DriveTo(state);
    // The walk used ticket 12, so 77 in the terminal's request shows that the record comes from
    // this request and not from the one before.
    Request(operation, R"(, "TicketNumber": "77", "AmountRequested": "500")");
    Step();

    const std::string op = operation;
    const Accepted* accepted = nullptr;
    for (const Accepted& row : kAccepted) {
        if (row.state == state && op == row.operation) {
            accepted = &row;
        }
    }
    std::unique_ptr<CPaymentInfo> reply = TakeReply();
    std::unique_ptr<CAppBusPacket> toDevice = m_device.TakeRequest();

    // Looked at before the table, because an echo is passed on in any of these states and changes
    // none of them.
    if (op == "ECHO") {
        EXPECT_FALSE(reply);
        ASSERT_TRUE(toDevice);
        EXPECT_EQ(toDevice->GetResource(), "/echo");
        EXPECT_EQ(m_manager->GetRunState(), state);
        return;
    }
    // A refusal and a status query differ in the error code alone. Both name the state the machine
    // is in, leave it there and send nothing to the terminal.
    if (!accepted) {
        const bool success = op == "QUERY_STATUS";
        ASSERT_TRUE(reply);
        ExpectReplyForm(*reply, "RESP", success ? "SUCCESS" : "FAILURE", op, kStateNames.at(state));
        EXPECT_FALSE(toDevice) << toDevice->GetResource();
        EXPECT_EQ(m_manager->GetRunState(), state);
        return;
    }
    EXPECT_EQ(m_manager->GetRunState(), accepted->next);
    if (accepted->replies) {
        ASSERT_TRUE(reply);
        // The reply names the state after the move: BEGIN_PAYMENT in Idle is answered with
        // "PaymentActive".
        ExpectReplyForm(*reply, "RESP", "SUCCESS", op, kStateNames.at(accepted->next));
    } else {
        EXPECT_FALSE(reply);
    }
    ASSERT_TRUE(toDevice);
    EXPECT_EQ(toDevice->GetResource(), accepted->deviceResource);
    const CPaymentInfo* sent = toDevice->GetPayload<CPaymentInfo>(Slot::First);
    ASSERT_TRUE(sent);
    // Begin and run hand the terminal the request; an end hands it a fresh record.
    const bool ends = op.rfind("END_", 0) == 0;
    EXPECT_EQ(sent->GetTicketNumber(), ends ? "" : "77");
}

// Every state is paired with every operation, 10 times 11. A state or operation added to its list
// is tried against the whole other list.
INSTANTIATE_TEST_SUITE_P(EveryStateAndOperation, ClientRecordTest,
                         ::testing::Combine(::testing::ValuesIn(kRunStates), ::testing::ValuesIn(kOperations)));

TEST_F(ManagerTest, RecordsQueuedTogetherAreHandledOnePerStepInOrder)
{
    Boot();
    Request("BEGIN_PAYMENT", R"(, "TicketNumber": "5", "AmountRequested": "100")");
    Request("QUERY_STATUS");
    Step();
    std::unique_ptr<CPaymentInfo> first = TakeReply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetOperation(), "BEGIN_PAYMENT");
    // The status query is already queued, but it has to wait for a step of its own. Handling both
    // at once would make the order of replies and state changes harder to follow for a stall.
    EXPECT_FALSE(TakeReply());
    Step();
    std::unique_ptr<CPaymentInfo> second = TakeReply();
    ASSERT_TRUE(second);
    ExpectReplyForm(*second, "RESP", "SUCCESS", "QUERY_STATUS", "PaymentActive");
    // A status answer is filled from the current record, so it carries the ticket of the payment
    // begun one step earlier.
    EXPECT_EQ(second->GetTicketNumber(), "5");
}

// ---- Device packets -----------------------------------------------------------------------------------------

struct DeviceCase {
    const char* name;
    RunState from;
    const char* resource;
    const char* record;
    // Empty: nothing is sent to the stall.
    const char* operation;
    const char* errorCode;
    // The state named in the record to the stall, which need not be the state the machine ends in:
    // a device error during a payment is sent with "PaymentActive" while the machine goes to Idle.
    const char* sentState;
    RunState next;
};

// The last three rows are packets that do not fit the state, such as a swipe while idle. They must
// change nothing and must not reach the stall.
const DeviceCase kDeviceCases[] = {
    { "GoodSwipe", RunState::PaymentActive, "/swipe/good",
      R"({ "Card": { "Number": "411111******1111" }, "Customer": { "Name": "A B" } })", "PAYMENT_SWIPE", "SUCCESS",
      "SwipePending", RunState::SwipePending },
    { "BadSwipe", RunState::PaymentActive, "/swipe/bad", "{}", "PAYMENT_SWIPE", "FAILURE", "PaymentActive",
      RunState::PaymentActive },
    { "DeviceError", RunState::PaymentActive, "/error",
      R"({ "Operation": "ERROR", "SystemStatus": { "ErrorCode": "FAILURE", "ErrorMessage": "CHECKER SIGN ON" } })",
      "ERROR", "FAILURE", "PaymentActive", RunState::Idle },
    { "DeviceErrorAfterSwipe", RunState::SwipePending, "/error",
      R"({ "Operation": "ERROR", "SystemStatus": { "ErrorCode": "FAILURE", "ErrorMessage": "CHECKER SIGN ON" } })",
      "ERROR", "FAILURE", "PaymentActive", RunState::Idle },
    // A card read begun while the terminal signs on is refused, as a payment is.
    { "CardReadDeviceError", RunState::CardReadActive, "/error",
      R"({ "Operation": "ERROR", "SystemStatus": { "ErrorCode": "FAILURE", "ErrorMessage": "CHECKER SIGN ON" } })",
      "ERROR", "FAILURE", "PaymentActive", RunState::Idle },
    { "CardReadGoodSwipe", RunState::CardReadActive, "/swipe/good", R"({ "Card": { "Number": "601100******0004" } })",
      "CARD_READ_SWIPE", "SUCCESS", "CardReadActive", RunState::CardReadActive },
    // A failed read reads as a payment's to the stall.
    { "CardReadBadSwipe", RunState::CardReadActive, "/swipe/bad", "{}", "CARD_READ_SWIPE", "FAILURE", "PaymentActive",
      RunState::CardReadActive },
    { "SwipeWhileIdle", RunState::Idle, "/swipe/good", "{}", "", "", "", RunState::Idle },
    { "SwipeWhileRunning", RunState::PaymentRunningAuto, "/swipe/bad", "{}", "", "", "", RunState::PaymentRunningAuto },
    { "ResolutionWhileVoidActive", RunState::VoidActive, "/payment/resolution", "{}", "", "", "",
      RunState::VoidActive },
};

class DevicePacketTest : public ManagerTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DevicePacketTest, IsTurnedIntoARecordForTheStall)
{
    const DeviceCase& c = GetParam();
    DriveTo(c.from);
    std::unique_ptr<CPaymentInfo> record = Record(c.record);
    // Read before the record is moved into the packet, after which the pointer is empty.
    const std::string cardNumber = record->GetCardNumber();
    m_device.Post(c.resource, std::move(record));
    Step();

    EXPECT_EQ(m_manager->GetRunState(), c.next);
    std::unique_ptr<CPaymentInfo> sent = TakeReply();
    if (std::string(c.operation).empty()) {
        EXPECT_FALSE(sent);
    } else {
        ASSERT_TRUE(sent);
        ExpectReplyForm(*sent, "DATA", c.errorCode, c.operation, c.sentState);
        EXPECT_EQ(sent->GetCardNumber(), cardNumber);
    }
    // Expected in every row, also for the packets that were otherwise ignored.
    std::unique_ptr<CAppBusPacket> status = m_device.TakeRequest(true);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetResource(), "/status");
}

// The case's name becomes the end of the test's name, so it has to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Table, DevicePacketTest, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal refuses a void's begin while it signs off and on; the stall runs the void at once, so its RUN_VOID
// comes before or after the refusal. Either way it is answered as a void that did not run (the void's ticket and
// number, nothing voided, an error), the terminal never gets the run, nothing is left to report at a restart, and the
// stall's END_VOID makes the machine idle.
TEST_F(ManagerTest, AVoidWhoseBeginTheTerminalRefusesIsAnsweredAsNotRun)
{
    const std::string kVoid =
        R"(, "TicketNumber": "31", "SubticketNumber": "0", "Charge": { "SequenceNumber": "880" })";
    // Both orders lead to the same answer, but along different ways. With the run first, the
    // machine is already in VoidRunning and the refusal has to end that. With the refusal first,
    // the machine has to remember it silently until the RUN_VOID arrives.
    for (const bool runFirst : { false, true }) {
        SCOPED_TRACE(runFirst ? "the run before the refusal" : "the refusal before the run");
        std::filesystem::remove_all(Root());
        Build();
        Boot();
        Request("BEGIN_VOID", kVoid);
        Step();
        Drain();
        const auto refuse = [&] {
            m_device.Post(
                "/error",
                Record(
                    R"({ "Operation": "ERROR", "SystemStatus": { "ErrorCode": "FAILURE", "ErrorMessage": "CHECKER SIGN ON" } })"));
        };
        if (runFirst) {
            Request("RUN_VOID", kVoid);
            Step();
            ASSERT_EQ(m_manager->GetRunState(), RunState::VoidRunning);
            EXPECT_FALSE(TakeReply());
            refuse();
        } else {
            refuse();
            Step();
            // The begin was already answered with success, so the refusal has no request left to
            // answer. Telling the stall here would give it a record it does not expect.
            EXPECT_FALSE(TakeReply());
            Request("RUN_VOID", kVoid);
        }
        // Shared by both orders: this step handles the refusal in one round and the RUN_VOID in
        // the other, and either one must produce the answer.
        Step();
        std::unique_ptr<CPaymentInfo> answer = TakeReply();
        ASSERT_TRUE(answer);
        // The state is "VoidActive" although the void will not run, so the stall can still close
        // it with END_VOID below.
        ExpectReplyForm(*answer, "RESP", "FAILURE", "RUN_VOID", "VoidActive");
        EXPECT_EQ(answer->GetTicketNumber(), "31");
        EXPECT_EQ(answer->GetSequenceNumber(), "880");
        EXPECT_EQ(answer->GetAmountVoidedText(), "0");
        EXPECT_EQ(answer->GetTransactionState(), "ERROR");
        EXPECT_FALSE(TakeReply());
        while (std::unique_ptr<CAppBusPacket> request = m_device.TakeRequest()) {
            // When the run came first its request had already gone out before the refusal, so a
            // request still queued must be that one. In the other order no "/void/run" may be
            // found.
            EXPECT_EQ(request->Matches("POST", "/void/run"), runFirst);
        }
        // A void that runs has its record saved first, so in the order with the run first the
        // refusal must also take the file away. Left behind, it would be reported as a void in
        // flight at the next start.
        EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));

        Request("END_VOID");
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
        std::unique_ptr<CPaymentInfo> ended = TakeReply();
        ASSERT_TRUE(ended);
        ExpectReplyForm(*ended, "RESP", "SUCCESS", "END_VOID", "Idle");
        Drain();

        // The same void begun again is run.
        Request("BEGIN_VOID", kVoid);
        Step();
        Request("RUN_VOID", kVoid);
        Step();
        // The earlier refusal must not stick to the machine: a later void with the same number is
        // passed on as usual.
        EXPECT_EQ(m_manager->GetRunState(), RunState::VoidRunning);
        Drain();
    }
}

TEST_F(ManagerTest, GoodSwipeBecomesTheCurrentRecord)
{
    DriveTo(RunState::PaymentActive);
    m_device.Post("/swipe/good", Record(R"({ "TicketNumber": "12", "Card": { "Number": "411111******1111" } })"));
    Step();
    Drain();
    // The swipe's own record was drained, so the card number below can come only from what the
    // manager kept.
    Request("QUERY_STATUS");
    Step();
    std::unique_ptr<CPaymentInfo> status = TakeReply();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetCardNumber(), "411111******1111");
    EXPECT_EQ(status->GetState(), "SwipePending");
}

TEST_F(ManagerTest, SignOnTimeoutQuitsInAnyRunState)
{
    DriveTo(RunState::PaymentActive);
    // Sent with a false success flag while a payment is active. One step is enough to set the quit
    // event; the payment does not hold it back.
    m_device.Post("/signon/timeout", nullptr, false);
    Step();
    EXPECT_TRUE(m_quit.IsSet());
}

// ---- Resolutions --------------------------------------------------------------------------------------------

struct ResolutionCase {
    RunState from;
    const char* resource;
    const char* operation;
    const char* state;
    RunState next;
};

const ResolutionCase kResolutionCases[] = {
    { RunState::PaymentRunningAuto, "/payment/resolution", "RUN_PAYMENT_AUTO", "PaymentResolved",
      RunState::PaymentResolved },
    { RunState::PaymentRunningManual, "/payment/resolution", "RUN_PAYMENT_MANUAL", "PaymentResolved",
      RunState::PaymentResolved },
    { RunState::VoidRunning, "/void/resolution", "RUN_VOID", "VoidResolved", RunState::VoidResolved },
};

class ResolutionTest : public ManagerTest, public ::testing::WithParamInterface<ResolutionCase> {};

// Covers the three running states that end with a resolution. The operation sent to the stall is
// derived from the state, since the terminal's record names none: the same "/payment/resolution"
// becomes RUN_PAYMENT_AUTO or RUN_PAYMENT_MANUAL.
TEST_P(ResolutionTest, IsSentAndSavedAsTheSameRecord)
{
    const ResolutionCase& c = GetParam();
    DriveTo(c.from);
    m_device.Post(c.resource, Record(R"({ "TicketNumber": "12", "Charge": { "AmountAuthorized": "1000", "SequenceNumber": "880", "ResponseCode": "A01", "TransactionState": "PARTIAL_AUTH", "CustomerReceipt": "R" } })"));
    Step();

    EXPECT_EQ(m_manager->GetRunState(), c.next);
    std::unique_ptr<CPaymentInfo> sent = TakeReply();
    ASSERT_TRUE(sent);
    ExpectReplyForm(*sent, "DATA", "SUCCESS", c.operation, c.state);
    EXPECT_EQ(sent->GetTransactionState(), "PARTIAL_AUTH");
    EXPECT_EQ(sent->GetCustomerReceipt(), "R");

    Json::Value saved;
    ASSERT_TRUE(Json::Reader().parse(testing_support::ReadFile(ResolutionPath()), saved));
    // The whole JSON is compared, so a restart can report what the stall was told, down to the
    // receipt text. A field set after saving and before sending would break this.
    EXPECT_EQ(saved, sent->ToJson());
}

INSTANTIATE_TEST_SUITE_P(Table, ResolutionTest, ::testing::ValuesIn(kResolutionCases));

TEST_F(ManagerTest, ResolutionOutlivesARestartUntilTheStallEndsIt)
{
    struct Case {
        RunState resolved;
        const char* end;
        const char* deviceEnd;
    };
    for (const Case& c : { Case { RunState::PaymentResolved, "END_PAYMENT", "/payment/end" },
                           Case { RunState::VoidResolved, "END_VOID", "/payment/end" } }) {
        SCOPED_TRACE(c.end);
        Build();
        DriveTo(c.resolved);
        // A copy, because the next Build destroys the manager that owns the record.
        const CPaymentInfo before = m_manager->GetCurrentRecord();

        // The restart. The new manager knows the result from the file alone, since the replies of
        // the first one were drained.
        Build();
        Boot();
        EXPECT_EQ(m_manager->GetRunState(), c.resolved);
        Request("QUERY_STATUS");
        Step();
        std::unique_ptr<CPaymentInfo> status = TakeReply();
        ASSERT_TRUE(status);
        ExpectReplyForm(*status, "RESP", "SUCCESS", "QUERY_STATUS", kStateNames.at(c.resolved));
        EXPECT_EQ(status->GetSequenceNumber(), "880");
        EXPECT_EQ(status->GetAmountVoidedText(), before.GetAmountVoidedText());
        EXPECT_EQ(status->GetAmountAuthorizedText(), before.GetAmountAuthorizedText());
        Drain();

        Request(c.end);
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
        // The stall's end is what removes the file. Until then a restart brings the result back
        // again, and the start below shows that afterwards nothing comes back.
        EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));
        std::unique_ptr<CAppBusPacket> end = m_device.TakeRequest();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->GetResource(), c.deviceEnd);

        Build();
        Boot();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
        Drain();
    }
}

// A stop while the host holds a sale or a void leaves it to report at the next start, as failed with its outcome
// unknown, so that the stall settles it with the store.
TEST_F(ManagerTest, ASaleOrVoidInFlightAtAStopIsReportedAtTheNextStart)
{
    struct Case {
        RunState running;
        RunState resolved;
        const char* operation;
        const char* line;
    };
    // No sequence number was sent for the sale, so there is nothing to void it by and it goes
    // straight to resolved. The numbered sale in a later test is reversed instead. The 1500 cents
    // in the line are 1300 plus the tip of 200.
    for (const Case& c : { Case { RunState::PaymentRunningAuto, RunState::PaymentResolved, "RUN_PAYMENT_AUTO",
                                  "Warning | (Init) Payment in flight at the last stop. Ticket: 12.1 for 1500 cents" },
                           Case { RunState::VoidRunning, RunState::VoidResolved, "RUN_VOID",
                                  "Warning | (Init) Void in flight at the last stop." } }) {
        SCOPED_TRACE(c.operation);
        testing_support::LogCapture log;
        Build();
        DriveTo(c.running);

        Build();
        Boot();
        EXPECT_EQ(m_manager->GetRunState(), c.resolved);
        Request("QUERY_STATUS");
        Step();
        std::unique_ptr<CPaymentInfo> status = TakeReply();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->GetState(), kStateNames.at(c.resolved));
        EXPECT_EQ(status->GetOperation(), "QUERY_STATUS");
        // The outcome is not known, so the record claims neither a charge nor a void: an error
        // with both amounts at 0.
        EXPECT_EQ(status->GetTransactionState(), "ERROR");
        EXPECT_EQ(status->GetAmountAuthorized(), 0);
        EXPECT_EQ(status->GetAmountVoided(), 0);
        // A void names its number in the request itself, so it is known even when the terminal
        // never answered.
        if (c.resolved == RunState::VoidResolved) {
            EXPECT_EQ(status->GetSequenceNumber(), "880");
        }
        const std::vector<std::string> lines = log.Messages();
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(c.line); }));
        Drain();
        Request(c.resolved == RunState::VoidResolved ? "END_VOID" : "END_PAYMENT");
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
        // The reported failure is kept on disk like any other result until the stall ends it.
        EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));
        Drain();
    }
}

// The host's number arriving late never overwrites what came after the sale: its result, or no record at all.
TEST_F(ManagerTest, ALateSaleNumberLeavesTheNewerRecordAlone)
{
    DriveTo(RunState::PaymentRunningAuto);
    m_device.Post(
        "/payment/resolution",
        Record(
            R"({ "Charge": { "AmountAuthorized": "1500", "TransactionState": "SUCCESS", "SequenceNumber": "881" } })"));
    Step();
    ASSERT_EQ(m_manager->GetRunState(), RunState::PaymentResolved);
    const std::string resolved = testing_support::ReadFile(ResolutionPath());
    // Calls the listener's target directly, as a late notice would. A different number, 999, makes
    // an overwrite visible in the text.
    m_manager->OnSaleSent("999");
    EXPECT_EQ(testing_support::ReadFile(ResolutionPath()), resolved);

    Drain();
    Request("END_PAYMENT");
    Step();
    ASSERT_FALSE(std::filesystem::exists(ResolutionPath()));
    // With the sale ended there is no record to add a number to, and writing one would make the
    // next start report a sale that is already settled.
    m_manager->OnSaleSent("999");
    EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));
}

// Each write of the file costs two syncs on the way of the sale: the notice of the number the listener has kept
// already leaves the file as it is (a rewrite would replace it by a new file); the result is written.
TEST_F(ManagerTest, TheSaleNumberIsWrittenOnceAndTheResultAgain)
{
    // The inode tells whether the file was replaced, even by one with the same text, which
    // comparing the content could not show.
    const auto fileId = [&] {
        struct stat facts {};
        EXPECT_EQ(stat(ResolutionPath().c_str(), &facts), 0);
        return facts.st_ino;
    };
    DriveTo(RunState::PaymentRunningAuto);
    m_device.Sent("881");
    // Read before any step: the number was saved during Sent, so a stop right after it loses
    // nothing.
    const std::string numbered = testing_support::ReadFile(ResolutionPath());
    EXPECT_NE(numbered.find("\"881\""), std::string::npos);
    const ino_t kept = fileId();
    Step();
    EXPECT_EQ(fileId(), kept);
    EXPECT_EQ(testing_support::ReadFile(ResolutionPath()), numbered);

    m_device.Post(
        "/payment/resolution",
        Record(
            R"({ "Charge": { "AmountAuthorized": "1500", "TransactionState": "FULL_AUTH", "SequenceNumber": "881" } })"));
    Step();
    ASSERT_EQ(m_manager->GetRunState(), RunState::PaymentResolved);
    // The old file still exists while its replacement is written, so the two cannot share an inode
    // and a different one proves the rewrite.
    EXPECT_NE(fileId(), kept);
    EXPECT_NE(testing_support::ReadFile(ResolutionPath()).find("FULL_AUTH"), std::string::npos);
}

// The running sale is on the disk before the terminal has it, however slow the disk's other syncs, and the host's
// number is synced as soon as it is known: a power cut otherwise restarts with nothing to report, or with a sale
// that cannot be voided, while the card stays charged.
TEST_F(ManagerTest, TheRunningSaleIsSyncedBeforeTheTerminalHasItAndItsNumberAtOnce)
{
    // Syncs from other threads hang unless the file already holds "881"; those on the test's
    // thread go through. If the running sale were left to a background thread to sync, it would
    // still be hanging when the terminal's request is taken, and the check on the saved text would
    // fail.
    SyncedDiskWatch slowDisk("\"881\"");
    Boot();
    Walk(RunState::SwipePending);
    Drain();
    Request("RUN_PAYMENT_AUTO", R"(, "TicketNumber": "12", "SubticketNumber": "1", "AmountRequested": "1300")");
    Step();
    std::unique_ptr<CAppBusPacket> run = m_device.TakeRequest();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->GetResource(), "/payment/runauto");
    // Looked up right after the request to the terminal was taken, with no waiting: the sync has
    // to come before the request, not just soon after.
    const std::string saved = SyncedDiskWatch::AfterAPowerCut(ResolutionPath());
    EXPECT_NE(saved.find("\"PaymentRunning\""), std::string::npos) << "what a power cut leaves: " << saved;
    EXPECT_NE(saved.find("\"12\""), std::string::npos) << saved;

    m_device.Sent("881");
    // Waits, because the sync of the number may be done on another thread and need not be finished
    // when Sent returns.
    EXPECT_TRUE(testing_support::WaitFor([&] {
        return SyncedDiskWatch::AfterAPowerCut(ResolutionPath()).find("\"881\"") != std::string::npos;
    })) << "what a power cut leaves: "
        << SyncedDiskWatch::AfterAPowerCut(ResolutionPath());
    // A sync still held back here would mean that another thread was saving a file without the
    // number.
    EXPECT_EQ(SyncedDiskWatch::Hanging(), 0);
}

// A sale the host had numbered when the program stopped may have been charged: the next start voids it with the
// host before it reports the sale failed, so that no card keeps a charge the store is told failed.
TEST_F(ManagerTest, ASaleInFlightThatTheHostNumberedIsVoidedBeforeItIsReported)
{
    struct Case {
        const char* answer;
        const char* resource;
        const char* line;
    };
    // A void that the host confirms and one it declines both end the reversal, and the stall gets
    // the same error with nothing authorised. The difference is in the log, which tells of the
    // declined one that its outcome is unknown.
    for (const Case& c :
         { Case { R"({ "Charge": { "AmountVoided": "1500", "TransactionState": "SUCCESS" } })", "/void/resolution",
                  "Info | (Reversing) Sale reversed. Ticket: 12.1, SEQ: 881, 1500 cents." },
           Case {
               R"({ "Charge": { "AmountVoided": "0", "TransactionState": "DECLINE" } })", "/void/resolution",
               "Warning | (Reversing) Sale not reversed (DECLINE). Ticket: 12.1, SEQ: 881; outcome unknown, reported "
               "as an error for the store to check." } }) {
        SCOPED_TRACE(c.line);
        testing_support::LogCapture log;
        Build();
        DriveTo(RunState::PaymentRunningAuto);
        // Stopped before the manager's next step: the number is kept all the same.
        m_device.Sent("881");
        // Drops the device's packet about the number, so the new manager can know 881 only from
        // the file that the listener wrote.
        m_fromDevice.Clear();

        Build();
        Boot();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Reversing);
        // No stepping is needed: the begin and the run of the void were queued while the manager
        // booted.
        std::unique_ptr<CPaymentInfo> reversal = TakeReversal();
        ASSERT_TRUE(reversal);
        EXPECT_EQ(reversal->GetSequenceNumber(), "881");
        // The stall waits meanwhile as for any running sale.
        Request("QUERY_STATUS");
        Step();
        std::unique_ptr<CPaymentInfo> status = TakeReply();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->GetState(), "PaymentRunning");

        m_device.Post(c.resource, Record(c.answer));
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::PaymentResolved);
        std::unique_ptr<CPaymentInfo> result = TakeAutoTenderError(0);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetSequenceNumber(), "881");
        const std::vector<std::string> lines = log.Messages();
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(c.line); }));
        Drain();
        Request("END_PAYMENT");
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
        // Once the stall has ended the sale, nothing is left that could make a later start void it
        // a second time.
        EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));
        Drain();
    }
}

// A reversal the host neither confirms nor refuses (the terminal still signing on, no answer) may leave the charge
// standing: the sale is not reported failed, and the reversal is tried again a little later.
TEST_F(ManagerTest, AnUnconfirmedReversalIsTriedAgainNotReportedFailed)
{
    testing_support::LogCapture log;
    DriveTo(RunState::PaymentRunningAuto);
    m_device.Sent("881");
    // As in the test before, the number survives on disk alone. The restart then puts the machine
    // into Reversing.
    m_fromDevice.Clear();
    Build();
    Boot();
    ASSERT_EQ(m_manager->GetRunState(), RunState::Reversing);
    // Takes the begin and the run of the first attempt away, so that a request found later belongs
    // to a new attempt.
    m_device.TakeRequest();
    m_device.TakeRequest();

    m_device.Post("/error", Record(R"({ "Operation": "ERROR" })"));
    Step();
    EXPECT_EQ(m_manager->GetRunState(), RunState::Reversing);
    EXPECT_EQ(TakeReply(), nullptr);
    // No new attempt in the same step. It comes later, which keeps a terminal that is busy signing
    // on from being flooded with voids.
    EXPECT_EQ(m_device.TakeRequest(), nullptr);
    const std::vector<std::string> lines = log.Messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // The brackets are empty because the terminal's error record carries no transaction state
        // to put there.
        return line.starts_with("Warning | (Reversing) Sale reversal not confirmed (). Ticket: 12.1, SEQ: 881;");
    }));
    // The sale is still in flight on disk, for a stop meanwhile.
    const std::string saved = testing_support::ReadFile(ResolutionPath());
    // The file must go on naming a running sale. Were it already marked as an error, a restart now
    // would report the failure and give up the void while the charge might still stand.
    EXPECT_NE(saved.find("PaymentRunning"), std::string::npos);
    EXPECT_EQ(saved.find("\"ERROR\""), std::string::npos);

    // Meanwhile the stall waits as for a running sale.
    Request("QUERY_STATUS");
    Step();
    std::unique_ptr<CPaymentInfo> status = TakeReply();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetState(), "PaymentRunning");
    // Steps the manager until the second attempt begins. With the default argument this would
    // fail, as the wait is not over yet.
    ASSERT_TRUE(TakeReversal(true));

    m_device.Post("/void/resolution",
                  Record(R"({ "Charge": { "AmountVoided": "1500", "TransactionState": "SUCCESS" } })"));
    Step();
    EXPECT_EQ(m_manager->GetRunState(), RunState::PaymentResolved);
    std::unique_ptr<CPaymentInfo> result = TakeReply();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetTransactionState(), "ERROR");
    EXPECT_EQ(result->GetAmountAuthorized(), 0);
    EXPECT_EQ(result->GetSequenceNumber(), "881");
}

TEST_F(ManagerTest, ResolutionFileThatResolvesNothingLeavesTheMachineIdle)
{
    // Text that is no JSON, JSON that is no object, and two states that hold neither a running nor
    // a finished sale. None of them may stop the boot or leave a state the stall would have to
    // end.
    const char* const files[] = {
        "{ not json",
        "[1, 2]",
        R"({ "SystemStatus": { "State": "PaymentActive" }, "TicketNumber": "3" })",
        R"({ "SystemStatus": { "State": "Idle" } })",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        // The path is relative to the temporary folder and leads to the same file as
        // ResolutionPath.
        m_dir.Write("root/data/tillward/resolution.json", file);
        Build();
        Boot();
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
        Request("QUERY_STATUS");
        Step();
        std::unique_ptr<CPaymentInfo> status = TakeReply();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->GetState(), "Idle");
        // The third file names ticket 3. An empty ticket here shows that a file which resolves
        // nothing leaves no trace in the current record either.
        EXPECT_EQ(status->GetTicketNumber(), "");
        Drain();
    }
}

// A folder where the file should be: every write of it fails, as on a full disk, until the folder goes.
class UnwritableResolution {
public:
    explicit UnwritableResolution(std::string path)
        : m_path(std::move(path))
    {
        // The file has to go first, since a folder cannot be made where a file stands. The record
        // saved so far is lost with it, so what a test finds afterwards was written later.
        std::filesystem::remove(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~UnwritableResolution() { Lift(); }
    // Removes whatever stands at the path, and does nothing when it is empty. The destructor calls
    // it again, so a file the manager wrote after an explicit Lift goes at the end of the scope:
    // read it before then.
    void Lift() { std::filesystem::remove(m_path); }

private:
    std::string m_path;
};

// A file that is absent or cannot be opened gives empty text, so a search in it fails and the
// check prints nothing behind its message.
std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(ManagerTest, ARunWhoseRecordCannotBeSavedIsRefusedBeforeTheTerminal)
{
    struct Case {
        RunState from;
        const char* operation;
        const char* fields;
        const char* deviceResource;
        // Null where the case does not check the log.
        const char* line;
    };
    const Case cases[] = {
        { RunState::SwipePending, "RUN_PAYMENT_AUTO",
          R"(, "TicketNumber": "12", "SubticketNumber": "1", "AmountRequested": "1300", "TipAmount": 200)",
          "/payment/runauto",
          "(Swipe Pending) Refused RUN_PAYMENT_AUTO: its record could not be saved. Ticket: 12.1." },
        { RunState::PaymentActive, "RUN_PAYMENT_MANUAL",
          R"(, "TicketNumber": "12", "SubticketNumber": "1", "AmountRequested": "1300", "Card": { "Number": "6000123412341234" })",
          "/payment/runmanual", nullptr },
        { RunState::VoidActive, "RUN_VOID", R"(, "Charge": { "SequenceNumber": "880" })", "/void/run", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        testing_support::LogCapture log;
        Build();
        DriveTo(c.from);
        // Blocked after the drive, so the boot and the walk run over a writable folder and only
        // the save of the run fails.
        UnwritableResolution full(ResolutionPath());
        Request(c.operation, c.fields);
        Step();
        std::unique_ptr<CPaymentInfo> reply = TakeReply();
        ASSERT_TRUE(reply);
        // The answer names the state from before the request and the machine stays in it, so the
        // stall may run again or end. Sending the run on regardless could charge a card with no
        // record of it on disk.
        ExpectReplyForm(*reply, "RESP", "FAILURE", c.operation, kStateNames.at(c.from));
        EXPECT_EQ(m_manager->GetRunState(), c.from);
        while (std::unique_ptr<CAppBusPacket> request = m_device.TakeRequest()) {
            // Other requests may be queued; what counts is that the run is not among them.
            EXPECT_FALSE(request->Matches("POST", c.deviceResource));
        }
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line)) << log.Text();
        }
        // Nothing ran: nothing is written later either.
        full.Lift();
        // One more step with the path free again, to show that the refused record was not kept for
        // a later write.
        Step();
        EXPECT_FALSE(std::filesystem::exists(ResolutionPath()));
        Drain();
    }
}

TEST_F(ManagerTest, TheSaleNumberIsWrittenOnceTheFileCanBeWrittenAgain)
{
    DriveTo(RunState::PaymentRunningAuto);
    {
        // Takes the running sale's file away as well, so the text checked at the end has to be a
        // complete new write and not just an added number.
        UnwritableResolution full(ResolutionPath());
        m_device.Sent("881");
        Step();
        EXPECT_FALSE(std::filesystem::is_regular_file(ResolutionPath()));
    }
    // Nothing new comes from the device here. The manager has to remember that its last write
    // failed and try it again in a later step.
    Step();
    const std::string text = FileText(ResolutionPath());
    // The spaces around the colon are those of the styled JSON writer; a change of writer would
    // change this text.
    EXPECT_NE(text.find("\"SequenceNumber\" : \"881\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"PaymentRunning\""), std::string::npos) << text;
}

TEST_F(ManagerTest, AnOutcomeIsToldOnlyOnceItsFileHoldsIt)
{
    DriveTo(RunState::PaymentRunningManual);
    m_device.Sent("881");
    Step();
    UnwritableResolution full(ResolutionPath());
    m_device.Post(
        "/payment/resolution",
        Record(
            R"({ "TicketNumber": "12", "Charge": { "AmountAuthorized": "1500", "SequenceNumber": "881", "ResponseCode": "AA", "TransactionState": "FULL_AUTH" } })"));
    // Several steps, so a result that is merely told late would show as well. As long as the save
    // fails, each step must keep it back: a stall that was told of an approval could lose it again
    // at a restart.
    Step(3);
    EXPECT_FALSE(TakeReply());
    // The stall waits as for any running sale.
    Request("QUERY_STATUS");
    Step();
    std::unique_ptr<CPaymentInfo> status = TakeReply();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetState(), "PaymentRunning");
    // The approval is already known to the manager, but a status query must not give it away
    // before it is saved.
    EXPECT_EQ(status->GetTransactionState(), "");

    full.Lift();
    // The same step saves the result and tells it, with no further packet from the terminal.
    Step();
    std::unique_ptr<CPaymentInfo> sent = TakeReply();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->GetOperation(), "RUN_PAYMENT_MANUAL");
    EXPECT_EQ(sent->GetTransactionState(), "FULL_AUTH");
    EXPECT_EQ(m_manager->GetRunState(), RunState::PaymentResolved);
    const std::string text = FileText(ResolutionPath());
    EXPECT_NE(text.find("\"PaymentResolved\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"FULL_AUTH\""), std::string::npos) << text;
}

// A sale the host did not answer in time, or one it approved for more than was asked, may leave a charge the store
// will not book: it is voided first (asked again, a little later, while the host gives no verdict on the void), and
// only then reported failed with nothing authorised.
TEST_F(ManagerTest, ASaleWhoseChargeTheStoreWouldNotBookIsVoidedBeforeItIsReported)
{
    struct Case {
        const char* resource;
        const char* authorized;
        const char* line;
    };
    // The second case approves 1600 cents for a sale of 1500. The first has no answer at all, and
    // so no amount; in both the number 881 is what the void needs.
    for (const Case& c :
         { Case { "/payment/timeout", "0",
                  "(Payment Running) No host answer for ticket 12.1, SEQ: 881, in time; reversing it." },
           Case { "/payment/resolution", "1600",
                  "(Payment Running) Host approved 1600 cents for ticket 12.1, SEQ: 881, more than was "
                  "asked; reversing it." } }) {
        SCOPED_TRACE(c.resource);
        testing_support::LogCapture log;
        StartNumberedSaleAfresh();
        m_device.Post(
            c.resource,
            Record(std::string(R"({ "TicketNumber": "12", "SubticketNumber": "1", "Charge": { "AmountAuthorized": ")") +
                   c.authorized + R"(", "SequenceNumber": "881", "TransactionState": "ERROR" } })"));
        Step();
        // Not told yet: the host may have charged the card.
        EXPECT_FALSE(TakeReply());
        EXPECT_EQ(m_manager->GetRunState(), RunState::Reversing);
        EXPECT_TRUE(log.Has(c.line)) << log.Text();
        // An "ERROR" answer to the void is no verdict, so the loop expects a second attempt after
        // it; "SUCCESS" then ends the reversal. A "DECLINE" would end it too, as the next test
        // shows.
        for (const char* answer : { R"({ "Charge": { "AmountVoided": "0", "TransactionState": "ERROR" } })",
                                    R"({ "Charge": { "AmountVoided": "1500", "TransactionState": "SUCCESS" } })" }) {
            std::unique_ptr<CPaymentInfo> reversal = TakeReversal(true);
            ASSERT_TRUE(reversal);
            EXPECT_EQ(reversal->GetSequenceNumber(), "881");
            // Checked while each attempt is running: the first, unclear answer must not have been
            // passed on to the stall.
            EXPECT_FALSE(TakeReply());
            m_device.Post("/void/resolution", Record(answer));
            Step();
        }
        // Nothing authorised in either case, also where the host had first approved 1600, because
        // that charge has been voided by now.
        std::unique_ptr<CPaymentInfo> result = TakeAutoTenderError(0);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetSequenceNumber(), "881");
        EXPECT_TRUE(log.Has("(Reversing) Sale reversed. Ticket: 12.1, SEQ: 881, 1500 cents.")) << log.Text();
        EXPECT_NE(FileText(ResolutionPath()).find("\"PaymentResolved\""), std::string::npos);
        Drain();
    }
}

// A host that approved more than was asked and then declines its void still holds the charge: the stall is told
// of an error that carries the amount the host holds, so that the store books it, whether the decline comes at
// once or after a restart in the middle of the reversal.
TEST_F(ManagerTest, AnOverApprovalTheHostWillNotReverseIsReportedWithTheAmountItHolds)
{
    for (const bool restart : { false, true }) {
        SCOPED_TRACE(restart ? "after a restart" : "at once");
        testing_support::LogCapture log;
        StartNumberedSaleAfresh();
        // Holds the approved amount of 1600, which has to survive the whole reversal and, in the
        // second round, the restart as well. The void's answer does not repeat it.
        m_device.Post(
            "/payment/resolution",
            Record(R"({ "TicketNumber": "12", "SubticketNumber": "1", "AmountRequested": "1300", "TipAmount": 200,
                        "Charge": { "AmountAuthorized": "1600", "SequenceNumber": "881", "TransactionState": "ERROR",
                                    "AuthNumber": "A00881" } })"));
        Step();
        ASSERT_EQ(m_manager->GetRunState(), RunState::Reversing);
        if (restart) {
            // Throws away the void that the first manager had queued. Otherwise TakeReversal would
            // be satisfied by the old requests and not show that the new manager starts the void
            // again.
            Drain();
            m_fromDevice.Clear();
            Build();
            Boot();
            ASSERT_EQ(m_manager->GetRunState(), RunState::Reversing);
        }
        ASSERT_TRUE(TakeReversal());
        EXPECT_FALSE(TakeReply());

        m_device.Post("/void/resolution",
                      Record(R"({ "Charge": { "AmountVoided": "0", "TransactionState": "DECLINE" } })"));
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::PaymentResolved);
        // 1600 and not 0: the void was declined, so the host keeps the money. A result of 0 would
        // leave the store without a booking for a charge that stands.
        std::unique_ptr<CPaymentInfo> result = TakeAutoTenderError(1600);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetSequenceNumber(), "881");
        EXPECT_EQ(result->GetTicketNumber(), "12");
        // The amount asked for, 1300 plus 200, stands beside the amount held, so the store can see
        // the difference of 100.
        EXPECT_EQ(result->GetAmountWithTip(), 1500);
        EXPECT_TRUE(log.Has("(Reversing) Over-approval not reversed (DECLINE). Ticket: 12.1, SEQ: 881; the host "
                            "holds 1600 cents, reported with the error."))
            << log.Text();
        const std::string saved = FileText(ResolutionPath());
        EXPECT_NE(saved.find("\"PaymentResolved\""), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"1600\""), std::string::npos) << saved;
        Drain();
    }
}

TEST_F(ManagerTest, ARecordReadOnlyInPartIsKeptAsideAndStillResolved)
{
    struct Case {
        const char* file;
        RunState state;
        const char* line;
    };
    // Both files give TipAmount as text, where the records of the walk give a number. The sale's
    // number and state are still readable and must be acted on: the running one is reversed and
    // the finished one is reported.
    const Case cases[] = {
        { R"({ "TicketNumber": "12", "SubticketNumber": "1", "AmountRequested": "1300", "TipAmount": "0", "Operation": "RUN_PAYMENT_AUTO",
               "Charge": { "SequenceNumber": "881" }, "SystemStatus": { "State": "PaymentRunning" } })",
          RunState::Reversing, "Ticket: 12.1, SEQ: 881, state PaymentRunning." },
        { R"({ "TicketNumber": "13", "SubticketNumber": "2", "TipAmount": "0", "Operation": "RUN_PAYMENT_AUTO",
               "Charge": { "SequenceNumber": "882", "AmountAuthorized": "800", "TransactionState": "FULL_AUTH" },
               "SystemStatus": { "State": "PaymentResolved" } })",
          RunState::PaymentResolved, "Ticket: 13.2, SEQ: 882, state PaymentResolved." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testing_support::LogCapture log;
        // Also removes files set aside by earlier rounds, so the count below is about this case
        // alone.
        std::filesystem::remove_all(Root());
        m_dir.Write("root/data/tillward/resolution.json", c.file);
        Build();
        Boot();
        EXPECT_EQ(m_manager->GetRunState(), c.state);
        EXPECT_TRUE(log.Has(c.line)) << log.Text();
        // The file as it was, beside the one the next outcome replaces.
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Root() + "/data/tillward")) {
            if (entry.path().filename().string().starts_with("resolution-unreadable-")) {
                ++aside;
                // Compared byte for byte. The manager must set the file aside as it found it and
                // not write back its own, partly read version.
                EXPECT_EQ(FileText(entry.path().string()), c.file);
            }
        }
        // Exactly one copy: a boot must not set the same file aside twice.
        EXPECT_EQ(aside, 1);
        if (c.state == RunState::Reversing) {
            std::unique_ptr<CPaymentInfo> reversal = TakeReversal();
            ASSERT_TRUE(reversal);
            EXPECT_EQ(reversal->GetSequenceNumber(), "881");
        } else {
            Request("QUERY_STATUS");
            Step();
            std::unique_ptr<CPaymentInfo> status = TakeReply();
            ASSERT_TRUE(status);
            EXPECT_EQ(status->GetTransactionState(), "FULL_AUTH");
            EXPECT_EQ(status->GetSequenceNumber(), "882");
            // Amounts are passed on as the file had them, although another field of the same
            // record could not be read.
            EXPECT_EQ(status->GetAmountAuthorizedText(), "800");
        }
        Drain();
    }
}

// ---- Lost connection ----------------------------------------------------------------------------------------

TEST_F(ManagerTest, LostConnectionEndsWhatWaitsForTheStall)
{
    struct Case {
        RunState state;
        const char* end;
    };
    // The states in which the machine waits for the stall's next request. With the stall gone none
    // would come, so the manager ends them by itself, with the same request to the terminal that
    // the stall's own end would cause.
    for (const Case& c : { Case { RunState::PaymentActive, "/payment/end" }, Case { RunState::SwipePending, "/payment/end" },
                           Case { RunState::VoidActive, "/void/end" }, Case { RunState::CardReadActive, "/cardread/end" } }) {
        SCOPED_TRACE(kStateNames.at(c.state));
        Build();
        DriveTo(c.state);
        FromServer("/disconnected");
        Step();
        EXPECT_EQ(m_manager->GetRunState(), RunState::Idle);
        // The client that began the operation is gone, so no reply may wait for the next one,
        // which would take it for its own.
        EXPECT_FALSE(TakeReply());
        std::unique_ptr<CAppBusPacket> end = m_device.TakeRequest();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->GetResource(), c.end);
        // The end carries a fresh record, so the terminal is not handed the ticket of the
        // abandoned payment.
        EXPECT_EQ(end->GetPayload<CPaymentInfo>(Slot::First)->GetTicketNumber(), "");
        EXPECT_EQ(end->GetPayload<CPaymentInfo>(Slot::First)->GetState(), "Idle");
        Drain();
    }
}

TEST_F(ManagerTest, ClientReplacedWithinOneStepStillEndsTheWaitForTheFirst)
{
    DriveTo(RunState::PaymentActive);
    // Both notices and the new client's request are queued before a single step. If the manager
    // looked just at whether a client is connected now, it would miss the change and refuse the
    // new payment, since the old one would still be active.
    FromServer("/disconnected");
    FromServer("/connected");
    Request("BEGIN_PAYMENT", R"(, "TicketNumber": "13", "AmountRequested": "500")");
    Step();

    // The order matters: the terminal has to end the first client's payment before it is asked to
    // begin the second.
    std::unique_ptr<CAppBusPacket> end = m_device.TakeRequest();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->GetResource(), "/payment/end");
    std::unique_ptr<CAppBusPacket> begin = m_device.TakeRequest();
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->GetResource(), "/payment/begin");
    std::unique_ptr<CPaymentInfo> reply = TakeReply();
    ASSERT_TRUE(reply);
    ExpectReplyForm(*reply, "RESP", "SUCCESS", "BEGIN_PAYMENT", "PaymentActive");
    EXPECT_EQ(reply->GetTicketNumber(), "13");
}

TEST_F(ManagerTest, LostConnectionDoesNotStopARunningSale)
{
    DriveTo(RunState::PaymentRunningManual);
    FromServer("/disconnected");
    // Extra steps show that the loss of the client is not acted on late either. The card may
    // already be charged, so the sale has to run to its result.
    Step(3);
    EXPECT_EQ(m_manager->GetRunState(), RunState::PaymentRunningManual);
    EXPECT_FALSE(m_device.TakeRequest());

    m_device.Post("/payment/resolution", Record(R"({ "Charge": { "AmountAuthorized": "1500" } })"));
    Step();
    EXPECT_EQ(m_manager->GetRunState(), RunState::PaymentResolved);
    // Saved even with no client connected, so the result also outlives a restart before the stall
    // is back.
    EXPECT_TRUE(std::filesystem::exists(ResolutionPath()));
    // Queued for the server, which keeps it for the next client.
    EXPECT_TRUE(TakeReply());
}

}  // namespace
