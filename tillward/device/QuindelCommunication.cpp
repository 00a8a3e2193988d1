/*
 * Wraps the payment library's exports in typed operations. LoadDll binds each export by name into
 * a table, and an operation then reaches its entry through Bound inside Guarded, which takes the
 * call lock, does nothing without a library and catches what the call raises. Text passes through
 * InputField and OutputField, which match the library's fixed-size fields, and ReadText, ReadInt
 * and SetText cover the exports with one argument. LoadDll must have succeeded before an operation
 * has any effect; until then the result variables keep their starting values, which are the
 * neutral answers. The table and the module handle are the shared state, and both are touched only
 * under the lock.
 */
#include "tillward/device/QuindelCommunication.h"

#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "qev_pos/QEV_POS_Api.h"
#include "utilities/FileSystem.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cstring>
#include <exception>
#include <vector>

namespace {

constexpr const char* kQuindelCommunicationCategory = "QuindelCommunication";

// Field sizes of the library's texts, terminating zero byte included.
constexpr size_t kCashierField = 10;
// The sizes count the zero byte, so a lane keeps at most four characters: "12345" would reach the
// library as "1234".
constexpr size_t kLaneField = 5;
constexpr size_t kPostVersionField = 46;
constexpr size_t kTicketField = 31;
constexpr size_t kTenderMaskField = 33;
constexpr size_t kBitsField = 33;
constexpr size_t kSequenceField = 7;
constexpr size_t kResponseCodeField = 5;
constexpr size_t kHostResponseCodeField = 7;
constexpr size_t kReceiptLineField = 41;
constexpr size_t kCardTypeField = 19;
constexpr size_t kAuthorizationField = 9;
constexpr size_t kMaskedCardNumberField = 23;
constexpr size_t kCustomerNameField = 41;
constexpr size_t kCardNumberField = 23;
constexpr size_t kExpirationField = 5;
constexpr size_t kTrack1Field = 81;
constexpr size_t kTrack2Field = 41;
constexpr size_t kManagerIdField = 10;

// Each mask is 32 characters, which together with the zero byte exactly fills kTenderMaskField; a
// longer one would be cut by InputField.
constexpr const char* kTenderDefault = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
constexpr const char* kTenderGift = "00080000000000000000000000000000";
constexpr const char* kTenderCredit = "40000000000000000000000000000000";

constexpr int32_t kTransactionPurchase = 1;
constexpr int32_t kTransactionBalanceInquiry = 4;
constexpr int32_t kTransactionVoid = 8;

constexpr const char* kCashier = "1";
constexpr const char* kPostVersion = "1.1";
// The field read from the library is wider than this; GetCardType keeps only this many leading
// characters of it.
constexpr size_t kCardTypeLength = 2;

// A text input as the library reads it: the whole field, the text cut so that a zero byte always ends it.
class InputField {
public:
    // The buffer starts as all zeros and at most size - 1 characters are copied, so the last byte
    // stays zero. With size 5, "12" becomes two characters and three zero bytes. The size must be
    // at least 1, since size - 1 is unsigned and would wrap round at 0.
    InputField(const std::string& text, size_t size)
        : m_bytes(size, '\0')
    {
        std::memcpy(m_bytes.data(), text.data(), std::min(text.size(), size - 1));
    }
    // The pointer is valid only as long as this object lives, so the callers keep the field in a
    // local variable until the library call has returned.
    const char* Data() const { return m_bytes.data(); }

private:
    std::vector<char> m_bytes;
};

// A text output: the library may fill the whole field without a zero byte, so one more is kept after it.
class OutputField {
public:
    explicit OutputField(size_t size)
        : m_size(size), m_bytes(size + 1, '\0')
    {
    }
    char* Data() { return m_bytes.data(); }
    // The search for the zero byte stops at m_size: a field of 5 that the library fills completely
    // gives five characters, and one starting with a zero byte gives an empty string.
    std::string Text() const { return std::string(m_bytes.data(), strnlen(m_bytes.data(), m_size)); }

private:
    size_t m_size;
    std::vector<char> m_bytes;
};

}  // namespace

// The two parts are joined as they are, with no separator added between folder and file name.
// Nothing is loaded yet; that waits for LoadDll.
CQuindelCommunication::CQuindelCommunication()
    : CQuindelCommunication(GetModuleDirectory() + kLibraryFileName)
{
}

CQuindelCommunication::CQuindelCommunication(std::string libraryPath)
    : m_libraryPath(std::move(libraryPath))
{
}

CQuindelCommunication::~CQuindelCommunication()
{
    // Virtual calls made in a destructor reach this class's own versions, whatever a derived class
    // overrides. The check avoids the warning that UnloadDll logs when nothing is loaded. Nothing
    // here signs off, so the owner has to do that beforehand.
    if (IsDllLoaded()) {
        UnloadDll();
    }
}

// ---- Loading -----------------------------------------------------------------------------------------------

void CQuindelCommunication::LoadDll()
{
    // Held for the whole load, so an operation on another thread waits and then finds either a
    // complete table or no library.
    CMutexLock lock(m_callLock);
    if (m_module) {
        LOG_WARNING(kQuindelCommunicationCategory, "DLL Already Loaded");
        return;
    }
    LOG_TRACE(kQuindelCommunicationCategory, "Loading QEV_POS.DLL");
    std::string error;
    void* module = LoadLibraryFile(m_libraryPath, &error);
    LOG_INFO(kQuindelCommunicationCategory, "Finished loading QEV_POS.DLL");
    if (!module) {
        LOG_ERROR(kQuindelCommunicationCategory, "DLL failed to load");
        LOG_ERROR(kQuindelCommunicationCategory, "%s", error.c_str());
    }
    bool complete = true;
    for (size_t i = 0; i < kExportCount; ++i) {
        // The index is both the position in the name list and the value of the Export enumerator
        // that Bound looks up, so the two must stay in the same order.
        m_exports[i] = FindLibraryEntry(module, kQuindelExportNames[i]);
        if (module && !m_exports[i]) {
            LOG_ERROR(kQuindelCommunicationCategory, "Export %s missing from %s", kQuindelExportNames[i],
                      m_libraryPath.c_str());
            complete = false;
        }
    }
    if (module && !complete) {
        // Calling an export that is not there is not defined: a library lacking any is not used at all.
        LOG_ERROR(kQuindelCommunicationCategory, "DLL failed to load");
        // The table is emptied before the library goes, so that no entry is left pointing into
        // unloaded code.
        ClearExports();
        UnloadLibraryFile(module, m_libraryPath, &error);
        module = nullptr;
    }
    LOG_TRACE(kQuindelCommunicationCategory, "DLL Loaded");
    // A non-null handle therefore means that every export was found, which is why the operations
    // test only m_module and never a single entry.
    m_module = module;
}

void CQuindelCommunication::UnloadDll()
{
    CMutexLock lock(m_callLock);
    if (!m_module) {
        LOG_WARNING(kQuindelCommunicationCategory, "DLL Already Unloaded");
        return;
    }
    ClearExports();
    std::string error;
    // A failed unload is only logged. The handle is dropped all the same, so the object counts as
    // unloaded and LoadDll can be called again.
    if (!UnloadLibraryFile(m_module, m_libraryPath, &error)) {
        LOG_WARNING(kQuindelCommunicationCategory, "%s", error.c_str());
    }
    m_module = nullptr;
}

bool CQuindelCommunication::IsDllLoaded() const
{
    // The answer holds only for the moment of the call, as another thread may load or unload right
    // after. Operations need no such check first, because Guarded tests the handle under the same
    // lock as the call.
    CMutexLock lock(m_callLock);
    return m_module != nullptr;
}

// The caller must hold m_callLock, as LoadDll and UnloadDll do.
void CQuindelCommunication::ClearExports()
{
    m_exports.fill(nullptr);
}

// ---- Calling -----------------------------------------------------------------------------------------------

template <typename Function>
Function CQuindelCommunication::Bound(Export which) const
{
    // The cast is unchecked: Function must match the export's real signature, or the call is
    // undefined. Use it only inside the calls given to Guarded, where the lock is held and the
    // handle is known to be set.
    return reinterpret_cast<Function>(m_exports[static_cast<size_t>(which)]);
}

// All library calls in one lambda run under a single hold of the lock, so no other thread's
// operation can come between them. When one raises, the rest of the lambda is skipped and whatever
// it had already stored stays. Callers thus set their result variables to the neutral answer
// beforehand.
template <typename Calls>
void CQuindelCommunication::Guarded(const char* failureText, Calls calls)
{
    CMutexLock lock(m_callLock);
    if (!m_module) {
        return;
    }
    // A failure must not leave the calling thread: it is logged and the neutral answer stands.
    try {
        calls();
    } catch (const std::exception& failure) {
        LOG_ERROR(kQuindelCommunicationCategory, "%s", failureText);
        LOG_DEBUG(kQuindelCommunicationCategory, "%s", failure.what());
    } catch (...) {
        LOG_ERROR(kQuindelCommunicationCategory, "%s", failureText);
    }
}

// The library is not told the size of the buffer, so fieldSize must be the size that this export
// writes. The export's own return value is dropped; after a failure the text is normally empty,
// because the field starts zeroed.
std::string CQuindelCommunication::ReadText(Export which, size_t fieldSize, const char* failureText)
{
    OutputField field(fieldSize);
    Guarded(failureText, [&] { Bound<int32_t (*)(char*)>(which)(field.Data()); });
    return field.Text();
}

// A 0 can be the library's value, a failed call or an absent library; the caller cannot tell them
// apart.
int CQuindelCommunication::ReadInt(Export which, const char* failureText)
{
    int32_t value = 0;
    Guarded(failureText, [&] { Bound<int32_t (*)(int32_t*)>(which)(&value); });
    return value;
}

// Text longer than fieldSize - 1 is cut without notice. The result is the library's own code, or 0
// when the call did not run or raised.
int32_t CQuindelCommunication::SetText(Export which, size_t fieldSize, const std::string& text,
                                       const char* failureText)
{
    const InputField field(text, fieldSize);
    int32_t result = 0;
    Guarded(failureText, [&] { result = Bound<int32_t (*)(const char*)>(which)(field.Data()); });
    return result;
}

void CQuindelCommunication::SetTender(const char* mask, const char* failureText)
{
    SetText(Export::SET_TenderTypePOS, kTenderMaskField, mask, failureText);
}

void CQuindelCommunication::SetTransactionType(int32_t type, const char* failureText)
{
    Guarded(failureText, [&] { Bound<PFN_QEV_POS_SET_TransactionType>(Export::SET_TransactionType)(type); });
}

// The three exports are asked in turn under one hold of the lock: whether a receipt is wanted, how
// many lines it has, then each line. Lines "A" and "B" give "A^B^", and a blank line still adds
// its "^". If reading the third line raises, the first two are returned.
std::string CQuindelCommunication::ReadReceiptLines(Export required, Export count, Export line)
{
    std::string receipt;
    Guarded("Exception caught in reading the receipt", [&] {
        int32_t wanted = 0;
        Bound<int32_t (*)(int32_t*)>(required)(&wanted);
        if (wanted == 0) {
            // This leaves only the lambda; the function then returns the still empty receipt.
            return;
        }
        int32_t lines = 0;
        Bound<int32_t (*)(int32_t*)>(count)(&lines);
        // Only the upper end needs limiting, because a zero or negative count makes the loop below
        // run no times.
        if (lines > kMaxReceiptLines) {
            LOG_WARNING(kQuindelCommunicationCategory,
                        "Receipt line count %d exceeds %d; only the first %d lines are read", lines, kMaxReceiptLines,
                        kMaxReceiptLines);
            lines = kMaxReceiptLines;
        }
        // The library numbers receipt lines from 1, hence the inclusive upper bound.
        for (int32_t i = 1; i <= lines; ++i) {
            OutputField field(kReceiptLineField);
            Bound<int32_t (*)(int32_t, char*)>(line)(i, field.Data());
            receipt += field.Text() + "^";
        }
    });
    return receipt;
}

// ---- Operations --------------------------------------------------------------------------------------------

void CQuindelCommunication::SignOn(const std::string& lane)
{
    const InputField cashier(kCashier, kCashierField);
    const InputField laneField(lane, kLaneField);
    const InputField version(kPostVersion, kPostVersionField);
    // The lock is held through the whole blocking sign-on, so any other operation, IsDllLoaded
    // included, waits until it ends. If the sign-on raises, the version is not set.
    Guarded("Exception caught when connecting", [&] {
        Bound<PFN_QEV_POS_CheckerSignOn>(Export::CheckerSignOn)(cashier.Data(), laneField.Data());
        Bound<PFN_QEV_POS_SET_POSTVersion>(Export::SET_POSTVersion)(version.Data());
    });
}

bool CQuindelCommunication::IsScatReady()
{
    // Exactly 1 counts as ready; a failed call leaves 0 and so reads as not ready.
    const bool ready = ReadInt(Export::GET_SCATReady, "Exception caught on GET_SCATReady") == 1;
    if (ready) {
        LOG_TRACE(kQuindelCommunicationCategory, "SCATReady");
    }
    return ready;
}

void CQuindelCommunication::BeginOrder()
{
    Guarded("Exception caught in Begin Order", [&] { Bound<PFN_QEV_POS_BeginOrder>(Export::BeginOrder)(); });
}

// At most 30 characters of the ticket number reach the library.
void CQuindelCommunication::SetTicketNumber(const std::string& ticketNumber)
{
    SetText(Export::SET_PostTransactionNumber, kTicketField, ticketNumber,
            "Exception caught in setting the transaction number");
}

void CQuindelCommunication::SetTenderGift()
{
    SetTender(kTenderGift, "Exception caught in setting the tender to Gift");
}

void CQuindelCommunication::SetTenderCredit()
{
    SetTender(kTenderCredit, "Exception caught in setting the tender to Credit");
}

void CQuindelCommunication::SetTenderDefault()
{
    SetTender(kTenderDefault, "Exception caught in setting the tender to Default");
}

int CQuindelCommunication::GetTenderStatus()
{
    return ReadInt(Export::GET_TenderTypeStatus, "Exception caught in getting the tender status");
}

void CQuindelCommunication::SetTransactionBalanceInquiry()
{
    SetTransactionType(kTransactionBalanceInquiry, "Exception caught in setting transaction to Balance Inquiry");
}

void CQuindelCommunication::SetTransactionPurchase()
{
    SetTransactionType(kTransactionPurchase, "Exception caught in setting transaction to Purchase");
}

// Type and sequence number are set in one guarded block, so no other thread can change the type
// between them. If setting the type raises, the sequence number is not passed on. At most six
// characters of it are kept.
void CQuindelCommunication::SetTransactionVoid(const std::string& sequenceNumber)
{
    const InputField sequence(sequenceNumber, kSequenceField);
    Guarded("Exception caught in setting transaction to Void", [&] {
        Bound<PFN_QEV_POS_SET_TransactionType>(Export::SET_TransactionType)(kTransactionVoid);
        Bound<PFN_QEV_POS_SET_QEVSequenceNumber>(Export::SET_QEVSequenceNumber)(sequence.Data());
    });
}

void CQuindelCommunication::SetPurchaseAmount(int cents)
{
    Guarded("Exception caught in setting Purchase Amount",
            [&] { Bound<PFN_QEV_POS_SET_PurchaseAmount>(Export::SET_PurchaseAmount)(cents); });
}

// A failed call gives 0, the same as "nothing yet", so a caller that polls needs its own time
// limit.
int CQuindelCommunication::GetScatStatus()
{
    return ReadInt(Export::GET_SCATStatus, "Exception caught during GET_SCATStatus");
}

std::string CQuindelCommunication::GetScatFieldPending()
{
    return ReadText(Export::GET_SCATFieldPending, kBitsField, "Exception caught in GET_SCATFieldPending");
}

int CQuindelCommunication::ValidateData(std::string& missingFieldBits)
{
    int32_t result = 0;
    OutputField bits(kBitsField);
    Guarded("Exception caught in Validate Data",
            [&] { Bound<PFN_QEV_POS_ValidateData>(Export::ValidateData)(&result, bits.Data()); });
    // Assigned in every case, so bits from an earlier call never linger. Without a library the
    // result is 0 and the text empty, and the error below is still logged.
    missingFieldBits = bits.Text();
    if (result == 0) {
        LOG_ERROR(kQuindelCommunicationCategory, "SCAT validation error, Missing Field Bits: %s",
                  missingFieldBits.c_str());
    }
    return result;
}

int CQuindelCommunication::GetTransactionTimeout()
{
    int32_t seconds = 0;
    // The export takes the address of the integer as a plain value.
    Guarded("Exception caught in GET_TransactionTimeout", [&] {
        // intptr_t is wide enough for a whole address, where a 32-bit integer would cut it on a
        // 64-bit platform. The library writes through that address, so the variable must outlive
        // the call.
        Bound<PFN_QEV_POS_GET_TransactionTimeout>(Export::GET_TransactionTimeout)(reinterpret_cast<intptr_t>(&seconds));
    });
    return seconds;
}

int32_t CQuindelCommunication::SendTransaction()
{
    int32_t result = 0;
    Guarded("Exception caught in SendTransaction",
            [&] { result = Bound<PFN_QEV_POS_SendTransaction>(Export::SendTransaction)(); });
    return result;
}

void CQuindelCommunication::SetAmountChangeAllowed(bool allowed)
{
    Guarded("Exception caught in SET_AmountChangeAllowed", [&] {
        Bound<PFN_QEV_POS_SET_AmountChangeAllowed>(Export::SET_AmountChangeAllowed)(allowed ? 1 : 0);
    });
}

// Failure and an absent library both look like a host that has not answered yet; the waiting
// caller has to give up by its own clock, for instance after GetTransactionTimeout seconds.
int CQuindelCommunication::GetHostStatus()
{
    return ReadInt(Export::GET_HOSTStatus, "Exception caught in GET_HOSTStatus");
}

std::string CQuindelCommunication::GetResponseCode()
{
    return ReadText(Export::GET_ResponseCode, kResponseCodeField, "Exception caught in GET_ResponseCode");
}

std::string CQuindelCommunication::GetHostResponseCode()
{
    return ReadText(Export::GET_HostResponseCode, kHostResponseCodeField, "Exception caught in GET_HostResponseCode");
}

// A 0 does not prove that the host approved nothing, since a failed read gives the same value.
int CQuindelCommunication::GetApprovedAmount()
{
    return ReadInt(Export::GET_ApprovedAmount, "Exception caught in GET_ApprovedAmount");
}

void CQuindelCommunication::TransactionComplete()
{
    Guarded("Exception caught in TransactionComplete",
            [&] { Bound<PFN_QEV_POS_TransactionComplete>(Export::TransactionComplete)(); });
    LOG_TRACE(kQuindelCommunicationCategory, "TRANSACTION COMPLETE!");
}

int32_t CQuindelCommunication::EndOrder()
{
    int32_t result = 0;
    Guarded("Exception caught in EndOrder", [&] { result = Bound<PFN_QEV_POS_EndOrder>(Export::EndOrder)(); });
    return result;
}

void CQuindelCommunication::SignOff()
{
    Guarded("Exception caught in disconnecting from Quindel",
            [&] { Bound<PFN_QEV_POS_CheckerSignOff>(Export::CheckerSignOff)(); });
    LOG_TRACE(kQuindelCommunicationCategory, "Sign off");
}

void CQuindelCommunication::Reset()
{
    Guarded("Exception caught in Reset", [&] { Bound<PFN_QEV_POS_Reset>(Export::Reset)(); });
}

std::string CQuindelCommunication::GetAuthorizationNumber()
{
    return ReadText(Export::GET_AuthorizationNumber, kAuthorizationField,
                    "Exception caught in GET_AuthorizationNumber");
}

std::string CQuindelCommunication::GetSequenceNumber()
{
    return ReadText(Export::GET_QEVSequenceNumber, kSequenceField, "Exception caught in GET_QEVSequenceNumber");
}

// A code of "GCX" gives "GC". Shorter or empty text is returned as it is, because substr from
// position 0 does not raise.
std::string CQuindelCommunication::GetCardType()
{
    return ReadText(Export::GET_DorrikCardType, kCardTypeField, "Exception caught in GET_DorrikCardType")
        .substr(0, kCardTypeLength);
}

std::string CQuindelCommunication::GetMaskedCardNumber()
{
    return ReadText(Export::GET_PersonalAccountNumberMasked, kMaskedCardNumberField,
                    "Exception caught in GET_PersonalAccountNumberMasked");
}

std::string CQuindelCommunication::GetMaskedExpirationDate()
{
    return ReadText(Export::GET_ExpirationDateMasked, kExpirationField,
                    "Exception caught in GET_ExpirationDateMasked");
}

std::string CQuindelCommunication::GetCustomerName()
{
    return ReadText(Export::GET_CustomerName, kCustomerNameField, "Exception caught in GET_CustomerName");
}

std::string CQuindelCommunication::GetCustomerReceipt()
{
    return ReadReceiptLines(Export::GET_ReceiptRequired, Export::GET_ReceiptCustomerLinesCount,
                            Export::GET_ReceiptCustomerLine);
}

// Differs from the customer receipt only in the count and line exports; both ask the same
// "required" flag.
std::string CQuindelCommunication::GetStoreReceipt()
{
    return ReadReceiptLines(Export::GET_ReceiptRequired, Export::GET_ReceiptDrawerLinesCount,
                            Export::GET_ReceiptDrawerLine);
}

// The balance is read only when the library says there is one. It goes into a local first, so that
// cents stays 0 if the read raises halfway.
bool CQuindelCommunication::GetAccountBalance(int& cents)
{
    cents = 0;
    bool available = false;
    int32_t balance = 0;
    Guarded("Exception caught in GET_AccountBalance", [&] {
        int32_t flag = 0;
        Bound<PFN_QEV_POS_GET_AccountBalanceAvailable>(Export::GET_AccountBalanceAvailable)(&flag);
        if (flag != 0) {
            Bound<PFN_QEV_POS_GET_AccountBalance>(Export::GET_AccountBalance)(&balance);
            // Set after the read, so a balance call that raises counts as no balance. A balance of
            // 0 that was really read still returns true.
            available = true;
        }
    });
    if (available) {
        cents = balance;
    }
    return available;
}

// Asks the library anew on each call, through the virtual GetCardType, so a derived class that
// overrides that one changes this answer too.
bool CQuindelCommunication::IsGiftCard()
{
    return GetCardType() == "GC";
}

// The flag is only ever set here; this class has no operation that passes 0 for it.
void CQuindelCommunication::SetManualEntry()
{
    Guarded("Exception caught in SET_ManualEntryTrack2Flag",
            [&] { Bound<PFN_QEV_POS_SET_ManualEntryTrack2Flag>(Export::SET_ManualEntryTrack2Flag)(1); });
}

std::string CQuindelCommunication::GetMaskedTrack1()
{
    return ReadText(Export::GET_Track1DataMasked, kTrack1Field, "Exception caught in GET_Track1DataMasked");
}

std::string CQuindelCommunication::GetMaskedTrack2()
{
    return ReadText(Export::GET_Track2DataMasked, kTrack2Field, "Exception caught in GET_Track2DataMasked");
}

// Keeps at most 40 characters of the track, while SetTrack1Data keeps 80; the rest is dropped
// before the library sees it.
int32_t CQuindelCommunication::SetTrack2Data(const std::string& track)
{
    return SetText(Export::SET_Track2Data, kTrack2Field, track, "Exception caught in SET_Track2Data");
}

int32_t CQuindelCommunication::SetTrack1Data(const std::string& track)
{
    return SetText(Export::SET_Track1Data, kTrack1Field, track, "Exception caught in SET_Track1Data");
}

int32_t CQuindelCommunication::SetCardNumber(const std::string& cardNumber)
{
    return SetText(Export::SET_PersonalAccountNumber, kCardNumberField, cardNumber,
                   "Exception caught in SET_PersonalAccountNumber");
}

// The field has room for four characters, so a date written with a separator, such as "12/30",
// would lose its last digit.
int32_t CQuindelCommunication::SetExpirationDate(const std::string& expirationDate)
{
    return SetText(Export::SET_ExpirationDate, kExpirationField, expirationDate,
                   "Exception caught in SET_ExpirationDate");
}

int32_t CQuindelCommunication::SetManagerId(const std::string& managerId)
{
    return SetText(Export::SET_ManagerID, kManagerIdField, managerId, "Exception caught in SET_ManagerID");
}

void CQuindelCommunication::SetOverrideOn()
{
    Guarded("Exception caught in SET_OverrideFlag",
            [&] { Bound<PFN_QEV_POS_SET_OverrideFlag>(Export::SET_OverrideFlag)(1); });
}

// Uses the same export and the same failure text as SetOverrideOn, so a logged failure does not
// show which of the two was called.
void CQuindelCommunication::SetOverrideOff()
{
    Guarded("Exception caught in SET_OverrideFlag",
            [&] { Bound<PFN_QEV_POS_SET_OverrideFlag>(Export::SET_OverrideFlag)(0); });
}
