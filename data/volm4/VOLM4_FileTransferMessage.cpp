/*
 * Converts file transfer messages and the file blocks inside them to and from JSON. A block checks
 * its declared size against the decoded Base64 text before it keeps any bytes. The message reads
 * its flat members from a table and leaves block and package to their own conversions.
 */
#include "data/volm4/VOLM4_FileTransferMessage.h"

#include "data/volm4/RecordRead.h"
#include "utilities/Base64.h"

bool CVOLM4_FileBlock::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_FileBlock", fault);
}

bool CVOLM4_FileBlock::FromJson(const Json::Value& json, std::string& fault)
{
    // The checks below run on this scratch block, so a block being reused does not lend old bytes
    // or sizes to the new read.
    CVOLM4_FileBlock read;
    CGuardedJsonReader reader(json);
    ReadStrictText(reader, "LocalName", read.m_localName, true);
    ReadStrictText(reader, "RemoteName", read.m_remoteName, true);
    reader.ConvertInt32("OffsetBytes", read.m_offsetBytes);
    reader.ConvertInt32("SizeBytes", read.m_sizeBytes);
    reader.ConvertInt32("BlockId", read.m_blockId);
    // Must come before the cast to size_t further down, where -1 would turn into the largest
    // possible value.
    if (read.m_sizeBytes < 0)
        reader.AddFault("\"SizeBytes\" " + std::to_string(read.m_sizeBytes) + " is negative");

    std::string text;
    // Absent "Bytes" are allowed: the block then has a size but no content, as in a request.
    if (reader.Ok() && reader.Has("Bytes"))
        ReadStrictText(reader, "Bytes", text, true);
    // Ok is asked again because the text read just above may have added a fault of its own.
    if (reader.Ok() && reader.Has("Bytes")) {
        // Never trust "SizeBytes" beyond what the text holds.
        const std::string decoded = Base64Decode(text);
        const size_t size = static_cast<size_t>(read.m_sizeBytes);
        // Too few bytes are refused, surplus ones are cut off. With "Bytes" "AQIDBA==", which
        // decodes to 1, 2, 3, 4, a "SizeBytes" of 3 keeps 1, 2, 3, and a "SizeBytes" of 5 is a
        // fault. A size of 0 gives held but empty bytes, so HasBytes is true.
        if (decoded.size() < size)
            reader.AddFault("\"Bytes\" decode to " + std::to_string(decoded.size()) + " bytes, \"SizeBytes\" is "
                            + std::to_string(size));
        else
            read.m_bytes.emplace(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(size));
    }
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_FileBlock::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["LocalName"] = m_localName;
    json["RemoteName"] = m_remoteName;
    json["OffsetBytes"] = m_offsetBytes;
    json["SizeBytes"] = m_sizeBytes;
    json["BlockId"] = m_blockId;
    // Tests whether bytes are held, not whether there are any, so an empty vector still writes the
    // member.
    if (m_bytes)
        json["Bytes"] = Base64Encode(m_bytes->data(), static_cast<uint32_t>(m_bytes->size()));
    return json;
}

void CVOLM4_FileBlock::SetBytes(std::vector<uint8_t> bytes)
{
    // The count must be taken before the move, which empties the parameter. It has to fit in an
    // int32_t.
    m_sizeBytes = static_cast<int32_t>(bytes.size());
    m_bytes = std::move(bytes);
}

// "Status" is a number here, unlike the true or false status of the channel message.
const RecordField<CVOLM4_FileTransferMessage> CVOLM4_FileTransferMessage::kFields[] = {
    {"Type", &CVOLM4_FileTransferMessage::m_type},
    {"For", &CVOLM4_FileTransferMessage::m_for},
    {"Status", &CVOLM4_FileTransferMessage::m_status},
};

bool CVOLM4_FileTransferMessage::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_FileTransferMessage", fault);
}

bool CVOLM4_FileTransferMessage::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_FileTransferMessage read;
    CGuardedJsonReader reader(json);
    ConvertRecordFields<CVOLM4_FileTransferMessage>(reader, read, kFields);
    ReadNestedRecord(reader, "FileBlock", read.m_fileBlock);
    ReadNestedRecord(reader, "FilePackage", read.m_filePackage);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_FileTransferMessage::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CVOLM4_FileTransferMessage>(*this, kFields, json);
    // Block and package are independent of each other, and one not held leaves no member behind.
    if (m_fileBlock)
        json["FileBlock"] = m_fileBlock->ToJson();
    if (m_filePackage)
        json["FilePackage"] = m_filePackage->ToJson();
    return json;
}
