/*
 * Drives a message transport over a loopback connection, with the test as both owner and peer.
 * Send only queues a message; Tick does the work, writing what is queued, reading what has arrived
 * and cutting it into messages, which Receive then hands out one by one. Where a test judges what
 * a single Tick reads, it first waits until the bytes have arrived. A close by the peer keeps
 * messages already read, whereas Close and a new Attach drop them.
 */
#include "utilities/transport/volm_4.0/VOLM4Transport.h"

#include "utilities/socket_transport/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <vector>

namespace {

using namespace loopback;

std::unique_ptr<CVOLM4_Message> DataMessage(const std::string& body)
{
    auto message = std::make_unique<CVOLM4_Message>("DATA", "");
    message->SetHeader("Content-Type", "text/json");
    // The length must equal the body's size, because a reader takes just that many bytes as the
    // body.
    message->SetHeaderInt("Content-Length", static_cast<int32_t>(body.size()));
    auto buffer = std::make_unique<CMemoryBuffer2>(body.size());
    buffer->Write(0, body.data(), body.size());
    message->SetBody(std::move(buffer));
    return message;
}

std::string BodyText(const CVOLM4_Message& message)
{
    const CMemoryBuffer2* body = message.GetBody();
    return body ? std::string(static_cast<const char*>(body->GetData()), body->GetSize()) : "-";
}

class VOLM4TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = pair.client;
        transport.Attach(pair.TakeClient());
    }

    // Ticks as the owner would until `count` messages have been received (or patience runs out).
    std::vector<std::unique_ptr<CVOLM4_Message>> TickUntilReceived(size_t count)
    {
        std::vector<std::unique_ptr<CVOLM4_Message>> messages;
        // The result may hold fewer messages than asked for when patience runs out, so callers
        // assert the size before they index. It may also hold more, since each round takes all
        // there is.
        WaitUntil([&] {
            transport.Tick();
            while (std::unique_ptr<CVOLM4_Message> message = transport.Receive())
                messages.push_back(std::move(message));
            return messages.size() >= count;
        });
        return messages;
    }

    testing_support::LogCapture log;
    ConnectedPair pair;
    SocketHandle client = kInvalidSocket;
    CVOLM4Transport transport;
};

TEST_F(VOLM4TransportTest, QueuedMessagesAreWrittenExactlyInOneTick)
{
    transport.Send(std::make_unique<CVOLM4_Message>("CMD", "hi"));
    transport.Send(DataMessage(std::string("{\"a\":\"\0\"}\n", 10)));
    transport.Tick();

    const std::string expected = std::string("CMD hi\r\n\r\n") +
                                 "DATA \r\nContent-Length: 10\r\nContent-Type: text/json\r\n\r\n" +
                                 std::string("{\"a\":\"\0\"}\n", 10);
    EXPECT_EQ(expected, pair.PeerRead(expected.size()));
}

TEST_F(VOLM4TransportTest, TwoMessagesInOneChunkComeOutOfOneTick)
{
    const std::string both = "RESP hi\r\n\r\nRESP capabilities\r\nContent-Length: 2\r\n\r\n{}";
    ASSERT_TRUE(pair.PeerWrite(both));
    ASSERT_TRUE(WaitAvailable(client, static_cast<int>(both.size())));

    transport.Tick();
    std::unique_ptr<CVOLM4_Message> first = transport.Receive();
    std::unique_ptr<CVOLM4_Message> second = transport.Receive();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ("hi", first->GetResource());
    EXPECT_EQ("capabilities", second->GetResource());
    EXPECT_EQ("{}", BodyText(*second));
    EXPECT_EQ(nullptr, transport.Receive());
}

// Until then its bytes count as received and as the part of a message not yet whole; a whole one before it does not.
TEST_F(VOLM4TransportTest, MessageSplitOverChunksComesOutWhenItsLastByteArrives)
{
    const std::string whole = "RESP hi\r\n\r\n";
    const std::string head = "DATA \r\nContent-Length: 6\r\n\r\nabc";
    ASSERT_TRUE(pair.PeerWrite(whole + head));
    ASSERT_TRUE(WaitAvailable(client, static_cast<int>(whole.size() + head.size())));
    transport.Tick();
    ASSERT_NE(nullptr, transport.Receive());
    EXPECT_EQ(nullptr, transport.Receive());
    // Fetched once and read again after later ticks: the counters behind the pointer go on
    // changing.
    const std::shared_ptr<const CVOLM4ReceivedBytes> received = transport.GetReceivedBytes();
    // 11 + 31 = 42 bytes in total, of which the 31 of the unfinished message are partial; the
    // three bytes sent later make it 45 and 0.
    EXPECT_EQ(whole.size() + head.size(), received->total.load());
    EXPECT_EQ(head.size(), received->partial.load());

    ASSERT_TRUE(pair.PeerWrite("def"));
    std::vector<std::unique_ptr<CVOLM4_Message>> messages = TickUntilReceived(1);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("abcdef", BodyText(*messages[0]));
    EXPECT_EQ(whole.size() + head.size() + 3, received->total.load());
    EXPECT_EQ(0u, received->partial.load());
}

TEST_F(VOLM4TransportTest, LastMessageBeforeThePeerClosesIsDelivered)
{
    // A message of exactly one full read, then the orderly end: both are seen by the same read pump.
    const size_t bodySize = CSocketTransport::kReadChunkBytes - 31;
    // The 31 taken off the chunk size is the text before the body: 7 for the start line, 16 for
    // the header name with its colon and blank, 4 for the digits of 8161 and 4 for two line
    // breaks.
    const std::string text =
        "DATA \r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n" + std::string(bodySize, 'b');
    ASSERT_EQ(static_cast<size_t>(CSocketTransport::kReadChunkBytes), text.size());
    ASSERT_TRUE(pair.PeerWrite(text));
    CloseTcpIpSocket(pair.peer);
    ASSERT_TRUE(WaitUntil([&] {
        // Both conditions must hold at once: the peer's end has arrived and the full chunk is
        // still unread, so that one tick meets both.
        pollfd hangUp { client, POLLRDHUP, 0 };
        return poll(&hangUp, 1, 0) == 1 && Available(client) == CSocketTransport::kReadChunkBytes;
    }));

    transport.Tick();
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_EQ(0, transport.GetLastError());
    std::unique_ptr<CVOLM4_Message> message = transport.Receive();
    ASSERT_NE(nullptr, message);
    EXPECT_EQ(bodySize, BodyText(*message).size());
}

TEST_F(VOLM4TransportTest, MalformedInputIsLoggedAndDroppedAndTheConnectionStays)
{
    // The refused length must not make the transport wait for a body; only the header section
    // goes, and the greeting after it survives.
    ASSERT_TRUE(pair.PeerWrite("DATA \r\nContent-Length: 999999999\r\n\r\nCMD hi\r\n\r\n"));
    std::vector<std::unique_ptr<CVOLM4_Message>> messages = TickUntilReceived(1);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("hi", messages[0]->GetResource());
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_TRUE(log.Has("Received malformed message: DATA \\r\\nContent-Length: 999999999\\r\\n\\r\\n"));
}

TEST_F(VOLM4TransportTest, MessagesBeyondTheInboundRingWaitForTheNextTick)
{
    // Verb-only messages, numbered, written while the owner ticks without taking anything.
    std::string many;
    // kQueueCapacity messages are one more than the ring holds, so just one has to wait.
    for (int i = 0; i < CVOLM4Transport::kQueueCapacity; ++i)
        many += std::to_string(i) + "\n\n";
    size_t written = 0;
    ASSERT_TRUE(WaitUntil([&] {
        // A send may take only part of the text, so written tracks the progress, and the tick in
        // each round makes room for more.
        const long sent = SocketSend(pair.peer, many.data() + written, static_cast<long>(many.size() - written), 0);
        if (sent > 0)
            written += static_cast<size_t>(sent);
        transport.Tick();
        return written == many.size() && Available(client) == 0;
    }));

    int taken = 0;
    while (std::unique_ptr<CVOLM4_Message> message = transport.Receive())
        ASSERT_EQ(std::to_string(taken++), message->GetVerb());
    EXPECT_EQ(CVOLM4Transport::kQueueCapacity - 1, taken);

    // No new bytes arrive before this tick; the message comes from what the transport had already
    // read.
    transport.Tick();
    std::unique_ptr<CVOLM4_Message> last = transport.Receive();
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(std::to_string(taken), last->GetVerb());
}

TEST_F(VOLM4TransportTest, NewConnectionStartsWithNothingOfTheOld)
{
    // Half a message and an untaken message from the first connection, and a message not yet written.
    ASSERT_TRUE(pair.PeerWrite("RESP hi\r\n\r\nRESP capa"));
    ASSERT_TRUE(WaitAvailable(client, 19));
    transport.Tick();
    // Sent after the tick, so it is still queued when the second connection is attached.
    transport.Send(std::make_unique<CVOLM4_Message>("CMD", "stale"));

    ConnectedPair second;
    transport.Attach(second.TakeClient());
    EXPECT_EQ(nullptr, transport.Receive());
    ASSERT_TRUE(second.PeerWrite("RESP hi\r\n\r\n"));
    transport.Send(std::make_unique<CVOLM4_Message>("CMD", "capabilities"));
    std::vector<std::unique_ptr<CVOLM4_Message>> messages = TickUntilReceived(1);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("RESP", messages[0]->GetVerb());
    // Had the old half been kept, the text would have read RESP capaRESP hi and the resource would
    // be capaRESP hi.
    EXPECT_EQ("hi", messages[0]->GetResource());
    // These 20 bytes are the first on the new connection, so the stale message would show here.
    EXPECT_EQ("CMD capabilities\r\n\r\n", second.PeerRead(20));

    transport.Close();
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_EQ(nullptr, transport.Receive());
}

}  // namespace
