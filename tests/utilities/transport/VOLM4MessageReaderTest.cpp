/*
 * Feeds one byte stream to a message reader in pieces of several sizes and expects the same
 * messages each time. Append adds bytes, and Next gives one whole message after another until it
 * returns null, which means that what is left is not yet a message. Malformed text is dropped and
 * logged along the way, without ending the run of messages.
 */
#include "utilities/transport/volm_4.0/VOLM4MessageReader.h"

#include "utilities/socket_transport/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Describe(const CVOLM4_Message& message)
{
    std::string text = message.GetVerb() + "|" + message.GetResource() + "|";
    for (const auto& [name, value] : message.GetHeaders())
        text += name + "=" + value + ";";
    text += "|";
    const CMemoryBuffer2* body = message.GetBody();
    text += body ? std::string(static_cast<const char*>(body->GetData()), body->GetSize()) : "-";
    return text;
}

// Good messages with bad text between them, and the start of one more at the end.
const std::string kStream = std::string("CMD hi\r\n\r\n") +                            //
                            "DATA \r\nContent-Length: 3\r\n\r\n{}\n" +                 //
                            "DATA \r\nBroken\r\n" +                                    // dropped up to here
                            "RESP hi\r\n\r\n" +                                        //
                            "DATA \r\ncontent-length: 10\r\n\r\n" + "CMD x\r\n\r\n" +  // no length: body bytes
                            "DATA \r\nContent-Length: -1\r\n\r\n" +                    // dropped
                            "RESP capabilities\r\nContent-Length: 2\r\n\r\n{}" +       //
                            "CMD h";

// Six messages: the two malformed stretches leave no entry here, only a log line.
const std::vector<std::string> kExpected = {
    "CMD|hi||-", "DATA||Content-Length=3;|{}\n",           "RESP|hi||-", "DATA||content-length=10;|-",
    "CMD|x||-",  "RESP|capabilities|Content-Length=2;|{}",
};

TEST(VOLM4MessageReaderTest, SameMessagesWhateverThePiecesTheTextArrivesIn)
{
    // Size 1 splits every line break between its two bytes, while the full size makes Next get
    // past the bad text with no new Append in between.
    for (size_t piece :
         { kStream.size(), size_t { 1 }, size_t { 2 }, size_t { 3 }, size_t { 7 }, size_t { 13 }, size_t { 64 } }) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        testing_support::LogCapture log;
        CVOLM4MessageReader reader;
        std::vector<std::string> read;
        for (size_t at = 0; at < kStream.size(); at += piece) {
            reader.Append(kStream.data() + at, std::min(piece, kStream.size() - at));
            while (std::unique_ptr<CVOLM4_Message> message = reader.Next())
                read.push_back(Describe(*message));
        }
        EXPECT_EQ(kExpected, read);
        // The five bytes of CMD h, kept for a message that has not ended.
        EXPECT_EQ(5u, reader.GetPendingBytes());
        // Line breaks are logged as visible escapes, and the real one at the end shows that the
        // logged text stops before RESP hi.
        EXPECT_TRUE(log.Has("Received malformed message: DATA \\r\\nBroken\\r\\n\n"));
        EXPECT_TRUE(log.Has("Received malformed message: DATA \\r\\nContent-Length: -1\\r\\n\\r\\n\n"));
    }
}

TEST(VOLM4MessageReaderTest, TextThatNeverEndsItsHeadersIsDroppedInLimitSizedPieces)
{
    testing_support::LogCapture log;
    CVOLM4MessageReader reader;
    const std::string flood = "DATA \r\nX: " + std::string(3 * kMaxVolm4HeaderBytes, 'z');
    reader.Append(flood.data(), flood.size());
    EXPECT_EQ(nullptr, reader.Next());
    // The flood is 10 bytes more than three limits, so three drops of one limit each leave 10
    // bytes.
    EXPECT_LT(reader.GetPendingBytes(), kMaxVolm4HeaderBytes);
    EXPECT_TRUE(log.Has("Received malformed message: DATA \\r\\nX: zzz"));

    // What is left of the flood reads as a start line once a line break comes; the greeting after it is whole.
    reader.Append("\r\n\r\nCMD hi\r\n\r\n", 14);
    std::vector<std::string> read;
    while (std::unique_ptr<CVOLM4_Message> message = reader.Next())
        read.push_back(Describe(*message));
    ASSERT_FALSE(read.empty());
    // Only the last entry is checked, as the leftover of the flood can come out as a message of
    // its own before the greeting.
    EXPECT_EQ("CMD|hi||-", read.back());
    EXPECT_EQ(0u, reader.GetPendingBytes());
}

}  // namespace
