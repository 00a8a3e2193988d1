#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The store's point-of-sale ticket as the retail and carhop channels carry it: a ticket owns
// its subtickets, a subticket its entries, an entry its modifiers and suggestions. Amounts are
// money texts exactly as the store sends them.
//
// Every record: FromJson reads members with the JSON library's conversions (a missing member
// gives the default); a member that cannot convert, or a record value that is neither an
// object nor null, rejects the whole read (false, logged; the record is left as it was).
// The two-argument FromJson reports the fault instead of logging it, for readers that nest
// the record. ToJson writes every scalar and each list only when it holds something.

class CVOLM4_SuggestItem {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;
    std::unique_ptr<CVOLM4_SuggestItem> Clone() const;

    void SetId(std::string id) { m_id = std::move(id); }
    void SetText(std::string text) { m_text = std::move(text); }
    void SetImage(std::string image) { m_image = std::move(image); }
    void SetDayparts(bool breakfast, bool lunch, bool afternoon, bool dinner, bool evening);

    std::string GetId() const { return m_id; }
    std::string GetText() const { return m_text; }
    std::string GetImage() const { return m_image; }
    bool GetBreakfast() const { return m_breakfast; }
    bool GetLunch() const { return m_lunch; }
    bool GetAfternoon() const { return m_afternoon; }
    bool GetDinner() const { return m_dinner; }
    bool GetEvening() const { return m_evening; }

private:
    static const RecordField<CVOLM4_SuggestItem> kFields[];

    std::string m_id;
    std::string m_text;
    std::string m_image;
    bool m_breakfast = false;
    bool m_lunch = false;
    bool m_afternoon = false;
    bool m_dinner = false;
    bool m_evening = false;
};

class CVOLM4_EntryModifier {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;
    std::unique_ptr<CVOLM4_EntryModifier> Clone() const;

    void SetMktgDescription(std::string text) { m_mktgDescription = std::move(text); }
    void SetSpanishDescription(std::string text) { m_spanishDescription = std::move(text); }
    void SetCategory(std::string text) { m_category = std::move(text); }

    std::string GetId() const { return m_id; }
    std::string GetMktgDescription() const { return m_mktgDescription; }
    std::string GetSpanishDescription() const { return m_spanishDescription; }
    std::string GetPrice() const { return m_price; }
    std::string GetCategory() const { return m_category; }
    int32_t GetQuantity() const { return m_quantity; }

private:
    static const RecordField<CVOLM4_EntryModifier> kFields[];

    std::string m_id;
    std::string m_mktgDescription;
    std::string m_spanishDescription;
    std::string m_price;
    std::string m_category;
    int32_t m_quantity = 0;
};

class CVOLM4_TicketEntry {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;
    std::unique_ptr<CVOLM4_TicketEntry> Clone() const;

    void SetImagePath(std::string text) { m_imagePath = std::move(text); }
    void SetCategory(std::string text) { m_category = std::move(text); }
    void SetMktgDescription(std::string text) { m_mktgDescription = std::move(text); }
    void SetSpanishDescription(std::string text) { m_spanishDescription = std::move(text); }
    // Before the suggestion at index, or last when index is negative or the list's size.
    void InsertSuggestItem(std::unique_ptr<CVOLM4_SuggestItem> suggestion, int index);

    std::string GetId() const { return m_id; }
    std::string GetMktgDescription() const { return m_mktgDescription; }
    std::string GetSpanishDescription() const { return m_spanishDescription; }
    std::string GetImagePath() const { return m_imagePath; }
    std::string GetPrice() const { return m_price; }
    std::string GetCategory() const { return m_category; }
    int32_t GetQuantity() const { return m_quantity; }
    // The records stay owned by the entry.
    std::vector<CVOLM4_EntryModifier*> GetModifierList() const { return BorrowRecordList(m_modifiers); }
    std::vector<CVOLM4_SuggestItem*> GetSuggestList() const { return BorrowRecordList(m_suggestions); }

private:
    static const RecordField<CVOLM4_TicketEntry> kFields[];

    std::string m_id;
    std::string m_mktgDescription;
    std::string m_spanishDescription;
    std::string m_imagePath;
    std::string m_price;
    std::string m_category;
    int32_t m_quantity = 0;
    RecordList<CVOLM4_EntryModifier> m_modifiers;
    RecordList<CVOLM4_SuggestItem> m_suggestions;
};

class CVOLM4_Subticket {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;
    std::unique_ptr<CVOLM4_Subticket> Clone() const;

    // "Total" minus "Tax".
    std::string GetSubtotal() const;

    void SetId(std::string id) { m_id = std::move(id); }
    std::string GetId() const { return m_id; }
    std::string GetTotal() const { return m_total; }
    std::string GetTax() const { return m_tax; }
    std::string GetAmountDue() const { return m_amountDue; }
    bool GetHasCCPayment() const { return m_hasCCPayment; }
    std::string GetAmountAuth() const { return m_amountAuth; }
    // The records stay owned by the subticket.
    std::vector<CVOLM4_TicketEntry*> GetEntryList() const { return BorrowRecordList(m_entries); }

private:
    static const RecordField<CVOLM4_Subticket> kFields[];

    std::string m_id;
    std::string m_total;
    std::string m_tax;
    std::string m_amountDue;
    bool m_hasCCPayment = false;
    std::string m_amountAuth;
    RecordList<CVOLM4_TicketEntry> m_entries;
};

class CVOLM4_Ticket {
public:
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;
    std::unique_ptr<CVOLM4_Ticket> Clone() const;

    // "Total" minus "Tax".
    std::string GetSubtotal() const;
    void SetSelectedSubticketID(std::string id) { m_selectedSubticketID = std::move(id); }
    void SetId(std::string id) { m_id = std::move(id); }
    void SetAmountDue(std::string amount) { m_amountDue = std::move(amount); }
    // Before the subticket at index, or last when index is negative or the list's size.
    void InsertSubticket(std::unique_ptr<CVOLM4_Subticket> subticket, int index);
    // Null for an index past the list; the subticket stays owned by the ticket.
    CVOLM4_Subticket* GetSubticket(size_t index) const
    {
        return index < m_subtickets.size() ? m_subtickets[index].get() : nullptr;
    }
    std::vector<CVOLM4_Subticket*> GetSubTicketList() const { return BorrowRecordList(m_subtickets); }

    std::string GetId() const { return m_id; }
    int32_t GetStall() const { return m_stall; }
    std::string GetTotal() const { return m_total; }
    std::string GetTax() const { return m_tax; }
    std::string GetState() const { return m_state; }
    std::string GetAmountDue() const { return m_amountDue; }
    std::string GetSelectedSubticketID() const { return m_selectedSubticketID; }
    bool GetHasSubTicketZeroCCPayment() const { return m_hasSubTicketZeroCCPayment; }
    bool IsFoodReady() const { return m_isFoodReady; }
    std::string GetAmountAuthSubTicketZero() const { return m_amountAuthSubTicketZero; }
    std::string GetCapUserId() const { return m_capUserId; }
    std::string GetEmployeeFirstName() const { return m_employeeFirstName; }
    std::string GetEmployeeLastName() const { return m_employeeLastName; }

private:
    static const RecordField<CVOLM4_Ticket> kFields[];

    std::string m_id;
    int32_t m_stall = 0;
    std::string m_total;
    std::string m_tax;
    std::string m_state;
    std::string m_amountDue;
    std::string m_selectedSubticketID;
    bool m_hasSubTicketZeroCCPayment = false;
    bool m_isFoodReady = false;
    std::string m_amountAuthSubTicketZero;
    std::string m_capUserId;
    std::string m_employeeFirstName;
    std::string m_employeeLastName;
    RecordList<CVOLM4_Subticket> m_subtickets;
};
