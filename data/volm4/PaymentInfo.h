#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The one record of the payment link: every request of the stall and every answer and event of the payment
// processor. Texts sit at the top level or in the nested "Charge", "Card", "Customer" and "SystemStatus".
class CPaymentInfo {
public:
    enum PaymentType : int32_t { TICKET_TENDER = 0, TIP = 1 };

    CPaymentInfo() = default;
    CPaymentInfo(const CPaymentInfo&) = default;
    CPaymentInfo& operator=(const CPaymentInfo&) = default;

    void Reset() { *this = CPaymentInfo(); }
    std::unique_ptr<CPaymentInfo> Clone() const { return std::make_unique<CPaymentInfo>(*this); }
    void Assign(const CPaymentInfo& other) { *this = other; }

    void ToJson(Json::Value& json) const;
    Json::Value ToJson() const;
    // Members of another kind than expected keep their defaults, as the payment link has always read them;
    // only a "TipAmount" that cannot be converted rejects the record (false, logged).
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);

    const Json::Value& GetProcessorInfo() const { return m_processorInfo; }
    void SetProcessorInfo(const Json::Value& info) { m_processorInfo = info; }

    std::string GetVersion() const { return m_version; }
    void SetVersion(const std::string& text) { m_version = text; }
    std::string GetGateway() const { return m_gateway; }
    void SetGateway(const std::string& text) { m_gateway = text; }
    std::string GetType() const { return m_type; }
    void SetType(const std::string& text) { m_type = text; }
    std::string GetID() const { return m_id; }
    void SetID(const std::string& text) { m_id = text; }
    std::string GetOperation() const { return m_operation; }
    void SetOperation(const std::string& text) { m_operation = text; }
    std::string GetTicketNumber() const { return m_ticketNumber; }
    void SetTicketNumber(const std::string& text) { m_ticketNumber = text; }
    std::string GetSubticketNumber() const { return m_subticketNumber; }
    void SetSubticketNumber(const std::string& text) { m_subticketNumber = text; }
    std::string GetAmountRequested() const { return m_amountRequested; }
    void SetAmountRequested(const std::string& text) { m_amountRequested = text; }
    void SetAmountRequested(int cents);
    int32_t GetTipAmount() const { return m_tipAmount; }
    void SetTipAmount(int32_t cents) { m_tipAmount = cents; }
    int32_t GetPaymentType() const { return m_paymentType; }
    void SetPaymentType(int32_t type) { m_paymentType = type; }
    // 0 "TICKET_TENDER", 1 "TIP", anything else "UNKNOWN".
    std::string GetPaymentTypeName() const;
    // "TIP" gives TIP; any other text TICKET_TENDER.
    void SetPaymentTypeFromName(const std::string& name);

    // Charge.
    std::string GetAmountAuthorizedText() const { return m_amountAuthorized; }
    void SetAmountAuthorized(const std::string& text) { m_amountAuthorized = text; }
    void SetAmountAuthorized(int cents);
    std::string GetAmountVoidedText() const { return m_amountVoided; }
    void SetAmountVoided(const std::string& text) { m_amountVoided = text; }
    std::string GetAuthNumber() const { return m_authNumber; }
    void SetAuthNumber(const std::string& text) { m_authNumber = text; }
    std::string GetSequenceNumber() const { return m_sequenceNumber; }
    void SetSequenceNumber(const std::string& text) { m_sequenceNumber = text; }
    std::string GetResponseCode() const { return m_responseCode; }
    void SetResponseCode(const std::string& text) { m_responseCode = text; }
    std::string GetCustomerReceipt() const { return m_customerReceipt; }
    void SetCustomerReceipt(const std::string& text) { m_customerReceipt = text; }
    std::string GetStoreReceipt() const { return m_storeReceipt; }
    void SetStoreReceipt(const std::string& text) { m_storeReceipt = text; }
    std::string GetTransactionState() const { return m_transactionState; }
    void SetTransactionState(const std::string& text) { m_transactionState = text; }

    // Card.
    std::string GetCardID() const { return m_cardId; }
    void SetCardID(const std::string& text) { m_cardId = text; }
    std::string GetCardType() const { return m_cardType; }
    void SetCardType(const std::string& text) { m_cardType = text; }
    std::string GetCardNumber() const { return m_cardNumber; }
    void SetCardNumber(const std::string& text) { m_cardNumber = text; }
    std::string GetExpMonth() const { return m_expMonth; }
    void SetExpMonth(const std::string& text) { m_expMonth = text; }
    std::string GetExpYear() const { return m_expYear; }
    void SetExpYear(const std::string& text) { m_expYear = text; }
    std::string GetBalanceText() const { return m_balance; }
    void SetBalance(const std::string& text) { m_balance = text; }
    bool GetBalanceSupported() const { return m_balanceSupported; }
    void SetBalanceSupported(bool supported) { m_balanceSupported = supported; }

    // Customer.
    std::string GetCustomerID() const { return m_customerId; }
    void SetCustomerID(const std::string& text) { m_customerId = text; }
    std::string GetCustomerName() const { return m_customerName; }
    void SetCustomerName(const std::string& text) { m_customerName = text; }

    // SystemStatus.
    std::string GetState() const { return m_state; }
    void SetState(const std::string& text) { m_state = text; }
    std::string GetErrorCode() const { return m_errorCode; }
    void SetErrorCode(const std::string& text) { m_errorCode = text; }
    std::string GetErrorMessage() const { return m_errorMessage; }
    void SetErrorMessage(const std::string& text) { m_errorMessage = text; }

    // The one rule for the amount a sale charges: AmountRequested (empty counts 0) plus TipAmount, in cents.
    // The log lines and the charge both use it. Nothing when either part is negative or not a whole number
    // of cents, or the sum is not positive or does not fit 32 bits: such a sale must not reach the terminal.
    std::optional<int32_t> GetChargeAmount() const;
    // The same sum read leniently (leading digits) and held at the int limits, for log lines about any record;
    // it equals GetChargeAmount wherever that has a value.
    int GetAmountWithTip() const;
    // Amounts in cents: 0 for an empty text, else the text's leading decimal number.
    int GetAmountAuthorized() const;
    int GetAmountVoided() const;
    int GetBalance() const;

private:
    struct TextField;
    static const TextField kTextFields[];

    Json::Value m_processorInfo = Json::Value(Json::objectValue);
    std::string m_version;
    std::string m_gateway;
    std::string m_type;
    std::string m_id;
    std::string m_operation;
    std::string m_ticketNumber;
    std::string m_subticketNumber;
    std::string m_amountRequested;
    int32_t m_tipAmount = 0;
    int32_t m_paymentType = TICKET_TENDER;
    std::string m_amountAuthorized;
    std::string m_amountVoided;
    std::string m_authNumber;
    std::string m_sequenceNumber;
    std::string m_responseCode;
    std::string m_customerReceipt;
    std::string m_storeReceipt;
    std::string m_transactionState;
    std::string m_cardId;
    std::string m_cardType;
    std::string m_cardNumber;
    std::string m_expMonth;
    std::string m_expYear;
    std::string m_balance;
    bool m_balanceSupported = false;
    std::string m_customerId;
    std::string m_customerName;
    std::string m_state;
    std::string m_errorCode;
    std::string m_errorMessage;
};
