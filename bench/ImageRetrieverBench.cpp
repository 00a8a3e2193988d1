// Parallel picture loads: 20 pictures of 200 KB from a loopback server, fetched through the image retriever
// (requests pushed on its ring, replies taken from the other, its own thread pumping) and, in the same run,
// through the bare HTTP client pumped in a tight loop on the benchmark's thread. Each iteration times both;
// the counters give the mean of each and their ratio (retriever / bare client; the aim is 1.5 or less).
//
//   bench_ImageRetrieverBench [--benchmark_min_time=...]

#include "stall/BusPost.h"
#include "stall/modules/WebImageRetriever.h"
#include "utilities/ByteBuffer.h"
#include "utilities/httpclient/HttpClient.h"
#include "utilities/httpclient/server/TestServer.h"

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using http_test::CTestServer;
using Clock = std::chrono::steady_clock;
using Slot = CAppBusPacket::PayloadIndex;

// One benchmark serves a fixed picture from a loopback server and loads it 20 times by each of two
// routes, one after the other, in every iteration. The first route pushes request packets and
// polls the reply ring while the retriever's thread works; the second adds requests to a client
// and pumps it on the spot. Both return seconds or a negative value for a failure, which ends the
// benchmark. The retriever must have answered its boot packet before the timing starts.
constexpr int kPictures = 20;
constexpr size_t kPictureBytes = 200 * 1024;

// A bare request that only counts its finished loads.
class CountedRequest : public CHttpClientRequestHandler {
public:
    // The counters are held by reference, so they must live until the request has reported its
    // outcome.
    CountedRequest(const std::string& path, int port, int& loaded, int& failed)
        : CHttpClientRequestHandler("bench")
        , m_path(path)
        , m_port(port)
        , m_loaded(loaded)
        , m_failed(failed)
    {}
    void BuildRequest() override
    {
        SetServer("127.0.0.1", m_port, nullptr);
        GetRequest().SetMethod(HTTP_GET);
        GetRequest().SetPath(m_path);
        GetRequest().SetTimeout(30);
        GetRequest().AddHeader("Content-Length", "0");
    }
    // A load counts as good only if the body has exactly 204,800 bytes; a short body or an error
    // page counts as failed. Every callback raises one of the two counters, and the wait in
    // LoadThroughClient relies on their sum reaching 20.
    void OnComplete() override { ++(GetResponse().GetBody().size() == kPictureBytes ? m_loaded : m_failed); }
    void OnError(const std::string&) override { ++m_failed; }
    void OnTimeout() override { ++m_failed; }

private:
    std::string m_path;
    int m_port;
    int& m_loaded;
    int& m_failed;
};

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// 20 loads through the retriever; negative when one failed.
double LoadThroughRetriever(WebImageRetriever& retriever, CAppBusQueue& in, CAppBusQueue& out, int port)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kPictures; ++i) {
        auto packet = MakePacket("GET", "/customer/profileImage", "RQST");
        packet->SetPayload(Slot::First, std::make_unique<std::string>(std::to_string(i)));
        packet->SetPayload(Slot::Second, std::make_unique<std::string>("http://127.0.0.1:" + std::to_string(port) +
                                                                       "/img/" + std::to_string(i) + ".png"));
        PostPacket(&in, std::move(packet), "bench");
        // Waking comes after the push, so that the retriever's thread finds the packet already on
        // the ring.
        retriever.Wake();
    }
    int loaded = 0;
    while (loaded < kPictures) {
        std::unique_ptr<CAppBusPacket> reply = out.Pop();
        if (!reply) {
            std::this_thread::yield();
            continue;
        }
        // Replies are counted and not matched to their requests, so they may arrive in any order.
        // The first one without a full picture ends the wait with -1 and may leave later replies
        // on the ring; the caller then stops iterating.
        const CByteBuffer* bytes = reply->GetPayload<CByteBuffer>(Slot::Second);
        if (!bytes || bytes->GetSize() != kPictureBytes) {
            return -1;
        }
        ++loaded;
    }
    return Seconds(start);
}

// 20 loads through the bare client; negative when one failed.
double LoadThroughClient(CHttpClient& client, int port)
{
    const Clock::time_point start = Clock::now();
    int loaded = 0;
    int failed = 0;
    for (int i = 0; i < kPictures; ++i) {
        client.AddRequest(new CountedRequest("/img/" + std::to_string(i) + ".png", port, loaded, failed));
    }
    // Does not return before all 20 requests have reported, which keeps the two local counters
    // alive for as long as the requests write to them.
    while (loaded + failed < kPictures) {
        client.Pump();
    }
    return failed == 0 ? Seconds(start) : -1;
}

void BM_ParallelPictureLoads(benchmark::State& state)
{
    const std::string picture(kPictureBytes, 'p');
    // The reply is built from a reference to the picture, which is declared first and therefore
    // outlives the server.
    CTestServer server([&](int, int, const std::string&) {
        return CTestServer::Reply { "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                    std::to_string(picture.size()) + "\r\n\r\n" + picture };
    });

    auto inRing = std::make_shared<CAppBusQueue>(10000);
    auto outRing = std::make_shared<CAppBusQueue>(10000);
    CAppBusQueue& in = *inRing;
    CAppBusQueue& out = *outRing;
    WebImageRetriever retriever;
    retriever.SetQueues(inRing, outRing);
    retriever.Initialize();
    retriever.Start();
    auto boot = MakePacket("POST", "/boot", "CMD");
    PostPacket(&in, std::move(boot), "bench");
    // Waits for the answer to the boot packet. Without this, start-up would fall into the first
    // measurement and the answer would be taken for a picture without bytes.
    while (!out.Pop()) {
        std::this_thread::yield();
    }
    CHttpClient client;
    // The bare client gets the retriever's own connection limit, so neither side gains from
    // loading more pictures at once.
    client.Init(WebImageRetriever::kMaxConnections);

    double retrieverSeconds = 0;
    double clientSeconds = 0;
    for (auto _ : state) {
        const double throughRetriever = LoadThroughRetriever(retriever, in, out, server.GetPort());
        const double throughClient = LoadThroughClient(client, server.GetPort());
        if (throughRetriever < 0 || throughClient < 0) {
            state.SkipWithError("a picture did not load");
            break;
        }
        retrieverSeconds += throughRetriever;
        clientSeconds += throughClient;
        // Only the retriever's time becomes the iteration time; the client's shows up in the
        // counters alone.
        state.SetIterationTime(throughRetriever);
    }
    // Stays 0 when the very first iteration fails, and then no counters are set. With totals of
    // 0.30 s and 0.25 s over 10 iterations they read 30 ms, 25 ms and a ratio of 1.2.
    if (clientSeconds > 0) {
        const double iterations = static_cast<double>(state.iterations());
        state.counters["retriever_ms"] = retrieverSeconds * 1000.0 / iterations;
        state.counters["client_ms"] = clientSeconds * 1000.0 / iterations;
        state.counters["ratio"] = retrieverSeconds / clientSeconds;
    }
    retriever.Stop();
    retriever.Shutdown();
    client.CloseAll();
    client.FreeLoop();
}
// Manual time makes the library use the value given to SetIterationTime; otherwise it would report
// both routes together.
BENCHMARK(BM_ParallelPictureLoads)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
