// The marketing manager inside the real headless stall program, against the store simulator: the update
// request of the first link-up, a missing medium asked for on the marketing channel and answered by the
// store, the active campaign in the report sync, and a package sent by the store that the real file
// transfer manager fetches block by block into the inbox.

#include "SampleCampaign.h"
#include "StoreSimulator.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/ShortDesignWaits.h"
#include "data/volm4/FileTransferPackage.h"
#include "utilities/DesignWaits.h"
#include "utilities/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace marketing_program_test {

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::ReadFile;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

class MarketingProgramTest : public ::testing::Test {
protected:
    static constexpr const char* kNoRoom = "No room on the disk for the mktg pkg; transferring it again in ";

    // First: the programs and the service it starts see the short waits.
    testing_support::ShortDesignWaits m_shortWaits;

    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
        LaySampleFiles();
    }

    std::string MarketingFolder() const { return Root() + "/data/stall/marketing/"; }

    // The sample campaign's files and media, outside the campaigns folder (which an install replaces), where the
    // test's campaigns name them: the retail module loads those campaigns as a real one. A campaign it refused
    // would be marked in error and leave the report as soon as it went active.
    void LaySampleFiles()
    {
        const std::string staged = m_dir.Str() + "sample/";
        ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(staged));
        std::filesystem::create_directories(MarketingFolder());
        std::filesystem::rename(staged + "media", MarketingFolder() + "media");
        std::filesystem::rename(staged + "Campaigns/Sample", MarketingFolder() + "campaign-files");
        m_sample = sample_campaign_test::ReadJson(MarketingFolder() + "campaign-files/campaign.json");
        std::filesystem::remove(MarketingFolder() + "campaign-files/campaign.json");
        const std::string themes = MarketingFolder() + "campaign-files/Themes.json";
        const std::string relocated = Relocated(ReadFile(themes), "Campaigns/Sample/", "campaign-files/");
        std::ofstream(themes) << relocated;
    }

    static std::string Relocated(std::string text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        return text;
    }

    std::string Root() const { return m_dir.Str() + "root"; }

    // A small block size makes even a small file take several block requests.
    void WriteConfig(int port, int blockSize = 128)
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                                                "FileTransfer": { "BlockSizeBytes": )" +
                                                std::to_string(blockSize) + " } }");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                                    "StorePort": )" +
                        std::to_string(port) + " } }");
    }

    // The sample campaign under another name, with one more medium (listed with that MD5) and, when given, its own
    // activation time.
    std::string CampaignText(const std::string& name, const std::string& medium,
                             const std::string& md5 = "0cc175b9c0f1b6a831c399e269772661",
                             const std::string& activation = {}) const
    {
        Json::Value root = m_sample;
        root["Header"]["DeploymentID"] = "id-" + name;
        root["Header"]["Name"] = name;
        if (!activation.empty()) {
            root["Header"]["ActivationDate"] = activation;
        }
        Json::Value& files = root["Campaign"]["Files"];
        for (const std::string& key : files.getMemberNames()) {
            files[key] = Relocated(files[key].asString(), "Campaigns/Sample/", "campaign-files/");
        }
        Json::Value entry;
        entry["RelativeFileName"] = medium;
        entry["MD5"] = md5;
        root["Distribution"]["MediaList"].append(entry);
        return root.toStyledString();
    }

    void WriteCampaign(const std::string& name, const std::string& medium,
                       const std::string& md5 = "0cc175b9c0f1b6a831c399e269772661", const std::string& activation = {})
    {
        m_dir.Write("root/data/stall/marketing/Campaigns/" + name + "/campaign.json",
                    CampaignText(name, medium, md5, activation));
    }

    static bool Lists(const Json::Value& names, const std::string& name)
    {
        for (const Json::Value& entry : names) {
            if (entry.asString() == name) {
                return true;
            }
        }
        return false;
    }

    // The block requests the stall sent on the file transfer channel for one remote file.
    static size_t BlockRequests(const StoreSimulator& store, const std::string& remoteName)
    {
        size_t count = 0;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() != "file_transfer" ||
                !Json::Reader().parse(record["channel"].asString(), message)) {
                continue;
            }
            if (message["Type"].asString() == "RQST" && message["For"].asString() == "BLOCK" &&
                message["FileBlock"]["RemoteName"].asString() == remoteName) {
                ++count;
            }
        }
        return count;
    }

    // The marketing part of the first report sync that names this campaign active.
    bool WaitForActiveCampaign(const StoreSimulator& store, const std::string& name, Json::Value& marketing)
    {
        return m_run.WaitUntil(
            [&] {
                for (const Json::Value& record : store.Events("report")) {
                    const Json::Value& sync = record["message"]["SyncInfo"];
                    if (sync.isObject() && sync["Marketing"]["ActiveCampaign"].asString() == name) {
                        marketing = sync["Marketing"];
                        return true;
                    }
                }
                return false;
            },
            "the active campaign in the report sync", std::chrono::seconds(30));
    }

    // The marketing channel messages of the stall of one kind, in order.
    static std::vector<Json::Value> Marketing(const StoreSimulator& store, const std::string& type,
                                              const std::string& what)
    {
        std::vector<Json::Value> found;
        for (const Json::Value& record : store.Events("marketing")) {
            if (record["message"]["Type"].asString() == type && record["message"]["For"].asString() == what) {
                found.push_back(record["message"]);
            }
        }
        return found;
    }

    // A store (m_store, the configuration naming it) holding a package of campaign "promo" and the medium it lists
    // but does not carry; the same folder answers the block requests and the media request. The campaign's text.
    std::string StartStoreWithPackage()
    {
        const std::string campaign = CampaignText("promo", "media/missing.png");
        m_dir.Write("store/pkg/campaign.json", campaign);
        m_dir.Write("store/media/missing.png", "a");
        StoreOptions options;
        options.filesFolder = m_dir.Str() + "store";
        options.marketingMedia = m_dir.Str() + "store";
        m_store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
        EXPECT_GT(m_store->Port(), 0);
        WriteConfig(m_store->Port());
        return campaign;
    }

    // A store (m_store, the configuration naming it) answering media requests with the files of "store-media" and,
    // when a folder is named, block requests with those below it (folders of the test's own); false when it did
    // not start.
    bool StartMediaStore(const std::string& files, int blockSize = 128)
    {
        StoreOptions options;
        options.marketingMedia = m_dir.Str() + "store-media";
        if (!files.empty()) {
            options.filesFolder = m_dir.Str() + files;
        }
        m_store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
        WriteConfig(m_store->Port(), blockSize);
        return m_store->Port() > 0;
    }

    // The store sends its package to the stall.
    void SendPackage(const std::string& campaign)
    {
        Json::Value message;
        message["Type"] = "POST";
        message["For"] = "/mktg/new";
        Json::Value entry;
        entry["LocalFilename"] = "Campaigns/promo/campaign.json";
        entry["RemoteFilename"] = "pkg/campaign.json";
        entry["Size"] = static_cast<Json::Int64>(campaign.size());
        entry["MD5"] = Md5OfFile(m_dir.Str() + "store/pkg/campaign.json");
        entry["Status"] = 0;
        message["Package"]["Entries"].append(entry);
        Json::StreamWriterBuilder compact;
        compact["indentation"] = "";
        m_store->Command("service marketing " + Json::writeString(compact, message));
    }

    // The stall's log folder, as the program sees it when its root is on a small disk of its own.
    std::string LogFolder() const { return m_seenRoot.empty() ? Root() + "/logs/stall" : m_seenRoot + "/logs/stall"; }

    // What follows the start of each line of the stall's log that begins so.
    std::vector<std::string> LinesBeginning(const std::string& start) const
    {
        std::vector<std::string> found;
        for (const testing_support::LogLine& line : testing_support::ParseLog(ReadDayLog(LogFolder()))) {
            if (line.message.rfind(start, 0) == 0) {
                found.push_back(line.message.substr(start.size()));
            }
        }
        return found;
    }

    // What a failure needs to be read: the stall's log and what the store saw on the report channel.
    void TearDown() override
    {
        if (HasFailure()) {
            std::cerr << "---- stall log\n" << ReadDayLog(LogFolder()) << "---- end of stall log\n";
            if (m_store) {
                for (const Json::Value& record : m_store->Events("report")) {
                    std::cerr << "report: " << record["message"].toStyledString();
                }
            }
        }
    }

    TempDir m_dir;
    ProgramRun m_run;
    std::unique_ptr<StoreSimulator> m_store;
    Json::Value m_sample;
    std::string m_seenRoot;
};

TEST_F(MarketingProgramTest, MissingMediumIsAskedForAndTheActiveCampaignReachesTheReportSync)
{
    m_dir.Write("store-media/media/missing.png", "a");
    ASSERT_TRUE(StartMediaStore(""));
    StoreSimulator& store = *m_store;
    WriteCampaign("present", "media/here.png");
    WriteCampaign("waiting", "media/missing.png");
    m_dir.Write("root/data/stall/marketing/media/here.png", "a");
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));

    ASSERT_TRUE(m_run.WaitUntil([&] { return !Marketing(store, "RQST", "/mktg/media").empty(); }, "the media request",
                                std::chrono::seconds(30)));
    EXPECT_EQ(Marketing(store, "RQST", "/mktg/update").size(), 1u);
    const Json::Value request = Marketing(store, "RQST", "/mktg/media")[0];
    ASSERT_EQ(request["Package"]["Entries"].size(), 1u);
    EXPECT_EQ(request["Package"]["Entries"][0]["LocalFilename"].asString(), "media/missing.png");
    EXPECT_EQ(request["Package"]["PkgRequestSource"].asString(), "marketing");

    // The store's answer goes to the file transfer manager with the marketing data folder as destination.
    const std::string log = Root() + "/logs/stall";
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogMessage(ReadDayLog(log), "Beginning transfer of media") > 0; },
                                "the media transfer", std::chrono::seconds(30)));
    EXPECT_GT(CountLogMessage(ReadDayLog(log), "Campaign present added to schedule"), 0);

    Json::Value marketing;
    ASSERT_TRUE(WaitForActiveCampaign(store, "present", marketing));
    EXPECT_TRUE(Lists(marketing["MediaFiles"], "here.png"));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// A store that never answers a media request: the campaign waiting for it fails within the wait for an answer
// (shortened here), the store hears so in its report sync, and the campaign behind it asks in its turn.
TEST_F(MarketingProgramTest, ACampaignWhoseMediaRequestIsNeverAnsweredFailsAndNoLongerHoldsUpTheOneBehind)
{
    // No media folder: the store leaves every media request unanswered.
    m_store = std::make_unique<StoreSimulator>(m_dir.Str());
    ASSERT_GT(m_store->Port(), 0);
    WriteConfig(m_store->Port());
    WriteCampaign("waiting", "media/missing.png");
    WriteCampaign("behind", "media/behind.png", "0cc175b9c0f1b6a831c399e269772661", "2001-01-01 00:00:00.000");
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));

    const auto asked = [&] {
        std::vector<std::string> media;
        for (const Json::Value& request : Marketing(*m_store, "RQST", "/mktg/media")) {
            media.push_back(request["Package"]["Entries"][0]["LocalFilename"].asString());
        }
        return media;
    };
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return asked().size() >= 2; }, "the second media request", std::chrono::seconds(60)));
    EXPECT_EQ(asked(), (std::vector<std::string> { "media/missing.png", "media/behind.png" }));
    const std::string giveUp = "The store did not answer the media request of waiting within ";
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return !LinesBeginning(giveUp).empty(); }, "the Warning", std::chrono::seconds(30)));
    EXPECT_EQ(LinesBeginning(giveUp), (std::vector<std::string> { "12 s" }));
    const bool failedInTheSync = m_run.WaitUntil(
        [&] {
            for (const Json::Value& record : m_store->Events("report")) {
                for (const Json::Value& campaign : record["message"]["SyncInfo"]["Marketing"]["Campaigns"]) {
                    if (campaign["ID"].asString() == "waiting" && campaign["Status"].asString() == "DL_ERROR") {
                        return true;
                    }
                }
            }
            return false;
        },
        "the failed campaign in the report sync", std::chrono::seconds(30));
    EXPECT_TRUE(failedInTheSync);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// A store that leaves a media request unanswered and answers when asked again: on a link that stays up the stall
// asks again once its wait ends (both waits shortened here), fetches the medium and shows the campaign.
TEST_F(MarketingProgramTest, AMediaRequestLeftUnansweredIsAskedAgainOnTheSameLinkAndItsCampaignGoesActive)
{
    // Block requests are answered from the media folder; the test answers the media request itself.
    m_dir.Write("store-media/media/missing.png", "a");
    StoreOptions options;
    options.filesFolder = m_dir.Str() + "store-media";
    m_store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
    ASSERT_GT(m_store->Port(), 0);
    WriteConfig(m_store->Port());
    WriteCampaign("waiting", "media/missing.png");
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));

    ASSERT_TRUE(m_run.WaitUntil([&] { return Marketing(*m_store, "RQST", "/mktg/media").size() >= 2; },
                                "the media asked for again", std::chrono::seconds(60)));
    EXPECT_EQ(LinesBeginning("The store did not answer the media request of waiting within "),
              (std::vector<std::string> { "12 s" }));
    EXPECT_EQ(LinesBeginning("Asking the store again for the media it left unanswered in "),
              (std::vector<std::string> { "12 s" }));
    EXPECT_EQ(m_store->Events("login").size(), 1u) << "asked again on the link it first asked on";

    Json::Value answer = Marketing(*m_store, "RQST", "/mktg/media")[1];
    answer["Type"] = "RESP";
    Json::Value& entry = answer["Package"]["Entries"][0];
    ASSERT_EQ(entry["LocalFilename"].asString(), "media/missing.png");
    entry["RemoteFilename"] = "media/missing.png";
    entry["Size"] = 1;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    m_store->Command("service marketing " + Json::writeString(compact, answer));

    Json::Value marketing;
    ASSERT_TRUE(WaitForActiveCampaign(*m_store, "waiting", marketing));
    EXPECT_TRUE(Lists(marketing["MediaFiles"], "missing.png"));
    EXPECT_EQ(ReadFile(MarketingFolder() + "media/missing.png"), "a");
    EXPECT_EQ(m_store->Events("login").size(), 1u);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// A medium left empty on the disk (written just before a power cut) is not taken as present: the stall asks the
// store for it, the file transfer manager fetches it whole, and its campaign goes active.
TEST_F(MarketingProgramTest, AMediumLeftEmptyIsFetchedAgainFromTheStore)
{
    m_dir.Write("store-media/media/here.png", "a");
    ASSERT_TRUE(StartMediaStore("store-media"));
    StoreSimulator& store = *m_store;
    WriteCampaign("present", "media/here.png");
    m_dir.Write("root/data/stall/marketing/media/here.png", "");
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));

    Json::Value marketing;
    ASSERT_TRUE(WaitForActiveCampaign(store, "present", marketing));
    const std::vector<Json::Value> requests = Marketing(store, "RQST", "/mktg/media");
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0]["Package"]["Entries"].size(), 1u);
    EXPECT_EQ(requests[0]["Package"]["Entries"][0]["LocalFilename"].asString(), "media/here.png");
    EXPECT_EQ(ReadFile(MarketingFolder() + "media/here.png"), "a");
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

TEST_F(MarketingProgramTest, PackageFromTheStoreIsFetchedByBlocksInstalledAndGoesActive)
{
    const std::string campaign = StartStoreWithPackage();
    StoreSimulator& store = *m_store;
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Marketing(store, "RQST", "/mktg/update").empty(); }, "the update request",
                                std::chrono::seconds(30)));
    SendPackage(campaign);

    const std::string log = Root() + "/logs/stall";
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return CountLogMessage(ReadDayLog(log), "Campaign promo added to schedule") > 0; },
                        "the installed campaign", std::chrono::seconds(30)));
    EXPECT_EQ(ReadFile(Root() + "/data/stall/marketing/Campaigns/promo/campaign.json"), campaign);
    // The file came in several block requests for the name the package gave.
    EXPECT_GT(BlockRequests(store, "pkg/campaign.json"), 1u);

    ASSERT_TRUE(m_run.WaitUntil([&] { return !Marketing(store, "RQST", "/mktg/media").empty(); }, "the media request",
                                std::chrono::seconds(30)));
    Json::Value marketing;
    ASSERT_TRUE(WaitForActiveCampaign(store, "promo", marketing));
    EXPECT_EQ(ReadFile(Root() + "/data/stall/marketing/media/missing.png"), "a");
    EXPECT_GT(BlockRequests(store, "media/missing.png"), 0u);
    EXPECT_TRUE(Lists(marketing["MediaFiles"], "missing.png"));
    // The inbox is left empty once the package is in.
    EXPECT_FALSE(std::filesystem::exists(Root() + "/inbox/stall/marketing/package.done"));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// The file transfer keeps 256 MiB of its disk free: an inbox disk of 300 MiB holding 100 MiB has no room for any
// package. The package is transferred again after a growing wait, not dropped, and installed once there is room.
TEST_F(MarketingProgramTest, APackageTheInboxHasNoRoomForIsTransferredAgainAndInstalledOnceThereIsRoom)
{
    const std::string campaign = StartStoreWithPackage();
    StoreSimulator& store = *m_store;
    ASSERT_TRUE(m_run.StartOnSmallDisk(m_dir.Str() + "prog/stall", Root() + "/inbox", "300m", m_dir.Str() + "out.txt"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Marketing(store, "RQST", "/mktg/update").empty(); }, "the update request",
                                std::chrono::seconds(30)));
    const std::string filler = "/proc/" + std::to_string(m_run.Pid()) + "/root" + Root() + "/inbox/filler.bin";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string mebibyte(1 << 20, 'f');
        for (int i = 0; i < 100 && out; ++i) {
            out << mebibyte;
        }
        ASSERT_TRUE(out.flush()) << filler;
    }
    SendPackage(campaign);

    const std::string log = Root() + "/logs/stall";
    const auto refusals = [&] {
        const std::string text = ReadDayLog(log);
        int count = 0;
        for (size_t at = text.find(kNoRoom); at != std::string::npos; at = text.find(kNoRoom, at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return refusals() >= 2; }, "the package refused twice for want of room",
                                std::chrono::seconds(30)));
    std::filesystem::remove(filler);
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return CountLogMessage(ReadDayLog(log), "Campaign promo added to schedule") > 0; },
                        "the installed campaign", std::chrono::seconds(60)));
    EXPECT_EQ(ReadFile(Root() + "/data/stall/marketing/Campaigns/promo/campaign.json"), campaign);
    const std::string text = ReadDayLog(log);
    EXPECT_EQ(CountLogMessage(text, "At least one file does not exist, so aborting package transfer"), 0);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// Campaign a's medium is served with one byte changed, so that it fails its MD5; campaign b's is larger than the
// root's small disk can take. Only b's is asked for again when each wait for room ends, and the wait grows; a's
// waits for the next link up. With VALKO_MEDIA_ROOM_SECONDS set it runs that long on the design's own waits
// (b's medium of 320 MiB, a's of 192 KiB) and prints what it counted.
TEST_F(MarketingProgramTest, OnlyTheMediumRefusedForWantOfRoomIsAskedForAgainAndItsWaitGrows)
{
    const char* measure = std::getenv("VALKO_MEDIA_ROOM_SECONDS");
    const int measureSeconds = measure ? std::atoi(measure) : 0;
    if (measureSeconds > 0) {
        setenv("VALKO_WAIT_PERCENT", "100", 1);
        SetDesignWaitPercent(100);
    }
    const std::string good(measureSeconds > 0 ? 192 << 10 : 2048, 'g');
    std::string served = good;
    served[served.size() / 2] = 'x';
    m_dir.Write("store-media/media/a.bin", good);
    m_dir.Write("store-files/media/a.bin", served);
    // Only its size counts: the disk has no room for it beside the transfer's free-space margin.
    std::filesystem::resize_file(m_dir.Write("store-media/media/b.bin", ""), (measureSeconds > 0 ? 320 : 64) << 20);
    ASSERT_TRUE(StartMediaStore("store-files", 65536));
    const StoreSimulator& store = *m_store;
    WriteCampaign("a", "media/a.bin");
    WriteCampaign("b", "media/b.bin");
    ASSERT_TRUE(
        m_run.StartOnSmallDiskWithItsFiles(m_dir.Str() + "prog/stall", Root(), "300m", m_dir.Str() + "out.txt"));
    m_seenRoot = "/proc/" + std::to_string(m_run.Pid()) + "/root" + Root();

    const auto waits = [&] {
        std::vector<int> found;
        for (const std::string& rest : LinesBeginning("No room on the disk for media; looking for them again in ")) {
            found.push_back(std::atoi(rest.c_str()));
        }
        return found;
    };
    const auto downloadsOfA = [&] { return LinesBeginning("File media/a.bin was corrupted during download").size(); };
    const auto asked = [&](const std::string& medium) {
        int count = 0;
        for (const Json::Value& request : Marketing(store, "RQST", "/mktg/media")) {
            count += request["Package"]["Entries"][0]["LocalFilename"].asString() == medium ? 1 : 0;
        }
        return count;
    };
    if (measureSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(measureSeconds));
        std::cout << "media-room: over " << measureSeconds << " s a's medium asked for " << asked("media/a.bin")
                  << " times, downloaded " << downloadsOfA() << " times; b's asked for " << asked("media/b.bin")
                  << " times; the waits for room:";
        for (const int wait : waits()) {
            std::cout << " " << wait;
        }
        std::cout << std::endl;
        ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
        return;
    }
    ASSERT_TRUE(m_run.WaitUntil([&] { return waits().size() >= 3 && asked("media/b.bin") >= 4; },
                                "b's medium refused three times and asked for again", std::chrono::seconds(60)));
    const int first = static_cast<int>(NoRoomRetrySeconds(0));
    const std::vector<int> logged = waits();
    EXPECT_EQ(std::vector<int>(logged.begin(), logged.begin() + 3), (std::vector<int> { first, 2 * first, 4 * first }));
    EXPECT_EQ(asked("media/a.bin"), 1);
    EXPECT_GT(downloadsOfA(), 0u);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// The link drops while campaign "late"'s medium is on its way and comes back: the file transfer manager goes on
// with that transfer. Campaign "early", earlier in the list, failed its download before (the store lists its
// medium but cannot serve it) and checks its media again; it asks for them only once late's transfer has ended,
// so each campaign takes its own result: late goes active with its medium, early back to its download error.
TEST_F(MarketingProgramTest, ACampaignRetriedWhenTheLinkComesBackWaitsForTheMediaOnTheirWay)
{
    const std::string late(4096, 'l');
    m_dir.Write("store-media/media/early.bin", "early");
    m_dir.Write("store-media/media/late.bin", late);
    m_dir.Write("store-files/media/late.bin", late);
    ASSERT_TRUE(StartMediaStore("store-files"));
    StoreSimulator& store = *m_store;
    WriteCampaign("early", "media/early.bin", Md5OfFile(m_dir.Str() + "store-media/media/early.bin"),
                  "2000-01-01 00:00:00.000");
    WriteCampaign("late", "media/late.bin", Md5OfFile(m_dir.Str() + "store-media/media/late.bin"),
                  "2000-01-02 00:00:00.000");
    // Early's one block answer (the store has no such file) goes; late's first eight, all it asks for at once, are
    // lost: its transfer stands still until the link drops.
    store.Command("block pass");
    for (int i = 0; i < 8; ++i) {
        store.Command("block lose");
    }
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    ASSERT_TRUE(store.WaitForEvents("block-lost", 8));
    const std::string log = Root() + "/logs/stall";
    ASSERT_TRUE(store.DropUntil([&] {
        // And the first eight it asks for again once back, so that its transfer still runs a while.
        for (int i = 0; i < 8; ++i) {
            store.Command("block lose");
        }
        const bool offline = m_run.WaitUntil([&] { return !LinesBeginning("Stall is now offline...").empty(); },
                                             "the marketing manager offline", std::chrono::seconds(30));
        EXPECT_EQ(BlockRequests(store, "media/late.bin"), 8u) << "late's transfer was asked again before the drop";
        return offline;
    }));

    // Three transfers end: early's, late's, early's again.
    const auto statuses = [&] {
        std::map<std::string, std::string> found;
        const auto reports = store.Events("report");
        for (auto record = reports.rbegin(); record != reports.rend() && found.empty(); ++record) {
            for (const Json::Value& campaign : (*record)["message"]["SyncInfo"]["Marketing"]["Campaigns"]) {
                found[campaign["ID"].asString()] = campaign["Status"].asString();
            }
        }
        return found;
    };
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const auto found = statuses();
            return CountLogMessage(ReadDayLog(log), "Media transfer finished") >= 3 && found.size() == 2 &&
                   found.count("early") && found.count("late") &&
                   (found.at("early") == "ACTIVE" || found.at("early") == "DL_ERROR") &&
                   (found.at("late") == "ACTIVE" || found.at("late") == "DL_ERROR");
        },
        "both campaigns' transfers ended", std::chrono::seconds(60)));
    const auto found = statuses();
    EXPECT_EQ(found.at("late"), "ACTIVE");
    EXPECT_EQ(found.at("early"), "DL_ERROR");
    EXPECT_EQ(ReadFile(MarketingFolder() + "media/late.bin"), late);
    EXPECT_FALSE(std::filesystem::exists(MarketingFolder() + "media/early.bin"));
    EXPECT_EQ(CountLogMessage(ReadDayLog(log), "Media transfer request received when already transferring media"), 0)
        << "a transfer asked for while another's ran";
    Json::Value marketing;
    ASSERT_TRUE(WaitForActiveCampaign(store, "late", marketing));
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const auto given = LinesBeginning("Received new marketing paths (Campaign: ");
            return !given.empty() && given.back().find("Campaigns/late/campaign.json") != std::string::npos;
        },
        "the retail module given late's campaign", std::chrono::seconds(30)));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

// The MarketingPackageTransfer rows the store received, as "type:success" ("type:-" when not finished).
std::vector<std::string> MarketingTransferRows(const StoreSimulator& store)
{
    std::vector<std::string> rows;
    for (const Json::Value& row : store.ReportedRows()) {
        if (row["StreamType"].asString() != "MarketingPackageTransfer") {
            continue;
        }
        Json::Value start;
        Json::Value end;
        Json::Reader().parse(row["StartPayload"].asString(), start);
        Json::Reader().parse(row["EndPayload"].asString(), end);
        rows.push_back(start["Type"].asString() + ":" +
                       (end["Finished"].asBool() ? (end["Success"].asBool() ? "true" : "false") : "-"));
    }
    return rows;
}

// A marketing package whose file the store cannot serve as listed: the file transfer manager tries it four times in
// each transfer. The stall transfers it again after a wait that grows, gives it up after its rounds with one Error
// until the next link-up or a new package, and meanwhile fetches the medium the store answered while it ran. A good
// package sent after it is installed. With VALKO_MKTG_FAIL_SECONDS set it runs that long on the design's own waits
// and prints what it counted.
struct PackageFault {
    const char* name;
    // What the package says of its file that the file does not hold.
    bool wrongMd5;
    int sizeAdded;
};

class FailingPackageProgramTest : public MarketingProgramTest, public ::testing::WithParamInterface<PackageFault> {
protected:
    static constexpr const char* kRemote = "pkg/campaign.json";
    static constexpr const char* kGivenUp = "Giving up the mktg pkg after 3 failed transfers in a row";
    static constexpr const char* kAgainIn =
        "Marketing package failed, but no FILE_DOES_NOT_EXIST errors, so restarting transfer in ";

    // The transfers of the package's file: its block requests from the start of the file.
    static size_t Tries(const StoreSimulator& store)
    {
        size_t count = 0;
        for (const Json::Value& record : store.Events("received")) {
            Json::Value message;
            if (record["service"]["ServiceId"].asString() == "file_transfer" &&
                Json::Reader().parse(record["channel"].asString(), message) && message["Type"].asString() == "RQST" &&
                message["For"].asString() == "BLOCK" && message["FileBlock"]["RemoteName"].asString() == kRemote &&
                message["FileBlock"]["OffsetBytes"].asInt() == 0) {
                ++count;
            }
        }
        return count;
    }

    // The package's campaign as the store sends it, the fault applied to what it says of the file.
    void SendPackageOf(const std::string& campaign, const PackageFault& fault)
    {
        Json::Value message;
        message["Type"] = "POST";
        message["For"] = "/mktg/new";
        Json::Value entry;
        entry["LocalFilename"] = "Campaigns/promo/campaign.json";
        entry["RemoteFilename"] = kRemote;
        entry["Size"] = static_cast<Json::Int64>(campaign.size()) + fault.sizeAdded;
        entry["MD5"] = fault.wrongMd5 ? std::string(32, '0') : Md5OfFile(m_dir.Str() + "store/" + kRemote);
        entry["Status"] = 0;
        message["Package"]["Entries"].append(entry);
        Json::StreamWriterBuilder compact;
        compact["indentation"] = "";
        m_store->Command("service marketing " + Json::writeString(compact, message));
    }

    // The store's answer to the stall's first media request, naming its file on the store.
    void AnswerMediaRequest()
    {
        Json::Value answer = Marketing(*m_store, "RQST", "/mktg/media").at(0);
        answer["Type"] = "RESP";
        Json::Value& entry = answer["Package"]["Entries"][0];
        entry["RemoteFilename"] = entry["LocalFilename"];
        entry["Size"] = 1;
        Json::StreamWriterBuilder compact;
        compact["indentation"] = "";
        m_store->Command("service marketing " + Json::writeString(compact, answer));
    }

    // The MarketingPackageTransfer rows the stall uploaded, as "type:success" ("type:-" for one not finished).
    std::vector<std::string> TransferRows() const { return MarketingTransferRows(*m_store); }

    // Where the first line so beginning stands in the stall's log; -1 when there is none.
    int LineIndex(const std::string& start) const
    {
        int index = 0;
        for (const testing_support::LogLine& line : testing_support::ParseLog(ReadDayLog(LogFolder()))) {
            if (line.message.rfind(start, 0) == 0) {
                return index;
            }
            ++index;
        }
        return -1;
    }

    void Measure(int seconds, const std::string& campaign, const PackageFault& fault)
    {
        SendPackageOf(campaign, fault);
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return Tries(*m_store) > 0; }, "the first transfer", std::chrono::seconds(30)));
        AnswerMediaRequest();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        int ok = 0;
        int failed = 0;
        int mediaOk = 0;
        int mediaFailed = 0;
        for (const std::string& row : TransferRows()) {
            ok += row == "0:true";
            failed += row == "0:false";
            mediaOk += row == "1:true";
            mediaFailed += row == "1:false";
        }
        std::cout << "mktg-fail " << fault.name << ": over " << seconds << " s " << Tries(*m_store)
                  << " transfers of the file, " << LinesBeginning("Marketing package failed, but no").size()
                  << " restarts, " << LinesBeginning(kGivenUp).size() << " give-ups; store told package " << ok
                  << " ok / " << failed << " failed, media " << mediaOk << " ok / " << mediaFailed
                  << " failed; the medium answered during it fetched "
                  << (ReadFile(MarketingFolder() + "media/missing.png") == "a" ? "yes" : "no") << std::endl;
    }
};

TEST_P(FailingPackageProgramTest, IsGivenUpAfterGrowingWaitsAndTheMediumAnsweredMeanwhileAndAGoodPackageFollow)
{
    const PackageFault& fault = GetParam();
    const char* measure = std::getenv("VALKO_MKTG_FAIL_SECONDS");
    const int measureSeconds = measure ? std::atoi(measure) : 0;
    if (measureSeconds > 0) {
        setenv("VALKO_WAIT_PERCENT", "100", 1);
        SetDesignWaitPercent(100);
    }
    const std::string campaign = CampaignText("promo", "media/missing.png");
    m_dir.Write(std::string("store/") + kRemote, campaign);
    m_dir.Write("store/media/missing.png", "a");
    StoreOptions options;
    options.filesFolder = m_dir.Str() + "store";
    options.reportTraces = 100;
    m_store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
    ASSERT_GT(m_store->Port(), 0);
    WriteConfig(m_store->Port(), 1024);
    WriteCampaign("waiting", "media/missing.png");
    StoreSimulator& store = *m_store;
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Marketing(store, "RQST", "/mktg/media").empty(); }, "the media request",
                                std::chrono::seconds(30)));
    if (measureSeconds > 0) {
        Measure(measureSeconds, campaign, fault);
        ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
        return;
    }

    // The store answers the media request while the package's first transfer runs.
    SendPackageOf(campaign, fault);
    ASSERT_TRUE(m_run.WaitUntil([&] { return Tries(store) > 0; }, "the first transfer", std::chrono::seconds(30)));
    AnswerMediaRequest();
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return !LinesBeginning("Campaign waiting went from NEEDS_PKG to DOWNLOADING").empty(); },
                        "the media answer taken", std::chrono::seconds(30)));

    // Three transfers of four tries, the waits between them growing; each round's first try comes after its wait.
    // Both ends of a gap are seen at the store: the log's writer may lag behind the stall by seconds.
    std::vector<std::chrono::steady_clock::time_point> lastTries;
    std::vector<std::chrono::steady_clock::time_point> roundStarts { std::chrono::steady_clock::now() };
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const size_t tries = Tries(store);
            if (tries >= 4 * (lastTries.size() + 1)) {
                lastTries.push_back(std::chrono::steady_clock::now());
            }
            if (tries > 4 * roundStarts.size()) {
                roundStarts.push_back(std::chrono::steady_clock::now());
            }
            return !LinesBeginning(kGivenUp).empty();
        },
        "the package given up", std::chrono::seconds(150)));
    EXPECT_EQ(Tries(store), 12u);
    EXPECT_EQ(LinesBeginning(kAgainIn), (std::vector<std::string> { "6 s", "12 s" }));
    ASSERT_GE(lastTries.size(), 2u);
    ASSERT_EQ(roundStarts.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        // A whole-second timer may end up to a second early, and the test looks at the store between its own
        // waits: the gap seen may be that much short of the wait, never more.
        EXPECT_GE(roundStarts[i + 1] - lastTries[i], std::chrono::seconds(6 * (1 << i) - 3)) << i;
    }
    const std::vector<std::string> givenUp = LinesBeginning(kGivenUp);
    ASSERT_EQ(givenUp.size(), 1u);
    EXPECT_NE(givenUp[0].find("Campaigns/promo/campaign.json ("), std::string::npos) << givenUp[0];

    // The medium answered while the package ran is fetched once it is given up.
    Json::Value marketing;
    ASSERT_TRUE(WaitForActiveCampaign(store, "waiting", marketing));
    EXPECT_EQ(ReadFile(MarketingFolder() + "media/missing.png"), "a");
    // The store can see the campaign active before the log's writer has caught up with the line.
    ASSERT_TRUE(m_run.WaitUntil([&] { return LineIndex("Beginning transfer of media") >= 0; },
                                "the media transfer logged", std::chrono::seconds(30)));
    EXPECT_GT(LineIndex("Beginning transfer of media"), LineIndex(kGivenUp));
    EXPECT_EQ(LinesBeginning("Ignoring media download request").size(), 0u);
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const auto rows = TransferRows();
            return std::count(rows.begin(), rows.end(), "0:false") == 3 &&
                   std::count(rows.begin(), rows.end(), "1:true") == 1;
        },
        "the three failed transfers and the medium's in the report", std::chrono::seconds(30)));
    EXPECT_EQ(Tries(store), 12u) << "transferred again before the link came back";

    // A link-up brings it back for another round of transfers.
    ASSERT_TRUE(store.DropUntil([&] {
        return m_run.WaitUntil([&] { return !LinesBeginning("Stall is now offline...").empty(); },
                               "the marketing manager offline", std::chrono::seconds(30));
    }));
    ASSERT_TRUE(m_run.WaitUntil([&] { return Tries(store) > 12; }, "the package transferred again at the link-up",
                                std::chrono::seconds(60)));

    // A good package takes its place and is installed.
    SendPackageOf(campaign, { "good", false, 0 });
    ASSERT_TRUE(m_run.WaitUntil([&] { return !LinesBeginning("Campaign promo added to schedule").empty(); },
                                "the good package installed", std::chrono::seconds(60)));
    EXPECT_EQ(ReadFile(MarketingFolder() + "Campaigns/promo/campaign.json"), campaign);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingPackageProgramTest,
                         ::testing::Values(PackageFault { "Md5NeverMatches", true, 0 },
                                           PackageFault { "SizePastTheFile", false, 1000 }),
                         [](const auto& info) { return std::string(info.param.name); });

// A medium whose every transfer fails its MD5: its campaign fails, and the store's row of that media transfer says
// it failed.
TEST_F(MarketingProgramTest, AFailedMediumIsReportedToTheStoreAsFailed)
{
    m_dir.Write("store-media/media/a.bin", "good");
    m_dir.Write("store-files/media/a.bin", "gooD");
    StoreOptions options;
    options.marketingMedia = m_dir.Str() + "store-media";
    options.filesFolder = m_dir.Str() + "store-files";
    options.reportTraces = 100;
    m_store = std::make_unique<StoreSimulator>(m_dir.Str(), options);
    ASSERT_GT(m_store->Port(), 0);
    WriteConfig(m_store->Port());
    WriteCampaign("a", "media/a.bin", Md5OfFile(m_dir.Str() + "store-media/media/a.bin"));
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));

    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return !LinesBeginning("Campaign a went from DOWNLOADING to ERROR (download failed)").empty(); },
        "the campaign failed", std::chrono::seconds(60)));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !MarketingTransferRows(*m_store).empty(); },
                                "the media transfer in the report", std::chrono::seconds(30)));
    EXPECT_EQ(MarketingTransferRows(*m_store), (std::vector<std::string> { "1:false" }));
    EXPECT_FALSE(std::filesystem::exists(MarketingFolder() + "media/a.bin"));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
}

}  // namespace

}  // namespace marketing_program_test
