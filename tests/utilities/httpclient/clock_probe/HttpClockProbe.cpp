// One GET through the HTTP client, pumped every 10 ms as the web image retriever pumps it, for tests that run
// it on a wall clock of its own and step that clock while the request waits. It says on standard output when
// the wall clock it reads moved by more than a few seconds between two pumps (after a pump on the moved
// clock), then what became of the request and how long it took on the monotonic clock.
// Arguments: the port of a server on 127.0.0.1 and the request's timeout in seconds.

#include "utilities/httpclient/HttpClient.h"

#include <http_parser.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace {

class ProbeRequest : public CHttpClientRequestHandler {
public:
    ProbeRequest(int port, int timeout, std::string& outcome)
        : CHttpClientRequestHandler("probe")
        , m_port(port)
        , m_timeout(timeout)
        , m_outcome(outcome)
    {
        SetRequestId(1);
    }

    void BuildRequest() override
    {
        SetServer("127.0.0.1", m_port, nullptr);
        GetRequest().SetMethod(HTTP_GET);
        GetRequest().SetPath("/probe");
        GetRequest().SetTimeout(m_timeout);
    }
    void OnTimeout() override { m_outcome = "timed out"; }
    void OnError(const std::string& message) override { m_outcome = "failed: " + message; }
    void OnComplete() override { m_outcome = "completed with HTTP " + std::to_string(GetResponse().GetStatus()); }

private:
    int m_port;
    int m_timeout;
    std::string& m_outcome;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORT TIMEOUT_SECONDS\n", argv[0]);
        return 2;
    }
    CHttpClient client;
    if (!client.Init(20)) {
        std::fprintf(stderr, "the client's event loop cannot be made\n");
        return 1;
    }
    std::string outcome;
    const auto start = std::chrono::steady_clock::now();
    client.AddRequest(new ProbeRequest(std::atoi(argv[1]), std::atoi(argv[2]), outcome));
    std::time_t seen = std::time(nullptr);
    while (outcome.empty()) {
        const std::time_t now = std::time(nullptr);
        client.Pump();
        if (now - seen > 10 || seen - now > 10) {
            std::printf("the wall clock moved by %lld s\n", static_cast<long long>(now - seen));
            std::fflush(stdout);
        }
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("the request %s after %lld ms\n", outcome.c_str(), static_cast<long long>(elapsed.count()));
    client.CloseAll();
    client.FreeLoop();
    return 0;
}
