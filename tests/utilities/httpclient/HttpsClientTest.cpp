#include "HttpTestSupport.h"
#include "utilities/httpclient/server/TestCertificates.h"
#include "utilities/httpclient/server/TestServer.h"

#include <http_parser.h>
#include <openssl/ssl.h>

namespace {

using http_test::CTestPki;
using http_test::CTestServer;
using http_test::HttpClientFixture;
using http_test::Outcome;
using http_test::TestRequest;
using Reply = CTestServer::Reply;
using Action = CTestServer::Action;

class HttpsClientTest : public HttpClientFixture {
protected:
    static void SetUpTestSuite() { s_pki = new CTestPki; }
    static void TearDownTestSuite()
    {
        delete s_pki;
        s_pki = nullptr;
    }

    static TestRequest::Builder Get(const std::string& host, int port, SSL_CTX* context, const std::string& path = "/")
    {
        return [=](TestRequest& r) {
            r.SetServer(host, port, context);
            r.GetRequest().SetMethod(HTTP_GET);
            r.GetRequest().SetPath(path);
            r.GetRequest().SetTimeout(2);
        };
    }

    static CTestPki* s_pki;
};

CTestPki* HttpsClientTest::s_pki = nullptr;

TEST_F(HttpsClientTest, TalksToATrustedServerByNameAndByAddress)
{
    CTestServer server(
        [](int, int index, const std::string&) {
            const std::string body = "secure " + std::to_string(index);
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
        },
        s_pki->TrustedServer());
    int configured = 0;
    m_client.SetSslConfigureCallback({[](void* count, SSL*) { ++*static_cast<int*>(count); }, &configured});
    const int port = server.GetPort();

    auto first = Add(1, Get("localhost", port, s_pki->Client(), "/a"));
    ASSERT_TRUE(PumpUntil([&] { return first->deleted; }));
    auto reused = Add(2, Get("localhost", port, s_pki->Client(), "/b"));
    auto byAddress = Add(3, Get("127.0.0.1", port, s_pki->Client(), "/c"));
    ASSERT_TRUE(PumpUntil([&] { return reused->deleted && byAddress->deleted; }));

    EXPECT_EQ(first->body, "secure 1");
    EXPECT_EQ(reused->body, "secure 2");
    EXPECT_EQ(byAddress->body, "secure 1");
    EXPECT_EQ(server.GetConnectionCount(), 2);
    EXPECT_EQ(configured, 2);
    // The name goes out as SNI; an address literal is not sent as a name.
    EXPECT_EQ(server.GetServerNames(), (std::vector<std::string>{"localhost", ""}));
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, "GET /a HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(Logged("Info | Sending request 1: https://localhost:" + std::to_string(port) + "/a"));
    for (const auto& request : requests) {
        // The second request to the same name went over the first request's connection.
        EXPECT_EQ(request.connection, request.text.rfind("GET /c", 0) == 0 ? 2 : 1) << request.text;
    }
}

TEST_F(HttpsClientTest, CompletesABodyDelimitedByTheServerClosing)
{
    CTestServer server([](int, int, const std::string&) { return Reply{"HTTP/1.1 200 OK\r\n\r\nuntil close", Action::Close}; },
                       s_pki->TrustedServer());
    auto request = Add(1, Get("localhost", server.GetPort(), s_pki->Client()));
    ASSERT_TRUE(PumpUntil([&] { return request->deleted; }));
    EXPECT_EQ(request->completed, 1);
    EXPECT_EQ(request->body, "until close");
}

// A server that never ends its chunked body is refused at the body limit, over TLS as over plain HTTP. The client
// takes from the network only what it has decrypted and parsed, so when it gives up the server has sent little
// more than the limit: what the sockets hold. A client that decrypted one record per read would have taken
// several times the limit first, the rest piling up undecrypted.
TEST_F(HttpsClientTest, RefusesAnEndlessBodyAtTheLimitWithoutReadingFarAheadOfIt)
{
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'e') + "\r\n";
    const auto endless = [&](int, int, const std::string&) {
        Reply reply { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" };
        reply.endless = [&] { return chunk; };
        return reply;
    };
    struct Case {
        const char* name;
        SSL_CTX* serverContext;
        SSL_CTX* clientContext;
    };
    const Case cases[] = {
        { "plain", nullptr, nullptr },
        { "TLS", s_pki->TrustedServer(), s_pki->Client() },
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestServer server(endless, c.serverContext);
        auto request = Add(++id, Get("localhost", server.GetPort(), c.clientContext));
        size_t sentAtRefusal = 0;
        ASSERT_TRUE(PumpUntil([&] {
            if (request->Finished() && sentAtRefusal == 0) {
                sentAtRefusal = server.GetBytesSent();
            }
            return request->deleted || server.GetBytesSent() > 2 * CHttpClient::kMaxBodyBytes;
        }));
        EXPECT_EQ(request->errors, std::vector<std::string> { "Response body too large" });
        EXPECT_EQ(request->Callbacks(), 1);
        EXPECT_TRUE(Logged("Warning | Request " + std::to_string(id) + " response body is larger than 67108864 bytes"));
        EXPECT_GT(sentAtRefusal, CHttpClient::kMaxBodyBytes);
        EXPECT_LT(sentAtRefusal, CHttpClient::kMaxBodyBytes + 32 * 1024 * 1024);
    }
}

// The client context of the test trusts the test CA but asks for no verification itself: the client verifies
// anyway. The default context trusts only the system's authorities. A refused handshake fails at once.
TEST_F(HttpsClientTest, RefusesServersItCannotVerify)
{
    CTestServer selfSigned([](int, int, const std::string&) { return Reply{"HTTP/1.1 200 OK\r\n\r\n", Action::Close}; },
                           s_pki->SelfSignedServer());
    CTestServer wrongHost([](int, int, const std::string&) { return Reply{"HTTP/1.1 200 OK\r\n\r\n", Action::Close}; },
                          s_pki->WrongHostServer());
    CTestServer trusted([](int, int, const std::string&) { return Reply{"HTTP/1.1 200 OK\r\n\r\n", Action::Close}; },
                        s_pki->TrustedServer());
    struct Case {
        CTestServer& server;
        SSL_CTX* context;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {selfSigned, s_pki->Client(), "self-signed certificate"},
        {wrongHost, s_pki->Client(), "hostname mismatch"},
        {trusted, CHttpClient::GetDefaultTlsContext(), "unable to get local issuer certificate"},
    };
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (size_t i = 0; i < cases.size(); ++i) {
        outcomes.push_back(Add(static_cast<int>(i + 1), Get("localhost", cases[i].server.GetPort(), cases[i].context)));
    }
    ASSERT_TRUE(PumpUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->deleted; });
    }));

    const std::vector<std::string> lines = LogLines();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].reason);
        const std::string port = std::to_string(cases[i].server.GetPort());
        EXPECT_EQ(outcomes[i]->errors, std::vector<std::string>{"Failed to connect"});
        EXPECT_EQ(outcomes[i]->Callbacks(), 1);
        EXPECT_TRUE(cases[i].server.GetRequests().empty());
        EXPECT_TRUE(Logged("Warning | Certificate of localhost:" + port + " refused: " + cases[i].reason));
        EXPECT_TRUE(Logged("Warning | Failed to connect to https://localhost:" + port));
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Error | SSL ", 0) == 0 && line.find("certificate verify failed") != std::string::npos;
    }));
}

}  // namespace
