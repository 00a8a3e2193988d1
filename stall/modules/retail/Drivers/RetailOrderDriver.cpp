/*
 * Turns changes of the module's ticket into messages for the UI. TickRun calls the handler of the
 * present state, which asks HasTicketChanged for a fresh copy of the ticket and then lets the
 * ticket's phase decide what to post and which state follows. BuildReceipt joins the money of that
 * copy with the lines the module holds; PostReceipt sends the result and remembers its totals,
 * against which later changes are compared. The handlers test the module pointer first, because
 * the helpers they call use it without a test.
 */
#include "stall/modules/retail/Drivers/RetailOrderDriver.h"

#include "data/volm4/Receipt.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "stall/BusPost.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/log_manager/Log_Manager.h"

#include <string>
#include <vector>

namespace {

constexpr const char* kRetailOrderDriverCategory = "RETAIL ORDER";
// A long ticket's receipt line names its first lines only.
constexpr size_t kLoggedReceiptLines = 20;

// A recalled ticket is handled like an active one: either makes the handlers post a receipt and go
// to, or stay in, Receipt.
bool IsOpenPhase(RetailTicketPhase phase)
{
    return phase == RetailTicketPhase::ACTIVE || phase == RetailTicketPhase::RECALLED;
}

// Position and PreviousPosition both get the line's present position, so a receipt built here
// never tells of a line that moved. Change is passed on as it stands, for the line and for its
// modifiers.
CReceiptItem ReceiptItemOf(const CRetailTicketLine& line)
{
    CReceiptItem item;
    item.Kind = 0;
    item.Quantity = line.quantity;
    item.Id = line.id;
    item.Description = line.description;
    item.Price = line.price;
    item.ImagePath = line.imagePath;
    item.Position = line.position;
    item.PreviousPosition = line.position;
    item.Change = line.change;
    for (const CRetailTicketModifierLine& modifierLine : line.modifierLines) {
        CReceiptModifier modifier;
        modifier.Quantity = modifierLine.quantity;
        modifier.Id = modifierLine.id;
        modifier.Description = modifierLine.description;
        modifier.Price = modifierLine.price;
        modifier.Position = modifierLine.position;
        modifier.PreviousPosition = modifierLine.position;
        modifier.Change = modifierLine.change;
        item.AddModifier(modifier);
    }
    return item;
}

// Builds the envelope both messages share. It has no payload yet: PostReceipt adds one,
// PostTotaled sends it as it is.
std::unique_ptr<CAppBusPacket> MakeReceiptPacket(const std::string& resource)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    packet->PushDestination("Retail");
    packet->PushDestination("UI Mgr");
    return packet;
}

}  // namespace

CRetailOrderDriver::CRetailOrderDriver() = default;

// Defined here, where the ticket's full type is included: the header only declares CVOLM4_Ticket,
// and the unique_ptr needs the full type to delete it.
CRetailOrderDriver::~CRetailOrderDriver() = default;

void CRetailOrderDriver::OnSetActive()
{
    // The screens come back with nothing shown: the next Run tick reads the ticket again.
    m_ticketSequence = 0;
}

void CRetailOrderDriver::OnInitialize()
{
    m_ticket.reset();
    m_ticketSequence = 0;
}

void CRetailOrderDriver::OnShutdown() { m_ticket.reset(); }

// Boot takes one tick. With the sequence at 0, the first Run tick takes a ticket with any other
// sequence number as changed.
void CRetailOrderDriver::TickBoot()
{
    m_ticket.reset();
    m_ticketSequence = 0;
    m_publishCount = 0;
    SetMode(ComponentMode::Run);
    m_state = OrderDriverState::Idle;
}

void CRetailOrderDriver::TickRun()
{
    switch (m_state) {
    case OrderDriverState::Idle:
        TickIdleState();
        break;
    case OrderDriverState::Receipt:
        TickReceiptState();
        break;
    case OrderDriverState::Totalled:
        TickTotalledState();
        break;
    }
    // Tested after the handler, so the tick that meets the request still deals with a ticket
    // change. Idle set here overrides the state the handler chose.
    if (IsShutdownRequested()) {
        LOG_DEBUG(kRetailOrderDriverCategory, "(RUN) Shutdown proposed.");
        m_state = OrderDriverState::Idle;
        SetMode(ComponentMode::Shutdown);
        ClearShutdownRequest();
    }
}

void CRetailOrderDriver::TickShutdown()
{
    m_ticket.reset();
    m_ticketSequence = 0;
    SetMode(ComponentMode::Idle);
}

// Reports a change and uses it up in the same call: a second call returns false until the module's
// sequence moves again. A handler must call it once per tick and act on the answer.
bool CRetailOrderDriver::HasTicketChanged()
{
    CRetailModule* module = GetModule();
    const int32_t sequence = module->GetTicketSequence();
    if (sequence == m_ticketSequence) {
        return false;
    }
    const CVOLM4_Ticket* ticket = module->GetCurrentTicket();
    // The driver owns this copy, so its money stays as it was at this change. Losing the ticket is
    // a change too and leaves the copy null.
    m_ticket = ticket ? ticket->Clone() : nullptr;
    m_ticketSequence = sequence;
    return true;
}

void CRetailOrderDriver::GoTo(OrderDriverState state, const char* transition)
{
    LOG_DEBUG(kRetailOrderDriverCategory, "%s", transition);
    m_state = state;
}

void CRetailOrderDriver::TickIdleState()
{
    CRetailModule* module = GetModule();
    if (!module) {
        return;
    }
    if (!HasTicketChanged()) {
        // Reached only while Idle and on a tick without a ticket change. The publish count is
        // compared, not the name, so a publish that keeps the same daypart is logged too.
        const CRetailMktgDriver& marketing = module->GetMktgDriver();
        if (marketing.GetPublishCount() != m_publishCount) {
            m_publishCount = marketing.GetPublishCount();
            m_daypartName = marketing.GetCurrentDaypartName();
            LOG_INFO(kRetailOrderDriverCategory, "Daypart Change (to %s)", m_daypartName.c_str());
        }
        return;
    }
    // A phase not named below leaves the driver Idle. The sequence is already recorded, so nothing
    // happens until the ticket changes again.
    const RetailTicketPhase phase = module->GetTicketPhase();
    if (IsOpenPhase(phase)) {
        PostReceipt();
        GoTo(OrderDriverState::Receipt, "(Idle->Receipt) Ticket Active.");
    } else if (phase == RetailTicketPhase::TOTALED) {
        // The totaled notice carries no payload, so the receipt sent ahead of it is what brings
        // the lines and totals.
        PostReceipt();
        PostTotaled();
        GoTo(OrderDriverState::Totalled, "(Idle->Totalled) Ticket Totaled.");
    }
}

void CRetailOrderDriver::TickReceiptState()
{
    CRetailModule* module = GetModule();
    if (!module) {
        return;
    }
    if (!HasTicketChanged()) {
        // The connection is looked at only when the ticket did not change. A change seen in the
        // same tick is handled first, and the next quiet tick goes to Idle.
        if (module->IsDisconnected()) {
            GoTo(OrderDriverState::Idle, "(Receipt->Idle) Stall Down/Disconnected.");
        }
        return;
    }
    // A paid ticket leaves the state at Receipt, whether or not its totals call for a new receipt.
    const RetailTicketPhase phase = module->GetTicketPhase();
    if (phase == RetailTicketPhase::IDLE) {
        GoTo(OrderDriverState::Idle, "(Receipt->Idle) Ticket Canceled.");
    } else if (IsOpenPhase(phase)) {
        PostReceipt();
    } else if (phase == RetailTicketPhase::TOTALED) {
        PostReceipt();
        PostTotaled();
        GoTo(OrderDriverState::Totalled, "(Receipt->Totalled) Ticket Totaled.");
    } else if (phase == RetailTicketPhase::PAID && TotalsOf(*BuildReceipt()) != m_postedTotals) {
        // Paid straight from the order with other money than it was rung up with (a discount at the window): the
        // screens show what was paid for.
        LOG_DEBUG(kRetailOrderDriverCategory, "(Receipt) Totals changed.");
        PostReceipt();
    }
}

void CRetailOrderDriver::TickTotalledState()
{
    CRetailModule* module = GetModule();
    if (!module) {
        return;
    }
    if (!HasTicketChanged()) {
        if (module->IsDisconnected()) {
            GoTo(OrderDriverState::Idle, "(Totalled->Idle) Stall Down/Disconnected.");
        }
        return;
    }
    const RetailTicketPhase phase = module->GetTicketPhase();
    // PAID does not end the order here: the state stays Totalled until the ticket is idle,
    // delivered or open again, or the connection is lost.
    if (phase == RetailTicketPhase::IDLE || phase == RetailTicketPhase::DELIVERED) {
        GoTo(OrderDriverState::Idle, "(Totalled->Idle) Ticket Done.");
    } else if (IsOpenPhase(phase)) {
        // Going back through Receipt means that an order totaled again gets a new totaled notice.
        PostReceipt();
        GoTo(OrderDriverState::Receipt, "(Totalled->Receipt) Ticket Active.");
    } else if ((phase == RetailTicketPhase::TOTALED || phase == RetailTicketPhase::PAID) &&
               TotalsOf(*BuildReceipt()) != m_postedTotals) {
        // The store changed the money of a totaled order without opening it again: the screens show what is now
        // owed. The order is still the one totaled, so no second totaled notice; a tip paid leaves the totals.
        LOG_DEBUG(kRetailOrderDriverCategory, "(Totalled) Totals changed.");
        PostReceipt();
    }
}

// The list is made to be compared as a whole, text by text. One section gives 5 entries and two
// give 7, so splitting a ticket counts as a change even if the overall total stays the same.
std::vector<std::string> CRetailOrderDriver::TotalsOf(const CReceipt& receipt)
{
    std::vector<std::string> totals = { receipt.GetSubtotal(), receipt.GetTax(), receipt.GetTotal() };
    for (const CReceiptSection& section : receipt.GetSections()) {
        totals.push_back(section.GetTax());
        totals.push_back(section.GetTotal());
    }
    return totals;
}

std::unique_ptr<CReceipt> CRetailOrderDriver::BuildReceipt() const
{
    auto receipt = std::make_unique<CReceipt>();
    std::vector<CVOLM4_Subticket*> subtickets;
    if (m_ticket) {
        receipt->SetSubtotal(m_ticket->GetSubtotal());
        receipt->SetTax(m_ticket->GetTax());
        receipt->SetTotal(m_ticket->GetTotal());
        subtickets = m_ticket->GetSubTicketList();
    }
    // The lines are read from the module now, while the money comes from the copy made by
    // HasTicketChanged. That call must come first in the tick, or new lines would go out with old
    // totals.
    const RetailTicketLines lines = GetModule()->GetTicketLines();
    for (size_t index = 0; index < lines.size(); ++index) {
        CReceiptSection section;
        section.SetId(std::to_string(index));
        // Line groups and subtickets are matched by index. With three groups and two subtickets,
        // sections "0" and "1" get their own money and section "2" shows "0.00"; without a ticket
        // every section does.
        const bool known = index < subtickets.size();
        section.SetTax(known ? subtickets[index]->GetTax() : "0.00");
        section.SetTotal(known ? subtickets[index]->GetTotal() : "0.00");
        for (const CRetailTicketLine& line : lines[index]) {
            section.AddItem(ReceiptItemOf(line));
        }
        receipt->AddSection(section);
    }
    return receipt;
}

void CRetailOrderDriver::PostReceipt()
{
    std::unique_ptr<CReceipt> receipt = BuildReceipt();
    LogReceipt(*receipt);
    // The totals must be taken before the receipt is moved into the packet, since the pointer is
    // empty afterwards.
    m_postedTotals = TotalsOf(*receipt);
    auto packet = MakeReceiptPacket("/retail/receipt");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(receipt));
    SendUIPacket(std::move(packet));
}

void CRetailOrderDriver::LogReceipt(const CReceipt& receipt) const
{
    // Which ticket's totals went out over which lines: a receipt that mixed two versions shows here.
    size_t count = 0;
    std::string ids;
    for (const CReceiptSection& section : receipt.GetSections()) {
        for (const CReceiptItem& item : section.GetItems()) {
            // With 25 lines, counts 0 to 19 add their IDs, count 20 adds the dots once and the
            // rest add nothing. The count still runs to 25, so the log gives the true number.
            if (count < kLoggedReceiptLines) {
                ids += (count == 0 ? "" : ", ") + item.Id;
            } else if (count == kLoggedReceiptLines) {
                ids += ", ...";
            }
            ++count;
        }
    }
    LOG_DEBUG(kRetailOrderDriverCategory, "Receipt of ticket %s: subtotal %s, tax %s, total %s; %zu lines: %s",
              m_ticket ? m_ticket->GetId().c_str() : "(none)", receipt.GetSubtotal().c_str(), receipt.GetTax().c_str(),
              receipt.GetTotal().c_str(), count, ids.c_str());
}

void CRetailOrderDriver::PostTotaled() { SendUIPacket(MakeReceiptPacket("/retail/receipt/totaled")); }
