// The set-up wizard of a fresh stall walked by taps alone.

#include "stall/ui/admin_program/AdminProgramFixture.h"

namespace {

using namespace admin_program_test;
using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;

class AdminSetupProgramTest : public AdminProgramFixture {
protected:
    // The summary shown for the n-th time, by the module's log.
    bool WaitForSummaries(int n)
    {
        return Await([&] { return CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/summary\"") == n; },
                     "summary number " + std::to_string(n));
    }

    // From the hardware step through the time zone's tap: the stall type's and network's buttons and the zone's
    // name given, store 4321 and stall 12 typed.
    void PassHardwareIdentityAndTimezone(const std::string& stallType, const std::string& network,
                                         const std::string& zone)
    {
        ASSERT_TRUE(Tap("SetupHardware.background_stalltype." + stallType));
        ASSERT_TRUE(Await([&] { return Shown("SetupHardware.background_networktype"); }, "network types"));
        ASSERT_TRUE(Tap("SetupHardware.background_networktype." + network));
        ASSERT_TRUE(WaitForScreen("SetupIdentity"));
        ASSERT_TRUE(TapDigits("StoreNumberTextField", "4321", "4321"));
        ASSERT_TRUE(Tap("SetupIdentity.EntryArea.StallNumberTextField.btn"));
        ASSERT_TRUE(TapDigits("StallNumberTextField", "12", "12"));
        ASSERT_TRUE(Await([&] { return Shown("SetupIdentity.ConfirmButton"); }, "Confirm"));
        ASSERT_TRUE(Tap("SetupIdentity.ConfirmButton"));
        ASSERT_TRUE(WaitForScreen("SetupTimezone"));
        ASSERT_TRUE(Tap("SetupTimezone.TimeZoneRect." + zone + "MouseAreaRect.MouseArea"));
    }
};

TEST_F(AdminSetupProgramTest, AFreshStallIsSetUpByTapsAlone)
{
    InOwnNetwork([this] {
        StoreOptions options;
        options.host = kGateway;
        StoreSimulator store(m_dir.Str(), options);
        ASSERT_TRUE(StartFresh(store.Port()));
        ASSERT_TRUE(WaitForLog("**** Boot: Stall setup."));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));

        ASSERT_TRUE(Tap("SetupOrientation.TopArrowLayer.TopArrow"));
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        EXPECT_FALSE(Shown("AdminLogin.CancelButton"));
        ASSERT_TRUE(TypeOnKeyboard("abc"));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));
        ASSERT_TRUE(WaitForText("AdminLogin.PasswordEntryArea.PasswordError", "Invalid password. Please try again."));
        EXPECT_TRUE(Shown("AdminLogin.PasswordEntryArea.PasswordError"));
        EXPECT_EQ(TextOf("AdminLogin.PasswordEntryArea.PasswordTextField.btn"), "");
        ASSERT_TRUE(TypeOnKeyboard(kPassword));
        EXPECT_FALSE(Shown("AdminLogin.PasswordEntryArea.PasswordError"));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));

        ASSERT_TRUE(WaitForScreen("SetupHardware"));
        ASSERT_TRUE(Tap("SetupHardware.background_stalltype.PatioButton"));
        ASSERT_TRUE(Await([&] { return Shown("SetupHardware.background_networktype"); }, "network types"));
        ASSERT_TRUE(Tap("SetupHardware.background_networktype.WiredButton"));

        ASSERT_TRUE(WaitForScreen("SetupIdentity"));
        ASSERT_TRUE(TapDigits("StoreNumberTextField", "1234", "1234"));
        EXPECT_FALSE(Shown("SetupIdentity.ConfirmButton"));
        // A fifth store digit, and an 8 after the stall's 5, are refused: the 4 that follows makes 54.
        ASSERT_TRUE(Tap(DigitKey(5)));
        ASSERT_TRUE(Tap("SetupIdentity.EntryArea.StallNumberTextField.btn"));
        ASSERT_TRUE(TapDigits("StallNumberTextField", "584", "54"));
        EXPECT_EQ(TextOf("SetupIdentity.EntryArea.StoreNumberTextField.btn"), "1234");
        ASSERT_TRUE(Tap("SetupIdentity.Keypad.Row4.KeyClr"));
        ASSERT_TRUE(WaitForText("SetupIdentity.EntryArea.StallNumberTextField.btn", "enter stall number"));
        EXPECT_FALSE(Shown("SetupIdentity.ConfirmButton"));
        ASSERT_TRUE(TapDigits("StallNumberTextField", "94", "94"));
        ASSERT_TRUE(Await([&] { return Shown("SetupIdentity.ConfirmButton"); }, "Confirm"));
        ASSERT_TRUE(Tap("SetupIdentity.ConfirmButton"));

        ASSERT_TRUE(WaitForScreen("SetupTimezone"));
        ASSERT_TRUE(Tap("SetupTimezone.TimeZoneRect.MountainMouseAreaRect.MouseArea"));
        // The detection, under its bubbles, finds no button without an image version file: the manual step
        // follows. The bubbles' step may pass quicker than the tree can be read; the module's log tells it.
        ASSERT_TRUE(WaitForScreen("SetupRedButtonManual"));
        EXPECT_TRUE(WaitForLog("Showing layout \"/layout/setup/redbtn/auto\""));
        ASSERT_TRUE(Tap("SetupRedButtonManual.background_sonartype.TarvexButton"));

        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        const std::pair<const char*, const char*> summary[] = {
            { "hardware_type", "Patio" }, { "hardware_network", "Wired" },           { "stall_number", "94" },
            { "store_number", "1234" },   { "time_zone", "Mountain Standard Time" }, { "red_button_type", "Tarvex" },
        };
        for (const auto& [value, text] : summary) {
            EXPECT_EQ(TextOf(std::string("SetupSummary.Values.") + value), text) << value;
        }
        ASSERT_TRUE(Tap("SetupSummary.background.save"));

        ASSERT_TRUE(WaitForLog("**** Boot: Stall setup done."));
        ASSERT_TRUE(WaitForLog("**** Boot complete."));
        Json::Value setup;
        std::ifstream file(SetupFile());
        ASSERT_TRUE(ParseJsonText(std::string(std::istreambuf_iterator<char>(file), {}), setup));
        const Json::Value& keys = setup["Setup"];
        EXPECT_EQ(keys["StoreNumber"].asInt(), 1234);
        EXPECT_EQ(keys["StallNumber"].asInt(), 94);
        EXPECT_EQ(keys["StoreIP"].asString(), kGateway);
        EXPECT_EQ(keys["TimeZone"].asString(), "Mountain Standard Time");
        EXPECT_EQ(keys["RedButtonProvider"].asString(), "TARVEX");
        EXPECT_EQ(keys["NetworkType"].asString(), "Wired");
        EXPECT_EQ(setup["App"]["StallType"].asString(), "Patio");
        EXPECT_EQ(setup["App"]["StallOrientation"].asInt(), 0);
        ASSERT_TRUE(store.WaitForEvents("login", 1));
        // The stall's login names the stall set up.
        std::string logins;
        for (const Json::Value& record : store.Events("received")) {
            if (record["device"]["For"].asString() == "stalllogin") {
                logins += record["payload"].asString() + "\n";
            }
        }
        EXPECT_NE(logins.find("\"StallNumber\":94"), std::string::npos) << logins;
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
        // The log runs at Trace level, and the password is in none of its lines (all written out at the close).
        EXPECT_EQ(ReadLog().find(kPassword), std::string::npos);
    });
}

// The left arrow of a display at its default rotation asks for 90 degrees: the window turns portrait and the
// display's rotation is asked for (a dry run here).
TEST_F(AdminSetupProgramTest, TheLeftArrowTurnsTheWindowPortrait)
{
    // The test's machine, with a display at its default rotation.
    const std::string machine =
        m_dir.Write("machine.json", R"({ "adapters": [ { "name": "eth0", "wireless": false, "mac": "02:00:00:00:00:01",
                             "operState": "up" } ], "display": { "output": "screen", "rotation": "normal" } })");
    const char* previous = std::getenv("VALKO_FAKE_MACHINE");
    const std::string kept = previous ? previous : "";
    setenv("VALKO_FAKE_MACHINE", machine.c_str(), 1);
    InOwnNetwork([this] {
        StoreOptions options;
        options.host = kGateway;
        StoreSimulator store(m_dir.Str(), options);
        ASSERT_TRUE(StartFresh(store.Port()));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));
        ASSERT_TRUE(Tap("SetupOrientation.LeftArrowLayer.LeftArrow"));
        ASSERT_TRUE(WaitForScreen("AdminLogin"));
        ASSERT_TRUE(Await(
            [&] {
                const std::optional<Found> root = FindAdminItem(Tree(), "");
                return root && root->item["frame"][2].asFloat() < root->item["frame"][3].asFloat();
            },
            "the portrait window"));
        std::string commands;
        EXPECT_TRUE(Await(
            [&] {
                std::ifstream dryRun(Root() + "/data/system/dry-run.txt");
                commands.assign(std::istreambuf_iterator<char>(dryRun), {});
                return commands.find("--rotate left") != std::string::npos;
            },
            "the display's rotation"))
            << commands;
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
    });
    if (previous) {
        setenv("VALKO_FAKE_MACHINE", kept.c_str(), 1);
    } else {
        unsetenv("VALKO_FAKE_MACHINE");
    }
}

// The wizard's other roads: a detected button board leads from the bubbles to the summary; the summary's red-button and retry buttons; a drive-thru stall skips the red
// button; a set-up file that cannot be written keeps the summary up and the boot held.
TEST_F(AdminSetupProgramTest, TheWizardsOtherRoadsEndOnTheSummaryUntilTheSetUpIsSaved)
{
    m_dir.Write("root/ImageVersion.txt", "GOLD_V3");
    InOwnNetwork([this] {
        StoreOptions options;
        options.host = kGateway;
        StoreSimulator store(m_dir.Str(), options);
        ASSERT_TRUE(StartFresh(store.Port()));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));

        ASSERT_TRUE(Tap("SetupOrientation.TopArrowLayer.TopArrow"));
        ASSERT_TRUE(WaitForScreen("AdminLogin"));

        ASSERT_TRUE(TypeOnKeyboard(kPassword));
        ASSERT_TRUE(Tap("AdminLogin.LoginButton"));
        ASSERT_TRUE(WaitForScreen("SetupHardware"));
        ASSERT_NO_FATAL_FAILURE(PassHardwareIdentityAndTimezone("StandardButton", "IDKButton", "Pacific"));

        // The board's version names the Tarvex provider: no manual step.
        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        // The log reaches its file a pass after the screen: the summary's line comes after the steps before it.
        ASSERT_TRUE(WaitForSummaries(1));
        EXPECT_EQ(CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/redbtn/auto\""), 1);
        EXPECT_EQ(CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/redbtn/manual\""), 0);
        EXPECT_EQ(TextOf("SetupSummary.Values.red_button_type"), "Tarvex");
        EXPECT_EQ(TextOf("SetupSummary.Values.hardware_network"), "Wireless");
        EXPECT_EQ(TextOf("SetupSummary.Values.time_zone"), "Pacific Standard Time");

        ASSERT_TRUE(Tap("SetupSummary.background.reconfigure_redbtn"));
        ASSERT_TRUE(WaitForScreen("SetupRedButtonManual"));
        ASSERT_TRUE(Tap("SetupRedButtonManual.background_sonartype.IDTechButton"));
        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        ASSERT_TRUE(WaitForText("SetupSummary.Values.red_button_type", "IDTech"));

        ASSERT_TRUE(Tap("SetupSummary.background.retry"));
        ASSERT_TRUE(WaitForScreen("SetupOrientation"));
        ASSERT_TRUE(Tap("SetupOrientation.TopArrowLayer.TopArrow"));
        // Logged in already: straight to the hardware step.
        ASSERT_TRUE(WaitForScreen("SetupHardware"));
        ASSERT_NO_FATAL_FAILURE(PassHardwareIdentityAndTimezone("DriveThruButton", "WiredButton", "Central"));
        // A drive-thru stall has no red button: the summary follows the time zone.
        ASSERT_TRUE(WaitForScreen("SetupSummary"));
        ASSERT_TRUE(WaitForText("SetupSummary.Values.hardware_type", "DriveThru"));
        // Third: after the bubbles, after the red button's reconfiguration, after the drive-thru's time zone.
        ASSERT_TRUE(WaitForSummaries(3));
        EXPECT_EQ(CountLogMessage(ReadLog(), "Showing layout \"/layout/setup/redbtn/auto\""), 1);

        // A folder where the set-up file belongs: the save fails, the summary is shown again.
        std::filesystem::create_directories(SetupFile());
        ASSERT_TRUE(Tap("SetupSummary.background.save"));
        ASSERT_TRUE(WaitForLog("(SetupSummary->Idle) Setup save requested"));
        ASSERT_TRUE(WaitForSummaries(4));
        EXPECT_TRUE(WaitForScreen("SetupSummary"));
        EXPECT_EQ(CountLogMessage(ReadLog(), "**** Boot: Stall setup done."), 0);
        EXPECT_EQ(store.Events("login").size(), 0u);
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
    });
}

}  // namespace
