/*
 * Exercises a socket transport over a loopback TCP connection, with the test playing the peer.
 * Outgoing buffers enter through QueueSend and leave when SendQueued pumps them; incoming bytes
 * are read by Receive and handed over chunk by chunk through TakeReceived. A pump returning false
 * means there is no connection any more, and GetLastError then tells an orderly end (0) from a
 * failure. The fixture gives each test its own pair, transport and log.
 */
#include "utilities/socket_transport/SocketTransport.h"

#include "LoopbackSockets.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace loopback;

std::unique_ptr<CMemoryBuffer2> Buffer(const std::string& text)
{
    auto buffer = std::make_unique<CMemoryBuffer2>(text.size());
    buffer->Write(0, text.data(), text.size());
    return buffer;
}

std::string Text(const CMemoryBuffer2& buffer)
{
    return std::string(static_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// A text whose every position is recognisable, so that a reordered or repeated piece shows.
std::string Pattern(size_t size, char seed)
{
    std::string text(size, '\0');
    // Values rise by one for 61 bytes, and each of seven such runs starts one higher: with seed
    // 'A', index 0 is 'A', index 60 is '}' and index 61 is 'B'. The text repeats after 61 * 7 =
    // 427 bytes, which does not divide 8192, so swapping two neighbouring read chunks changes the
    // result.
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(seed + static_cast<char>(i % 61) + static_cast<char>((i / 61) % 7));
    return text;
}

std::vector<size_t> TakeChunkSizes(CSocketTransport& transport, std::string* bytes = nullptr)
{
    std::vector<size_t> sizes;
    // Only a null pointer ends the loop, so a chunk of size zero would still be counted. Taking
    // empties the transport's received queue, so a second call sees only what later pumps read.
    while (std::unique_ptr<CMemoryBuffer2> chunk = transport.TakeReceived()) {
        sizes.push_back(chunk->GetSize());
        if (bytes)
            *bytes += Text(*chunk);
    }
    return sizes;
}

class SocketTransportTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the log capture outlives the transport and still
    // stands while the transport is torn down.
    testing_support::LogCapture log;
    ConnectedPair pair;
    CSocketTransport transport;
};

TEST_F(SocketTransportTest, QueuedBuffersReachThePeerInOrderIncludingThoseQueuedBeforeAttach)
{
    // A server queues for a client that has not come yet; an empty buffer is no reason to hang up.
    ASSERT_TRUE(transport.QueueSend(Buffer("first ")));
    transport.Attach(pair.TakeClient());
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_EQ(0, transport.GetLastError());
    ASSERT_TRUE(transport.QueueSend(Buffer("")));
    ASSERT_TRUE(transport.QueueSend(Buffer("second")));

    EXPECT_TRUE(transport.SendQueued());
    EXPECT_EQ("first second", pair.PeerRead(12));
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_TRUE(log.Has("Send bytes=6"));
}

TEST_F(SocketTransportTest, PartlyWrittenBufferIsFinishedBeforeTheNextStartsAcrossPumps)
{
    transport.Attach(pair.TakeClient());
    const std::string big = Pattern(16 * 1024 * 1024, 'A');
    const std::string after = Pattern(1000, 'a');
    ASSERT_TRUE(transport.QueueSend(Buffer(big)));
    ASSERT_TRUE(transport.QueueSend(Buffer(after)));

    // The socket cannot take 16 MiB at once: the first pump leaves the rest pending, and a full socket is
    // neither an error nor a reason to log.
    EXPECT_TRUE(transport.SendQueued());
    EXPECT_TRUE(log.Has("Send "));
    EXPECT_TRUE(transport.SendQueued());
    EXPECT_FALSE(log.Has("Error writing"));

    std::string received;
    char chunk[65536];
    int pumps = 0;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (received.size() < big.size() + after.size() && std::chrono::steady_clock::now() < deadline) {
        ++pumps;
        ASSERT_TRUE(transport.SendQueued());
        pollfd readable { pair.peer, POLLIN, 0 };
        // The same thread pumps and drains, so the wait is limited to 10 ms and the read does not
        // block; otherwise the next pump, which has to refill the socket, might never come.
        poll(&readable, 1, 10);
        const long count = SocketReceive(pair.peer, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (count > 0)
            received.append(chunk, static_cast<size_t>(count));
    }
    ASSERT_EQ(big.size() + after.size(), received.size()) << "pumps: " << pumps;
    EXPECT_TRUE(received == big + after) << "bytes reordered, repeated or interleaved";
}

TEST_F(SocketTransportTest, ReadOfAFullChunkIsFollowedByAnotherInTheSamePump)
{
    // Copied before TakeClient gives the socket away; the test still needs the handle to ask how
    // many bytes have arrived.
    const SocketHandle client = pair.client;
    transport.Attach(pair.TakeClient());
    const std::string sent = Pattern(CSocketTransport::kReadChunkBytes + 100, '0');
    ASSERT_TRUE(pair.PeerWrite(sent));
    // All 8292 bytes must be there before the pump; with fewer, the reads could end early and the
    // chunk sizes would differ from 8192 and 100.
    ASSERT_TRUE(WaitAvailable(client, static_cast<int>(sent.size())));

    EXPECT_TRUE(transport.Receive());
    std::string bytes;
    EXPECT_EQ((std::vector<size_t> { 8192, 100 }), TakeChunkSizes(transport, &bytes));
    EXPECT_EQ(sent, bytes);
    EXPECT_TRUE(log.Has("Received Bytes=8192"));

    // Nothing waiting is no error.
    EXPECT_TRUE(transport.Receive());
    EXPECT_TRUE(transport.IsConnected());
}

TEST_F(SocketTransportTest, BytesSentJustBeforeThePeerClosesAreHandedOver)
{
    const SocketHandle client = pair.client;
    transport.Attach(pair.TakeClient());
    // A full chunk and then the orderly end: the read after the chunk sees the end in the same pump.
    const std::string last = Pattern(CSocketTransport::kReadChunkBytes, 'x');
    ASSERT_TRUE(pair.PeerWrite(last));
    ASSERT_TRUE(WaitAvailable(client, static_cast<int>(last.size())));
    CloseTcpIpSocket(pair.peer);
    ASSERT_TRUE(transport.QueueSend(Buffer("never sent")));

    // The end of the stream may arrive after the data, so a pump can still return true at first;
    // it is repeated until it returns false.
    ASSERT_TRUE(WaitUntil([&] { return !transport.Receive(); }));
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_EQ(0, transport.GetLastError());
    std::string bytes;
    // What was read before the peer's close stays available after it, unlike after the owner's own
    // Close, which drops it.
    TakeChunkSizes(transport, &bytes);
    EXPECT_EQ(last, bytes);
    EXPECT_TRUE(log.Has("closed gracefully"));
    // The send side went with the connection: a later pump writes nothing.
    EXPECT_FALSE(transport.SendQueued());
}

TEST_F(SocketTransportTest, ResetByThePeerClosesWithItsErrorCode)
{
    transport.Attach(pair.TakeClient());
    pair.PeerReset();

    ASSERT_TRUE(WaitUntil([&] { return !transport.Receive(); }));
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_EQ(ECONNRESET, transport.GetLastError());
    EXPECT_TRUE(log.Has("Error reading data from socket, assuming socket has been closed.  Error Code: " +
                        std::to_string(ECONNRESET)));
    // The owner's close keeps the code for it to report.
    transport.Close();
    EXPECT_EQ(ECONNRESET, transport.GetLastError());
}

TEST_F(SocketTransportTest, WriteToAGonePeerClosesAndDiscardsWhatWasQueued)
{
    transport.Attach(pair.TakeClient());
    pair.PeerReset();

    // The first write may still be taken by the system; the ones after it fail.
    ASSERT_TRUE(WaitUntil([&] {
        // A new buffer goes in on each round because a pump with an empty queue has nothing to
        // write and so could not meet the error.
        transport.QueueSend(Buffer("still there?"));
        return !transport.SendQueued();
    }));
    EXPECT_FALSE(transport.IsConnected());
    // Either code is right: a reset not yet reported surfaces as ECONNRESET, and a write after it
    // has been reported gives EPIPE.
    EXPECT_TRUE(transport.GetLastError() == EPIPE || transport.GetLastError() == ECONNRESET)
        << transport.GetLastError();
    EXPECT_TRUE(log.Has("Error writing data to socket, assuming socket has been closed.  Error Code: "));
}

TEST_F(SocketTransportTest, OwnerCloseDiscardsBothDirections)
{
    const SocketHandle client = pair.client;
    transport.Attach(pair.TakeClient());
    ASSERT_TRUE(pair.PeerWrite("unread"));
    ASSERT_TRUE(WaitAvailable(client, 6));
    ASSERT_TRUE(transport.Receive());
    ASSERT_TRUE(transport.QueueSend(Buffer("unsent")));

    transport.Close();
    EXPECT_FALSE(transport.IsConnected());
    EXPECT_EQ(nullptr, transport.TakeReceived());
    EXPECT_FALSE(transport.SendQueued());
    // The peer sees the orderly end.
    char byte = 0;
    // A return of 0 is the end of the stream; a negative one means it has not arrived yet, and the
    // read is tried again.
    ASSERT_TRUE(WaitUntil([&] { return SocketReceive(pair.peer, &byte, 1, MSG_DONTWAIT) == 0; }));
}

TEST_F(SocketTransportTest, SendQueueRefusesBeyondItsCapacity)
{
    int accepted = 0;
    // The second condition ends the loop should nothing be refused. A refused buffer is not
    // counted, so the expected count says that the queue holds one fewer than kQueueCapacity.
    while (transport.QueueSend(Buffer("x")) && accepted < CSocketTransport::kQueueCapacity)
        ++accepted;
    EXPECT_EQ(CSocketTransport::kQueueCapacity - 1, accepted);
    EXPECT_TRUE(log.Has("full, dropping 1 bytes"));
}

TEST_F(SocketTransportTest, SendQueueRefusesBeyondItsByteBoundUntilCleared)
{
    const std::string mebibyte(1 << 20, 'b');
    size_t queued = 0;
    // Each buffer is 1048576 bytes and is counted only once accepted. If nothing is refused, the
    // size condition stops the loop just past the bound, and the check below fails.
    while (queued <= CSocketTransport::kMaxQueuedSendBytes && transport.QueueSend(Buffer(mebibyte)))
        queued += mebibyte.size();
    EXPECT_LE(queued, CSocketTransport::kMaxQueuedSendBytes);
    EXPECT_TRUE(log.Has("full, dropping 1048576 bytes"));
    transport.Close();
    EXPECT_TRUE(transport.QueueSend(Buffer(mebibyte)));
}

TEST_F(SocketTransportTest, KeepAliveIsSetInWholeSecondsTheUserTimeoutInMillisecondsAndFailuresKeepTheConnection)
{
    const SocketHandle client = pair.client;
    CSocketTransport unattached;
    EXPECT_FALSE(unattached.EnableKeepAlive(30000, 1000));
    EXPECT_TRUE(log.Has("Attempt to enable/configure KeepAlive for socket -1 failed with error"));
    EXPECT_FALSE(unattached.EnableUserTimeout(4500));
    EXPECT_TRUE(log.Has("Attempt to configure the user timeout for socket -1 failed with error"));

    transport.Attach(pair.TakeClient());
    ASSERT_TRUE(transport.EnableKeepAlive(30000, 1500));
    int on = 0, idle = 0, interval = 0;
    socklen_t length = sizeof(int);
    getsockopt(client, SOL_SOCKET, SO_KEEPALIVE, &on, &length);
    getsockopt(client, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length);
    getsockopt(client, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &length);
    EXPECT_EQ(1, on);
    EXPECT_EQ(30, idle);
    // The option counts whole seconds: 1500 ms becomes 2, not the 1 that cutting off would give,
    // while 30000 ms is 30 exactly.
    EXPECT_EQ(2, interval);
    EXPECT_TRUE(log.Has("succeeded (idle ms: 30000, retry ms: 1500)."));
    ASSERT_TRUE(transport.EnableUserTimeout(4500));
    unsigned int userTimeout = 0;
    getsockopt(client, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &length);
    EXPECT_EQ(4500u, userTimeout);
    EXPECT_TRUE(log.Has("succeeded (timeout ms: 4500)."));
    EXPECT_TRUE(transport.IsConnected());
}

}  // namespace
