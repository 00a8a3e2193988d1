// The "Admin" package against what the admin screens name: every item path, property and event, the screen
// controllers' classes, and every named item inside the window in landscape and in portrait.
#include "AdminScreenFixture.h"

#include <initializer_list>
#include <typeinfo>

namespace {

using namespace admin_testing;

// One item the controllers rely on. The path is dotted and relative to the screen; an empty list
// means that nothing of that kind is checked, while the item itself must still exist.
struct PathRow {
    const char* screen;
    std::string path;
    std::vector<std::string> properties;
    std::vector<std::string> events;
};

// Lists the single items first and then appends the families whose paths follow a pattern. Both
// the binding test and the fit test walk this table, so a row added here is put under both checks,
// in landscape and in portrait.
std::vector<PathRow> PackageTable()
{
    // The paths are std::string because the loops below build theirs at run time; the screen ids
    // are literals and can stay pointers.
    std::vector<PathRow> rows = {
        { "AdminLogin", "LoginButton", {}, { "onClicked" } },
        { "AdminLogin", "CancelButton", { "visible" }, { "onClicked" } },
        { "AdminLogin", "PasswordEntryArea.PasswordTextField.btn", { "text" }, {} },
        { "AdminLogin", "PasswordEntryArea.PasswordError", { "text", "visible" }, {} },
        { "AdminLogin", "ImageVersion.Text", { "text" }, {} },
        { "AdminLogin", "Keyboard.KeyboardArea.row1.key_backspace", {}, { "onClicked" } },
        { "AdminLogin", "Keyboard.KeyboardArea.row4.key_shift", { "toggled" }, { "onToggle" } },
        { "SetupIdentity", "EntryArea.StoreNumberTextField", { "border-color" }, {} },
        { "SetupIdentity", "EntryArea.StallNumberTextField", { "border-color" }, {} },
        { "SetupIdentity", "Keypad.Row4.KeyClr", {}, { "onClicked" } },
        { "SetupIdentity", "ConfirmButton", { "visible" }, { "onClicked" } },
        { "SetupIdentity", "ErrorMsgArea.StoreNumberError", { "visible" }, {} },
        { "SetupIdentity", "ErrorMsgArea.StallNumberError", { "visible" }, {} },
        { "SetupHardware", "background_stalltype", { "visible" }, {} },
        { "SetupHardware", "background_networktype", { "visible" }, {} },
        { "SetupHardware", "background_networktype.IDKButton", { "visible", "text" }, { "onClicked" } },
        { "SetupHardware", "background_networktype.IDKButtonSelected", { "visible", "text" }, {} },
        { "SetupHardware", "ContinueButton", { "visible" }, { "onClicked" } },
        { "SetupOrientation", "TopArrowLayer.TopArrow", {}, { "onClicked" } },
        { "SetupOrientation", "LeftArrowLayer.LeftArrow", {}, { "onClicked" } },
        { "SetupOrientation", "BottomArrowLayer.BottomArrow", {}, { "onClicked" } },
        { "SetupOrientation", "RightArrowLayer.RightArrow", {}, { "onClicked" } },
        { "SetupRedButtonManual", "background.autodetect", {}, { "onClicked" } },
        { "SetupRedButtonManual", "ContinueButton", { "visible" }, { "onClicked" } },
        { "SetupSummary", "background.reconfigure_redbtn", {}, { "onClicked" } },
        { "SetupSummary", "background.retry", {}, { "onClicked" } },
        { "SetupSummary", "background.save", {}, { "onClicked" } },
        { "SetupTimezone", "TimeZoneRect.NoSelection", { "visible" }, {} },
        { "SonarAnalysis", "leftSidebar.RunStopButton", {}, { "onClicked" } },
        { "SonarAnalysis", "leftSidebar.SaveButton", {}, { "onClicked" } },
        { "SonarAnalysis", "leftSidebar.BackButton", {}, { "onClicked" } },
        { "StallDiagnostics", "Titles.StoreConnection", { "text" }, {} },
        { "StallDiagnostics", "Titles.CardDetectStatus", { "text" }, {} },
        { "StallDiagnostics", "ImageVersion.Text", { "text" }, {} },
        { "StallDiagnostics", "TopMenu.StallSetupButton", {}, { "onClicked" } },
        { "StallDiagnostics", "TopMenu.LogOffButton", {}, { "onClicked" } },
        { "StallDiagnostics", "TopMenu.RestartButton", {}, { "onClicked" } },
        { "StallDiagnostics", "TopMenu.RefreshButton", { "visible" }, { "onClicked" } },
        { "StallDiagnostics", "TopMenu.SonarButton", {}, { "onClicked" } },
        { "StallDiagnostics", "ContinueButton", {}, { "onClicked" } },
    };
    // Each character names one key of its row, so '7' in row1 becomes
    // "Keyboard.KeyboardArea.row1.key_7". The four strings make 10 + 10 + 9 + 7 = 36 keys.
    // Backspace and shift have rows of their own above, as they need other properties and events.
    const std::pair<const char*, const char*> keyRows[] = {
        { "row1", "1234567890" }, { "row2", "qwertyuiop" }, { "row3", "asdfghjkl" }, { "row4", "zxcvbnm" }
    };
    for (const auto& [row, keys] : keyRows) {
        // Walks the literal up to its terminating null, so a key is added by adding its character.
        for (const char* key = keys; *key; ++key) {
            // The label is demanded as a property because shift rewrites it, and the click because
            // it is what types.
            rows.push_back({ "AdminLogin",
                             std::string("Keyboard.KeyboardArea.") + row + ".key_" + *key,
                             { "text" },
                             { "onClicked" } });
        }
    }
    // Each entry field is two items: the outer one carries the border and is listed above, and the
    // inner "btn" carries the text, its look and the click that makes the field active.
    for (const char* field : { "StoreNumberTextField", "StallNumberTextField" }) {
        rows.push_back({ "SetupIdentity",
                         std::string("EntryArea.") + field + ".btn",
                         { "text", "text-color", "pressed-text-color", "font-size", "disabled" },
                         { "onClicked" } });
    }
    // The row is part of the path, so the digits cannot simply be counted through: three keys lie
    // in each of the first three rows, and 0 shares Row4 with the clear key.
    for (const char* key : { "Row1.Key1", "Row1.Key2", "Row1.Key3", "Row2.Key4", "Row2.Key5", "Row2.Key6", "Row3.Key7",
                             "Row3.Key8", "Row3.Key9", "Row4.Key0" }) {
        rows.push_back({ "SetupIdentity", std::string("Keypad.") + key, {}, { "onClicked" } });
    }
    // Every choice is a pair of items, "PatioButton" to press and "PatioButtonSelected" to show
    // once chosen. The second needs no event, only to be shown and hidden.
    for (const char* button : { "StandardButton", "PatioButton", "DriveThruButton" }) {
        rows.push_back({ "SetupHardware",
                         std::string("background_stalltype.") + button,
                         { "visible", "disabled" },
                         { "onClicked" } });
        rows.push_back(
            { "SetupHardware", std::string("background_stalltype.") + button + "Selected", { "visible" }, {} });
    }
    // The third network choice, IDKButton, is listed in the fixed rows instead, because both of
    // its items must have a text as well.
    for (const char* button : { "WiredButton", "WirelessButton" }) {
        rows.push_back(
            { "SetupHardware", std::string("background_networktype.") + button, { "visible" }, { "onClicked" } });
        rows.push_back(
            { "SetupHardware", std::string("background_networktype.") + button + "Selected", { "visible" }, {} });
    }
    // These are the properties needed to scale and place a bubble; nothing on it can be pressed,
    // hence the empty event list.
    for (const char* bubble : { "LeftBubble", "CenterBubble", "RightBubble" }) {
        rows.push_back({ "SetupRedButtonAuto",
                         std::string("BubbleBox.") + bubble,
                         { "scale-width", "scale-height", "padding-left", "padding-right", "padding-bottom", "width",
                           "height", "visible" },
                         {} });
    }
    // The same pairing of a button and its "Selected" twin as on the hardware screen.
    for (const char* button : { "TarvexButton", "IDTechButton", "IDKButton" }) {
        rows.push_back(
            { "SetupRedButtonManual", std::string("background_sonartype.") + button, { "visible" }, { "onClicked" } });
        rows.push_back(
            { "SetupRedButtonManual", std::string("background_sonartype.") + button + "Selected", { "visible" }, {} });
    }
    for (const char* value :
         { "hardware_type", "hardware_network", "stall_number", "store_number", "time_zone", "red_button_type" }) {
        rows.push_back({ "SetupSummary", std::string("Values.") + value, { "text" }, {} });
    }
    // A zone also consists of two items: the mouse area that takes the press, such as
    // "EasternMouseAreaRect.MouseArea", and the highlight, "EasternTZ". Down and up are needed
    // besides the click, since the highlight follows the press and the click sends.
    for (const char* zone : { "Eastern", "Central", "Mountain", "Pacific" }) {
        rows.push_back({ "SetupTimezone",
                         std::string("TimeZoneRect.") + zone + "MouseAreaRect.MouseArea",
                         {},
                         { "onPrimaryClick", "onPrimaryDown", "onPrimaryUp" } });
        rows.push_back({ "SetupTimezone", std::string("TimeZoneRect.") + zone + "TZ", { "visible" }, {} });
    }
    // Plain text outputs, so the text property is all that is asked of them.
    for (const char* value : { "Store", "Stall", "ComputerName", "SystemTime", "IPAddress", "Subnet", "Gateway",
                               "PrimaryDNS", "SecondaryDNS", "AccessPoint", "StoreConn", "CardReaderStatus",
                               "CarDetectionStatus", "RedPressmon", "CurrentVersion" }) {
        rows.push_back({ "StallDiagnostics", std::string("Values.") + value, { "text" }, {} });
    }
    return rows;
}

class AdminPackageTest : public AdminScreenFixture {};

TEST_F(AdminPackageTest, EveryNamedPathHasItsPropertiesAndItsEventsAreBoundToTheScreen)
{
    // The items exist only once the mode has been shown, so this comes before any lookup.
    ShowAdmin();
    for (const PathRow& row : PackageTable()) {
        // Names the item in the failure message; without it a failing row in the loop could not be
        // told from the others.
        const std::string where = std::string(row.screen) + "." + row.path;
        CLKBaseItem* item = Item(row.screen, row.path);
        // Ends the test at the first missing item, because the next call dereferences it. Rows
        // after that one are then not checked.
        ASSERT_NE(item, nullptr) << where;
        testing_support::ExpectPropertiesAndEvents(*item, where, row.properties, row.events);
    }
}

TEST_F(AdminPackageTest, EachScreenCarriesItsOwnControllerClass)
{
    ShowAdmin();
    // The root item has a controller of its own, apart from those of the screens below it.
    EXPECT_NE(ControllerOf<Admin::CAdminController>(mode->GetRoot()), nullptr);
    // Holds pointers because std::type_info cannot be copied; the objects they point to live as
    // long as the program.
    const std::vector<std::pair<std::string, const std::type_info*>> screens = {
        { "StallDiagnostics", &typeid(Admin::CStallDiagnosticsController) },
        { "AdminLogin", &typeid(Admin::CAdminLoginScreenController) },
        { "SonarAnalysis", &typeid(Admin::CSonarAnalysisController) },
        { "SetupHardware", &typeid(Admin::CSetupHardwareController) },
        { "SetupIdentity", &typeid(Admin::CSetupIdentityController) },
        { "SetupOrientation", &typeid(Admin::CSetupOrientationController) },
        { "SetupRedButtonAuto", &typeid(Admin::CSetupRedButtonAutoController) },
        { "SetupRedButtonManual", &typeid(Admin::CSetupRedButtonManualController) },
        { "SetupSummary", &typeid(Admin::CSetupSummaryController) },
        { "SetupTimezone", &typeid(Admin::CSetupTimezoneController) },
    };
    // Ties the list to the package: an eleventh screen added under the root without an entry here
    // fails at this line.
    ASSERT_EQ(mode->GetRoot()->GetChildCount(), static_cast<int>(screens.size()));
    for (const auto& [id, type] : screens) {
        // Fetched through the common base class, so that a controller of the wrong class reaches
        // the type comparison and is not merely reported as absent.
        auto* screen = ControllerOf<Core::CLKItemController>(Screen(id));
        // Has to come before the typeid below, which throws std::bad_typeid for a dereferenced
        // null pointer.
        ASSERT_NE(screen, nullptr) << id;
        // Compares the dynamic type exactly, so a class derived from the expected one fails too,
        // which a dynamic_cast would let pass.
        EXPECT_EQ(typeid(*screen), *type) << id;
    }
}

// Takes WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would be ambiguous.
class AdminPackageFitTest : public AdminScreenFixture, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // Replaces the fixture's SetUp and does not call it; the UI is started here with the width and
    // height of the parameter.
    void SetUp() override { Start(GetParam().first, GetParam().second); }
};

TEST_P(AdminPackageFitTest, EveryNamedItemLiesInsideTheWindow)
{
    ShowAdmin();
    const float width = static_cast<float>(GetParam().first);
    const float height = static_cast<float>(GetParam().second);
    // Makes sure the root took the window's width. Were it still laid out for another size, the
    // comparisons below would say nothing about this one.
    ASSERT_EQ(mode->GetRoot()->GetFrame().width, width);
    for (const PathRow& row : PackageTable()) {
        CLKBaseItem* item = Item(row.screen, row.path);
        ASSERT_NE(item, nullptr);
        // Takes the same dotted name as the binding test, so a failure points to the row in the
        // table.
        testing_support::ExpectInsideWindow(*item, std::string(row.screen) + "." + row.path, width, height);
    }
}

// The same two numbers swapped, so the whole table is checked once wide and once tall. Another
// window size needs only another pair here.
INSTANTIATE_TEST_SUITE_P(LandscapeAndPortrait, AdminPackageFitTest,
                         ::testing::Values(std::make_pair(1920, 1080), std::make_pair(1080, 1920)));

}  // namespace
