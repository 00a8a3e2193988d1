// The software manager inside the real headless stall program: installs and upgrades end in the stall
// device's commands, which the dry run records.

#include "StoreSimulator.h"

#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/ShortDesignWaits.h"
#include "utilities/Md5.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace software_program_test {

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
    // after, and returns the "/installs" message that sends it.
    std::string ScriptAnswers(StoreOptions& options, const std::string& id, const Json::Value& package)
    {
        Json::Value none;
        none["Type"] = "GET";
        none["For"] = "/downloading/packages";
        Json::Value known = none;
        known["PkgIds"].append(id);
        known["Package"] = package;
        Json::Value answers;
        answers["GET /downloading/packages"].append(none);
        answers["GET /downloading/packages"].append(known);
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
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "software" &&
                Json::Reader().parse(record["channel"].asString(), message) &&
                message["For"].asString() == "/downloaded" && message["PkgIds"][0].asString() == id) {
                return true;
            }
        }
        return false;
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
    const Json::Value package = Package("pkg8", { { "payload.bin", Payload(2500) } });
    StoreOptions options;
    const std::string installs = ScriptAnswers(options, "pkg8", package);
    StoreSimulator store(m_dir.Str(), options);
    ASSERT_GT(store.Port(), 0);
    WriteConfig(store.Port());
    store.Command("block pass");
    store.Command("block lose");
    ASSERT_TRUE(Start());
    SendInstalls(store, installs);
    ASSERT_TRUE(m_run.WaitUntil([&] { return Downloaded(store, "pkg8"); }, "/downloaded", std::chrono::seconds(40)));
    std::vector<int> offsets;
    for (const auto& [conn, offset] : RequestedOffsets(store, "payload.bin")) {
        offsets.push_back(offset);
    }
    // The lost answer's offset is asked for twice, after the manager's wait for it.
    EXPECT_EQ((std::vector<int> { 0, kBlockSize, kBlockSize, 2 * kBlockSize }), offsets);
}

}  // namespace

}  // namespace software_program_test
