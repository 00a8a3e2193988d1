/*
 * Runs the HTTP client against small in-process servers and checks what goes over the wire, what
 * the request handler is told and what is logged. In a typical test a server callback picks a
 * reply from the connection number, request index or request text; Add queues a request set up by
 * a lambda, and PumpUntil drives the client until the request is deleted. The Outcome that Add
 * returns outlives the request, so results are read from it afterwards. Requests added before one
 * pump run side by side, which several tests use to cover many cases at once.
 */
#include "HttpTestSupport.h"
#include "utilities/httpclient/server/TestServer.h"

#include <http_parser.h>

namespace {

using http_test::CTestServer;
using http_test::Gzip;
using http_test::HttpClientFixture;
using http_test::Outcome;
using http_test::SampleText;
using http_test::TestRequest;
using Reply = CTestServer::Reply;
using Action = CTestServer::Action;

// Builds a 200 reply whose Content-Length matches the body. Each line passed in headers must end
// with its own CRLF, because the blank line that closes the header block follows directly.
std::string Response(const std::string& body, const std::string& headers = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

// Takes what stands between the first two spaces of the request line: "GET /chunked HTTP/1.1"
// gives "/chunked". A query string would be part of the result.
std::string PathOf(const std::string& request)
{
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

class HttpClientTest : public HttpClientFixture {};

TEST_F(HttpClientTest, SendsTheExactRequestTextAndLogsTheRequestLifecycle)
{
    CTestServer server([](int, int, const std::string&) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Thing: a\r\nX-Thing: b\r\n\r\nhello"};
    });
    const int port = server.GetPort();
    auto get = Add(7, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", port, nullptr);
        CHttpRequest& request = r.GetRequest();
        request.SetMethod(HTTP_GET);
        request.SetPath("/img/p.png");
        // Added as b then a, but expected on the wire as a=1&b=2: the order of adding does not
        // show in the request text.
        request.AddQueryParameter("b", "2");
        request.AddQueryParameter("a", "1");
        request.AddHeader("X-Two", "2");
        request.AddHeader("Content-Length", "0");
        // A second header of the same name is dropped, so the first value, 2, is the one sent.
        request.AddHeader("X-Two", "ignored");
        r.SetBasicAuthorization("user", "pw");
    });
    ASSERT_TRUE(PumpUntil([&] { return get->deleted; }));

    ASSERT_EQ(server.GetRequests().size(), 1u);
    // Authorization was set last yet comes right after Host, ahead of the other headers. Its value
    // is the Base64 form of "user:pw". Host carries no port, although the server listens on one of
    // its own.
    EXPECT_EQ(server.GetRequests()[0].text,
              "GET /img/p.png?a=1&b=2 HTTP/1.1\r\n"
              "Host: 127.0.0.1\r\n"
              "Authorization: Basic dXNlcjpwdw==\r\n"
              "Content-Length: 0\r\n"
              "X-Two: 2\r\n"
              "\r\n");
    EXPECT_EQ(get->completed, 1);
    EXPECT_EQ(get->Callbacks(), 1);
    EXPECT_EQ(get->headersComplete, 1);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->reason, "OK");
    EXPECT_EQ(get->body, "hello");
    // The reply repeats X-Thing with a and then b; as with request headers, the first value stays.
    EXPECT_EQ(get->headers, (std::map<std::string, std::string>{{"Content-Length", "5"}, {"X-Thing", "a"}}));

    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    // Compares the whole log, so an additional, missing or reordered line fails the test too.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Debug | Received request 7, Active Requests = 1",
                              "Info | Sending request 7: " + url + "/img/p.png?a=1&b=2",
                              "Info | Request 7 returned HTTP 200 OK with 5 bytes",
                              "Debug | Removed request 7 for connection 1, Active Requests = 0",
                          }));
}

TEST_F(HttpClientTest, MethodNumbersBodiesAndHead)
{
    CTestServer server([](int, int, const std::string& request) {
        // Both replies announce a length, but for HEAD it describes a body the client must not
        // wait for.
        return Reply{request.rfind("HEAD", 0) == 0 ? Response("12345") : Response("ok")};
    });
    const int port = server.GetPort();
    // A handler that never sets a method sends DELETE (method number 0).
    auto unset = Add(1, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", port, nullptr);
        r.GetRequest().SetPath("/x");
        // The length is given by the handler; the HEAD request further down sets none, and its
        // expected text has none.
        r.GetRequest().AddHeader("Content-Length", "3");
        r.GetRequest().SetBody("abc");
    });
    ASSERT_TRUE(PumpUntil([&] { return unset->deleted; }));
    // A response to HEAD announces a body that does not follow.
    auto head = Add(2, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", port, nullptr);
        r.GetRequest().SetMethod(HTTP_HEAD);
        r.GetRequest().SetPath("/h");
    });
    ASSERT_TRUE(PumpUntil([&] { return head->deleted; }));

    ASSERT_EQ(server.GetRequests().size(), 2u);
    EXPECT_EQ(server.GetRequests()[0].text, "DELETE /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(server.GetRequests()[1].text, "HEAD /h HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(unset->body, "ok");
    EXPECT_EQ(head->completed, 1);
    EXPECT_EQ(head->body, "");
    // The header is still passed on as received, even though the body is empty.
    EXPECT_EQ(head->headers["Content-Length"], "5");
}

// A small send chunk leaves most of the request in the output BIO, to go out one write per step.
TEST_F(HttpClientTest, SendsALargeRequestInSendChunkSizedWrites)
{
    CTestServer server([](int, int, const std::string&) { return Reply{Response("stored")}; });
    const int port = server.GetPort();
    // With 65 bytes of request line and headers, these 65543 bytes make a request of 65608 bytes,
    // so writes of at most 1000 bytes need at least 66 steps. The odd 7 keeps the body from being
    // a round multiple of a buffer size.
    const std::string body = SampleText(64 * 1024 + 7);
    auto post = Add(1, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", port, nullptr);
        r.GetRequest().SetMethod(HTTP_POST);
        r.GetRequest().SetPath("/upload");
        r.GetRequest().AddHeader("Content-Length", std::to_string(body.size()));
        r.GetRequest().SetBody(body);
        // The first value is the receive chunk size and the second the send chunk size; -1 is
        // passed for the one this test does not vary.
        r.SetChunkSizes(-1, 1000);
    });
    ASSERT_TRUE(PumpUntil([&] { return post->deleted; }));

    EXPECT_EQ(post->body, "stored");
    ASSERT_EQ(server.GetRequests().size(), 1u);
    const std::string expected = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    // A plain comparison, since EXPECT_EQ would print both 64 KB texts on a mismatch.
    EXPECT_TRUE(server.GetRequests()[0].text == expected) << "bytes lost, repeated or reordered";
}

TEST_F(HttpClientTest, ReusesTheKeptAliveConnection)
{
    CTestServer server([](int, int index, const std::string&) { return Reply{Response("r" + std::to_string(index))}; });
    const int port = server.GetPort();
    const auto build = [&](TestRequest& r) {
        r.SetServer("127.0.0.1", port, nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
        r.GetRequest().SetPath("/");
    };
    auto first = Add(1, build);
    // The first request has to be gone before the second is added. Were both in flight together,
    // the second could not take over an idle connection.
    ASSERT_TRUE(PumpUntil([&] { return first->deleted; }));
    auto second = Add(2, build);
    ASSERT_TRUE(PumpUntil([&] { return second->deleted; }));

    EXPECT_EQ(first->body, "r1");
    EXPECT_EQ(second->body, "r2");
    EXPECT_EQ(server.GetConnectionCount(), 1);
    // The client's own connection number agrees with the server's count: the second request ran on
    // connection 1.
    EXPECT_TRUE(Logged("Debug | Removed request 2 for connection 1, Active Requests = 0"));
}

// The server reads the second request on the kept-alive connection, starts an answer and closes: the client
// retries on a new connection with a fresh parser and response, and the handler sees only the new answer.
TEST_F(HttpClientTest, RetriesOnANewConnectionWhenTheServerClosedTheKeptAliveOne)
{
    CTestServer server([](int connection, int index, const std::string&) {
        if (connection == 1 && index == 2) {
            // The cut falls inside a header name, after a status line and a complete header have
            // arrived. Any parser state or header carried over into the retry would show up in the
            // status, the reason or X-Stale.
            return Reply{"HTTP/1.1 500 Stale\r\nX-Stale: 1\r\nContent-Le", Action::Close};
        }
        return Reply{Response("from " + std::to_string(connection))};
    });
    const int port = server.GetPort();
    const auto build = [&](TestRequest& r) {
        r.SetServer("127.0.0.1", port, nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
        r.GetRequest().SetPath("/again");
    };
    auto first = Add(1, build);
    ASSERT_TRUE(PumpUntil([&] { return first->deleted; }));
    auto second = Add(2, build);
    ASSERT_TRUE(PumpUntil([&] { return second->deleted; }));

    EXPECT_EQ(second->completed, 1);
    // The failed first attempt is not reported to the handler, which sees one completed request.
    EXPECT_TRUE(second->errors.empty());
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->reason, "OK");
    EXPECT_EQ(second->body, "from 2");
    EXPECT_EQ(second->headers.count("X-Stale"), 0u);
    EXPECT_EQ(server.GetConnectionCount(), 2);
    const auto requests = server.GetRequests();
    // The first request, the second one on the dying connection, and its retry, which must repeat
    // the same text.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].text, requests[2].text);
    EXPECT_TRUE(Logged("Trace | Connection 1 was closed.  Retrying request 2 on a different connection."));
    EXPECT_TRUE(Logged("Debug | Removed request 2 for connection 2, Active Requests = 0"));
}

// Bodies reach the parser in pieces: chunked pieces, and reads cut at a small receive chunk size.
TEST_F(HttpClientTest, InflatesGzipBodiesWhole)
{
    const std::string text = SampleText(20000);
    const std::string packed = Gzip(text);
    // Keeps the split meaningful. At the smallest allowed size, 601 bytes, the chunks are 200, 100
    // and 301 bytes long, and a receive size of 256 needs at least three reads for the body.
    ASSERT_GT(packed.size(), 600u);
    const std::string third = packed.substr(0, packed.size() / 3);
    CTestServer server([&](int, int, const std::string& request) {
        const std::string path = PathOf(request);
        if (path == "/chunked") {
            const std::vector<std::string> pieces = {third, packed.substr(third.size(), 100),
                                                     packed.substr(third.size() + 100)};
            return Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n"
                         + http_test::ChunkedBody(pieces)};
        }
        if (path == "/lower") {
            return Reply{Response(packed, "content-encoding: gzip\r\n")};
        }
        return Reply{Response(packed, "Content-Encoding: gzip\r\n")};
    });
    const int port = server.GetPort();
    const auto get = [&](const std::string& path, int receiveChunk) {
        // Captures by value: receiveChunk ends when get returns, and path refers to a temporary
        // string that lasts no longer than the Add statement.
        return [=](TestRequest& r) {
            r.SetServer("127.0.0.1", port, nullptr);
            r.GetRequest().SetMethod(HTTP_GET);
            r.GetRequest().SetPath(path);
            r.SetChunkSizes(receiveChunk, -1);
        };
    };
    auto whole = Add(1, get("/whole", -1));
    auto chunked = Add(2, get("/chunked", -1));
    auto smallReads = Add(3, get("/small-reads", 256));
    auto lower = Add(4, get("/lower", -1));
    ASSERT_TRUE(PumpUntil([&] { return whole->deleted && chunked->deleted && smallReads->deleted && lower->deleted; }));

    for (const auto& outcome : {whole, chunked, smallReads}) {
        EXPECT_EQ(outcome->completed, 1);
        EXPECT_EQ(outcome->body.size(), text.size());
        EXPECT_TRUE(outcome->body == text);
    }
    // Only the exact header name counts.
    EXPECT_TRUE(lower->body == packed);
    // The parenthesis opened here is closed by the text appended in the checks, giving "20000
    // bytes (N bytes compressed)", where N is the packed size.
    const std::string sizes = std::to_string(text.size()) + " bytes (" + std::to_string(packed.size());
    EXPECT_TRUE(Logged("Info | Request 1 returned HTTP 200 OK with " + sizes + " bytes compressed)"));
    EXPECT_TRUE(Logged("Info | Request 3 returned HTTP 200 OK with " + sizes + " bytes compressed)"));
    EXPECT_TRUE(Logged("Info | Request 4 returned HTTP 200 OK with " + std::to_string(packed.size()) + " bytes"));
}

// Without a length the body ends where the server closes the connection; small reads leave most of it
// buffered when the end of the stream is seen.
TEST_F(HttpClientTest, CompletesABodyDelimitedByTheServerClosing)
{
    const std::string body = SampleText(30000);
    CTestServer server([&](int, int, const std::string& request) {
        // HTTP/1.0 closes by default and HTTP/1.1 keeps the connection open by default. Both
        // versions must take the closing as the end of the body when no length is given.
        const std::string version = PathOf(request) == "/old" ? "1.0" : "1.1";
        return Reply{"HTTP/" + version + " 200 OK\r\nX-A: 1\r\n\r\n" + body, Action::Close};
    });
    const int port = server.GetPort();
    const auto get = [&](const std::string& path, int receiveChunk) {
        return [=](TestRequest& r) {
            r.SetServer("127.0.0.1", port, nullptr);
            r.GetRequest().SetMethod(HTTP_GET);
            r.GetRequest().SetPath(path);
            r.SetChunkSizes(receiveChunk, -1);
        };
    };
    auto current = Add(1, get("/new", -1));
    auto old = Add(2, get("/old", -1));
    // At 100 bytes a read, the 30000-byte body takes at least 300 reads.
    auto smallReads = Add(3, get("/new", 100));
    ASSERT_TRUE(PumpUntil([&] { return current->deleted && old->deleted && smallReads->deleted; }));

    for (const auto& outcome : {current, old, smallReads}) {
        EXPECT_EQ(outcome->completed, 1);
        // The same closing is an error once a length was announced and not reached, as the "/cut"
        // case of the next test shows.
        EXPECT_TRUE(outcome->errors.empty());
        EXPECT_TRUE(outcome->body == body);
    }
    EXPECT_TRUE(Logged("Info | Request 3 returned HTTP 200 OK with 30000 bytes"));
}

// Each path of the server answers with one fault; all requests run at once.
TEST_F(HttpClientTest, FailsCleanlyOnBadResponses)
{
    const std::string packed = Gzip(SampleText(5000));
    // One byte over the limit once inflated, though its packed form is far smaller. The limit
    // therefore has to hold for the inflated size, not just for the bytes received.
    const std::string bomb = Gzip(std::string(CHttpClient::kMaxBodyBytes + 1, 'z'), 1);
    std::string corrupt = packed;
    // XOR with a nonzero value is sure to change the byte. Being in the middle, it leaves the gzip
    // header intact, so the fault shows while inflating.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    struct Case {
        std::string path;
        std::string reply;
        std::string error;
        // Left empty when no warning is checked for the case.
        std::string warning;
    };
    // The position in this list matters: requests are numbered from 1 in this order, and the
    // warnings name those numbers. "/huge" sends no body at all, so it has to be refused on its
    // announced 67108865 bytes, one over the limit. "/truncated-gzip" announces its shortened
    // length, so the HTTP message is whole and the gzip stream alone ends early, lacking its
    // 8-byte trailer and 2 bytes before it.
    const std::vector<Case> cases = {
        {"/garbage", "garbage\r\n\r\n", "HTTP parse error", "Parse Error (HPE_INVALID_CONSTANT) - invalid constant string"},
        {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", "Lost connection while reading", ""},
        {"/huge", "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n", "Response body too large",
         "Request 3 response body is larger than 67108864 bytes"},
        {"/bomb", Response(bomb, "Content-Encoding: gzip\r\n"), "Response body too large",
         "Request 4 response body is larger than 67108864 bytes"},
        {"/truncated-gzip", Response(packed.substr(0, packed.size() - 10), "Content-Encoding: gzip\r\n"),
         "Invalid gzip body", "Request 5 response body cannot be inflated"},
        {"/corrupt-gzip", Response(corrupt, "Content-Encoding: gzip\r\n"), "Invalid gzip body",
         "Request 6 response body cannot be inflated"},
    };
    CTestServer server([&](int, int, const std::string& request) {
        for (const Case& c : cases) {
            if (PathOf(request) == c.path) {
                return Reply{c.reply, Action::Close};
            }
        }
        return Reply{"", Action::Close};
    });
    const int port = server.GetPort();
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (size_t i = 0; i < cases.size(); ++i) {
        // The index is copied, because the loop goes on changing i; the vectors outlive the
        // requests and can be captured by reference.
        outcomes.push_back(Add(static_cast<int>(i + 1), [&, i](TestRequest& r) {
            r.SetServer("127.0.0.1", port, nullptr);
            r.GetRequest().SetMethod(HTTP_GET);
            r.GetRequest().SetPath(cases[i].path);
        }));
    }
    ASSERT_TRUE(PumpUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->deleted; });
    }));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(outcomes[i]->completed, 0);
        // Compares the whole list, so one fault must lead to exactly one error, even though the
        // server also closes the connection.
        EXPECT_EQ(outcomes[i]->errors, std::vector<std::string>{cases[i].error});
        if (!cases[i].warning.empty()) {
            EXPECT_TRUE(Logged("Warning | " + cases[i].warning));
        }
    }
}

TEST_F(HttpClientTest, ReportsConnectionFailures)
{
    // With nothing listening on the port, the connection attempt is refused rather than left to
    // time out.
    const int closedPort = http_test::UnusedPort();
    auto refused = Add(1, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", closedPort, nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
    });
    // Not a valid name: the lookup cannot even start.
    auto unresolvable = Add(2, [&](TestRequest& r) {
        r.SetServer("\xff", 80, nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
    });
    ASSERT_TRUE(PumpUntil([&] { return refused->deleted && unresolvable->deleted; }));

    EXPECT_EQ(refused->errors, std::vector<std::string>{"Failed to connect"});
    EXPECT_EQ(unresolvable->errors, std::vector<std::string>{"Could not resolve address"});
    // One callback in total: a failure to connect is not followed by a completion or a time-out.
    EXPECT_EQ(refused->Callbacks(), 1);
    EXPECT_EQ(unresolvable->Callbacks(), 1);
    EXPECT_TRUE(Logged("Warning | Failed to connect to http://127.0.0.1:" + std::to_string(closedPort)));
    EXPECT_TRUE(Logged("Warning | Cannot resolve address http://\xff:80"));
}

// One pass covers the three deadlines: no answer, no connection made, no free slot. The request waiting for a
// slot has the shorter deadline, so no slot can be freed for it before it expires, however loaded the machine.
// The connection that never answered is not handed to the next request: its late answer would land there.
TEST_F(HttpClientTest, TimesOutWhereverTheRequestIsStuck)
{
    // Two connections for three requests: the first two take both, which leaves the third waiting
    // for a slot. The order in which they are added below matters for this.
    ASSERT_TRUE(m_client.Init(2));
    CTestServer silent([](int connection, int index, const std::string&) {
        if (connection == 1 && index == 1) {
            // An empty reply leaves the first request unanswered. A later request on the same
            // connection would get the "late answer" text, so the body alone tells which
            // connection was used.
            return Reply{""};
        }
        return Reply{Response(connection == 1 ? "late answer to the first request" : "fresh")};
    });
    // A plain server that never reads a full request: a TLS handshake with it never finishes.
    CTestServer noHandshake([](int, int, const std::string&) { return Reply{}; });
    // Made before the first request is added: loading it can take seconds on a loaded machine, and the first
    // request's deadline would then pass before the slot's request is even added.
    auto* tls = CHttpClient::GetDefaultTlsContext();
    // Taken before the requests are added, so the measured time cannot come out shorter than the
    // time-out itself.
    const auto start = std::chrono::steady_clock::now();
    auto noAnswer = Add(1, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", silent.GetPort(), nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
        r.GetRequest().SetTimeout(3);
    });
    auto noConnection = Add(2, [&](TestRequest& r) {
        // Passing a TLS context to the plain server lets the TCP connection succeed while the
        // handshake stays open, so the client still counts the connection as not made.
        r.SetServer("127.0.0.1", noHandshake.GetPort(), tls);
        r.GetRequest().SetMethod(HTTP_GET);
        r.GetRequest().SetTimeout(3);
    });
    auto noSlot = Add(3, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", silent.GetPort(), nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
        r.GetRequest().SetTimeout(1);
    });
    ASSERT_TRUE(PumpUntil([&] { return noAnswer->deleted && noConnection->deleted && noSlot->deleted; }));

    const std::pair<std::shared_ptr<Outcome>, int> deadlines[] = {{noAnswer, 3}, {noConnection, 3}, {noSlot, 1}};
    for (const auto& [outcome, seconds] : deadlines) {
        EXPECT_EQ(outcome->timeouts, 1);
        // Together with the line above this means that the time-out was the sole callback, with no
        // error or completion beside it.
        EXPECT_EQ(outcome->Callbacks(), 1);
        // Never early; the upper bound only catches a deadline that was not kept at all.
        const auto elapsed = outcome->finishedAt - start;
        EXPECT_GE(elapsed, std::chrono::seconds(seconds));
        EXPECT_LT(elapsed, std::chrono::seconds(seconds + 50));
    }
    EXPECT_TRUE(Logged("Warning | Request 1 timed out while waiting for response from connection 1"));
    EXPECT_TRUE(Logged("Warning | Request 2 timed out while waiting for connection 2"));
    EXPECT_TRUE(Logged("Warning | Request 3 timed out while waiting for an available connection"));

    // Added after both slots have been given up by the timed-out requests. It goes to the same
    // server as the first one, which would make that connection a candidate for reuse.
    auto next = Add(4, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", silent.GetPort(), nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
    });
    ASSERT_TRUE(PumpUntil([&] { return next->deleted; }));
    EXPECT_EQ(next->body, "fresh");
}

// With one connection allowed, a request to another server waits until the first request's connection is
// released, then gets its own.
TEST_F(HttpClientTest, WaitsForAFreeConnectionThenProceeds)
{
    ASSERT_TRUE(m_client.Init(1));
    CTestServer first([](int, int, const std::string&) { return Reply{Response("one")}; });
    CTestServer second([](int, int, const std::string&) { return Reply{Response("two")}; });
    // Starts at -1 so that a callback that never ran cannot pass for a count of zero.
    int secondConnectionsWhenFirstCompleted = -1;

    // Looks at the second server from inside the first request's completion, while that request
    // still holds the one connection. After the pump it would be too late to tell whether the
    // second request had waited.
    class Observing : public TestRequest {
    public:
        using TestRequest::TestRequest;
        std::function<void()> onComplete;
        void OnComplete() override
        {
            onComplete();
            TestRequest::OnComplete();
        }
    };
    auto firstOutcome = std::make_shared<Outcome>();
    auto* observing = new Observing(1, firstOutcome, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", first.GetPort(), nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
    });
    // Set before the request is handed over, since calling an empty std::function throws
    // std::bad_function_call.
    observing->onComplete = [&] { secondConnectionsWhenFirstCompleted = second.GetConnectionCount(); };
    // From here the client owns the request and deletes it; the test keeps the shared Outcome and
    // must not use the raw pointer after the pump.
    m_client.AddRequest(observing);
    auto secondOutcome = Add(2, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", second.GetPort(), nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
    });
    ASSERT_TRUE(PumpUntil([&] { return firstOutcome->deleted && secondOutcome->deleted; }));

    EXPECT_EQ(firstOutcome->body, "one");
    EXPECT_EQ(secondOutcome->body, "two");
    EXPECT_EQ(secondConnectionsWhenFirstCompleted, 0);
    // The second request got a connection of its own, number 2, instead of the one made to the
    // first server.
    EXPECT_TRUE(Logged("Debug | Removed request 2 for connection 2, Active Requests = 0"));
}

TEST_F(HttpClientTest, CloseAllDropsRequestsWithoutCallbacks)
{
    CTestServer silent([](int, int, const std::string&) { return Reply{"", Action::Hang}; });
    auto waiting = Add(1, [&](TestRequest& r) {
        r.SetServer("127.0.0.1", silent.GetPort(), nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
    });
    auto connecting = Add(2, [&](TestRequest& r) {
        // A different host name for the same server, so this request also needs a name lookup and
        // may be at another stage than the first when everything is closed.
        r.SetServer("localhost", silent.GetPort(), nullptr);
        r.GetRequest().SetMethod(HTTP_GET);
    });
    // Waits until a request has reached the server, so that CloseAll meets work in progress and
    // not just queued requests.
    ASSERT_TRUE(PumpUntil([&] { return !silent.GetRequests().empty(); }));
    m_client.CloseAll();

    // Checked without pumping again: the requests must be deleted by the time CloseAll returns.
    EXPECT_TRUE(waiting->deleted);
    EXPECT_TRUE(connecting->deleted);
    EXPECT_EQ(waiting->Callbacks() + connecting->Callbacks(), 0);
}

}  // namespace
