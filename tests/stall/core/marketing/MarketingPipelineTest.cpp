#include "MarketingManagerFixture.h"

#include "stall/core/marketing/MarketingFiles.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The file transfer manager's status of a file that failed its MD5.
constexpr int32_t kStatusMd5Failed = 4;

std::unique_ptr<CFileTransferPackage> PackageOf(const std::vector<std::string>& names)
{
    auto package = std::make_unique<CFileTransferPackage>();
    for (const std::string& name : names) {
        package->AddEntry(name, "remote/" + name, 1, "", 0);
    }
    return package;
}

}  // namespace

class MarketingPipelineTest : public MarketingManagerFixture {
protected:
    // Online, with the store's package on its way to the file transfer manager.
    std::unique_ptr<CFileTransferPackage> AnnounceOnline(const std::vector<std::string>& names)
    {
        Boot();
        GoOnline();
        Take(m_channelOut);
        FromStore("DATA", "/mktg/new", PackageOf(names));
        Step(2);
        return TakeTransferRequest();
    }
    // The transfer ends with every file received; the next steps mark the inbox complete.
    void FinishTransfer(std::unique_ptr<CFileTransferPackage> package)
    {
        for (int i = 0; i < package->GetEntryCount(); ++i) {
            package->SetEntryStatus(i, 3);
        }
        TransferEnds(std::move(package));
        Step(3);
    }
    // One inbox check after the poll time, then the steps of the whole install.
    void Install()
    {
        PassInboxPoll();
        for (int i = 0; i < 20 && !m_log.Has("Finished processing new pkg from inbox."); ++i) {
            Step();
        }
        Step();
    }
    // The store answers at once each media request the manager sent; how many there were.
    size_t StoreAnswersMediaRequests()
    {
        size_t answered = 0;
        for (const auto& request : Take(m_channelOut)) {
            const auto* asked = request->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First);
            if (asked && asked->GetFor() == "/mktg/media" && asked->GetPackage()) {
                FromStore("RESP", "/mktg/media", asked->GetPackage()->Clone());
                ++answered;
            }
        }
        return answered;
    }
    // A campaign's media request and the store's answer: the transfer the manager then starts.
    std::unique_ptr<CFileTransferPackage> MediaTransferStarts(const std::string& medium)
    {
        Step();
        EXPECT_EQ(StoreAnswersMediaRequests(), 1u) << medium;
        Step(2);
        auto media = TakeTransferRequest();
        if (!media || media->GetEntryCount() == 0 || media->GetEntry(0)->localFilename != medium) {
            ADD_FAILURE() << "no media transfer for " << medium;
            return nullptr;
        }
        return media;
    }
    int Occurrences(const std::string& part)
    {
        const std::string text = m_log.Text();
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }
    void MediaTransferEnds(std::unique_ptr<CFileTransferPackage> media, int32_t status)
    {
        ASSERT_TRUE(media);
        media->SetEntryStatus(0, status);
        TransferEnds(std::move(media));
        Step(2);
    }

    // Campaigns or catalogs, and the statuses of a failed download, of an entry checking its media again after a
    // link up and of one whose media are complete.
    struct Entries {
        bool catalogs;
        int32_t failed;
        int32_t checking;
        int32_t done;
    };
    void RetryOnLinkUpWhileAnothersMediaAreOnTheirWay(const Entries& kind);
};

TEST_F(MarketingPipelineTest, PackageIsTransferredIntoTheInboxAndMarkedComplete)
{
    auto package = AnnounceOnline({ "Campaigns/c1/campaign.json" });
    ASSERT_TRUE(package);
    EXPECT_EQ(package->GetDestinationFolder(), Inbox());
    EXPECT_EQ(package->GetPkgRequestSource(), "marketing");
    EXPECT_EQ(package->GetPkgPersistence(), 2);
    EXPECT_FALSE(fs::exists(Inbox() + "package.done"));
    FinishTransfer(std::move(package));
    EXPECT_TRUE(fs::exists(Inbox() + "package.done"));
}

TEST_F(MarketingPipelineTest, EmptyPackageIsDropped)
{
    EXPECT_FALSE(AnnounceOnline({}));
    EXPECT_TRUE(m_log.Has("Empty mktg pkg, aborting transfer"));
}

TEST_F(MarketingPipelineTest, PartlyFailedTransferIsRestartedWithTheFailedFilesOnly)
{
    auto package = AnnounceOnline({ "a", "b", "c" });
    ASSERT_TRUE(package);
    package->SetEntryStatus(0, 3);
    package->SetEntryStatus(1, 4);
    package->SetEntryStatus(2, 3);
    TransferEnds(std::move(package));
    Step(2);
    EXPECT_FALSE(TakeTransferRequest()) << "sent again at once";
    s_clock += 60;
    Step();
    auto again = TakeTransferRequest();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->GetEntryCount(), 1);
    EXPECT_EQ(again->GetEntry(0)->localFilename, "b");
    EXPECT_EQ(again->GetEntry(0)->status, 0);
    EXPECT_FALSE(fs::exists(Inbox() + "package.done"));
}

TEST_F(MarketingPipelineTest, FileMissingOnTheServerAbandonsThePackageAndEmptiesTheInbox)
{
    m_dir.Write(Relative(Inbox()) + "Campaigns/c1/campaign.json", "{}");
    m_dir.Write(Relative(Inbox()) + "media/a.png", "a");
    auto package = AnnounceOnline({ "Campaigns/c1/campaign.json", "media/a.png", "media/b.png" });
    ASSERT_TRUE(package);
    package->SetEntryStatus(0, 3);
    package->SetEntryStatus(1, 7);
    package->SetEntryStatus(2, 4);
    TransferEnds(std::move(package));
    Step(3);
    EXPECT_TRUE(m_log.Has("At least one file does not exist, so aborting package transfer"));
    EXPECT_TRUE(m_log.Has("Successfully cleared failed marketing package from inbox, returning to idle"));
    EXPECT_FALSE(TakeTransferRequest());
    EXPECT_FALSE(fs::exists(Inbox() + "Campaigns"));
    EXPECT_FALSE(fs::exists(Inbox() + "media"));
    EXPECT_FALSE(fs::exists(Inbox() + "package.done"));
}

// A transfer refused for want of room is neither dropped nor sent again at once: its failed files go again after
// a wait that grows with each refusal, and a newer package during the wait takes its place and its inbox.
TEST_F(MarketingPipelineTest, ATransferRefusedForWantOfRoomIsSentAgainAfterAGrowingWait)
{
    const int32_t noRoom = CFileTransferPackage::kStatusNoRoom;
    m_dir.Write(Relative(Inbox()) + "Campaigns/c1/campaign.json", "{}");
    auto package = AnnounceOnline({ "Campaigns/c1/campaign.json", "media/a.png" });
    ASSERT_TRUE(package);
    for (const int64_t wait : { 15, 30 }) {
        SCOPED_TRACE(wait);
        package->SetEntryStatus(0, 3);
        package->SetEntryStatus(package->GetEntryCount() - 1, noRoom);
        TransferEnds(std::move(package));
        Step(3);
        EXPECT_FALSE(m_log.Has("aborting package transfer"));
        EXPECT_TRUE(
            m_log.Has("No room on the disk for the mktg pkg; transferring it again in " + std::to_string(wait) + " s"));
        s_clock += wait - 1;
        Step(2);
        EXPECT_FALSE(TakeTransferRequest()) << "sent again before its wait";
        s_clock += 1;
        Step();
        package = TakeTransferRequest();
        ASSERT_TRUE(package);
        ASSERT_EQ(package->GetEntryCount(), 1);
        EXPECT_EQ(package->GetEntry(0)->localFilename, "media/a.png");
        EXPECT_EQ(package->GetEntry(0)->status, 0);
    }
    package->SetEntryStatus(0, noRoom);
    TransferEnds(std::move(package));
    Step(3);
    EXPECT_TRUE(fs::exists(Inbox() + "Campaigns/c1/campaign.json"));
    FromStore("DATA", "/mktg/new", PackageOf({ "second" }));
    Step(2);
    auto packets = Take(m_deviceOut);
    ASSERT_EQ(packets.size(), 1u) << "nothing at the transfer manager to cancel";
    ASSERT_TRUE(packets[0]->Matches("GET", "/package"));
    EXPECT_EQ(
        packets[0]->GetPayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First)->GetEntry(0)->localFilename,
        "second");
    EXPECT_FALSE(fs::exists(Inbox() + "Campaigns"));
    s_clock += 240;
    Step(2);
    EXPECT_FALSE(TakeTransferRequest()) << "the replaced package sent again";
}

// A package whose files fail for another reason than a missing file or want of room (their MD5, or the store not
// serving them whole) is sent again after a wait that grows, then given up with one Error until the next link-up
// or a new package; the files it completed stay in the inbox until a new package takes their place.
class MarketingPackageGivenUpTest : public MarketingPipelineTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(MarketingPackageGivenUpTest, IsSentAgainOnAGrowingWaitThenOnlyAtALinkUpOrForANewPackage)
{
    const int32_t status = GetParam();
    m_dir.Write(Relative(Inbox()) + "Campaigns/c1/campaign.json", "{}");
    auto package = AnnounceOnline({ "Campaigns/c1/campaign.json", "media/a.png" });
    ASSERT_TRUE(package);
    package->SetEntryStatus(0, 3);
    // The first transfer holds both files, the later ones only the failed one.
    const auto failRound = [&](std::unique_ptr<CFileTransferPackage> sent, int files) {
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->GetEntryCount(), files);
        sent->SetEntryStatus(sent->GetEntryCount() - 1, status);
        TransferEnds(std::move(sent));
        Step(2);
    };
    failRound(std::move(package), 2);
    for (const int64_t wait : { 60, 120 }) {
        SCOPED_TRACE(wait);
        EXPECT_TRUE(m_log.Has("so restarting transfer in " + std::to_string(wait) + " s"));
        s_clock += wait - 1;
        Step(2);
        EXPECT_FALSE(TakeTransferRequest()) << "sent again before its wait";
        s_clock += 1;
        Step();
        failRound(TakeTransferRequest(), 1);
    }
    const std::string why = status == 4 ? "its MD5 never matched" : "the store did not serve it whole";
    EXPECT_TRUE(m_log.Has("Giving up the mktg pkg after 3 failed transfers in a row until the next link-up or a new "
                          "pkg: media/a.png (" +
                          why + ")"));
    EXPECT_FALSE(fs::exists(Inbox() + "package.done"));
    for (int hour = 0; hour < 6 * 60; ++hour) {
        s_clock += 60;
        Step();
    }
    EXPECT_FALSE(TakeTransferRequest()) << "sent again without a link-up";

    // A link-up sends the rest again, with its rounds afresh.
    Device("/stall/local");
    Step();
    GoOnline();
    Step();
    auto again = TakeTransferRequest();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->GetEntryCount(), 1);
    EXPECT_EQ(again->GetEntry(0)->localFilename, "media/a.png");
    EXPECT_EQ(again->GetEntry(0)->status, 0);
    again->SetEntryStatus(0, status);
    TransferEnds(std::move(again));
    Step(2);
    EXPECT_EQ(Occurrences("so restarting transfer in 60 s"), 2);

    // A new package during the wait takes its place, and the completed files of the old one go.
    EXPECT_TRUE(fs::exists(Inbox() + "Campaigns/c1/campaign.json"));
    FromStore("DATA", "/mktg/new", PackageOf({ "second" }));
    Step(2);
    auto second = TakeTransferRequest();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetEntry(0)->localFilename, "second");
    EXPECT_FALSE(fs::exists(Inbox() + "Campaigns"));
    s_clock += 600;
    Step(2);
    EXPECT_FALSE(TakeTransferRequest()) << "the replaced package sent again";
}

INSTANTIATE_TEST_SUITE_P(Statuses, MarketingPackageGivenUpTest,
                         ::testing::Values(kStatusMd5Failed, CFileTransferPackage::kStatusUnreadable),
                         [](const auto& info) { return info.param == kStatusMd5Failed ? "Md5" : "NotServedWhole"; });

// A package given up, then a new one while its media transfer waits: the new one is sent at once and what the
// given-up one left in the inbox goes.
TEST_F(MarketingPipelineTest, ANewPackageAfterOneGivenUpIsSentAtOnceAndClearsWhatTheOtherLeft)
{
    m_dir.Write(Relative(Inbox()) + "Campaigns/c1/campaign.json", "{}");
    auto package = AnnounceOnline({ "Campaigns/c1/campaign.json", "media/a.png" });
    package->SetEntryStatus(0, 3);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(package) << round;
        package->SetEntryStatus(package->GetEntryCount() - 1, kStatusMd5Failed);
        TransferEnds(std::move(package));
        Step(2);
        s_clock += 120;
        Step();
        package = TakeTransferRequest();
    }
    EXPECT_FALSE(package);
    ASSERT_TRUE(m_log.Has("Giving up the mktg pkg"));
    FromStore("DATA", "/mktg/new", PackageOf({ "second" }));
    Step(2);
    auto second = TakeTransferRequest();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetEntry(0)->localFilename, "second");
    EXPECT_FALSE(fs::exists(Inbox() + "Campaigns"));
    FinishTransfer(std::move(second));
    EXPECT_TRUE(fs::exists(Inbox() + "package.done"));
}

TEST_F(MarketingPipelineTest, NewerPackageCancelsTheRunningTransfer)
{
    ASSERT_TRUE(AnnounceOnline({ "first" }));
    FromStore("DATA", "/mktg/new", PackageOf({ "second" }));
    Step(2);
    auto packets = Take(m_deviceOut);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_TRUE(packets[0]->Matches("CANCEL", "/package"));
    EXPECT_EQ(packets[0]->GetPayload<CPackageRequest>(CAppBusPacket::PayloadIndex::First)->GetPackageKind(), 1);
    ASSERT_TRUE(packets[1]->Matches("GET", "/package"));
    EXPECT_EQ(
        packets[1]->GetPayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First)->GetEntry(0)->localFilename,
        "second");
}

// Media refused for want of room leave their campaign in its download error only until a growing wait ends, not
// until the link next comes back: then they are asked of the store again.
TEST_F(MarketingPipelineTest, MediaRefusedForWantOfRoomAreAskedForAgainAfterAGrowingWait)
{
    const auto asked = BootAskingTheStoreForMedia();
    ASSERT_TRUE(asked);
    for (const int64_t wait : { 15, 30 }) {
        SCOPED_TRACE(wait);
        FromStore("RESP", "/mktg/media", asked->Clone());
        Step(2);
        auto media = TakeTransferRequest();
        ASSERT_TRUE(media);
        media->SetEntryStatus(0, CFileTransferPackage::kStatusNoRoom);
        TransferEnds(std::move(media));
        Step(2);
        EXPECT_TRUE(
            m_log.Has("No room on the disk for media; looking for them again in " + std::to_string(wait) + " s"));
        EXPECT_EQ(m_manager->GetSchedule().campaigns.at(0).status, DL_ERROR);
        s_clock += wait - 1;
        Step(2);
        EXPECT_TRUE(Take(m_channelOut).empty()) << "asked again before its wait";
        s_clock += 1;
        Step();
        auto again = Take(m_channelOut);
        ASSERT_EQ(again.size(), 1u);
        const auto* message = again[0]->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->GetFor(), "/mktg/media");
    }
}

// One campaign's medium fails its MD5 beside another's that has no room. Only what was refused for want of room is
// looked for again when the wait ends, not while the other's transfer runs, and the wait grows: the failed one
// waits for the next link up.
TEST_F(MarketingPipelineTest, OnlyMediaRefusedForWantOfRoomAreAskedAgainAfterTheWaitAndTheWaitGrows)
{
    WriteCampaign(Data(), "big", "2000-01-01 00:00:00.000", kFuture, "5.6", { "media/big.mp4" });
    WriteCampaign(Data(), "bad", "2000-01-02 00:00:00.000", kFuture, "5.6", { "media/bad.png" });
    Boot();
    GoOnline();
    Take(m_channelOut);
    MediaTransferEnds(MediaTransferStarts("media/big.mp4"), CFileTransferPackage::kStatusNoRoom);
    auto bad = MediaTransferStarts("media/bad.png");
    s_clock += 15;
    Step(2);
    EXPECT_TRUE(Take(m_channelOut).empty()) << "asked while the other campaign's transfer runs";
    MediaTransferEnds(std::move(bad), CFileTransferPackage::kStatusUnreadable);
    int64_t waited = 0;
    for (const int64_t wait : { 30, 60, 120, 240, 240 }) {
        SCOPED_TRACE(wait);
        s_clock += waited;
        MediaTransferEnds(MediaTransferStarts("media/big.mp4"), CFileTransferPackage::kStatusNoRoom);
        EXPECT_TRUE(
            m_log.Has("No room on the disk for media; looking for them again in " + std::to_string(wait) + " s"));
        EXPECT_EQ(CampaignStatusOf("bad"), DL_ERROR) << "the medium that failed its MD5 is not asked for again";
        EXPECT_EQ(CampaignStatusOf("big"), DL_ERROR);
        waited = wait;
    }
    // A link that comes back retries every download error.
    Device("/stall/local");
    Step();
    GoOnline();
    MediaTransferEnds(MediaTransferStarts("media/big.mp4"), CFileTransferPackage::kStatusNoRoom);
    EXPECT_TRUE(MediaTransferStarts("media/bad.png"));
}

// The link drops and comes back while one campaign's (or catalog's) media are on their way: the file transfer
// manager keeps the transfer and goes on with it. One earlier in the list whose download failed checks its media
// again, but asks for them only once the other's results are in, or each would take the other's.
void MarketingPipelineTest::RetryOnLinkUpWhileAnothersMediaAreOnTheirWay(const Entries& kind)
{
    for (const char* name : { "early", "late" }) {
        const std::string activation =
            std::string(name) == "early" ? "2000-01-01 00:00:00.000" : "2000-01-02 00:00:00.000";
        const std::vector<std::string> media { "media/" + std::string(name) + ".png" };
        if (kind.catalogs) {
            WriteCatalog(Data(), name, activation.c_str(), media);
        } else {
            WriteCampaign(Data(), name, activation.c_str(), kFuture, "5.6", media);
        }
    }
    const auto statusOf = [&](const char* name) {
        return kind.catalogs ? CatalogStatusOf(name) : CampaignStatusOf(name);
    };
    Boot();
    GoOnline();
    Take(m_channelOut);
    MediaTransferEnds(MediaTransferStarts("media/early.png"), kStatusMd5Failed);
    ASSERT_EQ(statusOf("early"), kind.failed);
    auto late = MediaTransferStarts("media/late.png");
    ASSERT_TRUE(late);

    Device("/stall/local");
    Step();
    GoOnline();
    Step(2);
    EXPECT_EQ(statusOf("early"), kind.checking);
    EXPECT_EQ(StoreAnswersMediaRequests(), 0u) << "asked while late's media are on their way";
    Step(2);

    m_dir.Write(Relative(Data()) + "media/late.png", "late");
    MediaTransferEnds(std::move(late), 3);
    // Early's medium, asked for now (or before), is fetched and fails again.
    Step();
    StoreAnswersMediaRequests();
    Step(2);
    auto early = TakeTransferRequest();
    ASSERT_TRUE(early);
    EXPECT_EQ(early->GetEntry(0)->localFilename, "media/early.png");
    MediaTransferEnds(std::move(early), kStatusMd5Failed);

    EXPECT_EQ(statusOf("late"), kind.done) << "late's medium is on the disk";
    EXPECT_EQ(statusOf("early"), kind.failed) << "early's medium is not";
}

TEST_F(MarketingPipelineTest, ACampaignRetriedOnLinkUpAsksForItsMediaOnlyOnceAnothersTransferHasEnded)
{
    RetryOnLinkUpWhileAnothersMediaAreOnTheirWay({ false, DL_ERROR, CHECK_MEDIA, ACTIVE });
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "late");
}

TEST_F(MarketingPipelineTest, ACatalogRetriedOnLinkUpAsksForItsMediaOnlyOnceAnothersTransferHasEnded)
{
    RetryOnLinkUpWhileAnothersMediaAreOnTheirWay({ true, DOWNLOAD_ERROR_ACTIVE, NEEDS_MEDIA_ACTIVE, CATALOG_ACTIVE });
}

// The file transfer manager finishes a campaign's media just as the link drops: its answer comes to the manager
// behind "/stall/local". It is still that campaign's, and the transfer it ends is the one every later request
// waits for: after the link comes back the campaign takes it and the next campaign's media are fetched.
TEST_F(MarketingPipelineTest, MediaFinishedAsTheLinkDropsAreTakenAndLaterMediaAreStillFetched)
{
    WriteCampaign(Data(), "first", "2000-01-01 00:00:00.000", kFuture, "5.6", { "media/first.png" });
    WriteCampaign(Data(), "next", "2000-01-02 00:00:00.000", kFuture, "5.6", { "media/next.png" });
    Boot();
    GoOnline();
    Take(m_channelOut);
    auto first = MediaTransferStarts("media/first.png");
    ASSERT_TRUE(first);

    Device("/stall/local");
    m_dir.Write(Relative(Data()) + "media/first.png", "first");
    MediaTransferEnds(std::move(first), 3);
    EXPECT_EQ(m_manager->GetRunStateForTest(), CMarketingManager::RunState::RunLocal);

    GoOnline();
    EXPECT_TRUE(MediaTransferStarts("media/next.png")) << "later media are never fetched";
    EXPECT_EQ(CampaignStatusOf("first"), ACTIVE);
    EXPECT_EQ(CampaignStatusOf("next"), DOWNLOADING);
}

TEST_F(MarketingPipelineTest, PackageCancelsARunningMediaTransfer)
{
    auto asked = BootAskingTheStoreForMedia();
    ASSERT_TRUE(asked);
    FromStore("RESP", "/mktg/media", std::move(asked));
    Step(2);
    ASSERT_TRUE(TakeTransferRequest());
    FromStore("DATA", "/mktg/new", PackageOf({ "p" }));
    Step(2);
    auto packets = Take(m_deviceOut);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_TRUE(packets[0]->Matches("CANCEL", "/package"));
    EXPECT_EQ(packets[0]->GetPayload<CPackageRequest>(CAppBusPacket::PayloadIndex::First)->GetPackageKind(), 2);
    EXPECT_TRUE(packets[1]->Matches("GET", "/package"));
    EXPECT_EQ(CampaignStatusOf("c"), DOWNLOADING) << "waits until the next rebuild";
}

// Media a campaign or catalog waits for meet a package transfer: the store's answer comes while the package runs,
// or the package cancels their running transfer. Either way they are fetched once the package has ended (here
// abandoned for a file missing on the store), and the entry takes them.
struct MediaBehindPackage {
    const char* name;
    bool catalog;
    bool cancelledByThePackage;
};

class MarketingMediaBehindPackageTest : public MarketingPipelineTest,
                                        public ::testing::WithParamInterface<MediaBehindPackage> {};

TEST_P(MarketingMediaBehindPackageTest, AreFetchedOnceThePackageEnds)
{
    const MediaBehindPackage& cell = GetParam();
    if (cell.catalog) {
        WriteCatalog(Data(), "k", kPast, { "media/a.png" });
    } else {
        WriteCampaign(Data(), "k", kPast, kFuture, "5.6", { "media/a.png" });
    }
    const auto statusOf = [&] { return cell.catalog ? CatalogStatusOf("k") : CampaignStatusOf("k"); };
    Boot();
    GoOnline();
    Step();
    std::unique_ptr<CFileTransferPackage> asked;
    for (auto& packet : Take(m_channelOut)) {
        const auto* message = packet->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First);
        if (message && message->GetFor() == "/mktg/media" && message->GetPackage()) {
            asked = message->GetPackage()->Clone();
        }
    }
    ASSERT_TRUE(asked);
    if (cell.cancelledByThePackage) {
        FromStore("RESP", "/mktg/media", asked->Clone());
        Step(2);
        ASSERT_TRUE(TakeTransferRequest());
    }
    FromStore("DATA", "/mktg/new", PackageOf({ "p" }));
    Step(2);
    std::unique_ptr<CFileTransferPackage> package;
    for (auto& packet : Take(m_deviceOut)) {
        if (packet->Matches("GET", "/package")) {
            package = packet->TakePayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First);
        }
    }
    ASSERT_TRUE(package);
    ASSERT_EQ(package->GetEntry(0)->localFilename, "p");
    if (!cell.cancelledByThePackage) {
        FromStore("RESP", "/mktg/media", asked->Clone());
        Step(3);
    }
    EXPECT_EQ(statusOf(), cell.catalog ? int32_t { DOWNLOADING_ACTIVE } : int32_t { DOWNLOADING });
    EXPECT_FALSE(TakeTransferRequest()) << "media transferred while the package runs";

    package->SetEntryStatus(0, 7);
    TransferEnds(std::move(package));
    Step(3);
    auto media = TakeTransferRequest();
    ASSERT_TRUE(media) << "the media were never fetched";
    ASSERT_EQ(media->GetEntryCount(), 1);
    EXPECT_EQ(media->GetEntry(0)->localFilename, "media/a.png");
    EXPECT_EQ(media->GetDestinationFolder(), Data());
    m_dir.Write(Relative(Data()) + "media/a.png", "a");
    MediaTransferEnds(std::move(media), 3);
    EXPECT_EQ(statusOf(), cell.catalog ? int32_t { CATALOG_ACTIVE } : int32_t { ACTIVE });
    EXPECT_FALSE(m_log.Has("Ignoring media download request"));
}

INSTANTIATE_TEST_SUITE_P(Cells, MarketingMediaBehindPackageTest,
                         ::testing::Values(MediaBehindPackage { "CampaignAnsweredMeanwhile", false, false },
                                           MediaBehindPackage { "CatalogAnsweredMeanwhile", true, false },
                                           MediaBehindPackage { "CampaignCancelled", false, true },
                                           MediaBehindPackage { "CatalogCancelled", true, true }),
                         [](const auto& info) { return std::string(info.param.name); });

// The package that held a media request up is installed while those media are on their way. The new schedule
// checks its campaign's media afresh: it asks for nothing while they come, takes them from the disk once they are
// in, and no later transfer's results go to the wrong campaign.
TEST_F(MarketingPipelineTest, MediaOnTheirWayWhenAPackageIsInstalledServeTheNewSchedule)
{
    WriteCampaign(Data(), "c", kPast, kFuture, "5.6", { "media/a.png" });
    auto asked = BootAskingTheStoreForMedia();
    ASSERT_TRUE(asked);
    // Already written by BootAskingTheStoreForMedia's campaign; the package brings it again with another behind.
    FromStore("DATA", "/mktg/new", PackageOf({ "Campaigns/c/campaign.json" }));
    Step(2);
    auto package = TakeTransferRequest();
    ASSERT_TRUE(package);
    FromStore("RESP", "/mktg/media", std::move(asked));
    Step(3);
    ASSERT_EQ(CampaignStatusOf("c"), DOWNLOADING);

    WriteCampaign(Inbox(), "c", kPast, kFuture, "5.6", { "media/a.png" });
    WriteCampaign(Inbox(), "d", "2000-01-02 00:00:00.000", kFuture, "5.6", { "media/d.png" });
    FinishTransfer(std::move(package));
    auto media = TakeTransferRequest();
    ASSERT_TRUE(media) << "the media waited for were not fetched once the package ended";
    Install();
    ASSERT_TRUE(m_log.Has("Finished building new mktg schedule"));
    Step(3);
    EXPECT_TRUE(Take(m_channelOut).empty()) << "asked for media while the old schedule's come";
    EXPECT_EQ(CampaignStatusOf("c"), CHECK_MEDIA);

    m_dir.Write(Relative(Data()) + "media/a.png", "a");
    MediaTransferEnds(std::move(media), 3);
    Step();
    EXPECT_EQ(CampaignStatusOf("c"), ACTIVE) << "its medium is on the disk";
    // D asks for its own, and takes only its own transfer's results.
    auto forD = MediaTransferStarts("media/d.png");
    ASSERT_TRUE(forD);
    EXPECT_EQ(CampaignStatusOf("d"), DOWNLOADING);
    MediaTransferEnds(std::move(forD), kStatusMd5Failed);
    EXPECT_EQ(CampaignStatusOf("d"), DL_ERROR);
    EXPECT_EQ(CampaignStatusOf("c"), ACTIVE);
}

// Media finished just as a package cancelled their transfer: their result comes while the package runs. It is not
// the package's, which must not be marked complete on it.
TEST_F(MarketingPipelineTest, AMediaResultThatCrossesItsCancelIsNotTakenForThePackage)
{
    auto asked = BootAskingTheStoreForMedia();
    ASSERT_TRUE(asked);
    FromStore("RESP", "/mktg/media", std::move(asked));
    Step(2);
    auto media = TakeTransferRequest();
    ASSERT_TRUE(media);
    FromStore("DATA", "/mktg/new", PackageOf({ "p" }));
    Step(2);
    auto package = TakeTransferRequest();
    ASSERT_TRUE(package);
    media->SetEntryStatus(0, 3);
    TransferEnds(std::move(media));
    Step(3);
    EXPECT_FALSE(fs::exists(Inbox() + "package.done")) << "the package marked complete on the media's result";
    EXPECT_FALSE(fs::exists(Data() + "package.done"));
    FinishTransfer(std::move(package));
    EXPECT_TRUE(fs::exists(Inbox() + "package.done"));
}

TEST_F(MarketingPipelineTest, InstallReplacesCampaignsMergesMediaAndRebuildsTheSchedule)
{
    WriteCampaign(Data(), "old", kPast, kFuture);
    m_dir.Write(Relative(Data()) + "media/kept.png", "installed");
    WriteCampaign(Inbox(), "fresh", kPast, kFuture, "5.6", { "media/kept.png", "media/sub/dir/new.png" });
    WriteCampaign(Inbox(), "bad", kPast, kFuture);
    m_dir.Write(Relative(Inbox()) + "Campaigns/bad/campaign.json", "not json");
    WriteCatalog(Inbox(), "cat", kPast);
    m_dir.Write(Relative(Inbox()) + "media/kept.png", "from the package");
    m_dir.Write(Relative(Inbox()) + "media/sub/dir/new.png", "new");
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    Boot();
    Step();
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "old");
    Take(m_retailOut);

    Install();
    EXPECT_TRUE(m_log.Has("Failed to parse header for campaign " + Inbox() + "Campaigns/bad/campaign.json"));
    EXPECT_FALSE(fs::exists(Data() + "Campaigns/old"));
    EXPECT_TRUE(fs::exists(Data() + "Campaigns/fresh/campaign.json"));
    EXPECT_TRUE(fs::exists(Data() + "ProductCatalogs/cat/productcatalog.json"));
    EXPECT_EQ(m_dir.Read(Relative(Data()) + "media/kept.png"), "installed");
    EXPECT_EQ(m_dir.Read(Relative(Data()) + "media/sub/dir/new.png"), "new");
    EXPECT_FALSE(fs::exists(Inbox() + "package.done"));
    EXPECT_FALSE(fs::exists(Inbox() + "media"));
    EXPECT_TRUE(m_log.Has("Campaign fresh added to schedule"));
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "fresh");
    EXPECT_EQ(Commands(m_retailOut), std::vector<std::string> { "POST /marketing/new" });
    EXPECT_EQ(m_manager->GetInboxStep(), CMarketingManager::InboxStep::CheckInbox);
}

// The package's media lists judge both sides of a merge: an installed medium that does not match is replaced by
// the package's whole one, and a package medium cut short is not installed (the schedule fetches it again).
TEST_F(MarketingPipelineTest, InstallReplacesADamagedMediumAndNeverPlacesOneCutShort)
{
    m_listedContent = { { "media/kept.png", "kept" }, { "media/damaged.png", "damaged" }, { "media/cut.png", "cut" } };
    m_dir.Write(Relative(Data()) + "media/kept.png", "kept");
    m_dir.Write(Relative(Data()) + "media/damaged.png", "");
    WriteCampaign(Inbox(), "fresh", kPast, kFuture, "5.6", { "media/kept.png", "media/damaged.png", "media/cut.png" });
    m_dir.Write(Relative(Inbox()) + "media/kept.png", "kept");
    m_dir.Write(Relative(Inbox()) + "media/damaged.png", "damaged");
    m_dir.Write(Relative(Inbox()) + "media/cut.png", "");
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    Boot();
    Install();

    ASSERT_TRUE(m_log.Has("Finished processing new pkg from inbox."));
    EXPECT_EQ(m_dir.Read(Relative(Data()) + "media/kept.png"), "kept");
    EXPECT_EQ(m_dir.Read(Relative(Data()) + "media/damaged.png"), "damaged");
    EXPECT_FALSE(fs::exists(Data() + "media/cut.png"));
    EXPECT_TRUE(m_log.Has("Media file " + Data() + "media/damaged.png does not match its MD5 " + Md5Of("damaged") +
                          "... replacing it with " + Inbox() + "media/damaged.png."));
    EXPECT_TRUE(m_log.Has("Did not copy media file " + Inbox() + "media/cut.png... it does not match its MD5 " +
                          Md5Of("cut") + " and will be fetched again."));
    EXPECT_EQ(CampaignStatusOf("fresh"), DL_ERROR) << "local: its missing medium cannot be fetched yet";
}

TEST_F(MarketingPipelineTest, InstallThatCannotCopyLeavesTheInstalledCampaignsWhole)
{
    WriteCampaign(Data(), "old", kPast, kFuture);
    WriteCampaign(Inbox(), "fresh", kPast, kFuture);
    // A file that cannot be read stops the copy half-way.
    fs::create_symlink(m_dir.Str() + "nowhere", Inbox() + "Campaigns/fresh/zz-broken");
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    Boot();
    PassInboxPoll();
    Step(6);
    EXPECT_TRUE(m_log.Has("Pkgs failed to copy... going to clean up and try again."));
    EXPECT_TRUE(fs::exists(Data() + "Campaigns/old/campaign.json"));
    EXPECT_FALSE(fs::exists(Data() + "Campaigns/fresh"));
    EXPECT_EQ(CampaignStatusOf("old"), ACTIVE);
}

// A stop between the two swaps of an install left the new campaigns in place and the new catalogs staged; the
// next start finishes the install before it schedules anything.
TEST_F(MarketingPipelineTest, AnInstallCutBetweenCampaignsAndCatalogsIsFinishedAtTheNextStart)
{
    WriteCampaign(Data(), "old", kPast, kFuture);
    fs::rename(Data() + "Campaigns", Data() + ".Campaigns.staged");
    WriteCampaign(Data(), "fresh", kPast, kFuture);
    WriteCatalog(Data(), "oldcat", kPast);
    WriteCatalog(Inbox(), "newcat", kPast);
    fs::rename(Inbox() + "ProductCatalogs", Data() + ".ProductCatalogs.staged");
    const auto inode = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return std::to_string(status.st_ino);
    };
    m_dir.Write(Relative(Data()) + ".install-swap",
                inode(Data() + "Campaigns") + "\n" + inode(Data() + ".ProductCatalogs.staged") + "\n");

    Boot();
    EXPECT_NE(CampaignStatusOf("fresh"), -1);
    EXPECT_EQ(CampaignStatusOf("old"), -1);
    EXPECT_NE(CatalogStatusOf("newcat"), -1);
    EXPECT_EQ(CatalogStatusOf("oldcat"), -1);
    EXPECT_FALSE(fs::exists(Data() + ".install-swap"));
    EXPECT_TRUE(fs::exists(Data() + "ProductCatalogs/newcat/productcatalog.json"));
}

// An install whose swaps all succeed leaves no journal, so the next start changes nothing.
TEST_F(MarketingPipelineTest, InstallSwapsBothFoldersAndLeavesNoJournal)
{
    WriteCampaign(Data(), "old", kPast, kFuture);
    WriteCatalog(Data(), "oldcat", kPast);
    WriteCampaign(Inbox(), "fresh", kPast, kFuture);
    WriteCatalog(Inbox(), "newcat", kPast);
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    Boot();
    Install();
    EXPECT_TRUE(fs::exists(Data() + "Campaigns/fresh/campaign.json"));
    EXPECT_TRUE(fs::exists(Data() + "ProductCatalogs/newcat/productcatalog.json"));
    EXPECT_FALSE(fs::exists(Data() + "ProductCatalogs/oldcat"));
    EXPECT_FALSE(fs::exists(Data() + ".install-swap"));
}

TEST_F(MarketingPipelineTest, InboxHeldByAnotherIsTriedAgainAfterThePollTime)
{
    WriteCampaign(Inbox(), "fresh", kPast, kFuture);
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    CExclusiveFileLock other;
    ASSERT_TRUE(other.Acquire(Inbox() + "package.done"));
    Boot();
    Step();
    EXPECT_FALSE(m_log.Has("unable to lock inbox")) << "not before the poll time";
    PassInboxPoll();
    Step(2);
    EXPECT_TRUE(m_log.Has("(Run CheckInbox) Pkg found but unable to lock inbox... will try again later."));
    other.Release();
    Step();
    EXPECT_EQ(m_manager->GetInboxStep(), CMarketingManager::InboxStep::CheckInbox);
    PassInboxPoll();
    Step();
    EXPECT_EQ(m_manager->GetInboxStep(), CMarketingManager::InboxStep::ClearStagingArea);
}

TEST_F(MarketingPipelineTest, NewPackageWaitsWhileTheInboxIsBeingInstalled)
{
    WriteCampaign(Inbox(), "fresh", kPast, kFuture);
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    Boot();
    GoOnline();
    PassInboxPoll();
    Step();
    ASSERT_EQ(m_manager->GetInboxStep(), CMarketingManager::InboxStep::ClearStagingArea);
    FromStore("DATA", "/mktg/new", PackageOf({ "p" }));
    Step();
    EXPECT_TRUE(m_log.Has("Failed to acquire inbox lock, waiting to transfer new package"));
}

// A stop cut the clearing of a package already installed: what is left of it goes before the next package is
// downloaded into the inbox, so that package is neither mixed with it nor taken as installed.
TEST_F(MarketingPipelineTest, ANewPackageFirstClearsWhatAStopLeftOfAnInstalledOne)
{
    WriteCampaign(Inbox(), "leftover", kPast, kFuture);
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    m_dir.Write(Relative(Inbox()) + "package.installed", "");
    Boot();
    GoOnline();
    FromStore("DATA", "/mktg/new", PackageOf({ "p" }));
    Step();
    EXPECT_TRUE(m_log.Has("Acquired inbox package lock, beginning new marketing package transfer"));
    EXPECT_FALSE(fs::exists(Inbox() + "package.installed"));
    EXPECT_FALSE(fs::exists(Inbox() + "Campaigns/leftover"));
}

TEST_F(MarketingPipelineTest, MediaCleanUpKeepsReferencedFilesWhateverTheirCase)
{
    WriteCampaign(Data(), "c", kPast, kFuture, "5.6", { "MEDIA/Keep.PNG" });
    WriteCatalog(Data(), "k", kPast, { "media/cat.png" });
    for (const char* name : { "media/keep.png", "media/cat.png", "media/old.png", "media/sub/old.png" }) {
        m_dir.Write(Relative(Data()) + name, "x");
    }
    fs::create_symlink(m_dir.Str() + "outside", Data() + "media/link");
    m_dir.Write("outside/precious.png", "x");
    Boot();
    Push(m_retailIn, Packet("POST", "/marketing/updated"));
    Step();
    EXPECT_TRUE(fs::exists(Data() + "media/keep.png"));
    EXPECT_TRUE(fs::exists(Data() + "media/cat.png"));
    EXPECT_FALSE(fs::exists(Data() + "media/old.png"));
    EXPECT_FALSE(fs::exists(Data() + "media/sub/old.png"));
    EXPECT_TRUE(fs::exists(m_dir.Str() + "outside/precious.png")) << "a link is removed, never walked";
}

// The retail module reports a content change while a package's media are being merged: the media merged so far
// are referenced only by the package, not yet by the installed campaigns, and stay.
TEST_F(MarketingPipelineTest, MediaCleanUpWaitsWhileAPackagesMediaAreMerged)
{
    WriteCampaign(Data(), "old", kPast, kFuture);
    WriteCampaign(Inbox(), "fresh", kPast, kFuture, "5.6", { "media/a.png", "media/b.png" });
    m_dir.Write(Relative(Inbox()) + "media/a.png", "a");
    m_dir.Write(Relative(Inbox()) + "media/b.png", "b");
    m_dir.Write(Relative(Inbox()) + "package.done", "");
    Boot();
    Step();
    PassInboxPoll();
    for (int i = 0; i < 20 && !fs::exists(Data() + "media/a.png") && !fs::exists(Data() + "media/b.png"); ++i) {
        Step();
    }
    ASSERT_EQ(m_manager->GetInboxStep(), CMarketingManager::InboxStep::MergeMedia);
    const std::string merged = fs::exists(Data() + "media/a.png") ? "media/a.png" : "media/b.png";

    Push(m_retailIn, Packet("POST", "/marketing/updated"));
    Step();
    EXPECT_TRUE(fs::exists(Data() + merged));
    Install();
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "fresh");
    EXPECT_EQ(m_dir.Read(Relative(Data()) + "media/a.png"), "a");
    EXPECT_EQ(m_dir.Read(Relative(Data()) + "media/b.png"), "b");
    EXPECT_EQ(CampaignStatusOf("fresh"), ACTIVE);
}

TEST_F(MarketingPipelineTest, MediaCleanUpDeletesNothingWhenAListCannotBeRead)
{
    WriteCampaign(Data(), "c", kPast, kFuture);
    m_dir.Write(Relative(Data()) + "Campaigns/unscheduled/campaign.json", "{}");
    m_dir.Write(Relative(Data()) + "media/old.png", "x");
    Boot();
    Push(m_retailIn, Packet("POST", "/marketing/updated"));
    Step();
    EXPECT_TRUE(m_log.Has("Could not get media list from unscheduled for garbage collecting"));
    EXPECT_TRUE(fs::exists(Data() + "media/old.png"));
}
