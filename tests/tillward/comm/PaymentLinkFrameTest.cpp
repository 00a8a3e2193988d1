/*
 * Pins the payment link's wire format and the way its reader recovers from bad input. Records are
 * encoded into frames, a tag with a zero-padded length and a JSON body, and such bytes, cut or
 * spoiled in chosen ways, are appended to a reader that hands records back one at a time. A null
 * from the reader can mean that bytes are still to come or that a bad message was just dropped, so
 * the tests count passes as well as records. The table test covers recovery; the tests around it
 * fix the encoding, the log text and what stays buffered.
 */
#include "tillward/comm/PaymentLinkFrame.h"

#include "utilities/MemoryBuffer2.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace payment_link;

std::string Frame(const std::string& operation)
{
    CPaymentInfo record;
    record.SetOperation(operation);
    return EncodeFrame(record);
}

// The reader as its owner runs it: after each read, one pass takes records until the first null. Gives the
// operations of every record, with "|" where a pass ended.
std::string ReadPasses(CPaymentLinkFrameReader& reader, const std::vector<std::string>& reads, int extraPasses)
{
    std::string seen;
    auto pass = [&] {
        // A null stops the pass even when a whole frame is still buffered: after a header with
        // length 0 the frame behind it waits for the next pass. That is what extraPasses is for,
        // and the number of bars is the number of reads plus extraPasses.
        while (std::unique_ptr<CPaymentInfo> record = reader.ReceiveFrames())
            seen += record->GetOperation() + " ";
        seen += "|";
    };
    for (const std::string& bytes : reads) {
        reader.Append(bytes.data(), bytes.size());
        pass();
    }
    for (int i = 0; i < extraPasses; ++i)
        pass();
    return seen;
}

TEST(PaymentLinkFrameTest, AFrameIsTheTagTheZeroPaddedLengthAndTheStyledBody)
{
    CPaymentInfo record;
    record.SetType("RQST");
    record.SetOperation("ECHO");
    record.SetTipAmount(200);
    const std::string body = PaymentInfoBody(record);
    EXPECT_EQ(body, Json::StyledWriter().write(record.ToJson()));
    EXPECT_NE(body.find("\n   \"Operation\" : \"ECHO\""), std::string::npos);
    EXPECT_EQ(body.back(), '\n');

    // Four tag letters, eight digits and the terminating null make 13; a smaller array would make
    // snprintf cut the length short.
    char header[13];
    std::snprintf(header, sizeof(header), "VOLM%08zu", body.size());
    const std::string frame = EncodeFrame(record);
    EXPECT_EQ(frame, header + body);

    std::unique_ptr<CMemoryBuffer2> block = EncodeFrameBuffer(record);
    ASSERT_TRUE(block);
    EXPECT_EQ(std::string(static_cast<const char*>(block->GetData()), block->GetSize()), frame);

    // A body of 123 bytes: 135 bytes on the wire.
    const std::string body123(123, 'x');
    EXPECT_EQ(FrameBody(body123), "VOLM00000123" + body123);
    // One byte over the limit yields an empty string, not a cut frame.
    EXPECT_EQ(FrameBody(std::string(kMaxBodyBytes + 1, 'x')), "");
}

TEST(PaymentLinkFrameTest, AReadRecordEqualsTheWrittenOne)
{
    CPaymentInfo record;
    record.SetOperation("RUN_PAYMENT_AUTO");
    record.SetAmountRequested(1000);
    record.SetTipAmount(150);
    record.SetCardNumber("4111");
    record.SetBalanceSupported(true);
    Json::Value info;
    info["Terminal"] = "T1";
    record.SetProcessorInfo(info);
    const std::string frame = EncodeFrame(record);

    CPaymentLinkFrameReader reader("Test");
    reader.Append(frame.data(), frame.size());
    std::unique_ptr<CPaymentInfo> read = reader.ReceiveFrames();
    ASSERT_TRUE(read);
    // Comparing the JSON forms covers the text, number, flag and nested fields in one check.
    EXPECT_EQ(read->ToJson(), record.ToJson());
    EXPECT_EQ(reader.GetBufferedSize(), 0u);
}

TEST(PaymentLinkFrameTest, TheReaderResynchronisesAsTheLinkAlwaysHas)
{
    const std::string echo = Frame("ECHO");
    const std::string status = Frame("QUERY_STATUS");
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        int extraPasses;
        std::string expected;
        // Lines that must appear among those logged. An empty list checks nothing about the log,
        // so it does not claim silence.
        std::vector<std::string> logged;
    };
    // The split case gives "VOLM00" first, then 20 bytes that finish the 12-byte header and bring
    // 14 bytes of the body, then the rest, so two passes end empty before ECHO. In the oversized
    // cases {"Operation":"X"} is 17 bytes long while the header claims 5000 or 100; the reader
    // must drop it without swallowing the frames that follow.
    const Case cases[] = {
        { "one frame", { echo }, 0, "ECHO |", {} },
        { "split in the header and the body",
          { echo.substr(0, 6), echo.substr(6, 20), echo.substr(26) },
          0,
          "||ECHO |",
          {} },
        { "two frames in one read", { echo + status }, 0, "ECHO QUERY_STATUS |", {} },
        { "two stray bytes first", { "\r\n" + echo }, 0, "ECHO |", {} },
        { "a letter in the length", { "VOLM0000a123" + echo }, 0, "ECHO |", {} },
        { "garbage between frames", { echo + "garbage VOLM" + status }, 0, "ECHO QUERY_STATUS |", {} },
        { "a length beyond the limit", { "VOLM99999999" + echo }, 0, "ECHO |", {} },
        { "a length of 0 ends the pass",
          { "VOLM00000000" + echo },
          1,
          "|ECHO |",
          { "Error | Discarding invalid message header: VOLM00000000" } },
        { "a JSON array",
          { FrameBody("[1, 2]\n") + echo },
          1,
          "|ECHO |",
          { "Warning | Invalid JSON message received: the message is no JSON object" } },
        { "broken JSON", { FrameBody("{\"Operation\": ") + echo }, 1, "|ECHO |", {} },
        { "a TipAmount of text",
          { FrameBody("{\"Operation\": \"ECHO\", \"TipAmount\": \"ten\"}") + status },
          1,
          "|QUERY_STATUS |",
          {} },
        { "an incomplete frame waits", { echo.substr(0, echo.size() - 1) }, 2, "|||", {} },
        { "a length larger than its JSON, then a frame",
          { "VOLM00005000{\"Operation\":\"X\"}" + status },
          1,
          "|QUERY_STATUS |",
          { "Error | Discarding message of 5000 bytes whose JSON ends after 17: a frame header follows it" } },
        { "a length larger than its JSON, the next frame split",
          { "VOLM00005000{\"Operation\":\"X\"}" + status.substr(0, 5), status.substr(5) },
          1,
          "||QUERY_STATUS |",
          {} },
        { "a length larger than its JSON, whole frames fill it",
          { "VOLM00000100{\"Operation\":\"X\"}" + echo + status },
          1,
          "|ECHO QUERY_STATUS |",
          {} },
    };
    for (const Case& c : cases) {
        // Declared per case, so bytes or log lines left by one case cannot affect the next.
        testing_support::LogCapture log;
        CPaymentLinkFrameReader reader("Test");
        EXPECT_EQ(ReadPasses(reader, c.reads, c.extraPasses), c.expected) << c.name;
        const std::vector<std::string> lines = log.Messages();
        for (const std::string& line : c.logged)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.name << ": " << line;
    }
}

TEST(PaymentLinkFrameTest, BrokenJsonIsLoggedWithTheParsersMessage)
{
    testing_support::LogCapture log;
    CPaymentLinkFrameReader reader("Test");
    const std::string frame = FrameBody("{\"Operation\": ");
    reader.Append(frame.data(), frame.size());
    EXPECT_FALSE(reader.ReceiveFrames());
    EXPECT_EQ(reader.GetBufferedSize(), 0u);
    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 1u);
    // The parser's own wording belongs to the library, so just the prefix and the presence of some
    // text behind it are fixed.
    EXPECT_EQ(lines[0].rfind("Warning | Invalid JSON message received: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("Warning | Invalid JSON message received: ").size());
}

// A header inside a body's text is the body's own when no complete JSON object stands before it.
TEST(PaymentLinkFrameTest, AHeaderInsideAStringOfTheBodyIsTheBodys)
{
    CPaymentInfo record;
    record.SetOperation("ECHO");
    record.SetTicketNumber("VOLM00000012{}");
    const std::string frame = EncodeFrame(record);
    CPaymentLinkFrameReader reader("Test");
    // Without its last byte the frame is incomplete, yet the ticket number inside already looks
    // like a header. The reader has to wait rather than skip to that inner header, or the outer
    // record would be lost.
    reader.Append(frame.data(), frame.size() - 1);
    EXPECT_FALSE(reader.ReceiveFrames());
    reader.Append(frame.data() + frame.size() - 1, 1);
    std::unique_ptr<CPaymentInfo> read = reader.ReceiveFrames();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetTicketNumber(), "VOLM00000012{}");
}

// Garbage with no header keeps at most the 11 bytes that could still begin one.
TEST(PaymentLinkFrameTest, GarbageIsDroppedUpToAPossibleHeaderStart)
{
    CPaymentLinkFrameReader reader("Test");
    const std::string garbage(100000, 'z');
    reader.Append(garbage.data(), garbage.size());
    EXPECT_FALSE(reader.ReceiveFrames());
    EXPECT_EQ(reader.GetBufferedSize(), kHeaderBytes - 1);

    const std::string echo = Frame("ECHO");
    // The echo frame lands behind the 11 kept bytes of garbage, which must be skipped to find it.
    reader.Append(echo.data(), echo.size());
    std::unique_ptr<CPaymentInfo> record = reader.ReceiveFrames();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetOperation(), "ECHO");
}

}  // namespace
