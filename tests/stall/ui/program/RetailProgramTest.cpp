// The retail UI mode in the real stall with its window, against the store simulator with the sample campaign:
// a campaign loads on the loader thread behind the loading screen and starts its experience, a second one
// follows, a checked-in customer's picture reaches the customer profile package, and a campaign with bad
// pieces is shown without them.

#include "stall/ui/program/StallWindowFixture.h"

#include "lumenkraft/support/TestImages.h"
#include "stall/SampleCampaign.h"
#include "stall/PaymentProgramFixture.h"
#include "stall/StoreSimulator.h"
#include "stall/modules/RetailProgramFixture.h"
#include "support/XdoTool.h"
#include "utilities/httpclient/server/TestServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace retail_program_test {

namespace {

namespace fs = std::filesystem;

using http_test::CTestServer;
using retail_program_test::RetailProgramTest;
using sample_campaign_test::EditJson;
using stall_window_test::ItemProperty;
using stall_window_test::TreeHasId;
using stall_window_test::TreeHasText;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::LogLine;
using testing_support::MakeJpeg;
using testing_support::ParseLog;
using testing_support::Rgba;

constexpr const char* kActivated = "Activated experience (5.6)";
constexpr const char* kProposed = "New experience proposed with standard marketing (5.6)";

class RetailWindowProgramTest : public stall_window_test::StallWindowFixture {
protected:
    void SetUp() override
    {
        StallWindowFixture::SetUp();
        ASSERT_TRUE(sample_campaign_test::CopySampleCampaign(Marketing()));
    }

    std::string Marketing() const { return Root() + "/data/stall/marketing/"; }
    std::string SampleFile(const std::string& name) const { return Marketing() + "Campaigns/Sample/" + name; }

    // The skin and scripts of the themes with the ids given (every theme when none is given).
    void SetThemes(const std::string& skin, const std::vector<std::string>& scripts,
                   const std::set<std::string>& ids = {})
    {
        EditJson(SampleFile("Themes.json"), [&](Json::Value& root) {
            for (Json::Value& theme : root["Themes"]) {
                if (!ids.empty() && ids.count(theme["ID"].asString()) == 0) {
                    continue;
                }
                theme["SkinDefinition"] = skin;
                theme["Scripts"] = Json::Value(Json::arrayValue);
                for (const std::string& script : scripts) {
                    theme["Scripts"].append(script);
                }
            }
        });
    }

    void ListMedia(const std::vector<std::string>& files)
    {
        sample_campaign_test::ListCampaignMedia(SampleFile("campaign.json"), files);
    }

    void TearDown() override
    {
        unsetenv("VALKO_FAKE_TIME_OF_DAY_FILE");
        unsetenv("VALKO_MARKETING_PAUSE_AT");
        unsetenv("VALKO_MARKETING_PAUSE_FILE");
        StallWindowFixture::TearDown();
    }

    // Breakfast from 05:00, lunch from 10:30, and the programs' time of day read from a file the test writes,
    // so that lunch begins when the test moves the time.
    void SetTimeOfDay(const std::string& time)
    {
        // Renamed into place: the program never reads a half-written time.
        const std::string path = m_dir.Str() + "time-of-day.txt";
        fs::rename(m_dir.Write("time-of-day.txt.new", time + "\n"), path);
        setenv("VALKO_FAKE_TIME_OF_DAY_FILE", path.c_str(), 1);
    }

    bool StartWithStore()
    {
        m_store = std::make_unique<StoreSimulator>(m_dir.Str());
        return m_store->Port() > 0 &&
               Start(R"(, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1)", m_store->Port());
    }

    int Count(const std::string& message) const { return CountLogMessage(ReadLog(), message); }
    int CountContaining(const std::string& text) const
    {
        const std::vector<LogLine> lines = ParseLog(ReadLog());
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& line) {
            return line.message.find(text) != std::string::npos;
        }));
    }
    bool WaitFor(const std::string& message, int times = 1)
    {
        return m_run.WaitUntil([&] { return Count(message) >= times; }, message);
    }
    // The thread of the first line with the message; empty when there is none.
    std::string ThreadOf(const std::string& message) const
    {
        for (const LogLine& line : ParseLog(ReadLog())) {
            if (line.message == message) {
                return line.thread;
            }
        }
        return {};
    }
    // The messages of the log that are one of those given, in the log's order.
    std::vector<std::string> InOrder(const std::set<std::string>& messages) const
    {
        std::vector<std::string> found;
        for (const LogLine& line : ParseLog(ReadLog())) {
            if (messages.count(line.message) != 0) {
                found.push_back(line.message);
            }
        }
        return found;
    }

    std::string WindowTitle() { return m_xdo.WindowTitle(); }

    // The image as the package stack finds it, or as the one package does.
    Json::Value Image(const std::string& name, const std::string& package = "")
    {
        Json::Value request;
        request["name"] = name;
        if (!package.empty()) {
            request["package"] = package;
        }
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return m_hook.Ask("image " + Json::writeString(builder, request));
    }

    std::unique_ptr<StoreSimulator> m_store;
    testing_support::XdoTool m_xdo;
};

// A script of the campaign that is a FIFO holds the loader in the middle of its work, where the test looks
// at the window, until the test writes the script.
class HeldScript {
public:
    explicit HeldScript(const std::string& path)
        : m_path(path)
    {
        EXPECT_EQ(0, mkfifo(path.c_str(), 0600)) << path;
    }
    ~HeldScript() { Release("Item { id: held }"); }
    HeldScript(const HeldScript&) = delete;
    HeldScript& operator=(const HeldScript&) = delete;

    // True once a reader has the FIFO open: the loader is then waiting for the script.
    bool HasReader()
    {
        if (m_writer < 0) {
            m_writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        return m_writer >= 0;
    }

    void Release(const std::string& text)
    {
        if (m_writer >= 0) {
            EXPECT_EQ(static_cast<ssize_t>(text.size()), write(m_writer, text.data(), text.size()));
            close(m_writer);
            m_writer = -1;
        }
    }

private:
    std::string m_path;
    int m_writer = -1;
};

TEST_F(RetailWindowProgramTest, TheCampaignLoadsBehindTheLoadingScreenStartsItsExperienceAndTheNextOneFollows)
{
    // Breakfast's theme has a script that holds the loader; lunch begins while it is held. A second before
    // lunch: the stall looks again when that second has passed on its own clock, and finds lunch once the test
    // has moved the time.
    SetTimeOfDay("10:29:59");
    const std::string script = "media/sample/scripts/Hold.ss";
    SetThemes("Morning", { script }, { "Morning" });
    ListMedia({ script });
    fs::create_directories(Marketing() + "media/sample/scripts");
    HeldScript held(Marketing() + script);
    ASSERT_TRUE(StartWithStore());

    ASSERT_TRUE(m_run.WaitUntil([&] { return held.HasReader(); }, "the loader reading the campaign's script"));
    // The loading screen animates its dots while the loader works on its own thread.
    std::set<std::string> dots;
    EXPECT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            EXPECT_TRUE(TreeHasId(tree, "ExperienceLoading"));
            const std::string source = ItemProperty(tree, "dots", "image-src");
            if (!source.empty()) {
                dots.insert(source);
            }
            return dots.size() >= 2;
        },
        "the loading dots turning"));
    for (const std::string& source : dots) {
        EXPECT_TRUE(Image(source)["found"].asBool()) << source;
    }
    EXPECT_EQ(WindowTitle(), "Stall - Campaign: Sample, Experience: 5.6, Daypart: Breakfast");
    // The log is written behind: the lines of the proposal and of the load are waited for.
    ASSERT_TRUE(WaitFor(kProposed));
    ASSERT_TRUE(WaitFor("Loading package (Experience)"));
    EXPECT_EQ(Count(kActivated), 0);
    const std::string mainThread = ThreadOf(kProposed);
    const std::string loaderThread = ThreadOf("Loading package (Experience)");
    EXPECT_FALSE(mainThread.empty());
    EXPECT_FALSE(loaderThread.empty());
    EXPECT_NE(mainThread, loaderThread);

    // Lunch is proposed while the first load still runs: the title says so at once, the load goes on.
    SetTimeOfDay("10:30:05");
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return WindowTitle() == "Stall - Campaign: Sample, Experience: 5.6, Daypart: Lunch"; },
                        "the lunch proposal"));
    EXPECT_TRUE(TreeHasId(m_hook.Ask("tree"), "ExperienceLoading"));
    EXPECT_EQ(Count(kActivated), 0);

    held.Release("Item { id: held }");
    // The 5.6 experience allows a switch in its first state: the lunch record is taken up as soon as the
    // breakfast one has started, and starts in its turn.
    ASSERT_TRUE(WaitFor(kActivated, 2));
    ASSERT_TRUE(WaitFor(kProposed, 2));
    EXPECT_EQ(InOrder({ kProposed, kActivated }),
              (std::vector<std::string> { kProposed, kActivated, kProposed, kActivated }));
    EXPECT_EQ(ThreadOf("Loading package (ExperienceMktg)"), loaderThread);
    EXPECT_EQ(ThreadOf(kActivated), mainThread);
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_FALSE(TreeHasId(tree, "ExperienceLoading"));
    EXPECT_TRUE(TreeHasId(tree, "ScreenBackground"));
    EXPECT_TRUE(TreeHasId(tree, "TrayControl"));
    // The campaign's pictures come from its media folder.
    EXPECT_TRUE(Image("media/sample/burger.png")["found"].asBool());
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

TEST_F(RetailWindowProgramTest, ACheckedInCustomersPictureBecomesTheCustomerProfileImage)
{
    const std::string jpeg = MakeJpeg(6, 4, Rgba { 0, 255, 0, 255 });
    CTestServer pictures([&jpeg](int, int, const std::string&) {
        return CTestServer::Reply { "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                    std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg };
    });
    ASSERT_TRUE(StartWithStore());
    ASSERT_TRUE(WaitFor(kActivated));
    EXPECT_FALSE(Image("customer_profile.jpg", "CustomerProfile")["found"].asBool());

    // The store answers the retail module's first request: the module is then connected.
    ASSERT_TRUE(RetailProgramTest::AnswerTicketCache(m_run, *m_store));
    ASSERT_TRUE(WaitFor("Connection recovered"));
    m_store->Command(
        RetailProgramTest::Retail("RQST", "CHECKIN", "/customer",
                                  R"({"Customer":{"CustomerInfo":{"ID":"c1","ProfilePictureUrl":"http://127.0.0.1:)" +
                                      std::to_string(pictures.GetPort()) + R"(/c1.jpg"}}})"));
    ASSERT_TRUE(WaitFor("Successfully received profile image for customer c1."));

    Json::Value image;
    EXPECT_TRUE(
        m_run.WaitUntil([&] { return (image = Image("customer_profile.jpg", "CustomerProfile"))["found"].asBool(); },
                        "the profile picture"));
    EXPECT_EQ(image["width"].asInt(), 6);
    EXPECT_EQ(image["height"].asInt(), 4);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The campaign's atlas names a texture by "..", one through a link out of the media folder and one that is
// missing; one of its two scripts does not parse. Its experience starts with the rest, each bad piece logged
// once however often it is looked up, and the stall keeps running.
TEST_F(RetailWindowProgramTest, ACampaignWithBadPiecesIsShownWithoutThemEachLoggedOnce)
{
    const std::string outside = Root() + "/data/stall/outside/";
    fs::create_directories(outside);
    fs::copy_file(Marketing() + "media/sample/burger.png", outside + "sheet.png");
    const std::string skins = Marketing() + "media/sample/skins/";
    fs::create_directories(skins);
    fs::copy_file(Marketing() + "media/sample/fries.png", skins + "sheet.png");
    fs::create_directory_symlink(outside, skins + "out");
    const std::string atlas = skins + "atlas.json";
    m_dir.Write(fs::relative(atlas, m_dir.Path()).string(), R"({
        "Textures": ["sheet.png", "../../../../outside/sheet.png", "missing.png", "out/sheet.png"],
        "Images": [
            {"Name": "good.png", "X": 0, "Y": 0, "Width": 4, "Height": 4, "TextureID": 0},
            {"Name": "up.png", "X": 0, "Y": 0, "Width": 4, "Height": 4, "TextureID": 1},
            {"Name": "gone.png", "X": 0, "Y": 0, "Width": 4, "Height": 4, "TextureID": 2},
            {"Name": "linked.png", "X": 0, "Y": 0, "Width": 4, "Height": 4, "TextureID": 3}]})");
    const std::string scripts = Marketing() + "media/sample/scripts/";
    fs::create_directories(scripts);
    m_dir.Write(fs::relative(scripts + "Good.ss", m_dir.Path()).string(), "Item { id: good }");
    m_dir.Write(fs::relative(scripts + "Broken.ss", m_dir.Path()).string(), "Item { id: fine }\nItem = 3\n");
    SetThemes("media/sample/skins/atlas.json", { "media/sample/scripts/Broken.ss", "media/sample/scripts/Good.ss" });
    ListMedia({ "media/sample/skins/atlas.json", "media/sample/skins/sheet.png", "media/sample/skins/out",
                "media/sample/scripts/Broken.ss", "media/sample/scripts/Good.ss" });
    ASSERT_TRUE(StartWithStore());
    ASSERT_TRUE(WaitFor(kActivated));

    // Asked for again and again, as frames would.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(Image("good.png")["found"].asBool());
        for (const char* name : { "up.png", "gone.png", "linked.png" }) {
            EXPECT_FALSE(Image(name)["found"].asBool()) << name;
        }
    }
    const std::string texture = "Texture atlas (" + atlas + "): skipped texture ";
    for (const std::string& message : {
             texture + "(../../../../outside/sheet.png): not inside the package folder",
             texture + "(out/sheet.png): not inside the package folder",
             texture + "(missing.png): no such file",
             std::string(
                 "Script type (Broken) not loaded: Unknown identifier '' on line 2, expected ':' or '{' (Item)"),
         }) {
        EXPECT_EQ(Count(message), 1) << message;
    }
    EXPECT_EQ(CountContaining("Script type (Good)"), 0);
    // Still running and showing its experience.
    FramesAfter(10);
    EXPECT_TRUE(TreeHasId(m_hook.Ask("tree"), "TrayControl"));
    EXPECT_TRUE(fs::exists(outside + "sheet.png"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// kill -9 of the stall or of its payment processor while the stall's window offers the customer a tip. After the
// restart the tip is offered again, the customer's answer comes back the way the experience sends it, and the
// host's one charge, with the tip, is booked once by the store.
enum class TipVictim { Stall, Processor };

void PrintTo(TipVictim victim, std::ostream* out) { *out << (victim == TipVictim::Stall ? "stall" : "tillward"); }

class TipKillProgramTest : public RetailWindowProgramTest, public ::testing::WithParamInterface<TipVictim> {
protected:
    void SetUp() override
    {
        RetailWindowProgramTest::SetUp();
        // Copies, not links: the stall kills every processor of that exact file, and other tests run theirs.
        const fs::path built = testing_support::BuildFolder() + "/tillward";
        fs::copy_file(built / "tillward", Prog() / "tillward");
        fs::copy_file(built / "QEV_POS.so", Prog() / "QEV_POS.so");
        fs::copy(built / "Quindel", Prog() / "Quindel", fs::copy_options::recursive);
        m_processorPort = testing_support::FreeLoopbackPort();
        m_dir.Write("prog/app-config-tillward.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                         R"(" }, "Operations": { "ServePaymentPort": )" +
                                                         std::to_string(m_processorPort) + R"(, "SignOnTimeRange": ")" +
                                                         testing_support::SignOnWindowAwayFromNow() + R"(" } })");
    }

    void TearDown() override
    {
        m_run.Close(SIGKILL);
        KillProcessor();
        RetailWindowProgramTest::TearDown();
    }

    fs::path Prog() const { return m_dir.Path() / "prog"; }

    void KillProcessor()
    {
        for (const pid_t pid : testing_support::ProcessesOf(Prog() / "tillward")) {
            kill(pid, SIGKILL);
        }
    }

    // The stall with its window, tipping on, its processor on a port of the test's; the store asks its
    // ticket cache of the login'th login answered.
    bool StartStall(size_t login)
    {
        const std::string settings =
            R"(, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 }, "Experience": { "TippingEnabled": true },
            "Payment": { "ConnectPaymentProcessorReconnectTimeoutSeconds": 1, "PaymentResolutionResendTimeoutSeconds": 1,
            "TicketClaimTimeoutSeconds": 2, "ConnectPaymentProcessorPort": )" +
            std::to_string(m_processorPort);
        if (!Start(settings, m_store->Port())) {
            return false;
        }
        const auto asked = [&] {
            const std::vector<Json::Value> sent = RetailProgramTest::SentOnRetail(*m_store);
            return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const Json::Value& m) {
                       return m["Resource"] == "/retail/TicketCache";
                   })) >= login;
        };
        if (!m_run.WaitUntil(asked, "a ticket cache request")) {
            return false;
        }
        m_store->Command(RetailProgramTest::Retail("RESP", "GET", "/retail/TicketCache"));
        return true;
    }

    // The customer's answer to the tip offer, as the experience sends it.
    bool ChooseTip(int cents)
    {
        const std::string packet = R"({"verb": "POST", "resource": "/tip/added", )"
                                   R"("to": "UI Mgr|RetailModule|PaymentDriver", "payloads": [)" +
                                   std::to_string(cents) + "]}";
        return m_hook.Ask("send " + packet)["ok"].asBool();
    }

    // The host's approved sales (EPS number -> cents), from its own record.
    std::map<std::string, int> HostSales() const
    {
        std::map<std::string, int> sales;
        std::istringstream lines(testing_support::ReadFile(Prog() / "Quindel" / "sim-state.txt"));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string key, equals, sequence;
            int cents = 0;
            if (fields >> key >> equals >> sequence >> cents && key == "sale") {
                sales[sequence] = cents;
            }
        }
        return sales;
    }

    // The charges the store booked, by EPS number.
    std::map<std::string, int> Booked() const
    {
        std::map<std::string, int> booked;
        for (const Json::Value& record : m_store->Events("pos-booked")) {
            if (record["kind"] == "payment" && record["booked"].asBool() && record["amount"].asInt() > 0) {
                booked[record["eps"].asString()] += record["amount"].asInt();
            }
        }
        return booked;
    }

    int m_processorPort = 0;
};

TEST_P(TipKillProgramTest, TheTipOfferedAgainAfterAKillIsChargedAndBookedOnce)
{
    m_store = std::make_unique<StoreSimulator>(m_dir.Str());
    ASSERT_TRUE(StartStall(1));
    ASSERT_TRUE(WaitFor(kActivated));
    ASSERT_TRUE(WaitFor("(Retail) Processor is idle. Payment now active."));

    m_store->Command("pos-ticket " + payment_program_test::Ticket("500", "4.00"));
    ASSERT_TRUE(WaitFor("(Retail) Tip offered TKT 500.0."));
    if (GetParam() == TipVictim::Stall) {
        ASSERT_EQ(m_run.Close(SIGKILL), -1);
        ASSERT_TRUE(StartStall(2));
        ASSERT_TRUE(WaitFor("(Retail) Processor is idle. Payment now active."));
        // The tip is offered only while the retail mode is shown: the payment may be up before the experience.
        ASSERT_TRUE(WaitFor(kActivated, 2));
        // The store shows its ticket to the stall that logged in again.
        m_store->Command("pos-ticket-again");
    } else {
        KillProcessor();
    }
    ASSERT_TRUE(WaitFor("(Retail) Tip offered TKT 500.0.", 2));
    EXPECT_EQ(Count("(Retail) Swipe received, claim TKT 500.0."), 0) << "a claim without the customer's answer";
    ASSERT_TRUE(ChooseTip(100));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !Booked().empty(); }, "the charge booked", std::chrono::seconds(60)));
    ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS."));

    const std::map<std::string, int> sales = HostSales();
    ASSERT_EQ(sales.size(), 1u) << "one charge for the ticket";
    EXPECT_EQ(sales.begin()->second, 500) << "the sale with its tip";
    EXPECT_EQ(Booked(), sales);
}

INSTANTIATE_TEST_SUITE_P(Points, TipKillProgramTest, ::testing::Values(TipVictim::Stall, TipVictim::Processor),
                         [](const ::testing::TestParamInfo<TipVictim>& info) {
                             return info.param == TipVictim::Stall ? std::string("Stall") : std::string("Processor");
                         });

// The marketing manager answers the driver's first request for paths late, past the driver's wait (a test hook holds
// it), so the driver boots on the evergreen campaign, asks again and gets both answers. The campaign that becomes
// active later is shown once the manager announces it, and the manager hears of the update once it is shown.
TEST_F(RetailWindowProgramTest, ACampaignAnnouncedAfterALateAnswerIsShown)
{
    // "Summer", the sample under another name, active a minute after the start.
    Json::Value summer = sample_campaign_test::ReadJson(SampleFile("campaign.json"));
    summer["Header"]["Name"] = "Summer";
    summer["Header"]["DeploymentID"] = "summer";
    summer["Header"]["ActivationDate"] = sample_campaign_test::LocalTimeText(60, "%Y-%m-%d %H:%M:%S") + ".000";
    fs::create_directories(Marketing() + "Campaigns/Summer");
    sample_campaign_test::WriteJson(Marketing() + "Campaigns/Summer/campaign.json", summer);
    const std::string pause = m_dir.Write("pause-marketing", "");
    setenv("VALKO_MARKETING_PAUSE_AT", "AnswerPaths", 1);
    setenv("VALKO_MARKETING_PAUSE_FILE", pause.c_str(), 1);
    ASSERT_TRUE(StartWithStore());

    const std::string gaveUp = "No marketing paths within 30 seconds; booting on the evergreen campaign";
    ASSERT_TRUE(m_run.WaitUntil([&] { return Count(gaveUp) > 0; }, gaveUp, std::chrono::seconds(120)));
    ASSERT_TRUE(WaitFor("Idle -> WaitForMktgPath on new marketing proposed."));
    fs::remove(pause);
    EXPECT_TRUE(m_run.WaitUntil([&] { return WindowTitle().find("Campaign: Sample,") != std::string::npos; },
                                "the sample campaign shown"));
    EXPECT_TRUE(m_run.WaitUntil([&] { return WindowTitle().find("Campaign: Summer,") != std::string::npos; },
                                "the campaign announced shown", std::chrono::seconds(120)))
        << WindowTitle();
    // Shown: the manager is told so, after the driver has loaded it.
    EXPECT_TRUE(WaitFor("WaitForUIUpdate -> Idle on ui marketing updated", 2));
    const std::vector<LogLine> lines = ParseLog(ReadLog());
    const auto loaded = std::find_if(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.message.find("Loaded messages file from ") == 0 && line.message.find("Summer") != std::string::npos;
    });
    ASSERT_NE(loaded, lines.end());
    EXPECT_NE(std::find_if(loaded, lines.end(),
                           [](const LogLine& line) {
                               return line.message == "WaitForUIUpdate -> Idle on ui marketing updated";
                           }),
              lines.end());
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

}  // namespace

}  // namespace retail_program_test
