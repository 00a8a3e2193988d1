#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

class CValueList;

// The payment side of a visit between the stall and the store: a transaction's identity, the
// result of a card payment and the result of a void. Amounts are whole cents.
//
// FromJson reads members with the JSON library's conversions and assigns every field (a
// missing member gives the default); a member that cannot convert rejects the read (false,
// logged; the record is left as it was). The two-argument FromJson reports the fault instead
// of logging it.
//
// The value-list form carries the four transaction texts and not the tip: reading a list
// leaves the tip as it was.
class CVOLM4_TransactionInfo {
public:
    CVOLM4_TransactionInfo() = default;
    CVOLM4_TransactionInfo(const CVOLM4_TransactionInfo&) = default;
    CVOLM4_TransactionInfo& operator=(const CVOLM4_TransactionInfo&) = default;
    virtual ~CVOLM4_TransactionInfo() = default;

    void SetLane(std::string lane) { m_lane = std::move(lane); }
    std::string GetLane() const { return m_lane; }
    void SetTicket(std::string ticket) { m_ticket = std::move(ticket); }
    std::string GetTicket() const { return m_ticket; }
    void SetSubticket(std::string subticket) { m_subticket = std::move(subticket); }
    std::string GetSubticket() const { return m_subticket; }
    void SetEpsNumber(std::string epsNumber) { m_epsNumber = std::move(epsNumber); }
    std::string GetEpsNumber() const { return m_epsNumber; }
    void SetTipAmount(int32_t cents) { m_tipAmount = cents; }
    int32_t GetTipAmount() const { return m_tipAmount; }

    // Sets the list's id to 2 and appends "LANE", "TICKET", "SUBTICKET", "EPSNUMBER".
    virtual void ToValueList(CValueList& list) const;
    virtual void FromValueList(const CValueList& list);
    virtual Json::Value ToJson() const;
    bool FromJson(const Json::Value& json);
    virtual bool FromJson(const Json::Value& json, std::string& fault);

    void CopyFrom(const CVOLM4_TransactionInfo& other);

protected:
    virtual const char* RecordName() const { return "CVOLM4_TransactionInfo"; }
    // The transaction part alone: what a payment or void nests under "Transaction".
    void WriteTransactionJson(Json::Value& json) const;
    void ReadTransactionJson(CGuardedJsonReader& reader);
    // A payment's or void's "Transaction": missing or null gives the defaults.
    void ReadNestedTransaction(CGuardedJsonReader& reader);

private:
    static const RecordField<CVOLM4_TransactionInfo> kValueListFields[];

    std::string m_lane;
    std::string m_ticket;
    std::string m_subticket;
    std::string m_epsNumber;
    int32_t m_tipAmount = 0;
};

class CVOLM4_PaymentInfo : public CVOLM4_TransactionInfo {
public:
    // "RESOLUTION"
    enum Resolution : int32_t {
        RESOLUTION_NONE = 0,
        RESOLUTION_FULL_AUTH = 1,
        RESOLUTION_PARTIAL_AUTH = 2,
        RESOLUTION_DECLINED = 3,
        RESOLUTION_ERROR = 4,
    };

    ~CVOLM4_PaymentInfo() override = default;

    void ToValueList(CValueList& list) const override;
    void FromValueList(const CValueList& list) override;
    // The transaction part nests under "Transaction", never flat.
    Json::Value ToJson() const override;
    using CVOLM4_TransactionInfo::FromJson;
    bool FromJson(const Json::Value& json, std::string& fault) override;

    void CopyFrom(const CVOLM4_PaymentInfo& other);
    std::unique_ptr<CVOLM4_PaymentInfo> Clone() const;

    void SetResolution(int32_t value) { m_resolution = value; }
    void SetPaymentType(int32_t value) { m_paymentType = value; }
    void SetOriginalAmountDue(int32_t cents) { m_originalAmountDue = cents; }
    void SetAmountPaid(int32_t cents) { m_amountPaid = cents; }
    void SetAmountRemaining(int32_t cents) { m_amountRemaining = cents; }
    void SetCardType(std::string text) { m_cardType = std::move(text); }
    void SetAuthNumber(std::string text) { m_authNumber = std::move(text); }
    void SetCustomerReceipt(std::string text) { m_customerReceipt = std::move(text); }
    void SetStoreReceipt(std::string text) { m_storeReceipt = std::move(text); }
    void SetCardNumber(std::string text) { m_cardNumber = std::move(text); }
    void SetCardHolder(std::string text) { m_cardHolder = std::move(text); }
    void SetCardBalance(std::string text) { m_cardBalance = std::move(text); }
    void SetMobileCode(std::string text) { m_mobileCode = std::move(text); }

    int32_t GetResolution() const { return m_resolution; }
    int32_t GetPaymentType() const { return m_paymentType; }
    int32_t GetOriginalAmountDue() const { return m_originalAmountDue; }
    int32_t GetAmountPaid() const { return m_amountPaid; }
    int32_t GetAmountRemaining() const { return m_amountRemaining; }
    std::string GetCardType() const { return m_cardType; }
    std::string GetAuthNumber() const { return m_authNumber; }
    std::string GetCustomerReceipt() const { return m_customerReceipt; }
    std::string GetStoreReceipt() const { return m_storeReceipt; }
    std::string GetCardNumber() const { return m_cardNumber; }
    std::string GetCardHolder() const { return m_cardHolder; }
    std::string GetCardBalance() const { return m_cardBalance; }
    std::string GetMobileCode() const { return m_mobileCode; }

protected:
    const char* RecordName() const override { return "CVOLM4_PaymentInfo"; }

private:
    static const RecordField<CVOLM4_PaymentInfo> kFields[];

    int32_t m_resolution = RESOLUTION_NONE;
    int32_t m_paymentType = 0;
    int32_t m_originalAmountDue = 0;
    int32_t m_amountPaid = 0;
    int32_t m_amountRemaining = 0;
    std::string m_cardType;
    std::string m_authNumber;
    std::string m_customerReceipt;
    std::string m_storeReceipt;
    std::string m_cardNumber;
    std::string m_cardHolder;
    std::string m_cardBalance;
    std::string m_mobileCode;
};

class CVOLM4_VoidInfo : public CVOLM4_TransactionInfo {
public:
    // "RESOLVED"
    enum Resolved : int32_t { RESOLVED_NONE = 0, RESOLVED_SUCCESS = 1, RESOLVED_DECLINED = 2, RESOLVED_ERROR = 3 };

    ~CVOLM4_VoidInfo() override = default;

    void ToValueList(CValueList& list) const override;
    void FromValueList(const CValueList& list) override;
    // The transaction part nests under "Transaction", never flat.
    Json::Value ToJson() const override;
    using CVOLM4_TransactionInfo::FromJson;
    bool FromJson(const Json::Value& json, std::string& fault) override;

    void CopyFrom(const CVOLM4_VoidInfo& other);
    std::unique_ptr<CVOLM4_VoidInfo> Clone() const;

    void SetResolved(int32_t value) { m_resolved = value; }
    void SetVoidType(int32_t value) { m_voidType = value; }
    void SetVoidAmount(int32_t cents) { m_voidAmount = cents; }
    void SetVoidAmountAuthorized(int32_t cents) { m_voidAmountAuthorized = cents; }
    void SetProblem(std::string text) { m_problem = std::move(text); }
    void SetCustomerReceipt(std::string text) { m_customerReceipt = std::move(text); }
    void SetStoreReceipt(std::string text) { m_storeReceipt = std::move(text); }

    int32_t& GetResolved() { return m_resolved; }
    int32_t GetResolved() const { return m_resolved; }
    int32_t GetVoidType() const { return m_voidType; }
    int32_t GetVoidAmount() const { return m_voidAmount; }
    int32_t GetVoidAmountAuthorized() const { return m_voidAmountAuthorized; }
    std::string GetProblem() const { return m_problem; }
    std::string GetCustomerReceipt() const { return m_customerReceipt; }
    std::string GetStoreReceipt() const { return m_storeReceipt; }

protected:
    const char* RecordName() const override { return "CVOLM4_VoidInfo"; }

private:
    static const RecordField<CVOLM4_VoidInfo> kFields[];

    int32_t m_resolved = RESOLVED_NONE;
    int32_t m_voidType = 0;
    std::string m_problem;
    std::string m_customerReceipt;
    std::string m_storeReceipt;
    int32_t m_voidAmount = 0;
    int32_t m_voidAmountAuthorized = 0;
};
