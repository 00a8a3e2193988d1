#pragma once

// A list of either experience fed the receipts the real order driver builds out of the store's ticket, with the
// statuses it compares them to its previous ticket with.

#include "OrderListFixture.h"
#include "stall/modules/DriverTestModule.h"
#include "stall/modules/TicketJson.h"
#include "stall/modules/retail/Drivers/RetailOrderDriver.h"
#include "stall/ui/experiences/5.6/Items/OrderConfirmationList.h"
#include "stall/ui/experiences/DriveThru/Items/OrderConfirmationList.h"
#include "stall/ui/packages/Exp56Package.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"

#include <memory>
#include <string>
#include <vector>

namespace order_list_test {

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
class DriverFedList : public OrderListFixture<List> {
protected:
    void SetUpFed(float height)
    {
        this->SetUpList(Experience<List>::kName, Experience<List>::NewPackage(), height);
        m_module.SetUIQueue(&m_fromDriver);
        m_driver.Initialize();
        m_driver.SetModule(&m_module);
        m_driver.RequestBoot();
        m_driver.Tick();
        m_driver.Tick();
        ASSERT_TRUE(m_driver.IsRunning());
    }

    // The store's ticket through the retail module's lines, compared with the previous ones as the module does,
    // into the order driver, and the receipt it posts stamped as the experience drivers keep it; null when it
    // posts none (an unchanged ticket).
    const CReceipt* DriverReceipt(const std::string& json)
    {
        m_module.ticket = TicketFrom(json);
        RetailTicketLines previous = std::move(m_module.lines);
        m_module.lines = BuildTicketLines(*m_module.ticket);
        CompareTicketLines(m_module.lines, previous);
        m_module.Change(RetailTicketPhase::ACTIVE);
        m_driver.Tick();
        const CReceipt* receipt = nullptr;
        for (std::unique_ptr<CAppBusPacket>& packet : m_fromDriver.PopAll()) {
            if (packet->Matches("POST", "/retail/receipt")) {
                const auto* posted = packet->template GetPayload<CReceipt>(CAppBusPacket::PayloadIndex::First);
                if (posted) {
                    m_receipts.push_back(std::make_unique<CReceipt>(*posted));
                    m_receipts.back()->Stamp();
                    receipt = m_receipts.back().get();
                }
            }
        }
        return receipt;
    }

    void ShowTicket(const std::string& json)
    {
        const CReceipt* receipt = DriverReceipt(json);
        ASSERT_NE(receipt, nullptr) << "the order driver posted no receipt";
        this->m_list->SetReceipt(receipt);
    }

    driver_test::TestRetailModule m_module;
    CAppBusQueue m_fromDriver;
    CRetailOrderDriver m_driver;
    std::vector<std::unique_ptr<CReceipt>> m_receipts;
};

}  // namespace order_list_test
