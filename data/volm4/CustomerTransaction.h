#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <string>

// A card transaction of a visit as the customer service describes it; carried through the
// stall unchanged. Reading and writing follow the customer ticket records: members of another
// kind keep their defaults, texts are written only when not empty, amounts always.
class CCustomerTransaction {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

private:
    static const RecordField<CCustomerTransaction> kFields[];

    std::string m_ticketID;
    std::string m_subTicketID;
    std::string m_transactionState;
    std::string m_transactionType;
    std::string m_paymentGateway;
    std::string m_tenderID;
    std::string m_cardType;
    std::string m_authNumber;
    std::string m_sequenceNumber;
    std::string m_responseCode;
    std::string m_customerReceipt;
    std::string m_storeReceipt;
    std::string m_cardNumber;
    std::string m_cardHolder;
    std::string m_digitalTipAmount;
    // Whole cents here, unlike the subticket's money text of the same key.
    int32_t m_amountAuthorized = 0;
    int32_t m_amountVoided = 0;
    int32_t m_tipAmount = 0;
};
