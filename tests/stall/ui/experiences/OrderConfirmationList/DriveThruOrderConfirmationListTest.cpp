// The DriveThru order confirmation list: its title, its scroll to the end, rows dropping or rising in, and the
// suggestion shown as a square or a bar, reported once per product.

#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"

#include "OrderListFixture.h"
#include "ReceiptWalk.h"
#include "data/report/shared/ExperienceStateStreams.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"

using namespace order_list_test;
using ExpDriveThru::COrderConfirmationList;
using OrderConfirmation::COrderConfirmationRow;

namespace {

// 1200 high, top spacing 30, rows 110 and 10 apart under the 115 title: seven rows leave no scroll, eight 105.
class DriveThruOrderListTest : public OrderListFixture<COrderConfirmationList> {
protected:
    void SetUp() override
    {
        g_pReportManager = &m_reports;
        auto stream = std::make_unique<CDriveThruSuggestiveSellStateStream_v2>();
        m_stream = stream.get();
        AddStateStream(std::move(stream));
        SetUpList("DriveThru", new CExpDriveThruPackage, 1200);
        m_shake.PLU = "300";
        m_shake.CopyID = "SuggestShake";
        m_shake.RuleName = "Shakes";
        m_shake.DriveThruAsset.MediaID = "ShakeThumb";
        m_pie.PLU = "400";
        m_pie.CopyID = "SuggestPie";
        m_pie.DriveThruAsset.MediaID = "ShakeThumb";
    }

    void TearDown() override
    {
        OrderListFixture::TearDown();
        g_pReportManager = nullptr;
    }

    void Show(const std::vector<std::vector<CReceiptItem>>& sections)
    {
        m_receipts.push_back(MakeReceipt(sections));
        m_list->SetReceipt(m_receipts.back().get());
    }

    std::vector<CLKBaseItem*> Layers() const
    {
        std::vector<CLKBaseItem*> layers;
        for (const COrderConfirmationRow& row : m_list->GetRows()) {
            if (row.kind == OrderConfirmation::Item && row.layer) {
                layers.push_back(row.layer);
            }
        }
        return layers;
    }

    // The PLUs reported since the last call, the open suggestion last.
    std::vector<std::string> TakeReports()
    {
        std::vector<std::string> plus;
        CReportTrace trace;
        while (m_stream->PopTrace(trace)) {
            plus.push_back(trace.StartPayload.get("PLU", "").asString());
        }
        if (m_stream->IsTraceOpen()) {
            Json::Value payload;
            plus.push_back(m_stream->GetStartPayload(payload).get("PLU", "").asString());
        }
        std::vector<std::string> fresh(plus.begin() + std::min(m_reported, plus.size()), plus.end());
        m_reported = m_stream->IsTraceOpen() ? 1 : 0;
        return fresh;
    }

    CReportManager m_reports;
    CDriveThruSuggestiveSellStateStream_v2* m_stream = nullptr;
    size_t m_reported = 0;
    CExperiencePlaylistItemSet m_shake;
    CExperiencePlaylistItemSet m_pie;
    std::vector<std::unique_ptr<CReceipt>> m_receipts;
};

TEST_F(DriveThruOrderListTest, TheTitleShowsWithRowsAndTheListMovesToItsEndInHalfASecond)
{
    Show({});
    EXPECT_FALSE(m_list->GetOrderTitle()->IsVisible());
    EXPECT_EQ(TakeEvents().back(), "onShowOCMessage");

    std::vector<CReceiptItem> lines(7, Line("100", "", "1.00"));
    Show({ lines });
    EXPECT_TRUE(m_list->GetOrderTitle()->IsVisible());
    EXPECT_EQ(TakeEvents().back(), "onHideOCMessage");
    EXPECT_EQ(m_list->GetMaxScroll(), 0);
    // The title's bottom at 1200 - 30 - 115, the first row's top 10 under it.
    EXPECT_EQ(m_list->GetOrderTitle()->GetFrame(), LKRect(0, 1055, 1320, 115));
    Settle();
    EXPECT_EQ(Layers()[0]->GetFrame(), LKRect(0, 935, 1320, 110));

    lines.push_back(Line("200", "", "1.00"));
    Show({ lines });
    EXPECT_EQ(m_list->GetMaxScroll(), 105);
    CLKAnimationManager::Get().Tick(0.45f);
    EXPECT_EQ(m_list->GetScrollPosition(), 0);
    CLKAnimationManager::Get().Tick(0.1f);
    EXPECT_EQ(m_list->GetScrollPosition(), 105);
    Settle();
    EXPECT_EQ(m_list->GetOrderTitle()->GetY(), 1160);
    // 200 left under the last row once at the end.
    EXPECT_EQ(m_list->GetRowsBottom(), 200);
    EXPECT_EQ(Layers().back()->GetY(), 200);
}

TEST_F(DriveThruOrderListTest, RowsDropInWhileAllFitAndRiseAfterAPauseOtherwise)
{
    Show({ { Line("100", "", "1.00") } });
    CLKBaseItem* first = Layers()[0];
    EXPECT_EQ(first->GetY(), 1200);  // from the top edge
    ASSERT_NE(m_list->FindAnimationOf(first), nullptr);
    EXPECT_NE(m_list->FindAnimationOf(first)->GetTrackKeyframes("Item_y_from_top"), nullptr);
    Settle();
    EXPECT_EQ(first->GetY(), 935);

    std::vector<CReceiptItem> lines(8, Line("100", "", "1.00"));
    Show({ lines });
    CLKBaseItem* last = Layers().back();
    EXPECT_EQ(last->GetY(), -110);
    EXPECT_NE(m_list->FindAnimationOf(last)->GetTrackKeyframes("Item_y_from_bottom"), nullptr);
    CLKAnimationManager::Get().Tick(0.09f);
    EXPECT_EQ(last->GetY(), -110);  // held for a fifth of its half second
    Settle();
    EXPECT_EQ(last->GetY(), m_list->GetRowsBottom());
}

TEST_F(DriveThruOrderListTest, TheSquareEntersFromAlternateSidesAndEachProductIsReportedOnce)
{
    Show({ { Line("100", "", "1.00") } });
    m_list->SetSuggestion(&m_shake);
    CLKBaseItem* layer = m_list->GetSuggestionLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->FindChild("square"), nullptr);
    EXPECT_EQ(layer->GetX(), -654);
    Settle();
    EXPECT_EQ(layer->GetFrame(), LKRect(1320 / 2 - 327, 40, 654, 654));
    m_list->SetSuggestion(&m_shake);
    m_list->SetSuggestion(&m_shake);
    EXPECT_EQ(TakeReports(), (std::vector<std::string> { "300" }));

    // Another product: the square leaves to the right in 1 s, and the next comes in from there.
    m_list->SetSuggestion(&m_pie);
    CLKAnimationManager::Get().Tick(0.85f);
    EXPECT_EQ(layer->GetX(), 1320);
    EXPECT_TRUE(TakeReports().empty());
    CLKAnimationManager::Get().Tick(0.2f);
    EXPECT_EQ(layer->GetX(), 1320);
    EXPECT_EQ(TakeReports(), (std::vector<std::string> { "400" }));
    Settle();
    EXPECT_EQ(layer->GetX(), 333);
}

TEST_F(DriveThruOrderListTest, ShortOfRoomTheSquareLeavesForABar)
{
    std::vector<CReceiptItem> lines(2, Line("100", "", "1.00"));
    Show({ lines });
    m_list->SetSuggestion(&m_shake);
    Settle();
    TakeReports();

    lines.resize(5, Line("200", "", "1.00"));
    Show({ lines });
    m_list->SetSuggestion(&m_shake);
    EXPECT_NE(CLKAnimationManager::Get().FindAnimation("OrderConfirmationListSuggestiveSaleSquareOut", m_list),
              nullptr);
    Settle();
    CLKBaseItem* layer = m_list->GetSuggestionLayer();
    ASSERT_NE(layer->FindChild("bar"), nullptr);
    EXPECT_EQ(Text(layer->FindChild("bar"), "text"), "Add a shake?");
    EXPECT_EQ(Number(layer->FindChild("bar"), "text-offset"), 0);
    // 50 under the last row.
    EXPECT_EQ(layer->GetFrame(), LKRect(1320 / 2 - 360, m_list->GetRowsBottom() - 150, 720, 100));
    // Changing from square to bar reports again.
    EXPECT_EQ(TakeReports(), (std::vector<std::string> { "300" }));
}

TEST_F(DriveThruOrderListTest, ARuleWithoutADriveThruPictureIsOfferedInTheBarNotAnEmptySquare)
{
    Show({ { Line("100", "", "1.00") } });
    CExperiencePlaylistItemSet fries = m_pie;
    fries.DriveThruAsset = {};
    m_list->SetSuggestion(&fries);
    CLKBaseItem* layer = m_list->GetSuggestionLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->FindChild("square"), nullptr);
    ASSERT_NE(layer->FindChild("bar"), nullptr);
    EXPECT_EQ(Text(layer->FindChild("bar"), "text"), "Add a pie?");
    Settle();
    EXPECT_EQ(TakeReports(), (std::vector<std::string> { "400" }));
    // A square on screen leaves for a product that has no picture for it.
    m_list->Reset();
    Show({ { Line("100", "", "1.00") } });
    m_list->SetSuggestion(&m_shake);
    Settle();
    ASSERT_NE(m_list->GetSuggestionLayer()->FindChild("square"), nullptr);
    m_list->SetSuggestion(&fries);
    Settle();
    EXPECT_EQ(m_list->GetSuggestionLayer()->FindChild("square"), nullptr);
    EXPECT_NE(m_list->GetSuggestionLayer()->FindChild("bar"), nullptr);
}

TEST_F(DriveThruOrderListTest, AResetForgetsTheLastCustomersSuggestion)
{
    Show({ { Line("100", "", "1.00") } });
    const CExperiencePlaylistItemSet none;
    m_list->SetSuggestion(&none);
    EXPECT_EQ(m_list->GetSuggestionLayer(), nullptr);
    EXPECT_TRUE(TakeReports().empty());

    m_list->SetSuggestion(&m_shake);
    Settle();
    EXPECT_EQ(TakeReports(), (std::vector<std::string> { "300" }));

    m_list->Reset();
    Show({ { Line("200", "", "1.00") } });
    m_list->SetSuggestion(nullptr);
    EXPECT_EQ(m_list->GetSuggestionLayer(), nullptr);
    EXPECT_TRUE(TakeReports().empty());
}

// The walk of the 5.6 list's test, with a suggestion now and then: after every receipt the rows say what the
// receipt says, a line that stayed keeps its row, and the scroll area holds the rows, the title and at most the
// suggestion.
TEST_F(DriveThruOrderListTest, ASeededWalkOfReceiptsKeepsTheRowsInStepWithTheOrder)
{
    ReceiptWalk walk(7);
    std::map<std::string, const CLKBaseItem*> kept;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const Order& order = walk.Step();
        Show(order);
        if (step % 40 == 5) {
            m_list->SetSuggestion(step % 80 == 5 ? &m_shake : &m_pie);
        }
        const int layers = ExpectRowsMatch(m_list->GetRows(), order, kept);
        EXPECT_EQ(ScrollArea()->GetChildCount(), layers + 1 + (m_list->GetSuggestionLayer() ? 1 : 0));
        if (walk.Settles()) {
            Settle(0.3f);
        }
    }
}

// The message of an empty list stands on the list's dark ground: it reads as large and light as the rows' names,
// not in a text item's own small black.
TEST_F(DriveThruOrderListTest, TheEmptyListsMessageIsLargeAndLightOnTheDarkList)
{
    Show({});
    CLKBaseItem* text = m_list->FindItem("OrderConfirmationMessage.Text");
    ASSERT_NE(text, nullptr);
    float size = 0;
    ASSERT_TRUE(text->GetProperty("font-size", size));
    EXPECT_GE(size, 40);
    int color = 0;
    ASSERT_TRUE(text->GetProperty<int>("color", color));
    EXPECT_EQ(static_cast<uint32_t>(color), 0xFFFFFFFFu);
}

TEST_F(DriveThruOrderListTest, TextsWrapAt700)
{
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += (i ? " " : "") + std::string("word");
    }
    Show({ { Line("", text, "1.00") } });
    const std::string shown = Text(Layers()[0]->FindChild("Content"), "item-text");
    EXPECT_EQ(shown.find('\n'), 69u);  // 14 words of 70 fit below 700
    EXPECT_EQ(Layers()[0]->GetHeight(), 110 + 42);
}

TEST_F(DriveThruOrderListTest, ARepricedLineKeepsItsRowAndShowsTheNewPrice)
{
    Show({ { Line("100", "", "1.00"), Line("200", "", "2.00") } });
    const std::vector<CLKBaseItem*> before = Layers();
    Show({ { Line("100", "", "1.00"), Line("200", "", "2.50", 2) } });
    EXPECT_EQ(Layers(), before);
    EXPECT_EQ(Text(before[1]->FindChild("Content"), "price-text"), "$2.50");
    EXPECT_EQ(Text(before[1]->FindChild("Content"), "item-text"), "2 Fries");
}

}  // namespace
