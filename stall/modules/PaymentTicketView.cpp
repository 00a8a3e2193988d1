/*
 * Turns a borrowed ticket into ids, money texts and amounts in cents, and tells whether the last
 * acknowledged results belong to it. The selected subticket id becomes a list index, the index
 * picks a subticket, and each money text comes from that subticket or, without one, from the
 * ticket. The cents are read from those texts. Nothing is cached, so a call reflects the ticket as
 * it is at that moment.
 */
#include "stall/modules/PaymentTicketView.h"

#include "data/volm4/MoneyText.h"
#include "utilities/TString.h"

std::string CPaymentTicketView::TicketId() const { return m_ticket ? m_ticket->GetId() : std::string(); }

std::string CPaymentTicketView::CurrentSubticketId() const
{
    if (!m_ticket) {
        return std::string();
    }
    const std::string selected = m_ticket->GetSelectedSubticketID();
    return selected.empty() ? std::string("0") : selected;
}

int CPaymentTicketView::SelectedSubticketIndex() const
{
    if (!m_ticket) {
        return -1;
    }
    // Ids count from 1 and the list from 0: with three subtickets "2" gives index 1, while "0"
    // gives -1 and "4" gives 3, which both end as -1.
    const int index = StringToInt(CurrentSubticketId()) - 1;
    const size_t count = m_ticket->GetSubTicketList().size();
    return index >= 0 && static_cast<size_t>(index) < count ? index : -1;
}

const CVOLM4_Subticket* CPaymentTicketView::SelectedSubticket() const
{
    const int index = SelectedSubticketIndex();
    // An index of 0 or more comes only from an existing ticket, so m_ticket needs no check here.
    return index < 0 ? nullptr : m_ticket->GetSubticket(static_cast<size_t>(index));
}

std::string CPaymentTicketView::AmountDueText() const
{
    if (const CVOLM4_Subticket* subticket = SelectedSubticket()) {
        return subticket->GetAmountDue();
    }
    return m_ticket ? m_ticket->GetAmountDue() : std::string();
}

std::string CPaymentTicketView::TotalText() const
{
    if (const CVOLM4_Subticket* subticket = SelectedSubticket()) {
        return subticket->GetTotal();
    }
    return m_ticket ? m_ticket->GetTotal() : std::string();
}

std::string CPaymentTicketView::TaxText() const
{
    if (const CVOLM4_Subticket* subticket = SelectedSubticket()) {
        return subticket->GetTax();
    }
    return m_ticket ? m_ticket->GetTax() : std::string();
}

std::string CPaymentTicketView::SubtotalText() const
{
    if (const CVOLM4_Subticket* subticket = SelectedSubticket()) {
        return subticket->GetSubtotal();
    }
    return m_ticket ? m_ticket->GetSubtotal() : std::string();
}

std::string CPaymentTicketView::AmountAuthorizedText() const
{
    if (const CVOLM4_Subticket* subticket = SelectedSubticket()) {
        return subticket->GetAmountAuth();
    }
    return m_ticket ? m_ticket->GetAmountAuthSubTicketZero() : std::string();
}

std::optional<int32_t> CPaymentTicketView::AmountDueCents() const { return ReadCents(AmountDueText()); }

std::optional<int32_t> CPaymentTicketView::AmountAuthorizedCents() const { return ReadCents(AmountAuthorizedText()); }

std::optional<int32_t> CPaymentTicketView::TotalCents() const { return ReadCents(TotalText()); }

std::optional<int64_t> CPaymentTicketView::PaidCents() const
{
    const std::optional<int32_t> total = TotalCents();
    const std::optional<int32_t> due = AmountDueCents();
    if (!total || !due) {
        return std::nullopt;
    }
    // Widened before subtracting, since the difference of two 32-bit amounts may not fit in 32
    // bits. A total of 1000 with 400 due gives 600; more due than the total gives a negative
    // result.
    return int64_t { *total } - *due;
}

bool CPaymentTicketView::HasManySubtickets() const { return m_ticket && m_ticket->GetSubTicketList().size() >= 2; }

bool CPaymentTicketView::IsTicketRecalled() const { return m_ticket && m_ticket->GetState() == "RECALLED"; }

bool CPaymentTicketView::IsResolvedPaymentForTicket() const
{
    // Ids are compared as text: with no subticket selected, the payment must carry "0", not an
    // empty id.
    return m_resolvedPayment && m_resolvedPayment->GetTicket() == TicketId() &&
           m_resolvedPayment->GetSubticket() == CurrentSubticketId();
}

bool CPaymentTicketView::IsResolvedVoidForTicket() const
{
    return m_resolvedVoid && m_resolvedVoid->GetTicket() == TicketId();
}
