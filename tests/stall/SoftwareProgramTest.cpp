// The software manager inside the real headless stall program: installs and upgrades end in the stall
// device's commands, which the dry run records.

#include "StoreSimulator.h"

#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using testing_support::CountLogMessage;
using testing_support::FreeLoopbackPort;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

// The real program started through a link in the test's folder, with a root folder of the test's own and a
// store address nothing answers at.
class SoftwareProgramTest : public ::testing::Test {
protected:
    void SetUp() override { WriteConfig(FreeLoopbackPort()); }

    void WriteConfig(int storePort)
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::remove(m_dir.Str() + "prog/stall");
        std::filesystem::create_symlink(program, m_dir.Str() + "prog/stall");
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1 } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                                    "StorePort": )" +
                        std::to_string(storePort) + " } }");
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    bool Start() { return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt", m_dir.Str()); }
    std::string ReadLog() const { return ReadDayLog(Root() + "/logs/stall"); }
    bool WaitForLog(const std::string& message)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), message) > 0; }, "log line " + message,
                               std::chrono::seconds(30));
    }

    TempDir m_dir;
    ProgramRun m_run;
};

TEST_F(SoftwareProgramTest, AnInstallScriptExitingWith102RebootsThroughTheDryRunOnceTheModulesAllow)
{
    m_dir.Write("root/data/stall/software/pkg1/install.bat",
                "echo \"$BATCH_DIRECTORY\" >> ../../../ran.txt\nexit 102\n");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return ReadFile(Root() + "/data/system/dry-run.txt").find("systemctl reboot") != std::string::npos; },
        "the reboot in the dry run", std::chrono::seconds(30)));
    EXPECT_EQ(Root() + "/data/stall/software/pkg1/\n", ReadFile(Root() + "/data/ran.txt"));
    EXPECT_FALSE(std::filesystem::exists(Root() + "/data/stall/software/pkg1"));
    m_run.Close(SIGTERM, std::chrono::seconds(30));
    EXPECT_EQ(Root() + "/data/stall/software/pkg1/\n", ReadFile(Root() + "/data/ran.txt"));
}

TEST_F(SoftwareProgramTest, ADueVersionBecomesTheActiveOneAndTheStallClosesInOrder)
{
    m_dir.Write("root/bin/stall/versions/v2/package.done", "");
    m_dir.Write("root/bin/stall/versions/v2/activation.json", R"({"ActivationTime": "2020-01-01 00:00:00.000"})");
    ASSERT_TRUE(Start());
    const std::optional<int> status = m_run.WaitForEnd(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    Json::Value choice;
    ASSERT_TRUE(Json::Reader().parse(ReadFile(Root() + "/bin/stall/versions/active-version.json"), choice));
    EXPECT_EQ("v2", choice["ActiveStall"].asString());
    EXPECT_EQ("prog", choice["BackupStall"].asString());
    EXPECT_TRUE(std::filesystem::exists(Root() + "/bin/stall/versions/v2/activation.json.activated"));
    const std::string log = ReadLog();
    EXPECT_EQ(1, CountLogMessage(log, "Shutting down application in response to SoftwareCore request"));
    // The software manager is shut down by the stall device's sequence after its own request.
    const size_t request = log.find("Shutting down application in response to SoftwareCore request");
    const size_t softwareDown = log.find("Software core is shutdown");
    EXPECT_NE(std::string::npos, softwareDown);
    EXPECT_LT(request, softwareDown);
}

}  // namespace

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;

// The store, answering the stall's version with a switch to a version activated before: the stall answers
// it and closes to restart in that version.
TEST_F(SoftwareProgramTest, TheStoreSwitchesToAnActivatedVersion)
{
    m_dir.Write("root/bin/stall/versions/v0/activation.json.activated", "");
    StoreOptions options;
    options.softwarePath = m_dir.Write("software-answers.json", R"({ "POST /stall/version": [ [
        { "Type": "POST", "For": "/stall/version/switch", "StallVersion": "v9" },
        { "Type": "POST", "For": "/stall/version/switch", "StallVersion": "v0" } ] ] })");
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_run.WaitForEnd(std::chrono::seconds(30)).has_value());
    std::vector<std::string> answers;
    for (const Json::Value& record : store.Events("received")) {
        Json::Value message;
        if (record["service"]["ServiceId"].asString() == "software" &&
            Json::Reader().parse(record["channel"].asString(), message)) {
            answers.push_back(message["For"].asString() + " " + message["StallVersion"].asString() + " " +
                              (message["Success"].asBool() ? "true" : "false"));
        }
    }
    EXPECT_NE(answers.end(), std::find(answers.begin(), answers.end(), "/stall/version/switch v9 false"));
    EXPECT_NE(answers.end(), std::find(answers.begin(), answers.end(), "/stall/version/switch v0 true"));
    Json::Value choice;
    ASSERT_TRUE(Json::Reader().parse(ReadFile(Root() + "/bin/stall/versions/active-version.json"), choice));
    EXPECT_EQ("v0", choice["ActiveStall"].asString());
    EXPECT_EQ("prog", choice["BackupStall"].asString());
}

}  // namespace
