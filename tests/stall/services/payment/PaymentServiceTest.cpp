#include "stall/services/payment/PaymentService.h"

#include "platform/process/Process.h"
#include "stall/StallConfig.h"
#include "support/TempDir.h"
#include "tillward/comm/PaymentProcessorClient.h"
#include "utilities/FileSystem.h"
#include "utilities/Path.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"
#include "support/ShortDesignWaits.h"
#include "utilities/socket_transport/SocketFunctions.h"

#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include "support/BuildPaths.h"

namespace {

namespace fs = std::filesystem;
using Slot = CAppBusPacket::PayloadIndex;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds patience = std::chrono::seconds(15))
{
    return testing_support::WaitFor(condition, patience);
}

bool IsAlive(int pid)
{
    return fs::exists("/proc/" + std::to_string(pid));
}

int FreePort()
{
    SocketHandle socket = CreateListenSocket();
    BindAddress(socket, "127.0.0.1", 0);
    const int port = GetLocalPort(socket);
    CloseTcpIpSocket(socket);
    return port;
}

std::unique_ptr<CAppBusPacket> Packet(const char* resource, const char* operation = nullptr)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    if (operation) {
        auto record = std::make_unique<CPaymentInfo>();
        record->SetOperation(operation);
        packet->SetPayload(Slot::First, std::move(record));
    }
    return packet;
}

class RecordedReports : public CPaymentReports {
public:
    void ReportPaymentProcessorKilled(int32_t reason) override { Add("killed " + std::to_string(reason)); }
    void ReportPaymentProcessorStarted() override { Add("started"); }
    void ReportPaymentProcessorConnected(const std::string& version, const std::string&, const Json::Value&) override
    {
        Add("connected " + version);
    }
    void ReportPaymentProcessorDisconnected() override { Add("disconnected"); }
    void ReportAcceptingPaymentStarted() override { Add("accepting"); }

    size_t Count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event));
    }

private:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// The service and the real payment processor client on their threads, with the test as the stall device and the
// three modules. The payment processor program is a stand-in copied into the test's folder under a name no other
// program has; the service finds it through a folder relative to the test program's own.
class PaymentServiceTest : public ::testing::Test {
protected:
    // First: the programs and the service it starts see the short waits.
    testing_support::ShortDesignWaits m_shortWaits;

    void SetUp() override
    {
        InitializeSockets();
        m_name = "fakepay-" + m_dir.Path().filename().string();
        fs::create_directories(Bin());
        RegisterConfigDefaults();
        CConfiguration& config = *g_pConfiguration;
        config.SetString("App", "RootFolder", m_dir.Str() + "root", "Test");
        config.SetString("Payment", "PaymentProcessorExeDir",
                         fs::relative(Bin(), GetModuleDirectory()).string() + "/", "Test");
        config.SetString("Payment", "PaymentProcessorExeName", m_name, "Test");
        config.SetInt("Payment", "ConnectPaymentProcessorPort", m_port, "Test");
        config.SetInt("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 1, "Test");
        // Whole-second timers: a time-out of 1 s may pass at once, and a loaded machine then kills a processor that
        // answers. Three wait two to three seconds; each echo restarts the time-out, so it is no longer than the
        // interval.
        config.SetInt("Payment", "PaymentProcessorHeartbeatTimerSeconds", 3, "Test");
        config.SetInt("Payment", "PaymentProcessorHeartbeatTimeoutSeconds", 3, "Test");

        m_service.Initialize();
        m_service.SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_service.SetRetailModuleQueues(&m_toRetail, &m_fromRetail);
        m_service.SetCarhopAssistModuleQueues(&m_toCarhop, &m_fromCarhop);
        m_service.SetAdminModuleQueues(&m_toAdmin, &m_fromAdmin);
        m_service.SetProcessorClientQueues(&m_toClient, &m_fromClient);
        m_service.SetReports(&m_reports);
        m_client.RegisterRoutes();
        m_client.SetServiceInQueue(&m_toClient);
        m_client.SetServiceOutQueue(&m_fromClient);
    }

    void TearDown() override
    {
        // The stall device's packets wait while the service waits on a killed or started processor: up to the fixed wait each.
        if (m_booted) {
            Control("/shutdown", std::chrono::seconds(30));
        }
        EXPECT_TRUE(m_service.Stop());
        EXPECT_TRUE(m_client.Stop());
        // Anything of ours the service did not end (a failed test) goes now.
        std::vector<ProcessEntry> processes;
        ListProcessesByName(m_name, processes);
        for (const ProcessEntry& process : processes) {
            if (process.executablePath.rfind(m_dir.Path().string(), 0) == 0)
                CProcessHandle(process).Terminate(9);
        }
        DeleteConfiguration();
    }

    fs::path Bin() const { return m_dir.Path() / "bin"; }
    // The path as the service builds and logs it: the program's folder, the configured folder and name.
    std::string LaunchPath() const
    {
        return (CPath(GetModuleDirectory()) + CPath(g_pConfiguration->GetString("Payment", "PaymentProcessorExeDir"))
                + CPath(m_name)).ToString();
    }
    std::string ProgramPath() const { return (Bin() / m_name).string(); }

    // The stand-in at the configured path, listening on the configured port when `listening`.
    void InstallProcessor(bool listening)
    {
        Copy(ProgramPath());
        if (listening)
            m_dir.Write("bin/port", std::to_string(m_port));
    }

    static void Copy(const fs::path& target)
    {
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(testing_support::BuildFolder()) / "tests/stall/services/payment/fake_processor/fake_payment_processor",
                      target, fs::copy_options::overwrite_existing);
    }

    std::vector<int> Starts() const
    {
        std::vector<int> pids;
        std::istringstream lines(m_dir.Read("bin/starts.txt"));
        for (int pid; lines >> pid;)
            pids.push_back(pid);
        return pids;
    }

    void Start()
    {
        ASSERT_TRUE(m_service.Start());
        ASSERT_TRUE(m_client.Start());
        Control("/boot");
        m_booted = true;
        ExpectNext(m_toRetail, "/payment/processor/offline");
        ExpectNext(m_toCarhop, "/payment/processor/offline");
    }

    void Control(const char* resource, std::chrono::seconds patience = std::chrono::seconds(15))
    {
        std::unique_ptr<CAppBusPacket> request = Packet(resource);
        ASSERT_TRUE(m_fromDevice.Push(request));
        std::unique_ptr<CAppBusPacket> answer = Next(m_toDevice, patience);
        ASSERT_TRUE(answer) << resource;
        EXPECT_TRUE(answer->Matches("POST", resource));
    }

    void Post(CAppBusQueue& queue, std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(queue.Push(packet)); }

    static std::unique_ptr<CAppBusPacket> Next(CAppBusQueue& queue, std::chrono::seconds patience = std::chrono::seconds(15))
    {
        std::unique_ptr<CAppBusPacket> packet;
        WaitFor([&] { return (packet = queue.Pop()) != nullptr; }, patience);
        return packet;
    }

    static void ExpectNext(CAppBusQueue& queue, const char* resource, std::chrono::seconds patience = std::chrono::seconds(15))
    {
        std::unique_ptr<CAppBusPacket> packet = Next(queue, patience);
        ASSERT_TRUE(packet) << "nothing instead of " << resource;
        EXPECT_EQ(packet->GetResource(), resource);
    }

    // Whether the line was logged since the test began.
    bool Logged(const std::string& line)
    {
        for (std::string& message : m_log.Messages())
            m_lines.push_back(std::move(message));
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    size_t CountLogged(const std::string& line)
    {
        Logged(line);
        return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool WaitForLog(const std::string& line, std::chrono::seconds patience = std::chrono::seconds(15))
    {
        return WaitFor([&] { return Logged(line); }, patience);
    }

    bool AskConnection()
    {
        Post(m_fromAdmin, Packet("/payment/connection"));
        std::unique_ptr<CAppBusPacket> answer = Next(m_toAdmin);
        EXPECT_TRUE(answer && answer->Matches("POST", "/payment/connection"));
        const bool* connected = answer ? answer->GetPayload<bool>(Slot::First) : nullptr;
        EXPECT_TRUE(connected);
        return connected && *connected;
    }

    testing_support::LogCapture m_log;
    std::vector<std::string> m_lines;
    testing_support::TempDir m_dir;
    std::string m_name;
    int m_port = FreePort();
    bool m_booted = false;
    RecordedReports m_reports;
    CAppBusQueue m_toDevice, m_fromDevice, m_toRetail, m_fromRetail, m_toCarhop, m_fromCarhop;
    CAppBusQueue m_toAdmin, m_fromAdmin, m_toClient, m_fromClient;
    CAppBusQueue m_spareIn, m_spareOut;
    CPaymentService m_service;
    CPaymentProcessorClient m_client;
};

// The whole life of the link, with the fixed waits after each start and kill (shortened here): the program is
// started after a failed connect, checked with ECHO, waited for while it boots, used, and killed and started again
// after the wait when it stops answering.
TEST_F(PaymentServiceTest, StartsTheProcessorWaitsForItAndRestartsItWhenItStopsAnswering)
{
    InstallProcessor(true);
    m_dir.Write("bin/state", "Bootup");
    Start();

    ASSERT_TRUE(WaitForLog("Info | Connect failed. Launching processor instance."));
    ASSERT_TRUE(WaitForLog("Info | Payment process started OK from path \"" + LaunchPath() + "\"."));
    // The start is reported once the launch has returned, just after its log line.
    WaitFor([&] { return m_reports.Count("started") == 1u; });
    EXPECT_EQ(m_reports.Count("started"), 1u);
    ASSERT_TRUE(WaitForLog("Info | Processor not yet running. Currently in state Bootup.", std::chrono::seconds(20)));
    EXPECT_TRUE(AskConnection());

    m_dir.Write("bin/state", "Idle");
    ExpectNext(m_toRetail, "/payment/processor/online", std::chrono::seconds(20));
    ExpectNext(m_toCarhop, "/payment/processor/online");
    EXPECT_EQ(m_reports.Count("connected 1.0.0.1"), 1u);

    // Records go to the module that takes payments, and to no one before one has said so.
    Post(m_fromRetail, Packet("/send/packet", "BEGIN_PAYMENT"));
    ASSERT_TRUE(WaitForLog("Error | No active driver, dropping packet."));
    Post(m_fromRetail, Packet("/payment/active"));
    Post(m_fromRetail, Packet("/send/packet", "BEGIN_PAYMENT"));
    std::unique_ptr<CAppBusPacket> answer = Next(m_toRetail);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->Matches("POST", "/receive/packet"));
    ASSERT_TRUE(answer->GetPayload<CPaymentInfo>(Slot::First));
    EXPECT_EQ(answer->GetPayload<CPaymentInfo>(Slot::First)->GetOperation(), "BEGIN_PAYMENT");
    EXPECT_EQ(m_reports.Count("accepting"), 1u);

    // It stops answering: killed after the echo time-out, the modules told, started again after the fixed wait.
    // A loaded machine may already have had a slow start or a late echo end in a restart, as it should: the
    // instance that answers now is the last one started.
    const std::vector<int> first = Starts();
    ASSERT_FALSE(first.empty());
    const size_t startsBefore = first.size();
    const size_t killsBefore = m_reports.Count("killed 3");
    // A start killed before it came up (a slow start on a loaded machine) is reported but never wrote its pid.
    const size_t reportedBefore = m_reports.Count("started");
    const std::string echoKill = "Info | Payment processor killed due to echo timeout";
    const size_t echoKillsBefore = CountLogged(echoKill);
    m_dir.Write("bin/silent", "");
    ASSERT_TRUE(WaitFor([&] { return CountLogged(echoKill) > echoKillsBefore; }, std::chrono::seconds(20)));
    const auto killedAt = Clock::now();
    EXPECT_EQ(m_reports.Count("killed 3"), killsBefore + 1);
    EXPECT_FALSE(IsAlive(first.back()));
    ExpectNext(m_toRetail, "/payment/processor/offline");
    ExpectNext(m_toCarhop, "/payment/processor/offline");
    fs::remove(Bin() / "silent");

    ASSERT_TRUE(WaitFor([&] { return Starts().size() == startsBefore + 1; }, std::chrono::seconds(20)));
    EXPECT_GE(Clock::now() - killedAt, DesignWaitTime(DesignWait::PaymentProcessorStartWait) * 9 / 10);
    EXPECT_TRUE(Logged("Info | Launching processor instance."));
    ExpectNext(m_toRetail, "/payment/processor/online", std::chrono::seconds(25));
    EXPECT_EQ(m_reports.Count("started"), reportedBefore + 1);
}

// A payment may be asked for as soon as the stall shows its screens: the program is looked for at boot and started,
// and connected to once it had its wait to come up, not a reconnect interval (here ten minutes) later.
TEST_F(PaymentServiceTest, TheProcessorIsStartedAtBootAndConnectedToOnceItHadItsTimeToComeUp)
{
    g_pConfiguration->SetInt("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 600, "Test");
    InstallProcessor(true);
    Start();
    ASSERT_TRUE(WaitForLog("Info | Connect failed. Launching processor instance."));
    ExpectNext(m_toRetail, "/payment/processor/online", std::chrono::seconds(20));
    ExpectNext(m_toCarhop, "/payment/processor/online");
    EXPECT_EQ(CountLogged("Info | Attempting to connect to payment service"), 2u);
    EXPECT_EQ(Starts().size(), 1u);
    EXPECT_EQ(m_reports.Count("started"), 1u);
}

// A program that does not listen yet when its wait has passed is not killed for it: it keeps running until the
// reconnect interval's attempt, as after any other start.
TEST_F(PaymentServiceTest, AProgramJustStartedThatDoesNotListenYetIsLeftRunningUntilTheNextAttempt)
{
    g_pConfiguration->SetInt("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 600, "Test");
    InstallProcessor(false);
    Start();
    ASSERT_TRUE(
        WaitForLog("Info | Processor instance not listening yet. Wait for reconnect", std::chrono::seconds(20)));
    ASSERT_EQ(Starts().size(), 1u);
    EXPECT_TRUE(IsAlive(Starts().front()));
    EXPECT_EQ(m_reports.Count("started"), 1u);
    EXPECT_EQ(m_reports.Count("killed 2"), 0u);
}

// The modules' activations made while a program just started has its wait are taken as they come: the
// processor's answers go to the module activated last, not to the one whose queue is read last.
TEST_F(PaymentServiceTest, ActivationsWhileAStartIsWaitedOnAreTakenAsTheyCome)
{
    g_pConfiguration->SetInt("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 600, "Test");
    InstallProcessor(true);
    Start();
    ASSERT_TRUE(WaitForLog("Info | Payment process started OK from path \"" + LaunchPath() + "\"."));
    // Each given a moment to be taken, well within the wait.
    for (CAppBusQueue* queue : { &m_fromRetail, &m_fromAdmin }) {
        Post(*queue, Packet("/payment/active"));
        WaitFor([&] { return !queue->HasItems(); }, std::chrono::seconds(1));
    }
    ASSERT_TRUE(WaitForLog("Info | Admin active."));
    ASSERT_TRUE(Logged("Info | Retail active."));

    ExpectNext(m_toRetail, "/payment/processor/online", std::chrono::seconds(20));
    Post(m_fromAdmin, Packet("/send/packet", "BEGIN_PAYMENT"));
    std::unique_ptr<CAppBusPacket> answer = Next(m_toAdmin);
    ASSERT_TRUE(answer) << "the answer went to the retail module";
    EXPECT_TRUE(answer->Matches("POST", "/receive/packet"));
    EXPECT_FALSE(m_toRetail.HasItems());
}

// With no program at the configured path every failed connect says so, and the next attempt follows one reconnect
// interval later.
TEST_F(PaymentServiceTest, WithoutTheProgramEveryFailedConnectIsLoggedAndRetried)
{
    Start();
    const std::string missing = "Error | Unable to find application at path \"" + LaunchPath() + "\".";
    ASSERT_TRUE(WaitFor([&] { return CountLogged("Info | No processor instance launched. Wait for reconnect") >= 2; }));
    EXPECT_GE(CountLogged(missing), 2u);
    EXPECT_EQ(m_reports.Count("started"), 0u);
    EXPECT_FALSE(AskConnection());
}

// A kill ends every process of this user that runs the configured file, and no other: not the same name in
// another folder, not another letter case, not another name.
TEST_F(PaymentServiceTest, AKillEndsOnlyTheConfiguredProgram)
{
    g_pConfiguration->SetInt("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 600, "Test");
    InstallProcessor(false);
    const std::string otherFolder = (m_dir.Path() / "other" / m_name).string();
    std::string upperName = m_name;
    std::transform(upperName.begin(), upperName.end(), upperName.begin(), ::toupper);
    const std::string otherCase = (Bin() / upperName).string();
    Copy(otherFolder);
    Copy(otherCase);

    int ours1 = 0, ours2 = 0, elsewhere = 0, uppercase = 0;
    ASSERT_EQ(StartProgram(ProgramPath(), &ours1), 0);
    ASSERT_EQ(StartProgram(ProgramPath(), &ours2), 0);
    ASSERT_EQ(StartProgram(otherFolder, &elsewhere), 0);
    ASSERT_EQ(StartProgram(otherCase, &uppercase), 0);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<ProcessEntry> listed;
        ListProcessesByName(m_name, listed);
        return listed.size() == 4;
    }));

    Start();
    Post(m_fromAdmin, Packet("/payment/refresh"));
    ASSERT_TRUE(WaitForLog("Info | Refresh. Processor instance killed."));
    EXPECT_FALSE(IsAlive(ours1));
    EXPECT_FALSE(IsAlive(ours2));
    EXPECT_TRUE(IsAlive(elsewhere));
    EXPECT_TRUE(IsAlive(uppercase));
    EXPECT_TRUE(Logged("Debug | Killing process " + std::to_string(ours1) + " \"" + m_name + "\"."));
    EXPECT_EQ(m_reports.Count("killed 1"), 1u);

    // At shutdown the configured program goes too.
    int ours3 = 0;
    ASSERT_EQ(StartProgram(ProgramPath(), &ours3), 0);
    // Its own start recorded: how many starts came before it depends on when the service started its own
    // processor after the kill's wait.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> starts = Starts();
        return std::find(starts.begin(), starts.end(), ours3) != starts.end();
    }));
    Control("/shutdown");
    m_booted = false;
    EXPECT_TRUE(Logged("Info | Processor instance killed on shutdown"));
    EXPECT_EQ(m_reports.Count("killed 0"), 1u);
    EXPECT_FALSE(IsAlive(ours3));
    EXPECT_TRUE(IsAlive(elsewhere));

    CProcessHandle(ProcessEntry { elsewhere, m_name, ResolveExecutablePath(otherFolder) }).Terminate(9);
    CProcessHandle(ProcessEntry { uppercase, upperName, ResolveExecutablePath(otherCase) }).Terminate(9);
}

// A program named within a folder ("bin/name", as an update may set it and the stall starts it) is found by its own
// file name: one that does not answer is ended, where a second one would be started beside it.
TEST_F(PaymentServiceTest, AProgramNamedWithinAFolderThatDoesNotAnswerIsEndedBeforeAnotherStarts)
{
    g_pConfiguration->SetInt("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 600, "Test");
    g_pConfiguration->SetString("Payment", "PaymentProcessorExeDir",
                                fs::relative(m_dir.Path(), GetModuleDirectory()).string() + "/", "Test");
    g_pConfiguration->SetString("Payment", "PaymentProcessorExeName", "bin/" + m_name, "Test");
    InstallProcessor(false);
    int hung = 0;
    ASSERT_EQ(StartProgram(ProgramPath(), &hung), 0);
    ASSERT_TRUE(WaitFor([&] { return !Starts().empty(); }));

    Start();
    const std::string killed = "Info | Connect failed. Processor instance killed.";
    const std::string launched = "Info | Connect failed. Launching processor instance.";
    ASSERT_TRUE(WaitFor([&] { return Logged(killed) || Logged(launched); }));
    EXPECT_TRUE(Logged(killed));
    EXPECT_FALSE(Logged(launched));
    EXPECT_TRUE(WaitFor([&] { return !IsAlive(hung); }));
    EXPECT_EQ(m_reports.Count("killed 2"), 1u);
}

// A processor that connects but never answers, and whose process the service cannot kill (it runs another file):
// after the echo time-out the link to it is dropped, so the connect that follows the new start is carried out
// rather than parked behind the silent link.
TEST_F(PaymentServiceTest, AfterAnEchoTimeOutWithoutAKillTheNextConnectIsMade)
{
    InstallProcessor(false);
    const fs::path other = m_dir.Path() / "other";
    Copy(other / m_name);
    m_dir.Write("other/port", std::to_string(m_port));
    m_dir.Write("other/silent", "");
    int silent = 0;
    ASSERT_EQ(StartProgram((other / m_name).string(), &silent), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_dir.Read("other/starts.txt").empty(); }));
    Start();

    ASSERT_TRUE(WaitForLog("Warning | Payment processor could not be killed due to echo timeout"));
    ASSERT_TRUE(WaitForLog("Info | Payment processor (re)launched after echo timeout"));
    ASSERT_TRUE(WaitFor([&] { return CountLogged("Info | Connected to processor.") >= 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(IsAlive(silent));
    CProcessHandle(ProcessEntry { silent, m_name, ResolveExecutablePath((other / m_name).string()) }).Terminate(9);
}

// A connect request the client leaves unanswered is given up after one reconnect interval: the client is told to
// disconnect, which drops the parked request, and the service tries again.
TEST_F(PaymentServiceTest, AnUnansweredConnectIsGivenUpAfterTheReconnectInterval)
{
    // The test is a client that never answers; the real one runs on queues of its own.
    m_client.SetServiceInQueue(&m_spareIn);
    m_client.SetServiceOutQueue(&m_spareOut);
    Start();
    ExpectNext(m_toClient, "/payment/service/connect");
    ExpectNext(m_toClient, "/payment/service/disconnect");
    EXPECT_TRUE(Logged("Warning | No answer to the connect request. Wait for reconnect"));
    ExpectNext(m_toClient, "/payment/service/connect");
}

// Link timers a store may send past their ends are held to a working range; a keep-alive of more than 24 days no
// longer overflows when it is sent in milliseconds.
TEST_F(PaymentServiceTest, LinkTimersPastTheirEndsAreHeldToAWorkingRange)
{
    m_client.SetServiceInQueue(&m_spareIn);
    m_client.SetServiceOutQueue(&m_spareOut);
    CConfiguration& config = *g_pConfiguration;
    config.SetInt("Payment", "PaymentProcessorTcpKeepaliveIdleTimeSeconds", INT_MAX, "Test");
    config.SetInt("Payment", "PaymentProcessorTcpKeepaliveRetryTimeSeconds", -3, "Test");
    config.SetInt("Payment", "PaymentProcessorHeartbeatTimeoutSeconds", 0, "Test");
    Start();
    std::unique_ptr<CAppBusPacket> connect = Next(m_toClient);
    ASSERT_TRUE(connect);
    ASSERT_EQ(connect->GetResource(), "/payment/service/connect");
    const auto* idle = connect->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::Third);
    const auto* retry = connect->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::Fourth);
    ASSERT_TRUE(idle && retry);
    EXPECT_EQ(*idle, 3600 * 1000);
    EXPECT_EQ(*retry, 1000);
    EXPECT_TRUE(Logged("Warning | Setting Payment.PaymentProcessorTcpKeepaliveIdleTimeSeconds of 2147483647 lies "
                       "outside 1 to 3600; 3600 is used"));
    EXPECT_TRUE(Logged("Warning | Setting Payment.PaymentProcessorHeartbeatTimeoutSeconds of 0 lies outside 1 to "
                       "3600; 1 is used"));
}

// The stall device's packets wait while an ECHO is outstanding: a "/reload/config" that lengthens the heartbeat
// time-out does not stretch the echo wait already running.
TEST_F(PaymentServiceTest, AReloadWaitsWhileAnEchoIsOutstanding)
{
    g_pConfiguration->SetInt("Payment", "PaymentProcessorHeartbeatTimeoutSeconds", 3, "Test");
    InstallProcessor(true);
    m_dir.Write("bin/silent", "");
    int processor = 0;
    ASSERT_EQ(StartProgram(ProgramPath(), &processor), 0);
    ASSERT_TRUE(WaitFor([&] { return Starts().size() == 1; }));
    Start();

    ASSERT_TRUE(WaitForLog("Info | Connected to processor."));
    g_pConfiguration->SetInt("Payment", "PaymentProcessorHeartbeatTimeoutSeconds", 600, "Test");
    Post(m_fromDevice, Packet("/reload/config"));
    ASSERT_TRUE(WaitForLog("Debug | Echo timeout. Killing Payment Processor."));
    EXPECT_TRUE(WaitForLog("Info | Payment processor killed due to echo timeout"));
    // Nothing to start again: the service is back in Disconnected after the wait and takes the shutdown.
    fs::remove(ProgramPath());
}

}  // namespace
