#pragma once

#include "data/volm4/PaymentInfo.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CMemoryBuffer2;

// The frame of the payment link, the same in both directions and in both programs: "VOLM", the body length
// as 8 zero-padded decimal digits, then the body, one payment record as styled JSON text. Frames follow one
// another on the stream with nothing between them.
namespace payment_link {

constexpr char kFrameTag[] = "VOLM";
constexpr size_t kTagBytes = 4;
constexpr size_t kLengthDigits = 8;
constexpr size_t kHeaderBytes = kTagBytes + kLengthDigits;
// Payment records are a few kilobytes. A header announcing more than this is taken for garbage and skipped
// like any other, so a corrupt length cannot make the reader hold back the stream for 100 MB.
constexpr size_t kMaxBodyBytes = 1024 * 1024;

// The record's JSON written by the styled writer (three-space indentation, ending with a newline).
std::string PaymentInfoBody(const CPaymentInfo& record);
// The frame of a body text; an empty text when the body is longer than kMaxBodyBytes.
std::string FrameBody(const std::string& body);
// The frame of one record, as bytes and as a block for a socket transport's send queue.
std::string EncodeFrame(const CPaymentInfo& record);
std::unique_ptr<CMemoryBuffer2> EncodeFrameBuffer(const CPaymentInfo& record);

} // namespace payment_link

// The resynchronising reader of one direction of the payment link: received bytes are appended as they
// come, ReceiveFrames is called until it gives null. Not thread-safe: one owner thread.
class CPaymentLinkFrameReader {
public:
    // Log lines go out under the owner's category.
    explicit CPaymentLinkFrameReader(std::string logCategory);

    void Append(const void* data, size_t size);
    void Clear();
    size_t GetBufferedSize() const { return m_buffer.size() - m_start; }

    // The next complete record, or null. Null ends the owner's extraction for this pass: when more bytes are
    // needed, after a header of length 0 (logged, its 12 bytes dropped) and after a body that is no JSON
    // object or no valid payment record (logged, the frame dropped). What is still buffered is looked at
    // again on the next call.
    std::unique_ptr<CPaymentInfo> ReceiveFrames();
    // Every record the buffer holds, in order: reading goes on past a dropped frame until only an incomplete
    // frame (or nothing) is left, so that a record behind a bad frame is not left for a pass that may not come.
    std::vector<std::unique_ptr<CPaymentInfo>> TakeRecords();

    // Drops leading bytes one at a time until the buffer starts with a header ("VOLM", 8 decimal digits, a
    // length of at most kMaxBodyBytes) or holds no more than 11 bytes.
    void SkipToFrameHeader();

private:
    bool StartsWithHeader() const;
    const char* Data() const { return m_buffer.data() + m_start; }
    void Consume(size_t count);

    std::string m_category;
    std::string m_buffer;
    // Bytes before this offset are consumed; they are dropped in bulk so that resynchronising over garbage
    // does not move the rest of the buffer once per byte.
    size_t m_start = 0;
};
