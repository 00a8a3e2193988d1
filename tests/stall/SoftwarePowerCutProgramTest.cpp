// Power cuts during a software install and an upgrade, on crash images of the stall's own disk: the real stall
// is stopped at a step, the disk's images a few seconds later are booted, and the stall started on each. The
// next boot must find the old state or the new one whole: never an empty or short file behind a mark, never a
// success reported for a package that was not installed.
//
// ctest runs a few steps, one run each, with images at 0 and 6 s. tools/power_cut/power-cut-table.sh runs
// every step with VALKO_POWER_CUT_TABLE=1, VALKO_POWER_CUT_RUNS and VALKO_POWER_CUT_DELAYS and counts the lines
// "power-cut-table: POINT DELAY old|new|BAD [why]" that each image prints.

#include "support/PowerCutDisk.h"
#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/ShortDesignWaits.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace software_power_cut_test {

namespace {

namespace fs = std::filesystem;
using testing_support::CountLogMessage;
using testing_support::PowerCutDisk;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

constexpr const char* kDue = R"({"ActivationTime": "2020-01-01 00:00:00.000"})";

bool TableRun() { return std::getenv("VALKO_POWER_CUT_TABLE") != nullptr; }

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// What one image held, as the next boot found it.
struct Verdict {
    bool newState = false;
    std::string bad;
};

// A disk of its own for each run of a point, below the test's folder.
class PowerCutProgramTest : public ::testing::Test {
protected:
    testing_support::ShortDesignWaits m_shortWaits;

    void TearDown() override
    {
        if (HasFailure() && m_disk) {
            std::cerr << "---- stall log\n" << testing_support::LastLines(ReadLog(), 60) << "---- end\n";
        }
        m_run.reset();
        m_disk.reset();
    }

    // A new disk for a run; false (with the reason as a failure) where there is none to be had.
    bool NewDisk(int run)
    {
        m_run.reset();
        m_disk.reset();
        m_folder = m_dir.Str() + "run" + std::to_string(run) + "/";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_disk = std::make_unique<PowerCutDisk>(m_folder);
        EXPECT_TRUE(m_disk->Ready()) << m_disk->Why();
        return m_disk->Ready();
    }

    std::string Root() const { return m_disk->Mount() + "root/"; }
    std::string Record() const { return m_folder + "record.txt"; }
    std::string ReadLog() const { return ReadDayLog(Root() + "logs/stall"); }

    void Write(const std::string& path, const std::string& content) const
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

    void WriteSetup() const
    {
        Write(Root() + "conf/stall/setup-config.json",
              R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                              "StorePort": )" +
                  std::to_string(testing_support::FreeLoopbackPort()) + " } }");
    }

    std::string AppConfig() const
    {
        return R"({ "App": { "RootFolder": ")" + Root() +
               R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false, "GlobalLogLevel": 1 } })";
    }

    bool StartProgram(const std::string& program)
    {
        m_run = std::make_unique<ProgramRun>();
        return m_run->Start(program, {}, m_folder + "out.txt", m_folder);
    }

    // The software manager's completed boots in the day's log.
    int SoftwareBoots() const
    {
        int boots = 0;
        for (const testing_support::LogLine& line : testing_support::ParseLog(ReadLog())) {
            boots += line.message == "**** Boot complete." && line.file.find("SoftwareManager") != std::string::npos;
        }
        return boots;
    }

    // Every image of the stopped run booted in turn, with the record of the scripts' runs as it was at the cut.
    void BootEachImage(const std::string& point, const std::vector<std::string>& images, const std::vector<int>& delays,
                       const std::function<Verdict()>& boot)
    {
        const std::string recordAtCut = ReadFile(Record());
        ASSERT_EQ(delays.size(), images.size()) << m_disk->Why();
        ASSERT_TRUE(m_disk->Unplug()) << m_disk->Why();
        for (size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(images[i]);
            std::ofstream(Record(), std::ios::trunc) << recordAtCut;
            ASSERT_TRUE(m_disk->Boot(images[i])) << m_disk->Why();
            const Verdict verdict = boot();
            if (m_run) {
                m_run->Close(SIGKILL);
            }
            m_run.reset();
            ASSERT_TRUE(m_disk->Eject()) << m_disk->Why();
            std::cout << "power-cut-table: " << point << " " << delays[i] << " "
                      << (!verdict.bad.empty() ? "BAD " + verdict.bad
                          : verdict.newState   ? "new"
                                               : "old")
                      << std::endl;
            EXPECT_EQ("", verdict.bad) << "image " << images[i];
        }
    }

    TempDir m_dir;
    std::string m_folder;
    std::unique_ptr<PowerCutDisk> m_disk;
    std::unique_ptr<ProgramRun> m_run;
};

// ---- a package install -----------------------------------------------------------------------------------

class InstallPowerCutTest : public PowerCutProgramTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::string Inbox() const { return Root() + "inbox/stall/software/pkgA/"; }
    std::string Staging() const { return Root() + "data/stall/software-staging/pkgA/"; }
    std::string StagedMark() const { return Root() + "data/stall/software-staging/pkgA.staged"; }
    std::string Installed() const { return Root() + "data/stall/software/pkgA/"; }

    std::string Script() const
    {
        // At "ScriptRunning" the script cuts the power of the stall that runs it, once it has done its work.
        return "echo \"$(wc -c < payload.bin) $(cat data/more.txt)\" >> " + Record() + "\n" +
               (std::string(GetParam()) == "ScriptRunning" ? "kill -9 $PPID\n" : "") + "exit 0\n";
    }

    // A downloaded package, on the disk before the stall starts.
    void LayPackage()
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        testing_support::LinkStallProgram(m_folder + "prog", program);
        Write(m_folder + "prog/app-config.json", AppConfig());
        WriteSetup();
        Write(Inbox() + "payload.bin", std::string(20000, 'p'));
        Write(Inbox() + "data/more.txt", "more");
        Write(Inbox() + "install.bat", Script());
        Write(Inbox() + "package.done", "");
        ASSERT_TRUE(m_disk->Settle()) << m_disk->Why();
    }

    // The package's files whole in that folder.
    bool Whole(const std::string& folder) const
    {
        return ReadFile(folder + "payload.bin") == std::string(20000, 'p') &&
               ReadFile(folder + "data/more.txt") == "more" && ReadFile(folder + "install.bat") == Script();
    }

    // A copy the stall trusts (by its mark) that is not whole; empty when there is none.
    std::string BrokenTrustedCopy() const
    {
        if (fs::exists(Installed()) && !fs::exists(Installed() + "package.installed") && !Whole(Installed())) {
            return "install-folder-not-whole";
        }
        if (fs::exists(StagedMark()) && fs::exists(Staging()) && !Whole(Staging())) {
            return "staged-copy-not-whole";
        }
        if (!fs::exists(StagedMark()) && fs::exists(Inbox() + "package.done") && !Whole(Inbox())) {
            return "inbox-copy-not-whole";
        }
        return "";
    }

    Verdict BootImage(int runsAtCut)
    {
        Verdict verdict;
        verdict.newState = runsAtCut > 0 || fs::exists(StagedMark()) || fs::exists(Installed());
        verdict.bad = BrokenTrustedCopy();
        const auto count = [&](const char* message) { return CountLogMessage(ReadLog(), message); };
        const int successesBefore = count("Successfully installed package pkgA");
        const int endsBefore = successesBefore + count("Failed to execute the install script for package pkgA");
        const int startsBefore = count("Executing install script for package pkgA");
        const int bootsBefore = SoftwareBoots();
        if (!StartProgram(m_folder + "prog/stall")) {
            verdict.bad += " no-start";
            return verdict;
        }
        const bool settled = m_run->WaitUntil(
            [&] {
                return SoftwareBoots() > bootsBefore && !fs::exists(Inbox()) && !fs::exists(Installed()) &&
                       !fs::exists(Staging()) && !fs::exists(StagedMark()) &&
                       count("Executing install script for package pkgA") - startsBefore ==
                           count("Successfully installed package pkgA") +
                               count("Failed to execute the install script for package pkgA") - endsBefore;
            },
            "the package settled", std::chrono::seconds(60));
        const std::string record = ReadFile(Record());
        const int runs = Lines(record);
        const int successes = count("Successfully installed package pkgA") - successesBefore;
        std::istringstream lines(record);
        for (std::string line; std::getline(lines, line);) {
            if (line != "20000 more") {
                verdict.bad += " script-ran-on-broken-files(" + line + ")";
            }
        }
        if (!settled) {
            verdict.bad += " not-settled";
        }
        if (successes > runs - runsAtCut) {
            verdict.bad += " success-reported-without-a-run";
        }
        if (runs > 1) {
            verdict.bad += " ran-" + std::to_string(runs) + "-times";
        }
        if (!verdict.bad.empty() && verdict.bad.front() == ' ') {
            verdict.bad.erase(0, 1);
        }
        return verdict;
    }
};

TEST_P(InstallPowerCutTest, TheNextBootInstallsThePackageWholeOrFindsItWhereItWas)
{
    const std::string step = GetParam();
    for (int run = 0; run < testing_support::PowerCutRunsPerPoint(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(NewDisk(run));
        LayPackage();
        if (step != "ScriptRunning") {
            setenv("VALKO_SOFTWARE_KILL_AT", step.c_str(), 1);
        }
        const bool started = StartProgram(m_folder + "prog/stall");
        unsetenv("VALKO_SOFTWARE_KILL_AT");
        ASSERT_TRUE(started);
        const std::optional<int> status = m_run->WaitForEnd(std::chrono::seconds(60));
        ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "not stopped at " << step;
        m_run.reset();
        const std::vector<int> delays = testing_support::PowerCutDelays({ 0, 6 });
        const std::vector<std::string> images = m_disk->TakeImages(delays);
        const int runsAtCut = Lines(ReadFile(Record()));
        BootEachImage(step, images, delays, [&] { return BootImage(runsAtCut); });
    }
}

const char* const kInstallSteps[] = { "Locked", "Staged",          "InboxUnmarked", "Renamed",   "CleaningInbox",
                                      "Moved",  "MarkedInstalled", "ScriptRunning", "ScriptRan", "FolderRemoved" };
const char* const kInstallStepsInCtest[] = { "Staged", "Moved" };

std::vector<const char*> InstallSteps()
{
    if (TableRun()) {
        return { std::begin(kInstallSteps), std::end(kInstallSteps) };
    }
    return { std::begin(kInstallStepsInCtest), std::end(kInstallStepsInCtest) };
}

INSTANTIATE_TEST_SUITE_P(Points, InstallPowerCutTest, ::testing::ValuesIn(InstallSteps()),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---- an upgrade ------------------------------------------------------------------------------------------

struct UpgradePoint {
    const char* name;
    // The step the upgrade holds at; empty: the upgrade script itself waits to be cut off.
    const char* step;
};

void PrintTo(const UpgradePoint& point, std::ostream* out) { *out << point.name; }

class UpgradePowerCutTest : public PowerCutProgramTest, public ::testing::WithParamInterface<UpgradePoint> {
protected:
    std::string Versions() const { return Root() + "bin/stall/versions/"; }
    std::string Folder(const std::string& id) const { return Versions() + id + "/"; }
    std::string BuiltProgram() const { return testing_support::BuildFolder() + "/stall/stall"; }
    std::string UpgradeScript() const
    {
        return "echo ran >> " + Record() + "\n" +
               (*GetParam().step
                    ? "exit 0\n"
                    : "echo $$ > " + m_folder + "script.pid\ntouch " + m_folder + "script-running\nsleep 600\n");
    }

    // v1 runs from a link to the built program, long on the disk; v2 has just been copied in by an install
    // script that did not sync it, as a package brings a new version.
    void LayVersions()
    {
        testing_support::LinkStallProgram(Folder("v1"));
        Write(Folder("v1") + "app-config.json", AppConfig());
        WriteSetup();
        ASSERT_TRUE(m_disk->Settle()) << m_disk->Why();
        fs::create_directories(Folder("v2"));
        fs::copy_file(BuiltProgram(), Folder("v2") + "stall");
        fs::permissions(Folder("v2") + "stall", fs::perms(0755));
        fs::create_directory_symlink(testing_support::BuildFolder() + "/stall/LKResources",
                                     Folder("v2") + "LKResources");
        Write(Folder("v2") + "app-config.json", AppConfig());
        Write(Folder("v2") + "activation.json", kDue);
        Write(Folder("v2") + "upgrade.bat", UpgradeScript());
        Write(Folder("v2") + "package.done", "");
    }

    std::string ChosenVersion() const
    {
        Json::Value choice;
        if (!Json::Reader().parse(ReadFile(Versions() + "active-version.json"), choice) || !choice.isObject() ||
            !choice["ActiveStall"].isString()) {
            return "v1";
        }
        return choice["ActiveStall"].asString();
    }

    // v2's files, where the choice names it.
    std::string BrokenChosenVersion() const
    {
        if (ChosenVersion() != "v2") {
            return "";
        }
        std::error_code error;
        const std::string activation =
            fs::exists(Folder("v2") + "activation.json") ? "activation.json" : "activation.json.activated";
        if (fs::file_size(Folder("v2") + "stall", error) != fs::file_size(BuiltProgram())) {
            return "program-not-whole(" + std::to_string(fs::file_size(Folder("v2") + "stall", error)) + ")";
        }
        if (ReadFile(Folder("v2") + "app-config.json") != AppConfig()) {
            return "app-config-not-whole";
        }
        if (ReadFile(Folder("v2") + activation) != kDue) {
            return activation + "-not-whole";
        }
        return "";
    }

    // Plays the starter: runs what the choice names until one keeps running and has done with v2 (activated it,
    // or refused it).
    Verdict BootImage()
    {
        Verdict verdict;
        verdict.newState = ChosenVersion() == "v2";
        for (int start = 0; start < 4; ++start) {
            const std::string id = ChosenVersion();
            verdict.bad = BrokenChosenVersion();
            if (!verdict.bad.empty()) {
                return verdict;
            }
            const int bootsBefore = SoftwareBoots();
            // v2 done with: activated, or refused (no program, or no activation time: a copy that never reached
            // the disk).
            const auto refusals = [&] {
                const std::string log = ReadLog();
                return CountLogMessage(log,
                                       "Upgrade to version v2 not made (try 1 of 10): its folder holds no program") +
                       CountLogMessage(log, "Failed to read activation time from version v2, not scheduling");
            };
            const int refusedBefore = refusals();
            if (!StartProgram(Folder(id) + "stall")) {
                verdict.bad = "no-start-of-" + id;
                return verdict;
            }
            const auto settled = [&] {
                return SoftwareBoots() > bootsBefore && ChosenVersion() == id &&
                       (!fs::exists(Folder("v2") + "package.done") || refusals() > refusedBefore);
            };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!m_run->HasEnded() && !settled() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!m_run->HasEnded()) {
                verdict.bad = settled() ? "" : "not-settled";
                if (verdict.bad.empty() && Lines(ReadFile(Record())) > 1) {
                    verdict.bad = "script-ran-twice";
                }
                return verdict;
            }
            // A start that upgrades ends by itself once the choice names the new version.
            if (SoftwareBoots() == bootsBefore) {
                verdict.bad = "version-" + id + "-did-not-boot";
                return verdict;
            }
        }
        verdict.bad = "restarts-without-end";
        return verdict;
    }
};

TEST_P(UpgradePowerCutTest, TheNextBootRunsTheOldVersionOrTheNewOneWhole)
{
    const UpgradePoint point = GetParam();
    for (int run = 0; run < testing_support::PowerCutRunsPerPoint(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(NewDisk(run));
        LayVersions();
        const std::string sign = m_folder + (*point.step ? "paused" : "script-running");
        if (*point.step) {
            setenv("VALKO_UPGRADE_PAUSE_AT", point.step, 1);
            setenv("VALKO_UPGRADE_PAUSE_SIGN", sign.c_str(), 1);
        }
        const bool started = StartProgram(Folder("v1") + "stall");
        unsetenv("VALKO_UPGRADE_PAUSE_AT");
        unsetenv("VALKO_UPGRADE_PAUSE_SIGN");
        ASSERT_TRUE(started);
        ASSERT_TRUE(m_run->WaitUntil([&] { return fs::exists(sign); }, "the step to cut off at"));
        const std::string scriptPid = ReadFile(m_folder + "script.pid");
        if (!scriptPid.empty()) {
            kill(-std::atoi(scriptPid.c_str()), SIGKILL);
        }
        m_run->Close(SIGKILL);
        m_run.reset();
        const std::vector<int> delays = testing_support::PowerCutDelays({ 0, 6 });
        const std::vector<std::string> images = m_disk->TakeImages(delays);
        BootEachImage(point.name, images, delays, [&] { return BootImage(); });
    }
}

const UpgradePoint kUpgradePoints[] = {
    { "BeforeTheChoice", "before-commit" }, { "AfterTheChoice", "committed" },
    { "AfterTheMarks", "marked" },          { "InTheScript", "" },
    { "AfterTheScript", "script-done" },    { "RestartAsked", "restart-asked" },
};

std::vector<UpgradePoint> UpgradePoints()
{
    if (TableRun()) {
        return { std::begin(kUpgradePoints), std::end(kUpgradePoints) };
    }
    return { kUpgradePoints[1] };
}

INSTANTIATE_TEST_SUITE_P(Points, UpgradePowerCutTest, ::testing::ValuesIn(UpgradePoints()),
                         [](const ::testing::TestParamInfo<UpgradePoint>& info) { return info.param.name; });

}  // namespace

}  // namespace software_power_cut_test
