/*
 * Drives the payment processor server through real loopback sockets and checks how it listens,
 * splits bytes into records, reports clients and sends records out. The fixture plays the manager:
 * it pushes packets into one queue and collects everything the server posts in m_posted, which the
 * counting helpers read. The tests advance the server by stepping it, so an expectation about it
 * comes after StepUntil or StepTimes. Listening has to succeed before a client connects, because
 * the port is known only then.
 */
#include "tillward/comm/PaymentProcessorServer.h"

#include "tillward/support/LinkClient.h"
#include "support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Slot = CAppBusPacket::PayloadIndex;
using testing_support::FreeLoopbackPort;
using testing_support::LinkClient;
using namespace std::chrono_literals;

// The operation is pasted in without JSON escaping, so callers pass plain names. The ticket number
// is fixed at 12, which the framing test reads back.
std::string RequestBody(const std::string& operation)
{
    return "{ \"Operation\": \"" + operation + "\", \"TicketNumber\": \"12\" }";
}

// The server stepped on the test's thread, with real loopback clients; the manager's side of its bus is
// the test's.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { Start(0); }

    // Called again by a test that needs a fixed port: the new server replaces the one from SetUp,
    // while the queues and m_posted keep what they hold.
    void Start(int port)
    {
        m_server = std::make_unique<CPaymentProcessorServer>();
        m_server->Init(port);
        m_server->SetInQueue(&m_fromManager);
        m_server->SetOutQueue(&m_toManager);
    }

    // Steps until the condition holds over what the server has posted so far; false after 10 s.
    bool StepUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            m_server->Step();
            // Each round drains the out queue fully before the check, so a condition sees every
            // packet of that step. A condition that already holds still costs one step.
            while (std::unique_ptr<CAppBusPacket> packet = m_toManager.Pop()) {
                m_posted.push_back(std::move(packet));
            }
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Serves the checks that nothing more happens, where there is no event to wait for. The
    // condition counts its own calls, one per step, so a count of 5 returns after the fifth step,
    // with four pauses or at least 8 ms behind it.
    void StepTimes(int count)
    {
        int steps = 0;
        StepUntil([&] { return ++steps >= count; });
    }

    bool Listening()
    {
        return StepUntil([this] { return m_server->GetListenPort() > 0; });
    }

    // Counts over the whole test, as m_posted is never emptied; callers compare with an earlier
    // count or expect the running total.
    int Count(const std::string& resource) const
    {
        int count = 0;
        for (const auto& packet : m_posted) {
            count += packet->GetResource() == resource ? 1 : 0;
        }
        return count;
    }

    std::vector<std::string> ReceivedOperations() const
    {
        std::vector<std::string> operations;
        for (const auto& packet : m_posted) {
            if (packet->Matches("POST", "/receive/packet")) {
                operations.push_back(packet->GetPayload<CPaymentInfo>(Slot::First)->GetOperation());
            }
        }
        return operations;
    }

    // A client the server has taken.
    bool Served(LinkClient& client)
    {
        // Taken before connecting, because notices of earlier clients are still in m_posted: with
        // one old notice, the wait is for the second.
        const int connected = Count("/connected");
        // A connect succeeds once the kernel has queued it, before the server accepts, hence the
        // wait for the server's own notice.
        return client.Connect(m_server->GetListenPort()) &&
               StepUntil([&] { return Count("/connected") > connected; });
    }

    // Only queues the packet; the server meets it in a later step. A failed assertion here leaves
    // this helper, not the calling test.
    void PostToClient(std::unique_ptr<CPaymentInfo> record)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", "/send/packet");
        packet->SetPayload(Slot::First, std::move(record));
        ASSERT_TRUE(m_fromManager.Push(packet));
    }

    // Declared before the server, and so destroyed after it, since the server is given pointers to
    // both.
    CAppBusQueue m_fromManager, m_toManager;
    std::unique_ptr<CPaymentProcessorServer> m_server;
    std::vector<std::unique_ptr<CAppBusPacket>> m_posted;
};

TEST_F(ServerTest, ListensOnTheLoopbackAddressOnly)
{
    ASSERT_TRUE(Listening());
    LinkClient client;
    // No step is needed, as the kernel completes the connection from the listen backlog.
    EXPECT_TRUE(client.Connect(m_server->GetListenPort(), 2s));
    // Another loopback address reaches every socket bound to all interfaces, but not this one.
    LinkClient other;
    EXPECT_FALSE(other.Connect(m_server->GetListenPort(), 200ms, "127.0.0.2"));
}

TEST_F(ServerTest, FramesBecomeRecordsInOrderPastGarbageAndBadFrames)
{
    ASSERT_TRUE(Listening());
    LinkClient client;
    ASSERT_TRUE(Served(client));

    // In order: plain garbage, a marker with letters for its length, an empty frame, JSON that is
    // an array, broken JSON, a good request, a cut-off header and a second good request. Read as a
    // header, the cut-off piece takes in the next marker and has the length "1234VOLM", so the
    // search must resume inside those 12 bytes or the last request is lost.
    const std::string bytes = "garbage\r\nVOLMabcdefgh" + std::string("VOLM00000000") + LinkClient::Frame("[1, 2]") +
                              LinkClient::Frame("{ broken") + LinkClient::Frame(RequestBody("BEGIN_PAYMENT")) +
                              "VOLM1234" + LinkClient::Frame(RequestBody("QUERY_STATUS"));
    ASSERT_TRUE(client.SendRaw(bytes));
    ASSERT_TRUE(StepUntil([this] { return ReceivedOperations().size() >= 2; }));
    // Gives a surplus record from one of the bad pieces the chance to show before the exact list
    // is compared.
    StepTimes(3);
    EXPECT_EQ(ReceivedOperations(), (std::vector<std::string> { "BEGIN_PAYMENT", "QUERY_STATUS" }));
    EXPECT_EQ(m_posted.back()->GetPayload<CPaymentInfo>(Slot::First)->GetTicketNumber(), "12");
}

TEST_F(ServerTest, FrameSplitOverSegmentsWaitsForItsLastByte)
{
    ASSERT_TRUE(Listening());
    LinkClient client;
    ASSERT_TRUE(Served(client));
    const std::string frame = LinkClient::Frame(RequestBody("ECHO"));
    size_t sent = 0;
    // The cuts fall inside the marker, right after the 12-byte header, and one byte before the
    // end.
    for (size_t cut : { size_t(3), size_t(12), frame.size() - 1 }) {
        ASSERT_TRUE(client.SendRaw(frame.substr(sent, cut - sent)));
        sent = cut;
        StepTimes(5);
        EXPECT_TRUE(ReceivedOperations().empty()) << cut;
    }
    ASSERT_TRUE(client.SendRaw(frame.substr(frame.size() - 1)));
    EXPECT_TRUE(StepUntil([this] { return ReceivedOperations().size() == 1; }));
}

TEST_F(ServerTest, ClientLeavingIsReportedOnceAndItsHalfFrameIsDropped)
{
    ASSERT_TRUE(Listening());
    LinkClient first;
    ASSERT_TRUE(Served(first));
    // Thirty bytes are the whole header and 18 of the body's 52, so the server knows a length it
    // can't fill.
    ASSERT_TRUE(first.SendRaw(LinkClient::Frame(RequestBody("END_PAYMENT")).substr(0, 30)));
    StepTimes(3);
    first.Close();
    ASSERT_TRUE(StepUntil([this] { return Count("/disconnected") == 1; }));
    StepTimes(5);
    EXPECT_EQ(Count("/disconnected"), 1);

    LinkClient second;
    ASSERT_TRUE(Served(second));
    EXPECT_EQ(Count("/connected"), 2);
    // Left in the buffer, the first client's header would swallow this frame.
    ASSERT_TRUE(second.SendRaw(LinkClient::Frame(RequestBody("QUERY_STATUS"))));
    ASSERT_TRUE(StepUntil([this] { return !ReceivedOperations().empty(); }));
    EXPECT_EQ(ReceivedOperations(), (std::vector<std::string> { "QUERY_STATUS" }));
}

TEST_F(ServerTest, SecondClientIsRefusedWhileOneIsServed)
{
    ASSERT_TRUE(Listening());
    LinkClient first;
    ASSERT_TRUE(Served(first));
    LinkClient second;
    ASSERT_TRUE(second.Connect(m_server->GetListenPort(), 2s));
    // WaitClosed blocks this thread without stepping the server, so the steps in which the server
    // closes the second socket have to come first.
    StepTimes(5);
    EXPECT_TRUE(second.WaitClosed(5s));
    EXPECT_EQ(Count("/connected"), 1);

    ASSERT_TRUE(first.SendRaw(LinkClient::Frame(RequestBody("QUERY_STATUS"))));
    EXPECT_TRUE(StepUntil([this] { return ReceivedOperations().size() == 1; }));
    EXPECT_EQ(Count("/disconnected"), 0);
}

TEST_F(ServerTest, RecordPostedBetweenClientsGoesToTheNextOneAsAStyledFrame)
{
    ASSERT_TRUE(Listening());
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation("RUN_PAYMENT_AUTO");
    record->SetCustomerReceipt("line one\nline two \xc3\xa9");
    // Written out before the move below, which leaves record empty.
    const std::string body = Json::StyledWriter().write(record->ToJson());
    PostToClient(std::move(record));
    // Steps with no client connected, so the record has to outlast them.
    StepTimes(3);

    LinkClient client;
    ASSERT_TRUE(Served(client));
    StepTimes(3);
    const std::optional<std::string> frame = client.ReceiveRawFrame(5s);
    ASSERT_TRUE(frame);
    // The length counts bytes of the styled text, line breaks and multi-byte characters included.
    EXPECT_EQ(*frame, LinkClient::Frame(body));
    // Shows that the compared text really has line breaks of its own; the one in the receipt is
    // escaped in JSON and doesn't count.
    EXPECT_NE(body.find('\n'), std::string::npos);
}

TEST_F(ServerTest, FailedListenIsTriedAgain)
{
    const int port = FreeLoopbackPort();
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The test's own hold on the port lets only a listener with SO_REUSEADDR take it.
    const int on = 1;
    setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(holder, 1), 0);

    Start(port);
    StepTimes(CPaymentProcessorServer::kListenRetrySteps + 5);
    EXPECT_EQ(m_server->GetListenPort(), -1);

    // Frees the port without another Init, so the listen that follows is the server's own repeated
    // attempt.
    close(holder);
    ASSERT_TRUE(Listening());
    EXPECT_EQ(m_server->GetListenPort(), port);
    LinkClient client;
    EXPECT_TRUE(Served(client));
}

}  // namespace
