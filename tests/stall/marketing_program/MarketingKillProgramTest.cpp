// kill -9 of the stall at each point of a marketing install, then a restart: the stall boots to the old content
// or the new, never to none (neither at its boot nor once it has dealt with what the inbox held), and the
// package left in the inbox ends installed whole.
//
// Runs per point: VALKO_MARKETING_KILL_RUNS (1 when unset). Each case prints one line "kill-table: point runs
// booted-old booted-new booted-none installed" for tools/marketing_kill/kill-table.sh.

#include "stall/marketing_program/MarketingInstallFixture.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace marketing_install_test {

namespace {

namespace fs = std::filesystem;

const ContentSet kNew { "new", { { "a.png", "first new picture" }, { "b/c.png", "second new picture" } } };

int RunsPerPoint()
{
    const char* text = std::getenv("VALKO_MARKETING_KILL_RUNS");
    const int runs = text ? std::atoi(text) : 1;
    return runs > 0 ? runs : 1;
}

enum class Booted { Old, New, None };

class MarketingKillTest : public MarketingInstallTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        unsetenv("VALKO_MARKETING_HOLD_AT");
        unsetenv("VALKO_MARKETING_HOLD_MARK");
        MarketingInstallTest::TearDown();
    }

    // Everything a run left but the configuration.
    void ClearRoot() const
    {
        for (const auto& entry : fs::directory_iterator(Root())) {
            if (entry.path().filename() != "conf") {
                fs::remove_all(entry.path());
            }
        }
    }

    // The lines of the schedule naming each set so far: old campaign, old catalog, new campaign, new catalog.
    std::array<int, 4> Scheduled() const
    {
        return { Count("Campaign old added to schedule"), Count("Product catalog old added to schedule"),
                 Count("Campaign new added to schedule"), Count("Product catalog new added to schedule") };
    }

    // The content the restarted stall scheduled at its boot: the first campaign and the first catalog it logged
    // after the log's first `logStart` bytes (an install that ends at once may reach the log in the same write).
    Booted BootedContent(size_t logStart)
    {
        // Which set the first line of the kind names: "old", "new", or empty while there is none.
        const auto first = [&](const std::string& kind) {
            const std::string log = Log();
            const std::string added = log.size() > logStart ? log.substr(logStart) : std::string();
            const size_t old = added.find(kind + " old added to schedule");
            const size_t fresh = added.find(kind + " new added to schedule");
            return old == fresh ? std::string() : old < fresh ? std::string("old") : std::string("new");
        };
        std::string campaign;
        std::string catalog;
        const auto scheduled = [&] {
            campaign = first("Campaign");
            catalog = first("Product catalog");
            return !campaign.empty() && !catalog.empty();
        };
        // A loaded machine (the sanitizers, the suite in parallel) boots slowly: a long wait, never a verdict.
        if (!m_run.WaitUntil(scheduled, "the schedule of the restarted stall", std::chrono::seconds(120))) {
            return Booted::None;
        }
        if (campaign != catalog) {
            return Booted::None;
        }
        return campaign == "old" ? Booted::Old : Booted::New;
    }

    // One run: the install held at the point and killed there, then the stall started again.
    Booted RunOnce(const char* point, bool& installed)
    {
        ClearRoot();
        LayPackage(kOld, kNew);
        const std::string mark = m_dir.Str() + "held";
        fs::remove(mark);
        setenv("VALKO_MARKETING_HOLD_AT", point, 1);
        setenv("VALKO_MARKETING_HOLD_MARK", mark.c_str(), 1);
        EXPECT_TRUE(Start());
        const bool held = m_run.WaitUntil([&] { return fs::exists(mark); }, std::string("the install held at ") + point,
                                          std::chrono::seconds(120));
        unsetenv("VALKO_MARKETING_HOLD_AT");
        EXPECT_EQ(m_run.Close(SIGKILL), -1);
        if (!held) {
            return Booted::None;
        }
        const std::array<int, 4> before = Scheduled();
        const size_t logStart = Log().size();
        EXPECT_TRUE(Start());
        const Booted booted = BootedContent(logStart);
        // What the package left in the inbox is then installed (or cleared) and the stall's content settles.
        const bool settled = WaitForLog(kFinished, 1, std::chrono::seconds(120));
        installed = settled && Holds(kNew) && !fs::exists(Inbox() + "package.done") &&
                    !fs::exists(Inbox() + "package.installed") && !fs::exists(Inbox() + "Campaigns");
        const bool whole = Holds(kNew) || Holds(kOld);
        if (booted == Booted::None || !installed || !whole) {
            const std::array<int, 4> now = Scheduled();
            std::cout << "run state: scheduled old " << now[0] - before[0] << "/" << now[1] - before[1] << " new "
                      << now[2] - before[2] << "/" << now[3] - before[3] << ", settled " << settled << ", holds new "
                      << Holds(kNew) << " old " << Holds(kOld) << ", inbox done "
                      << fs::exists(Inbox() + "package.done") << " installed "
                      << fs::exists(Inbox() + "package.installed") << " campaigns " << fs::exists(Inbox() + "Campaigns")
                      << std::endl;
            std::error_code error;
            for (const auto& entry : fs::recursive_directory_iterator(Data(), error)) {
                std::cout << "run state: " << entry.path().string().substr(Data().size()) << std::endl;
            }
            std::istringstream lines(Log());
            for (std::string line; std::getline(lines, line);) {
                if (line.find("Marketing") != std::string::npos) {
                    std::cout << "run log: " << line << std::endl;
                }
            }
        }
        EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
        return whole ? booted : Booted::None;
    }
};

TEST_P(MarketingKillTest, TheStallBootsToTheOldOrTheNewContentAndEndsInstalled)
{
    const char* point = GetParam();
    const int runs = RunsPerPoint();
    int booted[3] = {};
    int installed = 0;
    for (int run = 0; run < runs; ++run) {
        bool whole = false;
        const Booted content = RunOnce(point, whole);
        ++booted[static_cast<int>(content)];
        installed += whole ? 1 : 0;
        EXPECT_NE(content, Booted::None) << "run " << run + 1 << " booted to no content";
        EXPECT_TRUE(whole) << "run " << run + 1 << " did not end with the package installed whole";
    }
    std::cout << "kill-table: " << point << " " << runs << " " << booted[0] << " " << booted[1] << " " << booted[2]
              << " " << installed << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Points, MarketingKillTest,
                         ::testing::Values("CheckInbox", "ClearStagingArea", "StagePkgs", "MergeMedia", "SwapInFolders",
                                           "Swapped", "Installed", "ClearInbox", "UnlockInbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

}  // namespace marketing_install_test
