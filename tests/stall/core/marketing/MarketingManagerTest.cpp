#include "MarketingManagerFixture.h"

#include "support/ZoneScope.h"

#include <algorithm>
#include <cstdio>

using Lines = std::vector<std::string>;

namespace {

std::string Slot(const CAppBusPacket& packet, CAppBusPacket::PayloadIndex index)
{
    const std::string* text = packet.GetPayload<std::string>(index);
    return text ? *text : "<none>";
}

// Now moved by offset seconds, as a store may write it: local time without a zone, UTC with "Z", or the time of a
// zone minutes ahead of UTC with that offset.
enum class Zone { None, Utc, Offset };
std::string StoreTime(int offset, Zone zone, const char* fraction = "", int minutesAhead = 330)
{
    std::time_t when = std::time(nullptr) + offset;
    std::tm fields {};
    if (zone == Zone::None) {
        localtime_r(&when, &fields);
    } else {
        when += zone == Zone::Offset ? minutesAhead * 60 : 0;
        gmtime_r(&when, &fields);
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
    std::string written = std::string(text) + fraction;
    if (zone == Zone::Utc) {
        written += "Z";
    } else if (zone == Zone::Offset) {
        std::snprintf(text, sizeof text, "%c%02d:%02d", minutesAhead < 0 ? '-' : '+', std::abs(minutesAhead) / 60,
                      std::abs(minutesAhead) % 60);
        written += text;
    }
    return written;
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

// Dates as a store writes them: with "T", a fraction, "Z" or an offset, read as the instant they name in the
// stall's zone (winter: six hours behind UTC).
TEST_F(MarketingManagerFixture, CampaignDatesInEveryIsoFormAreTheInstantsTheyName)
{
    testing_support::ZoneScope zone("America/Chicago");
    const std::string past = "2000-01-01T00:00:00.000";
    const std::string ahead = "2999-01-01T00:00:00";
    const struct {
        const char* name;
        std::string activation;
        std::string end;
        int32_t status;
    } cases[] = {
        { "between", StoreTime(-3600, Zone::None, ".000"), StoreTime(3600, Zone::Utc), ACTIVE },
        { "yearsAhead", ahead, "2999-12-31T00:00:00.000", READY },
        { "offset", StoreTime(-7200, Zone::Offset, ".5"), StoreTime(3600, Zone::Offset, "", -300), ACTIVE },
        { "endedInUtc", past, StoreTime(-3600, Zone::Utc), EXPIRED },
        { "oldSpaceForm", "2001-01-01 00:00:00.000", "2999-01-01 00:00:00.000", ACTIVE },
    };
    for (const auto& c : cases) {
        WriteCampaign(Data(), c.name, c.activation.c_str(), c.end.c_str());
    }
    Boot();
    for (const auto& c : cases) {
        EXPECT_EQ(CampaignStatusOf(c.name), c.status) << c.name << " " << c.activation << " to " << c.end;
    }
    // The latest activation plays.
    Step();
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "between");
}

TEST_F(MarketingManagerFixture, CampaignOrCatalogWithADateThatDoesNotReadIsNotScheduled)
{
    const struct {
        const char* name;
        const char* activation;
        const char* end;
        const char* key;
    } cases[] = {
        { "empty", "", kFuture, "ActivationDate" },
        { "words", "next Tuesday 03:00", kFuture, "ActivationDate" },
        { "timeAlone", "25:00", kFuture, "ActivationDate" },
        { "hour25", "2026-12-18T25:00:00", kFuture, "ActivationDate" },
        { "february30", "2026-02-30T00:00:00", kFuture, "ActivationDate" },
        { "month13", kPast, "2026-13-01T00:00:00", "EndDate" },
        { "trailing", kPast, "2999-01-01T00:00:00 tomorrow", "EndDate" },
    };
    for (const auto& c : cases) {
        WriteCampaign(Data(), c.name, c.activation, c.end);
    }
    WriteCatalog(Data(), "unread", "2026-12-18T03:00:00 CST");
    Boot();
    EXPECT_TRUE(m_manager->GetSchedule().campaigns.empty());
    EXPECT_TRUE(m_manager->GetSchedule().catalogs.empty());
    for (const auto& c : cases) {
        EXPECT_TRUE(m_log.Has("Did not schedule campaign " + std::string(c.name) +
                              " because some needed elements could not be parsed."))
            << c.name;
        EXPECT_TRUE(m_log.Has("JSON campaign object's \"" + std::string(c.key) + "\" (" +
                              (std::string(c.key) == "EndDate" ? c.end : c.activation) +
                              ") does not read as a time. Unable to read activation time."))
            << c.name;
    }
    EXPECT_TRUE(m_log.Has("JSON product catalog object's \"ActivationDate\" (2026-12-18T03:00:00 CST) does not read "
                          "as a time. Unable to read activation time."));
    EXPECT_TRUE(m_log.Has("Did not schedule product catalog unread because some needed elements could not be parsed."));
    Step();
    EXPECT_EQ(m_manager->GetCurrentCampaign(), "");
    EXPECT_EQ(m_manager->GetCurrentCatalog(), "");
}

TEST_F(MarketingManagerFixture, CatalogDatedAheadWithATWaitsAndOneInThePastBecomesCurrent)
{
    testing_support::ZoneScope zone("America/Chicago");
    WriteCatalog(Data(), "old", "2001-01-01 00:00:00.000");
    WriteCatalog(Data(), "past", StoreTime(-3600, Zone::Utc, ".000").c_str());
    WriteCatalog(Data(), "ahead", StoreTime(86400, Zone::None).c_str());
    Boot();
    EXPECT_EQ(CatalogStatusOf("old"), CATALOG_ACTIVE);
    EXPECT_EQ(CatalogStatusOf("past"), CATALOG_ACTIVE);
    EXPECT_EQ(CatalogStatusOf("ahead"), CATALOG_READY);
    Step();
    EXPECT_EQ(m_manager->GetCurrentCatalog(), "past");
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

// A media request the store never answers fails its campaign or catalog after two minutes, as a failed download
// would, so that the ones behind it are stepped and ask in their turn; the store's late answer is not taken for the
// next request's.
TEST_F(MarketingManagerFixture, AMediaRequestTheStoreLeavesUnansweredFailsWithinTwoMinutes)
{
    WriteCampaign(Data(), "fetching", kPast, kFuture, "5.6", { "media/a.png" });
    WriteCampaign(Data(), "behind", "2001-01-01 00:00:00.000", kFuture, "5.6", { "media/c.png" });
    WriteCatalog(Data(), "menu", kPast, { "media/m.png" });
    Boot();
    GoOnline();
    Take(m_channelOut);
    Step();
    ASSERT_EQ(CampaignStatusOf("fetching"), NEEDS_PKG);
    auto first = Take(m_channelOut);
    ASSERT_EQ(first.size(), 1u);
    auto lateAnswer =
        first[0]->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First)->GetPackage()->Clone();

    s_clock += 119;
    Step(2);
    EXPECT_EQ(CampaignStatusOf("fetching"), NEEDS_PKG);
    EXPECT_EQ(CampaignStatusOf("behind"), CHECK_MEDIA);
    s_clock += 1;
    Step();
    EXPECT_EQ(CampaignStatusOf("fetching"), DL_ERROR);
    EXPECT_TRUE(m_log.Has("The store did not answer the media request of fetching within 120 s"));
    Step();
    EXPECT_EQ(CampaignStatusOf("behind"), NEEDS_PKG);
    auto second = Take(m_channelOut);
    ASSERT_EQ(second.size(), 1u);
    const CFileTransferPackage* asked =
        second[0]->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First)->GetPackage();
    EXPECT_EQ(asked->GetEntry(0)->localFilename, "media/c.png");

    FromStore("RESP", "/mktg/media", std::move(lateAnswer));
    Step(2);
    EXPECT_TRUE(m_log.Has("Dropping the store's late answer to a media request already given up"));
    EXPECT_EQ(CampaignStatusOf("behind"), NEEDS_PKG);
    FromStore("RESP", "/mktg/media", asked->Clone());
    Step(2);
    EXPECT_EQ(CampaignStatusOf("behind"), DOWNLOADING);
    auto transfer = TakeTransferRequest();
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->GetEntry(0)->localFilename, "media/c.png");
    transfer->SetEntryStatus(0, 3);
    TransferEnds(std::move(transfer));
    Step(2);

    // The catalog, its turn come, waits as long for its answer.
    ASSERT_EQ(CatalogStatusOf("menu"), NEEDS_PKG_ACTIVE);
    ASSERT_EQ(Take(m_channelOut).size(), 1u);
    s_clock += 120;
    Step();
    EXPECT_EQ(CatalogStatusOf("menu"), DOWNLOAD_ERROR_ACTIVE);
    EXPECT_TRUE(m_log.Has("The store did not answer the media request of menu within 120 s"));
}

// The store leaves media requests unanswered: each is given up after two minutes and asked again while the link
// stays up, the wait between requests growing to an hour and no further. Once the store answers, the campaign (or
// catalog) fetches its media and is shown.
class MarketingMediaAskedAgainTest : public MarketingManagerFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool Catalog() const { return GetParam(); }
    // The status of the campaign or catalog, and the one of the two given that it should have.
    int32_t Status() const { return Catalog() ? CatalogStatusOf("menu") : CampaignStatusOf("c"); }
    int32_t Either(int32_t campaign, int32_t catalog) const { return Catalog() ? catalog : campaign; }
};

TEST_P(MarketingMediaAskedAgainTest, AnUnansweredRequestIsAskedAgainOnAGrowingWaitAtMostAnHourApart)
{
    if (Catalog()) {
        WriteCatalog(Data(), "menu", kPast, { "media/m.png" });
    } else {
        WriteCampaign(Data(), "c", kPast, kFuture, "5.6", { "media/a.png" });
    }
    Boot();
    GoOnline();
    Take(m_channelOut);
    const std::vector<int64_t> times = MediaRequestTimes(6 * 3600);
    ASSERT_FALSE(times.empty());
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) {
        gaps.push_back(times[i] - times[i - 1]);
    }
    // Two minutes for the answer, then a wait of two minutes doubled at each request left unanswered, the requests
    // never more than an hour apart. A catalog asks a step after it has checked its media again.
    const std::vector<int64_t> expected { 240, 360, 600, 1080, 2040, 3599, 3599, 3599, 3599 };
    ASSERT_EQ(gaps.size(), expected.size()) << "requests in six hours: " << times.size();
    for (size_t i = 0; i < gaps.size(); ++i) {
        EXPECT_NEAR(gaps[i], expected[i], Catalog() ? 1 : 0) << "gap " << i;
        EXPECT_LE(gaps[i], 3600) << "gap " << i;
    }
    // Between requests it is failed, as before, and holds nothing up.
    EXPECT_EQ(Status(), Either(DL_ERROR, DOWNLOAD_ERROR_ACTIVE));

    // The store answers the next request: the media are fetched and the campaign or catalog is shown.
    ASSERT_EQ(MediaRequestTimes(3600, true).size(), 1u);
    EXPECT_EQ(Status(), Either(NEEDS_PKG, NEEDS_PKG_ACTIVE));
    ASSERT_TRUE(m_lastAsked);
    Take(m_retailOut);
    FromStore("RESP", "/mktg/media", m_lastAsked->Clone());
    Step(2);
    auto transfer = TakeTransferRequest();
    ASSERT_TRUE(transfer);
    m_dir.Write(Relative(Data()) + transfer->GetEntry(0)->localFilename, "m");
    transfer->SetEntryStatus(0, 3);
    TransferEnds(std::move(transfer));
    Step(2);
    if (Catalog()) {
        EXPECT_EQ(CatalogStatusOf("menu"), CATALOG_ACTIVE);
        EXPECT_EQ(m_manager->GetCurrentCatalog(), "menu");
    } else {
        EXPECT_EQ(CampaignStatusOf("c"), ACTIVE);
        EXPECT_EQ(m_manager->GetCurrentCampaign(), "c");
        EXPECT_EQ(Commands(m_retailOut), Lines { "POST /marketing/new" });
    }
    // Answered, the store is asked nothing more.
    EXPECT_TRUE(MediaRequestTimes(2 * 3600).empty());
}

INSTANTIATE_TEST_SUITE_P(CampaignOrCatalog, MarketingMediaAskedAgainTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Catalog" : "Campaign";
                         });

// A late answer to a request given up: taken while its campaign waits to ask again and nothing else is asked for;
// once it has asked again, the first answer of the two is taken and the other dropped, whichever comes first.
struct LateAnswerCase {
    const char* name;
    int64_t answeredAt;   // seconds after the first request
    bool firstAnswered;   // the given-up request's answer comes, before the second's
    bool secondAnswered;  // the answer to the request asked again
};

class MarketingLateMediaAnswerTest : public MarketingManagerFixture,
                                     public ::testing::WithParamInterface<LateAnswerCase> {};

TEST_P(MarketingLateMediaAnswerTest, IsTakenOnceAndNeverForAnotherRequest)
{
    const LateAnswerCase& c = GetParam();
    auto first = BootAskingTheStoreForMedia();
    ASSERT_TRUE(first);
    s_clock += 120;
    Step();
    ASSERT_EQ(CampaignStatusOf("c"), DL_ERROR);
    MediaRequestTimes(c.answeredAt - 120);
    std::unique_ptr<CFileTransferPackage> second = std::move(m_lastAsked);
    EXPECT_EQ(second != nullptr, c.answeredAt >= 240) << "asked again four minutes after the first request";
    if (c.firstAnswered) {
        FromStore("RESP", "/mktg/media", first->Clone());
    }
    if (c.secondAnswered) {
        ASSERT_TRUE(second);
        FromStore("RESP", "/mktg/media", second->Clone());
    }
    Step(2);
    EXPECT_EQ(CampaignStatusOf("c"), DOWNLOADING);
    auto transfer = TakeTransferRequest();
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->GetEntry(0)->localFilename, "media/a.png");
    EXPECT_EQ(m_log.Has("Dropping the store's late answer to a media request already given up"),
              c.firstAnswered && c.secondAnswered);
    transfer->SetEntryStatus(0, 3);
    TransferEnds(std::move(transfer));
    Step(2);
    EXPECT_EQ(CampaignStatusOf("c"), ACTIVE);
    // Nothing is asked for again and no second transfer starts.
    for (int i = 0; i < 600; ++i) {
        ++s_clock;
        Step();
    }
    EXPECT_TRUE(Take(m_channelOut).empty());
    EXPECT_FALSE(TakeTransferRequest());
}

INSTANTIATE_TEST_SUITE_P(Cases, MarketingLateMediaAnswerTest,
                         ::testing::Values(LateAnswerCase { "LateBeforeAskingAgain", 150, true, false },
                                           LateAnswerCase { "OnlyTheSecondRequestAnswered", 300, false, true },
                                           LateAnswerCase { "BothAnsweredTheLateOneFirst", 300, true, true }),
                         [](const ::testing::TestParamInfo<LateAnswerCase>& info) { return info.param.name; });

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
    // Unlike a request left unanswered, a failed download is not asked for again on the same link.
    EXPECT_TRUE(MediaRequestTimes(2 * 3600).empty()) << "no new request before the next link-up";
    EXPECT_EQ(CampaignStatusOf("c"), DL_ERROR);
}
