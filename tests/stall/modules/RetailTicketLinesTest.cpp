/*
 * Checks how the lines of a ticket are marked against those of its previous version. Lines()
 * builds them from JSON entries placed in a single sub-ticket, CompareTicketLines() writes the
 * marks into its first argument, and Changes() reads them back in line order. The long ticket at
 * the end is put together by hand, without JSON.
 */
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
    // Only the first sub-ticket is read. at() throws when there is none, so a failed build fails
    // the test instead of looking like a ticket without changes.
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
    // Each case expects one mark per current line. Where quantity and price both differ, as from 1
    // at 1.00 to 2 at 2.00, the quantity mark wins. In the last case fries are gone and burger is
    // new: the dropped line gets no mark, since marks exist only on current lines.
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
    // N is now at position 0 and was at 1 before. The move is noted on the modifier alone and does
    // not reach the line that holds it.
    EXPECT_EQ(current[0][0].modifierLines[0].change, kLineMoved);
    EXPECT_EQ(current[0][0].modifierLines[0].previousPosition, 1);
}

TEST(RetailTicketLinesTest, ComparingAgainstTheSamePreviousLinesTwiceGivesTheSameMarks)
{
    RetailTicketLines previous = Lines(R"({"Id":"F","ModifierList":[{"Id":"M"}]},{"Id":"B"})");
    RetailTicketLines first = Lines(R"({"Id":"F","ModifierList":[{"Id":"M"}]},{"Id":"B"})");
    RetailTicketLines second = Lines(R"({"Id":"F","ModifierList":[{"Id":"M"}]},{"Id":"B"})");
    CompareTicketLines(first, previous);
    // If the first comparison used up the previous lines for good, this one would find no partners
    // and mark its lines as new.
    CompareTicketLines(second, previous);
    EXPECT_EQ(Changes(second), Changes(first));
    // Equal marks could still be equally wrong, so the expected values are checked as well.
    EXPECT_EQ(Changes(second), (std::vector<int32_t> { kLineUnchanged, kLineUnchanged }));
    EXPECT_EQ(second[0][0].modifierLines[0].change, kLineUnchanged);
}

// Lines of the same item are matched with the previous ones in their order, each previous line once.
TEST(RetailTicketLinesTest, RepeatedItemsMatchThePreviousLinesInOrder)
{
    const auto fries = [](int quantity) {
        return R"({"Id":"F","MktgDescription":"Fries","Quantity":)" + std::to_string(quantity) + "}";
    };
    RetailTicketLines previous = Lines(fries(1) + "," + fries(2) + "," + fries(3));
    RetailTicketLines current = Lines(fries(2) + "," + fries(1) + "," + fries(3) + "," + fries(1));
    CompareTicketLines(current, previous);
    // Pairs go by order and not by best fit: quantity 2 meets 1, 1 meets 2, 3 meets 3, and the
    // fourth line finds no fries left. Pairing equal quantities would have marked the first two as
    // moved.
    EXPECT_EQ(Changes(current),
              (std::vector<int32_t> { kLineQuantityChanged, kLineQuantityChanged, kLineUnchanged, kLineNew }));
}

// A store ticket may hold tens of thousands of lines: one line added in front moves every other one.
TEST(RetailTicketLinesTest, ALongTicketWithALineAddedInFrontMarksEveryOtherLineMoved)
{
    constexpr int32_t kCount = 60000;
    RetailTicketLines previous(1);
    RetailTicketLines current(1);
    CRetailTicketLine added;
    added.id = "new";
    current[0].push_back(added);
    for (int32_t i = 0; i < kCount; ++i) {
        CRetailTicketLine line;
        line.position = i;
        // Seven ids over 60000 lines repeat each one more than 8500 times, so the matching of
        // repeated items runs at full length. Searching all previous lines anew for each current
        // one could take billions of comparisons.
        line.id = std::to_string(i % 7);
        line.description = "d";
        CRetailTicketModifierLine modifier;
        modifier.id = std::to_string(i % 3);
        line.modifierLines.push_back(modifier);
        previous[0].push_back(line);
        // The previous list already holds its own copy with position i, so only the current line
        // shifts. For i = 7 both have id "0" and modifier "1", at position 7 before and 8 now.
        line.position = i + 1;
        current[0].push_back(line);
    }
    CompareTicketLines(current, previous);
    // The id "new" occurs nowhere else, so the added line takes no partner from the others, and
    // their order within each id still pairs them correctly.
    std::vector<int32_t> expected(kCount + 1, kLineMoved);
    expected[0] = kLineNew;
    EXPECT_EQ(Changes(current), expected);
}

}  // namespace
}  // namespace retail_test
