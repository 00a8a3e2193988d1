// The "Carhop" package against what the carhop screens name: every item path, property and event, the
// controllers' classes, and every named item inside the window in landscape and in portrait.
#include "CarhopScreenFixture.h"

#include <typeinfo>

namespace {

using namespace carhop_testing;

// Keeps one table of item paths and runs two kinds of check over it. PackageTable() builds the
// rows and RowItem() turns a row into the live item. The property and event test and the window
// fit test both walk the same rows, so a path added to the table is covered by both. An empty
// screen name means that the path starts at the layout's root instead of at one of its screens.
// Each test calls ShowCarhop() before it looks up its first item.
struct PathRow {
    std::string screen;
    std::string path;
    std::vector<std::string> properties;
    std::vector<std::string> events;
};

// Irregular rows are written out first, and the loops below append the ones that follow a pattern.
// A row with two empty lists would still demand something, because both walks assert that its item
// exists.
std::vector<PathRow> PackageTable()
{
    std::vector<PathRow> rows = {
        { "", "Background.MouseArea", {}, { "onPrimaryClick" } },
        { "Login", "Container.Input.Text", { "text" }, {} },
        { "Login", "Container.Input.MouseArea", {}, { "onPrimaryClick" } },
        { "Login", "AdminLeft", {}, { "onTriggered" } },
        { "Login", "AdminRight", {}, { "onTriggered" } },
        { "Ticket", "Container.CarhopName.Text", { "text" }, {} },
        { "Ticket", "Container.Instructions.Text", { "text" }, {} },
        { "Ticket", "Container.Input", { "has-focus" }, {} },
        { "Ticket", "Container.Input.Text", { "text" }, {} },
        { "Ticket", "Container.Input.MouseArea", {}, { "onPrimaryClick" } },
        { "Ticket", "Container.ConfirmInput", { "has-focus" }, {} },
        { "Ticket", "Container.ConfirmInput.Text", { "text" }, {} },
        { "Ticket", "Container.ConfirmInput.MouseArea", {}, { "onPrimaryClick" } },
        { "SubTicket", "Container.CarhopName.Text", { "text" }, {} },
        { "SubTicket", "Container.TicketNumber.Text", { "text" }, {} },
        { "SubTicket", "Container.Input.Text", { "text" }, {} },
        { "SubTicket", "Container.Input.MouseArea", {}, { "onPrimaryClick" } },
        { "Payment", "CarhopName.Text", { "text" }, {} },
        { "Payment", "TicketNumber.Text", { "text" }, {} },
        { "Payment", "SubTicketNumber.Text", { "text" }, {} },
        { "Payment", "CustomerBase.StallNumberArea", { "visible" }, {} },
        { "Payment", "CustomerBase.StallNumberArea.StallNumberText", { "text" }, {} },
        { "Payment", "CustomerBase.StallNumberArea.StallNumber", { "text" }, {} },
        { "Payment", "CustomerBase.CustomerInfoArea", { "visible", "padding-top", "padding-bottom" }, {} },
        { "Payment", "CustomerBase.CustomerInfoArea.CustomerText", { "text" }, {} },
        { "Payment", "CustomerBase.CustomerInfoArea.CustomerImage", { "visible", "image-src" }, {} },
        { "Payment", "CustomerBase.CustomerInfoArea.DefaultCustomerImage", { "visible" }, {} },
        { "Payment", "CustomerBase.LogoutArea", { "visible" }, {} },
        { "Payment", "CustomerBase.LogoutArea.LogoutArea", { "padding-bottom" }, {} },
        { "Payment", "CustomerBase.LogoutArea.CancelArea", { "padding-bottom" }, {} },
    };
    // These three screens share their buttons, keypad and error area under "Container.", so each
    // gets 3 + 11 + 2 = 16 rows here. A key's row ends in the key's own label: "7" gives
    // "Container.Keypad.7".
    for (const char* screen : { "Login", "Ticket", "SubTicket" }) {
        for (const char* button : { "ExitButton", "PreviousButton", "NextButton" }) {
            rows.push_back({ screen, std::string("Container.") + button, {}, { "onClicked" } });
        }
        for (const char* key : { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "Clear" }) {
            rows.push_back({ screen, std::string("Container.Keypad.") + key, {}, { "onClicked" } });
        }
        rows.push_back({ screen, "Container.Error", { "visible" }, {} });
        rows.push_back({ screen, "Container.Error.Text", { "text" }, {} });
    }
    // On the payment screen the same three buttons sit directly under the screen, without
    // "Container.", and must carry "disabled" as well.
    for (const char* button : { "ExitButton", "PreviousButton", "NextButton" }) {
        rows.push_back({ "Payment", button, { "disabled" }, { "onClicked" } });
    }
    // These areas need the press and the release bound besides the click, unlike the other click
    // areas in the table.
    for (const char* area :
         { "CustomerBase.CustomerInfoArea.CustomerLogoutButton", "CustomerBase.LogoutArea.LogoutArea.LogoutButton",
           "CustomerBase.LogoutArea.CancelArea.CancelButton" }) {
        rows.push_back({ "Payment", area, {}, { "onPrimaryClick", "onPrimaryDown", "onPrimaryUp" } });
    }
    const std::string dialog = "CarhopPaymentPrompt.Dialog.";
    rows.push_back(
        { "Payment", dialog + "TitleBar.TitleTextArea.TitleText", { "text", "font-size", "padding-top" }, {} });
    rows.push_back({ "Payment", dialog + "TitleBar.TitleTextArea.SubTitleText", { "text", "font-size", "color" }, {} });
    // The strings are prefixes of the cell names. "Top" gives "PaymentTable2By2.TopLabel.Text",
    // while the empty prefix of the one-row table gives "PaymentTable1By2.Label.Text".
    const std::pair<const char*, std::vector<const char*>> tables[] = {
        { "PaymentTable1By2", { "" } },
        { "PaymentTable2By2", { "Top", "Bottom" } },
        { "PaymentTable3By2", { "Top", "Middle", "Bottom" } },
    };
    // Adds one row for each table's visibility and two for each of its lines: 3 + 2 * (1 + 2 + 3)
    // = 15 rows.
    for (const auto& [table, tableRows] : tables) {
        const std::string path = dialog + "Content.TableArea." + table;
        rows.push_back({ "Payment", path, { "visible" }, {} });
        for (const char* row : tableRows) {
            rows.push_back({ "Payment", path + "." + row + "Label.Text", { "text", "font-size" }, {} });
            // Only the value cell must have "font-weight"; the label cell is asked for its text
            // and size alone.
            rows.push_back({ "Payment", path + "." + row + "Value.Text", { "text", "font-size", "font-weight" }, {} });
        }
    }
    rows.push_back({ "Payment", dialog + "Content.TableArea.CardImages", { "visible" }, {} });
    rows.push_back({ "Payment", dialog + "Content.SideMessageArea.ValkoLogo", { "visible" }, {} });
    rows.push_back({ "Payment", dialog + "Content.SideMessageArea.TextInformationArea", { "visible" }, {} });
    rows.push_back({ "Payment", dialog + "Content.SideMessageArea.TextInformationArea.Text", { "text" }, {} });
    return rows;
}

class CarhopPackageTest : public CarhopScreenFixture {
protected:
    CLKBaseItem* RowItem(const PathRow& row)
    {
        // The background belongs to no screen, so its row is searched from the layout's root. The
        // result can be null, and callers assert on it before use.
        return row.screen.empty() ? mode->GetRoot()->FindItem(row.path) : Item(row.screen, row.path);
    }
};

TEST_F(CarhopPackageTest, EveryNamedPathHasItsPropertiesAndItsEventsAreBoundToItsController)
{
    ShowCarhop();
    for (const PathRow& row : PackageTable()) {
        const std::string where = row.screen + "." + row.path;
        CLKBaseItem* item = RowItem(row);
        // Stops the test at the first missing path, because the next line dereferences the item.
        ASSERT_NE(item, nullptr) << where;
        testing_support::ExpectPropertiesAndEvents(*item, where, row.properties, row.events);
    }
    // A log line with the word "lacks" fails the test even when all the items above were found,
    // and the whole log is printed with the failure.
    EXPECT_FALSE(log.Has("lacks")) << log.Text();
}

TEST_F(CarhopPackageTest, TheLayoutAndTheModalCarryTheirControllerClasses)
{
    ShowCarhop();
    auto* root = ControllerOf<Carhop::CCarhopController>(mode->GetRoot());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetLoginScreen(), ControllerOf<Carhop::CCarhopLoginScreenController>(Screen("Login")));
    EXPECT_EQ(root->GetTicketScreen(), ControllerOf<Carhop::CCarhopTicketRetrievalScreenController>(Screen("Ticket")));
    EXPECT_EQ(root->GetSubTicketScreen(),
              ControllerOf<Carhop::CCarhopSubTicketSelectionScreenController>(Screen("SubTicket")));
    // Asserted, not just expected, because GetPrompt() is called through this pointer two lines
    // down.
    ASSERT_NE(root->GetPaymentScreen(), nullptr);
    EXPECT_EQ(root->GetPaymentScreen(), ControllerOf<Carhop::CCarhopPaymentScreenController>(Screen("Payment")));
    EXPECT_NE(root->GetPaymentScreen()->GetPrompt(), nullptr);
    // The comparisons above would also hold with null on both sides, so the three screens are
    // checked for null here. The casts to void* give the three unrelated pointer types one common
    // type, which the braced list needs.
    for (auto* screen : { static_cast<void*>(root->GetLoginScreen()), static_cast<void*>(root->GetTicketScreen()),
                          static_cast<void*>(root->GetSubTicketScreen()) }) {
        EXPECT_NE(screen, nullptr);
    }

    ToCarhop("SHOW", "/popup/carhopassist/disconnected");
    // The modal is looked up in the window's item graph, not below the layout's root where the
    // screens are found.
    CLKBaseItem* modal = window->GetItemGraph().FindChild("Disconnected");
    ASSERT_NE(modal, nullptr);
    EXPECT_NE(ControllerOf<Carhop::CCarhopDisconnectedModalScreenController>(modal), nullptr);
    for (const char* path : { "AdminLeft", "AdminRight" }) {
        ASSERT_NE(modal->FindItem(path), nullptr) << path;
        EXPECT_TRUE(modal->FindItem(path)->HasEventHandler("onTriggered")) << path;
    }
    ASSERT_NE(modal->FindItem("Background.MouseArea"), nullptr);
    EXPECT_TRUE(modal->FindItem("Background.MouseArea")->HasEventHandler("onPrimaryDown"));
}

// Reuses RowItem() from the plain package tests but replaces SetUp(), so that Start() gets the
// window's size from the parameter: first the width, then the height.
class CarhopPackageFitTest : public CarhopPackageTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override { Start(GetParam().first, GetParam().second); }
};

TEST_P(CarhopPackageFitTest, EveryNamedItemLiesInsideTheWindow)
{
    ShowCarhop();
    const float width = static_cast<float>(GetParam().first);
    const float height = static_cast<float>(GetParam().second);
    // Confirms that the layout really took the requested width before anything is measured.
    // Otherwise the items would be held against a window of another size.
    ASSERT_EQ(mode->GetRoot()->GetFrame().width, width);
    for (const PathRow& row : PackageTable()) {
        CLKBaseItem* item = RowItem(row);
        ASSERT_NE(item, nullptr);
        testing_support::ExpectInsideWindow(*item, std::string(row.screen) + "." + row.path, width, height);
    }
}

// Runs the fit test twice, with the sides swapped. An item at x = 1500, for example, fits the
// first window and falls outside the second.
INSTANTIATE_TEST_SUITE_P(LandscapeAndPortrait, CarhopPackageFitTest,
                         ::testing::Values(std::make_pair(1920, 1080), std::make_pair(1080, 1920)));

}  // namespace
