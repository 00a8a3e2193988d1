// What an endless chunked body costs the picture client before it is refused at the body limit: wall time, the
// process's CPU time and its peak resident memory (VmHWM), over plain HTTP or TLS. One scenario per run, so that
// the peak is the scenario's own: bench_HostileBodyMeasure plain|tls. The loopback server runs in the same
// process; its share of the CPU is the encryption of what the client reads.

#include "utilities/httpclient/HttpClient.h"
#include "utilities/httpclient/server/TestCertificates.h"
#include "utilities/httpclient/server/TestServer.h"

#include "PeakMemory.h"

#include <http_parser.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Outcome {
    bool done = false;
    std::string result;
};

class EndlessRequest : public CHttpClientRequestHandler {
public:
    EndlessRequest(Outcome& outcome, int port, SSL_CTX* context)
        : CHttpClientRequestHandler("measure")
        , m_outcome(outcome)
        , m_port(port)
        , m_context(context)
    {}
    ~EndlessRequest() override { m_outcome.done = true; }
    void BuildRequest() override
    {
        SetServer("localhost", m_port, m_context);
        GetRequest().SetMethod(HTTP_GET);
        GetRequest().SetPath("/endless");
    }
    void OnError(const std::string& message) override { m_outcome.result = "error: " + message; }
    void OnTimeout() override { m_outcome.result = "timeout"; }
    void OnComplete() override { m_outcome.result = "complete"; }

private:
    Outcome& m_outcome;
    int m_port;
    SSL_CTX* m_context;
};

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool tls = argc > 1 && std::string(argv[1]) == "tls";
    std::unique_ptr<http_test::CTestPki> pki = tls ? std::make_unique<http_test::CTestPki>() : nullptr;
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'e') + "\r\n";
    http_test::CTestServer server(
        [&](int, int, const std::string&) {
            http_test::CTestServer::Reply reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            reply.endless = [&] { return chunk; };
            return reply;
        },
        tls ? pki->TrustedServer() : nullptr);

    CHttpClient client;
    client.Init(20);
    Outcome outcome;
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    client.AddRequest(new EndlessRequest(outcome, server.GetPort(), tls ? pki->Client() : nullptr));
    // The image retriever's worker pumps the client every 10 ms.
    while (!outcome.done) {
        client.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    std::printf("%s: %s after %.2f s wall, %.2f s CPU, %zu MB sent by the server, VmHWM %s\n", tls ? "TLS" : "plain",
                outcome.result.c_str(), seconds, cpu, server.GetBytesSent() >> 20, PeakMemory().c_str());
    client.CloseAll();
    client.FreeLoop();
    return 0;
}
