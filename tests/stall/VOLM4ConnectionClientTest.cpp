/*
 * Plays the store by hand over real loopback sockets and checks the client's handshake, time-outs,
 * address fallback, lost connections and traffic of bodies. The client gets on with its work when
 * the test calls Tick, all on one thread, so the helpers keep ticking while they wait and the
 * store's end must not block. The usual path is Connect, the hi exchange, the capabilities
 * exchange, then DATA messages in both directions. The clock and the name lookup are functions
 * handed to the client, steered through two atomics that outlive the single test.
 */
#include "stall/device/VOLM4ConnectionClient.h"

#include "utilities/socket_transport/LoopbackSockets.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace volm4_connection_client_test {

namespace {

using namespace loopback;
using State = CVOLM4ConnectionClient::ClientState;

// The client's clock: the tests move it on instead of waiting.
std::atomic<int64_t> g_seconds { 1000 };
// Stands still until a test adds to g_seconds, so no time-out runs out because the machine is
// slow. Nothing sets the value back: it only grows from test to test, so tests must add to it and
// not rely on 1000.
int64_t FakeClock()
{
    return g_seconds.load();
}

constexpr const char* kGreeting = "CMD hi\r\n\r\n";
// Content-Length counts the body with its final newline: 21 characters of JSON plus 1 is 22. The
// tests compare whole texts, so the order of the headers matters too.
constexpr const char* kCapabilities =
    "CMD capabilities\r\nContent-Length: 22\r\nContent-Type: text/json\r\n\r\n{\"ProtocolVersion\":4}\n";
constexpr const char* kHiAnswer = "RESP hi\r\n\r\n";
constexpr const char* kCapabilitiesAnswer = "RESP capabilities\r\nContent-Length: 3\r\n\r\n{}\n";

// An empty resource still leaves the space after the verb, as in "DATA \r\n". An empty body gives
// "Content-Length: 0", which is another case than a message with no length header; the tests use
// both.
std::string Message(const std::string& verb, const std::string& resource, const std::string& body)
{
    return verb + " " + resource + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Text(const std::unique_ptr<CMemoryBuffer2>& body)
{
    return EnvelopePayloadText(body.get());
}

// A store name that resolves to two addresses, the first of which refuses (nothing listens on 127.0.0.2), or
// to none at all.
std::atomic<bool> g_resolveFails { false };
// Takes no notice of the host name. The list must come from GetAddressInfo even for this made-up
// answer, as the client receives it like that of a real lookup.
int ResolveTwoAddresses(const std::string&, int port, addrinfo*& list)
{
    if (g_resolveFails) {
        list = nullptr;
        return EAI_NONAME;
    }
    addrinfo* second = nullptr;
    if (GetAddressInfo("127.0.0.2", port, list) != 0 || GetAddressInfo("127.0.0.1", port, second) != 0) {
        return EAI_FAIL;
    }
    list->ai_next = second;
    return 0;
}

// The store's end of one connection.
struct StorePeer {
    // Closes the store's end on leaving the scope, also when a failed ASSERT returns from the test
    // early.
    ~StorePeer()
    {
        if (socket != kInvalidSocket) {
            CloseTcpIpSocket(socket);
        }
    }
    SocketHandle socket = kInvalidSocket;
};

class VOLM4ConnectionClientTest : public ::testing::Test {
protected:
    // gtest builds a new client and listener for each test, but this flag is global: a test that
    // stopped halfway could leave it set for the next one.
    void SetUp() override { g_resolveFails = false; }

    // Ticks the client, as the stall device's step would, until the condition holds.
    bool TickUntil(const std::function<bool()>& condition)
    {
        // The tick comes before the check, so the condition sees what that tick did. Conditions
        // may do a piece of the work themselves, such as accepting or reading, as long as they
        // return at once.
        return WaitUntil([&] {
            client.Tick();
            return condition();
        });
    }

    // Asks for a connection to the listener and accepts it.
    void Connect(StorePeer& peer, const std::string& host = kLoopback)
    {
        client.SetServer(host, listener.Port());
        client.Connect();
        // A failed ASSERT in this helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(TickUntil([&] {
            if (peer.socket == kInvalidSocket) {
                peer.socket = AcceptClient(listener.Handle());
            }
            // Both halves are needed: the system can complete a connection, ready to be accepted,
            // before the client has noticed it on a tick.
            return peer.socket != kInvalidSocket && client.GetState() == State::WaitHi;
        }));
    }

    // Reads exactly `size` bytes from the store's end while the client goes on ticking.
    std::string PeerRead(StorePeer& peer, size_t size)
    {
        std::string text;
        TickUntil([&] {
            char chunk[4096];
            // Asks for no more than is still wanted, so the start of a following message stays in
            // the socket for the next read. Without MSG_DONTWAIT the call would block, and the
            // client that is to write the bytes would get no tick.
            const long count = SocketReceive(peer.socket, chunk, static_cast<long>(std::min(sizeof(chunk), size - text.size())),
                                             MSG_DONTWAIT);
            if (count > 0) {
                text.append(chunk, static_cast<size_t>(count));
            }
            return text.size() >= size;
        });
        // Comes back short when the wait ran out; the caller's comparison then shows how far the
        // text got.
        return text;
    }

    void PeerWrite(StorePeer& peer, const std::string& text)
    {
        ASSERT_EQ(SocketSend(peer.socket, text.data(), static_cast<long>(text.size()), 0), static_cast<long>(text.size()));
    }

    // True once the store's end reads the end of the connection.
    bool PeerSeesClose(StorePeer& peer)
    {
        // A receive gives 0 only at an orderly end of the stream. Bytes not yet read, such as a
        // greeting nobody took, are drained first, one each turn; a reset gives a negative result
        // and does not count.
        return TickUntil([&] {
            char byte;
            return SocketReceive(peer.socket, &byte, 1, MSG_DONTWAIT) == 0;
        });
    }

    // A connection through the whole handshake.
    void ConnectUp(StorePeer& peer)
    {
        Connect(peer);
        ASSERT_EQ(PeerRead(peer, std::string(kGreeting).size()), kGreeting);
        // Both answers go out at once, so the capabilities answer may arrive before the client has
        // asked for it; it has to be kept until its turn.
        PeerWrite(peer, std::string(kHiAnswer) + kCapabilitiesAnswer);
        ASSERT_TRUE(TickUntil([&] { return client.IsUp(); }));
        // Takes the command out of the socket, so that a test's next read begins with the first
        // DATA message.
        ASSERT_EQ(PeerRead(peer, std::string(kCapabilities).size()), kCapabilities);
    }

    // Declared before the client, so it is built earlier and destroyed later, and can catch what
    // the client logs throughout its life.
    testing_support::LogCapture log;
    Listener listener;
    CVOLM4ConnectionClient client { &FakeClock, &ResolveTwoAddresses };
};

TEST_F(VOLM4ConnectionClientTest, HandshakeWritesTheExactBytesThenCarriesBodiesBothWays)
{
    StorePeer peer;
    Connect(peer);
    EXPECT_EQ(PeerRead(peer, std::string(kGreeting).size()), kGreeting);
    // Sent alone, unlike in ConnectUp, to show that the capabilities command follows the hi answer
    // and that the client then waits in WaitCapabilities.
    PeerWrite(peer, kHiAnswer);
    EXPECT_EQ(PeerRead(peer, std::string(kCapabilities).size()), kCapabilities);
    EXPECT_EQ(client.GetState(), State::WaitCapabilities);
    PeerWrite(peer, kCapabilitiesAnswer);
    ASSERT_TRUE(TickUntil([&] { return client.IsUp(); }));

    client.SendToStore(MakeEnvelopePayload("{\"a\":1}\n"));
    client.SendToStore(MakeEnvelopePayload("{}\n"));
    const std::string data = "DATA \r\nContent-Length: 8\r\nContent-Type: text/json\r\n\r\n{\"a\":1}\n"
                             "DATA \r\nContent-Length: 3\r\nContent-Type: text/json\r\n\r\n{}\n";
    EXPECT_EQ(PeerRead(peer, data.size()), data);

    // Only DATA with an empty resource reaches the device; one without a body takes its turn as a null.
    PeerWrite(peer, Message("DATA", "", "first") + Message("DATA", "/elsewhere", "dropped") + "RESP hi\r\n\r\n" +
                        "DATA \r\n\r\n" + Message("DATA", "", "second"));
    std::vector<std::string> received;
    ASSERT_TRUE(TickUntil([&] {
        // A null ends this inner loop whether nothing is queued or the message had no body. So
        // "second", behind the DATA without a body, is picked up on a later turn of the outer
        // wait.
        while (std::unique_ptr<CMemoryBuffer2> body = client.ReceiveFromStore()) {
            received.push_back(Text(body));
        }
        return received.size() == 2;
    }));
    EXPECT_EQ(received, (std::vector<std::string> { "first", "second" }));
    EXPECT_TRUE(log.Has("Ignoring unexpected msg from transport (DATA /elsewhere) while processing transport -> app msgs"));
    EXPECT_TRUE(log.Has("Ignoring unexpected msg from transport (RESP hi) while processing transport -> app msgs"));
    EXPECT_TRUE(client.IsUp());
}

// Answers that arrive together are taken one a step; wrong ones are logged and the client keeps waiting
// for a capabilities answer whose body is a JSON object.
TEST_F(VOLM4ConnectionClientTest, KeepsWaitingThroughWrongAnswersUntilTheCapabilitiesAreAnObject)
{
    StorePeer peer;
    Connect(peer);
    // Traced in order: "CMD hi" is wrong while waiting for hi, the first "RESP hi" is taken, the
    // second is one too many, the answer without a body has no content, the next four do not give
    // an object, and the last one brings the client up.
    PeerWrite(peer, std::string("CMD hi\r\n\r\n") + kHiAnswer + "RESP hi\r\n\r\n" + "RESP capabilities\r\n\r\n" +
                        Message("RESP", "capabilities", "[4]") + Message("RESP", "capabilities", "null") +
                        Message("RESP", "capabilities", "{\"ProtocolVersion\":") + Message("RESP", "capabilities", "") +
                        kCapabilitiesAnswer);
    ASSERT_TRUE(TickUntil([&] { return client.IsUp(); }));

    const std::string text = log.Text();
    const std::vector<std::string> warnings {
        "Unexpected msg from transport (CMD hi) while waiting for \"RESP hi\". Still waiting for hi.",
        "Unexpected msg from transport (RESP hi). Still waiting for RESP capabilities.",
        "Received RESP capabilities message with no content. Still waiting for valid capabilities.",
        "Unable to parse JSON capabilities message. Still waiting for RESP capabilities.",
    };
    size_t at = 0;
    for (const std::string& warning : warnings) {
        // Each search starts where the previous warning was found, which proves the order. The
        // leading "| " ties the text to the start of a logged message.
        at = text.find("| " + warning, at);
        ASSERT_NE(at, std::string::npos) << warning << "\n" << text;
    }
    size_t unparsable = 0;
    // The loop above finds just the first of the four equal warnings, so they are counted here.
    for (size_t found = text.find(warnings[3]); found != std::string::npos; found = text.find(warnings[3], found + 1)) {
        ++unparsable;
    }
    EXPECT_EQ(unparsable, 4u) << "an array, null, a broken text and an empty body";
}

TEST_F(VOLM4ConnectionClientTest, AHandshakeEndsAfterTenSilentSecondsOrWhenTheStoreCloses)
{
    struct Case {
        bool answerHi;
        bool storeCloses;
        const char* warning;
    };
    // The first flag chooses the state in which the handshake stops, the second how it ends. A
    // null warning marks the cases where the store closes and no time-out is expected.
    const Case cases[] = {
        { false, false, "Waiting for hi RESP timed out. Terminating connection." },
        { true, false, "Waiting for capabilities RESP timed out. Terminating connection." },
        { false, true, nullptr },
        { true, true, nullptr },
    };
    // All cases run on one client and one log, so each also starts from what the last one left.
    // The two warnings differ, so neither case can pass on the other's log line.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answerHi ? "capabilities" : "hi") + (c.storeCloses ? " closed" : " silent"));
        StorePeer peer;
        Connect(peer);
        if (c.answerHi) {
            PeerWrite(peer, kHiAnswer);
            ASSERT_TRUE(TickUntil([&] { return client.GetState() == State::WaitCapabilities; }));
        }
        // A disconnect asked for now would be served in Up; this connection never gets there.
        client.Disconnect();
        if (c.storeCloses) {
            CloseTcpIpSocket(peer.socket);
            ASSERT_TRUE(TickUntil([&] { return client.IsIdle(); }));
        } else {
            // The clock has stood still since the connection began, so exactly 9 seconds have
            // passed: the client must hold on. One more makes 10, and it must give up.
            g_seconds += 9;
            for (int i = 0; i < 20; ++i) {
                client.Tick();
            }
            EXPECT_FALSE(client.IsIdle());
            g_seconds += 1;
            ASSERT_TRUE(TickUntil([&] { return client.IsIdle(); }));
            EXPECT_TRUE(log.Has(c.warning));
            EXPECT_TRUE(PeerSeesClose(peer));
        }

        // Nothing left over: the next connection comes up and stays up.
        StorePeer next;
        ConnectUp(next);
        // A disconnect request left over from the failed handshake would be served in these ticks
        // and take the new connection down.
        for (int i = 0; i < 20; ++i) {
            client.Tick();
        }
        EXPECT_TRUE(client.IsUp());
        client.Disconnect();
        ASSERT_TRUE(TickUntil([&] { return client.IsIdle(); }));
    }
}

TEST_F(VOLM4ConnectionClientTest, ADisconnectAskedDuringTheHandshakeIsServedOnReachingUp)
{
    StorePeer peer;
    Connect(peer);
    client.Disconnect();
    PeerWrite(peer, std::string(kHiAnswer) + kCapabilitiesAnswer);
    ASSERT_TRUE(TickUntil([&] { return client.IsUp(); }));
    // One tick is enough: the request was remembered through the handshake and is served on the
    // first step in Up.
    client.Tick();
    EXPECT_TRUE(client.IsIdle());
    EXPECT_TRUE(PeerSeesClose(peer));
    // Starts at -1, so the 0 below must have been written by the client: a disconnect that was
    // asked for is no error.
    int32_t code = -1;
    std::map<int32_t, int32_t> counts;
    client.GetDisconnectCode(code, counts);
    EXPECT_EQ(code, 0);
}

TEST_F(VOLM4ConnectionClientTest, TriesTheNextAddressAndCountsEveryFailedAttempt)
{
    g_resolveFails = true;
    client.SetServer("store.test", listener.Port());
    client.Connect();
    // Several ticks, yet the count checked at the end of the test is one EAI_NONAME: the client
    // did not look the name up again by itself.
    for (int i = 0; i < 5; ++i) {
        client.Tick();
    }
    EXPECT_TRUE(client.IsIdle()) << "a failed resolve waits for the next request";
    EXPECT_TRUE(log.Has("Could not find the address information for store.test:" + std::to_string(listener.Port()) +
                        ". Error code: " + std::to_string(EAI_NONAME) + "."));

    g_resolveFails = false;
    StorePeer peer;
    Connect(peer, "store.test");
    const std::string port = std::to_string(listener.Port());
    const std::string text = log.Text();
    const size_t refused = text.find("| Failed to connect to store.test:" + port + ". Error code: " +
                                     std::to_string(ECONNREFUSED) + ".");
    // If the line before was not found, the search starts at npos and finds nothing either, so the
    // three results also prove the order.
    const size_t next = text.find("| Trying a different address...", refused);
    const size_t connected = text.find("| Connected to store.test:" + port + ".", next);
    EXPECT_NE(refused, std::string::npos) << text;
    EXPECT_NE(next, std::string::npos) << text;
    EXPECT_NE(connected, std::string::npos) << text;

    // The map goes in with one refusal already counted, to show that the client adds to it: 1 + 1
    // gives 2 for ECONNREFUSED, and EAI_NONAME is entered with 1.
    std::map<int32_t, int32_t> counts { { ECONNREFUSED, 1 } };
    int32_t code = -1;
    client.GetDisconnectCode(code, counts);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(counts, (std::map<int32_t, int32_t> { { EAI_NONAME, 1 }, { ECONNREFUSED, 2 } }));
}

// A store address that never answers: the attempt does not hold the caller's thread, and ends after the
// handshake time-out.
TEST_F(VOLM4ConnectionClientTest, AConnectThatGetsNoAnswerGivesUpAfterTheTimeOut)
{
    Listener full(0);
    // Connections nobody accepts fill the listener's queue; further ones wait for an answer that never comes.
    std::vector<StorePeer> waiting(3);
    for (StorePeer& filler : waiting) {
        filler.socket = StartConnect(full.Port());
    }
    client.SetServer(kLoopback, full.Port());
    client.Connect();
    for (int i = 0; i < 20; ++i) {
        client.Tick();
    }
    // Whether a full listener leaves a connect unanswered is up to the system, so without that
    // condition the test has nothing to check.
    if (client.GetState() != State::Connecting) {
        GTEST_SKIP() << "this system answered a connect to a full listener";
    }
    g_seconds += 10;
    ASSERT_TRUE(TickUntil([&] { return client.IsIdle(); }));
    EXPECT_TRUE(log.Has("Failed to connect to 127.0.0.1:" + std::to_string(full.Port()) + ". Error code: " +
                        std::to_string(ETIMEDOUT) + "."));
}

TEST_F(VOLM4ConnectionClientTest, ALostConnectionReportsItsErrorAndKeepsUnsentBodiesForTheNext)
{
    StorePeer peer;
    ConnectUp(peer);
    // The store resets the connection.
    linger option { 1, 0 };
    // Lingering switched on with a time of 0 makes the close send a reset instead of an orderly
    // end, which the client reads as ECONNRESET.
    setsockopt(peer.socket, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
    CloseTcpIpSocket(peer.socket);
    ASSERT_TRUE(TickUntil([&] { return client.IsIdle(); }));
    int32_t code = 0;
    std::map<int32_t, int32_t> counts;
    client.GetDisconnectCode(code, counts);
    EXPECT_EQ(code, ECONNRESET);
    // The map counts failed attempts to connect; losing a connection that was up is told by the
    // code alone.
    EXPECT_TRUE(counts.empty());

    // Queued while there is no connection; it must wait through the next handshake and go out
    // after it.
    client.SendToStore(MakeEnvelopePayload("{\"later\":true}\n"));
    StorePeer next;
    ConnectUp(next);
    const std::string data = "DATA \r\nContent-Length: 15\r\nContent-Type: text/json\r\n\r\n{\"later\":true}\n";
    EXPECT_EQ(PeerRead(next, data.size()), data);
}

// A step that hands the client bodies writes them before it ends, leaving no work for the next Tick, and learns
// that the client read a message its next Tick hands on, so that the owner steps again at once instead of a
// period later.
TEST_F(VOLM4ConnectionClientTest, FlushWritesQueuedBodiesWithoutATickAndAnArrivalIsToldBeforeItIsHandedOn)
{
    StorePeer peer;
    client.SendToStore(MakeEnvelopePayload("{\"early\":1}\n"));
    // With no connection yet, the flush must neither write the body nor lose it: it arrives once
    // the handshake is done.
    client.FlushToStore();
    ConnectUp(peer);
    const std::string early = "DATA \r\nContent-Length: 12\r\nContent-Type: text/json\r\n\r\n{\"early\":1}\n";
    EXPECT_EQ(PeerRead(peer, early.size()), early);

    client.SendToStore(MakeEnvelopePayload("{}\n"));
    client.FlushToStore();
    const std::string data = "DATA \r\nContent-Length: 3\r\nContent-Type: text/json\r\n\r\n{}\n";
    std::string text;
    // Waits without ticking, unlike PeerRead, so the bytes can only have been written by the
    // flush.
    ASSERT_TRUE(WaitUntil([&] {
        char chunk[256];
        const long count = SocketReceive(peer.socket, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (count > 0) {
            text.append(chunk, static_cast<size_t>(count));
        }
        return text.size() >= data.size();
    }));
    EXPECT_EQ(text, data);

    EXPECT_FALSE(client.HasWorkForNextTick());
    PeerWrite(peer, Message("DATA", "", "news"));
    // Ends right after the tick that read the message. The body is not yet there to be received,
    // and it takes exactly one further tick to hand it on.
    ASSERT_TRUE(TickUntil([&] { return client.HasWorkForNextTick(); }));
    EXPECT_FALSE(client.HasReceived());
    client.Tick();
    EXPECT_FALSE(client.HasWorkForNextTick());
    std::unique_ptr<CMemoryBuffer2> body = client.ReceiveFromStore();
    ASSERT_TRUE(body);
    EXPECT_EQ(Text(body), "news");
}

}  // namespace

}  // namespace volm4_connection_client_test
