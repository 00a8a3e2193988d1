#pragma once

// The real headless stall installing a marketing package left complete in its inbox, with no store: the old
// content installed in the data folder, the new one in the inbox, and what the stall keeps read from the disk.

#include "support/LoopbackPort.h"
#include "support/ProgramRun.h"
#include "support/ShortDesignWaits.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "utilities/Md5.h"

#include <json/json.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace marketing_install_test {

using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] inline const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

constexpr const char* kFinished = "(Run UnlockInbox) Deleted lock file.  Finished processing new pkg from inbox.";

// One content set: a campaign and a catalog of the same name and the media both list.
struct ContentSet {
    std::string name;
    std::vector<std::pair<std::string, std::string>> media;  // name below "media/" -> content
};

// The content installed before the package.
inline const ContentSet kOld { "old", { { "old.png", "the old picture" } } };

class MarketingInstallTest : public ::testing::Test {
protected:
    // First: the programs it starts wait the shortest time the design allows, the retry of a failed step too.
    testing_support::ShortDesignWaits m_shortWaits;

    void SetUp() override
    {
        setenv("VALKO_WAIT_PERCENT", "0", 1);
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        std::filesystem::create_directories(Root());
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1 } })");
        m_setup = R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1",
                                  "NetworkType": "Wired", "StorePort": )" +
                  std::to_string(testing_support::FreeLoopbackPort()) + " } }";
        WriteSetup();
    }

    // The stall's set-up, so that it boots to its marketing and not to the set-up wizard.
    void WriteSetup() const { m_dir.Write("root/conf/stall/setup-config.json", m_setup); }

    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "---- stall log\n" << testing_support::LastLines(Log(), 80) << "---- end of stall log\n";
            std::cerr << "---- stall output\n"
                      << testing_support::LastLines(ReadFile(m_dir.Str() + "out.txt"), 40) << "---- end of output\n";
        }
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Data() const { return Root() + "/data/stall/marketing/"; }
    std::string Inbox() const { return Root() + "/inbox/stall/marketing/"; }
    std::string Log() const { return ReadDayLog(Root() + "/logs/stall"); }
    int Count(const std::string& message) const { return CountLogMessage(Log(), message); }

    // The set's campaign and catalog under folder, listing its media with their MD5s, and the media themselves.
    static void WriteSet(const std::string& folder, const ContentSet& set)
    {
        Json::Value list(Json::arrayValue);
        for (const auto& [name, content] : set.media) {
            Json::Value item;
            item["RelativeFileName"] = "media/" + name;
            CMD5 md5;
            md5.Update(content.data(), static_cast<unsigned>(content.size()));
            item["MD5"] = md5.Finalize().HexDigest();
            list.append(item);
            WriteFile(folder + "media/" + name, content);
        }
        Json::Value campaign;
        campaign["Header"]["DeploymentID"] = "id-" + set.name;
        campaign["Header"]["ActivationDate"] = "2000-01-01 00:00:00.000";
        campaign["Header"]["EndDate"] = "2999-01-01 00:00:00.000";
        campaign["Campaign"]["Version"] = "5.6";
        campaign["Distribution"]["MediaList"] = list;
        WriteFile(folder + "Campaigns/" + set.name + "/campaign.json", campaign.toStyledString());
        Json::Value catalog;
        catalog["Header"]["DeploymentID"] = "cat-" + set.name;
        catalog["Header"]["ActivationDate"] = "2000-01-01 00:00:00.000";
        catalog["Distribution"]["MediaList"] = list;
        WriteFile(folder + "ProductCatalogs/" + set.name + "/productcatalog.json", catalog.toStyledString());
    }

    static void WriteFile(const std::string& path, const std::string& content)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // The old set installed, the new one complete in the inbox.
    void LayPackage(const ContentSet& installed, const ContentSet& package) const
    {
        WriteSet(Data(), installed);
        WriteSet(Inbox(), package);
        WriteFile(Inbox() + "package.done", "");
    }

    // The whole set is installed: its campaign and catalog are the only ones, and each of its media is whole.
    bool Holds(const ContentSet& set) const
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const auto only = [&](const std::string& folder, const std::string& file) {
            size_t entries = 0;
            for (const auto& entry : fs::directory_iterator(Data() + folder, ec)) {
                entries += entry.path().filename().string()[0] == '.' ? 0 : 1;
            }
            return entries == 1 && fs::exists(Data() + folder + "/" + set.name + "/" + file);
        };
        if (!only("Campaigns", "campaign.json") || !only("ProductCatalogs", "productcatalog.json")) {
            return false;
        }
        for (const auto& [name, content] : set.media) {
            if (ReadFile(Data() + "media/" + name) != content) {
                return false;
            }
        }
        return true;
    }

    bool Start() { return m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"); }

    bool WaitForLog(const std::string& message, int count = 1, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        return m_run.WaitUntil([&] { return Count(message) >= count; }, "\"" + message + "\" in the log", timeout);
    }

    // Runs body on a small disk at folder, seen only by a child process (support/SmallDisk.h).
    void WithSmallDisk(const std::string& folder, const std::string& size, const std::function<void()>& body)
    {
        testing_support::RunOnSmallDisk(folder, size, [&] {
            WriteSetup();
            body();
            if (m_run.Pid() > 0 && !m_run.HasEnded()) {
                m_run.Close(SIGKILL);
            }
            if (::testing::Test::HasFailure()) {
                // The log may lie on the small disk, gone with this child.
                std::cerr << "---- stall log\n" << testing_support::LastLines(Log(), 80) << "---- end of stall log\n";
            }
        });
    }

    // Bytes free on the file system of path.
    static uintmax_t FreeBytes(const std::string& path) { return std::filesystem::space(path).available; }

    TempDir m_dir;
    ProgramRun m_run;
    std::string m_setup;
};

// Content that takes room: the same bytes for a given seed, never all alike.
inline std::string Filler(size_t size, char seed)
{
    std::string text(size, seed);
    for (size_t i = 0; i < size; i += 4096) {
        text[i] = static_cast<char>(seed + i / 4096);
    }
    return text;
}

}  // namespace marketing_install_test
