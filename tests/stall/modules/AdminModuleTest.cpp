#include "data/volm4/PaymentInfo.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/modules/admin/AdminModule.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Slot = CAppBusPacket::PayloadIndex;
using State = CAdminModule::AdminState;

int64_t g_now = 1000;
int64_t FakeNow() { return g_now; }

// The admin module stepped on the test's thread with a clock of the test's, the test on the other end of
// every queue, acting as the admin UI mode, the stall device and the services.
class AdminModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000;
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", m_dir.Str() + "root", "Test");
        g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", false, "Test");
        g_pConfiguration->SetString("App", "AdminLogin", "Secret7", "Test");
        m_module = std::make_unique<CAdminModule>(&FakeNow);
        m_module->SetUIQueue(&m_toUI);
        m_module->SetStallDeviceQueue(&m_toDevice);
        m_module->SetAdminStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_module->SetPaymentServiceQueues(&m_toPayment, &m_fromPayment);
        m_module->SetCarDetectionQueues(&m_toCarDetection, &m_fromCarDetection);
        m_module->SetRedButtonQueues(&m_toRedButton, &m_fromRedButton);
        m_module->StartModule();
    }

    void TearDown() override
    {
        m_module.reset();
        DeleteConfiguration();
    }

    // Booted and active, as the module manager leaves it at start; what that sent is taken off the queues.
    void Boot()
    {
        m_module->RequestBoot();
        m_module->Activate();
        for (int i = 0; i < 3; ++i) {
            m_module->Tick();
        }
        ASSERT_TRUE(m_module->IsRunning());
        m_toUI.PopAll();
        m_toPayment.PopAll();
    }

    void Step(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            m_module->Tick();
        }
    }

    // A packet from the admin UI mode, routed through the module manager.
    void FromUI(const std::string& verb, const std::string& resource, std::unique_ptr<CAppBusPacket> packet = nullptr)
    {
        if (!packet) {
            packet = MakePacket(verb, resource);
        }
        packet->SetVerbResource(verb, resource);
        packet->SetTo("AdminModule");
        m_module->HandlePacket(std::move(packet));
        Step();
    }

    void Login(const std::string& password)
    {
        auto packet = MakePacket("AUTH", "/admin/login");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(password));
        FromUI("AUTH", "/admin/login", std::move(packet));
    }

    void Data(const std::string& step, std::vector<int32_t> values)
    {
        auto packet = MakePacket("DATA", "/setup/" + step);
        packet->SetPayload(Slot::First, std::make_unique<SetupData>(SetupData { std::move(values) }));
        FromUI("DATA", "/setup/" + step, std::move(packet));
    }

    void Push(CAppBusQueue& queue, std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(queue.Push(packet)); }

    // The boot-time wizard, logged in, at the time-zone step.
    void WizardToTimezone(int32_t stallType)
    {
        Boot();
        Push(m_fromDevice, MakePacket("POST", "/startup/cfg/request"));
        Step();
        Data("orientation", { 1 });
        Login("Secret7");
        Step();
        Data("hardware", { stallType, 1 });
        Data("identity", { 3, 512 });
        ASSERT_EQ(m_module->GetState(), State::SetupTimezone);
        m_toUI.PopAll();
    }

    // From the customer screen into the diagnostics, logged in.
    void EnterDiagnostics()
    {
        Boot();
        FromUI("SHOW", "/admin/diagnostics");
        Login("Secret7");
        Step(2);
        ASSERT_EQ(m_module->GetState(), State::StallDiag);
    }

    // "verb resource" of each packet.
    static std::vector<std::string> Commands(const std::vector<std::unique_ptr<CAppBusPacket>>& packets)
    {
        std::vector<std::string> commands;
        for (const auto& packet : packets) {
            commands.push_back(packet->GetVerb() + " " + packet->GetResource());
        }
        return commands;
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The layouts shown, in order.
    static std::vector<std::string> Layouts(const std::vector<std::unique_ptr<CAppBusPacket>>& packets)
    {
        std::vector<std::string> layouts;
        for (const auto& packet : packets) {
            if (packet->Matches("PUT", "/ui/layout")) {
                layouts.push_back(PayloadText(*packet, Slot::First));
            }
        }
        return layouts;
    }

    // The card-reader status of the last diagnostics posted.
    static std::string LastPosted(const std::vector<std::unique_ptr<CAppBusPacket>>& packets,
                                  std::string (CStallDiagnostics::*field)() const)
    {
        std::string text;
        for (const auto& packet : packets) {
            if (const CStallDiagnostics* record = packet->GetPayload<CStallDiagnostics>(Slot::First)) {
                text = (record->*field)();
            }
        }
        return text;
    }

    void FromPayment(std::unique_ptr<CPaymentInfo> record)
    {
        auto packet = MakePacket("POST", "/receive/packet");
        packet->SetPayload(Slot::First, std::move(record));
        Push(m_fromPayment, std::move(packet));
        Step();
    }

    void ConnectionAnswer(bool connected)
    {
        auto packet = MakePacket("POST", "/payment/connection");
        packet->SetPayload(Slot::First, std::make_unique<bool>(connected));
        Push(m_fromPayment, std::move(packet));
        Step();
    }

    testing_support::TempDir m_dir;
    testing_support::LogCapture m_log;
    CAppBusQueue m_toUI, m_toDevice, m_fromDevice, m_toPayment, m_fromPayment;
    CAppBusQueue m_toCarDetection, m_fromCarDetection, m_toRedButton, m_fromRedButton;
    std::unique_ptr<CAdminModule> m_module;
};

// Byte for byte and case-sensitive, no trimming; a rejection keeps the login screen with its error text.
TEST_F(AdminModuleTest, OnlyTheExactPasswordLogsIn)
{
    Boot();
    FromUI("SHOW", "/admin/diagnostics");
    ASSERT_EQ(m_module->GetState(), State::Login);
    for (const char* wrong : { "secret7", "Secret7 ", "" }) {
        SCOPED_TRACE(wrong);
        m_log.Messages();
        m_toUI.PopAll();
        Login(wrong);
        EXPECT_EQ(m_module->GetState(), State::Login);
        EXPECT_TRUE(Has(m_log.Messages(), "Warning | Login credentials rejected"));
        const auto sent = m_toUI.PopAll();
        ASSERT_EQ(Commands(sent), std::vector<std::string> { "POST /login/error" });
        EXPECT_EQ(PayloadText(*sent[0], Slot::First), "Invalid password. Please try again.");
        EXPECT_EQ(sent[0]->GetTo(), "UI Mgr|Admin");
    }
    Login("Secret7");
    EXPECT_TRUE(Has(m_log.Messages(), "Info | Login credentials successfully authorized"));
    Step(2);
    EXPECT_EQ(m_module->GetState(), State::StallDiag);
    EXPECT_EQ(Layouts(m_toUI.PopAll()), std::vector<std::string> { "/layout/admin/diagnosticinfo" });
}

// An empty setting, or one that is not text, must not let the empty password in.
TEST_F(AdminModuleTest, AnEmptyOrNonTextAdminPasswordRefusesEveryLogin)
{
    for (const bool asText : { true, false }) {
        SCOPED_TRACE(asText);
        TearDown();
        SetUp();
        if (asText) {
            g_pConfiguration->SetString("App", "AdminLogin", "", "Test");
        } else {
            g_pConfiguration->SetInt("App", "AdminLogin", 0, "Test");
        }
        Boot();
        FromUI("SHOW", "/admin/diagnostics");
        m_log.Messages();
        Login("");
        Step(2);
        EXPECT_EQ(m_module->GetState(), State::Login);
        const std::vector<std::string> lines = m_log.Messages();
        EXPECT_TRUE(Has(lines, "Error | No administrator password is configured; every login is refused."));
        EXPECT_TRUE(Has(lines, "Warning | Login credentials rejected"));
    }
}

// The screens are outside input: a payload too short for its step, of another type, or with a value that cannot
// be set up is logged and dropped, and the step waits for a good one.
TEST_F(AdminModuleTest, DropsWizardDataThatIsShortOrOutOfRange)
{
    Boot();
    Push(m_fromDevice, MakePacket("POST", "/startup/cfg/request"));
    Step();
    ASSERT_EQ(m_module->GetState(), State::SetupOrientation);

    struct Case {
        const char* step;
        std::vector<int32_t> values;
        const char* line;
    };
    const Case orientationCases[] = {
        { "orientation", {}, "Warning | Dropped orientation data: 0 of 1 values" },
        { "orientation", { 4 }, "Warning | Dropped orientation data: 4 is not 0 to 3" },
        { "orientation", { -1 }, "Warning | Dropped orientation data: negative value -1" },
    };
    for (const Case& c : orientationCases) {
        SCOPED_TRACE(c.line);
        m_log.Messages();
        Data(c.step, c.values);
        EXPECT_TRUE(Has(m_log.Messages(), c.line));
        EXPECT_EQ(m_module->GetState(), State::SetupOrientation);
    }
    auto notData = MakePacket("DATA", "/setup/orientation");
    notData->SetPayload(Slot::First, std::make_unique<int32_t>(1));
    FromUI("DATA", "/setup/orientation", std::move(notData));
    EXPECT_EQ(m_module->GetState(), State::SetupOrientation);

    Data("orientation", { 3 });
    Login("Secret7");
    Step();
    ASSERT_EQ(m_module->GetState(), State::SetupHardware);
    Data("hardware", { 1 });
    Data("hardware", { 0, -1 });
    EXPECT_EQ(m_module->GetState(), State::SetupHardware);
    Data("hardware", { 0, 1 });
    ASSERT_EQ(m_module->GetState(), State::SetupIdentity);

    const Case identityCases[] = {
        { "identity", { 4 }, "Warning | Dropped identity data: 1 of 2 values" },
        { "identity", { -4, 512 }, "Warning | Dropped identity data: negative value -4" },
        { "identity", { 4, -512 }, "Warning | Dropped identity data: negative value -512" },
        { "identity", { 4, 25600 }, "Warning | Dropped identity data: store 25600 above 25599" },
        // Only stalls the store's address plan has a host part for.
        { "identity", { 0, 512 }, "Warning | Dropped identity data: stall 0 is not 1 to 57, 94 or 95" },
        { "identity", { 58, 512 }, "Warning | Dropped identity data: stall 58 is not 1 to 57, 94 or 95" },
        { "identity", { 60, 512 }, "Warning | Dropped identity data: stall 60 is not 1 to 57, 94 or 95" },
        { "identity", { 96, 512 }, "Warning | Dropped identity data: stall 96 is not 1 to 57, 94 or 95" },
        { "identity", { 126, 512 }, "Warning | Dropped identity data: stall 126 is not 1 to 57, 94 or 95" },
    };
    for (const Case& c : identityCases) {
        SCOPED_TRACE(c.line);
        m_log.Messages();
        Data(c.step, c.values);
        EXPECT_TRUE(Has(m_log.Messages(), c.line));
        EXPECT_EQ(m_module->GetState(), State::SetupIdentity);
    }
    Data("identity", { 95, 25599 });
    EXPECT_EQ(m_module->GetState(), State::SetupTimezone);
    EXPECT_EQ(m_module->GetSetupValues().stallNumber, 95);
    EXPECT_EQ(m_module->GetSetupValues().orientation, 3);
    EXPECT_EQ(m_module->GetSetupValues().storeNumber, 25599);
}

// A second tap of a step's button (Confirm, a time zone) sends its data again after the step was left; the next
// pass through the wizard shows that step and waits for a tap instead of taking the old values.
TEST_F(AdminModuleTest, AStepTakesOnlyDataSentWhileItShows)
{
    WizardToTimezone(2);
    // Confirm on the identity screen tapped twice: the second packet arrives on the time-zone screen.
    Data("identity", { 4, 600 });
    Data("timezone", { 1 });
    Data("timezone", { 3 });
    ASSERT_EQ(m_module->GetState(), State::SetupSummary);
    EXPECT_EQ(m_module->GetSetupValues().timeZone, 1);

    FromUI("POST", "/setup/retry");
    ASSERT_EQ(m_module->GetState(), State::SetupOrientation);
    Data("orientation", { 2 });
    Data("orientation", { 0 });
    ASSERT_EQ(m_module->GetState(), State::SetupHardware);
    Step();
    EXPECT_EQ(m_module->GetState(), State::SetupHardware);
    Data("hardware", { 2, 0 });
    Step();
    EXPECT_EQ(m_module->GetState(), State::SetupIdentity);
    Data("identity", { 5, 700 });
    Step();
    EXPECT_EQ(m_module->GetState(), State::SetupTimezone);
    Data("timezone", { 0 });
    EXPECT_EQ(m_module->GetState(), State::SetupSummary);
    const SetupValues& values = m_module->GetSetupValues();
    EXPECT_EQ(values.orientation, 2);
    EXPECT_EQ(values.stallNumber, 5);
    EXPECT_EQ(values.storeNumber, 700);
    EXPECT_EQ(values.timeZone, 0);

    // Data that came while its step showed but was not yet taken when the module was made inactive.
    FromUI("POST", "/setup/retry");
    ASSERT_EQ(m_module->GetState(), State::SetupOrientation);
    auto pending = MakePacket("DATA", "/setup/orientation");
    pending->SetPayload(Slot::First, std::make_unique<SetupData>(SetupData { { 3 } }));
    pending->SetTo("AdminModule");
    m_module->HandlePacket(std::move(pending));
    m_module->Deactivate();
    Step();
    m_module->Activate();
    FromUI("RQST", "/setup");
    ASSERT_EQ(m_module->GetState(), State::SetupOrientation);
    Step();
    EXPECT_EQ(m_module->GetState(), State::SetupOrientation);
    EXPECT_EQ(m_module->GetSetupValues().orientation, 2);
}

// The image version tells the fitted button: a gold board in any letter case is the serial board, any other
// text the USB button, none at all sends the wizard to the manual choice. A drive-thru stall skips both screens.
TEST_F(AdminModuleTest, TheImageVersionChoosesTheRedButtonScreen)
{
    struct Case {
        const char* imageVersion;  // null: no file
        int32_t stallType;
        int32_t provider;
        std::vector<std::string> layouts;
    };
    const Case cases[] = {
        { "IMG GOLD_V3 2024", 0, 1, { "/layout/setup/redbtn/auto", "/layout/setup/summary" } },
        { "img-standard-7", 1, 0, { "/layout/setup/redbtn/auto", "/layout/setup/summary" } },
        { nullptr, 0, 0, { "/layout/setup/redbtn/auto", "/layout/setup/redbtn/manual" } },
        { "IMG GOLD_V3 2024", 2, 0, { "/layout/setup/summary" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.imageVersion ? c.imageVersion : "(none)") + " " + std::to_string(c.stallType));
        TearDown();
        SetUp();
        std::filesystem::remove_all(m_dir.Path() / "root");
        if (c.imageVersion) {
            m_dir.Write("root/ImageVersion.txt", c.imageVersion);
        }
        WizardToTimezone(c.stallType);
        Data("timezone", { 2 });
        Step();
        // The automatic screen stays up for about a second.
        g_now += 1;
        Step();
        const auto sent = m_toUI.PopAll();
        EXPECT_EQ(Layouts(sent), c.layouts);
        EXPECT_EQ(m_module->GetSetupValues().redButtonProvider, c.provider);
        if (c.layouts.back() == "/layout/setup/summary") {
            const auto summary = std::find_if(sent.begin(), sent.end(),
                                              [](const auto& p) { return p->Matches("DATA", "/setup/summary"); });
            ASSERT_NE(summary, sent.end());
            const SetupValues* values = (*summary)->GetPayload<SetupValues>(Slot::First);
            ASSERT_TRUE(values);
            EXPECT_EQ(values->redButtonProvider, c.provider);
            EXPECT_EQ(values->storeNumber, 512);
            EXPECT_EQ(values->timeZone, 2);
        } else {
            Data("redbutton", { 1 });
            EXPECT_EQ(m_module->GetState(), State::SetupSummary);
        }
    }
}

// A set-up file that cannot be written leaves the stall not set up: no "done" for the stall device, the summary
// again for another try.
TEST_F(AdminModuleTest, AFailedSaveShowsTheSummaryAgainAndSendsNoDone)
{
    std::filesystem::create_directories(m_dir.Path() / "root/conf/stall/setup-config.json");
    WizardToTimezone(2);
    Data("timezone", { 1 });
    ASSERT_EQ(m_module->GetState(), State::SetupSummary);
    m_toUI.PopAll();
    m_log.Messages();

    FromUI("POST", "/setup/save");
    EXPECT_EQ(m_module->GetState(), State::SetupSummary);
    EXPECT_TRUE(Has(m_log.Messages(), "Error | The stall setup could not be saved; showing the summary again."));
    EXPECT_EQ(Commands(m_toUI.PopAll()), (std::vector<std::string> { "DATA /setup/summary", "PUT /ui/layout" }));
    EXPECT_FALSE(m_toDevice.HasItems());
    // What runs keeps the values the files hold.
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StoreNumber"), -1);
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), -1);
    EXPECT_EQ(g_pConfiguration->GetString("App", "StallType"), "Standard");
    EXPECT_EQ(g_pConfiguration->GetString("Setup", "NetworkType"), "Wireless");

    // Once the file can be written, the same summary saves.
    std::filesystem::remove_all(m_dir.Path() / "root/conf/stall/setup-config.json");
    FromUI("POST", "/setup/save");
    EXPECT_EQ(m_module->GetState(), State::Idle);
    EXPECT_EQ(Commands(m_toDevice.PopAll()), std::vector<std::string> { "POST /stall/setup/done" });
    EXPECT_EQ(Commands(m_toUI.PopAll()), std::vector<std::string> { "SHOW /boot" });
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StoreNumber"), 512);
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), 3);
    EXPECT_EQ(g_pConfiguration->GetString("App", "StallType"), "DriveThru");
    EXPECT_EQ(g_pConfiguration->GetString("Setup", "NetworkType"), "Wired");
    const Json::Value file = ReadJsonFile(m_dir.Str() + "root/conf/stall/setup-config.json");
    EXPECT_EQ(file["Setup"]["StoreNumber"].asInt(), 512);
    EXPECT_EQ(file["Setup"]["StoreIP"].asString(), "10.5.12.1");
    EXPECT_EQ(file["Setup"]["RedButtonProvider"].asString(), "IDTECH");
    EXPECT_EQ(file["App"]["StallType"].asString(), "DriveThru");
}

// kill -9 of a set-up save at each of its computer settings, the file already saved: the next boot, with the
// configuration loaded from the files as the stall loads it, applies every setting (the host name and time zone
// through the system layer's dry run, the registry values into its file), and the boot after that none again.
TEST_F(AdminModuleTest, ASaveCutBeforeItsLastComputerSettingIsFinishedAtTheNextBoot)
{
    // These settings change the machine unless the dry run is on.
    setenv("VALKO_DRY_RUN", "1", 1);
    const std::string root = m_dir.Str() + "root";
    const auto read = [](const std::string& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const auto count = [](const std::string& text, const std::string& line) {
        size_t found = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++found;
        }
        return found;
    };
    const std::string hostName = "hostnamectl set-hostname QX-512-03";
    const std::string timeZone = "timedatectl set-timezone America/Chicago";
    for (const char* point : { "SetStallComputerName", "SetPdReceiverAddress" }) {
        SCOPED_TRACE(point);
        TearDown();
        std::filesystem::remove_all(root);
        SetUp();
        g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", true, "Test");

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("VALKO_SETUP_KILL_AT", point, 1);
            WizardToTimezone(2);
            Data("timezone", { 1 });
            FromUI("POST", "/setup/save");
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed at the step: " << status;
        ASSERT_TRUE(std::filesystem::exists(root + "/conf/stall/setup-config.json"));
        const bool namedBefore = std::string(point) == "SetPdReceiverAddress";
        EXPECT_EQ(count(read(root + "/data/system/dry-run.txt"), hostName), namedBefore ? 1u : 0u);
        EXPECT_EQ(read(root + "/data/system/registry.json").find("LocalIPAddress1"), std::string::npos);

        // The next start: a fresh store with the files loaded, then the module's boot.
        TearDown();
        SetUp();
        g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", true, "Test");
        LoadSetupConfig();
        Boot();
        const std::string commands = read(root + "/data/system/dry-run.txt");
        EXPECT_EQ(count(commands, hostName), namedBefore ? 2u : 1u) << commands;
        EXPECT_EQ(count(commands, timeZone), namedBefore ? 2u : 1u) << commands;
        const std::string registry = read(root + "/data/system/registry.json");
        EXPECT_NE(registry.find("\"LocalIPAddress1\" : \"10.5.12.133\""), std::string::npos) << registry;
        EXPECT_NE(registry.find("\"StoreNumber\" : \"512\""), std::string::npos) << registry;

        TearDown();
        SetUp();
        g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", true, "Test");
        LoadSetupConfig();
        Boot();
        EXPECT_EQ(read(root + "/data/system/dry-run.txt"), commands);
    }
}

// The zone of a set-up file written with spaces around it or in another case is the wizard's zone: the wizard
// preselects it, and a save cut short is finished at the next boot with its IANA zone. A name of no zone (a file
// written by hand) is preselected as Pacific, and applying it is never silent.
TEST_F(AdminModuleTest, TheZoneOfTheSetUpFileIsPreselectedAndAppliedAsTheStallReadsIt)
{
    setenv("VALKO_DRY_RUN", "1", 1);
    const std::string root = m_dir.Str() + "root";
    struct Case {
        const char* written;
        int32_t preselected;
        const char* applied;
        bool warned;
    };
    const Case cases[] = {
        { " Eastern Standard Time", 0, "America/New_York", false },
        { "MOUNTAIN STANDARD TIME\r\n", 2, "America/Denver", false },
        { "central standard time", 1, "America/Chicago", false },
        { "Alaskan Standard Time", 3, "America/Anchorage", false },
        { "Nowhere Standard Time", 3, "Nowhere Standard Time", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TearDown();
        std::filesystem::remove_all(root);
        SetUp();
        Json::Value setup;
        setup["Setup"]["StoreNumber"] = 512;
        setup["Setup"]["StallNumber"] = 3;
        setup["Setup"]["TimeZone"] = c.written;
        m_dir.Write("root/conf/stall/setup-config.json", setup.toStyledString());
        m_dir.Write("root/data/stall/setup-computer-settings.pending", "");
        g_pConfiguration->SetBool("App", "AbleToChangeComputerSettings", true, "Test");
        LoadSetupConfig();
        Boot();
        EXPECT_EQ(m_module->GetSetupValues().timeZone, c.preselected);
        EXPECT_NE(m_dir.Read("root/data/system/dry-run.txt")
                      .find(std::string("timedatectl set-timezone ") + c.applied + "\n"),
                  std::string::npos)
            << m_dir.Read("root/data/system/dry-run.txt");
        EXPECT_EQ(Has(m_log.Messages(), "Warning | Time zone \"Nowhere Standard Time\" is none the stall knows; the "
                                        "time-zone tool is given it as it is"),
                  c.warned);
    }
}

// The inactivity switch back to the customer screen applies on the login screen only, and not while the
// wizard runs at boot.
TEST_F(AdminModuleTest, IdleSwitchesOnlyOnTheLoginScreenOutsideTheBootWizard)
{
    Boot();
    Push(m_fromDevice, MakePacket("POST", "/startup/cfg/request"));
    Step();
    Data("orientation", { 0 });
    ASSERT_EQ(m_module->GetState(), State::Login);
    m_toUI.PopAll();
    g_now += 121;
    Step(2);
    EXPECT_EQ(m_module->GetState(), State::Login);
    EXPECT_FALSE(m_toUI.HasItems());

    // From the customer screen the same login screen times out.
    TearDown();
    SetUp();
    Boot();
    FromUI("SHOW", "/admin/diagnostics");
    ASSERT_EQ(m_module->GetState(), State::Login);
    m_toUI.PopAll();
    g_now += 119;
    Step();
    EXPECT_FALSE(m_toUI.HasItems());
    g_now += 1;
    Step();
    const auto sent = m_toUI.PopAll();
    ASSERT_EQ(Commands(sent), std::vector<std::string> { "SHOW /mode/retail" });
    EXPECT_EQ(sent[0]->GetTo(), "UI Mgr|Carhop");
    EXPECT_TRUE(Has(m_log.Messages(), "Info | Switching modes due to inactivity"));

    // The diagnostics screen never times out.
    Login("Secret7");
    Step(2);
    ASSERT_EQ(m_module->GetState(), State::StallDiag);
    m_toUI.PopAll();
    g_now += 500;
    Step();
    EXPECT_EQ(m_module->GetState(), State::StallDiag);
    EXPECT_EQ(Commands(m_toUI.PopAll()), std::vector<std::string> {});
}

// An idle time a store may send past its ends: the login screen neither gives way before a password can be typed
// nor stays in front of the customers for good.
TEST_F(AdminModuleTest, AnIdleTimePastItsEndsIsHeldBetweenTenSecondsAndAnHour)
{
    struct Case {
        int seconds;
        int64_t held;
    };
    for (const Case c : { Case { 0, 10 }, Case { INT_MAX, 3600 } }) {
        SCOPED_TRACE(c.seconds);
        TearDown();
        SetUp();
        g_pConfiguration->SetInt("Experience", "AdminIdleTimerSeconds", c.seconds, "Test");
        Boot();
        EXPECT_TRUE(Has(m_log.Messages(), "Warning | Setting Experience.AdminIdleTimerSeconds of " +
                                              std::to_string(c.seconds) + " lies outside 10 to 3600; " +
                                              std::to_string(c.held) + " is used"));
        FromUI("SHOW", "/admin/diagnostics");
        ASSERT_EQ(m_module->GetState(), State::Login);
        m_toUI.PopAll();
        g_now += c.held - 1;
        Step();
        EXPECT_FALSE(m_toUI.HasItems());
        g_now += 1;
        Step();
        EXPECT_EQ(Commands(m_toUI.PopAll()), std::vector<std::string> { "SHOW /mode/retail" });
    }
}

// Once the boot-time wizard has saved, the login screen times out again for the rest of the run.
TEST_F(AdminModuleTest, AfterTheBootWizardHasSavedTheLoginScreenTimesOutAgain)
{
    WizardToTimezone(2);
    Data("timezone", { 1 });
    ASSERT_EQ(m_module->GetState(), State::SetupSummary);
    FromUI("POST", "/setup/save");
    ASSERT_EQ(m_module->GetState(), State::Idle);
    // The stall runs; later someone opens the diagnostics from the customer screen.
    m_module->Deactivate();
    Step();
    m_module->Activate();
    Step();

    FromUI("SHOW", "/admin/diagnostics");
    ASSERT_EQ(m_module->GetState(), State::Login);
    m_toUI.PopAll();
    g_now += 120;
    Step();
    EXPECT_EQ(Commands(m_toUI.PopAll()), std::vector<std::string> { "SHOW /mode/retail" });
}

// The card-reader test: a link that stays down shows a wait that grows and offers the processor restart; once
// it is up a one-cent payment starts, the terminal's readiness and a swipe show, and the swipe ends the payment.
TEST_F(AdminModuleTest, TheCardReaderTestFollowsThePaymentLink)
{
    EnterDiagnostics();
    EXPECT_EQ(Commands(m_toPayment.PopAll()), std::vector<std::string> { "POST /payment/connection" });
    ConnectionAnswer(false);
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCardReaderStatus), "Connecting for 0 seconds");

    g_now += 7;
    FromUI("GET", "/admin/info");
    Step();
    EXPECT_EQ(Commands(m_toPayment.PopAll()), std::vector<std::string> { "POST /payment/connection" });
    ConnectionAnswer(false);
    const auto sent = m_toUI.PopAll();
    EXPECT_EQ(LastPosted(sent, &CStallDiagnostics::GetCardReaderStatus), "Connecting for 7 seconds");
    EXPECT_TRUE(Has(Commands(sent), "SHOW /admin/refresh"));

    FromUI("POST", "/admin/refresh/payment");
    EXPECT_EQ(Commands(m_toPayment.PopAll()), std::vector<std::string> { "POST /payment/refresh" });

    ConnectionAnswer(true);
    auto toPayment = m_toPayment.PopAll();
    ASSERT_EQ(Commands(toPayment), std::vector<std::string> { "POST /send/packet" });
    const CPaymentInfo* begin = toPayment[0]->GetPayload<CPaymentInfo>(Slot::First);
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->GetOperation(), "BEGIN_PAYMENT");
    EXPECT_EQ(begin->GetTicketNumber(), "1");
    EXPECT_EQ(begin->GetSubticketNumber(), "0");
    EXPECT_EQ(begin->GetAmountRequested(), "1");
    EXPECT_EQ(toPayment[0]->GetTo(), "PaymentService");
    EXPECT_EQ(toPayment[0]->GetFrom(), "AdminModule");
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCardReaderStatus), "Initializing");

    auto ready = std::make_unique<CPaymentInfo>();
    ready->SetOperation("BEGIN_PAYMENT");
    ready->SetState("PaymentActive");
    FromPayment(std::move(ready));
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCardReaderStatus), "Ready for Swipe");

    auto swipe = std::make_unique<CPaymentInfo>();
    swipe->SetOperation("PAYMENT_SWIPE");
    FromPayment(std::move(swipe));
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCardReaderStatus).rfind("Swipe at ", 0), 0u);
    toPayment = m_toPayment.PopAll();
    ASSERT_EQ(toPayment.size(), 1u);
    EXPECT_EQ(toPayment[0]->GetPayload<CPaymentInfo>(Slot::First)->GetOperation(), "END_PAYMENT");
    EXPECT_EQ(toPayment[0]->GetFrom(), "BasePaymentDriver");

    // With the link up and no error, the refresh button starts a new test payment.
    FromUI("POST", "/admin/refresh/payment");
    toPayment = m_toPayment.PopAll();
    ASSERT_EQ(toPayment.size(), 1u);
    EXPECT_EQ(toPayment[0]->GetPayload<CPaymentInfo>(Slot::First)->GetOperation(), "BEGIN_PAYMENT");
}

// Car, sonar and red-button events reach the diagnostics screen at once while it is shown.
TEST_F(AdminModuleTest, ServiceEventsUpdateTheShownDiagnostics)
{
    EnterDiagnostics();
    m_toUI.PopAll();
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/event/in"));
    Step();
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCarDetectionStatus).rfind("Car In Event at ", 0), 0u);
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/event/out"));
    Step();
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCarDetectionStatus).rfind("Car Out Event at ", 0), 0u);
    auto sonar = MakePacket("POST", "/service/cardetection/sonar/data");
    sonar->SetPayload(Slot::First, std::make_unique<int32_t>(140));
    sonar->SetPayload(Slot::Second, std::make_unique<int32_t>(2));
    Push(m_fromCarDetection, std::move(sonar));
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/sonar/on"));
    Step();
    auto sent = m_toUI.PopAll();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LastPosted(sent, &CStallDiagnostics::GetSonarRange), "140");
    EXPECT_EQ(LastPosted(sent, &CStallDiagnostics::GetSonarProximity), "2");
    EXPECT_EQ(m_module->GetDiagnostics().GetSonarStatus(), "On");
    Push(m_fromRedButton, MakePacket("POST", "/service/redbutton/evnt"));
    Step();
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetRedBtnStatus).rfind("Pressed at ", 0), 0u);
}

// The diagnostics show the last press even when it came before they were opened: here on the login screen.
TEST_F(AdminModuleTest, TheLastRedButtonPressIsKeptUntilTheDiagnosticsAreShown)
{
    Boot();
    FromUI("SHOW", "/admin/diagnostics");
    ASSERT_EQ(m_module->GetState(), State::Login);
    Push(m_fromRedButton, MakePacket("POST", "/service/redbutton/evnt"));
    Step();
    m_toUI.PopAll();
    Login("Secret7");
    Step(2);
    ASSERT_EQ(m_module->GetState(), State::StallDiag);
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetRedBtnStatus).rfind("Pressed at ", 0), 0u);
}

// The diagnostics' Sonar button opens the sonar analysis with the live readings; its cancel goes back.
TEST_F(AdminModuleTest, TheSonarButtonOpensTheLiveReadingsAndItsCancelGoesBackToTheDiagnostics)
{
    EnterDiagnostics();
    m_toUI.PopAll();
    FromUI("SHOW", "/admin/sonar");
    ASSERT_EQ(m_module->GetState(), State::SonarAnalysis);
    auto shown = m_toUI.PopAll();
    EXPECT_EQ(Layouts(shown), std::vector<std::string> { "/layout/admin/sonaranalysis" });
    EXPECT_TRUE(Has(Commands(shown), "POST /admin/info"));
    auto sonar = MakePacket("POST", "/service/cardetection/sonar/data");
    sonar->SetPayload(Slot::First, std::make_unique<int32_t>(87));
    sonar->SetPayload(Slot::Second, std::make_unique<int32_t>(1));
    Push(m_fromCarDetection, std::move(sonar));
    Step();
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetSonarRange), "87");
    Push(m_fromCarDetection, MakePacket("POST", "/service/cardetection/event/in"));
    Step();
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCarDetectionStatus).rfind("Car In Event at ", 0), 0u);
    FromUI("POST", "/admin/sonar/cancel");
    ASSERT_EQ(m_module->GetState(), State::StallDiag);
    EXPECT_EQ(Layouts(m_toUI.PopAll()), std::vector<std::string> { "/layout/admin/diagnosticinfo" });
    EXPECT_TRUE(m_log.Has("(StallDiag->SonarAnalysis) Entering sonar analysis."));
}

// Cars come and go while the customer screens show: the diagnostics, once opened, show the last of them.
TEST_F(AdminModuleTest, TheLastCarEventIsKeptUntilTheDiagnosticsAreShown)
{
    g_pConfiguration->SetBool("CarDetect", "CarDetectEnabled", true, "Test");
    Boot();
    for (const char* event :
         { "/service/cardetection/event/in", "/service/cardetection/event/out", "/service/cardetection/event/in" }) {
        Push(m_fromCarDetection, MakePacket("POST", event));
        Step();
    }
    FromUI("SHOW", "/admin/diagnostics");
    Login("Secret7");
    Step(2);
    ASSERT_EQ(m_module->GetState(), State::StallDiag);
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetCarDetectionStatus).rfind("Car In Event at ", 0), 0u);
}

// A board that stopped answering is shown as such, also when the diagnostics are opened after the loss; once it
// answers again the last press shows, or that there was none.
TEST_F(AdminModuleTest, ARedButtonBoardThatDoesNotAnswerIsShownUntilItAnswersAgain)
{
    Boot();
    Push(m_fromRedButton, MakePacket("POST", "/service/redbutton/lost"));
    Step();
    FromUI("SHOW", "/admin/diagnostics");
    Login("Secret7");
    Step(2);
    ASSERT_EQ(m_module->GetState(), State::StallDiag);
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetRedBtnStatus), "Not answering");
    Push(m_fromRedButton, MakePacket("POST", "/service/redbutton/found"));
    Step();
    EXPECT_EQ(LastPosted(m_toUI.PopAll(), &CStallDiagnostics::GetRedBtnStatus), "No button events");
}

}  // namespace
