// The store's commands to the stall device, against the store simulator, in a working folder of the test's own.

#include "StallDeviceHarness.h"
#include "StoreSimulator.h"

#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace stall_commands_test {

namespace {

using Peer = CStallDevice::Peer;
using Slot = CAppBusPacket::PayloadIndex;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using ::testing::ElementsAre;

// Nothing here changes the machine, also when the binary is started by hand.
[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

struct Answer {
    std::string forName;
    bool hasPayload = false;
    std::string payload;
};

// The device online with the simulator as its store, the test answering for every component; the scripts run in
// the test's folder, the working folder while a test runs.
class StallCommandsTest : public stall_device_test::StallDeviceHarness {
protected:
    void SetUp() override
    {
        StallDeviceHarness::SetUp();
        g_pConfiguration->SetInt("Setup", "StallNumber", 3, "Test");
        m_workingFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
    }

    void TearDown() override
    {
        StallDeviceHarness::TearDown();
        std::filesystem::current_path(m_workingFolder);
    }

    // The store sends the commands, one a line, as soon as the stall has logged in.
    void StartOnline(const std::string& commands)
    {
        StoreOptions options;
        options.scriptPath = m_storeDir.Write("store-script.txt", commands);
        m_store = std::make_unique<StoreSimulator>(m_storeDir.Str(), options);
        g_pConfiguration->SetInt("Setup", "StorePort", m_store->Port(), "Test");
        StartDevice();
        ASSERT_TRUE(WaitFor([&] { return Logged("Info | Conn: Stall login established."); }));
    }

    // Takes what the device sent once more after the condition holds: the device sends to a component before it
    // answers the store, so a condition on the answers met between two takes would otherwise miss that packet.
    bool WaitFor(const std::function<bool()>& condition)
    {
        const bool met = testing_support::WaitFor(
            [&] {
                AnswerComponents();
                return condition();
            },
            std::chrono::seconds(20));
        AnswerComponents();
        return met;
    }

    // The stall's answers, in the order the store received them.
    std::vector<Answer> Answers() const
    {
        std::vector<Answer> answers;
        for (const Json::Value& record : m_store->Events("received")) {
            if (record["device"]["Type"].asString() == "RESP") {
                answers.push_back(Answer { record["device"]["For"].asString(), record["device"].isMember("Payload"),
                                           record["payload"].asString() });
            }
        }
        return answers;
    }

    std::vector<std::string> AnswerNames() const
    {
        std::vector<std::string> names;
        for (const Answer& answer : Answers()) {
            names.push_back(answer.forName);
        }
        return names;
    }

    bool WaitForAnswers(size_t count)
    {
        return WaitFor([&] { return Answers().size() >= count; });
    }

    // The packets one component received with this resource.
    std::vector<const CAppBusPacket*> SentTo(Peer peer, const std::string& resource) const
    {
        std::vector<const CAppBusPacket*> found;
        for (const std::unique_ptr<CAppBusPacket>& packet : m_sent[static_cast<int>(peer)]) {
            if (packet->GetResource() == resource) {
                found.push_back(packet.get());
            }
        }
        return found;
    }

    std::vector<std::string> ScriptFilesLeft() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
            if (entry.path().filename().string().rfind("TempStallScript_", 0) == 0) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    std::vector<std::string> LinesFrom(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& line : Log()) {
            if (line.find(prefix) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::filesystem::path m_workingFolder;
    testing_support::TempDir m_storeDir;
    std::unique_ptr<StoreSimulator> m_store;
};

// "/heartbeat" and unknown commands are consumed; every other command is answered in turn with its own message
// turned into a "RESP", payload and all, after its effect.
TEST_F(StallCommandsTest, AnswersTheCommandsInOrderAfterTheirEffects)
{
    StartOnline(R"(device {"Type":"CMD","For":"/heartbeat"}
device {"Type":"CMD","For":"/no/such/command"}
device {"Type":"CMD","For":"/stall/sonar/record","Payload":"keep me"}
device {"Type":"CMD","For":"/stall/os/reboot/hard"}
device {"Type":"CMD","For":"/stall/os/shutdown/hard"}
device {"Type":"CMD","For":"/stall/reboot/hard"}
)");
    ASSERT_TRUE(WaitForAnswers(4));
    EXPECT_THAT(AnswerNames(), ElementsAre("/stall/sonar/record", "/stall/os/reboot/hard", "/stall/os/shutdown/hard",
                                           "/stall/reboot/hard"));
    EXPECT_EQ(Answers()[0].payload, "keep me");
    EXPECT_FALSE(Answers()[1].hasPayload);

    ASSERT_EQ(SentTo(Peer::CarDetectionService, "/record/sonar").size(), 1u);
    EXPECT_EQ(SentTo(Peer::CarDetectionService, "/record/sonar")[0]->GetVerb(), "POST");
    // The hard PC commands at once, recorded by the dry run; the hard restart ends the program.
    EXPECT_EQ(testing_support::ReadFile(m_dir.Path() / "root/data/system/dry-run.txt"),
              "systemctl reboot\nsystemctl poweroff\n");
    ASSERT_TRUE(m_application.stopEvent.IsSet());
    ASSERT_TRUE(m_application.stopEvent.Wait(0));
    EXPECT_EQ(m_application.stopEvent.GetReceivedValue(), 1);
    EXPECT_FALSE(Logged("Info | **** Shutdown started.")) << "the hard restart skips the shutdown sequence";
}

// A soft command is answered while the link is still up; the shutdown of every component and the action follow.
// The dry run leaves the machine up: the program closes as the machine going down would close it.
TEST_F(StallCommandsTest, ASoftOsShutdownIsAnsweredThenShutsEverythingDownAndThePcOff)
{
    StartOnline(R"(device {"Type":"CMD","For":"/stall/os/shutdown/soft"})");
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | **** Wait for OS shutdown."); }));
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_THAT(AnswerNames(), ElementsAre("/stall/os/shutdown/soft"));
    EXPECT_TRUE(Logged("Info | **** Shutdown complete."));
    // The action comes right after its line.
    EXPECT_TRUE(WaitFor([&] {
        return testing_support::ReadFile(m_dir.Path() / "root/data/system/dry-run.txt") == "systemctl poweroff\n";
    }));
    ASSERT_TRUE(WaitFor([&] { return m_application.stopEvent.IsSet(); }));
    EXPECT_THAT(LinesFrom("Dry run: the machine"),
                ElementsAre("Info | Dry run: the machine stays up; closing the app as the OS shutdown would."));
    EXPECT_TRUE(Logged("Info | **** Closing app."));
}

// Each well-formed entry becomes one request to the file transfer manager; the others are logged and skipped.
TEST_F(StallCommandsTest, GetFilesAsksTheFileTransferManagerForEachWellFormedEntry)
{
    StartOnline(
        R"(device {"Type":"CMD","For":"/get/files","Payload":{"Count":5,"Script0":"{\"Src\":\"logs/a.txt\",\"Dest\":\"up/a.txt\"}","Script1":"{\"Src\":\"b\"}","Script2":"{\"Src\":\"c\",\"Dest\":5}","Script3":"not\nJSON","Script4":"{\"Dest\":\"d2\",\"Src\":\"d\"}"}}
device {"Type":"CMD","For":"/get/files"}
device {"Type":"CMD","For":"/get/files","Payload":"no list"}
)");
    ASSERT_TRUE(WaitForAnswers(3));
    for (const Answer& answer : Answers()) {
        EXPECT_EQ(answer.forName, "/get/files");
        EXPECT_FALSE(answer.hasPayload);
    }
    const std::vector<const CAppBusPacket*> requests = SentTo(Peer::FileTransferManager, "/file/size");
    ASSERT_EQ(requests.size(), 2u);
    const std::pair<std::string, std::string> expected[] = { { "logs/a.txt", "up/a.txt" }, { "d", "d2" } };
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i]->GetVerb(), "GET");
        ASSERT_NE(requests[i]->GetPayload<std::string>(Slot::First), nullptr);
        ASSERT_NE(requests[i]->GetPayload<std::string>(Slot::Second), nullptr);
        EXPECT_EQ(*requests[i]->GetPayload<std::string>(Slot::First), expected[i].first);
        EXPECT_EQ(*requests[i]->GetPayload<std::string>(Slot::Second), expected[i].second);
    }
    EXPECT_THAT(LinesFrom("Get Files"), ElementsAre(R"(Warning | Get Files Stall Cmd ill-formed: {"Src":"b"})",
                                                    R"(Warning | Get Files Stall Cmd ill-formed: {"Src":"c","Dest":5})",
                                                    R"(Warning | Get Files Stall Cmd ill-formed: not\nJSON)"));
}

// Scripts run one after another from their own files, which are gone afterwards; lists that are empty or no
// lists at all run nothing and are answered all the same.
TEST_F(StallCommandsTest, RunsTheScriptsOneAfterAnotherAndLeavesNoFile)
{
    StartOnline(
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":2,"Script0":"echo first >> out.txt; exit 3","Script1":"ls TempStallScript_* > files.txt; stat -c %a TempStallScript_1.bat > mode.txt; echo second >> out.txt"}}
device {"Type":"CMD","For":"/stall/script","Payload":{"Count":0}}
device {"Type":"CMD","For":"/stall/script"}
device {"Type":"CMD","For":"/stall/script","Payload":"no list"}
)");
    ASSERT_TRUE(WaitForAnswers(4));
    for (const Answer& answer : Answers()) {
        EXPECT_EQ(answer.forName, "/stall/script");
        EXPECT_FALSE(answer.hasPayload);
    }
    EXPECT_EQ(m_dir.Read("out.txt"), "first\nsecond\n");
    EXPECT_EQ(m_dir.Read("files.txt"), "TempStallScript_1.bat\n") << "the first file is gone before the second runs";
    EXPECT_EQ(m_dir.Read("mode.txt"), "600\n");
    EXPECT_THAT(ScriptFilesLeft(), ::testing::IsEmpty());
    EXPECT_THAT(LinesFrom("cript "),
                ElementsAre("Trace | Writing script \"TempStallScript_0.bat\": echo first >> out.txt; e...",
                            "Info | Executing script TempStallScript_0.bat", "Info | Script exited with code 3",
                            "Trace | Writing script \"TempStallScript_1.bat\": ls TempStallScript_* > f...",
                            "Info | Executing script TempStallScript_1.bat", "Info | Script exited with code 0"));
}

// A script that runs on holds up neither the device nor the link; the commands behind it wait for it, so the
// answers keep the order of the commands.
TEST_F(StallCommandsTest, AScriptThatRunsOnHoldsUpNeitherTheDeviceNorTheOrderOfTheAnswers)
{
    StartOnline(
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":1,"Script0":"i=0; while [ ! -e go ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done"}}
device {"Type":"CMD","For":"/stall/sonar/record"}
)");
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | Executing script TempStallScript_0.bat"); }));
    ASSERT_TRUE(m_store->WaitForEvents("sent", 6));
    ASSERT_TRUE(WaitForSteps(12));
    EXPECT_TRUE(Answers().empty());
    EXPECT_TRUE(SentTo(Peer::CarDetectionService, "/record/sonar").empty());

    m_dir.Write("go", "");
    ASSERT_TRUE(WaitForAnswers(2));
    EXPECT_THAT(AnswerNames(), ElementsAre("/stall/script", "/stall/sonar/record"));
    EXPECT_EQ(SentTo(Peer::CarDetectionService, "/record/sonar").size(), 1u);
    EXPECT_THAT(ScriptFilesLeft(), ::testing::IsEmpty());
}

// A script past its time limit is ended with everything it started, its code logged and the batch going on; the
// store's restart and reboot commands never wait behind it, the others still do.
TEST_F(StallCommandsTest, AScriptPastItsLimitIsEndedAndTheRestartCommandsDoNotWaitForIt)
{
    // The limit counts whole seconds of the clock: one second may end a script a few milliseconds after its start,
    // before it has started anything; two leave it at least one.
    g_pConfiguration->SetInt("App", "StoreScriptTimeoutSeconds", 2, "Test");
    StartOnline(
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":2,"Script0":"sleep 300 & echo $! > child.pid; wait","Script1":"echo after > after.txt"}}
device {"Type":"CMD","For":"/stall/sonar/record"}
device {"Type":"CMD","For":"/stall/os/reboot/hard"}
device {"Type":"CMD","For":"/stall/os/shutdown/hard"}
)");
    ASSERT_TRUE(WaitForAnswers(4));
    EXPECT_THAT(AnswerNames(), ElementsAre("/stall/os/reboot/hard", "/stall/os/shutdown/hard", "/stall/script",
                                           "/stall/sonar/record"));
    EXPECT_EQ(testing_support::ReadFile(m_dir.Path() / "root/data/system/dry-run.txt"),
              "systemctl reboot\nsystemctl poweroff\n");
    EXPECT_THAT(LinesFrom("cript TempStallScript_0"),
                ElementsAre("Info | Executing script TempStallScript_0.bat",
                            "Warning | Script TempStallScript_0.bat still running after 2 seconds; ending it"));
    EXPECT_EQ(m_dir.Read("after.txt"), "after\n");
    EXPECT_THAT(LinesFrom("Script exited"),
                ElementsAre("Info | Script exited with code 137", "Info | Script exited with code 0"));
    // What the script started went with it.
    const int child = std::atoi(m_dir.Read("child.pid").c_str());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WaitFor([&] { return kill(child, 0) != 0; }));
}

// The stall's stop ends a script still running with everything it started, and logs its code as the time limit
// does; none is left behind.
TEST_F(StallCommandsTest, AScriptStillRunningWhenTheStallStopsIsEnded)
{
    StartOnline(
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":1,"Script0":"sleep 300 & echo $! > child.pid; echo $$ > script.pid; wait"}}
)");
    ASSERT_TRUE(WaitFor([&] { return m_dir.Read("script.pid").find('\n') != std::string::npos; }));
    const int script = std::atoi(m_dir.Read("script.pid").c_str());
    const int child = std::atoi(m_dir.Read("child.pid").c_str());
    ASSERT_GT(script, 0);
    ASSERT_GT(child, 0);

    EXPECT_TRUE(m_device->Stop());
    m_device->Cleanup();
    m_device.reset();
    EXPECT_THAT(
        LinesFrom("cript TempStallScript_0"),
        ElementsAre("Info | Executing script TempStallScript_0.bat",
                    "Warning | Script TempStallScript_0.bat still running as the stall device stops; ending it"));
    EXPECT_THAT(LinesFrom("Script exited"), ElementsAre("Info | Script exited with code 137"));
    // Reaped by the stop itself.
    EXPECT_NE(kill(script, 0), 0);
    EXPECT_THAT(ScriptFilesLeft(), ::testing::IsEmpty());
    EXPECT_TRUE(WaitFor([&] { return kill(child, 0) != 0; }));
    if (kill(script, 0) == 0) {
        kill(-script, SIGKILL);
    }
}

// What came on a link that has gone is not answered on the next one.
TEST_F(StallCommandsTest, CommandsOfALostLinkAreNotAnsweredOnTheNextOne)
{
    g_pConfiguration->SetInt("App", "StallReconnectTimeoutSeconds", 1, "Test");
    StartOnline(
        R"(device {"Type":"CMD","For":"/stall/script","Payload":{"Count":1,"Script0":"i=0; while [ ! -e go ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done"}}
device {"Type":"CMD","For":"/stall/sonar/record"}
)");
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | Executing script TempStallScript_0.bat"); }));
    ASSERT_TRUE(m_store->WaitForEvents("sent", 6));
    ASSERT_TRUE(WaitForSteps(3));
    m_store->Command("drop");
    ASSERT_TRUE(WaitFor([&] { return Logged("Info | Dropping 1 store commands of a lost link"); }));
    ASSERT_TRUE(m_store->WaitForEvents("login", 1, 2));

    m_dir.Write("go", "");
    ASSERT_TRUE(WaitFor([&] { return Logged("Error | Tried to send stall packet while disconnected."); }));
    EXPECT_TRUE(Answers().empty());
    EXPECT_TRUE(SentTo(Peer::CarDetectionService, "/record/sonar").empty());
}

}  // namespace

}  // namespace stall_commands_test
