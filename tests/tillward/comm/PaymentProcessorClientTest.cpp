#include "tillward/comm/PaymentProcessorClient.h"

#include "support/LogCapture.h"
#include "support/WaitFor.h"
#include "utilities/socket_transport/SocketFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>

namespace {

using Slot = CAppBusPacket::PayloadIndex;
constexpr auto kPatience = std::chrono::seconds(10);

bool WaitFor(const std::function<bool()>& condition)
{
    return testing_support::WaitFor(condition, kPatience);
}

// The payment processor's side of the link on loopback: one listening socket, one client at a time.
class TestPeer {
public:
    TestPeer()
    {
        m_listen = CreateListenSocket();
        EXPECT_EQ(BindAddress(m_listen, "127.0.0.1", 0), 0);
        EXPECT_EQ(ListenSocket(m_listen, 4), 0);
        SetSocketBlocking(m_listen, false);
        m_port = GetLocalPort(m_listen);
    }
    ~TestPeer()
    {
        Drop();
        CloseTcpIpSocket(m_listen);
    }

    int Port() const { return m_port; }

    bool Accept()
    {
        return WaitFor([&] {
            m_client = AcceptClient(m_listen);
            return m_client != kInvalidSocket;
        });
    }

    void Write(const std::string& bytes)
    {
        EXPECT_EQ(SocketSend(m_client, bytes.data(), static_cast<long>(bytes.size()), 0), static_cast<long>(bytes.size()));
    }

    // Reads until `count` bytes have come; fewer when the connection ends or time runs out.
    std::string Read(size_t count)
    {
        std::string bytes;
        WaitFor([&] {
            char buffer[4096];
            const long got = SocketReceive(m_client, buffer, sizeof(buffer), 0);
            if (got > 0)
                bytes.append(buffer, static_cast<size_t>(got));
            return bytes.size() >= count || got == 0;
        });
        return bytes;
    }

    // True when the client closed its end.
    bool SeesClose()
    {
        return WaitFor([&] {
            char byte;
            return SocketReceive(m_client, &byte, 1, 0) == 0;
        });
    }

    void Drop() { CloseTcpIpSocket(m_client); }

private:
    SocketHandle m_listen = kInvalidSocket;
    SocketHandle m_client = kInvalidSocket;
    int m_port = 0;
};

// The client on its own thread, with the test as the payment service at the other end of its bus.
class PaymentProcessorClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeSockets();
        m_client.RegisterRoutes();
        m_client.SetServiceInQueue(&m_toClient);
        m_client.SetServiceOutQueue(&m_fromClient);
        ASSERT_TRUE(m_client.Start());
    }
    void TearDown() override { EXPECT_TRUE(m_client.Stop()); }

    void Post(std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(m_toClient.Push(packet)); }

    void RequestConnect(int port)
    {
        auto packet = Request("/payment/service/connect");
        packet->SetPayload(Slot::First, std::make_unique<std::string>("127.0.0.1"));
        packet->SetPayload(Slot::Second, std::make_unique<int32_t>(port));
        packet->SetPayload(Slot::Third, std::make_unique<int32_t>(30000));
        packet->SetPayload(Slot::Fourth, std::make_unique<int32_t>(1000));
        Post(std::move(packet));
    }

    void SendRecord(const std::string& operation)
    {
        auto packet = Request("/send/packet");
        auto record = std::make_unique<CPaymentInfo>();
        record->SetType("RQST");
        record->SetOperation(operation);
        packet->SetPayload(Slot::First, std::move(record));
        Post(std::move(packet));
    }

    static std::unique_ptr<CAppBusPacket> Request(const char* resource)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        packet->SetType("RQST");
        return packet;
    }

    std::unique_ptr<CAppBusPacket> NextPacket()
    {
        std::unique_ptr<CAppBusPacket> packet;
        WaitFor([&] { return (packet = m_fromClient.Pop()) != nullptr; });
        return packet;
    }

    // The connect reply: its success flag.
    bool ConnectReply()
    {
        std::unique_ptr<CAppBusPacket> reply = NextPacket();
        EXPECT_TRUE(reply && reply->Matches("POST", "/payment/service/connect"));
        EXPECT_TRUE(reply && reply->IsType("RESP"));
        return reply && reply->GetSuccess();
    }

    std::string ReceivedOperation()
    {
        std::unique_ptr<CAppBusPacket> packet = NextPacket();
        if (!packet || !packet->Matches("POST", "/receive/packet"))
            return packet ? packet->GetResource() : "nothing";
        CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First);
        return record ? record->GetOperation() : "no record";
    }

    void Connect(TestPeer& peer)
    {
        RequestConnect(peer.Port());
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(ConnectReply());
    }

    // Made before the client and gone after it: the client's worker logs until it is stopped.
    testing_support::LogCapture m_log;
    CAppBusQueue m_toClient;
    CAppBusQueue m_fromClient;
    CPaymentProcessorClient m_client;
};

TEST_F(PaymentProcessorClientTest, SendsAndReceivesRecordsAsFrames)
{
    TestPeer peer;
    Connect(peer);

    SendRecord("ECHO");
    CPaymentInfo expected;
    expected.SetType("RQST");
    expected.SetOperation("ECHO");
    const std::string frame = payment_link::EncodeFrame(expected);
    EXPECT_EQ(peer.Read(frame.size()), frame);

    // The echo answer and a status in one write, the second split over two writes.
    CPaymentInfo answer;
    answer.SetType("RESP");
    answer.SetOperation("ECHO");
    CPaymentInfo status;
    status.SetOperation("QUERY_STATUS");
    status.SetState("Idle");
    const std::string statusFrame = payment_link::EncodeFrame(status);
    peer.Write(payment_link::EncodeFrame(answer) + statusFrame.substr(0, 20));
    EXPECT_EQ(ReceivedOperation(), "ECHO");
    peer.Write(statusFrame.substr(20));
    EXPECT_EQ(ReceivedOperation(), "QUERY_STATUS");
}

TEST_F(PaymentProcessorClientTest, AFailedConnectIsAnsweredFalse)
{
    testing_support::LogCapture& log = m_log;
    int closedPort = 0;
    {
        TestPeer gone;
        closedPort = gone.Port();
    }
    RequestConnect(closedPort);
    EXPECT_FALSE(ConnectReply());

    // A record without a connection goes nowhere.
    SendRecord("ECHO");
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = log.Messages();
        return std::find(lines.begin(), lines.end(), "Trace | No connection, unable to send packet.") != lines.end();
    }));
    EXPECT_FALSE(m_fromClient.Pop());
}

// A peer that goes is reported; the next connect request makes a fresh link whose frames are read whole, not
// glued to the half frame the old link ended with.
TEST_F(PaymentProcessorClientTest, APeerDropIsReportedAndTheClientReconnects)
{
    TestPeer peer;
    Connect(peer);
    CPaymentInfo answer;
    answer.SetOperation("ECHO");
    const std::string frame = payment_link::EncodeFrame(answer);
    peer.Write(frame.substr(0, 30));
    peer.Drop();

    std::unique_ptr<CAppBusPacket> lost = NextPacket();
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->Matches("POST", "/payment/service/disconnected"));

    Connect(peer);
    peer.Write(frame);
    EXPECT_EQ(ReceivedOperation(), "ECHO");
}

// A peer that writes frames and closes at once: the frames behind a dropped one (a zero length, a body that is no
// JSON object) still reach the service, though the link is gone before a later pass could read them.
TEST_F(PaymentProcessorClientTest, FramesBehindADroppedOneAreReadWhenThePeerCloses)
{
    TestPeer peer;
    Connect(peer);
    CPaymentInfo answer;
    answer.SetOperation("ECHO");
    peer.Write("VOLM00000000" + payment_link::FrameBody("[1]") + payment_link::EncodeFrame(answer));
    peer.Drop();

    // The record and the notice of the close, in the order the bytes and the close were seen.
    std::set<std::string> posted;
    for (int i = 0; i < 2; ++i) {
        posted.insert(ReceivedOperation());
    }
    EXPECT_EQ(posted, (std::set<std::string> { "ECHO", "/payment/service/disconnected" }));
}

// A requested disconnect closes the link without a "/payment/service/disconnected". Of a connect and a disconnect
// request the later wins: a disconnect gives up a connect parked behind the live link, and a connect is not
// closed by a disconnect that came while there was no link.
TEST_F(PaymentProcessorClientTest, ADisconnectRequestClosesTheLinkQuietlyAndTheLaterRequestWins)
{
    testing_support::LogCapture& log = m_log;
    TestPeer peer;
    Connect(peer);
    RequestConnect(peer.Port());
    Post(Request("/payment/service/disconnect"));
    EXPECT_TRUE(peer.SeesClose());
    // Two whole passes after the one that closed the link.
    const uint64_t passes = m_client.GetPassCount();
    ASSERT_TRUE(WaitFor([&] { return m_client.GetPassCount() >= passes + 2; }));
    EXPECT_FALSE(m_fromClient.Pop());
    const std::vector<std::string> lines = log.Messages();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.rfind("Trace | Attempting to connect", 0) == 0; }),
        1);

    Post(Request("/payment/service/disconnect"));
    Connect(peer);
    SendRecord("ECHO");
    CPaymentInfo expected;
    expected.SetType("RQST");
    expected.SetOperation("ECHO");
    const std::string frame = payment_link::EncodeFrame(expected);
    EXPECT_EQ(peer.Read(frame.size()), frame);
}

}  // namespace
