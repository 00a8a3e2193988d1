#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

// The customer service's view of a visit's ticket. The stall reads it from a customer-service
// message and writes it back unchanged in its answer; nothing inspects the fields.
//
// FromJson resets the record, then takes each member only when it is of the expected kind (a
// text a string, "Stall" and "Quantity" an integer that fits 32 bits, "TicketVersion" a 64-bit
// integer, a flag a boolean, a list an array); anything else keeps the default. Members that
// still need a conversion ("Tip", "EmployeeInfo", list elements) reject the whole read when
// they cannot be converted (false; the one-argument form logs; the record is left as it was).
// ToJson writes texts only when not empty, numbers and flags always, lists when not empty.

class CEmployeeInfo {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

private:
    static const RecordField<CEmployeeInfo> kFields[];

    std::string m_firstName;
    std::string m_lastName;
    std::string m_nickName;
    std::string m_employeeId;
    std::string m_externalPayrollId;
};

class CCustomerEntryModifier {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

private:
    static const RecordField<CCustomerEntryModifier> kFields[];

    std::string m_modifierID;
    std::string m_description;
    std::string m_price;
    int32_t m_quantity = 0;
};

class CCustomerTicketEntry {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

private:
    static const RecordField<CCustomerTicketEntry> kFields[];

    std::string m_itemID;
    std::string m_entryClass;
    std::string m_description;
    std::string m_price;
    int32_t m_quantity = 0;
    RecordList<CCustomerEntryModifier> m_modifiers;
};

class CCustomerSubticket {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

private:
    static const RecordField<CCustomerSubticket> kFields[];

    std::string m_subTicketID;
    std::string m_total;
    std::string m_tax;
    std::string m_amountDue;
    // A money text here, unlike the transaction's integer of the same key.
    std::string m_amountAuthorized;
    bool m_hasCCPayment = false;
    RecordList<CCustomerTicketEntry> m_entries;
};

class CCustomerTicket {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

private:
    static const RecordField<CCustomerTicket> kFields[];

    int32_t m_stall = -1;
    std::string m_ticketID;
    std::string m_selectedSubTicketID;
    std::string m_ticketState;
    std::string m_total;
    std::string m_tax;
    int32_t m_tip = 0;
    std::string m_amountDue;
    std::string m_amountAuthorizedWholeTicket;
    bool m_hasCCPaymentWholeTicket = false;
    std::string m_foodState;
    std::string m_employeeFirstName;
    std::string m_employeeLastName;
    RecordList<CCustomerSubticket> m_subtickets;
    int64_t m_ticketVersion = 0;
    bool m_isOrderAhead = false;
    std::string m_orderID;
    std::string m_customerID;
    std::unique_ptr<CEmployeeInfo> m_employeeInfo;
};
