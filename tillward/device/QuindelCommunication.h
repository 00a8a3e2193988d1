#pragma once

#include "qev_pos/QuindelExports.h"
#include "utilities/Mutex.h"

#include <array>
#include <cstdint>
#include <string>

// The program's only contact with the payment interface library "QEV_POS.so": loads it by file name from
// the program's folder, binds the exports it uses by name and wraps each in an operation that converts the
// library's fixed-size text fields to strings and catches what the call raises.
//
// Every operation holds one lock around its library calls: the terminal component calls from its worker
// and from its one-shot boot and sign threads, and the library guards nothing itself. Without the library
// loaded every operation gives its neutral answer (false, 0, empty text) and does nothing.
//
// The operations are virtual so that the terminal component can be driven by a scripted stand-in in tests.
class CQuindelCommunication {
public:
    static constexpr const char* kLibraryFileName = "QEV_POS.so";
    // A receipt is a few dozen lines; a larger count from the engine is not read whole under the call lock.
    static constexpr int32_t kMaxReceiptLines = 200;

    // The library in the program's folder.
    CQuindelCommunication();
    explicit CQuindelCommunication(std::string libraryPath);
    virtual ~CQuindelCommunication();
    CQuindelCommunication(const CQuindelCommunication&) = delete;
    CQuindelCommunication& operator=(const CQuindelCommunication&) = delete;

    // A library lacking any export is not taken: it is unloaded again and counts as not loaded.
    virtual void LoadDll();
    virtual void UnloadDll();
    virtual bool IsDllLoaded() const;

    // Cashier "1" on the lane, then the POS version; blocks while the engine configures (about 60 s at most).
    virtual void SignOn(const std::string& lane);
    // True only when the library answers 1.
    virtual bool IsScatReady();
    virtual void BeginOrder();
    virtual void SetTicketNumber(const std::string& ticketNumber);
    virtual void SetTenderGift();
    virtual void SetTenderCredit();
    virtual void SetTenderDefault();
    virtual int GetTenderStatus();
    virtual void SetTransactionBalanceInquiry();
    virtual void SetTransactionPurchase();
    virtual void SetTransactionVoid(const std::string& sequenceNumber);
    virtual void SetPurchaseAmount(int cents);
    // 0 nothing yet, 1 card data, 3 cancelled by the customer, anything else a terminal error.
    virtual int GetScatStatus();
    virtual std::string GetScatFieldPending();
    // Non-zero when the card data is complete; otherwise 0, with the missing fields' bits in missingFieldBits.
    virtual int ValidateData(std::string& missingFieldBits);
    // Seconds to wait for the host after sending a transaction.
    virtual int GetTransactionTimeout();
    virtual int32_t SendTransaction();
    virtual void SetAmountChangeAllowed(bool allowed);
    // 1 once the host has answered.
    virtual int GetHostStatus();
    virtual std::string GetResponseCode();
    virtual std::string GetHostResponseCode();
    virtual int GetApprovedAmount();
    virtual void TransactionComplete();
    virtual int32_t EndOrder();
    virtual void SignOff();
    virtual void Reset();
    virtual std::string GetAuthorizationNumber();
    virtual std::string GetSequenceNumber();
    // The first two characters of the engine's card type code ("GC" is a gift card).
    virtual std::string GetCardType();
    virtual std::string GetMaskedCardNumber();
    virtual std::string GetMaskedExpirationDate();
    virtual std::string GetCustomerName();
    // Each line followed by "^"; empty when no receipt is required. At most kMaxReceiptLines lines are read.
    virtual std::string GetCustomerReceipt();
    virtual std::string GetStoreReceipt();
    // cents is 0 unless a balance is available (true).
    virtual bool GetAccountBalance(int& cents);
    virtual bool IsGiftCard();
    virtual void SetManualEntry();
    virtual std::string GetMaskedTrack1();
    virtual std::string GetMaskedTrack2();
    virtual int32_t SetTrack2Data(const std::string& track);
    virtual int32_t SetTrack1Data(const std::string& track);
    virtual int32_t SetCardNumber(const std::string& cardNumber);
    virtual int32_t SetExpirationDate(const std::string& expirationDate);
    virtual int32_t SetManagerId(const std::string& managerId);
    virtual void SetOverrideOn();
    virtual void SetOverrideOff();

private:
    // The bound exports, in binding order: generated from the payment library's export table.
    using Export = QuindelExport;
    static constexpr size_t kExportCount = kQuindelExportCount;

    template <typename Function>
    Function Bound(Export which) const;
    // Runs the calls under the lock when the library is loaded; a failure they raise is logged as failureText.
    template <typename Calls>
    void Guarded(const char* failureText, Calls calls);
    std::string ReadText(Export which, size_t fieldSize, const char* failureText);
    int ReadInt(Export which, const char* failureText);
    std::string ReadReceiptLines(Export required, Export count, Export line);
    void SetTender(const char* mask, const char* failureText);
    void SetTransactionType(int32_t type, const char* failureText);
    int32_t SetText(Export which, size_t fieldSize, const std::string& text, const char* failureText);
    void ClearExports();

    std::string m_libraryPath;
    mutable CMutex m_callLock;
    void* m_module = nullptr;
    std::array<void*, kExportCount> m_exports {};
};
