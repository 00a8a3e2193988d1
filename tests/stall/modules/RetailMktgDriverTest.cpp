#include "DriverTestModule.h"

#include "stall/BusPost.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"

#include "support/MarketingPaths.h"
#include "support/TempDir.h"
#include "utilities/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace driver_test {
namespace {

using LoadState = MarketingLoadState;
using Slot = CAppBusPacket::PayloadIndex;

int64_t g_clock = 1000;
int64_t FakeClock() { return g_clock; }
int g_now = 0;
CTimeOfDay FakeNow() { return CTimeOfDay(g_now); }

constexpr int kHour = 3600;

// A small campaign of two dayparts in folder (relative to the temporary root), every reference resolving and
// every phase screen of the 5.6 experience there.
void WriteCampaign(const testing_support::TempDir& root, const std::string& folder, const std::string& name,
                   const std::string& first = "05:00:00", const std::string& second = "11:00:00")
{
    auto daypart = [](const std::string& start) {
        return R"({"StartTime":")" + start + R"(","ThemeID":"T","Phases":{"Ordering":{"Controls":[
            {"Control":"Slideshow","ControlID":"main","PlaylistID":"P","Bottom":0,"Left":0,"Width":10,"Height":10}]},
            "PreOrder":{"Controls":[]},"PostOrder":{"Controls":[]},"PostOrderEat":{"Controls":[]}}})";
    };
    const std::string copy = R"x({"Version":"1.0","Copy":[{"ID":"hello","Text":"Hi @(CustomerFirstName)"}]})x";
    const std::string media = R"({"Version":"1.0","Media":[{"ID":"M","RelativeFileName":"main.png","Type":"IMAGE"}]})";
    root.Write(folder + "campaign.json", R"({"Header":{"Name":")" + name + R"(","DeploymentID":"dep-)" + name +
                                             R"("},"Campaign":{"Version":"5.6","Files":{
        "Template":"template.json","DriveThruTemplate":"template.json","Themes":"themes.json",
        "Playlists":"playlists.json","Media":"media.json","Copy":"copy.json","Pricing":"pricing.json",
        "Actions":"actions.json","Payment":"payment.json","SuggestiveSellRules":"ss/rules.json",
        "SuggestiveSellCopy":"ss/copy.json","SuggestiveSellMedia":"ss/media.json"}}})");
    root.Write(folder + "template.json", R"({"Version":"1.2","Template":{"DayParts":{"Breakfast":)" + daypart(first) +
                                             R"(,"Lunch":)" + daypart(second) + "}}}");
    root.Write(folder + "themes.json", R"({"Version":"1.0","Themes":[{"ID":"T","Name":"Theme",
        "SkinDefinition":"skin.json","CopyDefinition":"themecopy.json","Fonts":[]}]})");
    root.Write(folder + "themecopy.json", copy);
    root.Write(
        folder + "playlists.json",
        R"({"Version":"1.0","Playlists":[{"ID":"P","Name":"Main","Assets":[{"MediaID":"M","Duration":5000}]}]})");
    root.Write(folder + "media.json", media);
    root.Write(folder + "main.png", "png");
    root.Write(folder + "copy.json", copy);
    root.Write(folder + "pricing.json", R"({"Version":"1.0","Pricing":[]})");
    root.Write(folder + "actions.json", R"({"Version":"1.0","Actions":[]})");
    root.Write(folder + "payment.json", R"({"Version":"1.0","Settings":{"MobileEnabled":true,"IdleTimeoutSeconds":30,
        "ApprovedPaymentResultsTimeoutSeconds":5,"ErrorPaymentResultsTimeoutSeconds":5}})");
    root.Write(folder + "ss/rules.json", R"({"Version":"1.1","Configuration":{"RuleDelayTimeSeconds":7},"Rules":[]})");
    root.Write(folder + "ss/copy.json", R"({"Version":"1.0","Copy":[]})");
    root.Write(folder + "ss/media.json", R"({"Version":"1.0","Media":[]})");
}

class RetailMktgDriverTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        g_now = 12 * kHour;
        m_module.SetMarketingManagerQueues(&m_toManager, &m_fromManager);
        WriteCampaign(m_root, "campaign/", "Spring");
        WriteCampaign(m_root, "evergreen/Campaigns/03.16 NewEvergreen/", "Evergreen");
        // The evergreen campaign names its files relative to the evergreen folder itself.
        WriteCampaign(m_root, "evergreen/", "Evergreen");
        m_root.Write("menu/productcatalog.json", R"({"Header":{"DeploymentID":"menu-1"},"Items":[{"PLU":"101"}]})");
        m_driver.SetEvergreenFolder(m_root.Str() + "evergreen/");
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
    }

    std::string Campaign() const { return m_root.Str() + "campaign/campaign.json"; }
    std::string Media() const { return m_root.Str() + "campaign/"; }
    std::string Menu() const { return m_root.Str() + "menu/productcatalog.json"; }

    // "verb resource To From" of each packet sent to the marketing manager since the last call.
    std::vector<std::string> ToManager()
    {
        m_sent = m_toManager.PopAll();
        std::vector<std::string> sent;
        for (const auto& packet : m_sent) {
            sent.push_back(packet->GetVerb() + " " + packet->GetResource() + " " + packet->GetTo() + " " +
                           packet->GetFrom());
        }
        return sent;
    }

    // The manager's answer to GET "/marketing/path".
    void AnswerPaths(const std::string& campaign, const std::string& menu, const std::string& media)
    {
        std::unique_ptr<CAppBusPacket> packet = testing_support::MarketingPathsAnswer(campaign, menu, media);
        ASSERT_TRUE(m_driver.HandleMarketingPacket(packet));
        EXPECT_FALSE(packet);
    }

    void Boot(const std::string& campaign, const std::string& menu, const std::string& media)
    {
        m_driver.RequestBoot();
        m_driver.Tick();
        m_driver.Tick();
        ASSERT_EQ(ToManager(), std::vector<std::string> { "GET /marketing/path Mktg Dept Mktg Driver" });
        AnswerPaths(campaign, menu, media);
        m_driver.Tick();
        ASSERT_TRUE(m_driver.IsRunning());
    }

    void BootOnCampaign()
    {
        Boot(Campaign(), Menu(), Media());
        m_driver.OnSetActive();
        Posted();
        Lines();
    }

    // One tick `seconds` later on the monotonic clock, the local time of day then being `timeOfDay`.
    void TickLater(int64_t seconds, int timeOfDay)
    {
        g_clock += seconds;
        g_now = timeOfDay;
        m_driver.Tick();
    }

    void Propose()
    {
        auto packet = MakePacket("POST", "/marketing/new", "RQST");
        ASSERT_TRUE(m_driver.HandleMarketingPacket(packet));
    }

    void UIUpdated()
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", "/marketing/updated");
        m_driver.HandleUIPacket(std::move(packet));
    }

    // The experience definition of each "/marketing/data" posted since the last call, by daypart name.
    std::vector<std::string> PublishedDayparts()
    {
        std::vector<std::string> dayparts;
        for (const std::string& command : Posted()) {
            EXPECT_EQ(command, "POST /marketing/data");
        }
        for (const auto& packet : m_posted) {
            EXPECT_EQ(packet->GetTo(), "UI Mgr|Retail");
            EXPECT_EQ(packet->GetFrom(), "Mktg Driver");
            const auto* definition = packet->GetPayload<StandardMarketingRecord>(Slot::First);
            dayparts.push_back(definition ? definition->DaypartName : "none");
        }
        return dayparts;
    }

    bool Logged(const std::string& line)
    {
        const std::vector<std::string> lines = m_log.Messages();
        m_lines.insert(m_lines.end(), lines.begin(), lines.end());
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }

    testing_support::TempDir m_root;
    CAppBusQueue m_toManager, m_fromManager;
    std::vector<std::unique_ptr<CAppBusPacket>> m_sent;
    std::vector<std::string> m_lines;
    CRetailMktgDriver m_driver { &FakeClock, &FakeNow };
};

TEST_F(RetailMktgDriverTest, BootLoadsCampaignAndCatalogAndTheFirstActivationPublishes)
{
    Boot(Campaign(), Menu(), Media());

    EXPECT_TRUE(Logged("Info | Booting...Waiting for marketing path"));
    EXPECT_TRUE(Logged("Info | Loaded messages file from " + Campaign()));
    EXPECT_TRUE(Logged("Info | Loaded product catalog from " + Menu()));
    EXPECT_TRUE(Logged("Info | Boot complete"));
    EXPECT_EQ(m_driver.GetPublishCount(), 1);
    EXPECT_EQ(m_driver.GetMediaPath(), Media());
    EXPECT_EQ(m_driver.GetRuleDelaySeconds(), 7);
    EXPECT_TRUE(Posted().empty()) << "boot publishes nothing";
    EXPECT_TRUE(ToManager().empty());

    m_driver.OnSetActive();
    ASSERT_EQ(PublishedDayparts(), std::vector<std::string> { "Lunch" });
    const auto* definition = m_posted[0]->GetPayload<CExperienceDefinition>(Slot::First);
    EXPECT_EQ(definition->CampaignName, "Spring");
    EXPECT_EQ(definition->ExperienceName, "5.6");
    EXPECT_EQ(definition->MediaPath, Media());
    EXPECT_EQ(definition->Media.count("M"), 1u);
    EXPECT_EQ(definition->CopyItems.count("hello"), 1u);
    EXPECT_EQ(m_driver.GetPublishCount(), 1);
    m_driver.OnSetActive();
    EXPECT_TRUE(Posted().empty()) << "a later activation publishes nothing";

    auto other = MakePacket("POST", "/marketing/other");
    EXPECT_FALSE(m_driver.HandleMarketingPacket(other));
    EXPECT_TRUE(other) << "left to the module";
}

TEST_F(RetailMktgDriverTest, ACampaignThatIsMissingFailsToLoadOrFailsValidationFallsBackToTheEvergreenOne)
{
    m_root.Write("broken/campaign.json", "{ not json");
    WriteCampaign(m_root, "invalid/", "Invalid");
    std::remove((m_root.Str() + "invalid/main.png").c_str());
    struct Case {
        std::string campaign;
        std::string menu;
        std::vector<std::string> lines;
        bool pathError;
    };
    const std::string badMenu = m_root.Str() + "menu/none.json";
    const Case cases[] = {
        { "",
          "",
          { "Info | No product catalog available. POS descriptions will be used and suggestive sell will be turned "
            "off." },
          false },
        { m_root.Str() + "none/campaign.json",
          Menu(),
          { "Warning | Failed to load campaign file " + m_root.Str() + "none/campaign.json" },
          true },
        { m_root.Str() + "broken/campaign.json",
          Menu(),
          { "Warning | Failed to load campaign file " + m_root.Str() + "broken/campaign.json" },
          true },
        { m_root.Str() + "invalid/campaign.json",
          badMenu,
          { "Warning | Missing main media file 'main.png' referenced from media item 'M'",
            "Warning | Campaign validation failed for " + m_root.Str() + "invalid/campaign.json",
            "Warning | Product catalog at " + badMenu +
                " could not be loaded. POS descriptions will be used and suggestive sell will be turned off." },
          true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.campaign);
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
        m_lines.clear();
        const std::string media = c.campaign.substr(0, c.campaign.rfind('/') + 1);
        Boot(c.campaign, c.menu, media);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(Logged(line)) << line;
        }
        EXPECT_TRUE(Logged("Info | Loaded evergreen messages file from " + m_root.Str() +
                           "evergreen/Campaigns/03.16 NewEvergreen/campaign.json"));
        EXPECT_EQ(m_driver.GetMediaPath(), m_root.Str() + "evergreen/");
        EXPECT_EQ(m_driver.GetTables().campaignName, "Evergreen");
        EXPECT_TRUE(m_driver.GetTables().productCatalog.empty() || c.menu == Menu());
        const std::vector<std::string> sent = ToManager();
        if (c.pathError) {
            ASSERT_EQ(sent, std::vector<std::string> { "POST /marketing/path/error Mktg Dept Mktg Driver" });
            EXPECT_EQ(PayloadText(*m_sent[0], Slot::First), c.campaign);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(RetailMktgDriverTest, WithoutAnyCampaignTheLoadStillCompletes)
{
    m_driver.SetEvergreenFolder(m_root.Str() + "nowhere/");
    Boot("", "", "");
    EXPECT_TRUE(Logged("Warning | No messages file could be loaded (including evergreen.)"));
    EXPECT_TRUE(Logged("Info | Boot complete"));
    m_driver.OnSetActive();
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "" });
}

// Dayparts 05:00 and 11:00 at 23:00: the timer runs six hours, and the change is published once the time of
// day is past the start.
TEST_F(RetailMktgDriverTest, ADaypartChangeIsPublishedWhenItsStartHasPassedAcrossMidnight)
{
    g_now = 23 * kHour;
    BootOnCampaign();
    const int32_t count = m_driver.GetPublishCount();

    TickLater(6 * kHour - 1, 5 * kHour - 1);
    TickLater(1, 5 * kHour);
    EXPECT_TRUE(Posted().empty()) << "not yet later than the start";
    TickLater(1, 5 * kHour + 1);
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Breakfast" });
    EXPECT_EQ(m_driver.GetPublishCount(), count + 1);
    EXPECT_TRUE(Logged("Info | Ready to change daypart as soon as visit state is valid"));
    EXPECT_TRUE(Logged("Info | Processing daypart change in Idle"));

    // Next: 11:00, six hours less a second away.
    TickLater(6 * kHour - 2, 11 * kHour);
    EXPECT_TRUE(Posted().empty());
    TickLater(1, 11 * kHour + 1);
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Lunch" });
}

// A daypart starting at 23:59:59 is passed at midnight, and the one after it is still published.
TEST_F(RetailMktgDriverTest, ADaypartStartingAtTheLastSecondOfTheDayIsPassedAtMidnight)
{
    WriteCampaign(m_root, "campaign/", "Spring", "23:59:59", "12:00:00");
    g_now = 23 * kHour + 59 * 60 + 58;
    BootOnCampaign();

    TickLater(1, g_now + 1);
    EXPECT_TRUE(Posted().empty());
    TickLater(1, 0);
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Breakfast" });

    TickLater(12 * kHour, 12 * kHour + 1);
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Lunch" }) << "later changes still go through";
}

// The local time steps (a corrected clock, a daylight-saving change) while the monotonic timer runs on: the
// daypart follows the local time at the next idle tick either way, and a step within a daypart changes nothing.
TEST_F(RetailMktgDriverTest, TheDaypartFollowsTheLocalTimeWhenItStepsPastTheTimer)
{
    g_now = 10 * kHour + 30 * 60;
    BootOnCampaign();
    TickLater(1, g_now + 1);
    EXPECT_TRUE(Posted().empty());

    // An hour ahead, with half an hour left on the timer: lunch at once.
    TickLater(1, 11 * kHour + 31 * 60);
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Lunch" });
    EXPECT_TRUE(Logged("Info | Ready to change daypart as soon as visit state is valid"));

    // Back within lunch: nothing; back across its start: breakfast again.
    TickLater(1, 11 * kHour + 5 * 60);
    EXPECT_TRUE(Posted().empty());
    TickLater(1, 10 * kHour + 50 * 60);
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Breakfast" });

    // From there the time runs evenly again: lunch on time.
    TickLater(10 * 60, 11 * kHour);
    EXPECT_TRUE(Posted().empty());
    TickLater(1, g_now + 1);
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Lunch" });
}

TEST_F(RetailMktgDriverTest, ANewCampaignIsLoadedPublishedAndReportedOnceTheUIShowsIt)
{
    BootOnCampaign();
    WriteCampaign(m_root, "summer/", "Summer");
    Propose();
    m_driver.Tick();
    EXPECT_EQ(ToManager(), std::vector<std::string> { "GET /marketing/path Mktg Dept Mktg Driver" });
    EXPECT_EQ(m_driver.GetLoadState(), LoadState::WaitForMktgPath);
    m_driver.Tick();
    EXPECT_TRUE(Posted().empty());

    const int32_t count = m_driver.GetPublishCount();
    AnswerPaths(m_root.Str() + "summer/campaign.json", Menu(), m_root.Str() + "summer/");
    m_driver.Tick();
    EXPECT_EQ(PublishedDayparts(), std::vector<std::string> { "Lunch" });
    EXPECT_EQ(m_posted[0]->GetPayload<CExperienceDefinition>(Slot::First)->CampaignName, "Summer");
    EXPECT_EQ(m_driver.GetPublishCount(), count + 1);
    EXPECT_EQ(m_driver.GetLoadState(), LoadState::WaitForUIUpdate);
    EXPECT_TRUE(Logged("Info | WaitForMktgPath -> WaitForUIUpdate on marketing updated."));

    // A proposal now waits for Idle.
    Propose();
    m_driver.Tick();
    EXPECT_TRUE(ToManager().empty());
    UIUpdated();
    m_driver.Tick();
    ASSERT_EQ(ToManager(), std::vector<std::string> { "POST /marketing/updated  " });
    EXPECT_TRUE(Logged("Info | WaitForUIUpdate -> Idle on ui marketing updated"));
    EXPECT_EQ(m_driver.GetLoadState(), LoadState::Idle);
    m_driver.Tick();
    EXPECT_EQ(ToManager(), std::vector<std::string> { "GET /marketing/path Mktg Dept Mktg Driver" });
}

TEST_F(RetailMktgDriverTest, AManagerThatNeverAnswersBootsOnTheEvergreenCampaignAndIsAskedAgain)
{
    m_driver.RequestBoot();
    m_driver.Tick();
    m_driver.Tick();
    ToManager();
    g_clock += CRetailMktgDriver::kPathWaitSeconds - 1;
    m_driver.Tick();
    EXPECT_FALSE(m_driver.IsRunning());
    g_clock += 1;
    m_driver.Tick();
    ASSERT_TRUE(m_driver.IsRunning());
    EXPECT_TRUE(Logged("Warning | No marketing paths within 30 seconds; booting on the evergreen campaign"));
    EXPECT_TRUE(Logged("Info | Boot complete"));
    EXPECT_EQ(m_driver.GetTables().campaignName, "Evergreen");

    m_driver.Tick();
    EXPECT_EQ(ToManager(), std::vector<std::string> { "GET /marketing/path Mktg Dept Mktg Driver" });
    AnswerPaths(Campaign(), Menu(), Media());
    m_driver.Tick();
    EXPECT_EQ(m_driver.GetTables().campaignName, "Spring");
}

TEST_F(RetailMktgDriverTest, TheWaitsForPathsAndForTheUIEndAndLaterChangesStillGoThrough)
{
    BootOnCampaign();
    Propose();
    m_driver.Tick();
    ToManager();
    g_clock += CRetailMktgDriver::kPathWaitSeconds;
    m_driver.Tick();
    EXPECT_TRUE(Logged("Warning | No marketing paths within 30 seconds; keeping the campaign shown and asking again"));
    EXPECT_EQ(m_driver.GetLoadState(), LoadState::Idle);
    m_driver.Tick();
    EXPECT_EQ(ToManager(), std::vector<std::string> { "GET /marketing/path Mktg Dept Mktg Driver" });

    AnswerPaths(Campaign(), Menu(), Media());
    m_driver.Tick();
    ASSERT_EQ(m_driver.GetLoadState(), LoadState::WaitForUIUpdate);
    g_clock += CRetailMktgDriver::kUIUpdateWaitSeconds;
    m_driver.Tick();
    EXPECT_TRUE(Logged("Warning | No marketing update from the UI within 30 seconds; back to Idle"));
    EXPECT_EQ(m_driver.GetLoadState(), LoadState::Idle);
    EXPECT_TRUE(ToManager().empty()) << "the manager keeps the old media";
    Propose();
    m_driver.Tick();
    EXPECT_EQ(ToManager(), std::vector<std::string> { "GET /marketing/path Mktg Dept Mktg Driver" });

    m_driver.RequestShutdown();
    m_driver.Tick();
    EXPECT_EQ(m_driver.GetMode(), ComponentMode::Shutdown);
    EXPECT_TRUE(Logged("Info | Shutdown"));
}

// A manager that answers late still answers every request: the driver, done waiting, asks again and gets both
// answers, one tick apart. Only the answer to its last request is taken, at boot and in Run alike, so the next
// campaign proposed is loaded from its own answer and the manager hears of the update only once it is shown.
TEST_F(RetailMktgDriverTest, ALateAnswerNeverStandsInForTheAnswerToALaterRequest)
{
    WriteCampaign(m_root, "summer/", "Summer");
    const auto answer = [&](const std::string& folder) {
        AnswerPaths(m_root.Str() + folder + "campaign.json", Menu(), m_root.Str() + folder);
    };
    const auto published = [&] {
        std::vector<std::string> names;
        for (const std::string& command : Posted()) {
            EXPECT_EQ(command, "POST /marketing/data");
        }
        for (const auto& packet : m_posted) {
            names.push_back(packet->GetPayload<CExperienceDefinition>(Slot::First)->CampaignName);
        }
        return names;
    };
    const std::vector<std::string> asked { "GET /marketing/path Mktg Dept Mktg Driver" };
    const std::vector<std::string> updated { "POST /marketing/updated  " };
    for (const bool atBoot : { true, false }) {
        SCOPED_TRACE(atBoot ? "at boot" : "in Run");
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
        if (atBoot) {
            m_driver.RequestBoot();
            m_driver.Tick();
            m_driver.Tick();
        } else {
            BootOnCampaign();
            Propose();
            m_driver.Tick();
        }
        ASSERT_EQ(ToManager(), asked);
        g_clock += CRetailMktgDriver::kPathWaitSeconds;
        m_driver.Tick();
        ASSERT_TRUE(m_driver.IsRunning());
        m_driver.OnSetActive();
        published();
        m_driver.Tick();
        ASSERT_EQ(ToManager(), asked) << "asked again";

        answer("campaign/");
        m_driver.Tick();
        answer("campaign/");
        m_driver.Tick();
        EXPECT_EQ(published(), std::vector<std::string> { "Spring" });
        UIUpdated();
        m_driver.Tick();
        EXPECT_EQ(ToManager(), updated);

        Propose();
        m_driver.Tick();
        EXPECT_EQ(ToManager(), asked);
        m_driver.Tick();
        EXPECT_TRUE(published().empty()) << "published before the manager answered";
        UIUpdated();
        m_driver.Tick();
        EXPECT_TRUE(ToManager().empty()) << "the manager told of an update before the new campaign is shown";
        answer("summer/");
        m_driver.Tick();
        EXPECT_EQ(published(), std::vector<std::string> { "Summer" });
        EXPECT_EQ(m_driver.GetMediaPath(), m_root.Str() + "summer/");
        UIUpdated();
        m_driver.Tick();
        EXPECT_EQ(ToManager(), updated);
    }
}

}  // namespace
}  // namespace driver_test

// Many media names looked at together (through a folder snapshot) are judged as one name looked at alone:
// names in another case, through a link inside the media folder, missing, or leading out of it.
TEST(RetailMktgMediaFilesTest, NamesLookedAtTogetherAreJudgedAsOneAlone)
{
    testing_support::TempDir root;
    root.Write("media/sub/main.png", "png");
    root.Write("media/Thumb.PNG", "png");
    root.Write("outside/secret.png", "png");
    std::filesystem::create_directory_symlink("sub", root.Path() / "media" / "inside");
    std::filesystem::create_directory_symlink(root.Path() / "outside", root.Path() / "media" / "out");
    CRetailMktgDriver driver;
    driver.SetMediaPath(root.Str() + "media/");
    CFolderSnapshot snapshot;
    const struct {
        const char* name;
        bool exists;
    } cases[] = {
        { "sub/main.png", true },    { "sub\\main.png", true },          { "thumb.png", true },
        { "inside/main.png", true }, { "sub/none.png", false },          { "none/main.png", false },
        { "out/secret.png", false }, { "../outside/secret.png", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(driver.MediaFileExists(c.name), c.exists);
        EXPECT_EQ(driver.MediaFileExists(c.name, snapshot), c.exists);
    }
}
