// Both order lists where two things meet: receipts with the statuses the real order driver sends, a reset and the
// refresh after it, a receipt during a scroll, a language change during a pop-in, two lists at once, and a seeded
// walk of all of these between animation frames.

#include "DriverFedList.h"
#include "ReceiptWalk.h"
#include "lumenkraft/render/LKClipOperation.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"

#include <random>

namespace order_list_sequences_test {
namespace {

using namespace order_list_test;
using OrderConfirmation::COrderConfirmationRow;

// The ticket the store would send for an order of the walk's kind.
std::string TicketJson(const Order& order)
{
    std::string subtickets;
    for (size_t s = 0; s < order.size(); ++s) {
        std::string entries;
        for (const CReceiptItem& line : order[s]) {
            std::string modifiers;
            for (const CReceiptModifier& modifier : line.Modifiers) {
                modifiers += StringFormat(R"(%s{"Id":"%s","Quantity":%d,"Price":"%s"})", modifiers.empty() ? "" : ",",
                                          modifier.Id.c_str(), modifier.Quantity, modifier.Price.c_str());
            }
            entries += StringFormat(R"(%s{"Id":"%s","Quantity":%d,"Price":"%s","ModifierList":[%s]})",
                                    entries.empty() ? "" : ",", line.Id.c_str(), line.Quantity, line.Price.c_str(),
                                    modifiers.c_str());
        }
        subtickets += StringFormat(R"(%s{"Id":"%zu","Tax":"0.10","Total":"1.00","EntryList":[%s]})", s ? "," : "", s,
                                   entries.c_str());
    }
    return R"({"Id":"7","State":"ACTIVE","SubTicketList":[)" + subtickets + "]}";
}

Order OrderOf(const CReceipt& receipt)
{
    Order order;
    for (const CReceiptSection& section : receipt.GetSections()) {
        order.push_back(section.GetItems());
    }
    return order;
}

template <typename List>
class OrderListSequencesTest : public DriverFedList<List> {
protected:
    void SetUp() override { this->SetUpFed(1500); }

    // The limits every list keeps: the target it scrolls to and the place it stands once still.
    void ExpectWithinLimits(bool still);

    // Every row opaque, every label of every row where its entry says.
    void ExpectLabelsInPlace()
    {
        for (const COrderConfirmationRow& row : this->m_list->GetRows()) {
            if (row.layer) {
                EXPECT_EQ(Number(row.layer, "opacity"), 1);
            }
            for (const auto& entry : row.modifierEntries) {
                ASSERT_NE(entry.item, nullptr);
                EXPECT_EQ(entry.item->GetX(), entry.x) << Text(entry.item, "item-text");
            }
        }
    }

    bool IsWalkOrderShown(const Order& order, std::map<std::string, const CLKBaseItem*>& kept)
    {
        ExpectRowsMatch(this->m_list->GetRows(), order, kept, m_spanish);
        return !::testing::Test::HasFailure();
    }

    // What the order control does on a language change.
    void ChangeLanguage(const char* code);

    bool m_spanish = false;
};

template <>
void OrderListSequencesTest<Exp56::COrderConfirmationList>::ExpectWithinLimits(bool still)
{
    const int max = m_list->GetMaxFirstRow();
    EXPECT_GE(m_list->GetTargetFirstRow(), 0);
    EXPECT_LE(m_list->GetTargetFirstRow(), max);
    if (still) {
        EXPECT_EQ(m_list->GetFirstRow(), m_list->GetTargetFirstRow());
        EXPECT_EQ(m_list->GetAnimOffset(), 0);
    }
}

template <>
void OrderListSequencesTest<ExpDriveThru::COrderConfirmationList>::ExpectWithinLimits(bool still)
{
    if (still) {
        // Kept at its end.
        EXPECT_EQ(m_list->GetScrollPosition(), m_list->GetMaxScroll());
        EXPECT_EQ(m_list->GetAnimOffset(), 0);
    }
}

template <>
void OrderListSequencesTest<Exp56::COrderConfirmationList>::ChangeLanguage(const char* code)
{
    m_mode->SetLanguage(code);
    m_spanish = std::string(code) == "es";
    m_list->RefreshLanguage();
}

// The DriveThru order control only has its list refresh its cells on a language change, which rewrites no row:
// the walk keeps English there and takes the event alone.
template <>
void OrderListSequencesTest<ExpDriveThru::COrderConfirmationList>::ChangeLanguage(const char*)
{
    m_list->RefreshCells();
}

using Lists = ::testing::Types<Exp56::COrderConfirmationList, ExpDriveThru::COrderConfirmationList>;
TYPED_TEST_SUITE(OrderListSequencesTest, Lists);

const char* const kBurgerKetchup =
    R"({"Id":"100","Quantity":1,"Price":"1.00","ModifierList":[{"Id":"900","Quantity":1,"Price":"0.25"}]})";
const char* const kFries = R"({"Id":"200","Quantity":1,"Price":"2.00","ModifierList":[]})";

std::string Ticket(const std::string& entries)
{
    return R"({"Id":"7","State":"ACTIVE","SubTicketList":[{"Id":"0","EntryList":[)" + entries + "]}]}";
}

// A ticket of n lines, shakes and fries in turn.
std::string Lines(int n)
{
    std::string entries;
    for (int i = 0; i < n; ++i) {
        entries += std::string(i ? "," : "") + (i % 2 ? kFries : R"({"Id":"300","Quantity":1,"Price":"3.00"})");
    }
    return Ticket(entries);
}

// The first receipt a list sees carries the driver's comparison with a ticket the list never showed: every
// status the driver writes must show the rows whole.
TYPED_TEST(OrderListSequencesTest, AReceiptTheListFirstSeesShowsItsRowsWholeWhateverStatusesTheDriverSent)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const std::string burgerTwice =
        R"({"Id":"100","Quantity":2,"Price":"1.00","ModifierList":[{"Id":"900","Quantity":1,"Price":"0.25"}]})";
    const std::string burgerDearer =
        R"({"Id":"100","Quantity":1,"Price":"1.50","ModifierList":[{"Id":"900","Quantity":1,"Price":"0.25"}]})";
    const std::string burgerTwoModifiers =
        R"({"Id":"100","Quantity":1,"Price":"1.00","ModifierList":[{"Id":"900","Quantity":1,"Price":"0.25"},)"
        R"({"Id":"901","Quantity":1,"Price":"0.05"}]})";
    const std::string burgerDoubleKetchup =
        R"({"Id":"100","Quantity":1,"Price":"1.00","ModifierList":[{"Id":"900","Quantity":2,"Price":"0.25"}]})";
    const Case cases[] = {
        { "unchanged", kBurgerKetchup, std::string(kBurgerKetchup) + "," + kFries },
        { "moved", std::string(kFries) + "," + kBurgerKetchup, std::string(kBurgerKetchup) + "," + kFries },
        { "quantity", kBurgerKetchup, burgerTwice },
        { "price", kBurgerKetchup, burgerDearer },
        { "modifiers", kBurgerKetchup, burgerTwoModifiers },
        { "modifier quantity", kBurgerKetchup, burgerDoubleKetchup },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->m_list->Reset();
        ASSERT_NE(this->DriverReceipt(Ticket(c.before)), nullptr);
        const CReceipt* receipt = this->DriverReceipt(Ticket(c.after));
        ASSERT_NE(receipt, nullptr);
        this->m_list->SetReceipt(receipt);
        std::map<std::string, const CLKBaseItem*> kept;
        ExpectRowsMatch(this->m_list->GetRows(), OrderOf(*receipt), kept);
        this->Settle();
        this->ExpectLabelsInPlace();
    }
}

// "OrderStart" resets the list, and the refresh after it brings the receipt the list held before.
TYPED_TEST(OrderListSequencesTest, AReopenedOrderShowsItsRowsAgainAtTheRefreshAfterTheReset)
{
    const CReceipt* receipt = this->DriverReceipt(Ticket(std::string(kBurgerKetchup) + "," + kFries));
    ASSERT_NE(receipt, nullptr);
    this->m_list->SetReceipt(receipt);
    this->Settle();
    this->m_list->Reset();
    this->TakeEvents();
    this->m_list->SetReceipt(receipt);
    std::map<std::string, const CLKBaseItem*> kept;
    ExpectRowsMatch(this->m_list->GetRows(), OrderOf(*receipt), kept);
    const std::vector<std::string> events = this->TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "onHideOCMessage");
}

// Two rows with the same labels, and a second list showing them too: every pop-in runs to its end, and a language
// change during them leaves each label where the new texts put it.
TYPED_TEST(OrderListSequencesTest, PopInsOfLikeRowsAndOfTwoListsEachRunAndALanguageChangeMidwayLeavesLabelsInPlace)
{
    TypeParam* other = this->AddOtherList("other");
    ASSERT_NE(other, nullptr);

    const std::string burger =
        R"({"Id":"100","Quantity":1,"Price":"1.00","ModifierList":[{"Id":"900","Quantity":1,"Price":""},)"
        R"({"Id":"901","Quantity":1,"Price":""}]})";
    const CReceipt* receipt = this->DriverReceipt(Ticket(burger + "," + burger));
    ASSERT_NE(receipt, nullptr);
    this->m_list->SetReceipt(receipt);
    other->SetReceipt(receipt);
    // Two rows and four labels a list, each animated under a name of its own.
    EXPECT_EQ(CLKAnimationManager::Get().GetCount(), 12);
    CLKAnimationManager::Get().Tick(0.1f);
    this->ChangeLanguage("es");
    this->Settle();
    this->ExpectLabelsInPlace();
    for (const COrderConfirmationRow& row : this->m_list->GetRows()) {
        if (row.kind == OrderConfirmation::Item && this->m_spanish) {
            ASSERT_EQ(row.modifierEntries.size(), 2u);
            // "Catsup" is 100 wide: the next label stands at 140.
            EXPECT_EQ(row.modifierEntries[1].item->GetX(), 140);
        }
    }
    for (const COrderConfirmationRow& row : other->GetRows()) {
        for (const auto& entry : row.modifierEntries) {
            EXPECT_EQ(entry.item->GetX(), entry.x);
        }
    }
    this->m_root->DeleteChild(other);
}

// A second list that scrolls, or goes, while the first one scrolls: the first one's scroll still runs to its end,
// and the 5.6 list's up arrow then moves it back by one row.
TYPED_TEST(OrderListSequencesTest, AnotherListScrollingOrGoingLeavesThisListsScrollToRunToItsEnd)
{
    for (const bool otherGoes : { false, true }) {
        SCOPED_TRACE(otherGoes ? "the other list goes" : "the other list scrolls");
        TypeParam* other = this->AddOtherList("other");
        ASSERT_NE(other, nullptr);
        const CReceipt* shorter = this->DriverReceipt(Lines(12));
        ASSERT_NE(shorter, nullptr);
        this->m_list->SetReceipt(shorter);
        other->SetReceipt(shorter);
        this->Settle();
        const CReceipt* longer = this->DriverReceipt(Lines(16));
        ASSERT_NE(longer, nullptr);
        this->m_list->SetReceipt(longer);
        CLKAnimationManager::Get().Tick(0.1f);
        ASSERT_NE(this->m_list->GetAnimOffset(), 0) << "the first list scrolls to its end";
        if (otherGoes) {
            this->m_root->DeleteChild(other);
        } else {
            other->SetReceipt(longer);
        }
        this->Settle();
        this->ExpectWithinLimits(true);
        if constexpr (std::is_same_v<TypeParam, Exp56::COrderConfirmationList>) {
            const int end = this->m_list->GetTargetFirstRow();
            ASSERT_GT(end, 0);
            this->m_list->ScrollUp();
            this->Settle();
            EXPECT_EQ(this->m_list->GetTargetFirstRow(), end - 1);
            EXPECT_EQ(this->m_list->GetFirstRow(), end - 1);
        }
        if (!otherGoes) {
            this->m_root->DeleteChild(other);
        }
        this->m_list->Reset();
    }
}

// Receipts through the real order driver, language changes, hides and shows of the order, the order reopened, and
// animation frames between them: after every step the rows say what the receipt says and the list stays within
// its limits.
TYPED_TEST(OrderListSequencesTest, ASeededWalkOfReceiptsLanguagesHidesAndResetsKeepsTheRowsAndTheScrollInStep)
{
    for (unsigned seed : { 3u, 11u, 29u }) {
        SCOPED_TRACE(seed);
        ReceiptWalk walk(seed);
        std::mt19937 random(seed);
        std::map<std::string, const CLKBaseItem*> kept;
        const CReceipt* shown = nullptr;
        Order order;
        for (int step = 0; step < 150 && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(step);
            switch (random() % 6) {
            case 0:
                this->ChangeLanguage(random() % 2 ? "es" : "en");
                break;
            case 1:
                // The order control's hide and show.
                this->m_root->RemoveChild(this->m_list);
                this->m_root->AddChild("list", this->m_list);
                this->m_list->LayoutTree();
                break;
            case 2:
                // "OrderStart" and the refresh after it: the rows are new.
                this->m_list->Reset();
                kept.clear();
                this->m_list->SetReceipt(shown);
                break;
            default:
                order = walk.Step();
                if (const CReceipt* receipt = this->DriverReceipt(TicketJson(order))) {
                    shown = receipt;
                    this->m_list->SetReceipt(receipt);
                }
                break;
            }
            if (shown) {
                // The driver's receipt carries the same lines as the walk's order, in the language shown.
                ASSERT_TRUE(this->IsWalkOrderShown(OrderOf(*shown), kept));
            }
            const bool still = random() % 3 == 0;
            if (still) {
                this->Settle();
                this->ExpectLabelsInPlace();
            } else {
                CLKAnimationManager::Get().Tick(0.05f * static_cast<float>(random() % 8));
            }
            this->ExpectWithinLimits(still);
        }
        this->m_list->Reset();
        this->ChangeLanguage("en");
    }
}

class Exp56ListSequencesTest : public DriverFedList<Exp56::COrderConfirmationList> {
protected:
    void SetUp() override { SetUpFed(1500); }
};

TEST_F(Exp56ListSequencesTest, AReceiptDuringTheScrollToTheEndLeavesTheListWithinItsRows)
{
    ShowTicket(Lines(12));
    Settle();
    ShowTicket(Lines(13));
    ASSERT_EQ(m_list->GetTargetFirstRow(), 2);
    CLKAnimationManager::Get().Tick(0.2f);
    ShowTicket(Lines(12));
    Settle();
    EXPECT_EQ(m_list->GetMaxFirstRow(), 0);
    EXPECT_EQ(m_list->GetFirstRow(), 0);
    EXPECT_EQ(m_list->GetTargetFirstRow(), 0);
}

class Exp56BarSequencesTest : public Exp56ListSequencesTest {
protected:
    void Click() { m_list->GetBar()->FindItem("Content.base.mouse")->FireEvent("onPrimaryClick"); }
};

// Hidden open or while opening, the bar comes back closed, looking closed.
TEST_F(Exp56BarSequencesTest, ABarHiddenOpenComesBackClosed)
{
    CExperiencePlaylistItemSet shake;
    shake.PLU = "300";
    shake.CopyID = "SuggestShake";
    CExperiencePlaylistItemSet pie;
    pie.PLU = "400";
    pie.CopyID = "SuggestPie";
    ShowTicket(Lines(1));
    for (float opening : { 3.0f, 0.2f }) {
        SCOPED_TRACE(opening);
        m_list->SetSuggestion(&shake);
        Settle();
        Click();
        Settle(opening);
        m_list->HideSuggestedSell();
        m_list->SetSuggestion(&pie);
        Settle();
        ASSERT_TRUE(m_list->GetBar()->IsVisible());
        EXPECT_FALSE(m_list->IsBarOpen());
        EXPECT_EQ(Number(m_list->GetBar(), "scale-height"), 1);
        EXPECT_EQ(Number(m_list->GetBar()->FindItem("Content.TextLayer.ImageItem"), "padding-bottom"), 0);
        EXPECT_EQ(Number(m_list->GetBar()->FindItem("Content.TextLayer.SuggestionText"), "padding-top"), 50);
        EXPECT_EQ(Number(m_list->GetBar()->FindItem("Content.TextLayer.ClickText"), "padding-top"), 170);
        m_list->HideSuggestedSell();
        m_list->SetSuggestion(&shake);
        Settle();
    }
}

// Another list's bar going while this list's bar slides in or opens: this bar still ends its movement and answers
// the next tap.
TEST_F(Exp56BarSequencesTest, AnotherListsBarGoingLeavesThisBarToEndItsMovementAndAnswerTaps)
{
    CExperiencePlaylistItemSet shake;
    shake.PLU = "300";
    shake.CopyID = "SuggestShake";
    struct Case {
        const char* name;
        bool opening;
    };
    for (const Case& c : { Case { "sliding in", false }, Case { "opening", true } }) {
        SCOPED_TRACE(c.name);
        Exp56::COrderConfirmationList* other = AddOtherList("other");
        ASSERT_NE(other, nullptr);
        // A ticket other than the last case's, so the driver sends it.
        const CReceipt* receipt = DriverReceipt(Lines(c.opening ? 1 : 2));
        ASSERT_NE(receipt, nullptr);
        m_list->SetReceipt(receipt);
        other->SetReceipt(receipt);
        other->SetSuggestion(&shake);
        Settle();
        m_list->SetSuggestion(&shake);
        if (c.opening) {
            Settle();
            Click();
        }
        CLKAnimationManager::Get().Tick(0.1f);
        other->HideSuggestedSell();
        Settle();
        EXPECT_EQ(m_list->GetBar()->GetY(), 50);
        EXPECT_EQ(m_list->IsBarOpen(), c.opening);
        Click();
        Settle();
        EXPECT_EQ(m_list->IsBarOpen(), !c.opening);
        m_root->DeleteChild(other);
        m_list->Reset();
    }
}

// The rows are drawn inside the list's frame only.
TEST_F(Exp56ListSequencesTest, TheListClipsItsRowsToItsFrame)
{
    ShowTicket(Lines(14));
    Settle();
    m_list->SetFrame(LKRect(0, 100, 1320, 800));
    m_list->LayoutTree();
    LKRenderList renderables;
    m_root->CollectRenderables(renderables);
    int opened = 0;
    for (LKRenderable* renderable : renderables) {
        if (auto* clip = dynamic_cast<CLKClipOperation*>(renderable)) {
            opened += clip->GetMode() == CLKClipOperation::kOpen && clip->GetRect() == LKRect(0, 100, 1320, 800);
        }
    }
    EXPECT_EQ(opened, 1);
}

class DriveThruListSequencesTest : public DriverFedList<ExpDriveThru::COrderConfirmationList> {
protected:
    void SetUp() override { SetUpFed(1200); }
};

// 1200 high: seven rows leave no scroll, eight 105.
TEST_F(DriveThruListSequencesTest, AReceiptDuringTheScrollToTheEndLeavesTheListAtItsEnd)
{
    ShowTicket(Lines(7));
    Settle();
    ShowTicket(Lines(8));
    ASSERT_EQ(m_list->GetMaxScroll(), 105);
    CLKAnimationManager::Get().Tick(0.2f);
    ShowTicket(Lines(7));
    Settle();
    EXPECT_EQ(m_list->GetMaxScroll(), 0);
    EXPECT_EQ(m_list->GetScrollPosition(), 0);
    // The title stays under the top edge.
    EXPECT_LE(m_list->GetOrderTitle()->GetY() + m_list->GetOrderTitle()->GetHeight(), 1200);
}

// Another list's suggestion going while this list's square leaves or its bar rises: the square's exit still
// brings the bar on, and the bar still rises to its place.
TEST_F(DriveThruListSequencesTest, AnotherListsSuggestionGoingLeavesThisListsSuggestionMoving)
{
    CExperiencePlaylistItemSet shake;
    shake.PLU = "300";
    shake.CopyID = "SuggestShake";
    shake.DriveThruAsset.MediaID = "ShakeThumb";
    struct Case {
        const char* name;
        bool squareFirst;
    };
    for (const Case& c : { Case { "the bar rises", false }, Case { "the square leaves", true } }) {
        SCOPED_TRACE(c.name);
        ExpDriveThru::COrderConfirmationList* other = AddOtherList("other");
        ASSERT_NE(other, nullptr);
        if (c.squareFirst) {
            ShowTicket(Lines(2));
            m_list->SetSuggestion(&shake);
            Settle();
            ASSERT_TRUE(m_list->IsSquareShown());
        }
        // Five rows leave room for the bar only.
        ShowTicket(Lines(5));
        other->SetReceipt(m_receipts.back().get());
        other->SetSuggestion(&shake);
        m_list->SetSuggestion(&shake);
        CLKAnimationManager::Get().Tick(0.1f);
        CLKBaseItem* layer = m_list->GetSuggestionLayer();
        ASSERT_NE(layer, nullptr);
        const float y = layer->GetY();
        other->Reset();
        EXPECT_EQ(layer->GetY(), y) << "no jump";
        Settle();
        ASSERT_NE(layer->FindChild("bar"), nullptr);
        EXPECT_FALSE(m_list->IsSquareShown());
        EXPECT_EQ(Number(layer, "opacity"), 1);
        EXPECT_EQ(layer->GetFrame(), LKRect(1320 / 2 - 360, m_list->GetRowsBottom() - 150, 720, 100));
        m_root->DeleteChild(other);
        m_list->Reset();
    }
}

TEST_F(DriveThruListSequencesTest, TheSquareComesBackWhenRoomReturnsDuringItsExit)
{
    CExperiencePlaylistItemSet shake;
    shake.PLU = "300";
    shake.CopyID = "SuggestShake";
    shake.DriveThruAsset.MediaID = "ShakeThumb";
    ShowTicket(Lines(2));
    m_list->SetSuggestion(&shake);
    Settle();
    ASSERT_TRUE(m_list->IsSquareShown());
    ShowTicket(Lines(5));
    m_list->SetSuggestion(&shake);
    ASSERT_NE(CLKAnimationManager::Get().FindAnimation("OrderConfirmationListSuggestiveSaleSquareOut", m_list),
              nullptr);
    CLKAnimationManager::Get().Tick(0.3f);
    ShowTicket(Lines(2));
    m_list->SetSuggestion(&shake);
    Settle();
    EXPECT_TRUE(m_list->IsSquareShown());
    CLKBaseItem* layer = m_list->GetSuggestionLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->FindChild("square"), nullptr);
    EXPECT_EQ(layer->GetFrame(), LKRect(1320 / 2 - 327, 40, 654, 654));
    EXPECT_EQ(Number(layer, "opacity"), 1);
}

}  // namespace
}  // namespace order_list_sequences_test
