// The software manager inside the real headless stall program: installs and upgrades end in the stall
// device's commands, which the dry run records.

#include "StoreSimulator.h"

#include "support/LoopbackPort.h"
#include "support/LoopbackProxy.h"
#include "support/OutsideConnection.h"
#include "support/OwnNetwork.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/ShortDesignWaits.h"
#include "utilities/Md5.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace software_program_test {

namespace {

using testing_support::CountLogMessage;
using testing_support::FreeLoopbackPort;
using testing_support::OutsideConnection;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

// The real program started through a link in the test's folder, with a root folder of the test's own and a
// store address nothing answers at.
class SoftwareProgramTest : public ::testing::Test {
protected:
    // First: the programs and the service it starts see the short waits.
    testing_support::ShortDesignWaits m_shortWaits;

    void SetUp() override { WriteConfig(FreeLoopbackPort()); }

    void WriteConfig(int storePort)
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::remove(m_dir.Str() + "prog/stall");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1 })" +
                                                m_moreSettings + " }");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                                    "StorePort": )" +
                        std::to_string(storePort) + " } }");
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    bool Start() { return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt", m_dir.Str()); }
    // Started with a folder of its root on a tmpfs of the size ("2m") in a mount namespace of its own: nothing
    // outside sees it, and it goes with the program.
    bool StartOnSmallDisk(const std::string& folder, const std::string& size)
    {
        return m_run.StartOnSmallDisk(m_dir.Str() + "prog/stall", Root() + folder, size, m_dir.Str() + "out.txt",
                                      m_dir.Str());
    }
    // A path of the root folder as the program sees it, its small disk included.
    std::string Seen(const std::string& path) const
    {
        return "/proc/" + std::to_string(m_run.Pid()) + "/root" + Root() + path;
    }
    std::string ReadLog() const { return ReadDayLog(Root() + "/logs/stall"); }
    bool WaitForLog(const std::string& message)
    {
        return m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), message) > 0; }, "log line " + message,
                               std::chrono::seconds(30));
    }

    TempDir m_dir;
    ProgramRun m_run;
    // Further sections of the program's configuration, each with a leading comma.
    std::string m_moreSettings;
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
    testing_support::LinkStallProgram(Root() + "/bin/stall/versions/v2");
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

// A downloaded package waiting in the inbox: its script adds a line to its record at every run.
class SoftwareInboxProgramTest : public SoftwareProgramTest {
protected:
    std::string Record() const { return m_dir.Str() + "record-" + m_id + ".txt"; }
    std::string Inbox() const { return Root() + "/inbox/stall/software/" + m_id; }
    std::string Installed() const { return Root() + "/data/stall/software/" + m_id; }

    void PutInInbox(const std::string& script = "exit 0\n")
    {
        m_dir.Write("root/inbox/stall/software/" + m_id + "/payload.bin", std::string(20000, 'p'));
        m_dir.Write("root/inbox/stall/software/" + m_id + "/data/more.txt", "more");
        m_dir.Write("root/inbox/stall/software/" + m_id + "/install.bat", "echo run >> " + Record() + "\n" + script);
        m_dir.Write("root/inbox/stall/software/" + m_id + "/package.done", "");
    }

    int Runs() const
    {
        const std::string text = ReadFile(Record());
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    // Started with the hook that ends the program at `step`; true once it ended there by SIGKILL.
    bool StartAndDieAt(const std::string& step)
    {
        setenv("VALKO_SOFTWARE_KILL_AT", step.c_str(), 1);
        const bool started = Start();
        unsetenv("VALKO_SOFTWARE_KILL_AT");
        if (!started) {
            return false;
        }
        const std::optional<int> status = m_run.WaitForEnd(std::chrono::seconds(60));
        return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    }

    std::string m_id = "pkgA";
};

// A power cut just after the package reached the install area, while the inbox still holds it and its
// "package.done": the next boot installs it once, and nothing of it stays in the inbox.
TEST_F(SoftwareInboxProgramTest, APackageMovedJustBeforeAPowerCutIsInstalledOnce)
{
    PutInInbox();
    ASSERT_TRUE(StartAndDieAt("Renamed"));
    ASSERT_TRUE(std::filesystem::exists(Installed() + "/install.bat"));
    ASSERT_TRUE(std::filesystem::exists(Inbox() + "/payload.bin"));

    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return Runs() >= 1 && !std::filesystem::exists(Inbox()) && !std::filesystem::exists(Installed()); },
        "the package installed and gone from the inbox and the install area", std::chrono::seconds(30)));
    EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(30)));
    EXPECT_EQ(1, Runs());
}

// The data disk fills up during the move: the stall runs with its data folder on a small tmpfs, and the package
// is larger.
class SoftwareFullDiskProgramTest : public SoftwareInboxProgramTest {
protected:
    bool StartOnSmallDataDisk() { return StartOnSmallDisk("/data", "2m"); }

    void PutLargeInInbox()
    {
        m_dir.Write("root/inbox/stall/software/" + m_id + "/large.bin", std::string(3 << 20, 'x'));
    }
};

// The copy that does not fit gives its room back at once, and the stop does not wait for the next try.
TEST_F(SoftwareFullDiskProgramTest, AFailedCopyFreesItsRoomAndDoesNotHoldUpTheStop)
{
    PutInInbox();
    PutLargeInInbox();
    ASSERT_TRUE(StartOnSmallDataDisk());
    ASSERT_TRUE(WaitForLog("Failed to copy package pkgA from the inbox. Cleaning up and trying again"));
    EXPECT_FALSE(std::filesystem::exists(Seen("/data/stall/software-staging/pkgA")));
    EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(60)));
    EXPECT_EQ(0, CountLogMessage(ReadLog(), "Shutdown: no answer from SoftwareManager within 120 seconds"));
    EXPECT_EQ(0, Runs());
    EXPECT_TRUE(std::filesystem::exists(Inbox() + "/package.done"));
}

// After a few failed copies the package is dropped and reported, and the disk serves the next package.
TEST_F(SoftwareFullDiskProgramTest, APackageThatNeverFitsIsGivenUpAndTheNextOneInstalls)
{
    PutInInbox();
    PutLargeInInbox();
    ASSERT_TRUE(StartOnSmallDataDisk());
    ASSERT_TRUE(m_run.WaitUntil([&] { return !std::filesystem::exists(Inbox()); }, "the package dropped",
                                std::chrono::seconds(60)));
    EXPECT_TRUE(WaitForLog("Gave up moving package pkgA from the inbox after 3 failed copies"));
    EXPECT_FALSE(std::filesystem::exists(Seen("/data/stall/software-staging/pkgA")));
    m_id = "pkgB";
    PutInInbox();
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return Runs() == 1 && !std::filesystem::exists(Seen("/data/stall/software/pkgB")); },
                        "the next package installed", std::chrono::seconds(60)));
    EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(60)));
    m_id = "pkgA";
    EXPECT_EQ(0, Runs());
}

// kill -9 at each step of a package's install, then a restart on the same root: the stall boots and runs, the
// install script has run at most once (once unless the cut came after "package.installed" and before the
// script), and the install records the store reads claim no run that did not happen.
//
// Runs per point: VALKO_SOFTWARE_KILL_RUNS (1 when unset). Each case prints one line "kill-table: point runs
// booted-a-running-version scripts-run-twice store-told-wrong" for tools/software_kill/kill-table.sh.
struct InstallKillPoint {
    const char* step;
    // The script ran before the cut, or runs after it: 1; the cut fell between the mark and the script: 0.
    int expectedRuns;
};

void PrintTo(const InstallKillPoint& point, std::ostream* out) { *out << point.step; }

int KillRunsPerPoint()
{
    const char* text = std::getenv("VALKO_SOFTWARE_KILL_RUNS");
    const int runs = text ? std::atoi(text) : 1;
    return runs > 0 ? runs : 1;
}

class InstallKillTest : public SoftwareInboxProgramTest, public ::testing::WithParamInterface<InstallKillPoint> {
protected:
    // The software manager's completed boots in the day's log.
    int SoftwareBoots() const
    {
        int boots = 0;
        for (const testing_support::LogLine& line : testing_support::ParseLog(ReadLog())) {
            boots += line.message == "**** Boot complete." && line.file.find("SoftwareManager") != std::string::npos;
        }
        return boots;
    }

    // The install records of the package as the store will read them: the claims of a script run that are
    // false (more runs than happened, a run that failed or ended with another code than the script's 0).
    int WrongClaims(int runs) const
    {
        OutsideConnection database(Root() + "/data/stall/reports/Stall_Report.db", true);
        int running = 0;
        int wrong = 0;
        // A trace still on its way to the database when the power went is lost with it: no record is no lie.
        for (const std::string& row : database.Rows("SELECT StartPayload, EndPayload FROM Traces WHERE StreamType = "
                                                    "'SoftwareInstall' AND StreamIdentifier = '" +
                                                    m_id + "';")) {
            const size_t bar = row.find('|');
            Json::Value start;
            Json::Value end;
            Json::Reader().parse(row.substr(0, bar), start);
            Json::Reader().parse(row.substr(bar + 1), end);
            if (start["State"].asInt() != 2) {
                continue;
            }
            ++running;
            if (!end["Success"].asBool() || end["ExitCode"].asInt() != 0) {
                ++wrong;
            }
        }
        return wrong + std::max(0, running - runs);
    }
};

TEST_P(InstallKillTest, APackageInstallsAtMostOnceWhateverTheMomentOfAPowerCut)
{
    const InstallKillPoint point = GetParam();
    const bool byScript = std::string(point.step) == "ScriptRunning";
    const std::string flag = m_dir.Str() + "kill-flag";
    const int runs = KillRunsPerPoint();
    int booted = 0;
    int twice = 0;
    int wrong = 0;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::filesystem::remove_all(Root());
        std::filesystem::remove(Record());
        WriteConfig(FreeLoopbackPort());
        // At "ScriptRunning" the script itself cuts the power of the stall that runs it, once.
        PutInInbox("if [ -f " + flag + " ]; then rm " + flag + "; kill -9 $PPID; sleep 5; fi\nexit 0\n");
        if (byScript) {
            m_dir.Write("kill-flag", "");
        }
        bool died = false;
        if (byScript) {
            died = Start() && m_run.WaitForEnd(std::chrono::seconds(60)).has_value();
        } else {
            died = StartAndDieAt(point.step);
        }
        EXPECT_TRUE(died) << "not ended at " << point.step;

        const int bootsBefore = SoftwareBoots();
        EXPECT_TRUE(Start());
        const std::string staging = Root() + "/data/stall/software-staging/";
        const bool settled = m_run.WaitUntil(
            [&] {
                return Runs() >= point.expectedRuns && !std::filesystem::exists(Inbox()) &&
                       !std::filesystem::exists(Installed()) && !std::filesystem::exists(staging + m_id) &&
                       !std::filesystem::exists(staging + m_id + ".staged") && SoftwareBoots() > bootsBefore;
            },
            "the package settled", std::chrono::seconds(60));
        const int exitCode = m_run.Close(SIGTERM, std::chrono::seconds(60));
        booted += settled && exitCode == 0 ? 1 : 0;
        EXPECT_EQ(0, exitCode);
        EXPECT_EQ(point.expectedRuns, Runs());
        twice += Runs() > 1 ? 1 : 0;
        const int claims = WrongClaims(Runs());
        EXPECT_EQ(0, claims);
        wrong += claims > 0 ? 1 : 0;
    }
    std::cout << "kill-table: " << point.step << " " << runs << " " << booted << " " << twice << " " << wrong
              << std::endl;
}

constexpr InstallKillPoint kInstallKillPoints[] = {
    { "Locked", 1 }, { "Staged", 1 },          { "InboxUnmarked", 1 }, { "Renamed", 1 },   { "CleaningInbox", 1 },
    { "Moved", 1 },  { "MarkedInstalled", 0 }, { "ScriptRunning", 1 }, { "ScriptRan", 1 }, { "FolderRemoved", 1 },
};

INSTANTIATE_TEST_SUITE_P(Points, InstallKillTest, ::testing::ValuesIn(kInstallKillPoints),
                         [](const ::testing::TestParamInfo<InstallKillPoint>& info) { return info.param.step; });

}  // namespace

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;

// The store, answering the stall's version with a switch to a version activated before: the stall answers
// it and closes to restart in that version.
TEST_F(SoftwareProgramTest, TheStoreSwitchesToAnActivatedVersion)
{
    m_dir.Write("root/bin/stall/versions/v0/activation.json.activated", "");
    testing_support::LinkStallProgram(Root() + "/bin/stall/versions/v0");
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

// A package the store sends with "/installs", its files served by the store simulator's block answers to the
// real file transfer manager, a small block at a time.
class SoftwarePackageProgramTest : public SoftwareProgramTest {
protected:
    static constexpr int kBlockSize = 1000;

    struct File {
        std::string name;
        std::string content;
    };

    void SetUp() override
    {
        m_moreSettings =
            R"(, "FileTransfer": { "BlocksInFlight": 1, "BlockSizeBytes": )" + std::to_string(kBlockSize) + " }";
        SoftwareProgramTest::SetUp();
    }

    // The files go below the store's folder; the package names them there and in its install folder.
    Json::Value Package(const std::string& id, const std::vector<File>& files)
    {
        Json::Value package;
        for (const File& file : files) {
            const std::string path = m_dir.Write("store/" + id + "/" + file.name, file.content);
            Json::Value entry;
            entry["LocalFilename"] = file.name;
            entry["RemoteFilename"] = id + "/" + file.name;
            entry["Size"] = static_cast<int>(file.content.size());
            entry["MD5"] = Md5OfFile(path);
            entry["Status"] = 0;
            package["Entries"].append(entry);
        }
        return package;
    }

    static std::string Compact(const Json::Value& value)
    {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
    }

    // Answers the stall's question for packages being downloaded with none the first time and with this one
    // after (or, unless `answerAfter`, with nothing: the test answers), and returns the "/installs" message
    // that sends it.
    std::string ScriptAnswers(StoreOptions& options, const std::string& id, const Json::Value& package,
                              bool answerAfter = true)
    {
        Json::Value none;
        none["Type"] = "GET";
        none["For"] = "/downloading/packages";
        Json::Value known = none;
        known["PkgIds"].append(id);
        known["Package"] = package;
        Json::Value answers;
        answers["GET /downloading/packages"].append(none);
        answers["GET /downloading/packages"].append(answerAfter ? known : Json::Value(Json::arrayValue));
        options.softwarePath = m_dir.Write("software-answers.json", Compact(answers));
        options.filesFolder = m_dir.Str() + "store";
        Json::Value installs = known;
        installs["Type"] = "POST";
        installs["For"] = "/installs";
        return Compact(installs);
    }

    // The stall takes "/installs" only while idle and online, once its first check has found nothing running.
    void SendInstalls(StoreSimulator& store, const std::string& installs)
    {
        ASSERT_TRUE(WaitForLog("FileTransfer and QRN checks complete, no packages downloading"));
        store.Command("service software " + installs);
    }

    // The store simulator serving a package of one file, "payload.bin" of `size` bytes, after these commands of
    // its own; the stall started against it and sent the package. Null (a failure) when either did not start.
    std::unique_ptr<StoreSimulator> StartDownload(const std::string& id, size_t size,
                                                  const std::vector<std::string>& storeCommands = {})
    {
        return StartDownload(id, std::vector<File> { { "payload.bin", Payload(size) } }, storeCommands);
    }

    // The same for a package of these files.
    std::unique_ptr<StoreSimulator> StartDownload(const std::string& id, const std::vector<File>& files,
                                                  const std::vector<std::string>& storeCommands)
    {
        const Json::Value package = Package(id, files);
        StoreOptions options;
        const std::string installs = ScriptAnswers(options, id, package);
        auto store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
        if (store->Port() <= 0) {
            ADD_FAILURE() << "the store simulator did not start";
            return nullptr;
        }
        WriteConfig(store->Port());
        for (const std::string& command : storeCommands) {
            store->Command(command);
        }
        if (!Start()) {
            ADD_FAILURE() << "the stall did not start";
            return nullptr;
        }
        SendInstalls(*store, installs);
        return store;
    }

    // The offsets of the block requests for "payload.bin", in order.
    static std::vector<int> PayloadOffsets(const StoreSimulator& store)
    {
        std::vector<int> offsets;
        for (const auto& [conn, offset] : RequestedOffsets(store, "payload.bin")) {
            offsets.push_back(offset);
        }
        return offsets;
    }

    // The offsets of the block requests for one file, with the connection each came on.
    static std::vector<std::pair<int, int>> RequestedOffsets(const StoreSimulator& store, const std::string& name)
    {
        std::vector<std::pair<int, int>> offsets;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "file_transfer" &&
                Json::Reader().parse(record["channel"].asString(), message) && message["For"].asString() == "BLOCK" &&
                message["FileBlock"]["LocalName"].asString() == name) {
                offsets.emplace_back(record["conn"].asInt(), message["FileBlock"]["OffsetBytes"].asInt());
            }
        }
        return offsets;
    }

    static bool Downloaded(const StoreSimulator& store, const std::string& id)
    {
        const std::vector<std::string> told = ToldDownloaded(store);
        return std::find(told.begin(), told.end(), id) != told.end();
    }

    // The package of each "/downloaded" the store was told, in order.
    static std::vector<std::string> ToldDownloaded(const StoreSimulator& store)
    {
        std::vector<std::string> told;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "software" &&
                Json::Reader().parse(record["channel"].asString(), message) &&
                message["For"].asString() == "/downloaded") {
                told.push_back(message["PkgIds"][0].asString());
            }
        }
        return told;
    }

    // A package of one payload whose install script records, in Ran(), its id and what its payload holds.
    Json::Value RecordingPackage(const std::string& id, size_t size)
    {
        return Package(
            id, { { "payload.bin", Payload(size) },
                  { "install.bat", "echo " + id + " $(md5sum \"${BATCH_DIRECTORY}payload.bin\" | cut -d' ' -f1) >> " +
                                       Ran() + "\n" } });
    }
    std::string Ran() const { return m_dir.Str() + "ran.txt"; }
    // The line of the package installed whole, as the store has it.
    std::string InstalledWhole(const std::string& id) const
    {
        return id + " " + Md5OfFile(m_dir.Str() + "store/" + id + "/payload.bin") + "\n";
    }

    // The stall started, sent the package and killed in the middle of its payload: its transfer holds the package
    // at the next start.
    void HoldAcrossARestart(StoreSimulator& store, const std::string& installs, const std::string& id)
    {
        setenv("VALKO_TRANSFER_KILL_AT", "BlockAccepted", 1);
        const bool started = Start();
        unsetenv("VALKO_TRANSFER_KILL_AT");
        ASSERT_TRUE(started);
        SendInstalls(store, installs);
        ASSERT_TRUE(m_run.WaitForEnd(std::chrono::seconds(30)).has_value());
        ASSERT_TRUE(std::filesystem::exists(Root() + "/inbox/stall/software/" + id + "/payload.bin"));
    }

    static std::string Payload(size_t size)
    {
        std::string text(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            text[i] = static_cast<char>(i * 7 + i / 251);
        }
        return text;
    }
};

// The whole way of a software package: its files are fetched a block at a time, a kill -9 in the middle of
// one resumes it at the saved offset, the store hears "/downloaded", and the install script runs once at
// its activation time with its variables; its 102 ends in the dry run's reboot.
TEST_F(SoftwarePackageProgramTest, APackageSentWithInstallsIsFetchedResumedAfterAKillAndInstalledAtItsTime)
{
    const std::string ran = m_dir.Str() + "ran.txt";
    const std::string payload = Payload(5500);
    // Whole seconds, so that the script's clock compares with it exactly.
    const time_t activation = time(nullptr) + 6;
    tm local {};
    localtime_r(&activation, &local);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S.000", &local);
    const Json::Value package =
        Package("pkg7", { { "payload.bin", payload },
                          { "install.bat", "md5sum \"${BATCH_DIRECTORY}payload.bin\" | cut -d' ' -f1 >> " + ran +
                                               "\necho \"$(date +%s) $BATCH_DIRECTORY $CURRENT_APP_DIRECTORY\" >> " +
                                               ran + "\nexit 102\n" },
                          { "activation.json", std::string(R"({"ActivationTime": ")") + stamp + "\"}" } });
    StoreOptions options;
    const std::string installs = ScriptAnswers(options, "pkg7", package);
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    // The answers to the first two blocks of the payload come, the third is lost: the file waits at 2000.
    for (const char* fate : { "pass", "pass", "lose" }) {
        store.Command(std::string("block ") + fate);
    }
    ASSERT_TRUE(Start());
    SendInstalls(store, installs);
    ASSERT_TRUE(store.WaitForEvents("block-lost", 1));
    EXPECT_EQ(2 * kBlockSize, store.Events("block-lost")[0]["offset"].asInt());
    const std::string statePath = Root() + "/data/stall/filetransfer/downloadstate.json";
    Json::Value state;
    ASSERT_TRUE(Json::Reader().parse(ReadFile(statePath), state));
    EXPECT_EQ(0, state["CurrentFileIdx"].asInt());
    ASSERT_EQ(2 * kBlockSize, state["ActualOffset"].asInt());
    m_run.Close(SIGKILL);

    const int firstConnection = store.Events("connected").back()["conn"].asInt();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(store, "pkg7"); }, "/downloaded", std::chrono::seconds(30)));
    std::vector<std::pair<int, int>> resumed;
    for (const auto& [conn, offset] : RequestedOffsets(store, "payload.bin")) {
        if (conn > firstConnection) {
            resumed.push_back({ conn, offset });
        }
    }
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(2 * kBlockSize, resumed.front().second);
    EXPECT_EQ(4u, resumed.size());

    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return ReadFile(Root() + "/data/system/dry-run.txt").find("systemctl reboot") != std::string::npos; },
        "the reboot in the dry run", std::chrono::seconds(30)));
    const std::string lines = ReadFile(ran);
    const size_t newline = lines.find('\n');
    ASSERT_NE(std::string::npos, newline) << lines;
    EXPECT_EQ(Md5OfFile(m_dir.Str() + "store/pkg7/payload.bin"), lines.substr(0, newline));
    const std::string run = lines.substr(newline + 1);
    EXPECT_GE(std::atol(run.c_str()), static_cast<long>(activation)) << run;
    EXPECT_NE(std::string::npos, run.find(" " + Root() + "/data/stall/software/pkg7/ " + m_dir.Str() + "prog")) << run;
    m_run.Close(SIGTERM, std::chrono::seconds(30));
    // Once: its lines were not written again, and one reboot was asked for.
    EXPECT_EQ(lines, ReadFile(ran));
    const std::string dryRun = ReadFile(Root() + "/data/system/dry-run.txt");
    EXPECT_EQ(dryRun.find("systemctl reboot"), dryRun.rfind("systemctl reboot")) << dryRun;
}

// An answer lost on the way is asked for again from the accepted offset, and the file still completes.
TEST_F(SoftwarePackageProgramTest, ALostBlockIsAskedForAgainAndThePackageCompletes)
{
    const std::unique_ptr<StoreSimulator> store = StartDownload("pkg8", 2500, { "block pass", "block lose" });
    ASSERT_TRUE(store);
    ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(*store, "pkg8"); }, "/downloaded", std::chrono::seconds(40)));
    // The lost answer's offset is asked for twice, after the manager's wait for it.
    EXPECT_EQ((std::vector<int> { 0, kBlockSize, kBlockSize, 2 * kBlockSize }), PayloadOffsets(*store));
}

// A store that never answers the download check: the stall asks it three times, a wait apart (shortened here),
// then takes the silence as no download running, so that the package the store sends with "/installs" is fetched.
TEST_F(SoftwarePackageProgramTest, AStoreThatNeverAnswersTheDownloadCheckStillGetsItsPackageFetched)
{
    const Json::Value package = Package("pkg9", { { "payload.bin", Payload(1500) } });
    StoreOptions options;
    options.filesFolder = m_dir.Str() + "store";
    Json::Value silent;
    silent["GET /downloading/packages"].append(Json::Value(Json::arrayValue));
    options.softwarePath = m_dir.Write("software-answers.json", Compact(silent));
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            return CountLogMessage(ReadLog(), "No answer from QRN to 3 download checks; "
                                              "going on as if it knew of no download") > 0;
        },
        "the checks given up", std::chrono::seconds(60)));
    size_t checks = 0;
    for (const Json::Value& record : store.Events("received")) {
        Json::Value message;
        checks += record["service"]["ServiceId"].asString() == "software" &&
                          Json::Reader().parse(record["channel"].asString(), message) &&
                          message["For"].asString() == "/downloading/packages"
                      ? 1
                      : 0;
    }
    EXPECT_EQ(checks, 3u);
    Json::Value installs;
    installs["Type"] = "POST";
    installs["For"] = "/installs";
    installs["PkgIds"].append("pkg9");
    installs["Package"] = package;
    SendInstalls(store, Compact(installs));
    EXPECT_TRUE(m_run.WaitUntil([&] { return Downloaded(store, "pkg9"); }, "/downloaded", std::chrono::seconds(40)));
}

// A whole number from the environment, `otherwise` when unset: the measuring runs of the tests below
// (tools/transfer_measure/measure-repeats.sh) set them; the suite never does.
int Setting(const char* name, int otherwise)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : otherwise;
}

// Lines holding the first part and ending in the second.
int CountLines(const std::string& log, const std::string& part, const std::string& end = "")
{
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        count += line.find(part) != std::string::npos && line.size() >= end.size() &&
                 line.compare(line.size() - end.size(), end.size(), end) == 0;
    }
    return count;
}

// Every fixed wait of the design at this share, for the programs the test starts and its own process.
void UseWaitPercent(int percent)
{
    setenv("VALKO_WAIT_PERCENT", std::to_string(percent).c_str(), 1);
    SetDesignWaitPercent(percent);
}

// A package whose payload the store's file ends before (2500 bytes of the 5500 it names): the reads past the end
// come back with no bytes. The payload fails in each of the file transfer manager's tries and each of the software
// manager's rounds, and is given up, the store told; a marketing package queued behind it is fetched meanwhile,
// also when the stall is killed in the middle of the payload with both queued.
class OversizedPackageProgramTest : public SoftwarePackageProgramTest {
protected:
    // The block requests of both packages, by connection, and what the transfer logged of them.
    std::string Requests(const StoreSimulator& store) const
    {
        std::ostringstream text;
        for (const char* name : { "payload.bin", "Campaigns/behind/campaign.json" }) {
            text << name << ":";
            for (const auto& [conn, offset] : RequestedOffsets(store, name)) {
                text << " " << conn << "@" << offset;
            }
            text << "\n";
        }
        for (const testing_support::LogLine& line : testing_support::ParseLog(ReadLog())) {
            if (line.message.find("payload.bin") != std::string::npos ||
                line.message.find("for marketing") != std::string::npos) {
                text << line.message << "\n";
            }
        }
        return text.str();
    }

    void FailsAndThePackageBehindIsFetched(bool killedMidWay)
    {
        Json::Value package = Package("pkgO", { { "payload.bin", Payload(2500) } });
        package["Entries"][0]["Size"] = 5500;
        StoreOptions options;
        const std::string installs = ScriptAnswers(options, "pkgO", package);
        options.reportTraces = 100;
        StoreSimulator store(m_dir.Str(), options);
        ASSERT_GT(store.Port(), 0);
        WriteConfig(store.Port());
        if (killedMidWay) {
            // The third answer (offset 2000) is held: the payload waits there for the kill.
            for (const char* fate : { "pass", "pass", "hold" })
                store.Command(std::string("block ") + fate);
        }
        ASSERT_TRUE(Start());
        SendInstalls(store, installs);
        ASSERT_TRUE(WaitForLog("Transferring file payload.bin"));

        const std::string campaign = "campaign " + Payload(1800);
        const std::string campaignPath = m_dir.Write("store/mktg/campaign.json", campaign);
        Json::Value entry;
        entry["LocalFilename"] = "Campaigns/behind/campaign.json";
        entry["RemoteFilename"] = "mktg/campaign.json";
        entry["Size"] = static_cast<int>(campaign.size());
        entry["MD5"] = Md5OfFile(campaignPath);
        entry["Status"] = 0;
        Json::Value message;
        message["Type"] = "POST";
        message["For"] = "/mktg/new";
        message["Package"]["Entries"].append(entry);
        const std::string listPath = Root() + "/data/stall/filetransfer/packagelist.json";
        // Sent as the answer to the stall's update request, queued behind the payload.
        const auto sendBehind = [&](size_t updates) {
            ASSERT_TRUE(m_run.WaitUntil(
                [&] {
                    size_t asked = 0;
                    for (const Json::Value& record : store.Events("marketing")) {
                        asked += record["message"]["For"].asString() == "/mktg/update";
                    }
                    return asked >= updates;
                },
                "the stall's marketing update request"));
            store.Command("service marketing " + Compact(message));
            ASSERT_TRUE(m_run.WaitUntil([&] { return ReadFile(listPath).find("\"marketing\"") != std::string::npos; },
                                        "the marketing package queued behind the software one"));
        };
        sendBehind(1);
        if (killedMidWay) {
            ASSERT_TRUE(store.WaitForEvents("block-held", 1));
            m_run.Close(SIGKILL);
            // The marketing package does not outlive a restart in the queue: the store sends it again when asked.
            ASSERT_TRUE(Start());
            sendBehind(2);
        }

        const std::string givenUp =
            "File payload.bin of package pkgO failed in 2 downloads in a row. Cancelling transfer.";
        ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), givenUp) == 1; }, givenUp,
                                    std::chrono::seconds(120)))
            << Requests(store);
        const std::string log = ReadLog();
        EXPECT_EQ(1, CountLines(log, "Package transfer for marketing to ", " complete!"));
        EXPECT_EQ(1, CountLines(log, "File transfer for Campaigns/behind/campaign.json complete!"));
        // Each try ends at the first answer with no bytes.
        EXPECT_GE(CountLines(log, "Block for file payload.bin at offset 2500 came without bytes"), 4);
        EXPECT_EQ(0, CountLines(log, "asking again from offset 2500"));
        if (!killedMidWay) {
            // Two rounds of four tries of 0, 1000, 2000 (500 bytes come) and 2500 (nothing comes).
            EXPECT_EQ(32u, PayloadOffsets(store).size());
        }
        EXPECT_FALSE(Downloaded(store, "pkgO"));
        // The store hears of the failed package and of the failed file.
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                bool package = false;
                bool file = false;
                for (const Json::Value& row : store.ReportedRows()) {
                    const std::string text = Compact(row);
                    const bool failed = text.find(R"(\"Success\":false)") != std::string::npos ||
                                        text.find(R"("Success":false)") != std::string::npos;
                    package = package || (row["StreamType"].asString() == "SoftwarePackageTransfer" && failed &&
                                          text.find("pkgO") != std::string::npos);
                    file = file || (row["StreamType"].asString() == "FileTransferFromQRN" && failed &&
                                    text.find("payload.bin") != std::string::npos);
                }
                return package && file;
            },
            "the failed package and file in the report", std::chrono::seconds(30)));
    }
};

TEST_F(OversizedPackageProgramTest, APackageLargerThanItsFileIsGivenUpAndTheMarketingPackageBehindItIsFetched)
{
    FailsAndThePackageBehindIsFetched(false);
}

TEST_F(OversizedPackageProgramTest, APackageLargerThanItsFileIsGivenUpAfterAKillWithTheMarketingPackageBehindIt)
{
    FailsAndThePackageBehindIsFetched(true);
}

// A stall idle and on line with its store, which knows of no package being downloaded; the store sends the tuning
// updates and the packages.
class TransferTuningProgramTest : public SoftwarePackageProgramTest {
protected:
    std::unique_ptr<StoreSimulator> StartIdle()
    {
        Json::Value none;
        none["Type"] = "GET";
        none["For"] = "/downloading/packages";
        Json::Value answers;
        answers["GET /downloading/packages"].append(none);
        StoreOptions options;
        options.softwarePath = m_dir.Write("software-answers.json", Compact(answers));
        options.filesFolder = m_dir.Str() + "store";
        auto store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
        if (store->Port() <= 0 || (WriteConfig(store->Port()), !Start()) ||
            !WaitForLog("FileTransfer and QRN checks complete, no packages downloading")) {
            ADD_FAILURE() << "the store or the stall did not start";
            return nullptr;
        }
        return store;
    }

    // The tuning file made this "FileTransfer" group, and read again.
    void UpdateTuning(StoreSimulator& store, const std::string& group)
    {
        store.Command(R"(service support {"Type":"RQST","Verb":"POST","Resource":"/stall/update/config",)"
                      R"("Payloads":{"FileIdentifier":"TUNING","ConfigUpdate":{"FileTransfer":)" +
                      group + "}}}");
        ++m_reloads;
        ASSERT_TRUE(m_run.WaitUntil([&] { return CountLines(ReadLog(), "Reloading config values") >= m_reloads; },
                                    "the reload"));
    }

    // Sends a package of a payload of that size; its id.
    std::string SendPackage(StoreSimulator& store, size_t size)
    {
        const std::string id = "pkgT" + std::to_string(++m_packages);
        Json::Value installs;
        installs["Type"] = "POST";
        installs["For"] = "/installs";
        installs["PkgIds"].append(id);
        installs["Package"] = Package(id, { { "payload.bin", Payload(size) } });
        store.Command("service software " + Compact(installs));
        return id;
    }

    // The sizes of the blocks asked for of that package's payload.
    static std::vector<int> BlockSizes(const StoreSimulator& store, const std::string& id)
    {
        std::vector<int> sizes;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "file_transfer" &&
                Json::Reader().parse(record["channel"].asString(), message) && message["For"].asString() == "BLOCK" &&
                message["FileBlock"]["RemoteName"].asString() == id + "/payload.bin") {
                sizes.push_back(message["FileBlock"]["SizeBytes"].asInt());
            }
        }
        return sizes;
    }

    int m_reloads = 0;
    int m_packages = 0;
};

// A tuning update of BlocksInFlight that would stop every transfer (0, -1) is refused, the tuning file kept, and
// the stall fetches on with the value it had; a sound value applies as sent. A tuning file holding -1 all the same
// (written by hand or by an older stall) is held to one block in flight at the next start. The first answer is
// held at the store until the stall has asked again for the blocks it waits for, which it counts.
TEST_F(TransferTuningProgramTest, PackagesSentAfterATuningUpdateOfBlocksInFlightAreFetched)
{
    const std::unique_ptr<StoreSimulator> store = StartIdle();
    ASSERT_TRUE(store);
    // The next package is fetched with that many blocks asked for at once.
    const auto fetched = [&](int inFlight) {
        const size_t held = store->Events("block-held").size();
        const std::string waited =
            "No answer to " + std::to_string(inFlight) + " block request(s) for file payload.bin";
        const int waits = CountLines(ReadLog(), waited);
        store->Command("block hold");
        const std::string id = SendPackage(*store, 5 * kBlockSize);
        ASSERT_TRUE(store->WaitForEvents("block-held", held + 1));
        ASSERT_TRUE(m_run.WaitUntil([&] { return CountLines(ReadLog(), waited) > waits; }, waited));
        store->Command("block release");
        ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(*store, id); }, "/downloaded " + id));
    };
    UpdateTuning(*store, R"({"BlocksInFlight":3})");
    fetched(3);
    const std::string path = Root() + "/conf/stall/tuning-config.json";
    const std::string written = ReadFile(path);
    Json::Value tuning;
    ASSERT_TRUE(Json::Reader().parse(written, tuning));
    ASSERT_EQ(tuning["FileTransfer"]["BlocksInFlight"].asInt(), 3) << written;
    for (const int value : { 0, -1 }) {
        SCOPED_TRACE(value);
        UpdateTuning(*store, R"({"BlocksInFlight":)" + std::to_string(value) + "}");
        EXPECT_EQ(1, CountLines(ReadLog(),
                                "Refusing to replace config file " + path + " with " + std::to_string(value) +
                                    " as FileTransfer.BlocksInFlight; that setting takes a whole number from 1 to 64"));
        EXPECT_EQ(ReadFile(path), written);
        fetched(3);
    }
    EXPECT_EQ(0, CountLines(ReadLog(), "Setting FileTransfer.BlocksInFlight of"));
    // The next start reads -1 from the tuning file, and holds it.
    m_run.Close(SIGTERM, std::chrono::seconds(30));
    m_dir.Write("root/conf/stall/tuning-config.json", R"({ "FileTransfer": { "BlocksInFlight": -1 } })");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return CountLines(ReadLog(), "FileTransfer and QRN checks complete, no packages downloading") >= 2; },
        "the second start's check"));
    EXPECT_GE(CountLines(ReadLog(), "Setting FileTransfer.BlocksInFlight of -1 lies outside 1 to 64; 1 is used"), 1);
    fetched(1);
}

// A BlockSizeBytes past its ends is refused and the blocks keep their size: 0 would ask for blocks of one byte, and
// blocks of 2 GiB would be answered with messages longer than the store link carries. From a tuning file holding
// such a value all the same, the next start holds it to the nearer end.
TEST_F(TransferTuningProgramTest, PackagesSentAfterATuningUpdateOfBlockSizeBytesPastItsEndsAreFetched)
{
    const std::unique_ptr<StoreSimulator> store = StartIdle();
    ASSERT_TRUE(store);
    // The next package, of three blocks of that size and 5 bytes, is fetched in those blocks.
    const auto fetchedIn = [&](int blockBytes) {
        const std::string id = SendPackage(*store, 3 * static_cast<size_t>(blockBytes) + 5);
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return Downloaded(*store, id); }, "/downloaded " + id, std::chrono::seconds(60)));
        EXPECT_EQ(BlockSizes(*store, id), (std::vector<int> { blockBytes, blockBytes, blockBytes, 5 }));
    };
    UpdateTuning(*store, R"({"BlocksInFlight":2,"BlockSizeBytes":500})");
    const std::string path = Root() + "/conf/stall/tuning-config.json";
    const std::string written = ReadFile(path);
    const int most = std::numeric_limits<int>::max();
    for (const int value : { 0, most }) {
        SCOPED_TRACE(value);
        UpdateTuning(*store, R"({"BlocksInFlight":2,"BlockSizeBytes":)" + std::to_string(value) + "}");
        EXPECT_EQ(1,
                  CountLines(ReadLog(), "Refusing to replace config file " + path + " with " + std::to_string(value) +
                                            " as FileTransfer.BlockSizeBytes; that setting takes a whole number "
                                            "from 128 to 1048576"));
        EXPECT_EQ(ReadFile(path), written);
        fetchedIn(500);
    }
    int starts = 1;
    for (const auto& [value, used] : { std::pair { 0, 128 }, { most, 1 << 20 } }) {
        SCOPED_TRACE(value);
        m_run.Close(SIGTERM, std::chrono::seconds(30));
        m_dir.Write("root/conf/stall/tuning-config.json",
                    R"({ "FileTransfer": { "BlocksInFlight": 2, "BlockSizeBytes": )" + std::to_string(value) + " } }");
        ASSERT_TRUE(Start());
        ++starts;
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                return CountLines(ReadLog(), "FileTransfer and QRN checks complete, no packages downloading") >= starts;
            },
            "the next start's check"));
        const std::string warning = "Setting FileTransfer.BlockSizeBytes of " + std::to_string(value) +
                                    " lies outside 128 to 1048576; " + std::to_string(used) + " is used";
        EXPECT_GE(CountLines(ReadLog(), warning), 1);
        fetchedIn(used);
    }
}

// A store that keeps talking on another channel (a 1 KB message every 1.5 s, more than a quiet link carries)
// while a block answer is lost: the answer is still asked for again, once, and the package arrives.
TEST_F(SoftwarePackageProgramTest, ALostBlockIsAskedForAgainWhileTheStoreTalksOnAnotherChannel)
{
    UseWaitPercent(Setting("VALKO_TRANSFER_WAIT_PERCENT", 10));
    const std::unique_ptr<StoreSimulator> store = StartDownload("pkg9", 2500, { "block pass", "block lose" });
    ASSERT_TRUE(store);

    // Retail messages no part of the stall takes: it only logs them. The store paces them itself; more than one
    // comes in any wait (2 s).
    store->Command(R"(every 1.5 service retail {"ChannelId":"retail","Type":"RESP","Verb":"GET","Resource":)"
                   R"("/test/talk","Payload Retail":{"Text":")" +
                   std::string(1000, 't') + R"("}})");
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(Setting("VALKO_TRANSFER_TALK_SECONDS", 40));
    std::optional<Clock::time_point> lost;
    std::optional<Clock::duration> askedAgainAfter;
    while (!askedAgainAfter && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!lost && !store->Events("block-lost").empty()) {
            lost = Clock::now();
        }
        if (lost && PayloadOffsets(*store).size() > 2) {
            askedAgainAfter = Clock::now() - *lost;
        }
    }
    if (askedAgainAfter) {
        std::cout << "transfer-measure: the lost answer was asked for again after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(*askedAgainAfter).count() << " ms"
                  << std::endl;
    }
    ASSERT_TRUE(lost.has_value());
    ASSERT_TRUE(askedAgainAfter.has_value()) << "never asked for again while the store talked";
    ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(*store, "pkg9"); }, "/downloaded", std::chrono::seconds(30)));
    // The store talked all along.
    EXPECT_GE(CountLogMessage(ReadLog(), "Received comm service RESP packet for: GET /test/talk"), 2);
    EXPECT_EQ((std::vector<int> { 0, kBlockSize, kBlockSize, 2 * kBlockSize }), PayloadOffsets(*store));
}

// A package of five small files (4 blocks each, all asked for at once), each losing one answer at the store: every
// repeat covers its file's last blocks and brings the lost answer, so each loss is asked for again after the first
// wait, never a longer one.
TEST_F(SoftwarePackageProgramTest, EachLossInSmallFilesIsAskedForAgainAfterTheFirstWait)
{
    UseWaitPercent(Setting("VALKO_TRANSFER_WAIT_PERCENT", 10));
    m_moreSettings =
        R"(, "FileTransfer": { "BlocksInFlight": 8, "BlockSizeBytes": )" + std::to_string(kBlockSize) + " }";
    constexpr int kFiles = 5;
    std::vector<File> files;
    std::vector<std::string> storeCommands;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back({ "part" + std::to_string(i) + ".bin", Payload(4 * kBlockSize - i) });
        // The second answer is lost, the two after it come out of order; the repeat's three come.
        for (const char* fate : { "pass", "lose", "pass", "pass", "pass", "pass", "pass" }) {
            storeCommands.push_back(std::string("block ") + fate);
        }
    }
    const std::unique_ptr<StoreSimulator> store = StartDownload("pkgW", files, storeCommands);
    ASSERT_TRUE(store);
    ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(*store, "pkgW"); }, "/downloaded", std::chrono::seconds(240)));
    ASSERT_EQ(static_cast<size_t>(kFiles), store->Events("block-lost").size());
    // The log is written behind the program's steps.
    ASSERT_TRUE(WaitForLog("File transfer for " + files.back().name + " complete!"));

    // The wait before each repeat, as the stall logged it, file by file.
    std::vector<std::string> repeatedFiles;
    std::vector<long long> waits;
    for (const testing_support::LogLine& line : testing_support::ParseLog(ReadLog())) {
        char name[64] = {};
        int requests = 0;
        long long ms = 0;
        if (std::sscanf(line.message.c_str(), "No answer to %d block request(s) for file %63s in %lld ms", &requests,
                        name, &ms) == 3) {
            repeatedFiles.push_back(name);
            waits.push_back(ms);
        }
    }
    std::ostringstream figures;
    for (const long long ms : waits) {
        figures << " " << ms;
    }
    std::cout << "transfer-measure: waits before each repeat (ms):" << figures.str() << std::endl;
    ASSERT_EQ(static_cast<size_t>(kFiles), waits.size()) << figures.str();
    const long long first = DesignWaitTime(DesignWait::TransferBlockAnswer).count();
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(files[i].name, repeatedFiles[i]);
        // Asked again after the first wait, and a repeat doubles it: well below twice the first wait.
        EXPECT_LT(waits[i], first * 3 / 2) << "loss " << i + 1 << ":" << figures.str();
    }
}

// The link loses every packet, both ways, in bursts longer than the stall's wait for an answer (nft, in a network
// of the test's own), each after a block or two have come: TCP brings every answer in the end, after its
// back-off, so each gap is a slow link, not a lost answer. Blocks are asked for again at the first bursts at
// most, never at each, and the file completes.
//
// For the measuring runs: VALKO_LOSSY_LINK_PERCENT loses that share of the packets both ways at random instead
// of the bursts, VALKO_LOSSY_LINK_SECONDS ends the run then (complete or not, nothing checked),
// VALKO_LOSSY_LINK_MTU sets the size of the network's packets, and the other settings below shape the package and
// the waits. It prints one line of figures.
TEST_F(SoftwarePackageProgramTest, OnALossyLinkBlocksAreAskedForAgainRarelyAndThePackageCompletes)
{
    // A wait of 3 s for an answer; a link that acknowledges nothing for 9 s is given up.
    UseWaitPercent(Setting("VALKO_LOSSY_LINK_WAIT_PERCENT", 30));
    const int blocks = Setting("VALKO_LOSSY_LINK_BLOCKS", 60);
    const int blockBytes = Setting("VALKO_LOSSY_LINK_BLOCK_BYTES", kBlockSize);
    const int percent = Setting("VALKO_LOSSY_LINK_PERCENT", 0);
    const int seconds = Setting("VALKO_LOSSY_LINK_SECONDS", 0);
    m_moreSettings = R"(, "FileTransfer": { "BlocksInFlight": )" +
                     std::to_string(Setting("VALKO_LOSSY_LINK_IN_FLIGHT", 1)) + R"(, "BlockSizeBytes": )" +
                     std::to_string(blockBytes) + " }";
    using Clock = std::chrono::steady_clock;
    constexpr int kBursts = 5;
    // Longer than the wait, and the senders' retries after it (at 6.2 s) fall after it.
    constexpr auto kBurst = std::chrono::seconds(4);

    testing_support::RunInOwnNetwork(
        [&] {
            testing_support::PacketFilter network;
            ASSERT_TRUE(network.IsReady());
            if (const int mtu = Setting("VALKO_LOSSY_LINK_MTU", 0); mtu > 0) {
                ASSERT_TRUE(testing_support::SetLoopbackMtu(mtu));
            }
            // The store holds the answer to the third block request after the link is back (or at the start)
            // until the burst is on, and those after it behind it: each burst comes after two blocks, however
            // slowly this loop goes round on a busy machine.
            const std::vector<std::string> holdTheThird { "block pass", "block pass", "block hold" };
            const std::unique_ptr<StoreSimulator> started =
                StartDownload("pkgL", static_cast<size_t>(blocks) * blockBytes,
                              percent == 0 ? holdTheThird : std::vector<std::string> {});
            ASSERT_TRUE(started);
            StoreSimulator& store = *started;
            if (percent > 0) {
                ASSERT_TRUE(network.DropSome(store.Port(), 0, percent));
                ASSERT_TRUE(network.DropSome(0, store.Port(), percent));
            }

            // A message from the store every 3 s; each one's wait is from its sending to the stall's log of it.
            struct Mark {
                std::string line;
                Clock::time_point sent;
                std::optional<Clock::duration> waited;
            };
            std::vector<Mark> marks;
            const auto start = Clock::now();
            const auto end = start + std::chrono::seconds(seconds > 0 ? seconds : 180);
            auto nextMark = start;
            int bursts = 0;
            std::optional<Clock::time_point> burstEnd;
            // The burst's end is looked at often, the log only every fifth pass.
            for (int pass = 0; Clock::now() < end && (seconds > 0 || !Downloaded(store, "pkgL")); ++pass) {
                const auto now = Clock::now();
                if (percent == 0) {
                    if (burstEnd && now >= *burstEnd) {
                        // Planned while nothing reaches the store: the two blocks are counted from the link's
                        // return.
                        if (bursts < kBursts) {
                            for (const std::string& command : holdTheThird) {
                                store.Command(command);
                            }
                        }
                        ASSERT_TRUE(network.Restore());
                        burstEnd.reset();
                    } else if (!burstEnd && bursts < kBursts &&
                               store.Events("block-held").size() > static_cast<size_t>(bursts)) {
                        ASSERT_TRUE(network.Drop(store.Port(), 0));
                        ASSERT_TRUE(network.Drop(0, store.Port()));
                        // Sent into the burst: it comes after TCP's back-off, as a request sent then would.
                        store.Command("block release");
                        ++bursts;
                        burstEnd = now + kBurst;
                    }
                }
                if (now >= nextMark) {
                    marks.push_back({ store.SendLogMark(), Clock::now(), std::nullopt });
                    nextMark = now + std::chrono::seconds(3);
                }
                if (pass % 5 == 0) {
                    const std::string log = ReadLog();
                    for (Mark& mark : marks) {
                        if (!mark.waited && log.find(mark.line) != std::string::npos) {
                            mark.waited = Clock::now() - mark.sent;
                        }
                    }
                }
                // Not past the burst's end: a longer burst could outlast the link's patience.
                Clock::duration nap = std::chrono::milliseconds(20);
                if (burstEnd) {
                    nap = std::clamp<Clock::duration>(*burstEnd - Clock::now(), Clock::duration::zero(), nap);
                }
                std::this_thread::sleep_for(nap);
            }
            ASSERT_TRUE(network.Restore());

            const std::string log = ReadLog();
            const int requests = static_cast<int>(PayloadOffsets(store).size());
            // The blocks in: the saved offset of the file, all of them once the package is done.
            Json::Value state;
            Json::Reader().parse(ReadFile(Root() + "/data/stall/filetransfer/downloadstate.json"), state);
            const int accepted =
                Downloaded(store, "pkgL") ? blocks : state["ActualOffset"].asInt() / std::max(1, blockBytes);
            const int repeats = CountLines(log, "; asking again from offset ");
            std::vector<double> waits;
            for (const Mark& mark : marks) {
                waits.push_back(std::chrono::duration<double>(mark.waited.value_or(Clock::now() - mark.sent)).count());
            }
            std::sort(waits.begin(), waits.end());
            // How long the store held an answer before a burst: the stall's wait for it began then.
            double longestHold = 0;
            for (const Json::Value& released : store.Events("block-released")) {
                longestHold = std::max(longestHold, released["seconds"].asDouble());
            }
            std::cout << "lossy-link: " << (percent > 0 ? std::to_string(percent) + " % lost" : "bursts") << " for "
                      << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()
                      << " s; block requests " << requests << ", blocks accepted " << accepted << " (of " << blocks
                      << "), requests per block " << (accepted > 0 ? static_cast<double>(requests) / accepted : 0.0)
                      << ", repeats " << repeats << ", connections " << store.Events("connected").size()
                      << ", store message wait median " << (waits.empty() ? 0.0 : waits[waits.size() / 2])
                      << " s, longest " << (waits.empty() ? 0.0 : waits.back()) << " s over " << waits.size()
                      << " messages, longest hold before a burst " << longestHold << " s" << std::endl;
            if (seconds > 0) {
                return;
            }
            ASSERT_TRUE(Downloaded(store, "pkgL"));
            ASSERT_TRUE(WaitForLog("File transfer for payload.bin complete!"));
            ASSERT_EQ(kBursts, bursts) << "the file was whole before the bursts were over";
            // Asked again at the first bursts, before the wait has grown past them (two on a quiet machine), never
            // at each: a repeat that brings nothing new doubles the wait. A busy machine stretches the gaps, and
            // can add one.
            EXPECT_LT(repeats, kBursts);
            EXPECT_EQ(1u, store.Events("connected").size()) << "the link was given up";
        },
        [&] { m_run.Close(SIGKILL); });
}

// The store's answers reach the stall through a link of 8 kB/s: a block of 16000 bytes is about 38.5 KB on the
// wire (its bytes encoded three times over), nearly 5 s, where the stall's wait for an answer is 2 s.
class SlowStoreLinkProgramTest : public SoftwarePackageProgramTest {
protected:
    static constexpr int kSlowBlockSize = 16000;
    static constexpr size_t kLinkBytesPerSecond = 8000;

    // The store simulator and the slow link to it, for a package of one file of three blocks.
    void StartThroughSlowLink(StoreOptions& options, int blocksInFlight, const std::vector<std::string>& storeCommands)
    {
        m_payload = Payload(3 * kSlowBlockSize);
        const Json::Value package = Package("pkgS", { { "payload.bin", m_payload } });
        const std::string installs = ScriptAnswers(options, "pkgS", package);
        m_store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
        ASSERT_GT(m_store->Port(), 0);
        m_link = std::make_unique<testing_support::LoopbackProxy>(testing_support::LoopbackProxy::Options {
            .targetPort = m_store->Port(), .toClientBytesPerSecond = kLinkBytesPerSecond });
        ASSERT_GT(m_link->Port(), 0);
        m_moreSettings = R"(, "FileTransfer": { "BlocksInFlight": )" + std::to_string(blocksInFlight) +
                         R"(, "BlockSizeBytes": )" + std::to_string(kSlowBlockSize) + " }";
        WriteConfig(m_link->Port());
        for (const std::string& command : storeCommands) {
            m_store->Command(command);
        }
        ASSERT_TRUE(Start());
        SendInstalls(*m_store, installs);
    }

    std::vector<int> Offsets() const { return PayloadOffsets(*m_store); }

    void WaitForTheWholeFile()
    {
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return Downloaded(*m_store, "pkgS"); }, "/downloaded", std::chrono::seconds(90)));
        // Its MD5 matched the store's file.
        ASSERT_TRUE(WaitForLog("File transfer for payload.bin complete!"));
    }

    std::string m_payload;
    std::unique_ptr<StoreSimulator> m_store;
    std::unique_ptr<testing_support::LoopbackProxy> m_link;
};

// Answers still coming over a slow link are waited for, never asked for again: each block is asked for once,
// and a message the store sends during the download has only the answers asked for once ahead of it.
TEST_F(SlowStoreLinkProgramTest, EachBlockIsAskedForOnceAndTheStoresMessagesAreNotHeldBehindRepeats)
{
    StoreOptions options;
    StartThroughSlowLink(options, 1, {});
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const std::vector<int> offsets = Offsets();
            return std::find(offsets.begin(), offsets.end(), kSlowBlockSize) != offsets.end();
        },
        "the request for the second block", std::chrono::seconds(60)));
    // Sent after the second block's answer; the third block is asked for only once the second is in.
    const std::string mark = m_store->SendLogMark();
    WaitForTheWholeFile();
    EXPECT_EQ((std::vector<int> { 0, kSlowBlockSize, 2 * kSlowBlockSize }), Offsets());
    const std::string log = ReadLog();
    const size_t marked = log.find(mark);
    ASSERT_NE(std::string::npos, marked);
    EXPECT_LT(marked, log.find("File transfer for payload.bin complete!"));
    EXPECT_EQ(std::string::npos, log.find("Rejecting file transfer block")) << "a block's answer came twice";
}

// An answer the store never sends is asked for again once the link has carried the answers after it and gone
// quiet, and the file completes.
TEST_F(SlowStoreLinkProgramTest, ALostAnswerIsAskedForAgainOnceTheLinkIsQuiet)
{
    StoreOptions options;
    StartThroughSlowLink(options, 3, { "block pass", "block lose" });
    WaitForTheWholeFile();
    EXPECT_EQ((std::vector<int> { 0, kSlowBlockSize, 2 * kSlowBlockSize, kSlowBlockSize, 2 * kSlowBlockSize }),
              Offsets());
    // The third block's answer came, out of order, before the lost one was asked for again.
    const std::string log = ReadLog();
    const size_t rejected = log.find("Rejecting file transfer block for payload.bin");
    ASSERT_NE(std::string::npos, rejected);
    EXPECT_LT(rejected, log.find("asking again from offset " + std::to_string(kSlowBlockSize)));
}

// The transfer holds p1 from before a restart (killed in the middle of its payload); after it the store names p2,
// which is fetched behind p1. p1, finished first, is not taken for p2: it is dropped with its files, the store hears
// "/downloaded" once p2 is whole, and p2 is what is installed.
TEST_F(SoftwarePackageProgramTest, APackageHeldFromBeforeARestartIsNotTakenForTheOneTheStoreNamesAfter)
{
    const std::string ran = Ran();
    // p2's payload takes some seconds to fetch: an inbox marked done before it is whole is moved before it is whole.
    const auto installed = [&] { return InstalledWhole("p2"); };
    StoreOptions options;
    const std::string installsP1 = ScriptAnswers(options, "p1", RecordingPackage("p1", 5500));
    // The store's check after the restart names p2.
    ScriptAnswers(options, "p2", RecordingPackage("p2", 300000));
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    HoldAcrossARestart(store, installsP1, "p1");

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLog("FileTransfer and QRN check mismatch. Starting download of unknown QRN package p2"));
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return ReadFile(ran) == installed(); }, "p2 installed whole", std::chrono::seconds(60)));
    // Told once, after the last block request of p2's files.
    std::vector<std::string> told;
    size_t lastOfP2 = 0;
    size_t toldAt = 0;
    const auto received = store.Events("received");
    for (size_t i = 0; i < received.size(); ++i) {
        Json::Value message;
        Json::Reader().parse(received[i]["channel"].asString(), message);
        const std::string service = received[i]["service"]["ServiceId"].asString();
        if (service == "software" && message["For"].asString() == "/downloaded") {
            told.push_back(message["PkgIds"][0].asString());
            toldAt = i;
        } else if (service == "file_transfer" && message["FileBlock"]["RemoteName"].asString().rfind("p2/", 0) == 0) {
            lastOfP2 = i;
        }
    }
    std::cout << "store told /downloaded for:";
    for (const std::string& id : told) {
        std::cout << " " << id;
    }
    std::cout << "; install scripts run: " << ReadFile(ran) << std::endl;
    EXPECT_EQ(std::vector<std::string> { "p2" }, told);
    EXPECT_GT(toldAt, lastOfP2);
    EXPECT_TRUE(WaitForLog("Out-of-band file transfer package (" + Root() +
                           "/inbox/stall/software/p1/) received in Downloading, dropping it"));
    EXPECT_FALSE(std::filesystem::exists(Root() + "/inbox/stall/software/p1"));
    EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(30)));
    EXPECT_EQ(installed(), ReadFile(ran));
}

// The transfer holds p1 from before a restart and finishes it while the stall waits for the store's answer to its
// check. The store, answering late, names p1: p1 is the download, the store hears "/downloaded" for it once, and it
// is installed whole.
TEST_F(SoftwarePackageProgramTest, APackageHeldFromBeforeARestartFinishedBeforeTheStoreNamesItIsInstalled)
{
    StoreOptions options;
    const std::string installs = ScriptAnswers(options, "p1", RecordingPackage("p1", 5500), false);
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    HoldAcrossARestart(store, installs, "p1");

    ASSERT_TRUE(Start());
    const std::string folder = Root() + "/inbox/stall/software/p1/";
    ASSERT_TRUE(WaitForLog("Package transfer for software to " + folder + " complete!"));
    // Handed back to the software manager, which still waits for the store.
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const std::string log = ReadLog();
            return CountLogMessage(log, "Pending package p1 finished while the store is asked; keeping it until the "
                                        "store answers") > 0 ||
                   CountLogMessage(log, "Out-of-band file transfer package (" + folder +
                                            ") received in CheckQRN, dropping it") > 0;
        },
        "the hand-back", std::chrono::seconds(30)));
    Json::Value answer;
    Json::Reader().parse(installs, answer);
    answer["Type"] = "GET";
    answer["For"] = "/downloading/packages";
    store.Command("service software " + Compact(answer));
    ASSERT_TRUE(WaitForLog("FileTransfer and QRN checks complete, downloading p1"));

    const bool done = m_run.WaitUntil([&] { return ReadFile(Ran()) == InstalledWhole("p1"); }, "p1 installed whole",
                                      std::chrono::seconds(30));
    std::cout << "store told /downloaded for:";
    for (const std::string& id : ToldDownloaded(store)) {
        std::cout << " " << id;
    }
    std::cout << "; install scripts run: " << ReadFile(Ran()) << std::endl;
    EXPECT_TRUE(done);
    EXPECT_EQ(std::vector<std::string> { "p1" }, ToldDownloaded(store));
    EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(30)));
    EXPECT_EQ(InstalledWhole("p1"), ReadFile(Ran()));
}

// A package with a file that never matches its MD5 is fetched a bounded number of times and given up, and a
// corrected package the store sends while the damaged one waits to be asked again replaces it.
TEST_F(SoftwarePackageProgramTest, ADamagedPackageIsGivenUpOrReplacedByTheStoresCorrectedOne)
{
    const std::string ran = m_dir.Str() + "ran.txt";
    Json::Value damaged =
        Package("pkgE", { { "payload.bin", Payload(1500) }, { "install.bat", "echo pkgE >> " + ran + "\nexit 0\n" } });
    const Json::Value corrected = damaged;
    damaged["Entries"][0]["MD5"] = std::string(32, '0');
    StoreOptions options;
    const std::string installs = ScriptAnswers(options, "pkgE", damaged);
    Json::Value fixedInstalls;
    Json::Reader().parse(installs, fixedInstalls);
    fixedInstalls["Package"] = corrected;
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    ASSERT_TRUE(Start());
    SendInstalls(store, installs);

    // Given up: the damaged file is fetched in two rounds at most, and its inbox folder goes.
    // Each round is the file transfer manager's own tries with their pauses, about 15 s.
    const std::string givenUp = "File payload.bin of package pkgE failed in 2 downloads in a row. Cancelling transfer.";
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), givenUp) == 1; }, givenUp, std::chrono::seconds(90)));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !std::filesystem::exists(Root() + "/inbox/stall/software/pkgE"); },
                                "the damaged download deleted"));
    EXPECT_EQ(2, CountLogMessage(ReadLog(), "File transfer for package pkgE failed."));

    // Sent again, damaged: while it waits to be asked again, the store's corrected package replaces it.
    store.Command("service software " + installs);
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), "File transfer for package pkgE failed.") == 3; },
                        "the damaged package failed again", std::chrono::seconds(60)));
    store.Command("service software " + Compact(fixedInstalls));
    ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(store, "pkgE"); }, "/downloaded", std::chrono::seconds(60)));
    ASSERT_TRUE(m_run.WaitUntil([&] { return ReadFile(ran) == "pkgE\n"; }, "the corrected package installed",
                                std::chrono::seconds(60)));
    EXPECT_EQ(0, CountLogMessage(ReadLog(), "Received new installs packet for pkgE in invalid state 4"));
}

// A software package whose store fails its payload one way: every block unreadable, the file missing, or the link
// dropped in the middle of it. The stall fetches it a bounded number of times, the store hears how it ended, and a
// good package sent after it is fetched.
class SoftwareDownloadFailureProgramTest : public SoftwarePackageProgramTest,
                                           public ::testing::WithParamInterface<std::string> {
protected:
    // Rows of that stream that name the text and say how it ended.
    static int Rows(const StoreSimulator& store, const std::string& stream, const std::string& name, bool success)
    {
        const std::string ended = success ? R"("Success":true)" : R"("Success":false)";
        const std::string quoted = success ? R"(\"Success\":true)" : R"(\"Success\":false)";
        int rows = 0;
        for (const Json::Value& row : store.ReportedRows()) {
            const std::string text = Compact(row);
            rows += row["StreamType"].asString() == stream && text.find(name) != std::string::npos &&
                    (text.find(ended) != std::string::npos || text.find(quoted) != std::string::npos);
        }
        return rows;
    }

    static int RequestsOf(const StoreSimulator& store, const std::string& remote)
    {
        int count = 0;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            count += record["service"]["ServiceId"].asString() == "file_transfer" &&
                     Json::Reader().parse(record["channel"].asString(), message) &&
                     message["FileBlock"]["RemoteName"].asString() == remote;
        }
        return count;
    }
};

TEST_P(SoftwareDownloadFailureProgramTest, IsFetchedABoundedNumberOfTimesAndTheStoreHearsHowItEnded)
{
    const std::string cell = GetParam();
    Json::Value package = Package("pkgF", { { "payload.bin", Payload(2500) } });
    std::vector<std::string> commands;
    if (cell == "missing")
        package["Entries"][0]["RemoteFilename"] = "pkgF/none.bin";
    // As many as the stall's tries: a ninth would be answered, and the package downloaded.
    if (cell == "unreadable")
        commands.assign(8, "block unreadable");
    if (cell == "drop")
        commands = { "block pass", "block drop" };
    StoreOptions options;
    const std::string installs = ScriptAnswers(options, "pkgF", package);
    options.reportTraces = 100;
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    for (const std::string& command : commands)
        store.Command(command);
    ASSERT_TRUE(Start());
    SendInstalls(store, installs);
    const std::string remote = package["Entries"][0]["RemoteFilename"].asString();

    if (cell == "drop") {
        // Asked again from where it stood on the next link, and whole.
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return Downloaded(store, "pkgF"); }, "/downloaded", std::chrono::seconds(60)));
        EXPECT_EQ((std::vector<int> { 0, kBlockSize, kBlockSize, 2 * kBlockSize }), PayloadOffsets(store));
        EXPECT_EQ(1u, store.Events("block-dropped").size());
        EXPECT_TRUE(m_run.WaitUntil([&] { return Rows(store, "SoftwarePackageTransfer", "pkgF", true) == 1; },
                                    "the package's row"));
        EXPECT_EQ(0, Rows(store, "FileTransferFromQRN", "payload.bin", false));
        return;
    }
    const std::string givenUp = cell == "missing"
                                    ? "One or more files do not exist on the server. Cancelling transfer."
                                    : "File payload.bin of package pkgF failed in 2 downloads in a row. Cancelling "
                                      "transfer.";
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return CountLogMessage(ReadLog(), givenUp) == 1; }, givenUp, std::chrono::seconds(90)));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !std::filesystem::exists(Root() + "/inbox/stall/software/pkgF"); },
                                "the failed download deleted"));
    // Given up, it is not fetched again meanwhile: the next package is taken and fetched.
    Json::Value next;
    Json::Reader().parse(installs, next);
    next["PkgIds"][0] = "pkgG";
    next["Package"] = Package("pkgG", { { "next.bin", Payload(1500) } });
    store.Command("service software " + Compact(next));
    ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(store, "pkgG"); }, "/downloaded", std::chrono::seconds(60)));
    // Four tries in each of two rounds of an unreadable file; one of a missing file.
    EXPECT_EQ(cell == "missing" ? 1 : 8, RequestsOf(store, remote));
    EXPECT_FALSE(Downloaded(store, "pkgF"));
    // The store hears of the failed package and of the failed file, and of nothing as a success.
    EXPECT_TRUE(m_run.WaitUntil(
        [&] {
            return Rows(store, "SoftwarePackageTransfer", "pkgF", false) == (cell == "missing" ? 1 : 2) &&
                   Rows(store, "FileTransferFromQRN", "payload.bin", false) >= 1;
        },
        "the failed package and file in the report", std::chrono::seconds(30)));
    EXPECT_EQ(0, Rows(store, "SoftwarePackageTransfer", "pkgF", true));
    EXPECT_EQ(0, Rows(store, "FileTransferFromQRN", "payload.bin", true));
}

INSTANTIATE_TEST_SUITE_P(Stores, SoftwareDownloadFailureProgramTest,
                         ::testing::Values("unreadable", "missing", "drop"));

// The inbox on a tmpfs with room for the transfer's free-space margin and the package, filled by the test in the
// middle of the download and emptied again.
class SoftwareNoRoomProgramTest : public SoftwarePackageProgramTest {
protected:
    void SetUp() override
    {
        SoftwarePackageProgramTest::SetUp();
        m_moreSettings = R"(, "FileTransfer": { "BlocksInFlight": 1, "BlockSizeBytes": 65536 })";
    }

    std::string Filler() const { return Seen("/inbox/filler.bin"); }

    // To its last page, the program held still meanwhile so that it meets the full disk where it stood.
    void FillInbox()
    {
        ASSERT_EQ(0, kill(m_run.Pid(), SIGSTOP));
        const int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> chunk(1 << 20, 'f');
        for (size_t size = chunk.size(); fd >= 0 && size > 0; size /= 2) {
            while (write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        if (fd >= 0) {
            close(fd);
        }
        ASSERT_EQ(0, kill(m_run.Pid(), SIGCONT));
        ASSERT_GE(fd, 0) << Filler();
    }
};

// A 3 MiB package whose disk fills after its first MiB is asked for again, less and less often, and fetched
// whole and installed once there is room; the store is never told of a missing file.
TEST_F(SoftwareNoRoomProgramTest, APackageThatMeetsAFullDiskIsInstalledOnceThereIsRoomAgain)
{
    const std::string ran = m_dir.Str() + "ran.txt";
    const Json::Value package = Package(
        "pkgR",
        { { "payload.bin", Payload(3 << 20) },
          { "install.bat", "md5sum \"${BATCH_DIRECTORY}payload.bin\" | cut -d' ' -f1 >> " + ran + "\nexit 0\n" },
          { "activation.json", R"({"ActivationTime": "2020-01-01 00:00:00.000"})" } });
    StoreOptions options;
    const std::string installs = ScriptAnswers(options, "pkgR", package);
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    ASSERT_TRUE(StartOnSmallDisk("/inbox", "272m"));
    SendInstalls(store, installs);
    const std::string payload = Seen("/inbox/stall/software/pkgR/payload.bin");
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            std::error_code error;
            return std::filesystem::file_size(payload, error) >= (1u << 20) && !error;
        },
        "the first MiB of the payload"));
    FillInbox();
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLines(ReadLog(), "Unable to write block for file payload.bin") > 0; },
                                "the full disk met"));
    // Refused for want of room and asked again while the disk stays full.
    const std::string refused = "No room on the disk for package pkgR";
    EXPECT_TRUE(m_run.WaitUntil([&] { return CountLines(ReadLog(), refused) >= 3; }, "three refusals for room",
                                std::chrono::seconds(30)));

    std::filesystem::remove(Filler());
    const size_t logBeforeRoom = ReadLog().size();
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return !ReadFile(ran).empty(); }, "the package installed", std::chrono::seconds(60)));
    EXPECT_EQ(Md5OfFile(m_dir.Str() + "store/pkgR/payload.bin") + "\n", ReadFile(ran));
    EXPECT_TRUE(Downloaded(store, "pkgR"));
    // Complete only once the whole package is on the disk. The log is written behind the program's steps: the
    // install may run before its line is in the file.
    const std::string complete = "Package transfer for software to ";
    EXPECT_TRUE(m_run.WaitUntil([&] { return CountLines(ReadLog().substr(logBeforeRoom), complete, "complete!") > 0; },
                                "the package's transfer logged complete"));
    const std::string log = ReadLog();
    EXPECT_EQ(0, CountLines(log, "does not exist on the server"));
    EXPECT_EQ(0, CountLines(log, "Cancelling transfer"));
    EXPECT_EQ(0, CountLines(log.substr(0, logBeforeRoom), complete, "complete!"));
    EXPECT_EQ(1, CountLines(log.substr(logBeforeRoom), complete, "complete!")) << testing_support::LastLines(log);
    EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(30)));
}

}  // namespace

}  // namespace software_program_test
