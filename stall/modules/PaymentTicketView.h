#pragma once

#include "data/volm4/VOLM4_Ticket.h"
#include "data/volm4/VOLM4_TransactionInfo.h"

#include <cstdint>
#include <optional>
#include <string>

// The values a payment driver derives from its copy of the ticket and from the last results the store
// acknowledged. Borrows everything; any pointer may be null.
class CPaymentTicketView {
public:
    CPaymentTicketView(const CVOLM4_Ticket* ticket, const CVOLM4_PaymentInfo* resolvedPayment,
                       const CVOLM4_VoidInfo* resolvedVoid)
        : m_ticket(ticket)
        , m_resolvedPayment(resolvedPayment)
        , m_resolvedVoid(resolvedVoid)
    {}

    const CVOLM4_Ticket* GetTicket() const { return m_ticket; }
    const CVOLM4_PaymentInfo* GetResolvedPayment() const { return m_resolvedPayment; }
    const CVOLM4_VoidInfo* GetResolvedVoid() const { return m_resolvedVoid; }

    // Empty without a ticket.
    std::string TicketId() const;
    // Empty without a ticket; the ticket's "SelectedSubticketID", or "0" when that is empty.
    std::string CurrentSubticketId() const;
    // The subticket id as a number minus 1; -1 (the whole ticket) when that is not an entry of the list.
    int SelectedSubticketIndex() const;
    // Null for the whole ticket or without a ticket.
    const CVOLM4_Subticket* SelectedSubticket() const;
    // Money texts of the selected subticket, else of the ticket; empty without a ticket.
    std::string AmountDueText() const;
    std::string TotalText() const;
    std::string TaxText() const;
    std::string SubtotalText() const;
    // The subticket's "AmountAuth", else the ticket's "AmountAuthSubTicketZero".
    std::string AmountAuthorizedText() const;
    // The texts above read strictly; no value for a text that is not a well-formed amount.
    std::optional<int32_t> AmountDueCents() const;
    std::optional<int32_t> AmountAuthorizedCents() const;
    std::optional<int32_t> TotalCents() const;
    // What the ticket shows paid: its total less its amount due; none unless both read.
    std::optional<int64_t> PaidCents() const;
    bool IsAmountDueReadable() const { return AmountDueCents().has_value(); }
    // A readable amount above nothing. One that cannot be read is owed too, but is not paid at the stall.
    bool NeedsPayment() const { return AmountDueCents().value_or(0) > 0; }
    bool HasManySubtickets() const;
    bool IsTicketRecalled() const;
    // The last acknowledged payment is for this ticket and subticket; the last void for this ticket.
    bool IsResolvedPaymentForTicket() const;
    bool IsResolvedVoidForTicket() const;

private:
    const CVOLM4_Ticket* m_ticket;
    const CVOLM4_PaymentInfo* m_resolvedPayment;
    const CVOLM4_VoidInfo* m_resolvedVoid;
};
