#pragma once

#include "stall/modules/retail/Drivers/BaseRetailDriver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CReceipt;
class CVOLM4_Ticket;

enum class OrderDriverState : int32_t {
    Idle = 0,
    Receipt = 1,
    Totalled = 2,
};

// Mirrors the store's ticket for the customer screen: every change of the module's ticket becomes a receipt
// posted to the UI ("/retail/receipt"), and a totaled ticket also a totaled notice ("/retail/receipt/totaled").
class CRetailOrderDriver : public CBaseRetailDriver {
public:
    CRetailOrderDriver();
    ~CRetailOrderDriver() override;

    void OnSetActive() override;
    void OnInitialize() override;
    void OnShutdown() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;

    // The driver's copy of the ticket at the last change; null when none.
    const CVOLM4_Ticket* GetTicket() const { return m_ticket.get(); }
    OrderDriverState GetState() const { return m_state; }

private:
    void TickIdleState();
    void TickReceiptState();
    void TickTotalledState();
    // Takes a fresh copy of the module's ticket when its sequence moved; true then.
    bool HasTicketChanged();
    std::unique_ptr<CReceipt> BuildReceipt() const;
    void PostReceipt();
    void LogReceipt(const CReceipt& receipt) const;
    void PostTotaled();
    void GoTo(OrderDriverState state, const char* transition);
    // The money a receipt shows: the ticket's subtotal, tax and total, then each section's tax and total.
    static std::vector<std::string> TotalsOf(const CReceipt& receipt);

    OrderDriverState m_state = OrderDriverState::Idle;
    std::unique_ptr<CVOLM4_Ticket> m_ticket;
    int32_t m_ticketSequence = 0;
    std::string m_daypartName;
    int32_t m_publishCount = 0;
    // The totals of the last receipt posted.
    std::vector<std::string> m_postedTotals;
};
