// The marketing manager's status reaching the store through the real report manager's sync.
#include "MarketingManagerFixture.h"

#include "data/report/shared/ReportMessage.h"
#include "stall/core/reporting/ReportManager.h"

// Runs a real report manager beside the fixture's marketing manager and checks what marketing
// status it sends towards the store. The test writes a campaign, a catalog and media files, the
// fixture's calls move the marketing side on, and MarketingSynced then steps the report manager
// and picks the marketing part out of its channel messages. SetUp has already taken the report
// manager online, so silence before GoOnline comes from the marketing side still being local.
class MarketingReportSyncTest : public MarketingManagerFixture {
protected:
    void SetUp() override
    {
        MarketingManagerFixture::SetUp();
        m_reports = std::make_unique<CReportManager>();
        m_reports->Reset();
        m_reports->SetDeviceInQueue(&m_reportsIn);
        m_reports->SetDeviceOutQueue(&m_reportsOut);
        m_reports->SetChannelInQueue(&m_reportsChannelIn);
        m_reports->SetChannelOutQueue(&m_reportsChannelOut);
        g_pReportManager = m_reports.get();
        for (const char* resource : { "/boot", "/stall/online" }) {
            auto packet = Packet("POST", resource);
            ASSERT_TRUE(m_reportsIn.Push(packet));
            m_reports->Step();
            m_reports->Step();
        }
        // Throws away what boot and going online produced, so the first MarketingSynced call sees
        // later messages only.
        Take(m_reportsChannelOut);
    }
    void TearDown() override
    {
        // The global doesn't own the manager, so it is cleared first and never points at a
        // destroyed one.
        g_pReportManager = nullptr;
        m_reports.reset();
        MarketingManagerFixture::TearDown();
    }
    // The Marketing member of the sync messages the report manager sent since the last call.
    std::vector<Json::Value> MarketingSynced()
    {
        m_reports->Step();
        std::vector<Json::Value> synced;
        for (auto& packet : Take(m_reportsChannelOut)) {
            auto message = packet->TakePayload<CReportMessage>(CAppBusPacket::PayloadIndex::First);
            if (message && message->GetSyncInfo() && !message->GetSyncInfo()->Marketing.isNull()) {
                synced.push_back(message->GetSyncInfo()->Marketing);
            }
        }
        return synced;
    }

    // The manager holds pointers to these queues; declared before it, they are also destroyed
    // after it.
    CAppBusQueue m_reportsIn;
    CAppBusQueue m_reportsOut;
    CAppBusQueue m_reportsChannelIn;
    CAppBusQueue m_reportsChannelOut;
    std::unique_ptr<CReportManager> m_reports;
};

TEST_F(MarketingReportSyncTest, ActiveCampaignAndMediaReachTheStoresSync)
{
    WriteCampaign(Data(), "spring", kPast, kFuture, "5.6", { "media/a.png" });
    WriteCatalog(Data(), "menu", kPast);
    m_dir.Write(Relative(Data()) + "media/a.png", "a");
    m_dir.Write(Relative(Data()) + "media/sub/b.png", "b");
    Boot();
    EXPECT_TRUE(MarketingSynced().empty()) << "nothing is reported while local";
    GoOnline();
    Step();
    std::vector<Json::Value> synced = MarketingSynced();
    ASSERT_FALSE(synced.empty());
    // Several syncs may arrive, and the last one carries the newest state.
    const Json::Value& last = synced.back();
    EXPECT_EQ(last["ActiveCampaign"].asString(), "spring");
    EXPECT_EQ(last["ActiveCatalog"].asString(), "menu");
    ASSERT_EQ(last["Campaigns"].size(), 1u);
    EXPECT_EQ(last["Campaigns"][0]["Status"].asString(), "ACTIVE");
    EXPECT_EQ(last["Campaigns"][0]["Header"]["DeploymentID"].asString(), "id-spring");
    EXPECT_EQ(last["Catalogs"][0]["Status"].asString(), "ACTIVE");
    std::vector<std::string> media;
    for (const Json::Value& file : last["MediaFiles"]) {
        media.push_back(file.asString());
    }
    // Sorting keeps the check independent of the order in which the files are listed.
    std::sort(media.begin(), media.end());
    EXPECT_EQ(media, (std::vector<std::string> { "a.png", "sub/b.png" }));
}
