/*
 * Turns the state of a ticket and its last payment or void into prompts and events for the UI, and
 * sends them as bus packets. The prompt methods pick a prompt type from the view in a fixed order
 * of tests, fill in the texts that type needs and pass the prompt to SendPaymentPrompt. Events
 * take a second path: FillPaymentEvent copies the figures in cents and SendPaymentEvent posts
 * them. That last step also records whether an amount due went out, which SendNothingPayable later
 * reads to decide whether the screens need correcting. Packets leave through the one sender set by
 * the driver, so it has to be set before anything reaches the UI.
 */
#include "stall/modules/PaymentPrompts.h"

#include "data/volm4/MoneyText.h"
#include "stall/BusPost.h"
#include "stall/modules/PaymentDriverLog.h"

#include <algorithm>
#include <climits>

namespace {

using Slot = CAppBusPacket::PayloadIndex;

// The UI mode that draws the prompt; the customer experiences work from the events.
constexpr const char* kCarhopUIMode = "Carhop";

// The rows that the swipe and the processing prompts share, first match wins.
enum class PaymentRow { PreviousVoid, Error, BalanceSupported, BalanceUnsupported, FullAmount, PreviousPayment };

struct PromptRow {
    const char* log;
    int32_t type;
};

// Indexed by the numeric value of PaymentRow, as is kProcessingRows, so the entries must stay in
// the order of the enum. PaymentRow::Error is 1 and picks the second entry; a row added to the
// enum needs an entry at the same place in both tables.
constexpr PromptRow kSwipeRows[] = {
    { "(%s) UI Show Swipe (Previous Void)", PROMPT_SWIPE_PROMPT_PREVIOUS_PAYMENT_VOIDED_MOBILE_OFF },
    { "(%s) UI Show Swipe (Error)", PROMPT_PAYMENT_ERROR_MOBILE_OFF },
    { "(%s) UI Show Swipe (Balance Supported)", PROMPT_PARTIALLY_APPROVED_BALANCE_SUPPORTED_MOBILE_OFF },
    { "(%s) UI Show Swipe (Balance Unsupported)", PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_OFF },
    { "(%s) UI Show Swipe (Full Amount)", PROMPT_SWIPE_PROMPT_MOBILE_OFF },
    { "(%s) UI Show Swipe (Previous Payment)", PROMPT_PARTIALLY_PAID_INCREASED_AMOUNT_DUE_MOBILE_OFF },
};

// The last row's line names the swipe prompt: kept as the system has always logged it.
constexpr PromptRow kProcessingRows[] = {
    { "(%s) UI Show Processing (Previous Void)", PROMPT_PROCESSING_PREVIOUS_PAYMENT_VOIDED },
    { "(%s) UI Show Processing (Error)", PROMPT_PROCESSING_ERROR },
    { "(%s) UI Show Processing (Balance Supported)", PROMPT_PROCESSING_BALANCE_SUPPORTED },
    { "(%s) UI Show Processing (Balance Unsupported)", PROMPT_PROCESSING_BALANCE_UNSUPPORTED },
    { "(%s) UI Show Processing (Full Amount)", PROMPT_PROCESSING_SWIPE },
    { "(%s) UI Show Swipe (Previous Payment)", PROMPT_PROCESSING_PARTIALLY_PAID_INCREASED_AMOUNT_DUE },
};

// An empty text stands both for no resolved payment and for a payment without a card balance. The
// callers use that emptiness to choose between the supported and unsupported prompts.
std::string BalanceText(const CPaymentTicketView& view)
{
    return view.GetResolvedPayment() ? view.GetResolvedPayment()->GetCardBalance() : std::string();
}

std::string PaidText(const CPaymentTicketView& view)
{
    return FormatCents(view.GetResolvedPayment() ? view.GetResolvedPayment()->GetAmountPaid() : 0);
}

std::string VoidedText(const CPaymentTicketView& view)
{
    return FormatCents(view.GetResolvedVoid() ? view.GetResolvedVoid()->GetVoidAmount() : 0);
}

// Declined and error results share one prompt row; any other resolution goes on to the balance
// test in ChoosePaymentRow.
bool IsErrorResult(const CVOLM4_PaymentInfo& payment)
{
    return payment.GetResolution() == CVOLM4_PaymentInfo::RESOLUTION_DECLINED ||
           payment.GetResolution() == CVOLM4_PaymentInfo::RESOLUTION_ERROR;
}

// The order of the tests decides the prompt. A void resolved for this ticket wins over a payment
// resolved for it, and the authorized amount counts only when neither is there.
PaymentRow ChoosePaymentRow(const CPaymentTicketView& view)
{
    if (view.IsResolvedVoidForTicket()) {
        return PaymentRow::PreviousVoid;
    }
    if (view.IsResolvedPaymentForTicket()) {
        // The dereference relies on IsResolvedPaymentForTicket being true only while a resolved
        // payment is held.
        if (IsErrorResult(*view.GetResolvedPayment())) {
            return PaymentRow::Error;
        }
        return BalanceText(view).empty() ? PaymentRow::BalanceUnsupported : PaymentRow::BalanceSupported;
    }
    // An authorized amount that is missing counts as 0, so the customer is asked for the full
    // amount. With 500 cents already authorized the test 500 < 1 fails and the previous payment
    // row is chosen.
    return view.AmountAuthorizedCents().value_or(0) < 1 ? PaymentRow::FullAmount : PaymentRow::PreviousPayment;
}

// Must be given the row that also chose the prompt's type, since the type and the texts filled
// here belong together. The amount due is set for all rows, and an error adds nothing to it.
void FillPaymentRow(CPaymentPrompt& prompt, PaymentRow row, const CPaymentTicketView& view)
{
    prompt.SetAmountDue(view.AmountDueText());
    switch (row) {
    case PaymentRow::PreviousVoid:
        prompt.SetVoidAmount(VoidedText(view));
        break;
    case PaymentRow::Error:
        break;
    case PaymentRow::BalanceSupported:
        prompt.SetAmountPaid(PaidText(view));
        prompt.SetCardBalance(BalanceText(view));
        break;
    case PaymentRow::BalanceUnsupported:
        prompt.SetAmountPaid(PaidText(view));
        break;
    case PaymentRow::FullAmount:
        prompt.SetSubtotal(view.SubtotalText());
        prompt.SetTax(view.TaxText());
        break;
    case PaymentRow::PreviousPayment:
        // No resolved payment belongs to the ticket in this row, so the paid figure comes from the
        // ticket's authorized amount and not from PaidText, which could give 0 here.
        prompt.SetAmountPaid(view.AmountAuthorizedText());
        break;
    }
}

std::unique_ptr<CPaymentPrompt> MakePrompt(int32_t type)
{
    auto prompt = std::make_unique<CPaymentPrompt>();
    prompt->SetType(type);
    return prompt;
}

// The refund owed is the amount due turned positive; the lowest amount cannot be turned and is held.
int32_t RefundCents(int32_t amountDueCents) { return amountDueCents == INT_MIN ? INT_MAX : -amountDueCents; }

}  // namespace

void CPaymentPrompts::ShowSwipe(const Input& input)
{
    const PaymentRow row = ChoosePaymentRow(input.view);
    const PromptRow& choice = kSwipeRows[static_cast<int>(row)];
    // The table's text is itself the format string, so a row must hold exactly one %s, which takes
    // the driver name.
    PAYMENT_DRIVER_LOG(Trace, choice.log, m_name.c_str());
    std::unique_ptr<CPaymentPrompt> prompt = MakePrompt(choice.type);
    FillPaymentRow(*prompt, row, input.view);
    SendPaymentPrompt(std::move(prompt));
}

void CPaymentPrompts::ShowProcessing(const Input& input)
{
    // The same choice and the same filling as ShowSwipe, so both prompts show equal figures for
    // equal input; the table of types and log lines differs, and the payment screen is shown
    // afterwards.
    const PaymentRow row = ChoosePaymentRow(input.view);
    const PromptRow& choice = kProcessingRows[static_cast<int>(row)];
    PAYMENT_DRIVER_LOG(Trace, choice.log, m_name.c_str());
    std::unique_ptr<CPaymentPrompt> prompt = MakePrompt(choice.type);
    FillPaymentRow(*prompt, row, input.view);
    SendPaymentPrompt(std::move(prompt));
    ShowPaymentScreen();
}

// Tests run from the most special case to the plain approval: split ticket, refund, nothing taken,
// approved. The approval branch can use the resolved payment without a check because the branch
// before it catches a missing one.
void CPaymentPrompts::ShowResult(const Input& input)
{
    const CPaymentTicketView& view = input.view;
    std::unique_ptr<CPaymentPrompt> prompt;
    // Empty when the view gives no amount due. The refund test checks for that first, so a missing
    // amount is never taken for a refund.
    const std::optional<int32_t> due = view.AmountDueCents();
    if (view.HasManySubtickets() && !input.allowsSubticketPayment) {
        PAYMENT_DRIVER_LOG(Debug, "(%s) UI Show Result (Split Ticket)", m_name.c_str());
        prompt = MakePrompt(PROMPT_SPLIT_TICKET);
        // A split ticket shows the figures of the whole ticket instead of those of the view. The
        // dereference relies on HasManySubtickets being true only when there is a ticket.
        const CVOLM4_Ticket& ticket = *view.GetTicket();
        prompt->SetAmountDue(ticket.GetAmountDue());
        prompt->SetSubtotal(ticket.GetSubtotal());
        prompt->SetTax(ticket.GetTax());
    } else if (due && *due < 0) {
        PAYMENT_DRIVER_LOG(Debug, "(%s) UI Show Result (Refund Due)", m_name.c_str());
        prompt = MakePrompt(PROMPT_REFUND_DUE);
        // The refund is shown as a positive amount: a due of -250 cents passes 250 to FormatCents.
        prompt->SetSeventhText(FormatCents(RefundCents(*due)));
    } else if (!view.IsResolvedPaymentForTicket() || view.GetResolvedPayment()->GetAmountPaid() < 1) {
        // A payment that took nothing (an error, a decline, a claim answered with nothing due) is no approval.
        PAYMENT_DRIVER_LOG(Debug, "(%s) UI Show Result (Zero Due)", m_name.c_str());
        prompt = MakePrompt(PROMPT_TOTALLED_NO_PAYMENT_DUE);
        prompt->SetAmountDue(view.AmountDueText());
    } else {
        // One test decides the log line, the prompt type and whether a card balance is set, so the
        // three cannot disagree.
        const bool balance = !BalanceText(view).empty();
        PAYMENT_DRIVER_LOG(
            Debug, balance ? "(%s) UI Show Result (Balance Supported)" : "(%s) UI Show Result (Balance Unsupported)",
            m_name.c_str());
        prompt = MakePrompt(balance ? PROMPT_APPROVED_BALANCE_SUPPORTED : PROMPT_APPROVED_BALANCE_UNSUPPORTED);
        prompt->SetAmountPaid(PaidText(view));
        if (balance) {
            prompt->SetCardBalance(BalanceText(view));
        }
        prompt->SetAmountDue(view.AmountDueText());
        prompt->SetSubtotal(view.SubtotalText());
        prompt->SetTax(view.TaxText());
    }
    SendPaymentPrompt(std::move(prompt));
}

void CPaymentPrompts::ShowPaymentNotConnected(const Input& input)
{
    const CPaymentTicketView& view = input.view;
    std::unique_ptr<CPaymentPrompt> prompt;
    if (view.IsResolvedPaymentForTicket()) {
        PAYMENT_DRIVER_LOG(Debug, "(%s) UI Show Payment Not Connected (Disconnected Partially Paid)", m_name.c_str());
        prompt = MakePrompt(PROMPT_DISCONNECTED_PARTIALLY_PAID);
        prompt->SetAmountPaid(PaidText(view));
        prompt->SetCardBalance(BalanceText(view));
    } else {
        PAYMENT_DRIVER_LOG(Debug, "(%s) UI Show Payment Not Connected (Disconnected Payment Error)", m_name.c_str());
        prompt = MakePrompt(PROMPT_DISCONNECTED_PAYMENT_FAILED);
    }
    // Both branches show what is still owed, so the amount due is set once, after the choice.
    prompt->SetAmountDue(view.AmountDueText());
    SendPaymentPrompt(std::move(prompt));
}

void CPaymentPrompts::ShowBadSwipe(const Input& input)
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) UI Show Swipe (Bad Swipe Error)", m_name.c_str());
    std::unique_ptr<CPaymentPrompt> prompt = MakePrompt(PROMPT_BAD_CARD_SWIPE_MOBILE_OFF);
    prompt->SetAmountDue(input.view.AmountDueText());
    SendPaymentPrompt(std::move(prompt));
    // The prompt is sent before the screen is shown, so that the request to show it follows the
    // new content. ShowProcessing and ShowPaymentError keep the same order.
    ShowPaymentScreen();
}

void CPaymentPrompts::ShowPaymentError(const Input& input)
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) UI Show Swipe (Payment Error)", m_name.c_str());
    // The same type as the error row of ShowSwipe and, like that row, filled with the amount due
    // alone; here it is sent whatever the view says about the last result.
    std::unique_ptr<CPaymentPrompt> prompt = MakePrompt(PROMPT_PAYMENT_ERROR_MOBILE_OFF);
    prompt->SetAmountDue(input.view.AmountDueText());
    SendPaymentPrompt(std::move(prompt));
    ShowPaymentScreen();
}

// Takes over the prompt; a caller that wants to send it again has to build a new one.
void CPaymentPrompts::SendPaymentPrompt(std::unique_ptr<CPaymentPrompt> prompt)
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) Update payment prompt", m_name.c_str());
    std::unique_ptr<CAppBusPacket> packet = MakeUIPacket("PUT", "/payment/prompt");
    packet->SetPayload(Slot::First, std::move(prompt));
    Send(std::move(packet));
}

void CPaymentPrompts::ShowPaymentScreen()
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) Show payment prompt", m_name.c_str());
    Send(MakeUIPacket("SHOW", "/payment"));
}

void CPaymentPrompts::SendPaymentEvent(std::unique_ptr<PaymentEventRecord> record)
{
    // Must be worked out before the record is moved into the packet, as the pointer is null
    // afterwards. A null record, a due of 0 and a negative due (a refund) all clear the flag.
    m_screensAskForPayment = record && record->amountDue > 0;
    std::unique_ptr<CAppBusPacket> packet = MakeUIPacket("POST", "/payment/event");
    packet->SetPayload(Slot::First, std::move(record));
    Send(std::move(packet));
}

void CPaymentPrompts::SendEvent(PaymentEventCode code, const Input& input)
{
    auto record = std::make_unique<PaymentEventRecord>();
    record->code = static_cast<int32_t>(code);
    // The filling leaves the code alone, so the code set above survives.
    FillPaymentEvent(*record, input);
    SendPaymentEvent(std::move(record));
}

void CPaymentPrompts::SendNothingPayable(const Input& input)
{
    // Screens not asking for money need no correction. Sending the event below clears the flag, so
    // a second call in a row stops here.
    if (!m_screensAskForPayment) {
        return;
    }
    auto record = std::make_unique<PaymentEventRecord>();
    FillPaymentEvent(*record, input);
    // Has to follow the filling, which writes the ticket's own due. A ticket still reading 1250
    // cents would otherwise go out as payable and leave the flag set.
    record->amountDue = 0;
    SendPaymentEvent(std::move(record));
    // The carhop's screen draws the prompt and no event: its prompt says that nothing is due.
    if (m_uiModeName == kCarhopUIMode) {
        ShowResult(input);
    }
}

// Goes around SendPaymentEvent, so building a tip offer leaves m_screensAskForPayment as it was.
// The caller owns the packet and has to send it.
std::unique_ptr<CAppBusPacket> CPaymentPrompts::BuildTipEvent(const Input& input) const
{
    auto record = std::make_unique<PaymentEventRecord>();
    record->code = static_cast<int32_t>(PaymentEventCode::TipOffered);
    FillPaymentEvent(*record, input);
    std::unique_ptr<CAppBusPacket> packet = MakeUIPacket("POST", "/event/tip");
    packet->SetPayload(Slot::First, std::move(record));
    return packet;
}

void CPaymentPrompts::FillPaymentEvent(PaymentEventRecord& record, const Input& input)
{
    const CPaymentTicketView& view = input.view;
    // The payment screen shows `total` as the total of what is paid: without it the screen reads "0.00".
    // The screen's figures only; the driver never charges an amount it cannot read.
    record.total = view.TotalCents().value_or(0);
    // A refund stays negative here, and a missing amount becomes 0.
    record.amountDue = view.AmountDueCents().value_or(0);
    if (view.IsResolvedPaymentForTicket()) {
        const CVOLM4_PaymentInfo& payment = *view.GetResolvedPayment();
        record.amountPaid = payment.GetAmountPaid();
        // Shown only: a balance that does not read shows as none.
        record.cardBalance = ReadCents(payment.GetCardBalance()).value_or(-1);
    }
    // Payment and void are tested apart, so a record can carry both. Without a match the fields
    // keep the values the record came with.
    if (view.IsResolvedVoidForTicket()) {
        record.voidAmount = view.GetResolvedVoid()->GetVoidAmount();
    }
}

bool CPaymentPrompts::IsTipAdded(const CAppBusPacket& packet) { return packet.Matches("POST", "/tip/added"); }

std::optional<int32_t> CPaymentPrompts::ReadTipAdded(const CAppBusPacket& packet) const
{
    // Points into the packet's payload; the value is copied on return, so the result does not
    // depend on the packet staying alive.
    const int32_t* tip = packet.GetPayload<int32_t>(Slot::First);
    if (!tip) {
        PAYMENT_DRIVER_LOG(Error, "(%s) Tip added without a tip amount dropped.", m_name.c_str());
        return std::nullopt;
    }
    return *tip;
}

std::unique_ptr<CAppBusPacket> CPaymentPrompts::MakeUIPacket(const char* verb, const char* resource) const
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
    // The address is put together for each packet, so a changed UI mode applies from the next one.
    // Mode "Carhop" gives "UI Mgr|Carhop".
    packet->SetTo("UI Mgr|" + m_uiModeName);
    packet->SetFrom("RetailPaymentDriver");
    return packet;
}

void CPaymentPrompts::Send(std::unique_ptr<CAppBusPacket> packet)
{
    // Calling an empty std::function throws, so without a sender the packet is dropped without a
    // log line. The flag set in SendPaymentEvent has changed by then all the same.
    if (m_send) {
        m_send(std::move(packet));
    }
}
