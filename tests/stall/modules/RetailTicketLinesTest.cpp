#include "RetailModuleFixture.h"

#include "stall/modules/retail/RetailTicketLines.h"

namespace retail_test {
namespace {

RetailTicketLines Lines(const std::string& entries)
{
    return BuildTicketLines(*TicketFrom(R"({"Id":"1","SubTicketList":[{"EntryList":[)" + entries + "]}]}"));
}

std::vector<int32_t> Changes(const RetailTicketLines& lines)
{
    std::vector<int32_t> changes;
    for (const CRetailTicketLine& line : lines.at(0)) {
        changes.push_back(line.change);
    }
    return changes;
}

TEST(RetailTicketLinesTest, MarksWhatChangedSinceThePreviousLines)
{
    const std::string fries = R"({"Id":"F","MktgDescription":"Fries","Quantity":1,"Price":"1.00"})";
    const std::string burger =
        R"({"Id":"B","MktgDescription":"Burger","Quantity":1,"Price":"3.00","ModifierList":[{"Id":"M","Quantity":1}]})";
    struct Case {
        std::string previous;
        std::string current;
        std::vector<int32_t> changes;
    };
    const std::vector<Case> cases = {
        { fries, fries, { kLineUnchanged } },
        { fries, R"({"Id":"F","MktgDescription":"Fries","Quantity":2,"Price":"2.00"})", { kLineQuantityChanged } },
        { fries, R"({"Id":"F","MktgDescription":"Fries","Quantity":1,"Price":"2.00"})", { kLinePriceChanged } },
        { fries + "," + burger, burger + "," + fries, { kLineMoved, kLineMoved } },
        { burger,
          R"({"Id":"B","MktgDescription":"Burger","Quantity":1,"Price":"3.00","ModifierList":[{"Id":"M","Quantity":1},{"Id":"N"}]})",
          { kLineModifiersChanged } },
        { fries, burger, { kLineNew } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.current);
        RetailTicketLines previous = Lines(test.previous);
        RetailTicketLines current = Lines(test.current);
        CompareTicketLines(current, previous);
        EXPECT_EQ(Changes(current), test.changes);
    }
}

TEST(RetailTicketLinesTest, ModifiersThatOnlyMovedLeaveTheLineUnchanged)
{
    RetailTicketLines previous = Lines(R"({"Id":"B","ModifierList":[{"Id":"M"},{"Id":"N"}]})");
    RetailTicketLines current = Lines(R"({"Id":"B","ModifierList":[{"Id":"N"},{"Id":"M"}]})");
    CompareTicketLines(current, previous);
    EXPECT_EQ(Changes(current), std::vector<int32_t> { kLineUnchanged });
    EXPECT_EQ(current[0][0].modifierLines[0].change, kLineMoved);
    EXPECT_EQ(current[0][0].modifierLines[0].previousPosition, 1);
}

TEST(RetailTicketLinesTest, ComparingAgainstTheSamePreviousLinesTwiceGivesTheSameMarks)
{
    RetailTicketLines previous = Lines(R"({"Id":"F","ModifierList":[{"Id":"M"}]},{"Id":"B"})");
    RetailTicketLines first = Lines(R"({"Id":"F","ModifierList":[{"Id":"M"}]},{"Id":"B"})");
    RetailTicketLines second = Lines(R"({"Id":"F","ModifierList":[{"Id":"M"}]},{"Id":"B"})");
    CompareTicketLines(first, previous);
    CompareTicketLines(second, previous);
    EXPECT_EQ(Changes(second), Changes(first));
    EXPECT_EQ(Changes(second), (std::vector<int32_t> { kLineUnchanged, kLineUnchanged }));
    EXPECT_EQ(second[0][0].modifierLines[0].change, kLineUnchanged);
}

}  // namespace
}  // namespace retail_test
