#include "stall/StallConfig.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"

#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ReadFile;
using testing_support::TempDir;

struct LogLine {
    std::string level;
    std::string thread;
    std::string file;
    std::string message;
};

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD HH:MM:SS | Level | thread=N | file:line | message", or nothing when the line is not of that form.
std::optional<LogLine> ParseLogLine(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t end = line.find(" | ", start);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 3;
    }
    const std::string& stamp = fields[0];
    const bool stampOk = stamp.size() == 19 && stamp[4] == '-' && stamp[7] == '-' && stamp[10] == ' ' &&
                         stamp[13] == ':' && stamp[16] == ':' && AllDigits(stamp.substr(0, 4) + stamp.substr(5, 2) +
                                                                          stamp.substr(8, 2) + stamp.substr(11, 2) +
                                                                          stamp.substr(14, 2) + stamp.substr(17, 2));
    const size_t colon = fields[3].rfind(':');
    if (!stampOk || fields[2].rfind("thread=", 0) != 0 || !AllDigits(fields[2].substr(7)) ||
        colon == std::string::npos || !AllDigits(fields[3].substr(colon + 1))) {
        return std::nullopt;
    }
    return LogLine { fields[1], fields[2].substr(7), fields[3].substr(0, colon), line.substr(start) };
}

// Log lines with their fields; lines of a message that spans several lines are appended to its message.
std::vector<LogLine> ParseLog(const std::string& text)
{
    std::vector<LogLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (std::optional<LogLine> parsed = ParseLogLine(line)) {
            lines.push_back(*parsed);
        } else if (!lines.empty()) {
            lines.back().message += "\n" + line;
        } else {
            ADD_FAILURE() << "stray line: " << line;
        }
    }
    return lines;
}

// No store server runs in these tests: the store link's failed connects are expected errors.
bool IsStoreUnreachable(const LogLine& line)
{
    return line.file == "VOLM4ConnectionClient.cpp" && line.message.rfind("Failed to connect to ", 0) == 0;
}

// The build folder, fixed when the test was built.
std::string BuildFolder()
{
    return VALKO_BUILD_DIR;
}

std::string TodaysLogName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof(name), "log_%m-%d-%Y.txt", &local);
    return name;
}

// Runs the real program through a link in the test's own folder, so it takes that folder's app-config.json.
class StallProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_symlink(program, Link());
    }

    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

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
        std::vector<std::string> texts { Link() };
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string output = m_dir.Str() + "out.txt";
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, Link().c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "spawn failed: " << spawned;
            return false;
        }
        m_pid = pid;
        m_lastPid = pid;
        return true;
    }

    // Waits until the log holds a line with that message.
    bool WaitForLogMessage(const std::string& message)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // The raw text: the writer may be half-way through a line.
            if (std::filesystem::exists(Root() + "/logs/stall") &&
                ReadLog().find(" | " + message + "\n") != std::string::npos) {
                return true;
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                ADD_FAILURE() << "stall ended before logging " << message;
                m_pid = 0;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "no log line " << message;
        return false;
    }

    // Sends the signal and gives the exit status, -1 when it did not exit by itself.
    int CloseWith(int signal)
    {
        if (m_pid <= 0) {
            return -1;
        }
        kill(m_pid, signal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                ADD_FAILURE() << "stall did not end";
                m_pid = 0;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs the program until it has booted, then closes it as the supervisor would; its exit status.
    int Run(const std::vector<std::string>& arguments, int signal = SIGTERM)
    {
        if (!Start(arguments) || !WaitForLogMessage("**** Run: Local.")) {
            if (m_pid > 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_pid = 0;
            }
            return -1;
        }
        return CloseWith(signal);
    }

    std::string ReadLog() const
    {
        // The day may have turned while the program ran.
        const std::string today = Root() + "/logs/stall/" + TodaysLogName();
        if (std::filesystem::exists(today)) {
            return ReadFile(today);
        }
        for (const auto& entry : std::filesystem::directory_iterator(Root() + "/logs/stall")) {
            return ReadFile(entry.path());
        }
        return std::string();
    }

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
    pid_t m_pid = 0;      // the running program, 0 once it has been waited for
    pid_t m_lastPid = 0;  // the last program started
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
        EXPECT_EQ(line.thread, std::to_string(m_lastPid)) << "the main thread";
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

    kill(m_pid, SIGSEGV);
    int status = 0;
    ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
    m_pid = 0;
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
