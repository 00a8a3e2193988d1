/*
 * Plays the payment terminal and its host. Call refreshes the control settings, then runs the
 * entry's handler or, for entries without one, KeepField, which stores and returns plain fields. A
 * sale goes from sign-on through BeginOrder, the card polls and SendTransaction to the host polls;
 * its outcome is decided at once when sent, and Answer holds most of it back until it is due.
 * Delays are clock comparisons made at each poll, so no call sleeps. Sales, voids, gift spending
 * and the next sequence number persist in "sim-state.txt". Calls must be serialized by the caller.
 */
#include "platform/qev_eps_sim/SimEngine.h"

#include "platform/qev_eps_sim/loader/EngineFiles.h"
#include "platform/qev_eps_sim/loader/FileVersion.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef QEV_EPS_SIM_VERSION
#define QEV_EPS_SIM_VERSION "9.0.203.0"
#endif

VALKO_EMBED_FILE_VERSION(QEV_EPS_SIM_VERSION);

namespace {

constexpr int32_t kTransactionPurchase = 1;
constexpr int32_t kTransactionBalanceInquiry = 4;
constexpr int32_t kTransactionVoid = 8;
// What `result = over` approves beyond the amount asked.
constexpr int32_t kOverApprovalCents = 100;

// What the terminal reports while it waits for a card.
constexpr int32_t kScatNothing = 0;
// The one status that makes ScatStatus mark the card as read.
constexpr int32_t kScatCardData = 1;
constexpr int32_t kScatCancelled = 3;
constexpr int32_t kScatError = 9;

// Fixed-size fields may carry zero bytes after their text: "AB" and two zeros gives "AB". Without
// a zero the whole text is returned.
std::string UpToZero(const std::string& bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

// A field of nothing but spaces becomes empty and so counts as not filled in.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Masked(const std::string& number)
{
    // Up to ten characters nothing lies between the first six and the last four, and below ten the
    // unsigned subtraction would wrap round. "4111111111111111" becomes "411111******1111".
    if (number.size() <= 10) {
        return number;
    }
    return number.substr(0, 6) + std::string(number.size() - 10, '*') + number.substr(number.size() - 4);
}

// 1205 gives "$12.05".
std::string Dollars(int32_t cents)
{
    char text[32];
    std::snprintf(text, sizeof text, "$%d.%02d", cents / 100, cents % 100);
    return text;
}

// "GET_X" and "SET_X" keep the field "X".
std::string FieldName(const std::string& entry)
{
    // sizeof counts the terminating zero, hence the - 1. "QEV_EPS_SET_PurchaseAmount" gives
    // "PurchaseAmount"; a name with neither GET_ nor SET_ gives an empty text, which KeepField
    // takes as nothing to keep.
    const std::string name = entry.substr(sizeof("QEV_EPS_") - 1);
    if (name.rfind("GET_", 0) == 0 || name.rfind("SET_", 0) == 0) {
        return name.substr(4);
    }
    return std::string();
}

}  // namespace

// The folder must end in a slash, because file names are appended to it as they are.
CSimEngine::CSimEngine(const std::string& engineFolder)
    : m_folder(engineFolder), m_version(QEV_EPS_SIM_VERSION), m_controlFile(engineFolder + "sim-control.txt")
{
    // The version of this very file, so a copy given another version reports that one: read through
    // volatile so the compiler cannot answer with the text it compiled in.
    const volatile char* embedded = g_valkoFileVersion.value;
    std::string version;
    // The array size bounds the loop, so a version filling the array without a terminating zero is
    // read correctly.
    for (size_t i = 0; i < sizeof(g_valkoFileVersion.value) && embedded[i] != '\0'; ++i) {
        version += embedded[i];
    }
    if (!version.empty()) {
        m_version = version;
    }
    LoadState();
}

// Reads what SaveState writes, such as "sale = 000012 1500". A missing file leaves the members as
// they were, and lines that do not parse are skipped.
void CSimEngine::LoadState()
{
    std::ifstream file(m_folder + "sim-state.txt");
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string key, equals, sequence;
        int64_t value = 0;
        // The parts are split at white space, so "next_sequence=5" is a single word and is
        // skipped.
        if (!(fields >> key >> equals) || equals != "=") {
            continue;
        }
        if (key == "sale" && fields >> sequence >> value && value > 0) {
            KeepSale(sequence, static_cast<int32_t>(value));
        } else if (key == "voided" && fields >> sequence) {
            // Voids count only for sales already loaded, so the sale lines must come before them
            // in the file.
            if (m_sales.count(sequence) != 0) {
                m_voided.insert(sequence);
            }
        } else if (!(fields >> value)) {
            // The conditions above stop at the key for other lines, so their number is still
            // unread here.
            continue;
        } else if (key == "next_sequence" && value > 0 && value < 1000000000) {
            // The upper limit keeps the number within int, with room left for counting on.
            m_nextSequence = static_cast<int>(value);
        } else if (key == "gift_spent" && value >= 0) {
            m_giftSpent = value;
        }
    }
}

void CSimEngine::SaveState() const
{
    std::ostringstream text;
    text << "next_sequence = " << m_nextSequence << "\ngift_spent = " << m_giftSpent << "\n";
    // The host remembers its sales, so that a void after a restart of the terminal still finds its sale.
    for (const std::string& sequence : m_saleOrder) {
        // Written oldest first: LoadState passes them to KeepSale in this order, which restores
        // the order in which old sales are dropped. at() relies on each number in m_saleOrder
        // having its amount in m_sales.
        text << "sale = " << sequence << " " << m_sales.at(sequence) << "\n";
    }
    for (const std::string& sequence : m_voided) {
        text << "voided = " << sequence << "\n";
    }
    // Whole, but not synced: it survives a kill of the program, which is what the simulated host stands in for.
    WriteFileReplacing(m_folder + "sim-state.txt", text.str(), false);
}

// Keeps m_sales, m_saleOrder and m_voided in step; a change to one of them has to keep the other
// two matching.
void CSimEngine::KeepSale(const std::string& sequence, int32_t cents)
{
    // A sequence number handed out again after wrapping round is a new sale.
    if (m_sales.count(sequence) != 0) {
        // The old place in the order must go too, or the number would be listed twice and the new
        // sale dropped when the old place reached the front.
        m_saleOrder.erase(std::find(m_saleOrder.begin(), m_saleOrder.end(), sequence));
        m_voided.erase(sequence);
    }
    m_sales[sequence] = cents;
    m_saleOrder.push_back(sequence);
    // The oldest sale goes first, and a later void of it is declined as unknown. The number is
    // popped last because both erase calls still read it from the front.
    while (m_saleOrder.size() > kKeptSales) {
        m_sales.erase(m_saleOrder.front());
        m_voided.erase(m_saleOrder.front());
        m_saleOrder.pop_front();
    }
}

// One spent total is shared by all gift cards, whatever their number. With 5000 in the control
// file and 1200 spent, 3800 is left; a file balance below the spent total gives 0, not a negative
// amount.
int32_t CSimEngine::GiftBalance() const
{
    return static_cast<int32_t>(std::max<int64_t>(0, m_control.giftBalance - m_giftSpent));
}

// Entries not listed here go to KeepField. A new name mapped to Answer also needs a row in one of
// Answer's two tables, or it is treated as a receipt line request.
const std::map<std::string, CSimEngine::Handler>& CSimEngine::Handlers()
{
    static const std::map<std::string, Handler> handlers = {
        { "QEV_EPS_CheckerSignOnEx", &CSimEngine::SignOn },
        { "QEV_EPS_InitDLL", &CSimEngine::SignOn },
        { "QEV_EPS_CheckerSignOff", &CSimEngine::SignOff },
        { "QEV_EPS_GET_ConfigureReady", &CSimEngine::ConfigureReady },
        { "QEV_EPS_GET_SCATReady", &CSimEngine::ScatReady },
        { "QEV_EPS_BeginOrder", &CSimEngine::BeginOrder },
        { "QEV_EPS_GET_SCATStatus", &CSimEngine::ScatStatus },
        { "QEV_EPS_ValidateData", &CSimEngine::ValidateData },
        { "QEV_EPS_SendTransaction", &CSimEngine::SendTransaction },
        { "QEV_EPS_GET_HOSTStatus", &CSimEngine::HostStatus },
        { "QEV_EPS_EndOrder", &CSimEngine::EndOrder },
        { "QEV_EPS_Reset", &CSimEngine::Reset },
        { "QEV_EPS_GET_TransactionTimeout", &CSimEngine::TransactionTimeout },
        { "QEV_EPS_GET_EPSVersionNo", &CSimEngine::VersionNo },
        { "QEV_EPS_SM", &CSimEngine::Log },
        { "QEV_EPS_GET_ResponseCode", &CSimEngine::Answer },
        { "QEV_EPS_GET_HostResponseCode", &CSimEngine::Answer },
        { "QEV_EPS_GET_HostDeclineMessage", &CSimEngine::Answer },
        { "QEV_EPS_GET_ApprovedAmount", &CSimEngine::Answer },
        { "QEV_EPS_GET_AuthorizationNumber", &CSimEngine::Answer },
        { "QEV_EPS_GET_QEVSequenceNumber", &CSimEngine::Answer },
        { "QEV_EPS_GET_ReceiptRequired", &CSimEngine::Answer },
        { "QEV_EPS_GET_ReceiptCustomerLinesCount", &CSimEngine::Answer },
        { "QEV_EPS_GET_ReceiptCustomerLine", &CSimEngine::Answer },
        { "QEV_EPS_GET_ReceiptDrawerLinesCount", &CSimEngine::Answer },
        { "QEV_EPS_GET_ReceiptDrawerLine", &CSimEngine::Answer },
        { "QEV_EPS_GET_AccountBalanceAvailable", &CSimEngine::Answer },
        { "QEV_EPS_GET_AccountBalance", &CSimEngine::Answer },
        { "QEV_EPS_GET_PersonalAccountNumberMasked", &CSimEngine::Answer },
        { "QEV_EPS_GET_DorrikCardType", &CSimEngine::Answer },
        { "QEV_EPS_GET_ExpirationDateMasked", &CSimEngine::Answer },
        { "QEV_EPS_GET_Track1DataMasked", &CSimEngine::Answer },
        { "QEV_EPS_GET_Track2DataMasked", &CSimEngine::Answer },
        { "QEV_EPS_GET_CustomerName", &CSimEngine::Answer },
    };
    return handlers;
}

int32_t CSimEngine::Call(const std::string& entry, const CSimArgs& args)
{
    // Copied once per call, so a handler works with one set of settings from start to end.
    m_control = m_controlFile.Current();
    // Thrown before any handler runs, so the failing call leaves the order and the stored fields
    // as they were.
    if (m_control.failEntry == entry) {
        throw std::runtime_error("simulated failure in " + entry);
    }
    const auto found = Handlers().find(entry);
    if (found != Handlers().end()) {
        return (this->*found->second)(entry, args);
    }
    return KeepField(entry, args);
}

int32_t CSimEngine::SignOn(const std::string&, const CSimArgs&)
{
    m_signedOn = true;
    // The sign-on and ready delays both count from this moment, so signing on again restarts them.
    m_signOnAt = Clock::now();
    ClearTransaction();
    m_orderOpen = false;
    return 1;
}

int32_t CSimEngine::SignOff(const std::string&, const CSimArgs&)
{
    m_signedOn = false;
    m_orderOpen = false;
    ClearTransaction();
    return 1;
}

int32_t CSimEngine::ConfigureReady(const std::string&, const CSimArgs& args)
{
    int32_t status = 0;
    // A waiting update goes before everything else and is reported even without a sign-on.
    // Otherwise the status stays 0 until the sign-on delay has passed.
    if (m_control.updateCheck && UpdateWaiting()) {
        status = 4;
    } else if (m_signedOn && Clock::now() >= m_signOnAt + std::chrono::milliseconds(m_control.signOnDelayMs)) {
        status = m_control.configureStatus;
    }
    args.StoreInt(0, status);
    return 1;
}

int32_t CSimEngine::ScatReady(const std::string&, const CSimArgs& args)
{
    args.StoreInt(0, Ready() ? 1 : 0);
    return 1;
}

int32_t CSimEngine::BeginOrder(const std::string&, const CSimArgs&)
{
    // Clears the amount, type and card fields of the previous transaction, so the caller has to
    // set those of the new one after this call.
    ClearTransaction();
    m_orderOpen = true;
    m_orderAt = Clock::now();
    return 1;
}

int32_t CSimEngine::ScatStatus(const std::string&, const CSimArgs& args)
{
    const int status = SwipeStatus();
    if (status == kScatCardData) {
        // The card counts as read only once the caller has polled this status. It stays read until
        // ClearTransaction, even if later polls report something else.
        m_cardRead = true;
    }
    args.StoreInt(0, status);
    return 1;
}

int32_t CSimEngine::ValidateData(const std::string&, const CSimArgs& args)
{
    // A "bad" swipe still reports card data in SwipeStatus; it is here that it shows up as
    // incomplete.
    const bool complete = m_cardRead && m_control.swipe != "bad";
    args.StoreInt(0, complete ? 1 : 0);
    // Missing-field bits as 32 hexadecimal digits: bit 1 is the card data.
    args.StoreText(1, complete ? std::string(32, '0') : std::string(31, '0') + "2");
    return 1;
}

int32_t CSimEngine::SendTransaction(const std::string&, const CSimArgs&)
{
    // Fixes the amounts, codes and due time in one go, so a later change of the control file does
    // not alter them. Sending again decides anew under the next sequence number.
    m_outcome = Decide();
    return 1;
}

int32_t CSimEngine::HostStatus(const std::string&, const CSimArgs& args)
{
    args.StoreInt(0, Answered() ? 1 : 0);
    return 1;
}

int32_t CSimEngine::EndOrder(const std::string&, const CSimArgs&)
{
    // The outcome is kept, so answers and receipts can still be read until the next order, a
    // reset, a sign-on or a sign-off.
    m_orderOpen = false;
    return 1;
}

int32_t CSimEngine::Reset(const std::string&, const CSimArgs&)
{
    m_orderOpen = false;
    ClearTransaction();
    return 1;
}

int32_t CSimEngine::TransactionTimeout(const std::string&, const CSimArgs& args)
{
    // The argument is the address of the caller's integer.
    if (auto* seconds = reinterpret_cast<int32_t*>(args.Value(0))) {
        *seconds = m_control.transactionTimeoutSeconds;
    }
    return 1;
}

int32_t CSimEngine::VersionNo(const std::string&, const CSimArgs& args)
{
    args.StoreText(0, m_version);
    return 1;
}

int32_t CSimEngine::Log(const std::string&, const CSimArgs& args)
{
    AppendLog(args.Bytes(0));
    return 1;
}

// Looks the entry up among the texts, then the numbers; what is left are the two receipt line
// entries. Until the host has answered, its results read as empty or 0. The sequence number is
// readable as soon as the transaction is sent, so a caller can name a sale whose answer is still
// outstanding.
int32_t CSimEngine::Answer(const std::string& entry, const CSimArgs& args)
{
    const bool answered = Answered();
    const Outcome& o = m_outcome;
    const Card card = CurrentCard();
    // Built from the masked number, for example "%B411111******1111^TEST/VALKO^2812?". Without a
    // card the track is empty.
    const std::string track1 = card.present ? "%B" + Masked(card.number) + "^" + card.name + "^" + card.expiry + "?" : "";
    const std::string track2 = card.present ? ";" + Masked(card.number) + "=" + card.expiry + "?" : "";
    const std::map<std::string, std::string> texts = {
        { "QEV_EPS_GET_ResponseCode", answered ? o.responseCode : "" },
        { "QEV_EPS_GET_HostResponseCode", answered ? o.hostResponseCode : "" },
        { "QEV_EPS_GET_HostDeclineMessage", answered ? o.declineMessage : "" },
        { "QEV_EPS_GET_AuthorizationNumber", answered ? o.authorization : "" },
        { "QEV_EPS_GET_QEVSequenceNumber", o.sent ? o.sequence : "" },
        { "QEV_EPS_GET_PersonalAccountNumberMasked", card.present ? Masked(card.number) : "" },
        { "QEV_EPS_GET_DorrikCardType", card.present ? card.type : "" },
        { "QEV_EPS_GET_ExpirationDateMasked", card.present ? card.expiry : "" },
        { "QEV_EPS_GET_Track1DataMasked", track1 },
        { "QEV_EPS_GET_Track2DataMasked", track2 },
        { "QEV_EPS_GET_CustomerName", card.present ? card.name : "" },
    };
    const std::map<std::string, int32_t> numbers = {
        { "QEV_EPS_GET_ApprovedAmount", answered ? o.approved : 0 },
        { "QEV_EPS_GET_ReceiptRequired", answered ? 1 : 0 },
        { "QEV_EPS_GET_ReceiptCustomerLinesCount", answered ? ReceiptLineCount(o.customerReceipt) : 0 },
        { "QEV_EPS_GET_ReceiptDrawerLinesCount", answered ? ReceiptLineCount(o.drawerReceipt) : 0 },
        { "QEV_EPS_GET_AccountBalanceAvailable", answered && o.balanceAvailable ? 1 : 0 },
        { "QEV_EPS_GET_AccountBalance", answered && o.balanceAvailable ? o.balance : 0 },
    };
    if (const auto text = texts.find(entry); text != texts.end()) {
        args.StoreText(0, text->second);
    } else if (const auto number = numbers.find(entry); number != numbers.end()) {
        args.StoreInt(0, number->second);
    } else {
        // Receipt lines, numbered from 1.
        const auto& lines = entry == "QEV_EPS_GET_ReceiptCustomerLine" ? o.customerReceipt : o.drawerReceipt;
        const int32_t line = args.Int(0);
        args.StoreText(1, answered && line >= 1 && line <= static_cast<int32_t>(lines.size()) ? lines[line - 1] : "");
    }
    return 1;
}

// A setter stores its arguments under the field's name and a getter reads them back by the same
// name, so values such as PurchaseAmount reach Decide this way. A field that was not set reads as
// empty or 0.
int32_t CSimEngine::KeepField(const std::string& entry, const CSimArgs& args)
{
    const std::string field = FieldName(entry);
    if (field.empty()) {
        return 1;
    }
    // A leading integer before a text numbers the field's lines ("SET_ReceiptHeaderLine" (3, text)).
    std::string key = field;
    int first = 0;
    if (args.Count() >= 2 && args.Kind(0) == 'I' && (args.Kind(1) == 'T' || args.Kind(1) == 'O')) {
        key += "[" + std::to_string(args.Int(0)) + "]";
        first = 1;
    }
    const bool setter = entry.find("_SET_") != std::string::npos;
    for (int i = first; i < args.Count(); ++i) {
        // The first value has the plain key, later ones add their argument index: a second
        // argument of field "X" is "X#1".
        const std::string name = i == first ? key : key + "#" + std::to_string(i);
        switch (args.Kind(i)) {
        case 'T':
        case 'L':
            if (setter) m_texts[name] = args.Bytes(i);
            break;
        case 'I':
            if (setter) m_ints[name] = args.Int(i);
            break;
        case 'O':
            // Texts are stored with their full bytes and cut at the first zero only here, on the
            // way out.
            args.StoreText(i, UpToZero(FieldText(name)));
            break;
        case '*':
            args.StoreInt(i, FieldInt(name));
            break;
        default:
            break;
        }
    }
    return 1;
}

void CSimEngine::AppendLog(const std::string& line)
{
    // Opened anew for each line, so the line is written out when the stream closes at the end of
    // the call.
    std::ofstream log(m_folder + "QEV_EPS.log", std::ios::app);
    log << line << '\n';
}

bool CSimEngine::Configured() const
{
    // ConfigureReady may report other values from the control file, but with them the terminal
    // does not become ready.
    return m_signedOn && (m_control.configureStatus == 1 || m_control.configureStatus == 2);
}

bool CSimEngine::Ready() const
{
    // The two delays add up: 1000 ms for the sign-on and 500 ms for ready make the terminal ready
    // 1500 ms after the sign-on.
    const auto readyAt = m_signOnAt + std::chrono::milliseconds(m_control.signOnDelayMs + m_control.readyDelayMs);
    return Configured() && Clock::now() >= readyAt;
}

bool CSimEngine::Answered() const
{
    // An outcome with answers false stays unanswered however long the caller polls.
    return m_outcome.sent && m_outcome.answers && Clock::now() >= m_outcome.answerAt;
}

bool CSimEngine::UpdateWaiting() const
{
    const std::string update = m_folder + "QEV_EPS.UPD";
    std::error_code ignored;
    // Any differing version counts, an older one too; an update file of the running version does
    // not. An error while looking for the file counts as no update.
    return std::filesystem::exists(update, ignored) && ReadFileVersion(update) != m_version;
}

// The checks run in order of precedence: no open order, a terminal not ready or a swipe delay
// still running give nothing, then the amount decides in "auto", then the swipe setting.
int CSimEngine::SwipeStatus() const
{
    if (!m_orderOpen || !Ready() || Clock::now() < m_orderAt + std::chrono::milliseconds(m_control.swipeDelayMs)) {
        return kScatNothing;
    }
    if (m_control.result == "auto") {
        // The last two digits choose the case: 1004 reports an error and 1005 a cancelled swipe.
        const int32_t cents = FieldInt("PurchaseAmount") % 100;
        if (cents == 4) {
            return kScatError;
        }
        if (cents == 5) {
            return kScatCancelled;
        }
    }
    if (m_control.swipe == "cancel") {
        return kScatCancelled;
    }
    if (m_control.swipe == "error") {
        return kScatError;
    }
    // A card taken back after a decline or a partial approval stays away until the control file is
    // read as changed, which raises the generation.
    if (m_control.swipe == "none" || m_cardTakenBackAt == m_controlFile.Generation()) {
        return kScatNothing;
    }
    return kScatCardData;
}

CSimEngine::Card CSimEngine::CurrentCard() const
{
    Card card;
    const std::string typed = Trimmed(UpToZero(FieldText("PersonalAccountNumber")));
    // A typed number takes precedence over a swiped card and is treated as a gift card, without
    // name or expiry. It needs both the flag and a number that is not blank.
    if (FieldInt("ManualEntryTrack2Flag") == 1 && !typed.empty()) {
        card.present = true;
        card.number = typed;
        card.type = "GC";
        card.gift = true;
        return card;
    }
    if (!m_cardRead) {
        return card;
    }
    card.present = true;
    // Read from the current settings at each call, so a changed control file changes the card even
    // after the swipe.
    card.number = m_control.cardNumber;
    card.name = m_control.cardName;
    card.expiry = m_control.cardExpiry;
    card.gift = m_control.card == "gift";
    card.type = card.gift ? "GC" : "VI";
    return card;
}

// Drops what belongs to one transaction; other fields, such as receipt header lines, stay. A
// TransactionType left over from a void would otherwise turn the next sale into a void.
// m_cardTakenBackAt is kept on purpose of the swipe check, so a declined card stays away in the
// next order too.
void CSimEngine::ClearTransaction()
{
    m_cardRead = false;
    m_outcome = Outcome{};
    for (const char* field : { "PurchaseAmount", "TransactionType", "ManualEntryTrack2Flag", "AmountChangeAllowed" }) {
        m_ints.erase(field);
    }
    for (const char* field : { "PersonalAccountNumber", "QEVSequenceNumber", "PostTransactionNumber", "TenderTypePOS" }) {
        m_texts.erase(field);
    }
}

// Settles the transaction in one pass: number, due time, verdict, amounts, stored sale, then
// receipts. The due time only controls when the answer becomes visible; the sale is recorded here
// already, so a void sent before the sale's answer is due still finds it.
CSimEngine::Outcome CSimEngine::Decide()
{
    Outcome o;
    o.sent = true;
    char sequence[16];
    // The remainder keeps the number at six digits: 1000005 gives "000005". KeepSale handles a
    // number that comes round again.
    std::snprintf(sequence, sizeof sequence, "%06d", m_nextSequence++ % 1000000);
    // The state is saved once, before Decide returns and anyone can read the number: a restart never hands it
    // out again.
    o.sequence = sequence;
    // "000123" gives "A00123".
    o.authorization = "A" + o.sequence.substr(1);

    // A type that was not set means a purchase; FieldInt alone would return 0, which matches none
    // of the types.
    const int32_t type = m_ints.count("TransactionType") ? FieldInt("TransactionType") : kTransactionPurchase;
    // Sales may have a delay of their own: a sale the host answers late while its void is answered in time.
    const int delayMs = type == kTransactionPurchase && m_control.saleHostDelayMs >= 0 ? m_control.saleHostDelayMs
                                                                                       : m_control.hostDelayMs;
    o.answerAt = Clock::now() + std::chrono::milliseconds(delayMs);
    const int32_t amount = FieldInt("PurchaseAmount");
    const Card card = CurrentCard();
    std::string verdict = "approve";
    int32_t approved = amount;
    if (type == kTransactionVoid) {
        const std::string original = Trimmed(UpToZero(FieldText("QEVSequenceNumber")));
        // The lookup compares texts, so the number must be given with its leading zeros, as it was
        // handed out.
        const auto sale = m_sales.find(original);
        if (m_control.voidResult == "decline") {
            verdict = "decline";
        } else if (sale != m_sales.end()) {
            // A repeated void of a sale answers as the first did: a terminal that lost the first answer asks
            // again, and the sale stays voided once.
            approved = sale->second;
            m_voided.insert(original);
        } else {
            verdict = "decline";
        }
    } else if (type == kTransactionBalanceInquiry) {
        // The verdict remains "approve", so an inquiry is answered as approved with an amount of
        // 0.
        approved = 0;
    } else if (card.gift) {
        // The balance alone decides for gift cards; the result setting is not consulted. With 3000
        // left, a sale of 5000 is approved in part for 3000, and with nothing left it is declined.
        approved = std::min(amount, GiftBalance());
        verdict = approved <= 0 ? "decline" : approved < amount ? "partial" : "approve";
    } else {
        verdict = m_control.result;
        if (verdict == "auto") {
            // An amount of 1001 is declined, 1002 approved in part, 1003 left unanswered and 1000
            // approved.
            const int32_t cents = amount % 100;
            verdict = cents == 1 ? "decline" : cents == 2 ? "partial" : cents == 3 ? "error" : "approve";
        }
        if (verdict == "partial") {
            // Whole cents, rounded down: 1002 gives 501 and 1001 gives 500.
            approved = amount / 2;
        } else if (verdict == "over") {
            // A host that takes more than it was asked for: an approval the terminal's caller must not book as asked.
            approved = amount + kOverApprovalCents;
            // Only the amount differs, so the response codes are those of a full approval.
            verdict = "approve";
        }
    }

    if (verdict == "error") {
        o.answers = false;  // the host never answers: the caller's time-out ends the sale
        // The number is used up and must be saved although no sale is kept; a later void naming it
        // is therefore declined.
        SaveState();
        return o;
    }
    if (type == kTransactionPurchase && m_cardRead && (verdict == "decline" || verdict == "partial")) {
        // A card that paid nothing more, or all it could, is not swiped again by itself: the customer takes it back
        // and gives another (a new control file) when the stall asks for the rest.
        m_cardTakenBackAt = m_controlFile.Generation();
    }
    if (verdict == "decline") {
        o.responseCode = "DN";
        o.hostResponseCode = "05";
        o.declineMessage = "DECLINED";
        o.approved = 0;
    } else {
        o.responseCode = verdict == "partial" ? "AP" : "AA";
        o.hostResponseCode = verdict == "partial" ? "10" : "00";
        o.approved = approved;
    }
    if (card.gift) {
        o.balanceAvailable = true;
        // Computed before m_giftSpent grows, or a purchase would be subtracted twice: 5000 less
        // 1200 reports 3800.
        o.balance = GiftBalance() - o.approved;
        if (type == kTransactionPurchase && o.approved > 0) {
            m_giftSpent += o.approved;
        }
    }
    if (type == kTransactionPurchase && o.approved > 0) {
        // Stores the approved amount, not the one asked for, so voiding a partial sale answers
        // with the part that was paid.
        KeepSale(o.sequence, o.approved);
    }
    SaveState();
    // Made last, because the receipts print the final amount, response code and numbers.
    o.customerReceipt = Receipt(o, "CUSTOMER COPY");
    o.drawerReceipt = Receipt(o, "MERCHANT COPY");
    return o;
}

int32_t CSimEngine::ReceiptLineCount(const std::vector<std::string>& receipt) const
{
    // The setting replaces the count of both copies alike; the stored lines do not change.
    return m_control.receiptLines > 0 ? m_control.receiptLines : static_cast<int32_t>(receipt.size());
}

std::vector<std::string> CSimEngine::Receipt(const Outcome& o, const char* copy) const
{
    // Type and card come from the current fields, not from the outcome, so the receipts have to be
    // made before ClearTransaction erases them.
    const int32_t type = FieldInt("TransactionType");
    const Card card = CurrentCard();
    return {
        "VALKO DRIVE-IN",
        type == kTransactionVoid ? "VOID" : type == kTransactionBalanceInquiry ? "BALANCE INQUIRY" : "SALE",
        "CARD " + (card.present ? Masked(card.number) : std::string("ON FILE")),
        "AMOUNT " + Dollars(o.approved),
        o.responseCode[0] == 'A' ? "APPROVED " + o.authorization : "DECLINED",
        "SEQ " + o.sequence,
        copy,
    };
}

std::string CSimEngine::FieldText(const std::string& field) const
{
    const auto found = m_texts.find(field);
    return found == m_texts.end() ? std::string() : found->second;
}

// A missing field and a stored 0 look the same here; where the difference matters, ask m_ints
// itself, as Decide does for the type.
int32_t CSimEngine::FieldInt(const std::string& field) const
{
    const auto found = m_ints.find(field);
    return found == m_ints.end() ? 0 : found->second;
}
