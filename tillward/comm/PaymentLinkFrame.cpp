#include "tillward/comm/PaymentLinkFrame.h"

#include "utilities/JsonRead.h"
#include "utilities/MemoryBuffer2.h"
#include "utilities/log_manager/Log_Manager.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace payment_link {

std::string PaymentInfoBody(const CPaymentInfo& record)
{
    Json::StyledWriter writer;
    return writer.write(record.ToJson());
}

std::string FrameBody(const std::string& body)
{
    if (body.size() > kMaxBodyBytes)
        return {};
    char header[kHeaderBytes + 1];
    std::snprintf(header, sizeof(header), "%s%08zu", kFrameTag, body.size());
    std::string frame(header, kHeaderBytes);
    frame += body;
    return frame;
}

std::string EncodeFrame(const CPaymentInfo& record)
{
    return FrameBody(PaymentInfoBody(record));
}

std::unique_ptr<CMemoryBuffer2> EncodeFrameBuffer(const CPaymentInfo& record)
{
    const std::string frame = EncodeFrame(record);
    if (frame.empty())
        return nullptr;
    auto buffer = std::make_unique<CMemoryBuffer2>(frame.size());
    if (buffer->Write(0, frame.data(), frame.size()) != frame.size())
        return nullptr;
    return buffer;
}

} // namespace payment_link

using namespace payment_link;

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length field of a header already checked to hold 8 digits.
size_t LengthField(const char* header)
{
    size_t length = 0;
    for (size_t i = kTagBytes; i < kHeaderBytes; ++i)
        length = length * 10 + static_cast<size_t>(header[i] - '0');
    return length;
}

bool IsHeaderAt(const char* data)
{
    if (std::memcmp(data, kFrameTag, kTagBytes) != 0)
        return false;
    for (size_t i = kTagBytes; i < kHeaderBytes; ++i) {
        if (!IsDigit(data[i]))
            return false;
    }
    return LengthField(data) <= kMaxBodyBytes;
}

// Where a frame header starts inside a body's first bytes behind a complete JSON object: the length field
// was larger than the record, and the header is the next frame's. npos when there is none. A header inside
// one of the record's own texts has no complete object before it.
size_t NextFrameInBody(const char* body, size_t available)
{
    for (size_t at = 1; at + kHeaderBytes <= available; ++at) {
        const char* found = static_cast<const char*>(std::memchr(body + at, kFrameTag[0], available - at));
        if (found == nullptr)
            return std::string::npos;
        at = static_cast<size_t>(found - body);
        if (at + kHeaderBytes > available)
            return std::string::npos;
        Json::Value before;
        if (IsHeaderAt(found) && ParseJsonText(std::string(body, at), before) && before.isObject())
            return at;
    }
    return std::string::npos;
}

} // namespace

CPaymentLinkFrameReader::CPaymentLinkFrameReader(std::string logCategory)
    : m_category(std::move(logCategory))
{
}

void CPaymentLinkFrameReader::Append(const void* data, size_t size)
{
    if (size == 0)
        return;
    // Consumed bytes are dropped when they are the larger part, so the buffer never grows without bound.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(static_cast<const char*>(data), size);
}

void CPaymentLinkFrameReader::Clear()
{
    m_buffer.clear();
    m_start = 0;
}

void CPaymentLinkFrameReader::Consume(size_t count)
{
    m_start += count;
    if (m_start >= m_buffer.size())
        Clear();
}

bool CPaymentLinkFrameReader::StartsWithHeader() const { return IsHeaderAt(Data()); }

void CPaymentLinkFrameReader::SkipToFrameHeader()
{
    while (GetBufferedSize() >= kHeaderBytes && !StartsWithHeader())
        Consume(1);
}

std::unique_ptr<CPaymentInfo> CPaymentLinkFrameReader::ReceiveFrames()
{
    SkipToFrameHeader();
    if (GetBufferedSize() < kHeaderBytes)
        return nullptr;

    const size_t length = LengthField(Data());
    if (length == 0) {
        const std::string header(Data(), kHeaderBytes);
        LOG_ERROR(m_category.c_str(), "Discarding invalid message header: %s", header.c_str());
        Consume(kHeaderBytes);
        return nullptr;
    }
    const size_t available = std::min(length, GetBufferedSize() - kHeaderBytes);
    if (const size_t next = NextFrameInBody(Data() + kHeaderBytes, available); next != std::string::npos) {
        // Taken whole, the frame would swallow the frames behind it.
        LOG_ERROR(m_category.c_str(),
                  "Discarding message of %zu bytes whose JSON ends after %zu: a frame header follows it", length, next);
        Consume(kHeaderBytes + next);
        return nullptr;
    }
    if (GetBufferedSize() < kHeaderBytes + length)
        return nullptr;

    const std::string body(Data() + kHeaderBytes, length);
    Consume(kHeaderBytes + length);

    Json::Value root;
    std::string errors;
    if (!ParseJsonText(body, root, &errors) || !root.isObject()) {
        if (errors.empty())
            errors = "the message is no JSON object";
        LOG_WARNING(m_category.c_str(), "Invalid JSON message received: %s", errors.c_str());
        return nullptr;
    }
    auto record = std::make_unique<CPaymentInfo>();
    // A member the record cannot convert rejects the record (the record logs why); the link goes on.
    if (!record->FromJson(root))
        return nullptr;
    return record;
}

std::vector<std::unique_ptr<CPaymentInfo>> CPaymentLinkFrameReader::TakeRecords()
{
    std::vector<std::unique_ptr<CPaymentInfo>> records;
    for (;;) {
        const size_t before = GetBufferedSize();
        std::unique_ptr<CPaymentInfo> record = ReceiveFrames();
        if (record) {
            records.push_back(std::move(record));
        } else if (GetBufferedSize() == before) {
            return records;
        }
    }
}
