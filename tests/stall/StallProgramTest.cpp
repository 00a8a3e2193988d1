#include "stall/StallConfig.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <signal.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::CountLogMessage;
using testing_support::LogLine;
using testing_support::ParseLog;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

// No store server runs in these tests: the store link's failed connects are expected errors.
bool IsStoreUnreachable(const LogLine& line)
{
    return line.file == "VOLM4ConnectionClient.cpp" && line.message.rfind("Failed to connect to ", 0) == 0;
}

// Runs the real program through a link in the test's own folder, so it takes that folder's app-config.json.
class StallProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_symlink(program, Link());
        // The red-button library lies beside the program, as installed; it sees no HID device.
        std::filesystem::create_symlink(testing_support::BuildFolder() + "/stall/Pressmon.so",
                                        m_dir.Str() + "prog/Pressmon.so");
        std::filesystem::create_directories(m_dir.Path() / "hid");
        setenv("VALKO_FAKE_HID_FOLDER", (m_dir.Path() / "hid").c_str(), 1);
    }

    void TearDown() override { unsetenv("VALKO_FAKE_HID_FOLDER"); }

    std::string Link() const { return m_dir.Str() + "prog/stall"; }
    std::string Root() const { return m_dir.Str() + "root"; }
    std::string ConfPath(const std::string& name) const { return Root() + "/conf/stall/" + name; }

    // Starts the program; its output goes to out.txt in the test's folder. False when it could not be started.
    bool Start(const std::vector<std::string>& arguments)
    {
        // Never start it without a root folder of our own: it would log to the machine's.
        const Json::Value app = ReadJsonFile(m_dir.Str() + "prog/app-config.json");
        EXPECT_EQ(app["App"]["RootFolder"].asString().rfind(m_dir.Str(), 0), 0u);
        if (app["App"]["RootFolder"].asString().rfind(m_dir.Str(), 0) != 0) {
            return false;
        }
        return m_run.Start(Link(), arguments, m_dir.Str() + "out.txt");
    }

    // Waits until the log holds a line with that message.
    bool WaitForLogMessage(const std::string& message)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), message) > 0; }, "log line " + message);
    }

    // Runs the program until it has booted, then closes it as the supervisor would; its exit status.
    int Run(const std::vector<std::string>& arguments, int signal = SIGTERM)
    {
        if (!Start(arguments) || !WaitForLogMessage("**** Run: Local.")) {
            return -1;
        }
        return m_run.Close(signal);
    }

    std::string ReadLog() const { return ReadDayLog(Root() + "/logs/stall"); }

    static std::vector<std::string> MessagesStartingWith(const std::vector<LogLine>& lines, const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const LogLine& line : lines) {
            if (line.message.rfind(prefix, 0) == 0) {
                found.push_back(line.message.substr(prefix.size()));
            }
        }
        return found;
    }

    // A headless stall that changes nothing on the machine, with the test's root folder.
    void WriteAppConfig()
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false } })");
    }
    // The test's own settings, given as the program's first argument: loaded last, over every other file.
    std::string WriteProgramConfig()
    {
        return m_dir.Write("stall-test.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                  R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false } })");
    }
    // A set-up file under which the stall counts as set up.
    void WriteSetUpConfig()
    {
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": 8005 } })");
    }

    TempDir m_dir;
    ProgramRun m_run;
};

TEST_F(StallProgramTest, AppliesTheFilesInOrderAndLogsTheBannerWithTheDump)
{
    const std::string app = m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                                    R"(", "GlobalLogLevel": 1, "AdminLogin": "s3cret",
                                                                       "RunHeadless": true, "AbleToChangeComputerSettings": false },
          "Setup": { "StoreIP": "10.0.0.0", "StallNumber": 3 } })");
    const std::string payment = m_dir.Write("root/conf/stall/payment-config.json",
                                            R"({ "Setup": { "StoreIP": "10.0.0.1" }, "Payment": { "RetailMaxClaimAttempts": 7 } })");
    const std::string tuning = m_dir.Write("root/conf/stall/tuning-config.json",
                                           R"({ "Setup": { "StoreIP": "10.0.0.2" }, "Experience": { "EatTimeoutSeconds": 900 } })");
    const std::string setup = m_dir.Write("root/conf/stall/setup-config.json",
                                          R"({ "Setup": { "StoreIP": "10.0.0.3", "StoreNumber": 42 } })");
    const std::string features = m_dir.Write("root/conf/stall/features-config.json",
                                             R"({ "Setup": { "StoreIP": "10.0.0.4" }, "Experience": { "TippingEnabled": true } })");
    // Level 3 from here on: the log manager's own shutdown trace must not appear.
    const std::string commandLine = m_dir.Write("cmd.json", R"({ "Setup": { "StoreIP": "10.0.0.5" }, "App": { "GlobalLogLevel": 3 } })");

    ASSERT_EQ(Run({ commandLine, "ignored" }), 0);
    const std::string logText = ReadLog();
    const std::vector<LogLine> lines = ParseLog(logText);

    // app-config.json is read before there is a log.
    EXPECT_EQ(MessagesStartingWith(lines, "Parsing config file "),
              (std::vector<std::string> { payment, tuning, setup, features, commandLine }));
    EXPECT_EQ(MessagesStartingWith(lines, "Loading "),
              (std::vector<std::string> { "payment config from " + payment, "tuning config from " + tuning,
                                          "setup config from " + setup, "features config from " + features }));
    EXPECT_EQ(MessagesStartingWith(lines, "Started Log Manager").size(), 1u);
    EXPECT_TRUE(MessagesStartingWith(lines, "Shutting down Log Manager").empty());

    // What the store holds after the same files in the same order.
    RegisterConfigDefaults();
    for (const std::string& path : { app, payment, tuning, setup, features, commandLine }) {
        ASSERT_TRUE(LoadConfigFile(*g_pConfiguration, path));
    }
    const std::string expectedDump = DumpConfiguration(*g_pConfiguration);
    DeleteConfiguration();

    const std::vector<std::string> banner {
        "******************************************",
        "*** Stall STARTING ***********************",
        "******************************************",
        "Software Version: 7.0.0.484",
        "Config Values:\n" + expectedDump,
    };
    auto first = std::find_if(lines.begin(), lines.end(), [&](const LogLine& line) { return line.message == banner[0]; });
    ASSERT_GE(std::distance(first, lines.end()), static_cast<long>(banner.size())) << logText;
    for (size_t i = 0; i < banner.size(); ++i) {
        const LogLine& line = *(first + static_cast<long>(i));
        EXPECT_EQ(line.message, banner[i]);
        EXPECT_EQ(line.level, "Info");
        EXPECT_EQ(line.file, "StallApp.cpp");
        EXPECT_EQ(line.thread, std::to_string(m_run.Pid())) << "the main thread";
    }

    for (const std::string& expected : {
             "Setup.StallNumber = 3 (" + app + ")\n",
             "Setup.StoreNumber = 42 (" + setup + ")\n",
             "Setup.StoreIP = \"10.0.0.5\" (" + commandLine + ")\n",
             "Experience.EatTimeoutSeconds = 900 (" + tuning + ")\n",
             "Experience.TippingEnabled = TRUE (" + features + ")\n",
             "Payment.RetailMaxClaimAttempts = 7 (" + payment + ")\n",
             "App.AdminLogin = \"********\" (" + app + ")\n",
             "App.GlobalLogLevel = 3 (" + commandLine + ")\n",
             std::string("Setup.TimeZone = \"Central Standard Time\" (Default Value)\n"),
         }) {
        EXPECT_THAT(expectedDump, HasSubstr(expected));
    }
    EXPECT_THAT(logText, Not(HasSubstr("s3cret")));

    const std::string console = ReadFile(m_dir.Path() / "out.txt");
    EXPECT_THAT(console, HasSubstr("*** Stall STARTING ***********************"));
    EXPECT_THAT(console, Not(HasSubstr("s3cret")));
}

TEST_F(StallProgramTest, WithoutAnExistingCommandLineFileLoadsTheFourRootFiles)
{
    WriteAppConfig();
    for (const char* name : { "payment-config.json", "tuning-config.json", "features-config.json" }) {
        m_dir.Write(std::string("root/conf/stall/") + name, "{}");
    }
    WriteSetUpConfig();
    const std::vector<std::string> expected { ConfPath("payment-config.json"), ConfPath("tuning-config.json"),
                                              ConfPath("setup-config.json"), ConfPath("features-config.json") };

    for (const std::vector<std::string>& arguments : { std::vector<std::string> {},
                                                       std::vector<std::string> { m_dir.Str() + "absent.json" } }) {
        std::filesystem::remove_all(Root() + "/logs");
        ASSERT_EQ(Run(arguments), 0);
        const std::vector<LogLine> lines = ParseLog(ReadLog());
        EXPECT_EQ(MessagesStartingWith(lines, "Parsing config file "), expected);
        for (const LogLine& line : lines) {
            if (IsStoreUnreachable(line)) {
                continue;
            }
            EXPECT_NE(line.level, "Error") << line.message;
        }
    }
}

// The whole life of a headless stall: start-up, the boot over the bus, and the orderly close that SIGTERM and
// SIGINT take (the path of closing the window), down to the last banner with every thread joined.
TEST_F(StallProgramTest, BootsInOrderAndClosesInOrderOnSigtermAndSigint)
{
    struct Expected {
        const char* file;
        const char* message;
    };
    const Expected expected[] = {
        { "StallApp.cpp", "*** Stall STARTING ***********************" },
        { "StallApp.cpp", "Software Version: 7.0.0.484" },
        { "SysGen.cpp", "*********************** STARTING UP ***********************" },
        { "StallDevice.cpp", "Starting Stall Device..." },
        { "ModuleManager.cpp", "Starting Module Manager..." },
        { "StallComponent.cpp", "Starting Payment Service..." },
        { "StallComponent.cpp", "Starting Car Detection service..." },
        { "StallComponent.cpp", "Starting Red Button service..." },
        { "SysGen.cpp", "*********************** RUNNING ***************************" },
        { "StallDevice.cpp", "**** Boot Started." },
        { "StallDevice.cpp", "**** Boot: Orientation settings." },
        { "StallDevice.cpp", "**** Boot: Network settings." },
        { "StallDevice.cpp", "**** Boot: ReportManager." },
        { "StallDevice.cpp", "**** Boot: Core." },
        { "StallDevice.cpp", "**** Boot: Services." },
        { "StallDevice.cpp", "**** Boot: App." },
        { "StallDevice.cpp", "**** Boot complete." },
        { "StallDevice.cpp", "**** Run: Local." },
        { "StallDevice.cpp", "**** Shutdown started." },
        { "StallDevice.cpp", "**** Shutdown: UI." },
        { "StallDevice.cpp", "**** Shutdown: App." },
        { "StallDevice.cpp", "**** Shutdown: Services." },
        { "StallDevice.cpp", "**** Shutdown: Core." },
        { "StallDevice.cpp", "**** Shutdown: ReportManager." },
        { "StallDevice.cpp", "**** Shutdown complete." },
        { "StallDevice.cpp", "**** Closing app." },
        { "StallApp.cpp", "*** Stall STOPPING ***********************" },
        { "SysGen.cpp", "*********************** SHUTTING DOWN *********************" },
        { "StallComponent.cpp", "Stopping Red Button service..." },
        { "StallComponent.cpp", "Stopping Car Detection service..." },
        { "StallComponent.cpp", "Stopping Payment Service..." },
        { "StallDevice.cpp", "Stopping Stall Device..." },
        { "ModuleManager.cpp", "Stopping Module Manager..." },
        { "SysGen.cpp", "*********************** SHUT DOWN *************************" },
        { "StallApp.cpp", "*** Stall STOPPED ************************" },
    };
    // The log folder comes from app-config.json beside the program, before the first argument is read.
    m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() + R"(" } })");
    const std::string config = WriteProgramConfig();
    WriteSetUpConfig();

    for (int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        std::filesystem::remove_all(Root() + "/logs");
        ASSERT_EQ(Run({ config }, signal), 0);
        const std::string logText = ReadLog();
        const std::vector<LogLine> lines = ParseLog(logText);

        auto next = lines.begin();
        for (const Expected& line : expected) {
            next = std::find_if(next, lines.end(), [&](const LogLine& logged) {
                return logged.file == line.file && logged.message == line.message;
            });
            ASSERT_NE(next, lines.end()) << "missing or out of order: " << line.message << "\n" << logText;
            ++next;
        }
        EXPECT_TRUE(std::filesystem::is_directory(Root() + "/minidump/stall")) << "made for the crash files";
        // A thread that would not stop is logged as an error; none may be.
        for (const LogLine& line : lines) {
            if (IsStoreUnreachable(line)) {
                continue;
            }
            EXPECT_NE(line.level, "Error") << line.message;
            EXPECT_NE(line.level, "Warning") << line.message;
        }
    }
}

TEST_F(StallProgramTest, ASegmentationFaultLeavesTheCrashFilesAndAFatalLine)
{
    m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() + R"(" } })");
    const std::string config = WriteProgramConfig();
    WriteSetUpConfig();
    ASSERT_TRUE(Start({ config }));
    ASSERT_TRUE(WaitForLogMessage("**** Run: Local."));

    kill(m_run.Pid(), SIGSEGV);
    const std::optional<int> ended = m_run.WaitForEnd();
    ASSERT_TRUE(ended);
    const int status = *ended;
    // The handler lets the process end by the signal itself.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    EXPECT_GT(std::filesystem::file_size(Root() + "/minidump/stall/MiniDump.dmp"), 0u);
    const std::string report = ReadFile(Root() + "/minidump/stall/CrashReport.txt");
    EXPECT_THAT(report, HasSubstr("0xC0000005 - EXCEPTION_ACCESS_VIOLATION"));
    const std::string callStack = ReadFile(Root() + "/data/stall/reports/crash_record.txt");
    EXPECT_FALSE(callStack.empty());
    EXPECT_THAT(report, HasSubstr(callStack.substr(0, callStack.find('\n'))));

    const std::vector<LogLine> lines = ParseLog(ReadLog());
    const auto fatal = std::find_if(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.level == "Fatal" && line.message.find("*** CRASH *** FATAL ERROR:") != std::string::npos;
    });
    ASSERT_NE(fatal, lines.end()) << ReadLog();
    EXPECT_THAT(fatal->message, HasSubstr("EXCEPTION_ACCESS_VIOLATION"));
}

}  // namespace
