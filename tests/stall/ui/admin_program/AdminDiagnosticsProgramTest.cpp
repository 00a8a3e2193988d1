// The stall diagnostics in the real stall, reached as a customer screen's hidden hotspot reaches them.

#include "stall/ui/admin_program/AdminProgramFixture.h"
#include "stall/ui/program/WindowScreenshot.h"

namespace {

using namespace admin_program_test;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;

constexpr const char* kRetailActive = "Setting RetailModule ACTIVE";
constexpr const char* kRefresh = "Updating stall diagnostics";

class AdminDiagnosticsProgramTest : public AdminProgramFixture {
protected:
    // The set-up stall on the customer screen, then in the diagnostics, logged in.
    void OpenDiagnostics(StoreSimulator& store)
    {
        ASSERT_TRUE(StartSetUp(store.Port()));
        ASSERT_TRUE(WaitForLog(kRetailActive));
        ASSERT_TRUE(HotspotToDiagnostics());
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        ASSERT_TRUE(TypeOnKeyboard(kPassword));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));
        ASSERT_TRUE(WaitForScreen("StallDiagnostics"));
    }

    // The store answers the stall's ticket cache request, which the payment link waits for before it is ready.
    void AnswerTicketCache(StoreSimulator& store)
    {
        ASSERT_TRUE(Await(
            [&] {
                for (const Json::Value& record : store.Events("received")) {
                    if (record["channel"].asString().find("/retail/TicketCache") != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            "a ticket cache request"));
        store.Command(R"(service retail {"ChannelId":"retail","Type":"RESP","Verb":"GET",)"
                      R"("Resource":"/retail/TicketCache","Payload Retail":{}})");
    }

    static StoreOptions AtGateway()
    {
        StoreOptions options;
        options.host = kGateway;
        return options;
    }
};

TEST_F(AdminDiagnosticsProgramTest, TheDiagnosticsFollowTheRecordAndLeadToTheSummaryOrBackToRetail)
{
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        ASSERT_TRUE(StartSetUp(store.Port()));
        AnswerTicketCache(store);
        ASSERT_TRUE(WaitForLog(kRetailActive));
        // Cancel on the login screen gives the customer screen back.
        ASSERT_TRUE(HotspotToDiagnostics());
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        ASSERT_TRUE(Tap("AdminLogin.CancelButton"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRetailActive) == 2; }, "retail again"));
        ASSERT_TRUE(Await([&] { return ShownScreens().empty(); }, "the admin screens gone"));

        ASSERT_TRUE(HotspotToDiagnostics());
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        ASSERT_TRUE(TypeOnKeyboard(kPassword));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));
        ASSERT_TRUE(WaitForScreen("StallDiagnostics"));
        EXPECT_TRUE(WaitForText("StallDiagnostics.Titles.StoreConnection",
                                "Store Connection (IP: 10.12.34.1, Port# " + std::to_string(store.Port()) + ")"));
        EXPECT_TRUE(WaitForText("StallDiagnostics.Values.StoreConn", "Connected"));
        EXPECT_TRUE(WaitForText("StallDiagnostics.Values.CardReaderStatus", "Ready for Swipe"))
            << TextOf("StallDiagnostics.Values.CardReaderStatus");
        EXPECT_EQ(TextOf("StallDiagnostics.Values.Store"), "1234");
        EXPECT_EQ(TextOf("StallDiagnostics.Values.Stall"), "94");
        // While shown, the screen asks for a fresh record every 10 s. Counted from where the log has caught up
        // with the screen: the records that brought its texts are logged before them.
        ASSERT_TRUE(CatchUpWithLog(store));
        const int refreshes = CountLogMessage(ReadLog(), kRefresh);
        EXPECT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRefresh) >= refreshes + 2; }, "two more refreshes",
                          std::chrono::seconds(30)));

        ASSERT_TRUE(Tap("StallDiagnostics.ContinueButton"));
        ASSERT_TRUE(Await([&] { return CountLogMessage(ReadLog(), kRetailActive) == 3; }, "retail again"));

        ASSERT_TRUE(HotspotToDiagnostics());
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        ASSERT_TRUE(TypeOnKeyboard(kPassword));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));
        ASSERT_TRUE(WaitForScreen("StallDiagnostics"));
        ASSERT_TRUE(Tap("StallDiagnostics.TopMenu.StallSetupButton"));
        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        EXPECT_EQ(TextOf("SetupSummary.Values.store_number"), "1234");
        EXPECT_EQ(TextOf("SetupSummary.Values.stall_number"), "94");
        EXPECT_TRUE(WaitForLog("(StallDiag->SetupSummary) Entering stall setup (summary)."));
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
        // The whole log, written out at the close.
        EXPECT_EQ(ReadLog().find(kPassword), std::string::npos);
    });
}

// The Sonar button opens the sensor's readings; Back returns to the diagnostics.
TEST_F(AdminDiagnosticsProgramTest, TheSonarButtonShowsTheSensorsReadingsAndBackReturns)
{
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        OpenDiagnostics(store);
        ASSERT_TRUE(Tap("StallDiagnostics.TopMenu.SonarButton"));
        ASSERT_TRUE(WaitForScreen("SonarAnalysis"));
        EXPECT_TRUE(WaitForLog("(StallDiag->SonarAnalysis) Entering sonar analysis."));
        // No sensor on this stall: the record's own texts.
        EXPECT_TRUE(WaitForText("SonarAnalysis.Readings.SonarStatus", "Off"));
        EXPECT_TRUE(WaitForText("SonarAnalysis.Readings.SonarRange", "?"));
        EXPECT_TRUE(WaitForText("SonarAnalysis.Readings.SonarProximity", "?"));
        EXPECT_TRUE(WaitForText("SonarAnalysis.Readings.CarDetectionStatus", "Disabled"));
        EXPECT_TRUE(stall_window_test::WindowMatchesReference("admin-sonar-analysis"));
        ASSERT_TRUE(Tap("SonarAnalysis.leftSidebar.BackButton"));
        ASSERT_TRUE(WaitForScreen("StallDiagnostics"));
        EXPECT_TRUE(WaitForLog("(SonarAnalysis->StallDiag) Sonar Analysis canceled."));
    });
}

// Restart and log off each end the run: one run for each.
TEST_F(AdminDiagnosticsProgramTest, RestartAsksTheStallForASoftReboot)
{
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        OpenDiagnostics(store);
        ASSERT_TRUE(Tap("StallDiagnostics.TopMenu.RestartButton"));
        EXPECT_TRUE(WaitForLog("Rebooting the stall."));
        EXPECT_TRUE(WaitForLog("Rebooting stall OS (Soft)."));
        EXPECT_TRUE(Await([&] { return DryRunLines().find("reboot") != std::string::npos; }, "the reboot"))
            << DryRunLines();
    });
}

TEST_F(AdminDiagnosticsProgramTest, LogOffAsksTheStallToLogTheUserOff)
{
    InOwnNetwork([this] {
        StoreSimulator store(m_dir.Str(), AtGateway());
        OpenDiagnostics(store);
        ASSERT_TRUE(Tap("StallDiagnostics.TopMenu.LogOffButton"));
        EXPECT_TRUE(WaitForLog("Sending signal to log off current user (soft stall shutdown)"));
        EXPECT_TRUE(Await([&] { return DryRunLines().find("loginctl") != std::string::npos; }, "the log-off"))
            << DryRunLines();
    });
}

}  // namespace
