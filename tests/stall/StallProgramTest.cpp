#include "stall/StallConfig.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"

#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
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

// No payment processor is installed beside the program: the payment service, which looks for it at boot, finds none
// listening and none to start.
bool IsProcessorMissing(const LogLine& line)
{
    return (line.file == "PaymentProcessorClient.cpp" &&
            line.message.rfind("ConnectTcpIpClientSocket failed", 0) == 0) ||
           (line.file == "PaymentService.cpp" && line.message.rfind("Unable to find application at path ", 0) == 0);
}

// A first start finds none of the report manager's persisted stream files: expected warnings.
bool IsFirstStartOfReports(const LogLine& line)
{
    return line.file == "ReportManager.cpp" && (line.message.rfind("Persisted stream file ", 0) == 0 ||
                                                line.message.rfind("No valid persisted streams file exists", 0) == 0);
}

// The file transfer manager finds no package list on a stall that has never queued a package, at every boot.
bool IsEmptyTransferQueue(const LogLine& line)
{
    return line.file == "FileTransferManager.cpp" &&
           line.message.rfind("Failed to load persistent Package List from file", 0) == 0;
}

// The marketing manager cancels its package transfer as it shuts down, in the same group as the file transfer
// manager: one already idle logs that it ignores the cancel, one still running that it has no such package.
bool IsCancelAfterTransferShutdown(const LogLine& line)
{
    return line.file == "FileTransferManager.cpp" &&
           (line.message == "Ignoring pkt from stall device for CANCEL /package" ||
            line.message.rfind("Could not find package to cancel from marketing.", 0) == 0);
}

// Runs the real program through a link in the test's own folder, so it takes that folder's app-config.json.
class StallProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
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

    // Starts the program; its output goes to out.txt in the test's folder unless another path is given. False
    // when it could not be started.
    bool Start(const std::vector<std::string>& arguments, const std::string& output = "")
    {
        // Never start it without a root folder of our own: it would log to the machine's.
        const Json::Value app = ReadJsonFile(m_dir.Str() + "prog/app-config.json");
        EXPECT_EQ(app["App"]["RootFolder"].asString().rfind(m_dir.Str(), 0), 0u);
        if (app["App"]["RootFolder"].asString().rfind(m_dir.Str(), 0) != 0) {
            return false;
        }
        return m_run.Start(Link(), arguments, output.empty() ? m_dir.Str() + "out.txt" : output);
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
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "StorePort": )" +
                        std::to_string(testing_support::FreeLoopbackPort()) + " } }");
    }

    TempDir m_dir;
    ProgramRun m_run;
};

TEST_F(StallProgramTest, AppliesTheFilesInOrderAndLogsTheBannerWithTheDump)
{
    const std::string app = m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                                    R"(", "GlobalLogLevel": 1, "AdminLogin": "s3cret",
                                                                       "RunHeadless": true, "ShowConsole": true, "AbleToChangeComputerSettings": false },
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
            if (IsStoreUnreachable(line) || IsProcessorMissing(line)) {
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
    // The main thread's lines and the stall device's run on two threads: each list is in order, and the device
    // boots once it is started and closes the program before the main thread stops.
    const Expected mainThread[] = {
        { "StallApp.cpp", "*** Stall STARTING ***********************" },
        { "StallApp.cpp", "Software Version: 7.0.0.484" },
        { "SysGen.cpp", "*********************** STARTING UP ***********************" },
        { "StallDevice.cpp", "Starting Stall Device..." },
        { "ModuleManager.cpp", "Starting Module Manager..." },
        { "StallComponent.cpp", "Starting Payment Service..." },
        { "StallComponent.cpp", "Starting Car Detection service..." },
        { "StallComponent.cpp", "Starting Red Button service..." },
        { "SysGen.cpp", "*********************** RUNNING ***************************" },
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
    const Expected device[] = {
        { "StallDevice.cpp", "Starting Stall Device..." },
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

        for (const auto& order : { std::vector<Expected>(std::begin(mainThread), std::end(mainThread)),
                                   std::vector<Expected>(std::begin(device), std::end(device)) }) {
            auto next = lines.begin();
            for (const Expected& line : order) {
                next = std::find_if(next, lines.end(), [&](const LogLine& logged) {
                    return logged.file == line.file && logged.message == line.message;
                });
                ASSERT_NE(next, lines.end()) << "missing or out of order: " << line.message << "\n" << logText;
                ++next;
            }
        }
        EXPECT_TRUE(std::filesystem::is_directory(Root() + "/minidump/stall")) << "made for the crash files";
        // A thread that would not stop is logged as an error; none may be.
        for (const LogLine& line : lines) {
            if (IsStoreUnreachable(line) || IsProcessorMissing(line) || IsFirstStartOfReports(line) ||
                IsEmptyTransferQueue(line) || IsCancelAfterTransferShutdown(line)) {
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
    // The program's own frames are named, down to main.
    EXPECT_THAT(callStack, HasSubstr(" main+0x"));
    EXPECT_THAT(callStack, Not(HasSubstr("?? in stall ")));

    const std::vector<LogLine> lines = ParseLog(ReadLog());
    const auto fatal = std::find_if(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.level == "Fatal" && line.message.find("*** CRASH *** FATAL ERROR:") != std::string::npos;
    });
    ASSERT_NE(fatal, lines.end()) << ReadLog();
    EXPECT_THAT(fatal->message, HasSubstr("EXCEPTION_ACCESS_VIOLATION"));
}

// Standard output carries the log only when the console is asked for, and a console nobody reads (a pipe
// that holds one page) holds up neither the day's file nor the close.
TEST_F(StallProgramTest, TheConsoleShowsTheLogOnlyWhenAskedAndNeverHoldsUpTheFile)
{
    WriteSetUpConfig();
    const auto writeAppConfig = [&](const char* showConsole) {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                   "GlobalLogLevel": 1, "ShowConsole": )" +
                                                showConsole + " } }");
    };
    writeAppConfig("false");
    ASSERT_EQ(Run({}), 0);
    EXPECT_THAT(ReadFile(m_dir.Path() / "out.txt"), Not(HasSubstr("Stall STARTING")));

    writeAppConfig("true");
    std::filesystem::remove_all(Root() + "/logs");
    const std::string console = m_dir.Str() + "console";
    ASSERT_EQ(mkfifo(console.c_str(), 0600), 0);
    const int reader = open(console.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_TRUE(Start({}, console));
    EXPECT_TRUE(WaitForLogMessage("**** Run: Local."));
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(20)), 0);
    close(reader);
    EXPECT_EQ(CountLogMessage(ReadLog(), "*** Stall STOPPED ************************"), 1);
}

// A log folder that cannot be made (its parent is a file, which stops root too): said once on standard error,
// tried again, and once it can be made the lines held back are written.
TEST_F(StallProgramTest, ALogThatCannotBeWrittenIsSaidOnceAndWrittenOnceItCan)
{
    WriteAppConfig();
    WriteSetUpConfig();
    m_dir.Write("root/logs", "a file where the folder belongs");
    const std::string said = "Log Manager: cannot write the log file ";
    const auto output = [&] { return ReadFile(m_dir.Path() / "out.txt"); };
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(m_run.WaitUntil([&] { return output().find(said) != std::string::npos; }, "the failure said"));
    std::filesystem::remove(Root() + "/logs");
    ASSERT_TRUE(WaitForLogMessage("**** Run: Local."));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);

    EXPECT_EQ(CountLogMessage(ReadLog(), "*** Stall STARTING ***********************"), 1);
    const std::string text = output();
    EXPECT_EQ(text.find(said), text.rfind(said)) << text;
    EXPECT_THAT(text, HasSubstr(said + Root() + "/logs/stall/" + testing_support::TodaysLogName() + ": "));
}

// Settings of the wrong JSON type in the root's files: a number written as text is read as that number, anything
// else keeps its default, each named in a Warning with its file. The past days' logs stay, and the store link
// goes to the port written as text.
TEST_F(StallProgramTest, MistypedSettingsAreNamedAndReadAsTheNumberTheyPlainlyAreOrKeptAtTheirDefault)
{
    m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                            R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                              "NumDaysLogsToKeep": "30", "ShowConsole": "no" } })");
    const int port = testing_support::FreeLoopbackPort();
    const std::string setup =
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": "4", "StoreNumber": "12", "StoreIP": "127.0.0.1", "StorePort": ")" +
                        std::to_string(port) + R"(" } })");
    const std::time_t threeDaysAgo = std::time(nullptr) - 3 * 24 * 3600;
    std::tm local {};
    localtime_r(&threeDaysAgo, &local);
    char pastLog[32];
    std::strftime(pastLog, sizeof(pastLog), "log_%m-%d-%Y.txt", &local);
    m_dir.Write("root/logs/stall/" + std::string(pastLog), "three days ago\n");

    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(WaitForLogMessage("**** Run: Local."));
    const std::string connect = "Failed to connect to 127.0.0.1:" + std::to_string(port) + ".";
    ASSERT_TRUE(m_run.WaitUntil([&] { return ReadLog().find(connect) != std::string::npos; }, connect));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);

    const std::string log = ReadLog();
    const std::string appConfig = m_dir.Str() + "prog/app-config.json";
    // The program's own file is read before the log is open: its warnings are logged once the log is.
    EXPECT_THAT(log, HasSubstr("App.NumDaysLogsToKeep = 30 (" + appConfig + ")"));
    EXPECT_THAT(log, HasSubstr("App.ShowConsole = FALSE (Default Value)"));
    EXPECT_EQ(CountLogMessage(log, "Setting App.NumDaysLogsToKeep in " + appConfig +
                                       " is not a whole number as expected; read as 30"),
              1);
    EXPECT_EQ(CountLogMessage(log, "Setting App.ShowConsole in " + appConfig +
                                       " is not true or false as expected; keeping its value"),
              1);
    EXPECT_EQ(CountLogMessage(log, "Setting Setup.StorePort in " + setup +
                                       " is not a whole number as expected; read as " + std::to_string(port)),
              1);
    const std::string past = Root() + "/logs/stall/" + pastLog;
    EXPECT_TRUE(std::filesystem::exists(past) || std::filesystem::exists(past + ".gz")) << past;
}

// True once the process has its own handler for the signal.
bool CatchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    return false;
}

// A first start is a stall that is not set up: it waits in its boot for the set-up. SIGTERM closes it the orderly
// way there, and as soon as the program has its handler, before anything else has started.
TEST_F(StallProgramTest, SigtermClosesAStallThatIsNotSetUpFromItsFirstMoment)
{
    WriteAppConfig();
    for (const bool waitForSetUp : { true, false }) {
        SCOPED_TRACE(waitForSetUp ? "waiting for the set-up" : "at once");
        std::filesystem::remove_all(Root() + "/logs");
        ASSERT_TRUE(Start({}));
        if (waitForSetUp) {
            ASSERT_TRUE(WaitForLogMessage("**** Boot: Stall setup."));
        } else {
            ASSERT_TRUE(m_run.WaitUntil([&] { return CatchesSignal(m_run.Pid(), SIGTERM); }, "the handler"));
        }
        EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(20)), 0);
        const std::string log = ReadLog();
        EXPECT_EQ(CountLogMessage(log, "Received SIGTERM: closing the program"), 1) << log;
        EXPECT_EQ(CountLogMessage(log, "*** Stall STOPPED ************************"), 1) << log;
    }
}

// Voluntary context switches of one thread of the process: the main thread when no name is given, otherwise the
// first of that name; -1 when there is none.
long ThreadSwitches(pid_t pid, const std::string& name = "")
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::filesystem::path found = tasks / std::to_string(pid);
    if (!name.empty()) {
        found.clear();
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            if (ReadFile(task.path() / "comm") == name + "\n") {
                found = task.path();
                break;
            }
        }
    }
    std::ifstream status(found / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(24));
        }
    }
    return -1;
}

// Headless and idle, the main thread has nothing to look at until a packet for the UI, a window message or the
// stop event comes: it sleeps until then instead of waking every 1/72 s, and SIGTERM still wakes it at once.
TEST_F(StallProgramTest, AnIdleHeadlessMainThreadSleepsUntilSomethingComes)
{
    WriteAppConfig();
    ASSERT_TRUE(Start({}));
    ASSERT_TRUE(WaitForLogMessage("**** Boot: Stall setup."));
    // The set-up stage's packets for the UI may still wake the main thread after the line (later on a loaded
    // machine): it is measured from a whole pass of the log writer without a switch of it. A thread that woke 72
    // times a second would never have one.
    long mainBefore = -1;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const long main = ThreadSwitches(m_run.Pid());
            const long writer = ThreadSwitches(m_run.Pid(), "Log Manager");
            if (main < 0 || writer < 0 ||
                !testing_support::WaitFor([&] { return ThreadSwitches(m_run.Pid(), "Log Manager") > writer; })) {
                return false;
            }
            mainBefore = ThreadSwitches(m_run.Pid());
            return mainBefore == main;
        },
        "a pass of the log writer without a switch of the main thread"));
    const long writerBefore = ThreadSwitches(m_run.Pid(), "Log Manager");
    ASSERT_GE(writerBefore, 0);
    // Three of the log writer's passes, a second apart (idle workers sleep until a packet comes): time enough for
    // 72 passes a second to show.
    ASSERT_TRUE(m_run.WaitUntil([&] { return ThreadSwitches(m_run.Pid(), "Log Manager") >= writerBefore + 3; },
                                "the log writer's passes"));
    EXPECT_LT(ThreadSwitches(m_run.Pid()) - mainBefore, 5);
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(20)), 0);
    EXPECT_EQ(CountLogMessage(ReadLog(), "*** Stall STOPPED ************************"), 1);
}

}  // namespace
