// Power cuts while the real stall downloads a package from the store simulator and installs it: the stall's root
// folder lies on a small ext4 disk, the stall is stopped at a step, the disk's images a few seconds later (what
// it holds if the power goes then) are checked, and the stall is booted on each of them. No image may hold an
// empty or short file behind a mark that trusts it (a file the transfer counts complete, a "package.done", a
// staged or installed copy), and the next boot ends with the old state or the new one whole: a package's script
// runs once, on whole files, and no install is reported that did not happen.
//
// The cases of the table (tools/power_cut/power-cut-download-table.sh) are disabled by default; each prints one
// line per delay: "power-cut: KIND POINT DELAY images whole old bad". Runs per point: VALKO_POWER_CUT_RUNS (1),
// delays: VALKO_POWER_CUT_DELAYS ("0 6 15").

#include "stall/StoreSimulator.h"

#include "support/LoopbackPort.h"
#include "support/PowerCutDisk.h"
#include "support/ProgramRun.h"
#include "support/ShortDesignWaits.h"
#include "support/TempDir.h"
#include "utilities/Md5.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace download_power_cut_test {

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

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string Md5Of(const std::string& content)
{
    CMD5 md5;
    md5.Update(content.data(), static_cast<unsigned>(content.size()));
    return md5.Finalize().HexDigest();
}

// Bytes that differ along the file, so a block in the wrong place shows in its MD5.
std::string Payload(size_t size, int seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(i * 7 + i / 251 + static_cast<size_t>(seed));
    }
    return text;
}

// Where a run is stopped: the environment variable of the hook and the step it names. A kill hook ends the
// program there at once; a hold hook stops its thread and creates the mark file, and the test ends the program.
struct CutPoint {
    const char* variable;
    const char* step;
    bool hold = false;
};

void PrintTo(const CutPoint& point, std::ostream* out) { *out << point.step; }

// What the images of one point gave, per delay.
struct Tally {
    int images = 0;
    int whole = 0;
    int old = 0;
    int bad = 0;
};

// The real stall on the power-cut disk, its program and the store outside it.
class DownloadPowerCutTest : public ::testing::Test {
protected:
    // First: the programs it starts wait the shortest time the design allows.
    testing_support::ShortDesignWaits m_shortWaits;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NewDisk());
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(fs::exists(program)) << program;
        fs::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
        m_port = testing_support::FreeLoopbackPort();
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "---- stall log\n" << testing_support::LastLines(Log(), 60) << "---- end of stall log\n";
        }
        m_run.Close(SIGKILL);
    }

    // A fresh disk for each run: the images of the last one are booted in its place.
    void NewDisk()
    {
        if (m_disk) {
            m_disk.reset();
            fs::remove_all(Run());
        }
        ++m_runs;
        fs::create_directories(Run());
        m_disk = std::make_unique<testing_support::PowerCutDisk>(Run());
        ASSERT_TRUE(m_disk->Ready()) << "the power-cut disk: " << m_disk->Why();
        m_freshDisk = true;
    }
    std::string Run() const { return m_dir.Str() + "run-" + std::to_string(m_runs) + "/"; }
    // The store's folder for this run, one for the run up to the cut and one for each image.
    std::string StoreFolder(const std::string& what) const
    {
        return "store-" + std::to_string(m_runs) + "-" + what + "/";
    }

    std::string Root() const { return m_disk->Mount() + "root"; }
    std::string Log() const { return ReadDayLog(Root() + "/logs/stall"); }

    // The configuration: a small block makes each file take several blocks.
    void WriteConfig(const std::string& more = "") const
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                                                "FileTransfer": { "BlocksInFlight": 2, "BlockSizeBytes": 4096 } )" +
                                                more + " }");
        WriteOnDisk("conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                                    "StorePort": )" +
                        std::to_string(m_port) + " } }");
    }

    void WriteOnDisk(const std::string& relative, const std::string& content) const
    {
        const fs::path path = fs::path(Root()) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // The stall started on the image has booted (its log grew by the boot's last line since logStart), so that it
    // takes the stop it is sent.
    bool Booted(size_t logStart) const
    {
        const std::string log = Log();
        return log.size() > logStart && CountLogMessage(log.substr(logStart), "**** Boot complete.") > 0;
    }

    bool Start() { return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt", m_dir.Str()); }

    // Started with the hook of the point; true once the program stopped there (ended by it, or held and then
    // ended by the test). `drive` is what makes it reach the point once it runs.
    bool RunUntilCut(const CutPoint& point, const std::function<void()>& drive)
    {
        const std::string mark = m_dir.Str() + "held";
        fs::remove(mark);
        setenv(point.variable, point.step, 1);
        if (point.hold) {
            setenv("VALKO_MARKETING_HOLD_MARK", mark.c_str(), 1);
        }
        const bool started = Start();
        unsetenv(point.variable);
        unsetenv("VALKO_MARKETING_HOLD_MARK");
        if (!started) {
            return false;
        }
        drive();
        if (point.hold) {
            if (!m_run.WaitUntil([&] { return fs::exists(mark); }, std::string("the hold at ") + point.step,
                                 std::chrono::seconds(90))) {
                return false;
            }
            m_run.Close(SIGKILL);
            return true;
        }
        const std::optional<int> status = m_run.WaitForEnd(std::chrono::seconds(90));
        return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    }

    // Files of a folder that do not hold the content named for them (name below the folder -> MD5); a name the
    // table does not know is not judged.
    static std::vector<std::string> ShortFiles(const std::string& folder,
                                               const std::map<std::string, std::string>& md5s)
    {
        std::vector<std::string> bad;
        for (const auto& [name, md5] : md5s) {
            const std::string path = folder + name;
            if (fs::exists(path) && Md5OfFile(path) != md5) {
                bad.push_back(path + " (" + std::to_string(fs::file_size(path)) + " bytes)");
            }
        }
        return bad;
    }

    // The file transfer manager's own marks: each file it counts complete holds its content.
    static std::vector<std::string> ShortFilesMarkedComplete(const std::string& root)
    {
        std::vector<std::string> bad;
        Json::Value packages;
        Json::Reader().parse(ReadFile(root + "/data/stall/filetransfer/packagelist.json"), packages);
        for (const Json::Value& package : packages) {
            std::string folder = package["DestinationFolder"].asString();
            std::replace(folder.begin(), folder.end(), '\\', '/');
            if (!folder.empty() && folder.back() != '/') {
                folder += '/';
            }
            for (const Json::Value& entry : package["Entries"]) {
                const std::string path = folder + entry["LocalFilename"].asString();
                if (entry["Status"].asInt() == 3 && (!fs::exists(path) || Md5OfFile(path) != entry["MD5"].asString())) {
                    bad.push_back(path + " marked complete");
                }
            }
        }
        return bad;
    }

    // One file of the package, laid in the store's folder as remote.
    void AddToPackage(const std::string& local, const std::string& remote, const std::string& content)
    {
        const std::string path = m_dir.Write("store/" + remote, content);
        Json::Value entry;
        entry["LocalFilename"] = local;
        entry["RemoteFilename"] = remote;
        entry["Size"] = static_cast<int>(content.size());
        entry["MD5"] = Md5OfFile(path);
        entry["Status"] = 0;
        m_package["Entries"].append(entry);
        m_md5s[local] = Md5OfFile(path);
    }

    // The start of a run: no stall running, a disk no run has used, and the configuration on it.
    void PrepareRun()
    {
        m_run.Close(SIGKILL);
        if (!m_freshDisk) {
            ASSERT_NO_FATAL_FAILURE(NewDisk());
        }
        m_freshDisk = false;
        WriteConfig();
    }

    // Takes the disk's images at the delays after the cut and boots each in turn; `check` starts the stall on the
    // image, judges what it holds and counts the outcome in the tally of the image's delay.
    void BootEachImage(const std::vector<int>& delays, std::map<int, Tally>& tallies,
                       const std::function<void(int delay, Tally& tally)>& check)
    {
        const std::vector<std::string> images = m_disk->TakeImages(delays);
        ASSERT_EQ(images.size(), delays.size());
        ASSERT_TRUE(m_disk->Unplug());
        for (size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE("image " + std::to_string(delays[i]) + " s after the cut");
            Tally& tally = tallies[delays[i]];
            ++tally.images;
            ASSERT_TRUE(m_disk->Boot(images[i])) << m_disk->FsckReport(images[i]);
            ASSERT_NO_FATAL_FAILURE(check(delays[i], tally));
            ASSERT_TRUE(m_disk->Eject());
        }
    }

    // One run at the point: download, cut, then each image booted. Adds to the tallies by delay.
    virtual void RunOnce(const CutPoint& point, const std::vector<int>& delays, std::map<int, Tally>& tallies) = 0;

    // The point's row of the table: its runs, and one line per delay.
    void RunPoint(const char* kind, const CutPoint& point)
    {
        std::map<int, Tally> tallies;
        const std::vector<int> delays = testing_support::PowerCutDelays({ 0, 6, 15 });
        for (int run = 1; run <= testing_support::PowerCutRunsPerPoint(); ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            RunOnce(point, delays, tallies);
        }
        for (const auto& [delay, tally] : tallies) {
            std::cout << "power-cut: " << kind << " " << point.step << " " << delay << " " << tally.images << " "
                      << tally.whole << " " << tally.old << " " << tally.bad << std::endl;
        }
    }

    TempDir m_dir;
    std::unique_ptr<testing_support::PowerCutDisk> m_disk;
    int m_runs = 0;
    bool m_freshDisk = false;
    ProgramRun m_run;
    int m_port = 0;
    Json::Value m_package;
    std::map<std::string, std::string> m_md5s;  // local name -> MD5
};

// ---- A software package ------------------------------------------------------------------------------------

class SoftwareDownloadPowerCutTest : public DownloadPowerCutTest {
protected:
    static constexpr const char* kId = "pkgA";

    void SetUp() override
    {
        DownloadPowerCutTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The script records the MD5 of the payload it finds, outside the disk (what it did elsewhere stays).
        m_files = { { "payload.bin", Payload(40000, 1) },
                    { "data/more.bin", Payload(9000, 2) },
                    { "install.bat",
                      "md5sum \"${BATCH_DIRECTORY}payload.bin\" | cut -d' ' -f1 >> " + Record() + "\nexit 0\n" } };
        for (const auto& [name, content] : m_files) {
            AddToPackage(name, std::string(kId) + "/" + name, content);
        }
    }

    std::string Record() const { return m_dir.Str() + "record.txt"; }
    std::vector<std::string> Runs() const
    {
        std::vector<std::string> runs;
        std::istringstream lines(ReadFile(Record()));
        for (std::string line; std::getline(lines, line);) {
            runs.push_back(line);
        }
        return runs;
    }

    // The store, answering its questions for the package being downloaded in turn (true: this package, false:
    // none), the last answer for good.
    std::unique_ptr<StoreSimulator> StartStore(const std::string& folder, const std::vector<bool>& downloading)
    {
        Json::Value none;
        none["Type"] = "GET";
        none["For"] = "/downloading/packages";
        Json::Value known = none;
        known["PkgIds"].append(kId);
        known["Package"] = m_package;
        Json::Value answers;
        for (const bool answer : downloading) {
            answers["GET /downloading/packages"].append(answer ? known : none);
        }
        StoreOptions options;
        options.port = m_port;
        options.softwarePath = m_dir.Write(folder + "software-answers.json", Compact(answers));
        options.filesFolder = m_dir.Str() + "store";
        return std::make_unique<StoreSimulator>(m_dir.Str() + folder, options);
    }

    std::string Installs() const
    {
        Json::Value installs;
        installs["Type"] = "POST";
        installs["For"] = "/installs";
        installs["PkgIds"].append(kId);
        installs["Package"] = m_package;
        return Compact(installs);
    }

    static bool Downloaded(const StoreSimulator& store)
    {
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "software" &&
                Json::Reader().parse(record["channel"].asString(), message) &&
                message["For"].asString() == "/downloaded" && message["PkgIds"][0].asString() == kId) {
                return true;
            }
        }
        return false;
    }

    // What the image holds behind each mark that trusts the package's files.
    std::vector<std::string> ShortFilesBehindMarks() const
    {
        std::vector<std::string> bad = ShortFilesMarkedComplete(Root());
        const std::string inbox = Root() + "/inbox/stall/software/" + kId + "/";
        const std::string staging = Root() + "/data/stall/software-staging/" + kId + "/";
        const std::string installed = Root() + "/data/stall/software/" + kId + "/";
        const auto add = [&](const std::vector<std::string>& more) { bad.insert(bad.end(), more.begin(), more.end()); };
        if (fs::exists(inbox + "package.done")) {
            add(ShortFiles(inbox, m_md5s));
        }
        if (fs::exists(Root() + "/data/stall/software-staging/" + kId + ".staged")) {
            add(ShortFiles(staging, m_md5s));
        }
        if (fs::exists(installed) && !fs::exists(installed + "package.installed")) {
            add(ShortFiles(installed, m_md5s));
        }
        return bad;
    }

    void RunOnce(const CutPoint& point, const std::vector<int>& delays, std::map<int, Tally>& tallies) override
    {
        ASSERT_NO_FATAL_FAILURE(PrepareRun());
        fs::remove(Record());
        ASSERT_TRUE(m_disk->Settle());
        bool told = false;
        {
            std::unique_ptr<StoreSimulator> store = StartStore(StoreFolder("cut"), { false, true });
            ASSERT_GT(store->Port(), 0);
            ASSERT_TRUE(RunUntilCut(
                point,
                [&] {
                    ASSERT_TRUE(m_run.WaitUntil(
                        [&] {
                            return CountLogMessage(Log(),
                                                   "FileTransfer and QRN checks complete, no packages downloading") > 0;
                        },
                        "the first check", std::chrono::seconds(60)));
                    store->Command("service software " + Installs());
                }))
                << "not stopped at " << point.step;
            told = Downloaded(*store);
        }
        const std::string recordBefore = ReadFile(Record());
        const size_t runsBefore = Runs().size();
        BootEachImage(delays, tallies, [&](int delay, Tally& tally) {
            m_dir.Write("record.txt", recordBefore);
            const std::vector<std::string> shortFiles = ShortFilesBehindMarks();
            EXPECT_EQ(shortFiles, std::vector<std::string> {});
            const size_t logStart = Log().size();
            // The store was told of the download, or it still counts the package as being downloaded.
            std::unique_ptr<StoreSimulator> store = StartStore(StoreFolder(std::to_string(delay)), { !told });
            ASSERT_GT(store->Port(), 0);
            ASSERT_TRUE(Start());
            // A cut after the mark and before the script leaves the package unrun by design.
            const bool mayStayUnrun = std::string(point.step) == "MarkedInstalled";
            const std::string inbox = Root() + "/inbox/stall/software/" + kId;
            const std::string staging = Root() + "/data/stall/software-staging/";
            const bool settled = m_run.WaitUntil(
                [&] {
                    return Booted(logStart) && (mayStayUnrun || !Runs().empty()) && !fs::exists(inbox) &&
                           !fs::exists(Root() + "/data/stall/software/" + kId) && !fs::exists(staging + kId) &&
                           !fs::exists(staging + kId + ".staged");
                },
                "the package settled", std::chrono::seconds(90));
            EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(60)));
            const std::vector<std::string> runs = Runs();
            const std::string log = Log().substr(std::min(logStart, Log().size()));
            const int claimed = CountLogMessage(log, std::string("Successfully installed package ") + kId);
            const std::string expected = m_md5s["payload.bin"];
            const bool wrongRun =
                std::any_of(runs.begin(), runs.end(), [&](const auto& md5) { return md5 != expected; });
            EXPECT_FALSE(wrongRun) << "a script ran on files that were not whole";
            EXPECT_LE(runs.size(), 1u) << "the script ran twice";
            EXPECT_LE(static_cast<size_t>(claimed), runs.size() - std::min(runs.size(), runsBefore))
                << "an install reported that did not run";
            EXPECT_TRUE(settled);
            const bool bad = !shortFiles.empty() || wrongRun || runs.size() > 1 || !settled ||
                             static_cast<size_t>(claimed) > runs.size() - std::min(runs.size(), runsBefore);
            tally.bad += bad ? 1 : 0;
            tally.whole += !bad && runs.size() == 1 ? 1 : 0;
            tally.old += !bad && runs.empty() ? 1 : 0;
        });
    }

    std::map<std::string, std::string> m_files;
};

// The power goes the moment "package.done" of a downloaded package appears: 6 s later the disk holds every file
// of the package whole behind it, and the next boot installs them once.
TEST_F(SoftwareDownloadPowerCutTest, APackageMarkedDoneHoldsItsFilesWholeAfterAPowerCut)
{
    std::map<int, Tally> tallies;
    RunOnce({ "VALKO_SOFTWARE_KILL_AT", "DoneMarked" }, { 6 }, tallies);
    EXPECT_EQ(1, tallies[6].whole);
}

class SoftwareDownloadPowerCutTable : public SoftwareDownloadPowerCutTest,
                                      public ::testing::WithParamInterface<CutPoint> {};

TEST_P(SoftwareDownloadPowerCutTable, EveryImageHoldsTheOldStateOrTheNewWhole) { RunPoint("software", GetParam()); }

constexpr CutPoint kSoftwarePoints[] = {
    { "VALKO_TRANSFER_KILL_AT", "BlockAccepted" }, { "VALKO_TRANSFER_KILL_AT", "FileComplete" },
    { "VALKO_SOFTWARE_KILL_AT", "DoneMarked" },    { "VALKO_SOFTWARE_KILL_AT", "Locked" },
    { "VALKO_SOFTWARE_KILL_AT", "Staged" },        { "VALKO_SOFTWARE_KILL_AT", "InboxUnmarked" },
    { "VALKO_SOFTWARE_KILL_AT", "Renamed" },       { "VALKO_SOFTWARE_KILL_AT", "CleaningInbox" },
    { "VALKO_SOFTWARE_KILL_AT", "Moved" },         { "VALKO_SOFTWARE_KILL_AT", "MarkedInstalled" },
    { "VALKO_SOFTWARE_KILL_AT", "ScriptRan" },     { "VALKO_SOFTWARE_KILL_AT", "FolderRemoved" },
};

// Only for the table: each point takes minutes.
INSTANTIATE_TEST_SUITE_P(DISABLED_Points, SoftwareDownloadPowerCutTable, ::testing::ValuesIn(kSoftwarePoints),
                         [](const ::testing::TestParamInfo<CutPoint>& info) { return info.param.step; });

// ---- A marketing package ------------------------------------------------------------------------------------

// A content set: a campaign and a catalog of one name, and the media both list.
struct ContentSet {
    std::string name;
    std::map<std::string, std::string> media;  // name below the data folder ("media/...") -> content
};

class MarketingDownloadPowerCutTest : public DownloadPowerCutTest {
protected:
    void SetUp() override
    {
        DownloadPowerCutTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_old = { "old", { { "media/old.png", Payload(7000, 3) } } };
        m_new = { "new", { { "media/a.png", Payload(30000, 4) }, { "media/b/c.png", Payload(12000, 5) } } };
        // The store holds the new set's files, for the package's blocks and for any medium asked for again.
        for (const auto& [name, text] : Files(m_new)) {
            AddToPackage(name, name, text);
        }
    }

    std::string Data() const { return Root() + "/data/stall/marketing/"; }
    std::string Inbox() const { return Root() + "/inbox/stall/marketing/"; }

    static std::string CampaignText(const ContentSet& set, bool catalog)
    {
        Json::Value list(Json::arrayValue);
        for (const auto& [name, content] : set.media) {
            Json::Value item;
            item["RelativeFileName"] = name;
            item["MD5"] = Md5Of(content);
            list.append(item);
        }
        Json::Value file;
        file["Header"]["DeploymentID"] = (catalog ? "cat-" : "id-") + set.name;
        file["Header"]["ActivationDate"] = "2000-01-01 00:00:00.000";
        if (!catalog) {
            file["Header"]["EndDate"] = "2999-01-01 00:00:00.000";
            file["Campaign"]["Version"] = "5.6";
        }
        file["Distribution"]["MediaList"] = list;
        return file.toStyledString();
    }

    // Every file of a set by its name below the data folder (or the inbox).
    static std::map<std::string, std::string> Files(const ContentSet& set)
    {
        std::map<std::string, std::string> files = set.media;
        files["Campaigns/" + set.name + "/campaign.json"] = CampaignText(set, false);
        files["ProductCatalogs/" + set.name + "/productcatalog.json"] = CampaignText(set, true);
        return files;
    }

    // The whole set is installed: its campaign and catalog are the only ones, and each of its media is whole.
    bool Holds(const ContentSet& set) const
    {
        std::error_code ec;
        for (const char* folder : { "Campaigns", "ProductCatalogs" }) {
            int entries = 0;
            for (const auto& entry : fs::directory_iterator(Data() + folder, ec)) {
                entries += entry.path().filename().string()[0] == '.' ? 0 : 1;
            }
            if (entries != 1) {
                return false;
            }
        }
        for (const auto& [name, content] : Files(set)) {
            if (ReadFile(Data() + name) != content) {
                return false;
            }
        }
        return true;
    }

    // What the image holds behind each mark: the transfer's complete files, the inbox's "package.done", and the
    // installed campaigns and catalogs with the media they list.
    std::vector<std::string> ShortFilesBehindMarks() const
    {
        std::vector<std::string> bad = ShortFilesMarkedComplete(Root());
        if (fs::exists(Inbox() + "package.done")) {
            const std::vector<std::string> more = ShortFiles(Inbox(), m_md5s);
            bad.insert(bad.end(), more.begin(), more.end());
        }
        std::map<std::string, std::string> installed;
        for (const ContentSet* set : { &m_old, &m_new }) {
            for (const auto& [name, content] : Files(*set)) {
                installed[name] = Md5Of(content);
            }
        }
        const std::vector<std::string> more = ShortFiles(Data(), installed);
        bad.insert(bad.end(), more.begin(), more.end());
        return bad;
    }

    std::string NewPackage() const
    {
        Json::Value message;
        message["Type"] = "POST";
        message["For"] = "/mktg/new";
        message["Package"] = m_package;
        return Compact(message);
    }

    std::unique_ptr<StoreSimulator> StartStore(const std::string& folder)
    {
        StoreOptions options;
        options.port = m_port;
        options.filesFolder = m_dir.Str() + "store";
        options.marketingMedia = m_dir.Str() + "store";
        fs::create_directories(m_dir.Path() / folder);
        return std::make_unique<StoreSimulator>(m_dir.Str() + folder, options);
    }

    void RunOnce(const CutPoint& point, const std::vector<int>& delays, std::map<int, Tally>& tallies) override
    {
        ASSERT_NO_FATAL_FAILURE(PrepareRun());
        for (const auto& [name, content] : Files(m_old)) {
            WriteOnDisk("data/stall/marketing/" + name, content);
        }
        ASSERT_TRUE(m_disk->Settle());
        {
            std::unique_ptr<StoreSimulator> store = StartStore(StoreFolder("cut"));
            ASSERT_GT(store->Port(), 0);
            ASSERT_TRUE(
                RunUntilCut(point,
                            [&] {
                                ASSERT_TRUE(m_run.WaitUntil(
                                    [&] { return CountLogMessage(Log(), "Requesting mktg update from QRN") > 0; },
                                    "the update request", std::chrono::seconds(60)));
                                store->Command("service marketing " + NewPackage());
                            }))
                << "not stopped at " << point.step;
        }
        BootEachImage(delays, tallies, [&](int delay, Tally& tally) {
            const std::vector<std::string> shortFiles = ShortFilesBehindMarks();
            EXPECT_EQ(shortFiles, std::vector<std::string> {});
            std::unique_ptr<StoreSimulator> store = StartStore(StoreFolder(std::to_string(delay)));
            ASSERT_GT(store->Port(), 0);
            const size_t logStart = Log().size();
            ASSERT_TRUE(Start());
            // Settled: the inbox dealt with, and one set whole (a medium not whole is fetched again first).
            bool holdsNew = false;
            bool holdsOld = false;
            const bool settled = m_run.WaitUntil(
                [&] {
                    holdsNew = Holds(m_new);
                    holdsOld = Holds(m_old);
                    return Booted(logStart) && !fs::exists(Inbox() + "package.done") && (holdsNew || holdsOld);
                },
                "the old set or the new one whole", std::chrono::seconds(90));
            EXPECT_EQ(0, m_run.Close(SIGTERM, std::chrono::seconds(60)));
            EXPECT_TRUE(settled);
            const bool bad = !shortFiles.empty() || !settled;
            tally.bad += bad ? 1 : 0;
            tally.whole += !bad && holdsNew ? 1 : 0;
            tally.old += !bad && holdsOld ? 1 : 0;
        });
    }

    ContentSet m_old;
    ContentSet m_new;
};

class MarketingDownloadPowerCutTable : public MarketingDownloadPowerCutTest,
                                       public ::testing::WithParamInterface<CutPoint> {};

TEST_P(MarketingDownloadPowerCutTable, EveryImageHoldsTheOldContentOrTheNewWhole) { RunPoint("marketing", GetParam()); }

constexpr CutPoint kMarketingPoints[] = {
    { "VALKO_TRANSFER_KILL_AT", "BlockAccepted" },           { "VALKO_TRANSFER_KILL_AT", "FileComplete" },
    { "VALKO_MARKETING_HOLD_AT", "DoneMarked", true },       { "VALKO_MARKETING_HOLD_AT", "CheckInbox", true },
    { "VALKO_MARKETING_HOLD_AT", "ClearStagingArea", true }, { "VALKO_MARKETING_HOLD_AT", "StagePkgs", true },
    { "VALKO_MARKETING_HOLD_AT", "MergeMedia", true },       { "VALKO_MARKETING_HOLD_AT", "SwapInFolders", true },
    { "VALKO_MARKETING_HOLD_AT", "Swapped", true },          { "VALKO_MARKETING_HOLD_AT", "Installed", true },
    { "VALKO_MARKETING_HOLD_AT", "ClearInbox", true },       { "VALKO_MARKETING_HOLD_AT", "UnlockInbox", true },
};

INSTANTIATE_TEST_SUITE_P(DISABLED_Points, MarketingDownloadPowerCutTable, ::testing::ValuesIn(kMarketingPoints),
                         [](const ::testing::TestParamInfo<CutPoint>& info) { return info.param.step; });

}  // namespace

}  // namespace download_power_cut_test
