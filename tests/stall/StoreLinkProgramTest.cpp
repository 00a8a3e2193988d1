// The store link of the real headless stall program, against the store simulator on loopback.

#include "StoreSimulator.h"

#include "support/LoopbackPort.h"
#include "support/OwnNetwork.h"
#include "support/WaitFor.h"
#include "support/ProgramRun.h"
#include "support/ShortDesignWaits.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>

namespace store_link_program_test {

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using ::testing::ElementsAreArray;
using testing_support::CountLogMessage;
using testing_support::FreeLoopbackPort;
using testing_support::LogLine;
using testing_support::PacketFilter;
using testing_support::ParseLog;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::RunInOwnNetwork;
using testing_support::ShortDesignWaits;
using testing_support::TempDir;

// Every test of this binary changes nothing on the machine, also when the binary is started by hand.
[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The files whose lines are the store link's.
bool IsStoreLinkFile(const std::string& file)
{
    return file == "StallDevice.cpp" || file == "VOLM4ConnectionClient.cpp" || file == "VOLM4Transport.cpp" ||
           file == "SocketTransport.cpp";
}

// The real program, started through a link in the test's folder so that it takes that folder's
// app-config.json and root folder.
class StoreLinkProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
    }

    std::string Root() const { return m_dir.Str() + "root"; }

    // A set-up stall of store 12 whose store is 127.0.0.1:port; `app` adds members to the "App" group.
    void WriteConfig(int port, const std::string& app = "")
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1)" +
                                                app + " } }");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                                    "StorePort": )" + std::to_string(port) + " } }");
    }

    // The test's folder is the program's working folder.
    bool Start() { return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt", m_dir.Str()); }

    // Starts the stall against the store and waits until it has logged in and counts itself online.
    void StartOnline(StoreSimulator& store)
    {
        WriteConfig(store.Port());
        ASSERT_TRUE(Start());
        ASSERT_TRUE(store.WaitForEvents("login", 1));
        ASSERT_TRUE(WaitForLog("**** Run: Online."));
    }

    std::string ReadLog() const { return ReadDayLog(Root() + "/logs/stall"); }

    int CountLogged(const std::string& message) const { return CountLogMessage(ReadLog(), message); }

    // Waits until the log holds the message `count` times.
    bool WaitForLog(const std::string& message, int count = 1)
    {
        return m_run.WaitUntil([&] { return CountLogged(message) >= count; },
                               "log line " + message + " (" + std::to_string(count) + ")", std::chrono::seconds(30));
    }

    // Waits until the dry run has written down its first command, which it does after logging it.
    bool WaitForDryRun()
    {
        return m_run.WaitUntil(
            [&] { return ReadFile(Root() + "/data/system/dry-run.txt").find('\n') != std::string::npos; },
            "the dry run's first command", std::chrono::seconds(30));
    }

    // The exit status after SIGTERM, the path of closing the window; -1 when it did not end by itself.
    int CloseWithSigterm() { return m_run.Close(SIGTERM, std::chrono::seconds(30)); }

    // "Level | message" of the lines of those levels from the files that pass, in order.
    std::vector<std::string> LinesOf(const std::function<bool(const std::string&)>& fromFile,
                                     const std::vector<std::string>& levels) const
    {
        std::vector<std::string> found;
        for (const LogLine& line : ParseLog(ReadLog())) {
            if (fromFile(line.file) && std::find(levels.begin(), levels.end(), line.level) != levels.end()) {
                found.push_back(line.level + " | " + line.message);
            }
        }
        return found;
    }

    // The store link's warnings and errors, but for the reset the store's drop causes: the stall's own traffic
    // (cache requests, report changes) may be on its way when the store closes the link.
    std::vector<std::string> StoreLinkFaultsBesidesTheDrop() const
    {
        std::vector<std::string> found = LinesOf(IsStoreLinkFile, { "Warning", "Error", "Fatal" });
        // The stall may meet the reset while writing or while reading.
        const std::string droppedWrite = "Warning | Error writing data to socket, assuming socket has been closed.";
        const std::string droppedRead = "Warning | Error reading data from socket, assuming socket has been closed.  "
                                        "Error Code: 104 ";
        // Traffic the managers post in the moment before the link is seen down is refused as sent while
        // disconnected.
        const std::string sentWhileDown = "Error | Tried to send stall packet while disconnected.";
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const std::string& line) {
                                       return line.rfind(droppedWrite, 0) == 0 || line.rfind(droppedRead, 0) == 0 ||
                                              line == sentWhileDown;
                                   }),
                    found.end());
        return found;
    }

    // True when the messages appear in the log in this order (other lines between them).
    bool LoggedInOrder(const std::vector<std::string>& messages) const
    {
        const std::vector<LogLine> lines = ParseLog(ReadLog());
        auto next = lines.begin();
        for (const std::string& message : messages) {
            next = std::find_if(next, lines.end(), [&](const LogLine& line) { return line.message == message; });
            if (next == lines.end()) {
                ADD_FAILURE() << "missing or out of order: " << message;
                return false;
            }
            ++next;
        }
        return true;
    }

    TempDir m_dir;
    ProgramRun m_run;
};

// True when the store has received the stall's answer to its command; the channels' traffic may surround it.
bool Answered(const StoreSimulator& store, const std::string& resource)
{
    for (const Json::Value& record : store.Events("received")) {
        if (record["device"]["Type"].asString() == "RESP" && record["device"]["For"].asString() == resource) {
            return true;
        }
    }
    return false;
}

TEST_F(StoreLinkProgramTest, LogsInWithTheExactBytesThenComesBackOnlineAfterTheStoreDropsTheLink)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    const std::string port = std::to_string(store.Port());
    WriteConfig(store.Port());
    // The image version ends at its first zero byte.
    m_dir.Write("root/ImageVersion.txt", std::string("VK-IMG 2024.1\0rest", 18));
    const int64_t startedAfter = UnixNow();
    ASSERT_TRUE(Start());

    ASSERT_TRUE(store.WaitForEvents("login", 1));
    ASSERT_TRUE(WaitForLog("**** Run: Online."));
    // The login's four messages come first; the retail module's cache requests and the report manager's stream
    // snapshot follow once the stall is online.
    const StoreSimulator::Records received = store.Events("received", 1);
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received[0]["raw"].asString(), "CMD hi\r\n\r\n");
    EXPECT_EQ(received[1]["raw"].asString(),
              "CMD capabilities\r\nContent-Length: 22\r\nContent-Type: text/json\r\n\r\n{\"ProtocolVersion\":4}\n");
    EXPECT_EQ(received[2]["raw"].asString(),
              "DATA \r\nContent-Length: 79\r\nContent-Type: text/json\r\n\r\n"
              "{\"For\":\"devicetype\",\"Payload\":\"eyJEZXZpY2VUeXBlIjoic3RhbGwifQo=\",\"Type\":\"CMD\"}\n");

    // The login: its envelope, then its payload exactly, with the values only the machine knows read back.
    const Json::Value& login = received[3];
    const std::string body = login["body"].asString();
    EXPECT_EQ(login["raw"].asString(),
              "DATA \r\nContent-Length: " + std::to_string(body.size()) + "\r\nContent-Type: text/json\r\n\r\n" + body);
    EXPECT_EQ(body, "{\"For\":\"stalllogin\",\"Payload\":\"" + login["device"]["Payload"].asString() +
                        "\",\"Type\":\"CMD\"}\n");
    Json::Value payload;
    ASSERT_TRUE(ParseJsonText(login["payload"].asString(), payload)) << login;
    const std::string mac = payload["MAC"].asString();
    const int64_t stallStart = payload["StallStart"].asInt64();
    const int64_t systemStart = payload["SystemStart"].asInt64();
    EXPECT_EQ(login["payload"].asString(),
              "{\"ImageVersion\":\"VK-IMG 2024.1\",\"MAC\":\"" + mac + "\",\"StallNumber\":4,\"StallStart\":" +
                  std::to_string(stallStart) + ",\"StallType\":\"Standard\",\"StallVersion\":2,\"SystemStart\":" +
                  std::to_string(systemStart) + "}\n");
    EXPECT_TRUE(mac.empty() || std::regex_match(mac, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << mac;
    EXPECT_GT(systemStart, 0);
    EXPECT_LE(systemStart, stallStart);
    // Whole seconds of clock ticks: the start may round down by a second.
    EXPECT_GE(stallStart, startedAfter - 2);
    EXPECT_LE(stallStart, UnixNow());

    EXPECT_TRUE(LoggedInOrder({ "**** Run: Local.", "Conn: Now trying to connect.", "Conn: Connecting (127.0.0.1:" + port + ").",
                                "Connect requested for 127.0.0.1:" + port + ".", "Connected to 127.0.0.1:" + port + ".",
                                "Sending CMD devicetype pkt", "Conn: Establish stall type.", "Conn: Stall type established.",
                                "Conn: Establish login with QRN.", "Sending CMD stalllogin pkt",
                                "Conn: Stall login established.", "**** Run: Online." }));

    // The store drops the link: the stall goes local and logs in again.
    store.Command("drop");
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    ASSERT_TRUE(WaitForLog("**** Run: Online.", 2));
    EXPECT_TRUE(LoggedInOrder({ "**** Run: Online.", "Conn: Connection lost.", "**** Run: Local.",
                                "Conn: Connecting (127.0.0.1:" + port + ").", "Conn: Stall login established.",
                                "**** Run: Online." }));

    // Closing the program takes the link down before the components.
    ASSERT_EQ(CloseWithSigterm(), 0);
    EXPECT_TRUE(LoggedInOrder({ "**** Shutdown: UI.", "Conn: No longer trying to connect.", "**** Shutdown complete." }));
    ASSERT_TRUE(store.WaitForEvents("closed", 2));
    const StoreSimulator::Records closed = store.Events("closed");
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0]["by"].asString(), "store");
    EXPECT_EQ(closed[1]["by"].asString(), "stall");
    EXPECT_EQ(closed[1]["conn"].asInt(), 2);
    EXPECT_THAT(StoreLinkFaultsBesidesTheDrop(), ::testing::IsEmpty());
}

TEST_F(StoreLinkProgramTest, KeepsTryingAClosedPortAndLogsInOnceTheStoreListens)
{
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    WriteConfig(port);
    ASSERT_TRUE(Start());

    // Refused, then tried again after the reconnect time-out.
    ASSERT_TRUE(WaitForLog("Failed to connect to 127.0.0.1:" + std::to_string(port) + ". Error code: 111.", 2));
    ASSERT_TRUE(WaitForLog("Conn: Connection lost.", 2));

    StoreOptions options;
    options.port = port;
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_EQ(store.Port(), port);
    ASSERT_TRUE(store.WaitForEvents("login", 1));
    ASSERT_TRUE(WaitForLog("**** Run: Online."));
    EXPECT_EQ(CountLogged("**** Run: Online."), 1);
}

// Whatever the store sends once the stall is online, each unreadable message is logged and dropped, and the
// stall stays online and keeps working.
TEST_F(StoreLinkProgramTest, LogsAndDropsUnreadableStoreTrafficAndStaysOnline)
{
    struct Case {
        std::string command;
        const char* logged;  // the stall device's Error line, or null when the message is taken quietly
    };
    const Case cases[] = {
        { "body {", "Unable to deserialize stall device packet" },
        { "body [1,2]", "Unable to deserialize stall device packet" },
        { R"(body {"Type":{"x":1},"For":"a"})", "Unable to deserialize stall device packet" },
        { R"(body {"Type":"CMD","For":["a"]})", "Unable to deserialize stall device packet" },
        { "body " + std::string(5000, '['), "Unable to deserialize stall device packet" },
        { "body null", "Conn: Unknown stall device packet (, )" },
        { R"(device {"Type":"RESP","For":"stalllogin"})", "Conn: Unknown stall device packet (RESP, stalllogin)" },
        { R"(device {"Type":"DATA","For":""})", "Unable to parse stall data packet" },
        { R"(device {"Type":"DATA","For":"","Payload":"{\"Type\":[1]}"})", "Unable to parse stall data packet" },
        { R"(body {"Type":"DATA","For":"","Payload":"@@ not Base64 @@"})", "Unable to parse stall data packet" },
        { R"(device {"Type":"DATA","For":"x","Payload":{"Type":"RESP","For":"f","ServiceId":"retail"}})",
          "Unexpected service packet (RESP, f)" },
        { R"(service retail {"Verb":"POST"})", nullptr },
        { R"(device {"Type":"CMD","For":"heartbeat"})", nullptr },
        // Not even a body for the stall device: the connection drops it.
        { R"(raw "CMD heartbeat\r\n\r\n")", nullptr },
    };
    std::string script;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        script += c.command + "\n";
        if (c.logged) {
            expected.push_back(std::string("Error | ") + c.logged);
        }
    }
    StoreOptions options;
    options.scriptPath = m_dir.Write("store-script.txt", script);
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());

    ASSERT_TRUE(store.WaitForEvents("sent", 4 + std::size(cases)));
    ASSERT_TRUE(WaitForLog(expected.back().substr(8)));
    ASSERT_TRUE(WaitForLog("Ignoring unexpected msg from transport (CMD heartbeat) while processing transport -> app msgs"));
    const auto isDevice = [](const std::string& file) { return file == "StallDevice.cpp"; };
    EXPECT_THAT(LinesOf(isDevice, { "Warning", "Error", "Fatal" }), ElementsAreArray(expected));
    EXPECT_EQ(CountLogged("Conn: Connection lost."), 0);

    // Still the same working link: a drop is followed by a new login.
    store.Command("drop");
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    ASSERT_TRUE(WaitForLog("**** Run: Online.", 2));
    EXPECT_EQ(CloseWithSigterm(), 0);
}

// No login for SelfHealWaitTimeoutSeconds: the stall shuts its components down and restarts the PC, which the
// dry run records instead of doing.
TEST_F(StoreLinkProgramTest, ProposesARebootWhenNoLoginSucceedsWithinTheSelfHealTime)
{
    const int port = FreeLoopbackPort();
    WriteConfig(port, R"(, "SelfHealWaitTimeoutSeconds": 1, "StallReconnectTimeoutSeconds": 30)");
    ASSERT_TRUE(Start());

    // The reboot is asked for, logged and written down after the line that says the stall waits for it.
    ASSERT_TRUE(WaitForLog("Dry run: systemctl reboot"));
    ASSERT_TRUE(WaitForDryRun());
    EXPECT_TRUE(LoggedInOrder({ "Conn: Now trying to connect.", "Conn: Connection lost.", "**** Shutdown started.",
                                "**** Shutdown complete.", "**** Wait for OS reboot.", "Dry run: systemctl reboot" }));
    const std::string dryRun = ReadFile(Root() + "/data/system/dry-run.txt");
    EXPECT_EQ(dryRun.substr(0, dryRun.find('\n') + 1), "systemctl reboot\n");
    // Only one attempt: the reconnect time-out had not passed.
    EXPECT_EQ(CountLogged("Conn: Connecting (127.0.0.1:" + std::to_string(port) + ")."), 1);
}

// What the last link left unread goes with it: the next login is answered at once, not held up behind it or
// answered by it.
TEST_F(StoreLinkProgramTest, ANewLinkStartsWithNothingTheDroppedOneLeftUnread)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_NO_FATAL_FAILURE(StartOnline(store));

    // More than the stall reads in one step, so most of it is still waiting when the drop is seen.
    store.Command(R"(flood 2000 device {"Type":"CMD","For":"heartbeat"})");
    store.Command(R"(device {"Type":"RESP","For":"devicetype"})");
    store.Command("drop");
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    ASSERT_TRUE(WaitForLog("**** Run: Online.", 2));
    EXPECT_EQ(CountLogged("Conn: Connection lost."), 1);
    EXPECT_EQ(store.Events("connected").size(), 2u);
    EXPECT_THAT(StoreLinkFaultsBesidesTheDrop(), ::testing::IsEmpty());
    EXPECT_EQ(CloseWithSigterm(), 0);
}

// Text from the store reaches the log escaped: a line break in it cannot start a forged line of its own, nor an
// escape sequence drive the terminal that shows the log.
TEST_F(StoreLinkProgramTest, LogsTheStoresTextWithItsControlCharactersEscaped)
{
    const std::string script =
        R"(raw "DATA \r\nBro\u001bken\r\n\n")"
        "\n"
        R"(device {"Type":"RESP\n2024-01-01 00:00:00 | Fatal | thread=1 | x.cpp:1 | forged","For":"\u001b[2J"})"
        "\n"
        R"(raw "CMD \u001b]0;title\u0007\r\n\r\n")"
        "\n"
        R"(device {"Type":"DATA","For":"x","Payload":{"Type":"RESP\r","For":"\t\u007f","ServiceId":"retail"}})"
        "\n"
        R"(device {"Type":"CMD","For":"last"})"
        "\n";
    StoreOptions options;
    options.scriptPath = m_dir.Write("store-script.txt", script);
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());

    ASSERT_TRUE(WaitForLog("Unexpected service packet (RESP\\r, \\t\\x7F)"));
    EXPECT_EQ(
        CountLogged("Conn: Unknown stall device packet (RESP\\n2024-01-01 00:00:00 | Fatal | thread=1 | x.cpp:1 | "
                    "forged, \\x1B[2J)"),
        1);
    EXPECT_EQ(CountLogged("Ignoring unexpected msg from transport (CMD \\x1B]0;title\\x07) while processing "
                          "transport -> app msgs"),
              1);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("| Received malformed message: DATA \\r\\nBro\\x1Bken\\r\\n\\n"), std::string::npos);
    // No forged line, and no control character but the line ends.
    EXPECT_THAT(LinesOf([](const std::string&) { return true; }, { "Fatal" }), ::testing::IsEmpty());
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; }),
              0);
    EXPECT_EQ(CloseWithSigterm(), 0);
}

// The store's soft restart is answered at once; the program then shuts every component down in order and ends.
TEST_F(StoreLinkProgramTest, ASoftRestartIsAnsweredThenShutsDownInOrderAndEndsTheProgram)
{
    StoreOptions options;
    options.scriptPath = m_dir.Write("store-script.txt", R"(device {"Type":"CMD","For":"/stall/reboot/soft"})");
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());

    const std::optional<int> status = m_run.WaitForEnd(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    ASSERT_TRUE(store.WaitForEvents("closed", 1));
    EXPECT_TRUE(Answered(store, "/stall/reboot/soft"));
    EXPECT_TRUE(LoggedInOrder({ "**** Run: Online.", "**** Shutdown started.", "**** Shutdown: UI.",
                                "Conn: No longer trying to connect.", "**** Shutdown: App.", "**** Shutdown: Services.",
                                "**** Shutdown: Core.", "**** Shutdown: ReportManager.", "**** Shutdown complete.",
                                "**** Closing app." }));
}

// The soft OS reboot ends in the reboot, which the dry run records; as the machine stays up, the program closes
// by itself, as the reboot would close it, for its supervisor to start it again.
TEST_F(StoreLinkProgramTest, ASoftOsRebootIsAnsweredThenShutsDownAndRebootsThePc)
{
    StoreOptions options;
    options.scriptPath = m_dir.Write("store-script.txt", R"(device {"Type":"CMD","For":"/stall/os/reboot/soft"})");
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());

    ASSERT_TRUE(WaitForLog("Dry run: systemctl reboot"));
    ASSERT_TRUE(WaitForDryRun());
    EXPECT_EQ(ReadFile(Root() + "/data/system/dry-run.txt"), "systemctl reboot\n");
    EXPECT_TRUE(LoggedInOrder({ "**** Shutdown started.", "**** Shutdown: UI.", "**** Shutdown complete.",
                                "**** Wait for OS reboot.", "Dry run: systemctl reboot" }));
    EXPECT_TRUE(Answered(store, "/stall/os/reboot/soft"));
    const std::optional<int> status = m_run.WaitForEnd(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the program waits for a reboot that does not come";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(LoggedInOrder({ "Dry run: systemctl reboot",
                                "Dry run: the machine stays up; closing the app as the OS reboot would.",
                                "**** Closing app." }));
}

// The store's scripts run in the working folder with their exit codes logged; no script file is left.
TEST_F(StoreLinkProgramTest, RunsTheStoresScriptsAndLeavesNoScriptFile)
{
    StoreOptions options;
    options.scriptPath = m_dir.Write(
        "store-script.txt",
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":2,"Script0":"echo one > one.txt","Script1":"exit 7"}})");
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());

    ASSERT_TRUE(WaitForLog("Script exited with code 7"));
    // The answer follows the last script; the channels' own traffic may come before or after it.
    EXPECT_TRUE(testing_support::WaitFor([&] { return Answered(store, "/stall/script"); }));
    EXPECT_TRUE(LoggedInOrder({ "Executing script TempStallScript_0.bat", "Script exited with code 0",
                                "Executing script TempStallScript_1.bat", "Script exited with code 7" }));
    EXPECT_EQ(m_dir.Read("one.txt"), "one\n");
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        EXPECT_NE(entry.path().filename().string().rfind("TempStallScript_", 0), 0u) << entry.path();
    }
    EXPECT_EQ(CloseWithSigterm(), 0);
}

// The position of the stall's answer to this command among everything the store received; -1 when none.
int AnswerPosition(const StoreSimulator& store, const std::string& resource, int nth = 1)
{
    const StoreSimulator::Records records = store.Events("received");
    for (size_t i = 0; i < records.size(); ++i) {
        const Json::Value& device = records[i]["device"];
        if (device["Type"].asString() == "RESP" && device["For"].asString() == resource && --nth == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A store script that never ends is ended at its time limit with what it started, and the store's restart and
// reboot commands are carried out while a script still runs.
TEST_F(StoreLinkProgramTest, AHangingScriptIsEndedAtItsLimitAndNeverHoldsBackARestart)
{
    StoreOptions options;
    options.scriptPath = m_dir.Write(
        "store-script.txt",
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":1,"Script0":"sleep 300 & echo $! > child.pid; wait"}}
device {"Type":"CMD","For":"/stall/os/reboot/hard"})");
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port(), R"(, "StoreScriptTimeoutSeconds": 2)");
    ASSERT_TRUE(Start());

    ASSERT_TRUE(WaitForLog("Script exited with code 137"));
    ASSERT_TRUE(testing_support::WaitFor([&] { return Answered(store, "/stall/script"); }));
    EXPECT_TRUE(LoggedInOrder({ "Executing script TempStallScript_0.bat", "Dry run: systemctl reboot",
                                "Script TempStallScript_0.bat still running after 2 seconds; ending it",
                                "Script exited with code 137" }));
    EXPECT_LT(AnswerPosition(store, "/stall/os/reboot/hard"), AnswerPosition(store, "/stall/script"));
    EXPECT_EQ(ReadFile(Root() + "/data/system/dry-run.txt"), "systemctl reboot\n");
    const int child = std::atoi(m_dir.Read("child.pid").c_str());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(testing_support::WaitFor([&] { return kill(child, 0) != 0; }));

    // A soft restart behind another script that runs on is answered first, and the program ends. Sent right
    // behind the script: the script's 2 s limit must not end it first.
    store.Command(
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":1,"Script0":"i=0; while [ ! -e go ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done"}})");
    store.Command(R"(device {"Type":"CMD","For":"/stall/reboot/soft"})");
    const std::optional<int> status = m_run.WaitForEnd(std::chrono::seconds(30));
    m_dir.Write("go", "");
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    ASSERT_TRUE(store.WaitForEvents("closed", 1));
    ASSERT_GE(AnswerPosition(store, "/stall/reboot/soft"), 0);
    EXPECT_EQ(CountLogged("Executing script TempStallScript_0.bat"), 2);
    const int secondScript = AnswerPosition(store, "/stall/script", 2);
    EXPECT_TRUE(secondScript < 0 || AnswerPosition(store, "/stall/reboot/soft") < secondScript);
}

// A store's tuning of 0 s for its scripts or its reconnects is refused, the tuning file left as it was: the running
// stall still ends a script that hangs after the limit it had, and answers the command behind it. A tuning file
// holding 0 all the same (written by hand or by an older stall) is held to 1 s at the next start.
TEST_F(StoreLinkProgramTest, AScriptLimitOrReconnectTimeOfZeroFromTheStoreIsRefusedAndHeldToASecondAtTheNextStart)
{
    StoreSimulator store(m_dir.Str());
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port(), R"(, "StoreScriptTimeoutSeconds": 2)");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(store.WaitForEvents("login", 1));
    ASSERT_TRUE(WaitForLog("**** Run: Online."));
    const std::string path = Root() + "/conf/stall/tuning-config.json";
    int reloads = 0;
    for (const char* name : { "StoreScriptTimeoutSeconds", "StallReconnectTimeoutSeconds" }) {
        SCOPED_TRACE(name);
        store.Command(R"(service support {"Type":"RQST","Verb":"POST","Resource":"/stall/update/config",)"
                      R"("Payloads":{"FileIdentifier":"TUNING","ConfigUpdate":{"App":{")" +
                      std::string(name) + R"(":0}}}})");
        EXPECT_TRUE(WaitForLog("Refusing to replace config file " + path + " with 0 as App." + name +
                               "; that setting takes a whole number from 1 to " +
                               (std::string(name) == "StoreScriptTimeoutSeconds" ? "86400" : "300")));
        ASSERT_TRUE(WaitForLog("Applying dynamic configuration values", ++reloads));
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto hangThenTwo = [&](int answered) {
        store.Command(
            R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":1,"Script0":"sleep 300 & echo $! > child.pid; wait"}})");
        store.Command(
            R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":1,"Script0":"echo two >> two.txt"}})");
        ASSERT_TRUE(testing_support::WaitFor([&] { return AnswerPosition(store, "/stall/script", answered) >= 0; },
                                             std::chrono::seconds(30)));
        ASSERT_TRUE(WaitForLog("Script exited with code 0", answered / 2));
    };
    hangThenTwo(2);
    EXPECT_TRUE(LoggedInOrder({ "Executing script TempStallScript_0.bat",
                                "Script TempStallScript_0.bat still running after 2 seconds; ending it",
                                "Script exited with code 137", "Executing script TempStallScript_0.bat",
                                "Script exited with code 0" }));
    EXPECT_EQ(m_dir.Read("two.txt"), "two\n");
    EXPECT_EQ(CountLogged("Setting App.StoreScriptTimeoutSeconds of 0"), 0);

    ASSERT_EQ(CloseWithSigterm(), 0);
    m_dir.Write("root/conf/stall/tuning-config.json",
                R"({ "App": { "StoreScriptTimeoutSeconds": 0, "StallReconnectTimeoutSeconds": 0 } })");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(store.WaitForEvents("login", 1, 2));
    EXPECT_TRUE(WaitForLog("Setting App.StoreScriptTimeoutSeconds of 0 lies outside 1 to 86400; 1 is used"));
    EXPECT_TRUE(WaitForLog("Setting App.StallReconnectTimeoutSeconds of 0 lies outside 1 to 300; 1 is used"));
    ASSERT_TRUE(WaitForLog("**** Run: Online.", 2));
    hangThenTwo(4);
    EXPECT_TRUE(WaitForLog("Script TempStallScript_0.bat still running after 1 seconds; ending it"));
    EXPECT_EQ(m_dir.Read("two.txt"), "two\ntwo\n");
    EXPECT_EQ(CloseWithSigterm(), 0);
}

// The stall's port of its current link, as the store saw it connect.
int StallPort(const StoreSimulator& store)
{
    const StoreSimulator::Records connected = store.Events("connected");
    return connected.empty() ? 0 : connected.back()["peer"].asInt();
}

// The stall's Wi-Fi goes while the link carries nothing: every packet to and from the store is lost. The stall
// gives the link up through its usual path within the time it allows a silent link, tries again meanwhile, and
// logs in once the network is back.
TEST_F(StoreLinkProgramTest, AnIdleLinkWhosePacketsAreAllLostIsGivenUpAndLoggedInAgainOnceTheNetworkIsBack)
{
    // The silence the stall allows a link, a tenth of the design's.
    ShortDesignWaits shortWaits;
    RunInOwnNetwork(
        [&] {
            PacketFilter network;
            ASSERT_TRUE(network.IsReady());
            StoreSimulator store(m_dir.Str());
            ASSERT_NO_FATAL_FAILURE(StartOnline(store));
            ASSERT_TRUE(WaitForLog(store.SendLogMark()));

            ASSERT_TRUE(network.Drop(store.Port(), 0));
            ASSERT_TRUE(network.Drop(0, store.Port()));
            ASSERT_TRUE(WaitForLog("Conn: Connection lost."));
            // Attempts in the silence find nobody.
            ASSERT_TRUE(WaitForLog("Conn: Connection lost.", 2));
            EXPECT_EQ(store.Events("login").size(), 1u);
            ASSERT_TRUE(network.Restore());
            ASSERT_TRUE(store.WaitForEvents("login", 2));
            ASSERT_TRUE(WaitForLog("**** Run: Online.", 2));

            const std::string port = std::to_string(store.Port());
            const std::vector<std::string> faults = LinesOf(IsStoreLinkFile, { "Warning", "Error" });
            ASSERT_FALSE(faults.empty());
            EXPECT_EQ(faults.front(), "Warning | Error reading data from socket, assuming socket has been closed.  "
                                      "Error Code: 110 (Connection timed out)");
            EXPECT_TRUE(LoggedInOrder({ "**** Run: Online.", "Conn: Connection lost.", "**** Run: Local.",
                                        "Conn: Connecting (127.0.0.1:" + port + ").",
                                        "Connected to 127.0.0.1:" + port + ".", "**** Run: Online." }));
        },
        [&] { m_run.Close(SIGKILL); });
}

// A sound link that carries nothing for a long while, from a store that sends no heartbeat, stays up: the
// stall's probes cross it and are answered, many times over the silence that gives a dead link up.
TEST_F(StoreLinkProgramTest, AHealthyIdleLinkWithoutHeartbeatsIsProbedAndKept)
{
    ShortDesignWaits shortWaits;
    RunInOwnNetwork(
        [&] {
            PacketFilter network;
            ASSERT_TRUE(network.IsReady());
            StoreSimulator store(m_dir.Str());
            ASSERT_NO_FATAL_FAILURE(StartOnline(store));
            ASSERT_TRUE(WaitForLog(store.SendLogMark()));
            const int stallPort = StallPort(store);
            // Probes carry no data; the stall's own traffic (its network state, every 30 s) is pushed.
            ASSERT_TRUE(network.Count(stallPort, store.Port(), "tcp flags == ack"));
            // Ten probes take several times the silence that ends a dead link.
            ASSERT_TRUE(m_run.WaitUntil([&] { return network.Counted(stallPort, store.Port()) >= 10; },
                                        "ten probes from the stall", std::chrono::seconds(60)));
            ASSERT_TRUE(WaitForLog(store.SendLogMark()));
            EXPECT_EQ(CountLogged("Conn: Connection lost."), 0);
            EXPECT_EQ(store.Events("connected").size(), 1u);
            EXPECT_TRUE(store.Events("closed").empty());
            EXPECT_THAT(LinesOf(IsStoreLinkFile, { "Warning", "Error", "Fatal" }), ::testing::IsEmpty());
        },
        [&] { m_run.Close(SIGKILL); });
}

// A fresh root is no set-up stall: it asks for the set-up and never tries to reach a store.
TEST_F(StoreLinkProgramTest, AFreshRootAsksForTheSetupAndNeverConnects)
{
    WriteConfig(FreeLoopbackPort());
    std::filesystem::remove(Root() + "/conf/stall/setup-config.json");
    ASSERT_TRUE(Start());

    ASSERT_TRUE(WaitForLog("**** Boot: Stall setup."));
    EXPECT_EQ(CloseWithSigterm(), 0);
    EXPECT_TRUE(LoggedInOrder({ "**** Boot Started.", "**** Boot: Stall setup.", "Closing during the boot" }));
    EXPECT_EQ(CountLogged("Conn: Now trying to connect."), 0);
    EXPECT_EQ(CountLogged("**** Boot: Orientation settings."), 0);
}

}  // namespace

}  // namespace store_link_program_test
