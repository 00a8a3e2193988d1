#include "stall/StallConfig.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"

#include "support/TempDir.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    const std::string payment = WriteConf("payment-config.json",
                                          "{ \"Payment\": { \"RetailMaxClaimAttempts\": 7 },"
                                          "  \"App\": { \"RootFolder\": \"" + otherRoot + "/\" } }");
    WriteConf("tuning-config.json", "{ \"Experience\": { \"EatTimeoutSeconds\": 1 } }");
    const std::string tuning = m_dir.Write("other/conf/stall/tuning-config.json",
                                           "{ \"Experience\": { \"EatTimeoutSeconds\": 900 } }");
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
    const std::string payment = WriteConf("payment-config.json",
                                          R"({ "Setup": { "StoreIP": "10.0.0.1", "StorePort": 9001 } })");
    WriteConf("tuning-config.json", R"({ "Setup": { "StoreIP": "10.0.0.2" } })");
    WriteConf("setup-config.json", R"({ "Setup": { "StoreIP": "10.0.0.3" } })");
    const std::string features = WriteConf("features-config.json", R"({ "Setup": { "StoreIP": "10.0.0.4" } })");
    const std::string commandLine = m_dir.Write("cmd.json", R"({ "Setup": { "StoreIP": "10.0.0.5" } })");

    LoadAppConfig(ProgramFolder());
    LoadPaymentConfig();
    LoadTuningConfig();
    LoadSetupConfig();
    LoadFeaturesConfig();
    EXPECT_THAT(Dump({ "Setup" }), HasSubstr("Setup.StoreIP = \"10.0.0.4\" (" + features + ")\n"
                                             "Setup.StorePort = 9001 (" + payment + ")\n"));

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
        const char* update;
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
        { "SETUP", R"({ "Setup": { "StallNumber": 5.0, "StorePort": " 8006 ", "StoreIP": "10.0.0.9" } })", nullptr },
        { "SETUP", R"({ "Setup": { "StallNumber": "5", "Later": null }, "Custom": { "List": [], "Mixed": [1, "a"] } })",
          nullptr },
        { "APP", R"({ "App": { "AdminLogin": "482913", "RunHeadless": false } })", nullptr },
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

}  // namespace
