#include "stall/modules/WebImageRetriever.h"

#include "stall/BusPost.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "utilities/ByteBuffer.h"
#include "utilities/httpclient/server/TestCertificates.h"
#include "utilities/httpclient/server/TestServer.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using http_test::CTestPki;
using http_test::CTestServer;
using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::WaitFor;
using Slot = CAppBusPacket::PayloadIndex;
using Reply = CTestServer::Reply;

struct PrepareCase {
    const char* url;
    const char* failure;
    const char* host;
    int port;
    bool tls;
    // The request text the server receives.
    const char* text;
};

const PrepareCase kPrepareCases[] = {
    // Query and fragment stay behind; credentials go out over TLS only.
    { "http://me:secret@pics.example/img/p.png?size=2", "", "pics.example", 80, false,
      "GET /img/p.png HTTP/1.1\r\nHost: pics.example\r\nContent-Length: 0\r\n\r\n" },
    { "https://me:secret@pics.example:8443/a", "", "pics.example", 8443, true,
      "GET /a HTTP/1.1\r\nHost: pics.example\r\nAuthorization: Basic bWU6c2VjcmV0\r\nContent-Length: 0\r\n\r\n" },
    // Over TLS an empty user and password are still sent, as a lone colon.
    { "https://pics.example/img/p.png", "", "pics.example", 443, true,
      "GET /img/p.png HTTP/1.1\r\nHost: pics.example\r\nAuthorization: Basic Og==\r\nContent-Length: 0\r\n\r\n" },
    // Schemes are read without regard to case, with their own default ports.
    { "HTTPS://pics.example/a", "", "pics.example", 443, true,
      "GET /a HTTP/1.1\r\nHost: pics.example\r\nAuthorization: Basic Og==\r\nContent-Length: 0\r\n\r\n" },
    { "Http://pics.example/a", "", "pics.example", 80, false,
      "GET /a HTTP/1.1\r\nHost: pics.example\r\nContent-Length: 0\r\n\r\n" },
    { "pics.example/a", "", "pics.example", 80, false,
      "GET /a HTTP/1.1\r\nHost: pics.example\r\nContent-Length: 0\r\n\r\n" },
    // A URL without a path asks for the root.
    { "http://pics.example", "", "pics.example", 80, false,
      "GET / HTTP/1.1\r\nHost: pics.example\r\nContent-Length: 0\r\n\r\n" },
    { "ftp://pics.example/a", "Unsupported URL scheme: ftp", "", 0, false, "" },
    { "not a url", "URL parse error", "", 0, false, "" },
};

TEST(SetUpImageRequestTest, CasesTable)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    for (const PrepareCase& c : kPrepareCases) {
        SCOPED_TRACE(c.url);
        CGetCustomerImageRequest request;
        EXPECT_EQ(SetUpImageRequest(request, c.url, context), c.failure);
        if (*c.failure) {
            continue;
        }
        request.BuildRequest();
        EXPECT_EQ(request.GetRequest().GetHost(), c.host);
        EXPECT_EQ(request.GetRequest().GetPort(), c.port);
        EXPECT_EQ(request.GetRequest().GetTlsContext(), c.tls ? context : nullptr);
        EXPECT_EQ(request.GetRequest().GetTimeout(), 300);
        EXPECT_EQ(request.GetRequest().ToText(), c.text);
    }
    SSL_CTX_free(context);
}

// What the retriever answered, in a form that compares in one line.
struct Answer {
    std::string command;
    bool success = false;
    std::string customerId;
    std::string status;
    std::string bytes;
    bool hasBytes = false;
};

// The retriever on its own thread between two rings, as its module holds it. Its TLS context trusts the
// test's certificate authority through SSL_CERT_FILE, as the program's does on a stall.
class WebImageRetrieverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pki = new CTestPki;
        s_trust = new TempDir;
        setenv("SSL_CERT_FILE", s_trust->Write("ca.pem", s_pki->CaCertificatePem()).c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("SSL_CERT_FILE");
        delete s_trust;
        delete s_pki;
    }

    void SetUp() override
    {
        m_retriever.SetQueues(m_in, m_out);
        m_retriever.Initialize();
        ASSERT_TRUE(m_retriever.Start());
    }

    void TearDown() override
    {
        EXPECT_TRUE(m_retriever.Stop());
        m_retriever.Shutdown();
    }

    void Push(std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(PostPacket(m_in.get(), std::move(packet), "test")); }

    void Command(const std::string& resource)
    {
        auto packet = MakePacket("POST", resource, "CMD");
        packet->SetTo("Module");
        packet->SetFrom("ImageRetriever");
        Push(std::move(packet));
    }

    void Request(const std::string& customerId, const std::string& url)
    {
        auto packet = MakePacket("GET", "/customer/profileImage", "RQST");
        packet->SetTo("ImageRetriever");
        packet->SetFrom("Module");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(customerId));
        packet->SetPayload(Slot::Second, std::make_unique<std::string>(url));
        Push(std::move(packet));
    }

    // The next packet of the retriever; an empty command after 10 s.
    Answer Next()
    {
        std::unique_ptr<CAppBusPacket> packet;
        if (!WaitFor([&] { return (packet = m_out->Pop()) != nullptr; })) {
            ADD_FAILURE() << "no answer from the retriever";
            return {};
        }
        EXPECT_EQ(packet->GetTo(), "Module");
        EXPECT_EQ(packet->GetFrom(), "ImageRetriever");
        Answer answer;
        answer.command = packet->GetType() + " " + packet->GetVerb() + " " + packet->GetResource();
        answer.success = packet->GetSuccess();
        answer.customerId = PayloadText(*packet, Slot::First);
        answer.status = packet->GetStatusDescription();
        if (const CByteBuffer* bytes = packet->GetPayload<CByteBuffer>(Slot::Second)) {
            answer.hasBytes = true;
            answer.bytes.assign(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize());
        }
        return answer;
    }

    void Boot()
    {
        Command("/boot");
        EXPECT_EQ(Next().command, "CMD POST /boot");
    }

    // The replies to n requests, by customer id.
    std::vector<Answer> Replies(size_t n)
    {
        std::vector<Answer> answers;
        for (size_t i = 0; i < n; ++i) {
            answers.push_back(Next());
            EXPECT_EQ(answers.back().command, "RESP GET /customer/profileImage");
        }
        std::sort(answers.begin(), answers.end(),
                  [](const Answer& a, const Answer& b) { return a.customerId < b.customerId; });
        return answers;
    }

    static std::string Ok(const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    static CTestPki* s_pki;
    static TempDir* s_trust;

    // Declared first: the retriever's thread logs until it stops.
    LogCapture m_log;
    std::shared_ptr<CAppBusQueue> m_in = std::make_shared<CAppBusQueue>(10000);
    std::shared_ptr<CAppBusQueue> m_out = std::make_shared<CAppBusQueue>(10000);
    WebImageRetriever m_retriever;
};

CTestPki* WebImageRetrieverTest::s_pki = nullptr;
TempDir* WebImageRetrieverTest::s_trust = nullptr;

TEST_F(WebImageRetrieverTest, FetchesAPictureOverHttpAndAnswersWithItsBytes)
{
    const std::string picture("\x89PNG\r\n\x1a\n\0picture", 16);
    CTestServer server([&](int, int, const std::string&) { return Reply { Ok(picture) }; });
    const std::string port = std::to_string(server.GetPort());

    Boot();
    Request("c1", "http://me:secret@127.0.0.1:" + port + "/img/p.png?size=2");
    const Answer answer = Next();
    EXPECT_EQ(answer.command, "RESP GET /customer/profileImage");
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.customerId, "c1");
    EXPECT_TRUE(answer.hasBytes);
    EXPECT_EQ(answer.bytes, picture);

    // No query, no credentials in clear.
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "GET /img/p.png HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");

    Command("/shutdown");
    EXPECT_EQ(Next().command, "CMD POST /shutdown");
    // The last line comes after the answer.
    std::vector<std::string> own;
    EXPECT_TRUE(WaitFor([&] {
        for (std::string& message : m_log.Messages()) {
            own.push_back(std::move(message));
        }
        return std::find(own.begin(), own.end(), "Info | Shut down") != own.end();
    }));
    for (const char* line : { "Info | Booting...", "Info | Booted", "Info | Shutting down...", "Info | Shut down" }) {
        EXPECT_NE(std::find(own.begin(), own.end(), line), own.end()) << line;
    }
}

TEST_F(WebImageRetrieverTest, FailureRepliesNameTheReason)
{
    CTestServer missing([](int, int, const std::string&) {
        return Reply { "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found" };
    });
    CTestServer untrusted([](int, int, const std::string&) { return Reply { Ok("x") }; }, s_pki->SelfSignedServer());
    CTestServer plain([](int, int, const std::string&) { return Reply { Ok("x") }; });
    CTestServer broken([](int, int, const std::string&) {
        return Reply { "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n\r\noops!" };
    });
    // Half a picture: short of its length, or cut by a reset where its end is the close.
    CTestServer cut([](int, int, const std::string&) {
        return Reply { "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n\x89PNG\r", CTestServer::Action::Close };
    });
    CTestServer reset([](int, int, const std::string&) {
        return Reply { "HTTP/1.1 200 OK\r\n\r\n\x89PNG\r", CTestServer::Action::Reset };
    });
    const auto at = [](const CTestServer& server) { return "127.0.0.1:" + std::to_string(server.GetPort()); };

    Boot();
    Request("c1", "http://" + at(missing) + "/img/p.png");
    Request("c2", "https://localhost:" + std::to_string(untrusted.GetPort()) + "/img/p.png");
    Request("c3", "not a url");
    Request("c4", "ftp://" + at(plain) + "/img/p.png");
    Request("c5", "http://127.0.0.1:" + std::to_string(http_test::UnusedPort()) + "/img/p.png");
    Request("c6", "http://" + at(broken) + "/img/p.png");
    Request("c7", "http://" + at(cut) + "/img/p.png");
    Request("c8", "http://" + at(reset) + "/img/p.png");
    const std::vector<Answer> answers = Replies(8);
    const std::vector<std::string> reasons = { "HTTP status 404",
                                               "Failed to connect",
                                               "URL parse error",
                                               "Unsupported URL scheme: ftp",
                                               "Failed to connect",
                                               "HTTP status 500",
                                               "Lost connection while reading",
                                               "Lost connection while reading" };
    ASSERT_EQ(answers.size(), reasons.size());
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(answers[i].customerId);
        EXPECT_EQ(answers[i].customerId, "c" + std::to_string(i + 1));
        EXPECT_FALSE(answers[i].success);
        EXPECT_EQ(answers[i].status, reasons[i]);
        EXPECT_FALSE(answers[i].hasBytes);
    }
    // Another scheme is not fetched as HTTP.
    EXPECT_EQ(plain.GetConnectionCount(), 0);
}

TEST_F(WebImageRetrieverTest, EachTlsConnectionPresentsItsOwnHostName)
{
    CTestServer server([](int, int, const std::string& request) { return Reply { Ok(request.substr(4, 2)) }; },
                       s_pki->TrustedServer());
    const std::string port = std::to_string(server.GetPort());

    // Queued before the boot, so that both connections start in the same pass.
    Request("c1", "https://localhost:" + port + "/a");
    Request("c2", "https://127.0.0.1:" + port + "/b");
    Boot();
    const std::vector<Answer> answers = Replies(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].success);
    EXPECT_EQ(answers[0].bytes, "/a");
    EXPECT_TRUE(answers[1].success);
    EXPECT_EQ(answers[1].bytes, "/b");

    // A name goes out as itself; an address is not a name.
    std::vector<std::string> names = server.GetServerNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "", "localhost" }));
}

TEST_F(WebImageRetrieverTest, InvalidPacketsAreLoggedAndDropped)
{
    CTestServer server([](int, int, const std::string&) { return Reply { Ok("x") }; });
    Boot();
    m_log.Messages();

    auto data = MakePacket("GET", "/customer/profileImage", "DATA");
    Push(std::move(data));
    Command("/reboot");
    Push(MakePacket("POST", "/customer/profileImage", "RQST"));
    // Requests without a customer id, without a URL, or with texts of another type.
    auto noId = MakePacket("GET", "/customer/profileImage", "RQST");
    noId->SetPayload(Slot::Second, std::make_unique<std::string>("http://127.0.0.1/x"));
    Push(std::move(noId));
    auto noUrl = MakePacket("GET", "/customer/profileImage", "RQST");
    noUrl->SetPayload(Slot::First, std::make_unique<std::string>("c0"));
    Push(std::move(noUrl));
    auto numbers = MakePacket("GET", "/customer/profileImage", "RQST");
    numbers->SetPayload(Slot::First, std::make_unique<int>(7));
    numbers->SetPayload(Slot::Second, std::make_unique<int>(8));
    Push(std::move(numbers));
    // The retriever still serves what follows.
    Request("c1", "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/img/p.png");

    const Answer answer = Next();
    EXPECT_EQ(answer.customerId, "c1");
    EXPECT_TRUE(answer.success);
    std::vector<std::string> errors;
    for (const std::string& line : m_log.Messages()) {
        if (line.rfind("Error | ", 0) == 0) {
            errors.push_back(line);
        }
    }
    EXPECT_EQ(errors, (std::vector<std::string> { "Error | Invalid packet: DATA GET /customer/profileImage",
                                                  "Error | Invalid packet: CMD POST /reboot",
                                                  "Error | Invalid packet: RQST POST /customer/profileImage",
                                                  "Error | Invalid packet: RQST GET /customer/profileImage",
                                                  "Error | Invalid packet: RQST GET /customer/profileImage",
                                                  "Error | Invalid packet: RQST GET /customer/profileImage" }));
    EXPECT_EQ(m_out->Pop(), nullptr);
}

TEST_F(WebImageRetrieverTest, ShutdownDropsRequestsInFlightAndTheThreadStops)
{
    CTestServer server([](int, int, const std::string&) { return Reply { "", CTestServer::Action::Hang }; });
    Boot();
    Request("c1", "http://127.0.0.1:" + std::to_string(server.GetPort()) + "/img/p.png");
    ASSERT_TRUE(WaitFor([&] { return !server.GetRequests().empty(); }));

    Command("/shutdown");
    EXPECT_EQ(Next().command, "CMD POST /shutdown");
    // The request in flight was dropped without a reply; the thread ends within the stop's 3000 ms.
    EXPECT_EQ(m_out->Pop(), nullptr);
    EXPECT_TRUE(m_retriever.Stop());
    m_retriever.Shutdown();
}

// Threads of this process with the retriever's thread name.
int RetrieverThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "ImageRetriever" ? 1 : 0;
    }
    return count;
}

// A thread that misses its stop goes on with the rings after its owner, and the module holding the rings, are
// gone. Its boot is held up on a certificate store that is a FIFO nobody writes to yet.
TEST(WebImageRetrieverStopTest, AThreadLeftRunningKeepsItsRingsAlive)
{
    LogCapture log;
    TempDir dir;
    const std::string store = (dir.Path() / "store.pem").string();
    ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
    setenv("SSL_CERT_FILE", store.c_str(), 1);

    auto in = std::make_shared<CAppBusQueue>(10);
    auto out = std::make_shared<CAppBusQueue>(10);
    auto retriever = std::make_unique<WebImageRetriever>();
    retriever->SetQueues(in, out);
    retriever->Initialize();
    ASSERT_TRUE(retriever->Start());
    auto boot = MakePacket("POST", "/boot", "CMD");
    ASSERT_TRUE(PostPacket(in.get(), std::move(boot), "test"));
    retriever->Wake();
    ASSERT_TRUE(WaitFor([&] { return log.Has("Booting..."); }));

    EXPECT_FALSE(retriever->Stop());
    EXPECT_TRUE(log.Has("ImageRetriever thread did not stop within 3000 ms; it is left running"));
    retriever.reset();
    in.reset();
    out.reset();

    // The store's reader wakes, answers the boot into its out-ring and ends.
    int writer = -1;
    ASSERT_TRUE(WaitFor([&] { return (writer = open(store.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
    close(writer);
    EXPECT_TRUE(WaitFor([&] { return log.Has("Booted"); }));
    EXPECT_TRUE(WaitFor([] { return RetrieverThreads() == 0; }));
    unsetenv("SSL_CERT_FILE");
}

}  // namespace
