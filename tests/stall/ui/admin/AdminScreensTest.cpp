// The admin screens headless: the real package and controllers under the real admin mode, driven by firing the
// widgets' events and by the admin module's packets; what they show, and what they send to the admin module.
#include "AdminScreenFixture.h"

#include "data/volm4/StallDiagnostics.h"
#include "lumenkraft/core/LKAnimationManager.h"

namespace {

using namespace admin_testing;

// The middle of a line from TakeSent(): receiver, then sender. With a verb in front and a payload
// behind, a full line reads "DATA /setup/hardware ; Module Mgr|AdminModule ; Admin Mode ; 2 0".
constexpr const char* kToModule = " ; Module Mgr|AdminModule ; Admin Mode";

class AdminScreensTest : public AdminScreenFixture {
protected:
    // The base comes first, as it sets up the UI that ShowAdmin() needs. Every test then starts
    // with the mode shown and only picks its layout.
    void SetUp() override
    {
        AdminScreenFixture::SetUp();
        ShowAdmin();
    }

    void TearDown() override
    {
        // The reader is set through a static function and outlives the fixture, so it is taken
        // back here lest a later test use the one from the orientation test.
        Admin::CSetupOrientationController::SetOrientationReader(nullptr);
        AdminScreenFixture::TearDown();
    }

    // Taps the login keys for each character; upper-case letters and the shifted digit row go through shift.
    void TypePassword(const std::string& text)
    {
        // The two strings run in parallel: '#' stands at index 2, and index 2 of the digits is
        // '3', the key to press after shift.
        const std::string shifted = "!@#$%^&*()";
        const std::string digits = "1234567890";
        for (char c : text) {
            char key = c;
            const size_t symbol = shifted.find(c);
            // The cast matters because isupper and tolower are undefined for a negative char.
            const bool upper = std::isupper(static_cast<unsigned char>(c)) || symbol != std::string::npos;
            if (symbol != std::string::npos) {
                key = digits[symbol];
            }
            key = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
            // One shift per character, since the keyboard falls back after each one. The event
            // toggles, so the keyboard must be unshifted when typing starts.
            if (upper) {
                Fire("AdminLogin", "Keyboard.KeyboardArea.row4.key_shift", "onToggle");
            }
            Fire("AdminLogin", KeyPath(key));
        }
    }

    // Finds the row whose string holds the character and builds the path from both, so 'q' gives
    // "Keyboard.KeyboardArea.row2.key_q".
    static std::string KeyPath(char key)
    {
        const std::pair<const char*, const char*> rows[] = {
            { "row1", "1234567890" }, { "row2", "qwertyuiop" }, { "row3", "asdfghjkl" }, { "row4", "zxcvbnm" }
        };
        for (const auto& [row, keys] : rows) {
            if (std::string(keys).find(key) != std::string::npos) {
                return std::string("Keyboard.KeyboardArea.") + row + ".key_" + key;
            }
        }
        // Reached for a character on none of the four rows, such as a space; callers type only
        // what the keys offer.
        return "";
    }

    // A tap on the item's middle, handed to the window as its event pump hands a press and a release over; the
    // window's client area is the design size.
    void Tap(const std::string& screen, const std::string& path)
    {
        // Only hands the events over. A click that the press and release queue up does not run
        // here, so the caller has to run the posted work.
        CLKBaseItem* item = Item(screen, path);
        ASSERT_NE(item, nullptr) << screen << "." << path;
        const LKRect& frame = item->GetFrame();
        // The middle is first taken in the item's own coordinates and then carried to the root's,
        // so the nesting of the item does not matter.
        const LKPoint middle = item->ToRootCoordinates(LKPoint(frame.width / 2, frame.height / 2));
        PlatformWindow::Event event;
        event.x = static_cast<int>(middle.x);
        // Root coordinates count y from the bottom and window events from the top: with a client
        // height of 1080, a middle at y 300 becomes 780.
        event.y = window->GetClientHeight() - static_cast<int>(middle.y);
        event.button = PlatformWindow::kLeftButton;
        event.clicks = 1;
        event.kind = PlatformWindow::EventKind::ButtonDown;
        // The key state describes the buttons held after the event, so the press names the left
        // button and the release below has 0.
        event.keyState = PlatformWindow::kKeyLeftButton;
        window->HandleEvent(event);
        event.kind = PlatformWindow::EventKind::ButtonUp;
        event.keyState = 0;
        window->HandleEvent(event);
    }

    std::string SentPassword()
    {
        // Tells "no login packet" from an empty password, which one of the tests sends. The loop
        // empties the whole queue, so other packets are lost, and the last login wins.
        std::string password = "(none)";
        while (std::unique_ptr<CAppBusPacket> packet = fromUI.Pop()) {
            if (packet->Matches("AUTH", "/admin/login")) {
                password = PayloadText(*packet, Slot::First);
            }
        }
        return password;
    }

    void PostInfo(const CStallDiagnostics& info)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("POST", "/admin/info");
        packet->SetTo("UI Mgr|Admin");
        // The packet gets a copy, so a test may change its record and post it again.
        packet->SetPayload(Slot::First, std::make_unique<CStallDiagnostics>(info));
        Deliver(std::move(packet));
    }

    void PostSummary(const SetupValues& values)
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("DATA", "/setup/summary");
        packet->SetTo("UI Mgr|Admin");
        packet->SetPayload(Slot::First, std::make_unique<SetupValues>(values));
        Deliver(std::move(packet));
        // The layout comes after the values, because the screen takes them over only while the
        // summary is current.
        ShowLayout("/layout/setup/summary");
    }
};

TEST_F(AdminScreensTest, EachLayoutShowsItsOneScreen)
{
    const std::pair<const char*, const char*> layouts[] = {
        { "/layout/admin/diagnosticinfo", "StallDiagnostics" },
        { "/layout/admin/sonaranalysis", "SonarAnalysis" },
        { "/layout/setup/orientation", "SetupOrientation" },
        { "/layout/setup/hardware", "SetupHardware" },
        { "/layout/setup/identity", "SetupIdentity" },
        { "/layout/setup/timezone", "SetupTimezone" },
        { "/layout/setup/redbtn/auto", "SetupRedButtonAuto" },
        { "/layout/setup/redbtn/manual", "SetupRedButtonManual" },
        { "/layout/setup/summary", "SetupSummary" },
        { "/layout/admin/enterlogincredentials", "AdminLogin" },
    };
    for (const auto& [path, screen] : layouts) {
        ShowLayout(path);
        // Compares the whole list, so a second screen left visible fails as well as the right one
        // missing.
        EXPECT_EQ(VisibleScreens(), std::vector<std::string>({ screen })) << path;
    }
    // The hardware step's stall type moves to layout 5, the same screen.
    ShowLayout("/layout/setup/hardware");
    Fire("SetupHardware", "background_stalltype.PatioButton");
    Fire("SetupHardware", "background_networktype.WiredButton");
    // With both choices made the pair goes out, but no module answers in this test, so the mode
    // stays on the network layout.
    EXPECT_EQ(mode->GetCurrentLayout(), CAdminUIMode::SetupNetwork);
    EXPECT_EQ(VisibleScreens(), std::vector<std::string>({ "SetupHardware" }));
}

TEST_F(AdminScreensTest, LoginTypesThroughTheKeyboardWithOneShiftedCharacterPerShift)
{
    ShowLayout("/layout/admin/enterlogincredentials");
    Fire("AdminLogin", "Keyboard.KeyboardArea.row4.key_shift", "onToggle");
    EXPECT_EQ(Text("AdminLogin", "Keyboard.KeyboardArea.row2.key_q"), "Q");
    EXPECT_EQ(Text("AdminLogin", "Keyboard.KeyboardArea.row1.key_2"), "@");
    // The first press types "A" and uses the shift up; the second, on the same key, types "a".
    Fire("AdminLogin", "Keyboard.KeyboardArea.row3.key_a");
    Fire("AdminLogin", "Keyboard.KeyboardArea.row3.key_a");
    EXPECT_EQ(Text("AdminLogin", "Keyboard.KeyboardArea.row2.key_q"), "q");
    // Shift twice: back to the lower layout, nothing typed.
    Fire("AdminLogin", "Keyboard.KeyboardArea.row4.key_shift", "onToggle");
    // Shift is a toggle, so the second press takes the first back.
    Fire("AdminLogin", "Keyboard.KeyboardArea.row4.key_shift", "onToggle");
    EXPECT_EQ(Text("AdminLogin", "Keyboard.KeyboardArea.row1.key_2"), "2");
    // Follows the "Aa" from above, which makes five characters; the backspace then takes the "z"
    // and leaves "Aa#7".
    TypePassword("#7z");
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "*****");
    Fire("AdminLogin", "Keyboard.KeyboardArea.row1.key_backspace");
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "****");
    Fire("AdminLogin", "LoginButton");
    EXPECT_EQ(SentPassword(), "Aa#7");
    // Submitting keeps what was typed; an empty password may be sent too.
    Fire("AdminLogin", "LoginButton");
    EXPECT_EQ(SentPassword(), "Aa#7");
    // Five presses for four characters: the last one falls on an empty password and must do no
    // harm.
    for (int i = 0; i < 5; ++i) {
        Fire("AdminLogin", "Keyboard.KeyboardArea.row1.key_backspace");
    }
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "");
    Fire("AdminLogin", "LoginButton");
    // An empty string here means that a packet was sent; without one the helper would give
    // "(none)".
    EXPECT_EQ(SentPassword(), "");
}

// Taps faster than frames: one pass of the pump brings them all before any queued click has run. A key's click
// goes through one queued relay more than shift's toggle, yet each key types the layout of its own turn.
TEST_F(AdminScreensTest, LoginKeysTappedWithinOnePassTypeInTheirOrder)
{
    ShowLayout("/layout/admin/enterlogincredentials");
    // Makes the client area equal to the design size, so that the coordinates Tap() works out need
    // no scaling.
    PlatformWindow::Event size;
    size.kind = PlatformWindow::EventKind::Size;
    size.width = 1920;
    size.height = 1080;
    window->HandleEvent(size);
    // Gives 7, then shift and 3 for "#", then q in lower case because the shift is used up. Three
    // shifts in a row end up on, so k types "K".
    for (const char* key : { "row1.key_7", "row4.key_shift", "row1.key_3", "row2.key_q", "row4.key_shift",
                             "row4.key_shift", "row4.key_shift", "row3.key_k" }) {
        Tap("AdminLogin", std::string("Keyboard.KeyboardArea.") + key);
    }
    // Running one posted call may post another, as the key's relay does, so this goes on until a
    // round finds nothing to run.
    while (window->RunPosted() > 0) {
    }
    // Four characters from eight taps, as the shifts type nothing themselves.
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "****");
    Fire("AdminLogin", "LoginButton");
    EXPECT_EQ(SentPassword(), "7#qK");
}

TEST_F(AdminScreensTest, LoginErrorShowsUntilTheNextKeyAndEmptiesThePassword)
{
    ShowLayout("/layout/admin/enterlogincredentials");
    TypePassword("abc");
    ToAdmin("POST", "/login/error", "Invalid password. Please try again.");
    EXPECT_TRUE(Visible("AdminLogin", "PasswordEntryArea.PasswordError"));
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordError"), "Invalid password. Please try again.");
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "");
    // Backspace on the empty password still hides the line and clears the mode's error.
    Fire("AdminLogin", "Keyboard.KeyboardArea.row1.key_backspace");
    EXPECT_FALSE(Visible("AdminLogin", "PasswordEntryArea.PasswordError"));
    EXPECT_FALSE(mode->HasLoginError());
    TypePassword("d");
    Fire("AdminLogin", "LoginButton");
    // Only the "d": the "abc" was emptied by the error and did not come back with the next key.
    EXPECT_EQ(SentPassword(), "d");
    // A later reset does not bring the cleared error back.
    ShowLayout("/layout/admin/enterlogincredentials");
    EXPECT_FALSE(Visible("AdminLogin", "PasswordEntryArea.PasswordError"));
}

TEST_F(AdminScreensTest, LoginResetsRestoreTheLowerLayoutAndCancelFollowsTheMode)
{
    ShowLayout("/layout/admin/enterlogincredentials");
    ToAdmin("ENABLE", "/admin/login/cancelbutton");
    // The reset has to keep the cancel button that was enabled just before, since whether it shows
    // is held by the mode and not by the screen.
    ToAdmin("POST", "/login/reset");
    EXPECT_TRUE(Visible("AdminLogin", "CancelButton"));
    Fire("AdminLogin", "CancelButton");
    // Cancel addresses the module manager itself and not the admin module, so kToModule does not
    // fit here.
    EXPECT_EQ(TakeSent(), std::vector<std::string>({ "ACTIVATE /module ; Module Mgr ; Admin Mode" }));

    // Leaves the keyboard shifted, so that the reset brought by the next packet has something to
    // undo.
    Fire("AdminLogin", "Keyboard.KeyboardArea.row4.key_shift", "onToggle");
    ToAdmin("DISABLE", "/admin/login/cancelbutton");
    EXPECT_FALSE(Visible("AdminLogin", "CancelButton"));
    // Starts as true, so a property read that writes nothing cannot pass for a shift that is off.
    bool toggled = true;
    ASSERT_TRUE(Item("AdminLogin", "Keyboard.KeyboardArea.row4.key_shift")->GetProperty<bool>("toggled", toggled));
    EXPECT_FALSE(toggled);
    EXPECT_EQ(Text("AdminLogin", "Keyboard.KeyboardArea.row2.key_w"), "w");
    // The typed character proves that the controller's own state went back to lower case, and not
    // just the labels.
    TypePassword("w");
    Fire("AdminLogin", "LoginButton");
    EXPECT_EQ(SentPassword(), "w");

    // A key without a label types nothing.
    Item("AdminLogin", "Keyboard.KeyboardArea.row2.key_e")->SetProperty<std::string>("text", "");
    Fire("AdminLogin", "Keyboard.KeyboardArea.row2.key_e");
    // The one star is the "w" from before, which submitting did not clear.
    EXPECT_EQ(Text("AdminLogin", "PasswordEntryArea.PasswordTextField.btn"), "*");

    EXPECT_EQ(Text("AdminLogin", "ImageVersion.Text"), "none");
    ToAdmin("POST", "/login/imageversion", "GOLD_V3 build 7");
    EXPECT_EQ(Text("AdminLogin", "ImageVersion.Text"), "GOLD_V3 build 7");
}

// Store and stall digits as typed (a field switch is "S", clear "C"), and what the screen then shows.
struct IdentityCase {
    const char* keys;
    const char* store;
    const char* stall;
    bool storeError;
    bool stallError;
    bool confirm;
};

TEST_F(AdminScreensTest, IdentityChecksBothNumbersAsTheyAreTyped)
{
    // A store number is complete with four digits: a fifth is not taken, and 999 stays an error. A
    // stall number runs from 1 to 95: after a 9 the 5 is taken but the 6 is not, so "96" shows 9.
    // Leading zeros go away once another digit follows, so "07" shows 7, while a lone 0 stands as
    // an error. Confirm shows only when neither field has an error.
    const IdentityCase cases[] = {
        { "", "enter store number", "enter stall number", true, true, false },
        { "12345", "1234", "enter stall number", false, true, false },
        { "999", "999", "enter stall number", true, true, false },
        { "1234S58", "1234", "5", false, false, true },
        { "1234S94", "1234", "94", false, false, true },
        { "1234S95", "1234", "95", false, false, true },
        { "1234S96", "1234", "9", false, false, true },
        { "1234S0", "1234", "0", false, true, false },
        { "1234S57C", "1234", "enter stall number", false, true, false },
        { "0999", "999", "enter stall number", true, true, false },
        { "1234S07", "1234", "7", false, false, true },
    };
    for (const IdentityCase& c : cases) {
        // Showing the layout again empties both fields and makes the store number active, so no
        // case sees the digits of the one before.
        ShowLayout("/layout/setup/identity");
        for (const char* key = c.keys; *key; ++key) {
            if (*key == 'S') {
                Fire("SetupIdentity", "EntryArea.StallNumberTextField.btn");
            } else if (*key == 'C') {
                Fire("SetupIdentity", "Keypad.Row4.KeyClr");
            } else {
                const int digit = *key - '0';
                // Indexed by the digit: 0 lies in Row4, 1 to 3 in Row1, 4 to 6 in Row2 and 7 to 9
                // in Row3, so '5' presses "Keypad.Row2.Key5".
                const char* rows[] = { "Row4", "Row1", "Row1", "Row1", "Row2", "Row2", "Row2", "Row3", "Row3", "Row3" };
                Fire("SetupIdentity", std::string("Keypad.") + rows[digit] + ".Key" + *key);
            }
        }
        EXPECT_EQ(Text("SetupIdentity", "EntryArea.StoreNumberTextField.btn"), c.store) << c.keys;
        EXPECT_EQ(Text("SetupIdentity", "EntryArea.StallNumberTextField.btn"), c.stall) << c.keys;
        EXPECT_EQ(Visible("SetupIdentity", "ErrorMsgArea.StoreNumberError"), c.storeError) << c.keys;
        EXPECT_EQ(Visible("SetupIdentity", "ErrorMsgArea.StallNumberError"), c.stallError) << c.keys;
        EXPECT_EQ(Visible("SetupIdentity", "ConfirmButton"), c.confirm) << c.keys;
    }
    Fire("SetupIdentity", "ConfirmButton");
    // The last case left store 1234 and stall 7 on the screen; the packet carries the stall number
    // first.
    EXPECT_EQ(TakeSent().back(), std::string("DATA /setup/identity") + kToModule + " ; 7 1234");
}

TEST_F(AdminScreensTest, IdentityFieldsShowTheirLookAndTheActiveBorder)
{
    ShowLayout("/layout/setup/identity");
    // Colours are stored as int, and one with the top bit set reads as negative; the cast lets it
    // be compared with the unsigned constants.
    auto intProperty = [this](const std::string& path, const std::string& name) {
        int value = 0;
        Item("SetupIdentity", path)->GetProperty<int>(name, value);
        return static_cast<uint32_t>(value);
    };
    float fontSize = 0;
    Item("SetupIdentity", "EntryArea.StoreNumberTextField.btn")->GetProperty<float>("font-size", fontSize);
    // An empty field shows its prompt small and grey; the first digit changes it to size 30 and
    // white, as checked further down.
    EXPECT_EQ(fontSize, 20);
    EXPECT_EQ(intProperty("EntryArea.StoreNumberTextField.btn", "text-color"), 0xFFA9A9A9u);
    // The white border marks the field that takes the digits, and the store number has it first.
    EXPECT_EQ(intProperty("EntryArea.StoreNumberTextField", "border-color"), 0xFFFFFFFFu);
    EXPECT_EQ(intProperty("EntryArea.StallNumberTextField", "border-color"), 0xFFA9A9A9u);
    Fire("SetupIdentity", "Keypad.Row1.Key1");
    Item("SetupIdentity", "EntryArea.StoreNumberTextField.btn")->GetProperty<float>("font-size", fontSize);
    EXPECT_EQ(fontSize, 30);
    EXPECT_EQ(intProperty("EntryArea.StoreNumberTextField.btn", "text-color"), 0xFFFFFFFFu);
    Fire("SetupIdentity", "EntryArea.StallNumberTextField.btn");
    // The borders swap as a pair, so exactly one of the fields is marked at a time.
    EXPECT_EQ(intProperty("EntryArea.StoreNumberTextField", "border-color"), 0xFFA9A9A9u);
    EXPECT_EQ(intProperty("EntryArea.StallNumberTextField", "border-color"), 0xFFFFFFFFu);
    // Any reset of the screens during the step starts it afresh.
    ToAdmin("POST", "/login/imageversion", "v");
    EXPECT_EQ(Text("SetupIdentity", "EntryArea.StoreNumberTextField.btn"), "enter store number");
    EXPECT_EQ(intProperty("EntryArea.StoreNumberTextField", "border-color"), 0xFFFFFFFFu);
}

TEST_F(AdminScreensTest, HardwareSendsThePairOnceBothAreChosen)
{
    ShowLayout("/layout/setup/hardware");
    EXPECT_FALSE(Visible("SetupHardware", "background_networktype"));
    EXPECT_FALSE(Visible("SetupHardware", "ContinueButton"));
    Fire("SetupHardware", "background_stalltype.PatioButton");
    // A second choice replaces the first: only the last button shows as selected, and the packet
    // below carries 2 for it, not 1.
    Fire("SetupHardware", "background_stalltype.DriveThruButton");
    EXPECT_TRUE(Visible("SetupHardware", "background_networktype"));
    EXPECT_TRUE(Visible("SetupHardware", "background_stalltype.DriveThruButtonSelected"));
    EXPECT_FALSE(Visible("SetupHardware", "background_stalltype.DriveThruButton"));
    EXPECT_FALSE(Visible("SetupHardware", "background_stalltype.PatioButtonSelected"));
    // The stall type alone sends nothing, however often it is changed; the packet waits for the
    // network type.
    EXPECT_TRUE(TakeSent().empty());
    Fire("SetupHardware", "background_networktype.IDKButton");
    // The payload is stall type, then network type: 2 for the drive-through and 0 for the
    // undecided network.
    EXPECT_EQ(TakeSent(), std::vector<std::string>({ std::string("DATA /setup/hardware") + kToModule + " ; 2 0" }));
    // The mode's reset puts the screen back to its first phase until the next layout arrives.
    EXPECT_FALSE(Visible("SetupHardware", "background_networktype"));
    EXPECT_FALSE(Visible("SetupHardware", "background_stalltype.DriveThruButtonSelected"));
    EXPECT_EQ(Text("SetupHardware", "background_networktype.IDKButtonSelected"), "I Don't Know");
    // No new layout was shown in between, so the screen must accept a second full round from its
    // first phase.
    Fire("SetupHardware", "background_stalltype.StandardButton");
    Fire("SetupHardware", "background_networktype.WiredButton");
    EXPECT_EQ(TakeSent(), std::vector<std::string>({ std::string("DATA /setup/hardware") + kToModule + " ; 0 1" }));
}

TEST_F(AdminScreensTest, OrientationAddsTheArrowToTheDisplaysRotation)
{
    // Static, so that the lambda can read it without a capture and the test can change it between
    // presses.
    static int display = 0;
    Admin::CSetupOrientationController::SetOrientationReader([]() { return display; });
    ShowLayout("/layout/setup/orientation");
    const char* arrows[] = { "TopArrowLayer.TopArrow", "LeftArrowLayer.LeftArrow", "BottomArrowLayer.BottomArrow",
                             "RightArrowLayer.RightArrow" };
    // Per display rotation, what the top, left, bottom and right arrows send.
    const std::pair<int, std::vector<int>> cases[] = {
        { 0, { 0, 1, 2, 3 } }, { 1, { 1, 2, 3, 0 } }, { 3, { 3, 0, 1, 2 } }, { 7, { 0, 2, 0, 2 } }
    };
    // For rotations 0 to 3 the value sent is rotation plus arrow, modulo 4: at rotation 3 the left
    // arrow gives 3 + 1 = 4 and so 0. A reading of 7 does not follow that sum, which would give 3,
    // 0, 1, 2; the arrows then send 0, 2, 0, 2.
    for (const auto& [rotation, expected] : cases) {
        // Changed after the layout was shown, so the test passes only if the display is asked at
        // each press and not once at the start.
        display = rotation;
        for (int arrow = 0; arrow < 4; ++arrow) {
            Fire("SetupOrientation", arrows[arrow]);
            EXPECT_EQ(TakeSent(), std::vector<std::string>({ std::string("DATA /setup/orientation") + kToModule +
                                                             " ; " + std::to_string(expected[arrow]) }))
                << rotation << " " << arrow;
        }
    }
}

TEST_F(AdminScreensTest, BubblesPlayOnlyWhileTheAutomaticStepIsCurrent)
{
    CLKAnimationManager& animations = CLKAnimationManager::Get();
    const char* name = Admin::CSetupRedButtonAutoController::kAnimationName;
    ShowLayout("/layout/setup/redbtn/auto");
    ASSERT_NE(animations.FindAnimation(name), nullptr);
    // Half a second in, the centre bubble should stand at about one and a half times its size.
    animations.Tick(0.5f);
    float scale = 0;
    Item("SetupRedButtonAuto", "BubbleBox.CenterBubble")->GetProperty<float>("scale-width", scale);
    EXPECT_NEAR(scale, 1.5f, 0.01f);
    // The animation rebuilds itself each second.
    animations.Tick(0.6f);
    ASSERT_NE(animations.FindAnimation(name), nullptr);
    // Brings the bubbles back to the middle of their movement, so that the sizes checked after the
    // layout change are not 1 by chance.
    animations.Tick(0.5f);
    ShowLayout("/layout/setup/redbtn/manual");
    EXPECT_EQ(animations.FindAnimation(name), nullptr);
    // Removing the animation is not enough, as it would leave the bubbles at whatever size they
    // had; each has to be put back to exactly 1.
    for (const char* bubble : { "BubbleBox.LeftBubble", "BubbleBox.CenterBubble", "BubbleBox.RightBubble" }) {
        Item("SetupRedButtonAuto", bubble)->GetProperty<float>("scale-height", scale);
        EXPECT_EQ(scale, 1.0f) << bubble;
    }
}

TEST_F(AdminScreensTest, ManualRedButtonSendsEachChoiceAtOnce)
{
    ShowLayout("/layout/setup/redbtn/manual");
    EXPECT_FALSE(Visible("SetupRedButtonManual", "ContinueButton"));
    // Two of the choices send the same 0, so the payload does not tell them apart; which one was
    // pressed shows only on the screen.
    const std::pair<const char*, const char*> presses[] = {
        { "background_sonartype.TarvexButton", " ; 1" },
        { "background_sonartype.IDKButton", " ; 0" },
        { "background_sonartype.IDTechButton", " ; 0" },
    };
    for (const auto& [button, payload] : presses) {
        Fire("SetupRedButtonManual", button);
        EXPECT_EQ(TakeSent(), std::vector<std::string>({ std::string("DATA /setup/redbutton") + kToModule + payload }));
        EXPECT_TRUE(Visible("SetupRedButtonManual", std::string(button) + "Selected"));
        EXPECT_FALSE(Visible("SetupRedButtonManual", button));
    }
    // The button pressed first is no longer selected after the later choices.
    EXPECT_FALSE(Visible("SetupRedButtonManual", "background_sonartype.TarvexButtonSelected"));
    Fire("SetupRedButtonManual", "background.autodetect");
    // Asking for detection again is a request without values, so nothing follows the sender in the
    // line.
    EXPECT_EQ(TakeSent(), std::vector<std::string>({ std::string("POST /setup/retry/redbutton/auto") + kToModule }));
}

TEST_F(AdminScreensTest, SummaryShowsTheModesValuesOnlyWhenItIsCurrent)
{
    const char* paths[] = { "Values.hardware_type", "Values.hardware_network", "Values.stall_number",
                            "Values.store_number",  "Values.time_zone",        "Values.red_button_type" };
    // Reads the six fields in the order of the paths, so that one comparison covers the whole
    // screen.
    auto texts = [&]() {
        std::vector<std::string> shown;
        for (const char* path : paths) {
            shown.push_back(Text("SetupSummary", path));
        }
        return shown;
    };
    ShowLayout("/layout/setup/summary");
    // The texts before any values have arrived; both numbers stand at -1.
    EXPECT_EQ(texts(),
              std::vector<std::string>({ "Standard", "Wireless", "-1", "-1", "Eastern Standard Time", "IDTech" }));
    // The second value is the stall type, then come network, stall, store, time zone and red
    // button. The first one does not appear on this screen.
    PostSummary({ 0, 1, 1, 94, 1234, 2, 1 });
    EXPECT_EQ(texts(),
              std::vector<std::string>({ "Patio", "Wired", "94", "1234", "Mountain Standard Time", "Tarvex" }));
    // Values beyond the known ones still give a text: time zone 7 shows as Pacific and red button
    // 5 as Tarvex.
    PostSummary({ 0, 2, 0, 5, 4321, 7, 5 });
    EXPECT_EQ(texts(),
              std::vector<std::string>({ "DriveThru", "Wireless", "5", "4321", "Pacific Standard Time", "Tarvex" }));
    // Values arriving under another layout are not shown until the summary is current.
    ShowLayout("/layout/setup/orientation");
    // Built by hand, because PostSummary() would also bring the summary up, and the point is that
    // it is not current.
    std::unique_ptr<CAppBusPacket> packet = MakePacket("DATA", "/setup/summary");
    packet->SetTo("UI Mgr|Admin");
    packet->SetPayload(Slot::First, std::make_unique<SetupValues>(SetupValues { 0, 0, 0, 1, 1000, -1, 0 }));
    Deliver(std::move(packet));
    // Makes the mode reset its screens while orientation is current; the store number must stay
    // 4321 and not turn into the 1000 just delivered.
    ToAdmin("POST", "/login/imageversion", "v");
    EXPECT_EQ(Text("SetupSummary", "Values.store_number"), "4321");

    ShowLayout("/layout/setup/summary");
    // The held values are shown now, and their time zone of -1 falls to Pacific just as 7 did.
    EXPECT_EQ(Text("SetupSummary", "Values.time_zone"), "Pacific Standard Time");
    // Pressed twice to show that the screen does not swallow a repeated save: two packets are
    // expected.
    Fire("SetupSummary", "background.save");
    Fire("SetupSummary", "background.save");
    Fire("SetupSummary", "background.retry");
    Fire("SetupSummary", "background.reconfigure_redbtn");
    EXPECT_EQ(TakeSent(), std::vector<std::string>({ std::string("POST /setup/save") + kToModule,
                                                     std::string("POST /setup/save") + kToModule,
                                                     std::string("POST /setup/retry") + kToModule,
                                                     std::string("POST /setup/retry/redbutton/manual") + kToModule }));
}

TEST_F(AdminScreensTest, TimeZoneHighlightsWhilePressedAndSendsOnlyAClickInside)
{
    const char* highlights[] = { "TimeZoneRect.NoSelection", "TimeZoneRect.EasternTZ", "TimeZoneRect.CentralTZ",
                                 "TimeZoneRect.MountainTZ", "TimeZoneRect.PacificTZ" };
    // Collects every visible highlight, so a second one left on beside the right one is noticed.
    auto shown = [&]() {
        std::vector<std::string> visible;
        for (const char* path : highlights) {
            if (Visible("SetupTimezone", path)) {
                visible.push_back(path);
            }
        }
        return visible;
    };
    ShowLayout("/layout/setup/timezone");
    EXPECT_EQ(shown(), std::vector<std::string>({ "TimeZoneRect.NoSelection" }));
    const std::string central = "TimeZoneRect.CentralMouseAreaRect.MouseArea";
    // The press alone moves the highlight and sends nothing yet.
    Fire("SetupTimezone", central, "onPrimaryDown");
    EXPECT_EQ(shown(), std::vector<std::string>({ "TimeZoneRect.CentralTZ" }));
    // Released outside: no click, nothing sent.
    Fire("SetupTimezone", central, "onPrimaryUp");
    EXPECT_EQ(shown(), std::vector<std::string>({ "TimeZoneRect.NoSelection" }));
    EXPECT_TRUE(TakeSent().empty());
    const std::string mountain = "TimeZoneRect.MountainMouseAreaRect.MouseArea";
    // Fires down, up and click in this order. The up clears the highlight, and the click after it
    // sets the selection again and sends it.
    for (int tap = 0; tap < 2; ++tap) {
        Fire("SetupTimezone", mountain, "onPrimaryDown");
        Fire("SetupTimezone", mountain, "onPrimaryUp");
        Fire("SetupTimezone", mountain, "onPrimaryClick");
    }
    EXPECT_EQ(shown(), std::vector<std::string>({ "TimeZoneRect.MountainTZ" }));
    // Two identical lines, one for each tap, although the second tap chose the zone already
    // selected.
    EXPECT_EQ(TakeSent(), std::vector<std::string>(2, std::string("DATA /setup/timezone") + kToModule + " ; 2"));

    auto* screen = ControllerOf<Admin::CSetupTimezoneController>(Screen("SetupTimezone"));
    // The name is compared with regard to case, so this spelling selects no zone; sending it all
    // the same gives index 3.
    screen->SelectTimezone("pacific standard time");
    EXPECT_EQ(screen->GetSelectedZone(), "No Selected Time");
    screen->SendSelection();
    EXPECT_EQ(TakeSent(), std::vector<std::string>({ std::string("DATA /setup/timezone") + kToModule + " ; 3" }));
    ShowLayout("/layout/setup/timezone");
    // Showing the layout again forgets the earlier selection.
    EXPECT_EQ(shown(), std::vector<std::string>({ "TimeZoneRect.NoSelection" }));
}

TEST_F(AdminScreensTest, SonarBackSendsOneCancelPerPressAndTheOtherButtonsNothing)
{
    ShowLayout("/layout/admin/sonaranalysis");
    Fire("SonarAnalysis", "leftSidebar.RunStopButton");
    Fire("SonarAnalysis", "leftSidebar.SaveButton");
    // Neither button puts a packet on the queue, not even one for another receiver.
    EXPECT_TRUE(TakeSent().empty());
    Fire("SonarAnalysis", "leftSidebar.BackButton");
    Fire("SonarAnalysis", "leftSidebar.BackButton");
    const std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (const std::string& line : sent) {
        // Compares only the beginning, up to the receiver; rfind with position 0 serves as a test
        // for a prefix.
        EXPECT_EQ(line.rfind("POST /admin/sonar/cancel ; Module Mgr|AdminModule", 0), 0u) << line;
    }
}

TEST_F(AdminScreensTest, DiagnosticsShowTheLastRecordAndForwardTheMenu)
{
    ShowLayout("/layout/admin/diagnosticinfo");
    // Before a first record arrives, each field shows the default of an empty record, not a blank.
    EXPECT_EQ(Text("StallDiagnostics", "Titles.StoreConnection"), "Store Connection (IP: none, Port# none)");
    EXPECT_EQ(Text("StallDiagnostics", "Titles.CardDetectStatus"),
              "Car Detection Status (Sonar: Off, Range: ?, Prox: ?)");
    EXPECT_EQ(Text("StallDiagnostics", "Values.Store"), "-1");
    EXPECT_EQ(Text("StallDiagnostics", "Values.ComputerName"), "none");
    EXPECT_EQ(Text("StallDiagnostics", "Values.CardReaderStatus"), "Connecting");
    EXPECT_EQ(Text("StallDiagnostics", "Values.RedPressmon"), "No button events");
    EXPECT_FALSE(Visible("StallDiagnostics", "TopMenu.RefreshButton"));

    CStallDiagnostics info;
    info.store = 1234;
    info.stall = 94;
    info.SetStoreIP("10.12.34.1");
    info.SetStorePort("9100");
    info.SetCompName("STALL-1234-94");
    // Differs from the computer name on purpose: when the two disagree, the screen asks for a
    // restart in place of the name.
    info.SetRegistryName("STALL-1234-95");
    info.SetCardReaderStatus("Ready for Swipe");
    info.SetImageVers("GOLD_V3");
    // The refresh flag alone changes nothing; the next record shows it.
    ToAdmin("SHOW", "/admin/refresh");
    EXPECT_FALSE(Visible("StallDiagnostics", "TopMenu.RefreshButton"));
    PostInfo(info);
    EXPECT_TRUE(Visible("StallDiagnostics", "TopMenu.RefreshButton"));
    EXPECT_EQ(Text("StallDiagnostics", "Titles.StoreConnection"), "Store Connection (IP: 10.12.34.1, Port# 9100)");
    EXPECT_EQ(Text("StallDiagnostics", "Values.Store"), "1234");
    EXPECT_EQ(Text("StallDiagnostics", "Values.Stall"), "94");
    EXPECT_EQ(Text("StallDiagnostics", "Values.ComputerName"), "Restart Required!");
    EXPECT_EQ(Text("StallDiagnostics", "Values.CardReaderStatus"), "Ready for Swipe");
    EXPECT_EQ(Text("StallDiagnostics", "ImageVersion.Text"), "GOLD_V3");
    // Two empty names are equal, so the field shows the empty name and not the restart text.
    info.SetCompName("");
    info.SetRegistryName("");
    PostInfo(info);
    EXPECT_EQ(Text("StallDiagnostics", "Values.ComputerName"), "");

    // Throws away what was sent so far, so that the list below holds nothing but the menu's
    // packets.
    TakeSent();
    for (const char* button : { "TopMenu.StallSetupButton", "TopMenu.LogOffButton", "TopMenu.RestartButton",
                                "TopMenu.RefreshButton", "TopMenu.SonarButton" }) {
        Fire("StallDiagnostics", button);
    }
    // Pressed twice before any tick; neither press may appear in the packets taken next.
    Fire("StallDiagnostics", "ContinueButton");
    Fire("StallDiagnostics", "ContinueButton");
    std::vector<std::string> sent = TakeSent();
    std::vector<std::string> resources;
    for (const std::string& line : sent) {
        // Cuts each line at its first separator, leaving verb and resource, because receiver and
        // sender are not the point here.
        resources.push_back(line.substr(0, line.find(" ; ")));
    }
    EXPECT_EQ(resources, std::vector<std::string>({ "RQST /setup", "POST /admin/logoff", "POST /admin/restart",
                                                    "POST /admin/refresh/payment", "SHOW /admin/sonar" }));
    // Continue leaves at the mode's next tick, once however often it was pressed.
    manager.Update(0.016f);
    sent = TakeSent();
    // Counts the one line instead of comparing the whole list, so other packets sent during the
    // tick do not matter.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ACTIVATE /module ; Module Mgr ; Admin Mode"), 1) << sent.size();
}

}  // namespace
