#include "MarketingManagerFixture.h"

#include <algorithm>

using Lines = std::vector<std::string>;

namespace {

std::string Slot(const CAppBusPacket& packet, CAppBusPacket::PayloadIndex index)
{
    const std::string* text = packet.GetPayload<std::string>(index);
    return text ? *text : "<none>";
}

}  // namespace

TEST_F(MarketingManagerFixture, BootsAnswersAndLogsRoutesItDoesNotServeInItsState)
{
    // Packets behind "/boot" in the same drain find the manager booting.
    Device("/boot");
    Device("/boot");
    Device("/reload/config");
    Step(2);
    EXPECT_EQ(Commands(m_deviceOut), Lines { "POST /boot" });
    EXPECT_TRUE(m_log.Has("Unhandled pkt for POST /boot from stall device in BOOT state"));
    EXPECT_TRUE(m_log.Has("Unhandled pkt for POST /reload/config from stall device in BOOT state"));

    Device("/boot");
    Device("/stall/local");
    Step();
    EXPECT_TRUE(m_log.Has("Unhandled pkt from stall device for POST /boot while in run local"));
    EXPECT_TRUE(m_log.Has("Unhandled pkt from stall device for POST /stall/local while in run local"));
    EXPECT_EQ(m_manager->GetRunStateForTest(), CMarketingManager::RunState::RunLocalSinceBoot);
}

TEST_F(MarketingManagerFixture, AsksTheStoreForAnUpdateOnlyOnTheFirstLinkUpOfABoot)
{
    Boot();
    GoOnline();
    Device("/stall/online");
    Step();
    EXPECT_TRUE(m_log.Has("Unhandled pkt from stall device for POST /stall/online while in run online"));
    Device("/stall/local");
    Step();
    GoOnline();

    auto packets = Take(m_channelOut);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0]->IsType("DATA"));
    const auto* message = packets[0]->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetType(), "RQST");
    EXPECT_EQ(message->GetFor(), "/mktg/update");
    EXPECT_EQ(message->GetPackage(), nullptr);
}

TEST_F(MarketingManagerFixture, ShutdownCancelsThePackageTransferAndLogsWhatQueuedBehindIt)
{
    Boot();
    Device("/shutdown");
    Device("/stall/online");
    Step(2);
    auto packets = Take(m_deviceOut);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_TRUE(packets[0]->Matches("CANCEL", "/package"));
    EXPECT_TRUE(packets[0]->IsType("RQST"));
    const auto* request = packets[0]->GetPayload<CPackageRequest>(CAppBusPacket::PayloadIndex::First);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetRequestSource(), "marketing");
    EXPECT_EQ(request->GetPackageKind(), 1);
    EXPECT_TRUE(packets[1]->Matches("POST", "/shutdown"));
    EXPECT_TRUE(m_log.Has("Unhandled pkt for POST /stall/online from stall device in SHUTDOWN state"));
    EXPECT_EQ(m_manager->GetMode(), ComponentMode::Idle);
}

TEST_F(MarketingManagerFixture, EmptyDataFolderAnswersEmptyPathsAndAnnouncesNothing)
{
    Boot();
    Push(m_retailIn, Packet("GET", "/marketing/path"));
    Step(3);
    auto packets = Take(m_retailOut);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0]->Matches("GET", "/marketing/path"));
    for (auto index : { CAppBusPacket::PayloadIndex::First, CAppBusPacket::PayloadIndex::Second,
                        CAppBusPacket::PayloadIndex::Third }) {
        EXPECT_EQ(Slot(*packets[0], index), "");
    }
}

TEST_F(MarketingManagerFixture, SchedulesOnlyCampaignFilesItCanReadWithinTheVersionRange)
{
    struct Case {
        const char* name;
        const char* version;
        bool scheduled;
    };
    // "wraps" has a major that would wrap to 5 in 32 bits.
    const Case cases[] = {
        { "v50", "5.0", true },  { "v56", "5.6", true },  { "v5", "5", true },
        { "v57", "5.7", false }, { "v49", "4.9", false }, { "wraps", "65541.5", false },
    };
    for (const Case& c : cases) {
        WriteCampaign(Data(), c.name, kPast, kFuture, c.version);
    }
    m_dir.Write(Relative(Data()) + "Campaigns/broken/campaign.json", "{ not json");
    Json::Value noEnd;
    noEnd["Header"]["ActivationDate"] = kPast;
    m_dir.Write(Relative(Data()) + "Campaigns/noend/campaign.json", noEnd.toStyledString());
    Boot();

    for (const Case& c : cases) {
        EXPECT_EQ(CampaignStatusOf(c.name) != -1, c.scheduled) << c.name;
    }
    EXPECT_TRUE(m_log.Has("Campaign v5 added to schedule"));
    EXPECT_TRUE(m_log.Has("Did not schedule campaign v57 because campaign version (327687) is above the maximum "
                          "value (327686)."));
    EXPECT_TRUE(m_log.Has("Did not schedule campaign v49 because campaign version (262153) is below the minimum "
                          "value (327680)."));
    EXPECT_TRUE(m_log.Has("Did not schedule campaign wraps because campaign version (4295294981) is above the "
                          "maximum value (327686)."));
    EXPECT_TRUE(m_log.Has("Did not schedule campaign broken because file could not be parsed."));
    EXPECT_TRUE(m_log.Has("JSON campaign object did not contain \"EndDate\" object. Unable to read activation time."));
    EXPECT_TRUE(m_log.Has("Did not schedule campaign noend because some needed elements could not be parsed."));
}

TEST_F(MarketingManagerFixture, LocalCampaignStatesFollowTimesAndMedia)
{
    m_dir.Write(Relative(Data()) + "media/present.png", "png");
    WriteCampaign(Data(), "expired", kPast, "2001-01-01 00:00:00.000", "5.6", { "media/missing.png" });
    WriteCampaign(Data(), "missing", "2001-01-01 00:00:00.000", kFuture, "5.6", { "media/missing.png" });
    WriteCampaign(Data(), "older", "2002-01-01 00:00:00.000", kFuture, "5.6", { "media/present.png" });
    WriteCampaign(Data(), "newer", "2003-01-01 00:00:00.000", kFuture, "5.6", { "Media/PRESENT.png" });
    WriteCampaign(Data(), "later", kFuture, kFuture, "5.6", { "media/present.png" });
    Boot();

    EXPECT_EQ(CampaignStatusOf("expired"), EXPIRED);
    EXPECT_EQ(CampaignStatusOf("missing"), DL_ERROR);
    EXPECT_EQ(CampaignStatusOf("older"), ACTIVE);
    EXPECT_EQ(CampaignStatusOf("newer"), ACTIVE);
    EXPECT_EQ(CampaignStatusOf("later"), READY);
    EXPECT_TRUE(m_log.Has("Campaign missing went from CHECK_MEDIA to DL_ERROR b/c media is missing and we are local"));

    // The first run step announces the latest active campaign; the paths name its files, also for a request
    // that came before that step.
    Push(m_retailIn, Packet("GET", "/marketing/path"));
    Step();
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "newer");
    auto answer = Take(m_retailOut);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_TRUE(answer[0]->Matches("POST", "/marketing/new"));
    EXPECT_TRUE(answer[1]->Matches("GET", "/marketing/path"));
    EXPECT_EQ(Slot(*answer[1], CAppBusPacket::PayloadIndex::First), Data() + "Campaigns/newer/campaign.json");
    EXPECT_EQ(Slot(*answer[1], CAppBusPacket::PayloadIndex::Third), Data());

    // A campaign the retail module could not load is marked; a path of another folder changes nothing. A
    // request that comes with the error gets the campaign that follows, not the one that failed.
    for (const std::string& path :
         { Root() + "/elsewhere/Campaigns/older/campaign.json", Data() + "Campaigns/newer/campaign.json" }) {
        auto packet = Packet("POST", "/marketing/path/error");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(path));
        Push(m_retailIn, std::move(packet));
    }
    Push(m_retailIn, Packet("GET", "/marketing/path"));
    Step();
    EXPECT_EQ(CampaignStatusOf("newer"), DL_ERROR);
    EXPECT_EQ(CampaignStatusOf("older"), ACTIVE);
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "older");
    answer = Take(m_retailOut);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_TRUE(answer[0]->Matches("POST", "/marketing/new"));
    EXPECT_EQ(Slot(*answer[1], CAppBusPacket::PayloadIndex::First), Data() + "Campaigns/older/campaign.json");
}

TEST_F(MarketingManagerFixture, CatalogBecomesCurrentWhenItsTimeComesEvenWithMediaMissing)
{
    WriteCatalog(Data(), "future", kFuture);
    WriteCatalog(Data(), "due", kPast, { "media/missing.png" });
    Boot();
    EXPECT_EQ(CatalogStatusOf("future"), CATALOG_READY);
    EXPECT_EQ(CatalogStatusOf("due"), NEEDS_MEDIA_ACTIVE);
    Step();
    EXPECT_EQ(m_manager->GetCurrentCatalog(), "due");
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "");
}

TEST_F(MarketingManagerFixture, OnlineCampaignFetchesItsMissingMediaAndWaitsForThem)
{
    WriteCampaign(Data(), "fetching", kPast, kFuture, "5.6", { "media/a.png", "media/b.png" });
    WriteCampaign(Data(), "behind", "2001-01-01 00:00:00.000", kFuture, "5.6", { "media/c.png" });
    m_dir.Write(Relative(Data()) + "media/b.png", "b");
    Boot();
    GoOnline();
    Take(m_channelOut);
    // Offline at boot it failed; the link-up checks its media again and asks the store for the missing one.
    Step();
    EXPECT_EQ(CampaignStatusOf("fetching"), NEEDS_PKG);
    auto requests = Take(m_channelOut);
    ASSERT_EQ(requests.size(), 1u);
    const auto* message = requests[0]->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetFor(), "/mktg/media");
    ASSERT_EQ(message->GetPackage()->GetEntryCount(), 1);
    EXPECT_EQ(message->GetPackage()->GetEntry(0)->localFilename, "media/a.png");
    EXPECT_EQ(message->GetPackage()->GetPkgRequestSource(), "marketing");

    // The campaign waiting for the store holds up the ones after it.
    Step(2);
    EXPECT_EQ(CampaignStatusOf("behind"), CHECK_MEDIA);
    EXPECT_TRUE(Take(m_channelOut).empty());

    FromStore("RESP", "/mktg/media", message->GetPackage()->Clone());
    Step();
    EXPECT_EQ(CampaignStatusOf("fetching"), DOWNLOADING);
    Step();
    auto transfer = TakeTransferRequest();
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->GetDestinationFolder(), Data());
    EXPECT_EQ(transfer->GetPkgPersistence(), 1);

    transfer->SetEntryStatus(0, 3);
    TransferEnds(std::move(transfer));
    Step(2);
    EXPECT_EQ(CampaignStatusOf("fetching"), ACTIVE);
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "fetching");
    EXPECT_EQ(CampaignStatusOf("behind"), NEEDS_PKG) << "its turn came once the first had its media";
}

// A medium on the disk that does not hold what its list names (cut short by a power cut) is asked for again;
// a whole one is not, nor one listed without an MD5.
TEST_F(MarketingManagerFixture, AMediumThatDoesNotMatchItsListIsFetchedAgain)
{
    m_listedContent = { { "media/whole.png", "whole" },
                        { "media/empty.png", "empty" },
                        { "media/short.png", "short" } };
    WriteCampaign(Data(), "c", kPast, kFuture, "5.6",
                  { "media/whole.png", "media/empty.png", "media/short.png", "media/unlisted.png" });
    m_dir.Write(Relative(Data()) + "media/whole.png", "whole");
    m_dir.Write(Relative(Data()) + "media/empty.png", "");
    m_dir.Write(Relative(Data()) + "media/short.png", "sho");
    m_dir.Write(Relative(Data()) + "media/unlisted.png", "");
    Boot();
    GoOnline();
    Take(m_channelOut);
    Step();
    ASSERT_EQ(CampaignStatusOf("c"), NEEDS_PKG);
    auto requests = Take(m_channelOut);
    ASSERT_EQ(requests.size(), 1u);
    const CFileTransferPackage* wanted =
        requests[0]->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First)->GetPackage();
    std::vector<std::string> names;
    for (int i = 0; i < wanted->GetEntryCount(); ++i) {
        names.push_back(wanted->GetEntry(i)->localFilename);
        EXPECT_EQ(wanted->GetEntry(i)->md5, Md5Of(m_listedContent[names.back()]));
    }
    EXPECT_EQ(names, (std::vector<std::string> { "media/empty.png", "media/short.png" }));
    EXPECT_TRUE(m_log.Has("Media file " + Data() + "media/empty.png does not match its MD5 " + Md5Of("empty") +
                          "... fetching it again."));
}

// A campaign still waiting for its media when the link goes counts as failed; the next link-up checks it again.
TEST_F(MarketingManagerFixture, LinkLossFailsACampaignWaitingForMediaAndLinkUpChecksItAgain)
{
    WriteCampaign(Data(), "c", kPast, kFuture, "5.6", { "media/a.png" });
    Boot();
    GoOnline();
    Step();
    ASSERT_EQ(CampaignStatusOf("c"), NEEDS_PKG);
    Device("/stall/local");
    Step();
    EXPECT_EQ(CampaignStatusOf("c"), DL_ERROR);
    EXPECT_TRUE(m_log.Has("Reset campaign c status to DL_ERROR"));
    Device("/stall/online");
    Step();
    EXPECT_TRUE(m_log.Has("Reset campaign c status to CHECK_MEDIA"));
    EXPECT_NE(CampaignStatusOf("c"), DL_ERROR);
}

TEST_F(MarketingManagerFixture, FailedMediaTransferMarksTheCampaignUntilTheNextLinkUp)
{
    auto asked = BootAskingTheStoreForMedia();
    ASSERT_TRUE(asked);
    FromStore("RESP", "/mktg/media", std::move(asked));
    Step(2);
    auto transfer = TakeTransferRequest();
    ASSERT_TRUE(transfer);
    transfer->SetEntryStatus(0, 4);
    TransferEnds(std::move(transfer));
    Step(2);
    EXPECT_EQ(CampaignStatusOf("c"), DL_ERROR);
    EXPECT_TRUE(m_log.Has("Campaign c went from DOWNLOADING to ERROR (download failed)"));
    Step(3);
    EXPECT_TRUE(Take(m_channelOut).empty()) << "no new request before the next link-up";
}
