/*
 * Moves a swipe record to and from a value list and JSON, with the one table kFields driving all
 * four directions. A member added to the table therefore appears in both formats.
 */
#include "data/volm4/VOLM4_SwipeInfo.h"

#include "data/volm4/RecordRead.h"
#include "utilities/ValueList.h"

// In value-list order. "SUCESSFULSWIPE" is the store's spelling and must stay so.
const RecordField<CVOLM4_SwipeInfo> CVOLM4_SwipeInfo::kFields[] = {
    {"TICKET", &CVOLM4_SwipeInfo::m_ticket},
    {"SUBTICKET", &CVOLM4_SwipeInfo::m_subticket},
    {"SWIPE_CODE", &CVOLM4_SwipeInfo::m_swipeCode},
    {"MOBILEPAYMENT", &CVOLM4_SwipeInfo::m_mobilePayment},
    {"SUCESSFULSWIPE", &CVOLM4_SwipeInfo::m_successfulSwipe},
    {"SWIPE_AMOUNT_DUE", &CVOLM4_SwipeInfo::m_swipeAmountDue},
    {"SWIPETIME", &CVOLM4_SwipeInfo::m_swipeTime},
};

void CVOLM4_SwipeInfo::ToValueList(CValueList& list) const
{
    AddRecordFieldsToValueList<CVOLM4_SwipeInfo>(*this, kFields, list);
}

void CVOLM4_SwipeInfo::FromValueList(const CValueList& list)
{
    // Reads straight into this object and returns no result, unlike FromJson, which works on a
    // local record.
    ReadRecordFieldsFromValueList<CVOLM4_SwipeInfo>(list, *this, kFields);
}

Json::Value CVOLM4_SwipeInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_SwipeInfo>(*this, kFields, json);
    return json;
}

bool CVOLM4_SwipeInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    // The two-argument overload is virtual, so a derived class's version runs here.
    return FromJson(json, fault) || RejectRecord("CVOLM4_SwipeInfo", fault);
}

bool CVOLM4_SwipeInfo::FromJson(const Json::Value& json, std::string& fault)
{
    // A plain CVOLM4_SwipeInfo even when called on a derived object, so only the fields of this
    // class are read.
    CVOLM4_SwipeInfo read;
    CGuardedJsonReader reader(json);
    ConvertRecordFields<CVOLM4_SwipeInfo>(reader, read, kFields);
    return FinishRecordRead(reader, read, *this, fault);
}
