/*
 * Carries one card transaction between JSON and a flat record, with a single table serving both
 * directions. There are no lists or nested records, so reading passes kNoCustomerMembers and
 * writing is the table walk alone.
 */
#include "data/volm4/CustomerTransaction.h"

#include "data/volm4/CustomerRecordRead.h"

// The member's type decides which JSON kind a row accepts. DigitalTipAmount is a text and
// TipAmount an integer, so the two keys cannot stand in for each other: "TipAmount": "250" leaves
// 0.
const RecordField<CCustomerTransaction> CCustomerTransaction::kFields[] = {
    {"TicketID", &CCustomerTransaction::m_ticketID},
    {"SubTicketID", &CCustomerTransaction::m_subTicketID},
    {"TransactionState", &CCustomerTransaction::m_transactionState},
    {"TransactionType", &CCustomerTransaction::m_transactionType},
    {"PaymentGateway", &CCustomerTransaction::m_paymentGateway},
    {"TenderID", &CCustomerTransaction::m_tenderID},
    {"CardType", &CCustomerTransaction::m_cardType},
    {"AuthNumber", &CCustomerTransaction::m_authNumber},
    {"SequenceNumber", &CCustomerTransaction::m_sequenceNumber},
    {"ResponseCode", &CCustomerTransaction::m_responseCode},
    {"CustomerReceipt", &CCustomerTransaction::m_customerReceipt},
    {"StoreReceipt", &CCustomerTransaction::m_storeReceipt},
    {"CardNumber", &CCustomerTransaction::m_cardNumber},
    {"CardHolder", &CCustomerTransaction::m_cardHolder},
    {"DigitalTipAmount", &CCustomerTransaction::m_digitalTipAmount},
    {"AmountAuthorized", &CCustomerTransaction::m_amountAuthorized},
    {"AmountVoided", &CCustomerTransaction::m_amountVoided},
    {"TipAmount", &CCustomerTransaction::m_tipAmount},
};

bool CCustomerTransaction::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CCustomerTransaction", fault);
}

bool CCustomerTransaction::FromJson(const Json::Value& json, std::string& fault)
{
    return ReadCustomerRecord<CCustomerTransaction>(*this, kFields, json, fault, kNoCustomerMembers);
}

Json::Value CCustomerTransaction::ToJson() const
{
    Json::Value json(Json::objectValue);
    // A transaction with nothing filled in still gives its three integer amounts as 0, and no text
    // keys.
    WriteRecordFields<CCustomerTransaction>(*this, kFields, json, EmptyTexts::Omit);
    return json;
}
