// The admin module in the real container: the test plays the UI on the modules' queues (54 out, 55 in).

#include "data/volm4/StallDiagnostics.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/SysGen.h"
#include "stall/modules/admin/SetupData.h"
#include "utilities/JsonRead.h"
#include "utilities/configuration/Configuration.h"

#include "support/LoopbackPort.h"
#include "support/OwnNetwork.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Slot = CAppBusPacket::PayloadIndex;
using testing_support::CountLogMessage;
using testing_support::ReadDayLog;
using testing_support::RunInOwnNetwork;
using testing_support::TempDir;
using testing_support::WaitFor;

// Upper limit for one wait; a wait ends as soon as its condition holds. A helper called inside
// another wait's condition, as in the refresh test below, brings its own limit of this length.
constexpr std::chrono::seconds kWait(60);

// Processes of ours running that exact executable file.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& executable)
{
    std::vector<pid_t> found;
    std::error_code error;
    // With the error_code argument a /proc that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        std::error_code linkError;
        // Folders whose names are all digits are processes; the rest of /proc is skipped. A link
        // that cannot be read, because the process has ended or belongs to someone else, comes
        // back as an empty path and so matches nothing.
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            std::filesystem::read_symlink(entry.path() / "exe", linkError) == executable) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// Runs a whole SysGen inside the test process and talks to it as the UI would. StartStall sets the
// configuration and boots the container, ToAdmin and its wrappers push packets in, WaitForUI takes
// the answers out, and WaitForLog follows the steps that show up in the day log alone. The waits
// consume packets, so a test has to expect them in the order the modules send them.
class AdminSysGenTest : public ::testing::Test {
protected:
    // Also runs after a failed ASSERT, so a container left running by an aborted test is stopped
    // before the temporary folder goes.
    void TearDown() override { StopStall(); }

    std::string Root() const { return m_dir.Str() + "root"; }

    // The container on the test's root folder; `configure` adds settings before it starts.
    void StartStall(const std::function<void(CConfiguration&)>& configure = nullptr)
    {
        // The order matters: defaults first, then the fixture's values, then the test's own, so
        // that a later value replaces an earlier one.
        RegisterConfigDefaults();
        CConfiguration& config = *g_pConfiguration;
        config.SetString("App", "RootFolder", Root(), "Test");
        config.SetBool("App", "AbleToChangeComputerSettings", false, "Test");
        config.SetInt("App", "GlobalLogLevel", 1, "Test");
        config.SetString("App", "AdminLogin", "Secret7", "Test");
        // Running after the fixture's settings lets a test override them, as the wizard test does
        // with AbleToChangeComputerSettings.
        if (configure) {
            configure(config);
        }
        // RootFolder already points into the temporary folder here, so a setup-config.json the
        // test wrote there beforehand is in place for the load.
        LoadSetupConfig();
        m_sysGen = std::make_unique<SysGen>();
        // Logging comes up before Init and Start so that the boot's own messages reach the day log
        // that WaitForLog searches.
        m_sysGen->InitLogging();
        m_sysGen->ApplyLogLevel();
        m_sysGen->Init();
        m_sysGen->Start();
    }

    void StopStall()
    {
        // The guard makes a second call harmless: several tests stop the stall themselves and
        // TearDown then calls this again. The configuration is deleted last, once the container
        // using it is gone.
        if (m_sysGen) {
            m_sysGen->Stop();
            m_sysGen->Cleanup();
            m_sysGen.reset();
            DeleteConfiguration();
        }
    }

    std::string StallLog() const { return ReadDayLog(Root() + "/logs/stall"); }
    bool WaitForLog(const std::string& message)
    {
        // Searches the whole day log on each try, so a message written before the call counts too.
        // It shows that something has happened, not that it happened again.
        const bool found = WaitFor([&] { return CountLogMessage(StallLog(), message) > 0; }, kWait);
        const std::string log = StallLog();
        // On failure the last 4000 characters are printed: a log of 4500 starts at 500, a shorter
        // one is shown whole.
        EXPECT_TRUE(found) << message << "\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        return found;
    }

    // A packet from the admin UI mode through the module manager.
    void ToAdmin(const std::string& verb, const std::string& resource, std::unique_ptr<CAppBusPacket> packet = nullptr)
    {
        // No packet given means a request without a payload; callers with a payload build the
        // packet themselves and hand it over.
        if (!packet) {
            packet = MakePacket(verb, resource);
        }
        packet->SetVerbResource(verb, resource);
        packet->SetTo("Module Mgr|AdminModule");
        // A failed ASSERT leaves just this helper, not the calling test, which then fails at its
        // next wait.
        ASSERT_TRUE(m_sysGen->GetUIToModulesQueue()->Push(packet));
    }
    // The values are positional answers to one wizard step: identity with { 4, 512 } is later
    // saved as stall 4 of store 512.
    void Data(const std::string& step, std::vector<int32_t> values)
    {
        auto packet = MakePacket("DATA", "/setup/" + step);
        packet->SetPayload(Slot::First, std::make_unique<SetupData>(SetupData { std::move(values) }));
        ToAdmin("DATA", "/setup/" + step, std::move(packet));
    }
    void Login(const std::string& password)
    {
        auto packet = MakePacket("AUTH", "/admin/login");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(password));
        ToAdmin("AUTH", "/admin/login", std::move(packet));
    }

    // Takes the modules' packets to the UI until one passes the test; null when none came in time.
    std::unique_ptr<CAppBusPacket> WaitForUI(const std::function<bool(const CAppBusPacket&)>& test)
    {
        std::unique_ptr<CAppBusPacket> found;
        WaitFor(
            [&] {
                // Empties the queue until a packet passes. Those that fail the test are dropped
                // for good, while those behind the match stay queued for the next wait.
                while (std::unique_ptr<CAppBusPacket> packet = m_sysGen->GetModulesToUIQueue()->Pop()) {
                    if (test(*packet)) {
                        found = std::move(packet);
                        return true;
                    }
                }
                return false;
            },
            kWait);
        return found;
    }
    bool WaitForLayout(const std::string& layout)
    {
        const bool shown = WaitForUI([&](const CAppBusPacket& p) {
                               return p.Matches("PUT", "/ui/layout") && PayloadText(p, Slot::First) == layout;
                           }) != nullptr;
        EXPECT_TRUE(shown) << layout;
        return shown;
    }
    // Waits for the diagnostics posted with a card-reader status that passes the test.
    std::string WaitForCardReader(const std::function<bool(const std::string&)>& test)
    {
        // Filled inside the test because the packet itself is discarded. It stays empty when no
        // status passes in time, which callers must treat as failure.
        std::string status;
        WaitForUI([&](const CAppBusPacket& p) {
            const CStallDiagnostics* record = p.GetPayload<CStallDiagnostics>(Slot::First);
            // The record is null for packets that carry no diagnostics, hence the check before its
            // status is read.
            if (p.Matches("POST", "/admin/info") && record && test(record->GetCardReaderStatus())) {
                status = record->GetCardReaderStatus();
                return true;
            }
            return false;
        });
        return status;
    }

    // From the customer screen, once the boot has handed it the retail module, into the diagnostics, logged in.
    void OpenDiagnostics()
    {
        // Activating the admin module before this point could be undone by the boot's own switch
        // to the retail module.
        ASSERT_TRUE(WaitForLog("Setting RetailModule ACTIVE"));
        auto activate = MakePacket("ACTIVATE", "/module");
        activate->SetTo("Module Mgr");
        activate->SetPayload(Slot::First, std::make_unique<std::string>("AdminModule"));
        ASSERT_TRUE(m_sysGen->GetUIToModulesQueue()->Push(activate));
        // The request is answered with the login screen first; the diagnostics appear once the
        // password is accepted.
        ToAdmin("SHOW", "/admin/diagnostics");
        ASSERT_TRUE(WaitForLayout("/layout/admin/enterlogincredentials"));
        Login("Secret7");
        ASSERT_TRUE(WaitForLayout("/layout/admin/diagnosticinfo"));
    }

    // Declared before the container, so it is destroyed after it and the folder outlives whatever
    // still uses it.
    TempDir m_dir;
    std::unique_ptr<SysGen> m_sysGen;
};

// A fresh stall: the boot waits in the wizard, which asks for the password after the orientation, detects the
// serial button board from the image version, saves the set-up and lets the boot go on.
TEST_F(AdminSysGenTest, TheBootWizardSetsUpAFreshStallAndTheBootGoesOn)
{
    // Both rounds walk the same wizard and expect the same saved file; the flag changes just which
    // system commands appear in the dry-run file.
    for (const bool mayChangeComputer : { true, false }) {
        SCOPED_TRACE(mayChangeComputer);
        RunInOwnNetwork([&] {
            m_dir.Write("root/ImageVersion.txt", "Stall image GOLD_V3 build 12");
            StartStall([&](CConfiguration& config) {
                config.SetBool("App", "AbleToChangeComputerSettings", mayChangeComputer, "Test");
            });
            ASSERT_TRUE(WaitForLog("**** Boot: Stall setup."));
            ASSERT_TRUE(WaitForLayout("/layout/setup/orientation"));
            Data("orientation", { 1 });
            ASSERT_TRUE(WaitForLayout("/layout/admin/enterlogincredentials"));
            // Differs from the configured password in the case of one letter and must be refused.
            // The login stays open for the second try.
            Login("secret7");
            ASSERT_TRUE(WaitForUI([](const CAppBusPacket& p) { return p.Matches("POST", "/login/error"); }));
            Login("Secret7");
            ASSERT_TRUE(WaitForLayout("/layout/setup/hardware"));
            Data("hardware", { 0, 1 });
            ASSERT_TRUE(WaitForLayout("/layout/setup/identity"));
            Data("identity", { 4, 512 });
            ASSERT_TRUE(WaitForLayout("/layout/setup/timezone"));
            Data("timezone", { 3 });
            ASSERT_TRUE(WaitForLayout("/layout/setup/redbtn/auto"));
            std::unique_ptr<CAppBusPacket> summary =
                WaitForUI([](const CAppBusPacket& p) { return p.Matches("DATA", "/setup/summary"); });
            // WaitForUI returns null on a timeout, so this must hold before the payload is read.
            ASSERT_TRUE(summary);
            ASSERT_TRUE(summary->GetPayload<SetupValues>(Slot::First));
            EXPECT_EQ(summary->GetPayload<SetupValues>(Slot::First)->redButtonProvider, 1);
            ToAdmin("POST", "/setup/save");
            ASSERT_TRUE(WaitForLog("**** Boot: Stall setup done."));
            EXPECT_TRUE(WaitForUI([](const CAppBusPacket& p) { return p.Matches("SHOW", "/boot"); }));
            // Stopped before the files are read, so that the container no longer writes to them.
            StopStall();

            const std::string file = Root() + "/conf/stall/setup-config.json";
            struct stat info {};
            ASSERT_EQ(stat(file.c_str(), &info), 0);
            // The mask strips the file type bits, leaving the permissions: read and write for the
            // owner, nothing for others.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            Json::Value saved;
            ASSERT_TRUE(ParseJsonText(m_dir.Read("root/conf/stall/setup-config.json"), saved));
            EXPECT_EQ(saved["Setup"]["StoreIP"].asString(), "10.5.12.1");
            EXPECT_EQ(saved["Setup"]["StoreNumber"].asInt(), 512);
            EXPECT_EQ(saved["Setup"]["StallNumber"].asInt(), 4);
            EXPECT_EQ(saved["Setup"]["RedButtonProvider"].asString(), "TARVEX");
            EXPECT_EQ(saved["Setup"]["TimeZone"].asString(), "Pacific Standard Time");
            EXPECT_EQ(saved["Setup"]["NetworkType"].asString(), "Wired");
            EXPECT_EQ(saved["App"]["StallOrientation"].asInt(), 1);

            const std::string dryRun = m_dir.Read("root/data/system/dry-run.txt");
            // Comparing with the flag checks both directions: the command must be there when
            // changes are allowed and absent when they are not. Stall 4 is padded to 04 in the
            // host name.
            EXPECT_EQ(dryRun.find("hostnamectl set-hostname QX-512-04") != std::string::npos, mayChangeComputer)
                << dryRun;
            EXPECT_EQ(dryRun.find("timedatectl set-timezone America/Los_Angeles") != std::string::npos,
                      mayChangeComputer)
                << dryRun;
        });
        // The next round needs a fresh stall: a leftover set-up file would spoil that, and old log
        // lines would satisfy WaitForLog at once.
        std::filesystem::remove_all(Root());
    }
}

// A folder where the set-up file belongs: the save fails, the wizard shows the summary again and the boot stays
// held in the set-up.
TEST_F(AdminSysGenTest, AnUnwritableSetupFileHoldsTheBoot)
{
    // A directory in the file's place makes the write fail even for root, whom permission bits
    // would not stop.
    std::filesystem::create_directories(Root() + "/conf/stall/setup-config.json");
    StartStall([](CConfiguration& config) { config.SetString("App", "StallType", "DriveThru", "Test"); });
    ASSERT_TRUE(WaitForLayout("/layout/setup/orientation"));
    Data("orientation", { 0 });
    ASSERT_TRUE(WaitForLayout("/layout/admin/enterlogincredentials"));
    Login("Secret7");
    ASSERT_TRUE(WaitForLayout("/layout/setup/hardware"));
    Data("hardware", { 2, 0 });
    ASSERT_TRUE(WaitForLayout("/layout/setup/identity"));
    Data("identity", { 4, 512 });
    ASSERT_TRUE(WaitForLayout("/layout/setup/timezone"));
    Data("timezone", { 1 });
    ASSERT_TRUE(WaitForLayout("/layout/setup/summary"));
    ToAdmin("POST", "/setup/save");
    ASSERT_TRUE(WaitForLog("The stall setup could not be saved; showing the summary again."));
    // The first summary was consumed by the wait above, so this one can be met just by a summary
    // sent after the failed save.
    EXPECT_TRUE(WaitForLayout("/layout/setup/summary"));
    StopStall();
    // Counted after the stop, when a late message can no longer turn up.
    EXPECT_EQ(CountLogMessage(StallLog(), "**** Boot: Stall setup done."), 0);
}

// A set-up stall whose store is a closed port on loopback, with its payment processor program beside it.
class AdminDiagnosticsTest : public AdminSysGenTest {
protected:
    // With the stall and store numbers already on disk, these tests go straight to the customer
    // screen without walking the wizard.
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir.Path() / "prog");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(testing_support::FreeLoopbackPort()) + " } }");
    }

    void TearDown() override
    {
        // The stall goes first so that it cannot launch another processor after the leftovers are
        // killed.
        StopStall();
        for (const pid_t pid : ProcessesOf(m_dir.Path() / "prog" / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    // A copy, not a link: the stall kills every processor of that exact file, and other tests run theirs.
    void CopyProcessor()
    {
        const std::filesystem::path built = testing_support::BuildFolder() + "/tillward";
        const std::filesystem::path prog = m_dir.Path() / "prog";
        std::filesystem::copy_file(built / "tillward", prog / "tillward");
        // The library and its folder are copied together, and just when the build produced the
        // library.
        if (std::filesystem::exists(built / "QEV_POS.so")) {
            std::filesystem::copy(built / "QEV_POS.so", prog / "QEV_POS.so");
            std::filesystem::copy(built / "Quindel", prog / "Quindel", std::filesystem::copy_options::recursive);
        }
    }

    // The processor's folder relative to the program's (the test's) folder, as the stall looks it up.
    void StartWithProcessorIn(const std::filesystem::path& folder)
    {
        // One port goes into both configurations: the processor serves on it and the stall
        // connects to it. The shared root folder also puts the processor's log beside the stall's.
        const int port = testing_support::FreeLoopbackPort();
        m_dir.Write("prog/app-config-tillward.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                         R"(" }, "Operations": { "ServePaymentPort": )" +
                                                         std::to_string(port) + " } }");
        // From /a/build to /tmp/t/prog this gives "../../tmp/t/prog/"; the closing slash has to be
        // added because relative() leaves it out.
        const std::string relative = std::filesystem::relative(folder, GetModuleDirectory()).string() + "/";
        StartStall([&](CConfiguration& config) {
            config.SetString("Payment", "PaymentProcessorExeDir", relative, "Test");
            config.SetInt("Payment", "ConnectPaymentProcessorPort", port, "Test");
            config.SetInt("Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 1, "Test");
        });
    }
};

TEST_F(AdminDiagnosticsTest, TheCardReaderTestRunsAOneCentPaymentAtTheRealProcessor)
{
    CopyProcessor();
    StartWithProcessorIn(m_dir.Path() / "prog");
    ASSERT_TRUE(WaitForLog("Processor now running online."));
    OpenDiagnostics();
    ASSERT_TRUE(WaitForLog("Admin active."));
    ToAdmin("GET", "/admin/info");
    // The three statuses are awaited in the order a payment passes through them; a timeout yields
    // an empty string and fails the comparison.
    EXPECT_EQ(WaitForCardReader([](const std::string& s) { return s == "Initializing"; }), "Initializing");
    EXPECT_EQ(WaitForCardReader([](const std::string& s) { return s == "Ready for Swipe"; }), "Ready for Swipe");
    // rfind with position 0 tests for a prefix, so the changing text after "Swipe at " does not
    // matter.
    EXPECT_EQ(
        WaitForCardReader([](const std::string& s) { return s.rfind("Swipe at ", 0) == 0; }).rfind("Swipe at ", 0), 0u);
    // Looks at the processor's own log, to confirm that the payment ended there and not just in
    // the stall's view.
    EXPECT_TRUE(WaitFor(
        [&] { return CountLogMessage(ReadDayLog(Root() + "/logs/tillward"), "(Swipe Pending) End payment.") > 0; },
        kWait));
}

TEST_F(AdminDiagnosticsTest, WithoutAProcessorTheWaitGrowsAndRefreshRestartsIt)
{
    // CopyProcessor is left out on purpose: the folder holds a configuration but no program to
    // launch, so the stall keeps trying to connect.
    StartWithProcessorIn(m_dir.Path() / "prog");
    OpenDiagnostics();
    const auto seconds = [](const std::string& status) {
        // The prefix is 15 characters long and stoi stops at the first non-digit, so "Connecting
        // for 12 s" gives 12. Any other status, the empty one included, gives -1.
        return status.rfind("Connecting for ", 0) == 0 ? std::stoi(status.substr(15)) : -1;
    };
    const int first = seconds(WaitForCardReader([&](const std::string& s) { return seconds(s) >= 0; }));
    ASSERT_GE(first, 0);
    int later = first;
    WaitFor(
        [&] {
            ToAdmin("GET", "/admin/info");
            // A timed-out wait gives -1, which is not above the first reading, so the loop goes
            // on. With a first reading of 3, a 3 is passed over and a 4 ends it.
            later = seconds(WaitForCardReader([&](const std::string& s) { return seconds(s) >= 0; }));
            return later > first;
        },
        kWait);
    EXPECT_GT(later, first);
    ToAdmin("POST", "/admin/refresh/payment");
    EXPECT_TRUE(WaitForLog("Refresh. Launching processor instance."));
}

}  // namespace
