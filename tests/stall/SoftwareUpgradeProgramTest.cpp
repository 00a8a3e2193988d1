// Program versions side by side under the real stall: each version folder holds a link to the built program and
// its own configuration, and the test plays the starter that runs the version "active-version.json" names. A full
// disk is a small tmpfs over the versions folder in a mount namespace of the test's own; a power cut is kill -9 at
// a step the program's test hook stops at.
//
// Runs per point of the kill table: VALKO_UPGRADE_KILL_RUNS (1 when unset). Each point prints one line
// "kill-table: point runs booted-a-running-version scripts-run-twice store-told-wrong".

#include "StoreSimulator.h"

#include "support/OutsideConnection.h"
#include "support/ProgramRun.h"
#include "support/ShortDesignWaits.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

constexpr const char* kDue = R"({"ActivationTime": "2020-01-01 00:00:00.000"})";

class UpgradeProgramTest : public ::testing::Test {
protected:
    testing_support::ShortDesignWaits m_shortWaits;

    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "---- stall log\n" << testing_support::LastLines(ReadLog(), 80) << "---- end of stall log\n";
        }
        m_run.reset();
        if (m_mounted) {
            umount2(Versions().c_str(), MNT_DETACH);
        }
    }

    std::string Root() const { return m_dir.Str() + m_root; }
    std::string Versions() const { return Root() + "bin/stall/versions/"; }
    std::string Folder(const std::string& id) const { return Versions() + id + "/"; }
    bool Has(const std::string& id, const std::string& name) const { return fs::exists(Folder(id) + name); }
    std::string ReadLog() const { return ReadDayLog(Root() + "logs/stall"); }
    std::string Record() const { return m_dir.Str() + m_root + "upgrade-runs.txt"; }
    int ScriptRuns() const
    {
        const std::string text = ReadFile(Record());
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // The versions folder on a tmpfs of its own, seen by this process and the programs it starts only.
    bool MountSmallVersionsDisk()
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ADD_FAILURE() << "no mount namespace of our own";
            return false;
        }
        fs::create_directories(Versions());
        m_mounted = mount("tmpfs", Versions().c_str(), "tmpfs", 0, "size=1m") == 0;
        EXPECT_TRUE(m_mounted) << "tmpfs over " << Versions();
        return m_mounted;
    }

    // Fills the versions disk to its last byte.
    void FillVersionsDisk()
    {
        const int file = open((Versions() + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        const std::string block(4096, 'x');
        while (write(file, block.data(), block.size()) > 0) {
        }
        for (const size_t size : { 512, 64, 1 }) {
            while (write(file, block.data(), size) > 0) {
            }
        }
        close(file);
    }

    // Store, setup configuration and the store's scripted software answers.
    void StartStore(const std::string& softwareAnswers = "")
    {
        StoreOptions options;
        if (!softwareAnswers.empty()) {
            options.softwarePath = m_dir.Write("software-answers.json", softwareAnswers);
        }
        m_store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
        ASSERT_GT(m_store->Port(), 0);
    }

    // A version folder: the program with its configuration, and, when due, its markers and an upgrade script that
    // records each run (with the old and new folder) and does what `more` says.
    void LayVersion(const std::string& id, bool program, bool due, const std::string& more = "exit 0\n")
    {
        fs::create_directories(Folder(id));
        if (program) {
            testing_support::LinkStallProgram(Folder(id));
            m_dir.Write(
                m_root + "bin/stall/versions/" + id + "/app-config.json",
                R"({ "App": { "RootFolder": ")" + Root() +
                    R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false, "GlobalLogLevel": 1 } })");
        }
        if (due) {
            m_dir.Write(m_root + "bin/stall/versions/" + id + "/package.done", "");
            m_dir.Write(m_root + "bin/stall/versions/" + id + "/activation.json", kDue);
            m_dir.Write(m_root + "bin/stall/versions/" + id + "/upgrade.bat",
                        "echo \"$NEW_APP_DIRECTORY $CURRENT_APP_DIRECTORY\" >> " + Record() + "\n" + more);
        }
        m_dir.Write(m_root + "conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                                    "StorePort": )" +
                        std::to_string(m_store ? m_store->Port() : 1) + " } }");
    }

    Json::Value Choice() const
    {
        Json::Value choice;
        Json::Reader().parse(ReadFile(Versions() + "active-version.json"), choice);
        return choice;
    }
    std::string ChoiceText() const
    {
        const Json::Value choice = Choice();
        return choice["ActiveStall"].asString() + "," + choice["BackupStall"].asString();
    }

    // Starts the version's program, as the starter outside the program does.
    bool StartVersion(const std::string& id)
    {
        m_started.insert(id);
        m_running = id;
        m_run = std::make_unique<ProgramRun>();
        return m_run->Start(Folder(id) + "stall", {}, m_dir.Str() + m_root + "out-" + id + ".txt", m_dir.Str());
    }

    bool WaitForLog(const std::string& message, int count = 1)
    {
        return m_run->WaitUntil([&] { return CountLogMessage(ReadLog(), message) >= count; }, "log line " + message,
                                std::chrono::seconds(40));
    }

    // The BackupStallVersions of each "/stall/version" the store received, in order.
    std::vector<std::set<std::string>> VersionMessages() const
    {
        std::vector<std::set<std::string>> found;
        for (const Json::Value& record : m_store->Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "software" &&
                Json::Reader().parse(record["channel"].asString(), message) &&
                message["For"].asString() == "/stall/version") {
                std::set<std::string> kept;
                for (const Json::Value& id : message["BackupStallVersions"]) {
                    kept.insert(id.asString());
                }
                found.push_back(kept);
            }
        }
        return found;
    }

    // The switch answers the store received, as "version true|false".
    std::vector<std::string> SwitchAnswers() const
    {
        std::vector<std::string> answers;
        for (const Json::Value& record : m_store->Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "software" &&
                Json::Reader().parse(record["channel"].asString(), message) &&
                message["For"].asString() == "/stall/version/switch") {
                answers.push_back(message["StallVersion"].asString() +
                                  (message["Success"].asBool() ? " true" : " false"));
            }
        }
        return answers;
    }

    // The end payloads of a version's upgrade traces in the report database, which the store is sent.
    std::vector<std::string> UpgradeEnds(const std::string& id) const
    {
        const std::string database = Root() + "data/stall/reports/Stall_Report.db";
        if (!fs::exists(database)) {
            return {};
        }
        testing_support::OutsideConnection connection(database, true);
        return connection.Rows("SELECT EndPayload FROM Traces WHERE StreamType = 'SoftwareUpgrade' AND "
                               "StreamIdentifier = '" +
                               id + "' AND EndPayload LIKE '%Success%';");
    }

    // Kept versions the store heard of that never ran here.
    int ToldNeverRan() const
    {
        int wrong = 0;
        const std::vector<std::set<std::string>> messages = VersionMessages();
        for (size_t i = m_messagesFrom; i < messages.size(); ++i) {
            for (const std::string& id : messages[i]) {
                wrong += m_started.count(id) ? 0 : 1;
            }
        }
        return wrong;
    }

    TempDir m_dir;
    // The root folder below the test's folder (a new one for each run of the kill table).
    std::string m_root = "root/";
    std::unique_ptr<StoreSimulator> m_store;
    std::unique_ptr<ProgramRun> m_run;
    std::set<std::string> m_started;
    // The first "/stall/version" message of this run.
    size_t m_messagesFrom = 0;
    std::string m_running;
    bool m_mounted = false;
};

// A full disk: the version choice cannot be written, so nothing is marked, the stall keeps running the old version
// and tells the store nothing new; once there is room the upgrade goes through, its script run once.
TEST_F(UpgradeProgramTest, AnUpgradeWhoseChoiceCannotBeWrittenIsNotMadeAndIsTriedAgainOnceThereIsRoom)
{
    ASSERT_TRUE(MountSmallVersionsDisk());
    StartStore();
    LayVersion("v1", true, false);
    LayVersion("v2", true, true);
    FillVersionsDisk();
    ASSERT_TRUE(StartVersion("v1"));
    // Tried, then tried again at a later scan, without a restart in between.
    ASSERT_TRUE(WaitForLog("Unable to open active version file for writing", 2));
    EXPECT_TRUE(Has("v2", "package.done"));
    EXPECT_TRUE(Has("v2", "activation.json"));
    EXPECT_FALSE(Has("v2", "activation.json.activated"));
    EXPECT_EQ(0, ScriptRuns());
    EXPECT_EQ(0, CountLogMessage(ReadLog(), "Shutting down application in response to SoftwareCore request"));
    ASSERT_TRUE(m_run->WaitUntil([&] { return !UpgradeEnds("v2").empty(); }, "the upgrade's outcome reported"));
    for (const std::string& end : UpgradeEnds("v2")) {
        EXPECT_NE(std::string::npos, end.find("\"Success\":false")) << end;
    }

    fs::remove(Versions() + "filler");
    ASSERT_TRUE(m_run->WaitForEnd(std::chrono::seconds(40)).has_value());
    EXPECT_EQ("v2,v1", ChoiceText());
    EXPECT_TRUE(Has("v2", "activation.json.activated"));
    EXPECT_FALSE(Has("v2", "package.done"));
    EXPECT_EQ(1, ScriptRuns());
    EXPECT_EQ(0, ToldNeverRan());
}

// Cut off right after the choice names the new version: the new version, started, finishes its own activation,
// keeps the way back and does not run its upgrade against itself.
TEST_F(UpgradeProgramTest, ANewVersionStartedBeforeItWasMarkedFinishesItsActivationWithoutUpgradingItself)
{
    StartStore();
    LayVersion("v1", true, false);
    LayVersion("v2", true, true);
    const std::string sign = m_dir.Str() + "paused";
    setenv("VALKO_UPGRADE_PAUSE_AT", "committed", 1);
    setenv("VALKO_UPGRADE_PAUSE_SIGN", sign.c_str(), 1);
    ASSERT_TRUE(StartVersion("v1"));
    unsetenv("VALKO_UPGRADE_PAUSE_AT");
    unsetenv("VALKO_UPGRADE_PAUSE_SIGN");
    ASSERT_TRUE(m_run->WaitUntil([&] { return fs::exists(sign); }, "the pause after the choice"));
    m_run->Close(SIGKILL);
    ASSERT_EQ("v2,v1", ChoiceText());

    ASSERT_TRUE(StartVersion("v2"));
    const size_t before = VersionMessages().size();
    ASSERT_TRUE(m_run->WaitUntil([&] { return VersionMessages().size() > before && !Has("v2", "package.done"); },
                                 "v2 online with its activation finished"));
    EXPECT_TRUE(Has("v2", "activation.json.activated"));
    EXPECT_EQ("v2,v1", ChoiceText());
    EXPECT_EQ(0, ScriptRuns()) << ReadFile(Record());
    EXPECT_FALSE(m_run->HasEnded());
    EXPECT_EQ(0, ToldNeverRan());
}

// A version folder that does not hold the program is neither switched to nor activated; one that holds it is.
TEST_F(UpgradeProgramTest, AVersionFolderWithoutTheProgramIsNeitherSwitchedToNorActivated)
{
    StartStore(R"({ "POST /stall/version": [ [
        { "Type": "POST", "For": "/stall/version/switch", "StallVersion": "v8" },
        { "Type": "POST", "For": "/stall/version/switch", "StallVersion": "v0" } ] ] })");
    LayVersion("v1", true, false);
    LayVersion("v0", true, false);
    m_dir.Write(m_root + "bin/stall/versions/v0/activation.json.activated", "");
    LayVersion("v8", false, false);
    m_dir.Write(m_root + "bin/stall/versions/v8/activation.json.activated", "");
    // Due, but without its program: never made the active one.
    LayVersion("v9", false, true);
    ASSERT_TRUE(StartVersion("v1"));
    ASSERT_TRUE(m_run->WaitForEnd(std::chrono::seconds(40)).has_value());
    const std::vector<std::string> answers = SwitchAnswers();
    EXPECT_NE(answers.end(), std::find(answers.begin(), answers.end(), "v8 false"));
    EXPECT_NE(answers.end(), std::find(answers.begin(), answers.end(), "v0 true"));
    EXPECT_EQ("v0,v1", ChoiceText());
    EXPECT_FALSE(Has("v9", "activation.json.activated"));
    EXPECT_EQ(0, ScriptRuns());
}

// What a power cut leaves of a program copied in and never synced: an empty or truncated file is no program, and
// the version is not made the active one.
TEST_F(UpgradeProgramTest, AVersionWhoseProgramIsEmptyOrTruncatedIsNotActivated)
{
    StartStore();
    LayVersion("v1", true, false);
    // The first bytes of an executable, cut off before its header ends.
    const std::string truncated = std::string("\x7f") + "ELF\x02\x01\x01";
    for (const std::string id : { "v2", "v3" }) {
        LayVersion(id, false, true);
        m_dir.Write(m_root + "bin/stall/versions/" + id + "/stall", id == "v2" ? "" : truncated);
        fs::permissions(Folder(id) + "stall", fs::perms(0755));
    }
    ASSERT_TRUE(StartVersion("v1"));
    ASSERT_TRUE(WaitForLog("Upgrade to version v2 not made (try 1 of 10): its folder holds no program"));
    ASSERT_TRUE(WaitForLog("Upgrade to version v3 not made (try 1 of 10): its folder holds no program"));
    EXPECT_FALSE(m_run->HasEnded());
    EXPECT_FALSE(fs::exists(Versions() + "active-version.json"));
    EXPECT_FALSE(Has("v2", "activation.json.activated"));
    EXPECT_FALSE(Has("v3", "activation.json.activated"));
    EXPECT_EQ(0, ScriptRuns());
}

// ---- kill table ----------------------------------------------------------------------------------------------

struct KillPoint {
    const char* name;
    // The step the program's test hook stops at; empty: the upgrade script itself waits to be cut off.
    const char* step;
};

void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

int RunsPerPoint()
{
    const char* text = std::getenv("VALKO_UPGRADE_KILL_RUNS");
    const int runs = text ? std::atoi(text) : 1;
    return runs > 0 ? runs : 1;
}

class UpgradeKillTest : public UpgradeProgramTest, public ::testing::WithParamInterface<KillPoint> {
protected:
    struct Outcome {
        bool booted = false;
        bool twice = false;
        bool toldWrong = false;
    };

    // A power cut: the stall and whatever script it runs.
    void CutPower()
    {
        const std::string scriptPid = ReadFile(m_dir.Str() + m_root + "script.pid");
        if (!scriptPid.empty()) {
            kill(-std::atoi(scriptPid.c_str()), SIGKILL);
        }
        m_run->Close(SIGKILL);
    }

    // Starts what the choice names (the old version when there is none) until one keeps running with no version
    // due: true when that one runs from the folder the choice names.
    bool BootUntilSettled()
    {
        for (int start = 0; start < 4; ++start) {
            const Json::Value choice = Choice();
            const std::string id = choice["ActiveStall"].isString() ? choice["ActiveStall"].asString() : "v1";
            const size_t before = VersionMessages().size();
            if (!Has(id, "stall") || !StartVersion(id)) {
                return false;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // A start that upgrades ends by itself once the choice names the new version.
            const auto settled = [&] {
                return VersionMessages().size() > before && !Has("v2", "package.done") &&
                       Choice()["ActiveStall"].asString() == m_running;
            };
            while (!m_run->HasEnded() && !settled()) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!m_run->HasEnded()) {
                return true;
            }
        }
        return false;
    }

    Outcome RunOnce(const KillPoint& point, int run)
    {
        Outcome outcome;
        m_root = "run" + std::to_string(run) + "/";
        m_started.clear();
        m_messagesFrom = VersionMessages().size();
        LayVersion("v1", true, false);
        const std::string scriptSign = m_dir.Str() + m_root + "script-running";
        LayVersion("v2", true, true,
                   *point.step
                       ? "exit 0\n"
                       : "echo $$ > " + m_dir.Str() + m_root + "script.pid\ntouch " + scriptSign + "\nsleep 600\n");
        const std::string sign = m_dir.Str() + m_root + "paused";
        if (*point.step) {
            setenv("VALKO_UPGRADE_PAUSE_AT", point.step, 1);
            setenv("VALKO_UPGRADE_PAUSE_SIGN", sign.c_str(), 1);
        }
        const bool started = StartVersion("v1");
        unsetenv("VALKO_UPGRADE_PAUSE_AT");
        unsetenv("VALKO_UPGRADE_PAUSE_SIGN");
        EXPECT_TRUE(started);
        const std::string wanted = *point.step ? sign : scriptSign;
        if (!started || !m_run->WaitUntil([&] { return fs::exists(wanted); }, "the step to cut off at")) {
            return outcome;
        }
        CutPower();
        outcome.booted = BootUntilSettled();
        EXPECT_TRUE(outcome.booted) << "choice " << ChoiceText() << ", running " << m_running;
        outcome.twice = ScriptRuns() > 1;
        EXPECT_FALSE(outcome.twice) << ReadFile(Record());
        // Once the way back: the old version is kept in the choice, and the new one is marked.
        EXPECT_EQ("v2,v1", ChoiceText());
        EXPECT_TRUE(Has("v2", "activation.json.activated"));
        // The script ran at most once, and never with the new version as the old one.
        EXPECT_EQ(std::string::npos, ReadFile(Record()).find(" " + Folder("v2"))) << ReadFile(Record());
        // Nor is the store told the new version failed, nor listed a kept version that never ran.
        const std::vector<std::string> ends = UpgradeEnds("v2");
        const bool toldFailed = std::any_of(ends.begin(), ends.end(), [](const std::string& end) {
            return end.find("\"Success\":false") != std::string::npos;
        });
        outcome.toldWrong = ToldNeverRan() > 0 || toldFailed;
        EXPECT_FALSE(outcome.toldWrong) << ::testing::PrintToString(ends);
        m_run->Close(SIGKILL);
        return outcome;
    }
};

TEST_P(UpgradeKillTest, TheStallBootsIntoAVersionThatRunsAndRunsEachScriptAtMostOnce)
{
    const KillPoint& point = GetParam();
    StartStore();
    const int runs = RunsPerPoint();
    int booted = 0;
    int twice = 0;
    int wrong = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const Outcome outcome = RunOnce(point, run);
        booted += outcome.booted ? 1 : 0;
        twice += outcome.twice ? 1 : 0;
        wrong += outcome.toldWrong ? 1 : 0;
        if (HasFatalFailure()) {
            break;
        }
    }
    std::cout << "kill-table: " << point.name << " " << runs << " " << booted << " " << twice << " " << wrong
              << std::endl;
}

const KillPoint kPoints[] = {
    { "BeforeTheChoice", "before-commit" }, { "AfterTheChoice", "committed" },
    { "AfterTheMarks", "marked" },          { "InTheScript", "" },
    { "AfterTheScript", "script-done" },    { "RestartAsked", "restart-asked" },
};

INSTANTIATE_TEST_SUITE_P(Points, UpgradeKillTest, ::testing::ValuesIn(kPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return info.param.name; });

}  // namespace
