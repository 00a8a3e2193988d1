// What must never happen on the admin screens: the typed password reaching a log line, the bus or the item
// tree, and a package lacking a screen or an item making a controller write through null.
#include "AdminScreenFixture.h"

#include "stall/ui/testing/UITestHook.h"
#include "support/LogCapture.h"

#include <algorithm>

namespace {

using namespace admin_testing;

class AdminScreenFaultsTest : public AdminScreenFixture {
protected:
    // Keeps the messages that begin with "Error": rfind with position 0 can match only at the
    // start, so a message that has the word further on is left out.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const std::string& message : log.Messages()) {
            if (message.rfind("Error", 0) == 0) {
                errors.push_back(message);
            }
        }
        return errors;
    }

    // Built with the fixture, before SetUp, so what is logged while the UI starts is captured too.
    // At trace level even the most detailed line would give a leak away.
    testing_support::LogCapture log { static_cast<int>(LogLevel::Trace) };
};

TEST_F(AdminScreenFaultsTest, TheTypedPasswordReachesOnlyTheLoginPacket)
{
    ShowAdmin();
    ShowLayout("/layout/admin/enterlogincredentials");
    // "kq7mzx" typed as k, q, 7, m, z, x; what could leak is that text.
    for (const char* key : { "row3.key_k", "row2.key_q", "row1.key_7", "row4.key_m", "row4.key_z", "row4.key_x" }) {
        Fire("AdminLogin", std::string("Keyboard.KeyboardArea.") + key);
    }
    Fire("AdminLogin", "LoginButton");
    // The error empties the field, so the keys typed next start a second password that is not
    // submitted.
    ToAdmin("POST", "/login/error", "Invalid password. Please try again.");
    for (const char* key : { "row3.key_k", "row2.key_q", "row1.key_7" }) {
        Fire("AdminLogin", std::string("Keyboard.KeyboardArea.") + key);
    }
    // Three stars and not nine, since the six characters of the first attempt are gone.
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "***");

    // Empties the queue and keeps the payload of the last login packet; other packets are dropped.
    std::string sent;
    while (std::unique_ptr<CAppBusPacket> packet = fromUI.Pop()) {
        if (packet->Matches("AUTH", "/admin/login")) {
            sent = PayloadText(*packet, Slot::First);
        }
    }
    EXPECT_EQ(sent, "kq7mzx");
    const std::string tree = Json::FastWriter().write(CUITestHook::DescribeItem(*mode->GetRoot()));
    // Shows that the description does contain the password field. Without this the searches below
    // would also succeed on a tree that left the field out.
    EXPECT_NE(tree.find("***"), std::string::npos);
    // The full text is the attempt that was sent, and "kq7" the one still standing in the field.
    // As it also begins the first, it catches a partly typed password as well.
    for (const char* part : { "kq7mzx", "kq7" }) {
        EXPECT_FALSE(log.Has(part)) << part;
        EXPECT_EQ(tree.find(part), std::string::npos) << part;
    }
}

TEST_F(AdminScreenFaultsTest, AMissingItemIsReportedOnceWithItsPathAndSkipped)
{
    ShowAdmin();
    CLKBaseItem* area = Item("AdminLogin", "PasswordEntryArea");
    ASSERT_TRUE(area->DeleteChild(area->FindChild("PasswordError")));
    CLKBaseItem* values = Item("SetupSummary", "Values");
    ASSERT_TRUE(values->DeleteChild(values->FindChild("time_zone")));
    // The result is dropped on purpose: only what is logged from here on should count in Errors().
    log.Messages();

    // Layout, error and key press all concern the deleted error line, and the summary is shown
    // twice, yet each item may be reported just once.
    ShowLayout("/layout/admin/enterlogincredentials");
    ToAdmin("POST", "/login/error", "Invalid password. Please try again.");
    Fire("AdminLogin", "Keyboard.KeyboardArea.row2.key_q");
    ShowLayout("/layout/setup/summary");
    ShowLayout("/layout/setup/summary");
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 2u) << (errors.empty() ? "" : errors[0]);
    // The quotation marks are part of the search, so the whole path from the screen down must be
    // named and not just its end.
    EXPECT_NE(errors[0].find("\"AdminLogin.PasswordEntryArea.PasswordError\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("\"SetupSummary.Values.time_zone\""), std::string::npos) << errors[1];
    // The rest of each screen still works.
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "*");
    EXPECT_EQ(Text("SetupSummary", "Values.red_button_type"), "IDTech");
}

TEST_F(AdminScreenFaultsTest, AScreenMissingOrOfAnotherClassIsReportedOnceAndTheOthersStillFollowTheLayout)
{
    ShowAdmin();
    CLKBaseItem* root = mode->GetRoot();
    ASSERT_TRUE(root->DeleteChild(root->FindChild("SetupTimezone")));
    auto* summary = dynamic_cast<Core::CLKItem*>(root->FindChild("SetupSummary"));
    ASSERT_NE(summary, nullptr);
    // The item stays under its right id but gets a controller of another class, so finding it by
    // name is not enough.
    summary->SetController(new Admin::CSonarAnalysisController());
    log.Messages();

    ShowLayout("/layout/setup/identity");
    ShowLayout("/layout/setup/timezone");
    // The identity screen was hidden even though the screen meant to replace it is not there.
    EXPECT_TRUE(VisibleScreens().empty());
    ShowLayout("/layout/setup/hardware");
    EXPECT_EQ(VisibleScreens(), std::vector<std::string>({ "SetupHardware" }));
    const std::vector<std::string> errors = Errors();
    // Three layout changes give one line for each of the two faulty screens, the summary first.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("SetupSummary"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("SetupTimezone"), std::string::npos) << errors[1];
}

}  // namespace
