/*
 * Turns a report channel message into JSON and back. Both directions walk kReportRecordFields for
 * the records, so a row added there is written and read without a change here. The report and sync
 * parts are optional and appear in the JSON only when set. Reading gathers faults in one reader
 * and gives its verdict at the end.
 */
#include "data/report/shared/ReportMessage.h"

#include "utilities/JsonRead.h"

Json::Value& CReportMessage::ToJson(Json::Value& out) const
{
    // Whatever the caller had in out is dropped, so no old member can slip into the message.
    out = Json::Value(Json::objectValue);
    out["Type"] = m_type;
    out["For"] = m_for;
    out["Success"] = m_success;
    if (m_reportInfo) {
        Json::Value& info = out["ReportInfo"];
        info["LocalFilename"] = m_reportInfo->LocalFilename;
        info["RemoteFilename"] = m_reportInfo->RemoteFilename;
        info["FileSize"] = Json::UInt(m_reportInfo->FileSize);
        info["MD5"] = m_reportInfo->MD5;
    }
    if (m_syncInfo) {
        Json::Value& sync = out["SyncInfo"];
        sync["Streams"] = m_syncInfo->Streams;
        sync["Software"] = m_syncInfo->Software;
        sync["Marketing"] = m_syncInfo->Marketing;
    }
    // Written even when there are no records, as an empty array.
    Json::Value& records = out["Records"] = Json::Value(Json::arrayValue);
    for (const CReportRecord& record : m_records) {
        Json::Value& element = records.append(Json::Value(Json::objectValue));
        for (const ReportRecordField& field : kReportRecordFields) {
            // The member pointer picks the text and jsonKey names it: Store goes out as
            // "StoreNumber", not under its column name.
            element[field.jsonKey] = record.*field.field;
        }
    }
    out["PruneTime"] = m_pruneTime;
    out["StallNowTime"] = m_stallNowTime;
    out["RequestedTraces"] = m_requestedTraces;
    out["RemainingTraces"] = m_remainingTraces;
    return out;
}

bool CReportMessage::FromJson(const Json::Value& object)
{
    CGuardedJsonReader reader(object);
    reader.ConvertText("Type", m_type);
    reader.ConvertText("For", m_for);
    reader.ConvertBool("Success", m_success);
    reader.ConvertInt32("RequestedTraces", m_requestedTraces);
    reader.ConvertInt32("RemainingTraces", m_remainingTraces);

    // Cleared first, so a message object that is read into again does not keep the part from its
    // earlier content.
    m_reportInfo.reset();
    if (const Json::Value* member = reader.FindRecord("ReportInfo")) {
        CGuardedJsonReader infoReader(*member);
        m_reportInfo = std::make_unique<CReportInfo>();
        infoReader.ConvertText("LocalFilename", m_reportInfo->LocalFilename);
        infoReader.ConvertText("RemoteFilename", m_reportInfo->RemoteFilename);
        infoReader.ConvertUInt32("FileSize", m_reportInfo->FileSize);
        infoReader.ConvertText("MD5", m_reportInfo->MD5);
        // The nested reader keeps its own fault; without handing it on, FromJson would return true
        // for a broken ReportInfo.
        if (!infoReader.Ok()) {
            reader.AddNestedFault("ReportInfo", infoReader.Fault());
        }
    }
    m_syncInfo.reset();
    if (const Json::Value* member = reader.FindRecord("SyncInfo")) {
        m_syncInfo = std::make_unique<CSyncInfo>();
        // JsonCpp's operator[] may not be used by name on a text, number or array. The three
        // values then stay null; on an object a missing key also gives null.
        if (member->isObject()) {
            m_syncInfo->Streams = (*member)["Streams"];
            m_syncInfo->Software = (*member)["Software"];
            m_syncInfo->Marketing = (*member)["Marketing"];
        }
    }
    m_records.clear();
    if (const Json::Value* records = reader.FindArray("Records")) {
        for (Json::ArrayIndex index = 0; index < records->size(); ++index) {
            CGuardedJsonReader recordReader((*records)[index]);
            CReportRecord record;
            for (const ReportRecordField& field : kReportRecordFields) {
                recordReader.ConvertText(field.jsonKey, record.*field.field);
            }
            // The index tells which record failed, as in "Records[2]" for the third. The record is
            // still added and the loop goes on, so callers must heed the result.
            if (!recordReader.Ok()) {
                reader.AddNestedFault("Records[" + std::to_string(index) + "]", recordReader.Fault());
            }
            m_records.push_back(std::move(record));
        }
    }
    reader.ConvertText("PruneTime", m_pruneTime);
    reader.ConvertText("StallNowTime", m_stallNowTime);
    // Asked last, so that it covers the nested faults and the two times just read.
    return reader.Ok();
}
