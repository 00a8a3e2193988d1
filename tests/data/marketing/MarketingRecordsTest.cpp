/*
 * Checks the smaller marketing records on their own: how they read JSON values of a wrong type or
 * with missing keys, how timer text is converted, in what order media files are collected, and
 * whether a cloned action is independent. The loading tests pass a JSON value straight to a
 * record's Load and compare its fields. A value of the wrong type does not make a load fail here;
 * the field ends up with a default or zero.
 */
#include "data/marketing/DayPart.h"
#include "data/marketing/MarketingRecords.h"
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

namespace marketing_records_test {

namespace {

constexpr uint32_t k30 = 0x30000;
// The next number after k30, and the one from which the test below sees Type being read; with k30
// the same JSON gives IMAGE.
constexpr uint32_t k31 = 0x30001;

Json::Value Parse(const std::string& text)
{
    Json::Value json;
    EXPECT_TRUE(ParseJsonText(text, json)) << text;
    return json;
}

}  // namespace

TEST(MarketingRecords, MediaItemTypeDependsOnTheFormatVersion)
{
    const Json::Value json = Parse(R"({"Type": "VIDEO", "Duration": 5, "RelativeFileName": "media/v.mp4"})");
    CPlaylistMediaItem old;
    ASSERT_TRUE(old.Load(json, k30, ""));
    EXPECT_EQ(old.GetType(), "IMAGE");
    CPlaylistMediaItem current;
    ASSERT_TRUE(current.Load(json, k31, ""));
    EXPECT_EQ(current.GetType(), "VIDEO");
    EXPECT_EQ(current.GetDuration(), 5);
    EXPECT_EQ(current.GetRelativeFileName(), "media/v.mp4");
}

TEST(MarketingRecords, MediaItemReadsNestedRecordsByTheirRules)
{
    const Json::Value json = Parse(R"({
        "Name": "n", "Duration": {"not": "a number"}, "Timer": true, "KeepAspectRatio": true,
        "TimerItem": {"Font": "F", "FontSize": "40", "padding-right": 3},
        "MenuItems": [{"PLU": 17, "Price": "1.99", "Rectangle": {"x": 4}},
                      {"Price": "2", "Rectangle": {"x": "5", "y": [1], "width": 2.9}}]})");
    CPlaylistMediaItem item;
    ASSERT_TRUE(item.Load(json, k31, ""));
    // An object where a number belongs gives 0.
    EXPECT_EQ(item.GetDuration(), 0);
    EXPECT_TRUE(item.GetTimer());
    EXPECT_TRUE(item.GetKeepAspectRatio());
    const CTimerTextStyle& style = item.GetTimerTextStyle();
    EXPECT_EQ(style.text, "") << "a TimerItem without Text empties the default";
    EXPECT_EQ(style.font, "F");
    EXPECT_EQ(style.fontSize, 34) << "a size given as text keeps the default";
    EXPECT_EQ(style.paddingRight, 3);
    // Absent from TimerItem, so the default stays, unlike the missing Text.
    EXPECT_EQ(style.paddingBottom, 75);
    ASSERT_EQ(item.GetMenuItems().size(), 2u);
    const CMenuItemPrice& first = item.GetMenuItems()[0];
    // A numeric PLU is turned into text, while the rectangle below does not turn text into a
    // number.
    EXPECT_EQ(first.plu, "17");
    EXPECT_EQ(first.font, "Tahoma");
    EXPECT_EQ(first.rectangle.x, 4);
    EXPECT_EQ(first.rectangle.y, 0);
    EXPECT_EQ(first.rectangle.width, 0);
    const CMenuItemPrice& second = item.GetMenuItems()[1];
    EXPECT_EQ(second.plu, "");
    // The text "5" and the array both count as 0, and 2.9 is cut to 2, not rounded to 3.
    EXPECT_EQ(second.rectangle.x, 0);
    EXPECT_EQ(second.rectangle.y, 0);
    EXPECT_EQ(second.rectangle.width, 2);
}

TEST(MarketingRecords, AnsiTimerTextIsConvertedToUtf8)
{
    Json::Value json;
    // The single byte E9 is an accented e in CP-1252, which UTF-8 writes as C3 A9. With UTF-8
    // named as the encoding, the byte passes through unchanged.
    json["Text"] = std::string("caf\xE9");
    CTimerTextStyle ansi;
    ansi.Load(json, "CP-1252");
    EXPECT_EQ(ansi.text, "caf\xC3\xA9");
    CTimerTextStyle kept;
    kept.Load(json, "UTF-8");
    EXPECT_EQ(kept.text, "caf\xE9");
}

TEST(MarketingRecords, DataHandleListsMediaInEntryOrder)
{
    CMarketingDataHandle handle;
    for (const char* name : { "a", "b" }) {
        auto entry = std::make_unique<CMarketingDataHandle::Entry>();
        entry->mediaFile = std::string(name) + ".png";
        entry->subEntries.push_back(std::make_unique<CMarketingDataHandle::SubEntry>(
            CMarketingDataHandle::SubEntry { "", "", std::string(name) + "-sub.png" }));
        // Only the first entry gets a path; the null path of the second adds nothing to the list,
        // not even an empty string.
        if (name[0] == 'a') {
            entry->path = std::make_unique<std::string>("a-path.png");
        }
        handle.entries.push_back(std::move(entry));
    }
    // Within an entry the order is media file, sub-entries, path, and the first entry is finished
    // before the second begins.
    EXPECT_EQ(handle.CollectMediaFiles(),
              (std::vector<std::string> { "a.png", "a-sub.png", "a-path.png", "b.png", "b-sub.png" }));
}

TEST(MarketingRecords, ActionCloneIsDeep)
{
    CMarketingAction action;
    action.actionId = "x";
    action.content.textBoxes.emplace_back();
    action.content.textBoxes.back().SetText("t");
    auto copy = action.Clone();
    // Changing the original after the clone would show in the copy if the two shared their text
    // boxes.
    action.content.textBoxes.back().SetText("changed");
    EXPECT_EQ(copy->GetContent().GetTextBoxes().at(0).GetText(), "t");
}

}  // namespace marketing_records_test
