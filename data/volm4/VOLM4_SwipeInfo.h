#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <string>

class CValueList;

// A card swipe at the stall, as the payment driver reports it to the store. Reading follows
// the transaction records: library conversions, every field assigned, a member that cannot
// convert rejects the read (false, logged; the record is left as it was).
class CVOLM4_SwipeInfo {
public:
    virtual ~CVOLM4_SwipeInfo() = default;

    // Appends the seven items; the list's id is left as it was.
    virtual void ToValueList(CValueList& list) const;
    virtual void FromValueList(const CValueList& list);
    virtual Json::Value ToJson() const;
    bool FromJson(const Json::Value& json);
    virtual bool FromJson(const Json::Value& json, std::string& fault);

    void SetTicket(std::string text) { m_ticket = std::move(text); }
    void SetSubticket(std::string text) { m_subticket = std::move(text); }
    // UTC, "%d-%0.2d-%0.2dT%0.2d:%0.2d:%0.2d.%0.3d".
    void SetSwipeTime(std::string text) { m_swipeTime = std::move(text); }
    void SetSwipeCode(std::string text) { m_swipeCode = std::move(text); }
    void SetSuccessfulSwipe(bool value) { m_successfulSwipe = value; }
    void SetMobilePayment(bool value) { m_mobilePayment = value; }
    void SetSwipeAmountDue(int32_t cents) { m_swipeAmountDue = cents; }

    std::string GetTicket() const { return m_ticket; }
    std::string GetSubticket() const { return m_subticket; }
    std::string GetSwipeTime() const { return m_swipeTime; }
    std::string GetSwipeCode() const { return m_swipeCode; }
    bool GetSuccessfulSwipe() const { return m_successfulSwipe; }
    bool GetMobilePayment() const { return m_mobilePayment; }
    int32_t GetSwipeAmountDue() const { return m_swipeAmountDue; }

private:
    static const RecordField<CVOLM4_SwipeInfo> kFields[];

    std::string m_ticket;
    std::string m_subticket;
    bool m_successfulSwipe = false;
    bool m_mobilePayment = false;
    std::string m_swipeTime;
    int32_t m_swipeAmountDue = 0;
    std::string m_swipeCode;
};
