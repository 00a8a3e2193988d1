// The prices both order lists show, from receipts the real order driver builds out of the store's ticket: exact to
// the cent at any size, the modifiers added in cents.

#include "DriverFedList.h"

namespace order_list_prices_test {
namespace {

using namespace order_list_test;
using OrderConfirmation::COrderConfirmationRow;

template <typename List>
class OrderListPricesTest : public DriverFedList<List> {
protected:
    void SetUp() override { this->SetUpFed(1500); }

    std::vector<std::string> Shown(const char* property, OrderConfirmation::OrderConfirmationRowKind kind) const
    {
        std::vector<std::string> texts;
        for (const COrderConfirmationRow& row : this->m_list->GetRows()) {
            if (row.kind == kind && row.layer) {
                texts.push_back(Text(row.layer->FindChild("Content"), property));
            }
        }
        return texts;
    }
};

using Lists = ::testing::Types<Exp56::COrderConfirmationList, ExpDriveThru::COrderConfirmationList>;
TYPED_TEST_SUITE(OrderListPricesTest, Lists);

// Each modifier price becomes one modifier "900" of quantity 1. Prices are written as JSON
// strings, so an empty one is sent as "" and not left out.
std::string Entry(const std::string& price, const std::vector<std::string>& modifierPrices = {})
{
    std::string modifiers;
    for (const std::string& modifierPrice : modifierPrices) {
        modifiers += std::string(modifiers.empty() ? "" : ",") + R"({"Id":"900","Quantity":1,"Price":")" +
                     modifierPrice + R"("})";
    }
    return R"({"Id":"100","MktgDescription":"Burger","Quantity":1,"Price":")" + price + R"(","ModifierList":[)" +
           modifiers + "]}";
}

TYPED_TEST(OrderListPricesTest, ARowShowsItsPriceWithItsModifiersExactToTheCent)
{
    struct Case {
        std::string entry;
        const char* price;
    };
    // The large amounts need more digits than a 32-bit float holds, and 21474836.47 is 2147483647
    // cents, the most a signed 32-bit integer takes. An empty modifier price adds nothing, so 1.50
    // and 0.25 give $1.75, while an empty row price shows "---". The minus stands before the
    // dollar sign: 1.00 with -2.50 gives -$1.50.
    const Case cases[] = {
        { Entry("1234567.89"), "$1234567.89" },
        { Entry("199999.99"), "$199999.99" },
        { Entry("16777216.01"), "$16777216.01" },
        { Entry("21474836.47"), "$21474836.47" },
        { Entry("0.10", { "0.20" }), "$0.30" },
        { Entry("199999.99", { "0.01" }), "$200000.00" },
        { Entry("1234567.80", { "0.05", "0.04" }), "$1234567.89" },
        { Entry("1.50", { "0.25", "" }), "$1.75" },
        { Entry("0.00"), "$0.00" },
        { Entry("-1.05"), "-$1.05" },
        { Entry("-1234567.89"), "-$1234567.89" },
        { Entry("1.00", { "-2.50" }), "-$1.50" },
        { Entry(""), "---" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        this->ShowTicket(R"({"Id":"7","State":"ACTIVE","SubTicketList":[{"Id":"0","EntryList":[)" + c.entry + "]}]}");
        EXPECT_EQ(this->Shown("price-text", OrderConfirmation::Item), std::vector<std::string> { c.price });
        // Each case starts from an empty list, so its row is not an update of the row before.
        this->m_list->Reset();
    }
}

// The sub-tickets' tax and total rows show the store's texts as they are.
TYPED_TEST(OrderListPricesTest, TheSubticketTotalRowsShowTheStoresAmounts)
{
    // The second total is not its entry plus its tax, which would be 199999.98, so a list that
    // worked out the total itself would fail here.
    this->ShowTicket(R"({"Id":"7","State":"ACTIVE","SubTicketList":[)"
                     R"({"Id":"1","Tax":"0.07","Total":"1234567.89","EntryList":[)" +
                     Entry("1234567.82") + R"(]},{"Id":"2","Tax":"-0.01","Total":"199999.99","EntryList":[)" +
                     Entry("199999.99") + "]}]}");
    EXPECT_EQ(this->Shown("price-text", OrderConfirmation::Item),
              (std::vector<std::string> { "$1234567.82", "$199999.99" }));
    // Unlike the item prices above, these have no dollar sign: the copy in Campaign() puts the
    // store's texts in unchanged.
    EXPECT_EQ(this->Shown("total-text", OrderConfirmation::SubticketTotal),
              (std::vector<std::string> { "Tax 0.07 Total 1234567.89", "Tax -0.01 Total 199999.99" }));
}

}  // namespace
}  // namespace order_list_prices_test
