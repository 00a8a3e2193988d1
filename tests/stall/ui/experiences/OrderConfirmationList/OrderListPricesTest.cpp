// The prices both order lists show, from receipts the real order driver builds out of the store's ticket: exact to
// the cent at any size, the modifiers added in cents.

#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"

#include "OrderListFixture.h"
#include "stall/modules/DriverTestModule.h"
#include "stall/modules/TicketJson.h"
#include "stall/modules/retail/Drivers/RetailOrderDriver.h"
#include "stall/ui/packages/Exp56Package.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"

namespace order_list_prices_test {
namespace {

using namespace order_list_test;
using OrderConfirmation::COrderConfirmationRow;

template <typename List>
struct Experience;
template <>
struct Experience<Exp56::COrderConfirmationList> {
    static constexpr const char* kName = "5.6";
    static CLKPackage* NewPackage() { return new CExp56Package; }
};
template <>
struct Experience<ExpDriveThru::COrderConfirmationList> {
    static constexpr const char* kName = "DriveThru";
    static CLKPackage* NewPackage() { return new CExpDriveThruPackage; }
};

template <typename List>
class OrderListPricesTest : public OrderListFixture<List> {
protected:
    void SetUp() override
    {
        this->SetUpList(Experience<List>::kName, Experience<List>::NewPackage(), 1500);
        m_module.SetUIQueue(&m_fromDriver);
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
        m_driver.RequestBoot();
        m_driver.Tick();
        m_driver.Tick();
        ASSERT_TRUE(m_driver.IsRunning());
    }

    // The store's ticket, through the retail module's lines and the order driver's receipt packet, into the list.
    void ShowTicket(const std::string& json)
    {
        m_module.ticket = TicketFrom(json);
        m_module.lines = BuildTicketLines(*m_module.ticket);
        m_module.Change(RetailTicketPhase::ACTIVE);
        m_driver.Tick();
        const CReceipt* receipt = nullptr;
        for (std::unique_ptr<CAppBusPacket>& packet : m_fromDriver.PopAll()) {
            if (packet->Matches("POST", "/retail/receipt")) {
                m_packets.push_back(std::move(packet));
                receipt = m_packets.back()->template GetPayload<CReceipt>(CAppBusPacket::PayloadIndex::First);
            }
        }
        ASSERT_NE(receipt, nullptr) << "the order driver posted no receipt";
        this->m_list->SetReceipt(receipt);
    }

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

    driver_test::TestRetailModule m_module;
    CAppBusQueue m_fromDriver;
    CRetailOrderDriver m_driver;
    std::vector<std::unique_ptr<CAppBusPacket>> m_packets;
};

using Lists = ::testing::Types<Exp56::COrderConfirmationList, ExpDriveThru::COrderConfirmationList>;
TYPED_TEST_SUITE(OrderListPricesTest, Lists);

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
        this->m_list->Reset();
    }
}

// The sub-tickets' tax and total rows show the store's texts as they are.
TYPED_TEST(OrderListPricesTest, TheSubticketTotalRowsShowTheStoresAmounts)
{
    this->ShowTicket(R"({"Id":"7","State":"ACTIVE","SubTicketList":[)"
                     R"({"Id":"1","Tax":"0.07","Total":"1234567.89","EntryList":[)" +
                     Entry("1234567.82") + R"(]},{"Id":"2","Tax":"-0.01","Total":"199999.99","EntryList":[)" +
                     Entry("199999.99") + "]}]}");
    EXPECT_EQ(this->Shown("price-text", OrderConfirmation::Item),
              (std::vector<std::string> { "$1234567.82", "$199999.99" }));
    EXPECT_EQ(this->Shown("total-text", OrderConfirmation::SubticketTotal),
              (std::vector<std::string> { "Tax 0.07 Total 1234567.89", "Tax -0.01 Total 199999.99" }));
}

}  // namespace
}  // namespace order_list_prices_test
