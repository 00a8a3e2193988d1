#include "RetailProgramFixture.h"
#include "utilities/httpclient/server/TestCertificates.h"
#include "utilities/httpclient/server/TestServer.h"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

using http_test::CTestPki;
using http_test::CTestServer;
using retail_program_test::RetailProgramTest;
using store_sim_test::StoreSimulator;
using testing_support::LogLine;
using testing_support::ParseLog;
using testing_support::ReadDayLog;
using Reply = CTestServer::Reply;

// Customers check in at the real stall with picture URLs on loopback servers; the stall trusts the test's
// certificate authority through SSL_CERT_FILE.
class WebImageRetrieverProgramTest : public RetailProgramTest {
protected:
    void SetUp() override
    {
        RetailProgramTest::SetUp();
        setenv("SSL_CERT_FILE", m_dir.Write("ca.pem", m_pki.CaCertificatePem()).c_str(), 1);
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    static std::string CheckIn(const std::string& id, const std::string& url)
    {
        return Retail("RQST", "CHECKIN", "/customer",
                      R"({"Customer":{"CustomerInfo":{"ID":")" + id + R"(","ProfilePictureUrl":")" + url + R"("}}})");
    }

    static Reply Picture(int, int, const std::string&)
    {
        return Reply { "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 8\r\n\r\n\x89PNG\r\n\x1a\n" };
    }

    CTestPki m_pki;
};

TEST_F(WebImageRetrieverProgramTest, CheckedInCustomersPicturesAreFetchedOverHttpAndHttps)
{
    // c2's picture is held until c3's has come, so it arrives after c3 checked in however the machine runs.
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool released = false;
    const auto release = [&] {
        std::lock_guard<std::mutex> lock(holdMutex);
        released = true;
        holdChanged.notify_all();
    };
    CTestServer plain(&Picture);
    CTestServer secure(
        [&](int connection, int index, const std::string& request) {
            if (request.find("\r\nHost: localhost\r\n") != std::string::npos) {
                std::unique_lock<std::mutex> lock(holdMutex);
                holdChanged.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
            }
            return Picture(connection, index, request);
        },
        m_pki.TrustedServer());
    // Let a held reply go at once when the walk ends early: the server waits for its threads.
    const std::shared_ptr<void> releaseOnExit(nullptr, [&](void*) { release(); });
    CTestServer untrusted(&Picture, m_pki.SelfSignedServer());
    CTestServer missing(
        [](int, int, const std::string&) { return Reply { "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n" }; });
    const auto port = [](const CTestServer& server) { return std::to_string(server.GetPort()); };

    StoreSimulator store(m_dir.Str());
    ASSERT_TRUE(Start(store.Port()));
    ASSERT_TRUE(WaitForSent(store, [](const Json::Value& m) { return m["Resource"] == "/retail/TicketCache"; }));
    store.Command(Retail("RESP", "GET", "/retail/TicketCache"));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Connection recovered"));

    store.Command(CheckIn("c1", "http://127.0.0.1:" + port(plain) + "/img/p.png?v=3"));
    ASSERT_TRUE(WaitForLine("RetailModule.cpp", "Info | Successfully received profile image for customer c1."));
    const auto requests = plain.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text.rfind("GET /img/p.png HTTP/1.1\r\n", 0), 0u) << requests[0].text;
    EXPECT_NE(requests[0].text.find("\r\nContent-Length: 0\r\n"), std::string::npos) << requests[0].text;

    // Two pictures at once over TLS: by name and by address. Only the customer checked in last is kept.
    store.Command(CheckIn("c2", "https://localhost:" + port(secure) + "/img/p.png"));
    store.Command(CheckIn("c3", "https://127.0.0.1:" + port(secure) + "/img/p.png"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Info | Successfully received profile image for customer c3."));
    release();
    EXPECT_TRUE(WaitForLine("RetailModule.cpp", "Warning | Received profile image late for customer c2. Ignoring."));
    std::vector<std::string> names = secure.GetServerNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "", "localhost" }));

    store.Command(CheckIn("c4", "https://localhost:" + port(untrusted) + "/img/p.png"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp",
                            "Warning | Failed to retrieve profile image for customer c4.  Failed to connect"));
    store.Command(CheckIn("c5", "http://127.0.0.1:" + port(missing) + "/img/p.png"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp",
                            "Warning | Failed to retrieve profile image for customer c5.  HTTP status 404"));
    store.Command(CheckIn("c6", "not a url"));
    EXPECT_TRUE(WaitForLine("RetailModule.cpp",
                            "Warning | Failed to retrieve profile image for customer c6.  URL parse error"));

    // Module shutdown stops the retriever's thread within its 3000 ms.
    EXPECT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    const std::vector<std::string> module = LinesOf("RetailModule.cpp");
    EXPECT_NE(std::find(module.begin(), module.end(), "Trace | Shutdown Image Retriever."), module.end());
    for (const LogLine& line : ParseLog(ReadDayLog(Root() + "/logs/stall"))) {
        EXPECT_EQ(line.message.find("thread did not stop"), std::string::npos) << line.message;
    }
}

}  // namespace
