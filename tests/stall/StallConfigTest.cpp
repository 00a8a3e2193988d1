#include "stall/StallConfig.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/TString.h"

#include "support/TempDir.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ::testing::HasSubstr;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;

// The registered defaults as the start-up dump shows them: order, types and values.
const char* const kDefaultsDump = R"(
Setup.StallNumber = -1 (Default Value)
Setup.StoreNumber = -1 (Default Value)
Setup.TimeZone = "Central Standard Time" (Default Value)
Setup.RedButtonProvider = "IDTECH" (Default Value)
Setup.StoreIP = "127.0.0.1" (Default Value)
Setup.StorePort = 8005 (Default Value)
Setup.NetworkType = "Wireless" (Default Value)
Experience.EatTimeoutSeconds = 600 (Default Value)
Experience.LoginTimeoutSeconds = 10 (Default Value)
Experience.CarhopAssistIdleTimerSeconds = 45 (Default Value)
Experience.AdminIdleTimerSeconds = 120 (Default Value)
Experience.CarhopRetrieveTicketTimeoutSeconds = 10 (Default Value)
Experience.RedButtonTimeoutSeconds = 20 (Default Value)
Experience.DeliveryTimeoutSeconds = 45 (Default Value)
Experience.DeliveryNotificationDelaySeconds = 0 (Default Value)
Experience.OrderConfirmationWaitSeconds = 10 (Default Value)
Experience.RetailPaymentModalTimeoutSeconds = 45 (Default Value)
Experience.RetailPaymentResultsModalTimeoutSeconds = 15 (Default Value)
Experience.PreOrderTimeoutSeconds = 180 (Default Value)
Experience.TippingEnabled = FALSE (Default Value)
Payment.PaymentResolutionResendTimeoutSeconds = 55 (Default Value)
Payment.RetailMaxClaimAttempts = 3 (Default Value)
Payment.TicketClaimTimeoutSeconds = 10 (Default Value)
Payment.PaymentProcessorExeDir = "./" (Default Value)
Payment.PaymentProcessorExeName = "tillward" (Default Value)
Payment.ConnectPaymentProcessorIP = "127.0.0.1" (Default Value)
Payment.ConnectPaymentProcessorPort = 8013 (Default Value)
Payment.ConnectPaymentProcessorReconnectTimeoutSeconds = 15 (Default Value)
Payment.PaymentProcessorTcpKeepaliveIdleTimeSeconds = 30 (Default Value)
Payment.PaymentProcessorTcpKeepaliveRetryTimeSeconds = 1 (Default Value)
Payment.PaymentProcessorHeartbeatTimerSeconds = 30 (Default Value)
Payment.PaymentProcessorHeartbeatTimeoutSeconds = 2 (Default Value)
CarDetect.CarDetectEnabled = FALSE (Default Value)
CarDetect.SonarDetectionAlgorithm = "Proximity" (Default Value)
CarDetect.SonarNoCarRangeThreshold = 30 (Default Value)
CarDetect.SonarCarRangeThreshold = 50 (Default Value)
CarDetect.SonarNoCarTimeThresholdMilliseconds = 6 (Default Value)
CarDetect.SonarCarTimeThresholdMilliseconds = 6 (Default Value)
App.AbleToChangeComputerSettings = TRUE (Default Value)
App.KioskMode = TRUE (Default Value)
App.ShowConsole = FALSE (Default Value)
App.ShowFrameRate = FALSE (Default Value)
App.AdminLogin = "********" (Default Value)
App.StallType = "Standard" (Default Value)
App.StallOrientation = 0 (Default Value)
App.StallDownTimeoutSeconds = 60 (Default Value)
App.StallReconnectTimeoutSeconds = 10 (Default Value)
App.StoreScriptTimeoutSeconds = 600 (Default Value)
App.SelfHealWaitTimeoutSeconds = 3600 (Default Value)
App.LowMemoryThresholdBytes = 600000000 (Default Value)
App.RootFolder = "/opt/valko" (Default Value)
App.EnableDeprecatedTraces = TRUE (Default Value)
App.EnableMediaShowingInEmpty = FALSE (Default Value)
App.GlobalLogLevel = 3 (Default Value)
App.ConsoleLogLevel = 3 (Default Value)
App.NumDaysLogsToKeep = 30 (Default Value)
App.GzipChunkDelayMilliseconds = 0 (Default Value)
App.GzipNumConsecutiveInputChunks = 1 (Default Value)
App.RunHeadless = FALSE (Default Value)
App.ReportGenerationTimeout = 60 (Default Value)
App.EnableWindowsTimeResync = FALSE (Default Value)
App.WindowsTimeResyncTimerSeconds = 300 (Default Value)
App.DnsServers = "1.1.1.1,9.9.9.9" (Default Value)
App.TcpIpAdapterOperationTimeoutSeconds = 30 (Default Value)
App.NetworkSettingsRestartTries = 2 (Default Value)
FileTransfer.BlocksInFlight = 8 (Default Value)
FileTransfer.BlockSizeBytes = 65536 (Default Value)
Sensors.SonarBadSensorCheckEnabled = TRUE (Default Value)
Sensors.SonarEventLimit = 5 (Default Value)
Sensors.SonarTimeLimitSeconds = 10 (Default Value)
Sensors.SonarBadTimeDelaySeconds = 20 (Default Value)
Sensors.ScreenBadSensorCheckEnabled = TRUE (Default Value)
Sensors.ScreenEventLimit = 25 (Default Value)
Sensors.ScreenTimeLimitSeconds = 1 (Default Value)
Sensors.ScreenBadTimeDelaySeconds = 1 (Default Value)
Sensors.RedButtonBadSensorCheckEnabled = TRUE (Default Value)
Sensors.RedButtonEventLimit = 20 (Default Value)
Sensors.RedButtonTimeLimitSeconds = 5 (Default Value)
Sensors.RedButtonBadTimeDelaySeconds = 20 (Default Value)
FileCheck.FileCheckFullPath = "/opt/valko/Quindel/OFF*.EFT" (Default Value)
FileCheck.MaxFileSizeBytes = 0 (Default Value)
FileCheck.PollTimeSeconds = 300 (Default Value)
FileCheck.ThresholdTimeSeconds = 43200 (Default Value)
)";

Json::Value ParseText(const std::string& text)
{
    Json::Value root;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    return root;
}

unsigned ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A program folder and a root folder of the test's own; the store holds the stall's defaults.
class StallConfigTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterConfigDefaults(); }
    void TearDown() override { DeleteConfiguration(); }

    std::string ProgramFolder() const { return m_dir.Str() + "prog/"; }
    std::string Root() const { return m_dir.Str() + "root"; }
    std::string ConfFile(const std::string& name) const { return Root() + "/conf/stall/" + name; }

    // An app-config.json that moves the root folder into the test's folder, plus extra App settings.
    std::string WriteAppConfig(const std::string& extraAppMembers = "")
    {
        return m_dir.Write("prog/app-config.json",
                           "{ \"App\": { \"RootFolder\": \"" + Root() + "\"" + extraAppMembers + " } }");
    }
    std::string WriteConf(const std::string& name, const std::string& contents)
    {
        return m_dir.Write("root/conf/stall/" + name, contents);
    }
    // What the next start reads: every file in its order.
    void LoadEveryFile()
    {
        LoadAppConfig(ProgramFolder());
        LoadPaymentConfig();
        LoadTuningConfig();
        LoadSetupConfig();
        LoadFeaturesConfig();
    }
    static std::string Dump(const std::vector<std::string>& groups)
    {
        return DumpConfigurationGroups(*g_pConfiguration, groups);
    }

    TempDir m_dir;
};

TEST_F(StallConfigTest, DefaultsAreRegisteredInOrderWithTheirTypes)
{
    EXPECT_EQ("\n" + DumpConfiguration(*g_pConfiguration), kDefaultsDump);
    // Masked in the dump only.
    EXPECT_EQ(g_pConfiguration->GetString("App", "AdminLogin"), "7P%d28hW?");
    EXPECT_EQ(g_pConfiguration->GetInt("App", "GlobalLogLevel"), 3);
    EXPECT_TRUE(g_pConfiguration->GetBool("Sensors", "ScreenBadSensorCheckEnabled"));
}

TEST_F(StallConfigTest, FirstStartWritesEveryDefaultGroupedAndRunsWithThem)
{
    const std::string path = ProgramFolder() + "app-config.json";
    LoadAppConfig(ProgramFolder());

    const Json::Value written = ParseText(ReadFile(path));
    EXPECT_EQ(written.getMemberNames(), (std::vector<std::string> { "App", "CarDetect", "Experience", "FileCheck",
                                                                    "FileTransfer", "Payment", "Sensors", "Setup" }));
    EXPECT_EQ(written, ConfigurationToJson(*g_pConfiguration));
    EXPECT_EQ(written["App"]["AdminLogin"], "7P%d28hW?");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ("\n" + DumpConfiguration(*g_pConfiguration), kDefaultsDump);

    // The next start reads it back: same values, now from the file.
    RegisterConfigDefaults();
    LoadAppConfig(ProgramFolder());
    EXPECT_EQ(ConfigurationToJson(*g_pConfiguration), written);
    EXPECT_EQ(Dump({ "Setup" }).find("(Default Value)"), std::string::npos);
}

TEST_F(StallConfigTest, RootFolderMovesTheLaterFiles)
{
    WriteAppConfig(", \"GlobalLogLevel\": 1");
    const std::string otherRoot = m_dir.Str() + "other";
    const std::string payment = WriteConf("payment-config.json", "{ \"Payment\": { \"RetailMaxClaimAttempts\": 7 },"
                                                                 "  \"App\": { \"RootFolder\": \"" +
                                                                     otherRoot + "/\" } }");
    WriteConf("tuning-config.json", "{ \"Experience\": { \"EatTimeoutSeconds\": 1 } }");
    const std::string tuning =
        m_dir.Write("other/conf/stall/tuning-config.json", "{ \"Experience\": { \"EatTimeoutSeconds\": 900 } }");
    LogCapture log;

    LoadAppConfig(ProgramFolder());
    LoadPaymentConfig();
    LoadTuningConfig();
    LoadSetupConfig();

    EXPECT_THAT(Dump({ "Payment" }), HasSubstr("Payment.RetailMaxClaimAttempts = 7 (" + payment + ")\n"));
    EXPECT_EQ(g_pConfiguration->GetInt("Experience", "EatTimeoutSeconds"), 900);
    std::vector<std::string> traces;
    for (const std::string& message : log.Messages()) {
        if (message.rfind("Trace | ", 0) == 0) {
            traces.push_back(message);
        }
    }
    EXPECT_EQ(traces, (std::vector<std::string> {
                          "Trace | Loading payment config from " + payment,
                          "Trace | Loading tuning config from " + tuning,
                          "Trace | No setup config found at " + otherRoot + "/conf/stall/setup-config.json",
                      }));
}

TEST_F(StallConfigTest, LaterFilesWinAndTheCommandLineFileWinsOverAll)
{
    WriteAppConfig();
    const std::string payment =
        WriteConf("payment-config.json", R"({ "Setup": { "StoreIP": "10.0.0.1", "StorePort": 9001 } })");
    WriteConf("tuning-config.json", R"({ "Setup": { "StoreIP": "10.0.0.2" } })");
    WriteConf("setup-config.json", R"({ "Setup": { "StoreIP": "10.0.0.3" } })");
    const std::string features = WriteConf("features-config.json", R"({ "Setup": { "StoreIP": "10.0.0.4" } })");
    const std::string commandLine = m_dir.Write("cmd.json", R"({ "Setup": { "StoreIP": "10.0.0.5" } })");

    LoadAppConfig(ProgramFolder());
    LoadPaymentConfig();
    LoadTuningConfig();
    LoadSetupConfig();
    LoadFeaturesConfig();
    EXPECT_THAT(Dump({ "Setup" }), HasSubstr("Setup.StoreIP = \"10.0.0.4\" (" + features +
                                             ")\n"
                                             "Setup.StorePort = 9001 (" +
                                             payment + ")\n"));

    for (const std::string& skipped : { std::string(), m_dir.Str() + "absent.json" }) {
        LoadCommandLineConfig(skipped);
        EXPECT_EQ(g_pConfiguration->GetString("Setup", "StoreIP"), "10.0.0.4");
    }
    LoadCommandLineConfig(commandLine);
    EXPECT_THAT(Dump({ "Setup" }), HasSubstr("Setup.StoreIP = \"10.0.0.5\" (" + commandLine + ")\n"));
}

TEST_F(StallConfigTest, ReplaceConfigFileByKind)
{
    WriteAppConfig();
    LoadAppConfig(ProgramFolder());
    Json::Value value;
    value["Setup"]["StallNumber"] = 12;

    ASSERT_TRUE(ReplaceConfigFile(value, "setup", ProgramFolder()));
    EXPECT_EQ(ReadFile(ConfFile("setup-config.json")), StyledJsonText(value));
    EXPECT_EQ(ModeOf(ConfFile("setup-config.json")), 0600u);
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), -1);

    ASSERT_TRUE(ReplaceConfigFile(value, "Payment", ProgramFolder()));
    EXPECT_EQ(ParseText(ReadFile(ConfFile("payment-config.json"))), value);
    ASSERT_TRUE(ReplaceConfigFile(value, "app", ProgramFolder()));
    EXPECT_EQ(ParseText(ReadFile(ProgramFolder() + "app-config.json")), value);

    for (const char* unknown : { "LOG", "", "setup-config.json" }) {
        EXPECT_FALSE(ReplaceConfigFile(value, unknown, ProgramFolder())) << unknown;
    }
    EXPECT_FALSE(m_dir.Exists("root/conf/stall/tuning-config.json"));
    EXPECT_FALSE(m_dir.Exists("root/conf/stall/features-config.json"));

    // Anything but an object keeps the file as it was.
    Json::Value array(Json::arrayValue);
    array.append(1);
    for (const auto& [kind, path] : { std::pair { "APP", ProgramFolder() + "app-config.json" },
                                      std::pair { "PAYMENT", ConfFile("payment-config.json") } }) {
        for (const Json::Value& notAnObject : { Json::Value(), Json::Value("{}"), Json::Value(0), array }) {
            EXPECT_FALSE(ReplaceConfigFile(notAnObject, kind, ProgramFolder())) << kind << " " << notAnObject;
            EXPECT_EQ(ParseText(ReadFile(path)), value) << kind;
        }
    }
}

// An update replaces a file only when the next start reads all of it: a group that is no object, or a value that a
// registered setting does not take, keeps the file byte for byte with an Error naming the file and the setting but
// never the value. What the loader reads, with its conversions, and settings it does not know are written, and the
// next start takes them from the file.
TEST_F(StallConfigTest, ReplaceConfigFileRefusesWhatTheNextStartWouldNotRead)
{
    struct Case {
        const char* kind;
        std::string update;
        const char* refusal;  // nullptr: written
    };
    const Case cases[] = {
        { "SETUP", R"({ "Setup": { "StallNumber": "five", "StoreNumber": 12 } })",
          "a JSON string as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"({ "Setup": { "StallNumber": 1e20 } })",
          "a JSON real as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"({ "Setup": { "StallNumber": 5.5 } })",
          "a JSON real as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"({ "Setup": { "StallNumber": 2147483648 } })",
          "a JSON integer as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"({ "Setup": { "StallNumber": true } })",
          "a JSON boolean as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"({ "Setup": { "StallNumber": null } })",
          "a JSON null as Setup.StallNumber; that setting takes a whole number" },
        { "SETUP", R"({ "Setup": { "StallNumber": 5, "StoreIP": 10 } })",
          "a JSON integer as Setup.StoreIP; that setting takes a text" },
        { "SETUP", R"({ "Setup": "StallNumber 5" })",
          "a JSON string as group Setup; only an object is read as a group" },
        { "SETUP", R"({ "Setup": [ { "StallNumber": 5 } ] })",
          "a JSON array as group Setup; only an object is read as a group" },
        { "SETUP", R"({ "Notes": 1, "Setup": { "StallNumber": 5 } })",
          "a JSON integer as group Notes; only an object is read as a group" },
        { "APP", R"({ "App": { "AdminLogin": 482913 } })",
          "a JSON integer as App.AdminLogin; that setting takes a text" },
        { "APP", R"({ "App": { "RunHeadless": 1 } })",
          "a JSON integer as App.RunHeadless; that setting takes true or false" },
        { "PAYMENT", R"({ "Payment": { "ConnectPaymentProcessorPort": "eight" } })",
          "a JSON string as Payment.ConnectPaymentProcessorPort; that setting takes a whole number" },
        { "SETUP",
          R"({ "Setup": { "StallNumber": 5.0, "StoreNumber": 12, "StorePort": " 8006 ", "StoreIP": "10.0.0.9" } })",
          nullptr },
        { "SETUP",
          R"({ "Setup": { "StallNumber": "5", "StoreNumber": " 12", "Later": null },)"
          R"( "Custom": { "List": [], "Mixed": [1, "a"] } })",
          nullptr },
        { "APP", R"({ "App": { "AdminLogin": "482913", "RunHeadless": false, "RootFolder": ")" + Root() + R"(" } })",
          nullptr },
        { "PAYMENT", R"({ "Payment": { "ConnectPaymentProcessorPort": 8014.0 } })", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        const std::string app = WriteAppConfig();
        const std::string setup = R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12 } })";
        const std::string payment = R"({ "Payment": { "ConnectPaymentProcessorPort": 8013 } })";
        WriteConf("setup-config.json", setup);
        WriteConf("payment-config.json", payment);
        LoadAppConfig(ProgramFolder());
        const std::string path = GetConfigFilePath(c.kind, ProgramFolder());
        const std::string before = ReadFile(path);
        const Json::Value update = ParseText(c.update);

        LogCapture log;
        EXPECT_EQ(ReplaceConfigFile(update, c.kind, ProgramFolder()), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " with " + c.refusal + "\n"))
                << log.Text();
            EXPECT_FALSE(log.Has("482913"));
            continue;
        }
        EXPECT_EQ(ReadFile(path), StyledJsonText(update));
        // The next start reads every registered setting of the update from the file.
        RegisterConfigDefaults();
        ASSERT_TRUE(LoadConfigFile(*g_pConfiguration, path));
        g_pConfiguration->ForEachEntry([&](const CConfigEntry& entry) {
            if (update[entry.GetGroup()].isMember(entry.GetName())) {
                EXPECT_EQ(entry.GetSource(), path) << entry.GetGroup() << "." << entry.GetName();
            }
        });
    }
}

// An update that leaves out the stall's number, its store's number or address while the files give them today is
// refused, the file kept byte for byte: the next start would take a default in its place (the set-up wizard, or a
// store on the stall's own PC). One that names them, -1 included, is the store's decision; one that leaves them to
// another file, or to a stall never set up, changes nothing of them.
TEST_F(StallConfigTest, AnUpdateThatWouldLeaveTheNextStartWithoutTheStallsIdentityIsRefused)
{
    const std::string setUp =
        R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "10.0.12.1", "StorePort": 9000 } })";
    const std::string other = m_dir.Str() + "other";
    struct Case {
        const char* kind;
        std::string update;
        const char* setup;     // the set-up file today; nullptr: none
        const char* features;  // nullptr: none
        const char* refusal;   // nullptr: written
        int stallNumber = 0;   // what the next start reads when written
        int storeNumber = 0;
        const char* storeIP = "";
    };
    const Case cases[] = {
        // The settings to change, in place of the whole file.
        { "SETUP", R"({ "Setup": { "StallNumber": 5, "StoreNumber": 12 } })", setUp.c_str(), nullptr,
          "Setup.StoreIP; the next start would read \"127.0.0.1\" in place of \"10.0.12.1\"" },
        { "SETUP", R"({ "Setup": { "StallNumbr": 5, "StoreNumber": 12, "StoreIP": "10.0.12.1" } })", setUp.c_str(),
          nullptr, "Setup.StallNumber; the next start would read -1 in place of 4" },
        { "SETUP", R"({ "Setup": { "StallNumber": 4, "StoreIP": "10.0.12.1" } })", setUp.c_str(), nullptr,
          "Setup.StoreNumber; the next start would read -1 in place of 12" },
        { "SETUP", R"({ "Experience": { "EatTimeoutSeconds": 300 } })", setUp.c_str(), nullptr,
          "Setup.StallNumber; the next start would read -1 in place of 4" },
        // The next start would look for its set-up in another folder.
        { "APP", R"({ "App": { "RootFolder": ")" + other + R"(" } })", setUp.c_str(), nullptr,
          "Setup.StallNumber; the next start would read -1 in place of 4" },
        // The port left out where the set-up names another than 8005.
        { "SETUP", R"({ "Setup": { "StallNumber": 7, "StoreNumber": 13, "StoreIP": "10.0.13.1" } })", setUp.c_str(),
          nullptr, "Setup.StorePort; the next start would read 8005 in place of 9000" },
        // Renumbered, or re-provisioned: written.
        { "SETUP", R"({ "Setup": { "StallNumber": 7, "StoreNumber": 13, "StoreIP": "10.0.13.1", "StorePort": 9000 } })",
          setUp.c_str(), nullptr, nullptr, 7, 13, "10.0.13.1" },
        { "SETUP", R"({ "Setup": { "StallNumber": -1, "StoreNumber": 12, "StoreIP": "10.0.12.1" } })", setUp.c_str(),
          nullptr, nullptr, -1, 12, "10.0.12.1" },
        // Other files, and a file that gives the same values as another.
        { "TUNING", R"({ "Experience": { "EatTimeoutSeconds": 300 } })", setUp.c_str(), nullptr, nullptr, 4, 12,
          "10.0.12.1" },
        { "APP", R"({ "App": { "RootFolder": ")" + Root() + R"(" } })", setUp.c_str(), nullptr, nullptr, 4, 12,
          "10.0.12.1" },
        { "FEATURES", R"({ "Experience": { "TippingEnabled": true } })", setUp.c_str(),
          R"({ "Setup": { "StallNumber": 4, "StoreIP": "10.0.12.1" } })", nullptr, 4, 12, "10.0.12.1" },
        { "SETUP", R"({ "Setup": { "StoreNumber": 12 } })", R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12 } })",
          R"({ "Setup": { "StallNumber": 4 } })", nullptr, 4, 12, "127.0.0.1" },
        // A stall never set up, or set up but for the numbers.
        { "SETUP", R"({ "Setup": { "StallNumber": 5, "StoreNumber": 12 } })", nullptr, nullptr, nullptr, 5, 12,
          "127.0.0.1" },
        { "SETUP", R"({ "Setup": { "StoreNumber": 12 } })",
          R"({ "Setup": { "StallNumber": -1, "StoreIP": "127.0.0.1" } })", nullptr, nullptr, -1, 12, "127.0.0.1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        std::filesystem::remove_all(Root());
        WriteAppConfig();
        if (c.setup) {
            WriteConf("setup-config.json", c.setup);
        }
        if (c.features) {
            WriteConf("features-config.json", c.features);
        }
        RegisterConfigDefaults();
        LoadAppConfig(ProgramFolder());
        const std::string path = GetConfigFilePath(c.kind, ProgramFolder());
        const bool existed = PathExists(path);
        const std::string before = existed ? ReadFile(path) : std::string();
        const Json::Value update = ParseText(c.update);

        LogCapture log;
        EXPECT_EQ(ReplaceConfigFile(update, c.kind, ProgramFolder()), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(PathExists(path), existed);
            EXPECT_EQ(existed ? ReadFile(path) : std::string(), before);
            EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " without " + c.refusal + "\n"))
                << log.Text();
            continue;
        }
        EXPECT_EQ(ReadFile(path), StyledJsonText(update));
        RegisterConfigDefaults();
        LoadAppConfig(ProgramFolder());
        LoadPaymentConfig();
        LoadTuningConfig();
        LoadSetupConfig();
        LoadFeaturesConfig();
        EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), c.stallNumber);
        EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StoreNumber"), c.storeNumber);
        EXPECT_EQ(g_pConfiguration->GetString("Setup", "StoreIP"), c.storeIP);
    }
}

// A value the next start reads but with which the stall would stop (a port no socket takes, a time-out that
// expires at once, a store number no address is built from, no address at all) is refused at each end of its
// working range, with the value and the range in the Error; the ends themselves are written. Every row of the
// ranges is walked at its ends; the rows below pin the texts and the values given a meaning (0 claims: one claim).
TEST_F(StallConfigTest, AnUpdateOutsideTheRangeTheStallWorksInIsRefused)
{
    struct Case {
        std::string group;
        std::string name;
        std::string value;
        std::optional<std::string> refusal;  // none: written
        bool text = false;
    };
    const std::string port = "a whole number from 1 to 65535";
    const std::string seconds = "a whole number from 1 to 86400";
    const std::string hour = "a whole number from 1 to 3600";
    const std::string twoMinutes = "a whole number from 1 to 120";
    // The numbers the set-up wizard takes.
    const std::string stall = "-1 or a whole number from 1 to 57 or from 94 to 95";
    const std::string store = "-1 or a whole number from 0 to 25599";
    std::vector<Case> cases = {
        { "Setup", "StorePort", "0", port },
        { "Setup", "StorePort", "\"0\"", port },
        { "Setup", "StorePort", "1", std::nullopt },
        { "Setup", "StorePort", "65535", std::nullopt },
        { "Setup", "StorePort", "70000", port },
        { "Setup", "StoreNumber", "-5", store },
        { "Setup", "StoreNumber", "-1", std::nullopt },
        { "Setup", "StoreNumber", "25600", store },
        { "Setup", "StallNumber", "-2", stall },
        { "Setup", "StallNumber", "0", stall },
        { "Setup", "StallNumber", "58", stall },
        { "Setup", "StallNumber", "93", stall },
        { "Setup", "StallNumber", "94", std::nullopt },
        { "Setup", "StallNumber", "96", stall },
        { "Payment", "ConnectPaymentProcessorPort", "65536", port },
        { "Payment", "TicketClaimTimeoutSeconds", "0", twoMinutes },
        { "Payment", "TicketClaimTimeoutSeconds", "121", twoMinutes },
        { "Payment", "PaymentResolutionResendTimeoutSeconds", "601", "a whole number from 1 to 600" },
        { "Payment", "PaymentProcessorHeartbeatTimerSeconds", "0", hour },
        { "Payment", "PaymentProcessorHeartbeatTimeoutSeconds", "-1", hour },
        { "Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", "0", hour },
        { "Payment", "PaymentProcessorTcpKeepaliveIdleTimeSeconds", "2147484", hour },
        { "Payment", "RetailMaxClaimAttempts", "0", std::nullopt },
        { "Payment", "RetailMaxClaimAttempts", "11", "a whole number from 0 to 10" },
        { "Experience", "CarhopAssistIdleTimerSeconds", "0", hour },
        { "Experience", "AdminIdleTimerSeconds", "9", "a whole number from 10 to 3600" },
        { "Experience", "LoginTimeoutSeconds", "-10", twoMinutes },
        { "Experience", "CarhopRetrieveTicketTimeoutSeconds", "0", twoMinutes },
        { "Experience", "DeliveryNotificationDelaySeconds", "0", std::nullopt },
        { "Experience", "OrderConfirmationWaitSeconds", "-1", "a whole number from 0 to 86400" },
        { "App", "SelfHealWaitTimeoutSeconds", "299", "a whole number from 300 to 604800" },
        { "App", "GlobalLogLevel", "7", "a whole number from 0 to 6" },
        { "App", "NumDaysLogsToKeep", "0", "a whole number from 1 to 3650" },
        { "App", "WindowsTimeResyncTimerSeconds", "0", "a whole number from 60 to 86400" },
        { "App", "NetworkSettingsRestartTries", "11", "a whole number from 0 to 10" },
        { "App", "StallOrientation", "4", "a whole number from 0 to 3" },
        { "App", "StoreScriptTimeoutSeconds", "0", seconds },
        { "App", "StallReconnectTimeoutSeconds", "0", "a whole number from 1 to 300" },
        { "App", "StallReconnectTimeoutSeconds", "301", "a whole number from 1 to 300" },
        { "FileTransfer", "BlocksInFlight", "0", "a whole number from 1 to 64" },
        { "FileTransfer", "BlocksInFlight", "65", "a whole number from 1 to 64" },
        { "FileTransfer", "BlockSizeBytes", "127", "a whole number from 128 to 1048576" },
        { "FileTransfer", "BlockSizeBytes", "1048577", "a whole number from 128 to 1048576" },
        { "FileCheck", "PollTimeSeconds", "0", seconds },
        { "Setup", "StoreIP", "\"\"", "", true },
        { "Setup", "StoreIP", "\" \"", "", true },
        { "Payment", "ConnectPaymentProcessorIP", "\"\"", "", true },
        { "Payment", "PaymentProcessorExeName", "\"\"", "", true },
        { "Setup", "StoreIP", "\"10.0.12.1\"", std::nullopt },
    };
    for (const ConfigIntRange& range : ConfigIntRanges()) {
        const auto add = [&](int value, bool written) {
            cases.push_back({ range.group, range.name, std::to_string(value),
                              written ? std::nullopt : std::optional(range.Text()) });
        };
        add(range.min - 1 == -1 && range.unsetAllowed ? -2 : range.min - 1, false);
        add(range.min, true);
        add(range.max, true);
        add(range.max + 1, false);
        if (range.alsoMin <= range.alsoMax) {
            add(range.alsoMin - 1, false);
            add(range.alsoMin, true);
            add(range.alsoMax, true);
            add(range.alsoMax + 1, false);
        }
        if (range.unsetAllowed) {
            add(-1, true);
        }
    }
    WriteAppConfig();
    LoadAppConfig(ProgramFolder());
    const std::string path = ConfFile("tuning-config.json");
    for (const Case& c : cases) {
        const std::string member = c.group + "." + c.name;
        SCOPED_TRACE(member + " " + c.value);
        // A stall never set up: no value written before is left out of the next update.
        WriteConf("tuning-config.json", R"({ "Experience": { "EatTimeoutSeconds": 300 } })");
        const std::string before = ReadFile(path);
        const Json::Value update = ParseText("{ \"" + c.group + "\": { \"" + c.name + "\": " + c.value + " } }");
        LogCapture log;
        EXPECT_EQ(ReplaceConfigFile(update, "TUNING", ProgramFolder()), !c.refusal);
        if (!c.refusal) {
            EXPECT_EQ(ReadFile(path), StyledJsonText(update));
            continue;
        }
        EXPECT_EQ(ReadFile(path), before);
        const std::string shown = c.text ? "an empty text" : ParseText(c.value).asString();
        const std::string takes = c.text ? "a text that is not empty" : *c.refusal;
        EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " with " + shown + " as " + member +
                            "; that setting takes " + takes + "\n"))
            << log.Text();
    }
}

// The set-up as the wizard's Save writes it (and the port of a store not on 8005), a processor of its own, and every
// form a peer may send one of their settings in: an update that leaves one out, misspells it or names it in another
// case is refused while the files give another value today, the file kept byte for byte; a blank, a number in place of
// a stall or network type's name, or a name of no choice is refused; spaces around a value, or a type's name in
// another case, are written and read without them at the next start. A whole update renumbers the stall, a stall sent
// back to the wizard on purpose keeps only its identity, and a store on 8005 may leave its port out.
TEST_F(StallConfigTest, AnUpdateThatWouldStartTheStallAsAnotherKindOfStallOrOffItsStoreIsRefused)
{
    const Json::Value wizard = ParseText(R"({
        "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "10.0.12.1", "StorePort": 9000,
                   "TimeZone": "Eastern Standard Time", "RedButtonProvider": "TARVEX", "NetworkType": "Wired" },
        "App": { "StallType": "DriveThru", "StallOrientation": 1 } })");
    const Json::Value processor = ParseText(R"({ "Payment": { "ConnectPaymentProcessorIP": "127.0.0.5",
        "ConnectPaymentProcessorPort": 8014, "PaymentProcessorExeDir": "bin/", "PaymentProcessorExeName": "till" } })");
    const auto with = [](Json::Value document, const char* group, const char* name, const Json::Value& value) {
        document[group][name] = value;
        return document;
    };
    const auto without = [](Json::Value document, const char* group, const char* name) {
        document[group].removeMember(name);
        return document;
    };
    struct Case {
        const char* kind;
        Json::Value update;
        std::string refusal;  // empty: written
        // What the next start reads, as "Group.Name=value"; the rest of the set-up as today.
        std::vector<std::string> reads = {};
        bool storeOn8005 = false;
    };
    const std::string left = "without ";
    std::vector<Case> cases = {
        // The identity only, as a store sends it.
        { "SETUP",
          ParseText(
              R"({ "Setup": { "StallNumber": 5, "StoreNumber": 12, "StoreIP": "10.0.12.1", "StorePort": 9000 } })"),
          left + R"(App.StallType; the next start would read "Standard" in place of "DriveThru")" },
        { "SETUP", without(wizard, "Setup", "StorePort"),
          left + "Setup.StorePort; the next start would read 8005 in place of 9000" },
        { "SETUP", with(without(wizard, "Setup", "StorePort"), "Setup", "StorPort", 9000),
          left + "Setup.StorePort; the next start would read 8005 in place of 9000" },
        { "SETUP", with(without(wizard, "App", "StallType"), "App", "stalltype", "DriveThru"),
          left + R"(App.StallType; the next start would read "Standard" in place of "DriveThru")" },
        { "SETUP", with(without(wizard, "Setup", "NetworkType"), "App", "NetworkType", "Wired"),
          left + R"(Setup.NetworkType; the next start would read "Wireless" in place of "Wired")" },
        // A store on 8005 sees no change.
        { "SETUP", without(wizard, "Setup", "StorePort"), "", { "Setup.StorePort=8005" }, true },
        // Whole: renumbered, the neighbour's number taken as the store's decision.
        { "SETUP", with(wizard, "Setup", "StallNumber", 5), "", { "Setup.StallNumber=5" } },
        // Back to the set-up wizard on purpose: the wizard asks for the rest again.
        { "SETUP",
          ParseText(R"({ "Setup": { "StallNumber": -1, "StoreNumber": 12, "StoreIP": "10.0.12.1" } })"),
          "",
          { "Setup.StallNumber=-1", "Setup.StorePort=8005", R"(App.StallType="Standard")", "App.StallOrientation=0",
            R"(Setup.TimeZone="Central Standard Time")", R"(Setup.RedButtonProvider="IDTECH")",
            R"(Setup.NetworkType="Wireless")" } },
        { "SETUP", ParseText(R"({ "Setup": { "StallNumber": -1 } })"),
          left + "Setup.StoreNumber; the next start would read -1 in place of 12" },
        // Spaces around, another case, a number as text.
        { "SETUP", with(wizard, "Setup", "StoreIP", " 10.0.12.1\t"), "", { R"(Setup.StoreIP="10.0.12.1")" } },
        { "SETUP", with(wizard, "App", "StallType", "drivethru "), "", { R"(App.StallType="DriveThru")" } },
        { "SETUP", with(wizard, "Setup", "NetworkType", " wired"), "", { R"(Setup.NetworkType="Wired")" } },
        { "SETUP", with(wizard, "Setup", "NetworkType", "WIRELESS"), "", { R"(Setup.NetworkType="Wireless")" } },
        { "SETUP",
          with(with(wizard, "Setup", "StorePort", " 9000 "), "App", "StallOrientation", "1"),
          "",
          { "Setup.StorePort=9000", "App.StallOrientation=1" } },
        { "SETUP", with(wizard, "Setup", "StallNumber", " 4\r\n"), "", { "Setup.StallNumber=4" } },
        { "SETUP", with(wizard, "App", "StallType", "2"),
          R"(with "2" as App.StallType; that setting takes "Standard", "Patio" or "DriveThru")" },
        { "SETUP", with(wizard, "App", "StallType", ""),
          R"(with "" as App.StallType; that setting takes "Standard", "Patio" or "DriveThru")" },
        { "SETUP", with(wizard, "App", "StallType", "Drive Thru"),
          R"(with "Drive Thru" as App.StallType; that setting takes "Standard", "Patio" or "DriveThru")" },
        { "SETUP", with(wizard, "Setup", "NetworkType", "1"),
          R"(with "1" as Setup.NetworkType; that setting takes "Wired" or "Wireless")" },
        { "SETUP", with(wizard, "Setup", "NetworkType", " "),
          R"(with "" as Setup.NetworkType; that setting takes "Wired" or "Wireless")" },
        { "SETUP", with(wizard, "Setup", "StoreIP", "\t"),
          "with an empty text as Setup.StoreIP; that setting takes a text that is not empty" },
        { "SETUP", with(wizard, "Setup", "StorePort", ""),
          "with a JSON string as Setup.StorePort; that setting takes a whole number" },
        { "SETUP", with(wizard, "App", "StallOrientation", " "),
          "with a JSON string as App.StallOrientation; that setting takes a whole number" },
        // The processor's address, port and program.
        { "PAYMENT", without(processor, "Payment", "ConnectPaymentProcessorIP"),
          left +
              R"(Payment.ConnectPaymentProcessorIP; the next start would read "127.0.0.1" in place of "127.0.0.5")" },
        { "PAYMENT", without(processor, "Payment", "ConnectPaymentProcessorPort"),
          left + "Payment.ConnectPaymentProcessorPort; the next start would read 8013 in place of 8014" },
        { "PAYMENT", without(processor, "Payment", "PaymentProcessorExeName"),
          left + R"(Payment.PaymentProcessorExeName; the next start would read "tillward" in place of "till")" },
        { "PAYMENT",
          with(with(processor, "Payment", "ConnectPaymentProcessorIP", "127.0.0.5 "), "Payment",
               "PaymentProcessorExeName", " till\n"),
          "",
          { R"(Payment.ConnectPaymentProcessorIP="127.0.0.5")", R"(Payment.PaymentProcessorExeName="till")" } },
        { "PAYMENT",
          with(processor, "Payment", "ConnectPaymentProcessorPort", " 8014"),
          "",
          { "Payment.ConnectPaymentProcessorPort=8014" } },
        // A program the next start would not find, where today's is there: no card is taken until the store mends it.
        { "PAYMENT", with(processor, "Payment", "PaymentProcessorExeName", "Till"),
          "with " + ProgramFolder() + "bin/Till as the payment processor's program; there is no such file, where " +
              ProgramFolder() + "bin/till is" },
        { "PAYMENT", with(processor, "Payment", "PaymentProcessorExeDir", "Bin/"),
          "with " + ProgramFolder() + "Bin/till as the payment processor's program; there is no such file, where " +
              ProgramFolder() + "bin/till is" },
        { "PAYMENT",
          with(processor, "Payment", "PaymentProcessorExeName", "till2"),
          "",
          { R"(Payment.PaymentProcessorExeName="till2")" } },
        // An APP update that leaves the set-up to its file changes none of it.
        { "APP", ParseText(R"({ "App": { "RootFolder": ")" + Root() + R"(", "StallType": "Standard" } })"), "" },
    };
    // Each setting of the wizard's left out in turn.
    for (const char* group : { "Setup", "App" }) {
        for (const std::string& name : wizard[group].getMemberNames()) {
            const Json::Value update = without(wizard, group, name.c_str());
            const std::string setting = std::string(group) + "." + name;
            cases.push_back({ "SETUP", update, left + setting + "; the next start would read " });
        }
    }
    const std::vector<std::string> held = { "Setup.StallNumber",
                                            "Setup.StoreNumber",
                                            "Setup.StoreIP",
                                            "Setup.StorePort",
                                            "App.StallType",
                                            "Setup.TimeZone",
                                            "Setup.RedButtonProvider",
                                            "App.StallOrientation",
                                            "Setup.NetworkType",
                                            "Payment.ConnectPaymentProcessorIP",
                                            "Payment.ConnectPaymentProcessorPort",
                                            "Payment.PaymentProcessorExeDir",
                                            "Payment.PaymentProcessorExeName" };
    const auto readAll = [&] {
        std::map<std::string, std::string> reads;
        for (const std::string& setting : held) {
            const std::string group = setting.substr(0, setting.find('.'));
            const std::string name = setting.substr(setting.find('.') + 1);
            reads[setting] = g_pConfiguration->GetType(group, name) == ConfigValueType::Int
                                 ? std::to_string(g_pConfiguration->GetInt(group, name))
                                 : "\"" + g_pConfiguration->GetString(group, name) + "\"";
        }
        return reads;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + std::string(" ") + StyledJsonText(c.update));
        std::filesystem::remove_all(Root());
        WriteAppConfig();
        WriteConf("setup-config.json", StyledJsonText(c.storeOn8005 ? without(wizard, "Setup", "StorePort") : wizard));
        WriteConf("payment-config.json", StyledJsonText(processor));
        for (const char* program : { "bin/till", "bin/till2" }) {
            std::filesystem::create_directories(ProgramFolder() + "bin");
            std::ofstream(ProgramFolder() + program) << "#!/bin/sh\n";
        }
        RegisterConfigDefaults();
        LoadEveryFile();
        std::map<std::string, std::string> expected = readAll();
        const std::string path = GetConfigFilePath(c.kind, ProgramFolder());
        const std::string before = ReadFile(path);

        LogCapture log;
        EXPECT_EQ(ReplaceConfigFile(c.update, c.kind, ProgramFolder()), c.refusal.empty());
        if (!c.refusal.empty()) {
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " " + c.refusal)) << log.Text();
            continue;
        }
        EXPECT_EQ(ReadFile(path), StyledJsonText(c.update));
        for (const std::string& read : c.reads) {
            expected[read.substr(0, read.find('='))] = read.substr(read.find('=') + 1);
        }
        RegisterConfigDefaults();
        LoadEveryFile();
        EXPECT_EQ(readAll(), expected);
    }
}

// A file written by hand or by a peer: what the stall connects to and starts is read without the spaces around it, a
// stall or network type in any case as its own name, each with a Warning naming the file; a password is read as it is,
// and a type of no name is left to its readers (the standard experience, the wired adapter).
TEST_F(StallConfigTest, AFileIsReadWithoutTheSpacesAroundAnAddressOrProgramAndWithATypesOwnName)
{
    WriteAppConfig(R"(, "AdminLogin": " pass ")");
    const std::string setup = WriteConf("setup-config.json", R"({ "Setup": { "StoreIP": "127.0.0.2 ",
        "NetworkType": "wireless" }, "App": { "StallType": "\tDRIVETHRU" } })");
    WriteConf("payment-config.json", R"({ "Payment": { "ConnectPaymentProcessorIP": " 127.0.0.1",
        "PaymentProcessorExeDir": " ./ ", "PaymentProcessorExeName": "tillward\r\n" } })");
    LogCapture log;
    LoadEveryFile();

    EXPECT_EQ(g_pConfiguration->GetString("Setup", "StoreIP"), "127.0.0.2");
    EXPECT_EQ(g_pConfiguration->GetString("Setup", "NetworkType"), "Wireless");
    EXPECT_EQ(g_pConfiguration->GetString("App", "StallType"), "DriveThru");
    EXPECT_EQ(g_pConfiguration->GetString("Payment", "ConnectPaymentProcessorIP"), "127.0.0.1");
    EXPECT_EQ(g_pConfiguration->GetString("Payment", "PaymentProcessorExeDir"), "./");
    EXPECT_EQ(g_pConfiguration->GetString("Payment", "PaymentProcessorExeName"), "tillward");
    EXPECT_EQ(g_pConfiguration->GetString("App", "AdminLogin"), " pass ");
    EXPECT_TRUE(log.Has("| Warning | ")) << log.Text();
    EXPECT_TRUE(log.Has("Setting Setup.StoreIP in " + setup + " is \"127.0.0.2 \"; read as \"127.0.0.2\"\n"));
    EXPECT_TRUE(log.Has("Setting App.StallType in " + setup + " is \"\\tDRIVETHRU\"; read as \"DriveThru\"\n"));
    EXPECT_FALSE(log.Has("pass"));

    WriteConf("setup-config.json", R"({ "Setup": { "NetworkType": "Ethernet" }, "App": { "StallType": "2" } })");
    LoadSetupConfig();
    EXPECT_EQ(g_pConfiguration->GetString("Setup", "NetworkType"), "Ethernet");
    EXPECT_EQ(g_pConfiguration->GetString("App", "StallType"), "2");
}

// The DNS list and the time zone of an update, checked by the readers of the next start: a list is taken however it
// is spaced and refused when an entry is no IPv4 address, in whichever file it comes; a zone is taken in any case
// with spaces around it, read as its own name, and refused when it names no zone the stall can apply. A refused
// update keeps the file byte for byte.
TEST_F(StallConfigTest, AnUpdatesDnsListAndTimeZoneAreTakenExactlyWhenTheNextStartCanUseThem)
{
    const Json::Value setup = ParseText(R"({
        "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "10.0.12.1", "StorePort": 9000,
                   "TimeZone": "Central Standard Time", "RedButtonProvider": "TARVEX", "NetworkType": "Wired" },
        "App": { "StallType": "DriveThru", "StallOrientation": 1 } })");
    const auto zone = [&](const char* name) {
        Json::Value document = setup;
        document["Setup"]["TimeZone"] = name;
        return document;
    };
    const auto dns = [&](const char* list) {
        Json::Value document;
        document["App"]["RootFolder"] = Root();
        document["App"]["DnsServers"] = list;
        return document;
    };
    const std::string zones = R"(that setting takes "Eastern Standard Time", "Central Standard Time", )"
                              R"("Mountain Standard Time", "US Mountain Standard Time", "Pacific Standard Time", )"
                              R"("Alaskan Standard Time" or "Hawaiian Standard Time")";
    const std::string addresses = R"(that setting takes IPv4 addresses separated by ",")";
    struct Case {
        const char* kind;
        Json::Value update;
        std::string refusal;         // empty: written
        std::string readsZone = {};  // what the next start reads as the zone, when written
    };
    const Case cases[] = {
        { "APP", dns("1.1.1.1, 9.9.9.9"), "", "Central Standard Time" },
        { "APP", dns(" 1.1.1.1,9.9.9.9"), "", "Central Standard Time" },
        { "APP", dns("1.1.1.1,dns.example"), R"(with "dns.example" in App.DnsServers; )" + addresses },
        { "APP", dns("1.1.1.1 9.9.9.9"), R"(with "1.1.1.1 9.9.9.9" in App.DnsServers; )" + addresses },
        { "APP", dns(""), R"(with "" in App.DnsServers; )" + addresses },
        { "TUNING", ParseText(R"({ "App": { "DnsServers": "1.1.1.1," } })"),
          R"(with "" in App.DnsServers; )" + addresses },
        { "SETUP", zone(" Eastern Standard Time"), "", "Eastern Standard Time" },
        { "SETUP", zone("pacific standard time\t"), "", "Pacific Standard Time" },
        { "SETUP", zone("Alaskan Standard Time"), "", "Alaskan Standard Time" },
        { "SETUP", zone("Nowhere Standard Time"), R"(with "Nowhere Standard Time" as Setup.TimeZone; )" + zones },
        { "SETUP", zone("America/New_York"), R"(with "America/New_York" as Setup.TimeZone; )" + zones },
        { "SETUP", zone(" "), R"(with "" as Setup.TimeZone; )" + zones },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + std::string(" ") + StyledJsonText(c.update));
        std::filesystem::remove_all(Root());
        WriteAppConfig(R"(, "DnsServers": "1.1.1.1,9.9.9.9")");
        WriteConf("setup-config.json", StyledJsonText(setup));
        WriteConf("tuning-config.json", R"({ "Experience": { "EatTimeoutSeconds": 500 } })");
        RegisterConfigDefaults();
        LoadEveryFile();
        const std::string path = GetConfigFilePath(c.kind, ProgramFolder());
        const std::string before = ReadFile(path);

        LogCapture log;
        EXPECT_EQ(ReplaceConfigFile(c.update, c.kind, ProgramFolder()), c.refusal.empty());
        if (!c.refusal.empty()) {
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " " + c.refusal + "\n")) << log.Text();
            continue;
        }
        EXPECT_EQ(ReadFile(path), StyledJsonText(c.update));
        RegisterConfigDefaults();
        LoadEveryFile();
        EXPECT_EQ(g_pConfiguration->GetString("Setup", "TimeZone"), c.readsZone);
    }
}

TEST_F(StallConfigTest, ReadConfigFilesReportsTheStoreAndTheFilesWithSecretsMasked)
{
    const std::string app = WriteAppConfig(R"(, "AdminLogin": "s3cret%s")");
    const std::string setup = WriteConf("setup-config.json", R"({ "Setup": { "StallNumber": 4 } })");
    WriteConf("tuning-config.json", R"([ { "Experience": { "EatTimeoutSeconds": 5 } } ])");
    WriteConf("features-config.json", R"({ "Experience": )");
    // Nested past the JSON reader's depth limit: unreadable like any ill-formed file, never a crash.
    WriteConf("payment-config.json", std::string(5000, '[') + std::string(5000, ']'));
    LoadAppConfig(ProgramFolder());
    LoadSetupConfig();

    const CConfigReport report = ReadConfigFiles(ProgramFolder());
    EXPECT_EQ(report.CurrentConfig["Setup"]["StallNumber"], 4);
    EXPECT_EQ(report.CurrentConfig["App"]["RootFolder"], Root());
    EXPECT_EQ(report.CurrentConfig["App"]["AdminLogin"], kMaskedConfigValue);
    EXPECT_EQ(report.CurrentConfig.getMemberNames().size(), 8u);
    EXPECT_EQ(report.AppConfig["App"]["AdminLogin"], kMaskedConfigValue);
    EXPECT_EQ(report.AppConfig["App"]["RootFolder"], Root());
    EXPECT_EQ(report.SetupConfig, ParseText(ReadFile(setup)));
    EXPECT_TRUE(report.TuningConfig.isNull());
    EXPECT_TRUE(report.FeaturesConfig.isNull());
    EXPECT_TRUE(report.PaymentConfig.isNull());

    EXPECT_EQ(g_pConfiguration->GetString("App", "AdminLogin"), "s3cret%s");
    EXPECT_EQ(ParseText(ReadFile(app))["App"]["AdminLogin"], "s3cret%s");
}

TEST_F(StallConfigTest, SaveSetupConfigWritesTheListedKeysOverTheSetupFile)
{
    WriteAppConfig();
    LoadAppConfig(ProgramFolder());
    WriteConf("setup-config.json", R"({ "Setup": { "StoreNumber": 77 }, "Old": { "Gone": true } })");
    g_pConfiguration->SetString("Setup", "StoreIP", "10.9.8.7", "Application");

    SaveSetupConfig({ "StoreIP", "StallNumber" });
    Json::Value expected;
    expected["Setup"]["StoreIP"] = "10.9.8.7";
    expected["Setup"]["StallNumber"] = -1;
    EXPECT_EQ(ParseText(ReadFile(ConfFile("setup-config.json"))), expected);
}

// The store's address and the processor's are looked up at every start, as a numeric address or as a host name: a
// text no lookup takes (a port or a second address with it, a space inside, a scheme, a number past 255) is refused
// with the file kept, where it was written and the next start found no store or no processor. Spaces around are read
// without them; a name is left to the lookup at connect.
TEST_F(StallConfigTest, AnAddressNoLookupTakesIsRefused)
{
    const std::pair<const char*, const char*> settings[] = { { "SETUP", "Setup.StoreIP" },
                                                             { "PAYMENT", "Payment.ConnectPaymentProcessorIP" } };
    const char* refused[] = { "10.0.12.1:9000",   "10.0.12.1,10.0.12.2", "10.0.12.1 10.0.12.2", "store 12",
                              "http://10.0.12.1", "10.0.12.256",         "-store.local",        "store..local" };
    const std::pair<const char*, const char*> written[] = {
        { "10.0.12.1", "10.0.12.1" },
        { " 10.0.12.1\t", "10.0.12.1" },
        { "::1", "::1" },
        { "localhost", "localhost" },
        { "store-12.example.", "store-12.example." },
    };
    WriteAppConfig();
    LoadAppConfig(ProgramFolder());
    for (const auto& [kind, setting] : settings) {
        const std::string group = std::string(setting).substr(0, std::string(setting).find('.'));
        const std::string name = std::string(setting).substr(group.size() + 1);
        const std::string path = GetConfigFilePath(kind, ProgramFolder());
        const auto update = [&](const char* value) {
            Json::Value document;
            document[group][name] = value;
            return document;
        };
        for (const char* value : refused) {
            SCOPED_TRACE(std::string(setting) + " " + value);
            WriteConf(std::filesystem::path(path).filename().string(), "{}");
            RegisterConfigDefaults();
            LoadAppConfig(ProgramFolder());
            LogCapture log;
            EXPECT_FALSE(ReplaceConfigFile(update(value), kind, ProgramFolder()));
            EXPECT_EQ(ReadFile(path), "{}");
            EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " with \"" + value + "\" as " + setting +
                                "; that setting takes a numeric address or a host name\n"))
                << log.Text();
        }
        for (const auto& [value, read] : written) {
            SCOPED_TRACE(std::string(setting) + " " + value);
            RegisterConfigDefaults();
            LoadAppConfig(ProgramFolder());
            ASSERT_TRUE(ReplaceConfigFile(update(value), kind, ProgramFolder()));
            RegisterConfigDefaults();
            LoadEveryFile();
            EXPECT_EQ(g_pConfiguration->GetString(group, name), read);
        }
    }
}

// The root folder and the watched file come from a peer as texts: spaces around them are dropped, at the next start
// and at the update, so that the set-up is found in the folder named. A watched file of no name (blank, or a folder
// alone) matches nothing at any start and is refused; one without a folder is looked for in the program's folder.
TEST_F(StallConfigTest, TheRootFolderAndTheWatchedFileAreReadWithoutTheSpacesAroundThem)
{
    const std::string setUp =
        R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "10.0.12.1", "StorePort": 9000 } })";
    m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": " )" + Root() + R"(\t" } })");
    const std::string setup = WriteConf("setup-config.json", setUp);
    WriteConf("features-config.json", R"({ "FileCheck": { "FileCheckFullPath": " /data/eft/OFF*.EFT\r\n" } })");
    LogCapture log;
    LoadEveryFile();
    EXPECT_EQ(g_pConfiguration->GetString("App", "RootFolder"), Root());
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), 4);
    EXPECT_EQ(g_pConfiguration->GetString("FileCheck", "FileCheckFullPath"), "/data/eft/OFF*.EFT");

    // An APP update with the root folder spaced out keeps the stall on its set-up.
    const Json::Value app = ParseText(R"({ "App": { "RootFolder": ")" + Root() + R"( ", "RunHeadless": true } })");
    ASSERT_TRUE(ReplaceConfigFile(app, "APP", ProgramFolder())) << log.Text();
    RegisterConfigDefaults();
    LoadEveryFile();
    EXPECT_EQ(g_pConfiguration->GetString("App", "RootFolder"), Root());
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), 4);

    const std::string path = ConfFile("features-config.json");
    for (const char* blank : { "", " ", "/data/eft/", "C:\\Quindel\\" }) {
        SCOPED_TRACE(blank);
        const std::string before = ReadFile(path);
        Json::Value update;
        update["FileCheck"]["FileCheckFullPath"] = blank;
        EXPECT_FALSE(ReplaceConfigFile(update, "FEATURES", ProgramFolder()));
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " with \"" +
                            EscapeForLog(CTString(blank).Trim()).c_str() +
                            "\" as FileCheck.FileCheckFullPath; that setting takes a file name or pattern after its "
                            "folder\n"))
            << log.Text();
    }
    for (const auto& [watched, folder, pattern] :
         { std::tuple { " /data/eft/OFF*.EFT ", "/data/eft/", "OFF*.EFT" }, std::tuple { "OFF*.EFT", "./", "OFF*.EFT" },
           std::tuple { "C:\\Quindel\\OFF*.EFT", "C:/Quindel/", "OFF*.EFT" } }) {
        SCOPED_TRACE(watched);
        Json::Value update;
        update["FileCheck"]["FileCheckFullPath"] = watched;
        ASSERT_TRUE(ReplaceConfigFile(update, "FEATURES", ProgramFolder()));
        RegisterConfigDefaults();
        LoadEveryFile();
        const ConfigFilePattern read =
            SplitConfigFilePattern(g_pConfiguration->GetString("FileCheck", "FileCheckFullPath"));
        EXPECT_EQ(read.folder, folder);
        EXPECT_EQ(read.pattern, pattern);
    }
}

// A bad-sensor check over no time, or one that holds a sensor bad for hours, is refused: the first never trips
// however fast a faulty sensor fires, and the second keeps a screen dead to touch, or a red button that calls nobody,
// for its length after a burst. The defaults and an hour are written.
TEST_F(StallConfigTest, ASensorCheckOverNoTimeOrHoldingASensorBadForHoursIsRefused)
{
    const std::string hour = "a whole number from 1 to 3600";
    const std::pair<const char*, const char*> cases[] = {
        { "ScreenTimeLimitSeconds", "0" },           { "ScreenTimeLimitSeconds", "-1" },
        { "RedButtonTimeLimitSeconds", "0" },        { "SonarTimeLimitSeconds", "3601" },
        { "ScreenBadTimeDelaySeconds", "0" },        { "ScreenBadTimeDelaySeconds", "2147483647" },
        { "RedButtonBadTimeDelaySeconds", "86400" }, { "SonarBadTimeDelaySeconds", "-20" },
    };
    WriteAppConfig();
    LoadAppConfig(ProgramFolder());
    const std::string path = ConfFile("tuning-config.json");
    WriteConf("tuning-config.json", "{}");
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(std::string(name) + " " + value);
        const Json::Value update = ParseText(std::string(R"({ "Sensors": { ")") + name + "\": " + value + " } }");
        LogCapture log;
        EXPECT_FALSE(ReplaceConfigFile(update, "TUNING", ProgramFolder()));
        EXPECT_EQ(ReadFile(path), "{}");
        EXPECT_TRUE(
            log.Has(std::string(" with ") + value + " as Sensors." + name + "; that setting takes " + hour + "\n"))
            << log.Text();
    }
    const Json::Value sound = ParseText(R"({ "Sensors": { "ScreenTimeLimitSeconds": 1, "ScreenBadTimeDelaySeconds": 1,
        "RedButtonTimeLimitSeconds": 5, "RedButtonBadTimeDelaySeconds": 3600, "SonarTimeLimitSeconds": 3600,
        "SonarBadTimeDelaySeconds": 20 } })");
    EXPECT_TRUE(ReplaceConfigFile(sound, "TUNING", ProgramFolder()));
    EXPECT_EQ(ReadFile(path), StyledJsonText(sound));
}

// The red-button provider and the sonar's algorithm are read as their readers read them (the service creates a
// provider, the detector picks an algorithm): in any case, without the spaces around, by their own name, from an
// update or a file; a name the reader does not know is refused with the file kept. The admin password is read as it
// is, and one no login can match (empty or blank) is refused without being shown. An event limit of 1 is taken, as
// 0 is: its readers take either as no check.
TEST_F(StallConfigTest, AProviderAlgorithmOrPasswordIsCheckedAtTheUpdateByItsReadersRule)
{
    const Json::Value wizard = ParseText(R"({
        "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "10.0.12.1", "StorePort": 9000,
                   "TimeZone": "Eastern Standard Time", "RedButtonProvider": "TARVEX", "NetworkType": "Wired" },
        "App": { "StallType": "DriveThru", "StallOrientation": 1 } })");
    struct Case {
        const char* kind;
        const char* group;
        const char* name;
        Json::Value value;
        std::string refusal;  // empty: written, and read as `read`
        std::string read = {};
    };
    const std::string providers = R"(; that setting takes "TARVEX" or "IDTECH")";
    const std::string algorithms = R"(; that setting takes "Proximity" or "Range")";
    const std::string password = "with an empty text as App.AdminLogin; that setting takes a text that is not empty";
    const Case cases[] = {
        { "SETUP", "Setup", "RedButtonProvider", "TARVEX ", "", "TARVEX" },
        { "SETUP", "Setup", "RedButtonProvider", "\tidtech", "", "IDTECH" },
        { "SETUP", "Setup", "RedButtonProvider", "Tarvex", "", "TARVEX" },
        { "SETUP", "Setup", "RedButtonProvider", "Pressmon",
          R"(with "Pressmon" as Setup.RedButtonProvider)" + providers },
        { "SETUP", "Setup", "RedButtonProvider", "", R"(with "" as Setup.RedButtonProvider)" + providers },
        { "SETUP", "Setup", "RedButtonProvider", " ", R"(with "" as Setup.RedButtonProvider)" + providers },
        { "SETUP", "Setup", "RedButtonProvider", "ID TECH",
          R"(with "ID TECH" as Setup.RedButtonProvider)" + providers },
        { "TUNING", "CarDetect", "SonarDetectionAlgorithm", "range", "", "Range" },
        { "TUNING", "CarDetect", "SonarDetectionAlgorithm", " Range", "", "Range" },
        { "TUNING", "CarDetect", "SonarDetectionAlgorithm", "PROXIMITY\n", "", "Proximity" },
        { "TUNING", "CarDetect", "SonarDetectionAlgorithm", "Ranged",
          R"(with "Ranged" as CarDetect.SonarDetectionAlgorithm)" + algorithms },
        { "TUNING", "CarDetect", "SonarDetectionAlgorithm", "",
          R"(with "" as CarDetect.SonarDetectionAlgorithm)" + algorithms },
        { "APP", "App", "AdminLogin", "", password },
        { "APP", "App", "AdminLogin", " ", password },
        { "APP", "App", "AdminLogin", "\t\r\n", password },
        { "APP", "App", "AdminLogin", " K3y ", "", " K3y " },
        { "TUNING", "Sensors", "ScreenEventLimit", 1, "" },
        { "TUNING", "Sensors", "RedButtonEventLimit", 1, "" },
        { "TUNING", "Sensors", "SonarEventLimit", 1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + StyledJsonText(c.value));
        std::filesystem::remove_all(Root());
        const std::string app = WriteAppConfig(R"(, "AdminLogin": "Old7pass")");
        WriteConf("setup-config.json", StyledJsonText(wizard));
        RegisterConfigDefaults();
        LoadEveryFile();
        Json::Value update = std::string(c.kind) == "SETUP" ? wizard : Json::Value(Json::objectValue);
        if (std::string(c.kind) == "APP") {
            update["App"]["RootFolder"] = Root();
        }
        update[c.group][c.name] = c.value;
        const std::string path = GetConfigFilePath(c.kind, ProgramFolder());
        const std::string before = std::filesystem::exists(path) ? ReadFile(path) : std::string("(none)");

        LogCapture log;
        EXPECT_EQ(ReplaceConfigFile(update, c.kind, ProgramFolder()), c.refusal.empty());
        EXPECT_FALSE(log.Has("Old7pass")) << log.Text();
        if (!c.refusal.empty()) {
            EXPECT_EQ(std::filesystem::exists(path) ? ReadFile(path) : std::string("(none)"), before);
            EXPECT_TRUE(log.Has("| Refusing to replace config file " + path + " " + c.refusal + "\n")) << log.Text();
            continue;
        }
        EXPECT_EQ(ReadFile(path), StyledJsonText(update));
        RegisterConfigDefaults();
        LogCapture startLog;
        LoadEveryFile();
        if (c.value.isString()) {
            EXPECT_EQ(g_pConfiguration->GetString(c.group, c.name), c.read);
        } else {
            EXPECT_EQ(g_pConfiguration->GetInt(c.group, c.name), c.value.asInt());
        }
        EXPECT_FALSE(startLog.Has("K3y")) << startLog.Text();
    }
}

}  // namespace
