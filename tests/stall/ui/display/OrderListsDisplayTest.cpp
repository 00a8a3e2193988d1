// The two order confirmation lists in the gallery, fed as their order controls feed them and tapped with
// xdotool: the item tree as the test hook reports it and the window against the references in references/.
// To remake the references after an intended change, run with LK_REMAKE_REFERENCES=1 and look at the files.

#include "lumenkraft/support/ReferenceImage.h"
#include "stall/ui/display/GalleryFixture.h"
#include "support/BuildPaths.h"
#include "support/X11Screenshot.h"

#include <cairo.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

class OrderListsDisplayTest : public gallery_test::GalleryFixture {
protected:
    bool TapAndWait(const std::string& id)
    {
        const int served = gallery_test::Count(Log(), "Served " + id + ".onPrimaryClick ");
        return Tap(id) && WaitForServed(id + ".onPrimaryClick", served + 1);
    }

    static float NumberOf(const Json::Value& node, const char* name)
    {
        const std::string text = node["properties"][name].asString();
        return text.empty() ? -1 : std::stof(text);
    }
    float Property(const std::string& id, const char* name) { return NumberOf(Node(id), name); }

    // The node down the path of child ids from the item of that id.
    Json::Value Below(const std::string& id, const std::vector<std::string>& path)
    {
        Json::Value node = Node(id);
        for (const std::string& step : path) {
            Json::Value next;
            for (const Json::Value& child : node["children"]) {
                if (child["id"].asString() == step) {
                    next = child;
                    break;
                }
            }
            node = next;
        }
        return node;
    }
    // The texts of an item row: its item text and its price.
    std::string RowText(const std::string& row, const char* part)
    {
        return Below(row, { "Content", "ItemRect", part })["properties"]["text"].asString();
    }

    // Until the animations have ended: the frames the hook counts keep coming and the item stands where wanted.
    bool WaitFor(const std::string& what, const std::function<bool()>& condition)
    {
        return m_run.WaitUntil(condition, what);
    }

    // The item rows of the 5.6 list, top first, in list units (y upwards).
    struct Row {
        std::string id;
        float y = 0;
        float height = 0;
        float Top() const { return y + height; }
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> Rows()
    {
        std::vector<Row> rows;
        const Json::Value tree = m_hook.Ask("tree");
        for (const Json::Value& root : tree["roots"]) {
            stall_window_test::AnyItem(root, [&rows](const Json::Value& item) {
                const std::string id = item["id"].asString();
                const Json::Value& frame = item["frame"];
                if (std::regex_match(id, std::regex("Item[0-9]+")) && item["visible"].asBool()) {
                    rows.push_back({ id, frame[1].asFloat(), frame[3].asFloat() });
                }
                return false;
            });
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.y > b.y; });
        return rows;
    }
    // Waits until the rows stand still in a stack 10 apart, one of them with its top on the list's top edge (its
    // height less the top spacing of 30); the index of that row, -1 when they never did.
    int SettledFirstRow(std::vector<Row>& rows)
    {
        const float edge = Node("list")["frame"][3].asFloat() - 30;
        int first = -1;
        const bool settled = WaitFor("the rows at rest", [&] {
            rows = Rows();
            first = -1;
            for (size_t i = 0; i < rows.size(); ++i) {
                if (i > 0 && rows[i].Top() != rows[i - 1].y - 10) {
                    return false;
                }
                first = rows[i].Top() == edge ? static_cast<int>(i) : first;
            }
            return first >= 0;
        });
        return settled ? first : -1;
    }
    // The arrow button as the list's arrow events left it: "hidden", "dimmed" or "shown".
    std::string Arrow(const std::string& id)
    {
        const Json::Value node = Node(id);
        return !node["visible"].asBool()                                                ? "hidden"
               : Below(id, { "face" })["properties"]["color"].asString() == "#ff3d5a78" ? "shown"
                                                                                        : "dimmed";
    }

    ::testing::AssertionResult Shows(const std::string& reference)
    {
        const int start = m_hook.Ask("frames")["passes"].asInt();
        if (!m_run.WaitUntil([&] { return m_hook.Ask("frames")["passes"].asInt() >= start + 3; }, "frames")) {
            return ::testing::AssertionFailure() << "the frame loop stands still";
        }
        const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
        if (!image) {
            return ::testing::AssertionFailure() << "no window to capture";
        }
        cairo_surface_t* surface = testing_support::ToSurface(*image);
        ::testing::AssertionResult result = testing_support::MatchesReference(
            surface, testing_support::SourceFolder() + "/tests/stall/ui/display/references", reference);
        cairo_surface_destroy(surface);
        return result;
    }
};

TEST_F(OrderListsDisplayTest, The56ListShowsTheOrderItsSubticketsAndTheSuggestedSellBar)
{
    Start("OrderList56");
    ASSERT_FALSE(Node("list").isNull());

    ASSERT_TRUE(TapAndWait("next"));
    ASSERT_TRUE(TapAndWait("next"));
    // One sub-ticket: no title, no total.
    EXPECT_FALSE(Node("Item1").isNull());
    EXPECT_TRUE(Node("SubticketTitle0").isNull());
    EXPECT_EQ(RowText("Item0", "ItemText"), "Classic double burger with lettuce, tomato and onion");
    EXPECT_EQ(RowText("Item0", "Price"), "$5.99");
    EXPECT_EQ(Property("Item0", "height"), 157);

    ASSERT_TRUE(TapAndWait("next"));
    EXPECT_EQ(Below("SubticketTitle1", { "Content", "Title" })["properties"]["text"].asString(), "Order 2");

    ASSERT_TRUE(TapAndWait("suggest"));
    ASSERT_TRUE(WaitFor("the bar in place", [&] { return Property("SuggestedSaleItem", "y") == 50; }));
    // Two taps on the bar open it and close it again.
    ASSERT_TRUE(Tap("SuggestedSaleItem"));
    ASSERT_TRUE(WaitFor("the bar open", [&] { return Property("SuggestedSaleItem", "scale-height") == 1.5f; }));
    EXPECT_TRUE(Shows("order-list-56-open"));
    ASSERT_TRUE(Tap("SuggestedSaleItem"));
    ASSERT_TRUE(WaitFor("the bar closed", [&] { return Property("SuggestedSaleItem", "scale-height") == 1; }));

    ASSERT_TRUE(TapAndWait("language"));
    EXPECT_EQ(RowText("Item0", "ItemText"), "Hamburguesa cl\u00e1sica double con lechuga, jitomate y\ncebolla");
}

// A ticket longer than the list ends in view; the arrows scroll it by whole rows and their events show, dim and
// hide the arrow buttons as the order control's overlays.
TEST_F(OrderListsDisplayTest, The56ListScrollsALongTicketByWholeRowsWithTheArrows)
{
    Start("OrderList56");
    ASSERT_TRUE(TapAndWait("next"));
    EXPECT_EQ(Arrow("up"), "hidden");
    EXPECT_EQ(Arrow("down"), "hidden");
    for (int receipt = 1; receipt < 5; ++receipt) {
        ASSERT_TRUE(TapAndWait("next"));
    }
    std::vector<Row> atEnd;
    const int end = SettledFirstRow(atEnd);
    ASSERT_GT(end, 1);
    ASSERT_EQ(atEnd.size(), 10u);
    EXPECT_GE(atEnd.back().y, 0) << "the last row in view";
    EXPECT_EQ(Arrow("up"), "shown");
    EXPECT_EQ(Arrow("down"), "dimmed");

    // Up: every row moves down by the row brought into view and the gap under it.
    ASSERT_TRUE(TapAndWait("up"));
    std::vector<Row> rows;
    ASSERT_EQ(SettledFirstRow(rows), end - 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, atEnd[i].id);
        EXPECT_EQ(rows[i].y, atEnd[i].y - atEnd[static_cast<size_t>(end - 1)].height - 10) << rows[i].id;
    }
    EXPECT_EQ(Arrow("up"), "shown");
    EXPECT_EQ(Arrow("down"), "shown");
    EXPECT_TRUE(Shows("order-list-56-scrolled"));

    // Down twice: back at the end, where it stays.
    ASSERT_TRUE(TapAndWait("down"));
    ASSERT_TRUE(TapAndWait("down"));
    ASSERT_EQ(SettledFirstRow(rows), end);
    EXPECT_EQ(rows, atEnd);
    EXPECT_EQ(Arrow("down"), "dimmed");

    // Up until the up arrow dims: the first row stands at the top then.
    for (size_t tap = 0; Arrow("up") != "dimmed" && tap <= atEnd.size(); ++tap) {
        ASSERT_TRUE(TapAndWait("up"));
    }
    EXPECT_EQ(Arrow("up"), "dimmed");
    ASSERT_EQ(SettledFirstRow(rows), 0);
    EXPECT_EQ(rows[0].id, atEnd[0].id);
    EXPECT_EQ(Arrow("down"), "shown");
}

// The first line's text takes two lines at 700 in the landscape gallery: the square has no room, the bar shows.
TEST_F(OrderListsDisplayTest, TheDriveThruListShowsItsTitleRowsAndTheSuggestionBarAndANewOrderForgetsIt)
{
    Start("OrderListDriveThru");
    ASSERT_TRUE(TapAndWait("next"));
    EXPECT_TRUE(Node("OrderTitle")["visible"].asBool());
    EXPECT_EQ(RowText("Item0", "ItemText"), "Classic double burger with lettuce,\ntomato and onion");
    ASSERT_TRUE(TapAndWait("suggest"));
    ASSERT_FALSE(Node("bar").isNull());
    EXPECT_EQ(Below("bar", { "Caption" })["properties"]["text"].asString(), "Add a shake?");
    ASSERT_TRUE(WaitFor("the bar in place", [&] {
        const Json::Value frame = Node("SuggestiveSell")["frame"];
        // 50 under the last row.
        return frame[0].asFloat() == 1080 / 2 - 360 && frame[1].asFloat() == Node("Item0")["frame"][1].asFloat() - 150;
    }));
    EXPECT_TRUE(Shows("order-list-drivethru-bar"));

    ASSERT_TRUE(TapAndWait("reset"));
    ASSERT_TRUE(TapAndWait("next"));
    // The row ids count on from the last order's.
    EXPECT_FALSE(Node("Item1").isNull());
    EXPECT_TRUE(Node("SuggestiveSell").isNull());
}

}  // namespace
