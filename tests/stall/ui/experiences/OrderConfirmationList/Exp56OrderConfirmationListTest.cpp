// The 5.6 order confirmation list: row content, modifier lines, sub-tickets, the comparison of successive receipts,
// scrolling, the row animations and the suggested-sell bar.

#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"

#include "OrderListFixture.h"
#include "ReceiptWalk.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/packages/Exp56Package.h"

#include <map>
#include <set>

namespace exp56_order_confirmation_list_test {

using namespace order_list_test;
using Exp56::COrderConfirmationList;
using OrderConfirmation::COrderConfirmationRow;

namespace {

// Feeds receipts built in code to a 5.6 list and reads back what it made of them: its rows, the
// layers under its scroll area, their properties and the events it raised. A test shows a receipt,
// lets the animations run with Settle or a measured Tick, then compares texts, heights and
// positions. Receipts follow one another on the same list, so what one Show leaves behind is the
// starting point of the next. The second fixture adds a suggestion on top of this and drives the
// bar at the foot of the list through clicks. Positions count upwards from the bottom edge, so a
// lower row has a smaller Y.
class Exp56OrderListTest : public OrderListFixture<COrderConfirmationList> {
protected:
    // The expected positions rest on this height of 1500. Less the top spacing of 30 it leaves
    // 1470, so a single row 110 high comes to rest at 1360.
    void SetUp() override { SetUpList("5.6", new CExp56Package, 1500); }

    void Show(const std::vector<std::vector<CReceiptItem>>& sections)
    {
        // The list is given a raw pointer, so each receipt stays owned by the fixture until the
        // test ends. Two receipts shown in one test therefore never share an address, which the
        // test of receipt numbers has to bring about by hand.
        m_receipts.push_back(MakeReceipt(sections));
        m_list->SetReceipt(m_receipts.back().get());
    }

    // The item rows' layers, top to bottom.
    std::vector<const COrderConfirmationRow*> ItemRows() const
    {
        // The result points into the list's own rows, so fetch it again after a Show or a Reset
        // instead of keeping it. Layers may be kept for comparison, which is how the tests prove
        // that a row survived.
        std::vector<const COrderConfirmationRow*> rows;
        for (const COrderConfirmationRow& row : m_list->GetRows()) {
            // A row without a layer is passed over, so callers can follow the layer pointer
            // unchecked.
            if (row.kind == OrderConfirmation::Item && row.layer) {
                rows.push_back(&row);
            }
        }
        return rows;
    }

    static const CLKBaseItem* Content(const COrderConfirmationRow* row) { return row->layer->FindChild("Content"); }

    std::vector<std::string> LayerIds(const char* prefix) const
    {
        std::vector<std::string> ids;
        for (int i = 0; i < ScrollArea()->GetChildCount(); ++i) {
            const std::string id = ScrollArea()->GetChildAt(i)->GetId();
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test: "Subticket" takes in titles and totals, "SubticketTitle" the
            // titles alone.
            if (id.rfind(prefix, 0) == 0) {
                ids.push_back(id);
            }
        }
        return ids;
    }

    std::vector<std::unique_ptr<CReceipt>> m_receipts;
};

TEST_F(Exp56OrderListTest, ARowShowsItsTextPictureAndPriceWithTheModifiersAdded)
{
    struct Case {
        const char* name;
        CReceiptItem line;
        const char* text;
        const char* price;
        float height;
    };
    // Heights follow from the modifiers: a plain row is 110, and the two short labels of the first
    // case share one line of 47, giving 157. Its price is 1.50 + 0.25 + 0 = 1.75.
    const Case cases[] = {
        { "modifier prices add up, an empty one counts 0",
          Line("100", "Store burger", "1.50", 1, { Mod("900", "K", "0.25"), Mod("901", "O", "") }), "Burger", "$1.75",
          157 },
        { "negative", Line("100", "", "-1"), "Burger", "-$1.00", 110 },
        { "no price", Line("100", "", ""), "Burger", "---", 110 },
        { "quantity prefixes, does not multiply", Line("200", "", "2.00", 3), "3 Fries", "$2.00", 110 },
        { "the store's text when the campaign has none, its markup made harmless",
          Line("555", "Chef [b]special[/b]", "1.00"), "Chef (b)special(/b)", "$1.00", 110 },
        { "a picture that is not there", Line("100", "", "1.00", 1, {}, "Images/none.png"), "Burger", "$1.00", 110 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show({ { c.line } });
        ASSERT_EQ(ItemRows().size(), 1u);
        const COrderConfirmationRow* row = ItemRows()[0];
        EXPECT_EQ(Text(Content(row), "item-text"), c.text);
        EXPECT_EQ(Text(Content(row), "price-text"), c.price);
        // The placeholder is expected in every case, for a line that names no picture as well as
        // for one whose file is not there.
        EXPECT_EQ(Text(Content(row), "image-src"), "/Images/noImage.png");
        EXPECT_EQ(row->height, c.height);
        EXPECT_EQ(row->layer->GetHeight(), c.height);
        // One line of text takes 42 and a fixed 55 is added, so this stays 97 even where modifiers
        // make the row taller.
        EXPECT_EQ(Number(Content(row), "item-text-height"), 42 + 55);
        // Most cases use the same product. Without the reset, a case would be checked as a change
        // to the previous case's row and not as a row built from nothing.
        m_list->Reset();
    }
}

TEST_F(Exp56OrderListTest, TextsWrapAt960AndModifierLabelsFlowIntoLines47Apart)
{
    // 10 units a character: 60 words of 4 letters make lines of at most 96 characters.
    std::string longText;
    // The 30 words come to 149 characters. Nineteen of them take 94 characters, or 940 units, and
    // a twentieth would make 990, so exactly one break is expected, with 11 words on the second
    // line.
    for (int i = 0; i < 30; ++i) {
        longText += (i ? " " : "") + std::string("word");
    }
    const std::string unbreakable = std::string(120, 'x') + " tail";
    // Labels 30 characters wide (340 units): two to a line of 980.
    std::vector<CReceiptModifier> modifiers;
    // Each label is 300 units of text plus 40. The first stands at 20 and ends at 360, the second
    // runs from 380 to 720, and a third would end at 1080, past 980. Five labels therefore fill
    // lines of two, two and one.
    for (int i = 0; i < 5; ++i) {
        modifiers.push_back(Mod("", StringFormat("Mod%d", i) + std::string(26, 'm'), ""));
    }
    Show({ { Line("", longText, "1.00"), Line("", unbreakable, "1.00"), Line("100", "", "1.00", 1, modifiers) } });
    const auto rows = ItemRows();
    ASSERT_EQ(rows.size(), 3u);

    const std::string wrapped = Text(Content(rows[0]), "item-text");
    EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n'), 1);
    // Walks the pieces between line breaks. On the last piece find returns npos, substr takes the
    // rest, and the loop ends after that pass; the npos + 1 put into start wraps to 0 and is not
    // used.
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = wrapped.find('\n', start);
        EXPECT_LT((wrapped.substr(start, end - start)).size() * 10, 960u);
    }
    EXPECT_EQ(rows[0]->height, 110 + 42);
    EXPECT_EQ(Number(Content(rows[0]), "item-text-height"), 2 * 42 + 55);
    // A word wider than the column is cut short with an ellipsis rather than run under the price.
    const std::string cut = Text(Content(rows[1]), "item-text");
    EXPECT_EQ(cut.find('\n'), std::string::npos);
    // The ellipsis is three bytes in UTF-8, hence the last three chars. The size check below
    // counts those bytes as three characters, so it is slightly stricter than the drawn width.
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(cut.size() * 10, 960u);
    EXPECT_EQ(cut.substr(0, 90), unbreakable.substr(0, 90));

    EXPECT_EQ(rows[2]->height, 3 * 47 + 110);
    ASSERT_EQ(rows[2]->modifierLines.size(), 3u);
    // Padding is measured from the bottom of the row, so the first line has the largest: the last
    // stands at 25 and each line above it is 47 higher.
    const float paddings[] = { 119, 72, 25 };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[2]->modifierLines[i]->GetId(), StringFormat("ModifierRow%zu", i + 1));
        EXPECT_EQ(Number(rows[2]->modifierLines[i], "padding-bottom"), paddings[i]);
        EXPECT_EQ(rows[2]->modifierLines[i]->GetWidth(), 980);
    }
    ASSERT_EQ(rows[2]->modifierEntries.size(), 5u);
    const float xs[] = { 20, 380, 20, 380, 20 };
    for (size_t i = 0; i < 5; ++i) {
        const CLKBaseItem* label = rows[2]->modifierEntries[i].item;
        // A label's id holds its text, its index from 0 and its line counted from 1, so the label
        // at index 2 ends in "2 2".
        EXPECT_EQ(label->GetId(), StringFormat("Modifier %s %zu %zu", modifiers[i].Description.c_str(), i, i / 2 + 1));
        EXPECT_EQ(label->GetParent(), rows[2]->modifierLines[i / 2]);
        EXPECT_EQ(Number(label, "width"), 340);
    }
    // Labels pop in with an animation, so their X is compared once that has run out.
    Settle();
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[2]->modifierEntries[i].item->GetX(), xs[i]) << i;
    }
}

// In a narrow list the names keep to their column, left of the price: 700 wide leaves 700 - 10 - 10 - 120 - 180 - 20.
TEST_F(Exp56OrderListTest, InANarrowListNamesWrapOrEndWithAnEllipsisInsideTheirColumn)
{
    // The new width is laid out before the receipt is shown, so the rows are built for 700 from
    // the start.
    m_list->SetFrame(LKRect(0, 0, 700, m_list->GetHeight()));
    m_list->LayoutTree();
    const float column = 700 - 340;
    // 45 characters need 450 units against a column of 360, so this name has to break. The 60 x's
    // need 600 and offer no space to break at, so they have to be cut.
    const std::string name = "Classic burger with lettuce, tomato and onion";
    Show({ { Line("", name, "5.49"), Line("", std::string(60, 'x'), "1.00"), Line("", "Shake", "2.00") } });
    const auto rows = ItemRows();
    ASSERT_EQ(rows.size(), 3u);
    const std::string wrapped = Text(Content(rows[0]), "item-text");
    EXPECT_NE(wrapped.find('\n'), std::string::npos) << wrapped;
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = wrapped.find('\n', start);
        EXPECT_LE(static_cast<float>(wrapped.substr(start, end - start).size() * 10), column) << wrapped;
    }
    EXPECT_EQ(Text(Content(rows[0]), "price-text"), "$5.49");
    const std::string cut = Text(Content(rows[1]), "item-text");
    EXPECT_LE(static_cast<float>(cut.size() * 10), column) << cut;
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(Text(Content(rows[2]), "item-text"), "Shake");
}

TEST_F(Exp56OrderListTest, SubticketsGetTitlesAndTotalsOnlyWhenThereAreSeveral)
{
    Show({});
    EXPECT_EQ(TakeEvents().back(), "onShowOCMessage");

    Show({ { Line("100", "", "1.00") } });
    EXPECT_TRUE(LayerIds("Subticket").empty());
    // A single section still has its title and total among the rows, around the one item, but they
    // put no layer in the scroll area. Row indexes used for scrolling count them.
    EXPECT_EQ(m_list->GetRows().size(), 3u);
    EXPECT_EQ(TakeEvents().back(), "onHideOCMessage");

    const std::vector<CReceiptItem> a = { Line("100", "", "1.00") };
    const std::vector<CReceiptItem> b = { Line("200", "", "2.00"), Line("300", "", "3.00") };
    const std::vector<CReceiptItem> c = { Line("300", "", "3.00") };
    // Going from three sections to two checks removal: the third title, total and item must leave,
    // and the second total, now the last, must lose its separator.
    Show({ a, b, c });
    Show({ a, b });
    EXPECT_EQ(LayerIds("SubticketTitle"), (std::vector<std::string> { "SubticketTitle0", "SubticketTitle1" }));
    EXPECT_EQ(LayerIds("SubticketTotal"), (std::vector<std::string> { "SubticketTotal0", "SubticketTotal1" }));
    std::vector<std::string> titles;
    std::vector<std::string> totals;
    std::vector<bool> separators;
    for (const COrderConfirmationRow& row : m_list->GetRows()) {
        const CLKBaseItem* content = row.layer ? row.layer->FindChild("Content") : nullptr;
        if (row.kind == OrderConfirmation::SubticketTitle) {
            titles.push_back(Text(content, "title-text"));
        } else if (row.kind == OrderConfirmation::SubticketTotal) {
            totals.push_back(Text(content, "total-text"));
            // Starts as true so that the false expected of the last total has to come from the
            // property itself.
            bool separator = true;
            content->GetProperty("separation-visible", separator);
            separators.push_back(separator);
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "Order 1", "Order 2" }));
    // The totals are the receipt's own figures, not sums of its lines: the first section's one
    // line costs 1.00 while its total reads 10.00.
    EXPECT_EQ(totals, (std::vector<std::string> { "Tax 0.10 Total 10.00", "Tax 0.20 Total 20.00" }));
    EXPECT_EQ(separators, (std::vector<bool> { true, false }));
    EXPECT_EQ(ItemRows().size(), 3u);
    // Three items plus two titles and two totals; a higher count would mean that a layer of the
    // third section stayed behind.
    EXPECT_EQ(ScrollArea()->GetChildCount(), 3 + 4);
}

TEST_F(Exp56OrderListTest, AReceiptIsKnownByItsNumberNotItsAddress)
{
    // Held here and not passed through Show, because the test needs to hand over the same object
    // several times.
    auto receipt = MakeReceipt({ { Line("100", "", "1.00") } });
    m_list->SetReceipt(receipt.get());
    const CLKBaseItem* first = ItemRows()[0]->layer;

    m_list->SetReceipt(receipt.get());
    EXPECT_EQ(ItemRows()[0]->layer, first);
    // A reset order shows the receipt it held again when the refresh after the reset brings it.
    m_list->Reset();
    m_list->SetReceipt(receipt.get());
    ASSERT_EQ(ItemRows().size(), 1u);
    EXPECT_EQ(Text(Content(ItemRows()[0]), "item-text"), "Burger");

    // The same object made over into the next receipt, as a freed one's address can be taken again.
    *receipt = *MakeReceipt({ { Line("200", "", "2.00") } });
    m_list->SetReceipt(receipt.get());
    ASSERT_EQ(ItemRows().size(), 1u);
    EXPECT_EQ(Text(Content(ItemRows()[0]), "item-text"), "Fries");
}

TEST_F(Exp56OrderListTest, ALineWithNewQuantityPriceOrModifiersIsRebuiltWhereItStands)
{
    Show({ { Line("100", "", "1.00", 1, { Mod("900", "", "0.10") }), Line("200", "", "2.00") } });
    const CLKBaseItem* burger = ItemRows()[0]->layer;
    const CLKBaseItem* ketchup = ItemRows()[0]->modifierEntries[0].item;
    const CLKBaseItem* fries = ItemRows()[1]->layer;
    // Lets the first labels finish popping in. Without it, the later check that the kept label has
    // no animation could fail on one left over from the first receipt.
    Settle();

    Show(
        { { Line("100", "", "1.20", 2, { Mod("900", "", "0.10", 2), Mod("901", "", "") }), Line("200", "", "2.00") } });
    const auto after = ItemRows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]->layer, burger);
    EXPECT_EQ(after[1]->layer, fries);
    EXPECT_EQ(Text(Content(after[0]), "item-text"), "2 Burger");
    // 1.20 + 0.10 + 0 = 1.30: neither the line's quantity of 2 nor the modifier's multiplies a
    // price.
    EXPECT_EQ(Text(Content(after[0]), "price-text"), "$1.30");
    ASSERT_EQ(after[0]->modifierEntries.size(), 2u);
    // The kept label takes the new text; only the new one pops in.
    EXPECT_EQ(after[0]->modifierEntries[0].item, ketchup);
    EXPECT_EQ(Text(ketchup, "item-text"), "2 Ketchup");
    EXPECT_EQ(Text(after[0]->modifierEntries[1].item, "item-text"), "Onion");
    EXPECT_EQ(m_list->FindAnimationOf(ketchup), nullptr);
    EXPECT_NE(m_list->FindAnimationOf(after[0]->modifierEntries[1].item), nullptr);
}

// Random orders of a few products: after every receipt the rows say what the receipt says, a line that stayed
// keeps its row, and nothing is left over.
TEST_F(Exp56OrderListTest, ASeededWalkOfReceiptsKeepsTheRowsInStepWithTheOrder)
{
    // The fixed seed gives the same 300 receipts on every run, and SCOPED_TRACE names the step at
    // which one failed.
    ReceiptWalk walk(44);
    // Carried from step to step so that a line present in two successive orders can be checked to
    // have the same layer in both.
    std::map<std::string, const CLKBaseItem*> kept;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const Order& order = walk.Step();
        Show(order);
        const int layers = ExpectRowsMatch(m_list->GetRows(), order, kept);
        EXPECT_EQ(ScrollArea()->GetChildCount(), layers + (m_list->GetBar() ? 1 : 0));
        // Time passes at some steps and not at others, so receipts also arrive while earlier rows
        // are still on their way.
        if (walk.Settles()) {
            Settle(0.3f);
        }
    }
}

// 110-unit rows 10 apart under a top spacing of 30 in 1500: twelve fit, a thirteenth makes the list scroll by one.
TEST_F(Exp56OrderListTest, ALongOrderScrollsByWholeRowsAndKeepsItsEndInView)
{
    // Twelve rows take 12 * 110 + 11 * 10 = 1430 of the 1470 available. A thirteenth makes 1550,
    // which is 80 too many, and the list moves by a whole row of 120.
    std::vector<CReceiptItem> lines(12, Line("100", "", "1.00"));
    Show({ lines });
    EXPECT_EQ(m_list->GetMaxFirstRow(), 0);
    // Drops the events of the Show, so that the next check sees those of the layout alone.
    TakeEvents();
    m_list->LayoutTree();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string> { "onHideUpArrow", "onHideDownArrow" }));
    Settle();

    lines.push_back(Line("200", "", "1.00"));
    Show({ lines });
    EXPECT_EQ(m_list->GetMaxFirstRow(), 2);  // the hidden title row counts as row 0
    EXPECT_EQ(m_list->GetTargetFirstRow(), 2);
    EXPECT_EQ(m_list->GetFirstRow(), 0);
    // d = 120: half a second, wherever the list stands.
    CLKAnimationManager::Get().Tick(0.45f);
    // The first row changes when the scroll ends; until then the offset carries the movement.
    // After 0.45 of 0.5 s it is nine tenths of 120, which is 108.
    EXPECT_EQ(m_list->GetFirstRow(), 0);
    EXPECT_NEAR(m_list->GetAnimOffset(), 108, 0.5);
    m_list->ScrollUp();  // the scroll down from row 0 still runs
    EXPECT_EQ(m_list->GetTargetFirstRow(), 2);
    CLKAnimationManager::Get().Tick(0.1f);
    EXPECT_EQ(m_list->GetFirstRow(), 2);
    EXPECT_EQ(m_list->GetAnimOffset(), 0);
    // The first row shown sits under the top spacing.
    EXPECT_EQ(ItemRows()[1]->layer->GetY() + ItemRows()[1]->layer->GetHeight(), 1470);

    TakeEvents();
    m_list->ScrollDown();
    EXPECT_EQ(m_list->GetTargetFirstRow(), 2);
    // Already at the end, ScrollDown leaves the target alone but still reports the arrows, with
    // the down arrow disabled.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string> { "onShowUpArrow", "onDisableDownArrow" }));
    m_list->ScrollUp();
    // No time passes between these calls, yet the arrows change with each one: they follow the row
    // being scrolled to, not the row currently shown.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string> { "onShowUpArrow", "onShowDownArrow" }));
    m_list->ScrollToTop();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string> { "onShowDownArrow", "onDisableUpArrow" }));
    Settle();
    EXPECT_EQ(m_list->GetFirstRow(), 0);

    // Scrolled away from the end, a new line leaves the view where it is.
    lines.push_back(Line("300", "", "1.00"));
    // The thirteenth line was followed because the view stood at the end; here it stands at the
    // top while the end is at 2, so the target stays 0 and the limit alone grows to 3.
    Show({ lines });
    EXPECT_EQ(m_list->GetTargetFirstRow(), 0);
    EXPECT_EQ(m_list->GetMaxFirstRow(), 3);
}

TEST_F(Exp56OrderListTest, NewRowsRiseAndSettleAndARowStillRisingIsReaimedWhenPushedDown)
{
    Show({ { Line("100", "", "1.00") } });
    CLKBaseItem* burger = ItemRows()[0]->layer;
    // Placed at 1360 of 1440: 0.94 s, from below the list.
    EXPECT_EQ(burger->GetY(), -200);
    EXPECT_EQ(Number(burger, "opacity"), 0);
    CLKAnimationManager::Get().Tick(0.5f);
    EXPECT_EQ(Number(burger, "opacity"), 1);
    const float rising = burger->GetY();

    // The new line goes above the burger, whose place drops by one row step from 1360 to 1240. The
    // row must keep its layer although its index changed, and its rise must go on from the height
    // it had reached.
    Show({ { Line("200", "", "1.00"), Line("100", "", "1.00") } });
    ASSERT_EQ(ItemRows()[1]->layer, burger);
    EXPECT_EQ(burger->GetY(), rising);  // not jumped to its new place
    Settle();
    EXPECT_EQ(burger->GetY(), 1240);
    EXPECT_EQ(ItemRows()[0]->layer->GetY(), 1360);
}

TEST_F(Exp56OrderListTest, ALanguageChangeRewritesTheRowsAndKeepsTheirLabelsStill)
{
    Show({ { Line("100", "", "1.00", 1, { Mod("900", "", ""), Mod("901", "", "") }) } });
    Settle();
    // A copy of the entries, so the label pointers from before the change are still there to
    // compare after the rows are rewritten.
    const auto labels = ItemRows()[0]->modifierEntries;
    m_mode->SetLanguage("es");
    m_list->RefreshLanguage();
    const COrderConfirmationRow* row = ItemRows()[0];
    EXPECT_EQ(Text(Content(row), "item-text"), "Hamburguesa");
    ASSERT_EQ(row->modifierEntries.size(), 2u);
    EXPECT_EQ(row->modifierEntries[0].item, labels[0].item);
    EXPECT_EQ(row->modifierEntries[1].item, labels[1].item);
    EXPECT_EQ(Text(labels[1].item, "item-text"), "Cebolla");
    // "Catsup" is 100 wide now: the next label moves up to 140.
    EXPECT_EQ(Number(labels[0].item, "width"), 100);
    // "Ketchup" was 7 * 10 + 40 = 110 wide, putting the next label at 20 + 110 + 20 = 150; ten
    // units less bring it to 140.
    EXPECT_EQ(labels[1].item->GetX(), 140);
    // No animation may be running: the labels take their new places at once, since a change of
    // language is not a new line.
    EXPECT_EQ(CLKAnimationManager::Get().GetCount(), 0);
}

// The empty list's message is set when the list is built: a customer who switches to Spanish before the first line
// arrives still reads it, and it follows the language back.
TEST_F(Exp56OrderListTest, TheEmptyListsMessageFollowsTheLanguage)
{
    // No receipt is shown in this test, so the message has to come from the list's construction. A
    // missing layer or text gives a readable string, which fails the comparison without following
    // a null pointer.
    const auto message = [this] {
        const CLKBaseItem* layer = m_list->FindChild("OrderConfirmationMessage");
        const CLKBaseItem* text = layer ? layer->FindChild("Text") : nullptr;
        return text ? Text(text, "text") : std::string("(no message)");
    };
    EXPECT_EQ(message(), "Your order will show here");
    m_mode->SetLanguage("es");
    m_list->RefreshLanguage();
    EXPECT_EQ(message(), "Su orden aparecerá aquí");
    m_mode->SetLanguage("en");
    m_list->RefreshLanguage();
    EXPECT_EQ(message(), "Your order will show here");
}

// Adds a suggestion to the fixture above. GoogleTest builds a new fixture for each test, so a test
// may alter the suggestion without affecting the others. Click and Bar go through GetBar, so they
// need a suggestion that has already produced a bar.
class Exp56SuggestedSellTest : public Exp56OrderListTest {
protected:
    Exp56SuggestedSellTest()
    {
        m_shake.PLU = "300";
        m_shake.CopyID = "SuggestShake";
    }

    void Click() { m_list->GetBar()->FindItem("Content.base.mouse")->FireEvent("onPrimaryClick"); }
    float Bar(const char* path, const char* property) const
    {
        // An empty path means the bar itself; otherwise the path leads to an item inside it.
        return Number(*path ? m_list->GetBar()->FindItem(path) : m_list->GetBar(), property);
    }

    CExperiencePlaylistItemSet m_shake;
};

TEST_F(Exp56SuggestedSellTest, TheBarSlidesInOnceAndTwoTapsOpenAndCloseIt)
{
    Show({ { Line("100", "", "1.00") } });
    m_list->SetSuggestion(&m_shake);
    ASSERT_NE(m_list->GetBar(), nullptr);
    EXPECT_EQ(m_list->GetBar()->GetY(), -150);
    EXPECT_EQ(Text(m_list->GetBar()->FindChild("Content"), "suggestion-text"), "Add a shake?");
    EXPECT_EQ(Text(m_list->GetBar()->FindChild("Content"), "image-src"), "/Images/noImage.png");
    // A click during the slide is ignored, not saved up: the bar is still closed once it has
    // arrived.
    Click();  // still sliding in
    EXPECT_FALSE(m_list->IsBarOpen());
    Settle();
    EXPECT_EQ(m_list->GetBar()->GetY(), 50);
    // Offering the same product again must not restart the slide, so no bar animation may be found
    // afterwards.
    m_list->SetSuggestion(&m_shake);
    EXPECT_EQ(CLKAnimationManager::Get().FindAnimation("OrderConfirmationListSuggestedSellBar", m_list), nullptr);

    Click();
    // Were this second click counted, it would close the bar again; it is open after settling
    // because clicks are ignored while it moves.
    Click();  // while opening
    Settle();
    EXPECT_TRUE(m_list->IsBarOpen());
    EXPECT_EQ(Bar("", "scale-height"), 1.5f);
    EXPECT_EQ(Bar("Content.TextLayer.ImageItem", "padding-bottom"), 30);
    EXPECT_EQ(Bar("Content.TextLayer.SuggestionText", "padding-top"), 0);
    EXPECT_EQ(Bar("Content.TextLayer.ClickText", "padding-top"), 80);
    Click();
    Settle();
    EXPECT_FALSE(m_list->IsBarOpen());
    EXPECT_EQ(Bar("", "scale-height"), 1);
    EXPECT_EQ(Bar("Content.TextLayer.ImageItem", "padding-bottom"), 0);
    EXPECT_EQ(Bar("Content.TextLayer.SuggestionText", "padding-top"), 50);
    EXPECT_EQ(Bar("Content.TextLayer.ClickText", "padding-top"), 170);

    m_mode->SetLanguage("es");
    m_list->RefreshSuggestionLanguage(&m_shake);
    EXPECT_EQ(Text(m_list->GetBar()->FindChild("Content"), "suggestion-text"), "Un batido?");
}

TEST_F(Exp56SuggestedSellTest, TheBarShowsTheCampaignsThumbnailAndThePlaceholderForAMediaItCannotName)
{
    Show({ { Line("100", "", "1.00") } });
    m_shake.ThumbnailAsset.MediaID = "ShakeThumb";
    m_list->SetSuggestion(&m_shake);
    ASSERT_NE(m_list->GetBar(), nullptr);
    EXPECT_EQ(Text(m_list->GetBar()->FindChild("Content"), "image-src"), kThumbnailPath);

    m_shake.ThumbnailAsset.MediaID = "NoSuchThumb";
    // The refresh reads the picture again as well as the text, so the bar already on screen falls
    // back to the placeholder.
    m_list->RefreshSuggestionLanguage(&m_shake);
    EXPECT_EQ(Text(m_list->GetBar()->FindChild("Content"), "image-src"), "/Images/noImage.png");
}

TEST_F(Exp56SuggestedSellTest, TheBarNeeds200FreeUnitsAndGoesWhenRowsReachIt)
{
    std::vector<CReceiptItem> lines(10, Line("100", "", "1.00"));
    Show({ lines });  // 1470 - 1190 = 280 left
    m_list->SetSuggestion(&m_shake);
    Settle();
    ASSERT_NE(m_list->GetBar(), nullptr);
    EXPECT_TRUE(m_list->GetBar()->IsVisible());

    lines.push_back(Line("200", "", "1.00"));
    Show({ lines });  // 160 left
    EXPECT_FALSE(m_list->HasRoomForBar());
    // Without room the bar is hidden but kept, so GetBar still returns it. Offering the suggestion
    // again does not bring it back while 160 units are left.
    EXPECT_FALSE(m_list->GetBar()->IsVisible());
    m_list->SetSuggestion(&m_shake);
    EXPECT_FALSE(m_list->GetBar()->IsVisible());

    lines.pop_back();
    Show({ lines });
    // With ten rows there are 280 units again, and offering the suggestion shows the bar with a
    // new slide, not simply in its old place.
    m_list->SetSuggestion(&m_shake);
    EXPECT_TRUE(m_list->GetBar()->IsVisible());
    EXPECT_NE(CLKAnimationManager::Get().FindAnimation("OrderConfirmationListSuggestedSellBar", m_list), nullptr);

    m_list->Reset();
    // Unlike a lack of room, Reset removes the bar altogether, and the empty scroll area shows
    // that no row layer stayed either.
    EXPECT_EQ(m_list->GetBar(), nullptr);
    EXPECT_EQ(ScrollArea()->GetChildCount(), 0);
}

}  // namespace

}  // namespace exp56_order_confirmation_list_test
