// Answers of a picture host as random bytes: the HTTP client's response reading (status line, headers, bodies by
// length, by chunks or by the close, gzip bodies, the body limit, the end of the stream) through a real client on
// a loopback socket, the bytes cut into random reads. Whatever the bytes, the request ends with exactly one
// outcome and never hangs, and a response the client completes is the one a parse of the same bytes in one piece
// reads: the same status, reason, headers (first of a name) and, unless gzipped, body.

#include "utilities/httpclient/HttpClient.h"

#include <arpa/inet.h>
#include <http_parser.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "http_response_fuzz: %s\n", what);
    std::abort();
}

struct Outcome {
    int completed = 0;
    int errors = 0;
    int timeouts = 0;
    bool deleted = false;
    int status = 0;
    std::string reason;
    std::string body;
    std::map<std::string, std::string> headers;
};

class FuzzRequest : public CHttpClientRequestHandler {
public:
    FuzzRequest(Outcome& outcome, int port, int receiveChunk)
        : CHttpClientRequestHandler("fuzz")
        , m_outcome(outcome)
        , m_port(port)
        , m_receiveChunk(receiveChunk)
    {
        SetRequestId(1);
    }
    ~FuzzRequest() override { m_outcome.deleted = true; }

    void BuildRequest() override
    {
        SetServer("127.0.0.1", m_port, nullptr);
        SetChunkSizes(m_receiveChunk, -1);
        GetRequest().SetMethod(HTTP_GET);
        GetRequest().SetPath("/picture");
        GetRequest().SetTimeout(60);
    }
    void OnTimeout() override { ++m_outcome.timeouts; }
    void OnError(const std::string&) override { ++m_outcome.errors; }
    void OnComplete() override
    {
        ++m_outcome.completed;
        m_outcome.status = GetResponse().GetStatus();
        m_outcome.reason = GetResponse().GetReason();
        m_outcome.body = GetResponse().GetBody();
        m_outcome.headers = GetResponse().GetHeaders();
    }

private:
    Outcome& m_outcome;
    int m_port;
    int m_receiveChunk;
};

// What a parse of the bytes in one piece, followed by the end of the stream, reads up to the first response's end.
struct Reference {
    bool complete = false;
    int status = 0;
    std::string reason;
    std::string body;
    std::map<std::string, std::string> headers;
    std::string field;
    std::string value;
    bool inValue = false;
};

Reference Parse(const std::string& bytes)
{
    Reference read;
    http_parser_settings settings {};
    settings.on_status = [](http_parser* p, const char* at, size_t length) {
        static_cast<Reference*>(p->data)->reason.append(at, length);
        return 0;
    };
    settings.on_header_field = [](http_parser* p, const char* at, size_t length) {
        auto* r = static_cast<Reference*>(p->data);
        if (r->inValue) {
            r->headers.emplace(r->field, r->value);
            r->field.clear();
            r->value.clear();
            r->inValue = false;
        }
        r->field.append(at, length);
        return 0;
    };
    settings.on_header_value = [](http_parser* p, const char* at, size_t length) {
        auto* r = static_cast<Reference*>(p->data);
        r->value.append(at, length);
        r->inValue = true;
        return 0;
    };
    settings.on_headers_complete = [](http_parser* p) {
        auto* r = static_cast<Reference*>(p->data);
        if (r->inValue) {
            r->headers.emplace(r->field, r->value);
        }
        r->status = static_cast<int>(p->status_code);
        return 0;
    };
    settings.on_body = [](http_parser* p, const char* at, size_t length) {
        static_cast<Reference*>(p->data)->body.append(at, length);
        return 0;
    };
    settings.on_message_complete = [](http_parser* p) {
        static_cast<Reference*>(p->data)->complete = true;
        http_parser_pause(p, 1);
        return 0;
    };
    http_parser parser;
    http_parser_init(&parser, HTTP_RESPONSE);
    parser.data = &read;
    http_parser_execute(&parser, &settings, bytes.data(), bytes.size());
    if (!read.complete && HTTP_PARSER_ERRNO(&parser) == HPE_OK) {
        http_parser_execute(&parser, &settings, nullptr, 0);
    }
    return read;
}

int Listener(int& port)
{
    static int fd = -1;
    static int listening = 0;
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Fail("no loopback listener");
        }
        listening = ntohs(address.sin_port);
    }
    port = listening;
    return fd;
}

using Clock = std::chrono::steady_clock;

// Pumps the client once, then waits up to a millisecond for the socket to be ready for the events.
void PumpAndWait(CHttpClient& client, int fd, short events, Clock::time_point giveUp)
{
    if (Clock::now() > giveUp) {
        Fail("the request never ended");
    }
    client.Pump();
    pollfd watched { fd, events, 0 };
    poll(&watched, 1, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The first byte picks the client's read size, the second the size of the server's writes.
    const int receiveChunk = data[0] < 16 ? -1 : 1 + data[0] % 64;
    const size_t writeSize = 1 + data[1] % 128;
    const std::string response(reinterpret_cast<const char*>(data + 2), size - 2);

    int port = 0;
    const int listener = Listener(port);
    Outcome outcome;
    CHttpClient client;
    if (!client.Init(1)) {
        Fail("the client does not start");
    }
    client.AddRequest(new FuzzRequest(outcome, port, receiveChunk));
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(8);
    int server = -1;
    while ((server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) < 0) {
        PumpAndWait(client, listener, POLLIN, giveUp);
    }
    for (size_t at = 0; at < response.size() && !outcome.deleted;) {
        const ssize_t sent =
            send(server, response.data() + at, std::min(writeSize, response.size() - at), MSG_NOSIGNAL);
        if (sent > 0) {
            at += static_cast<size_t>(sent);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;  // the client has gone: it refused the response
        }
        PumpAndWait(client, server, POLLOUT, giveUp);
    }
    shutdown(server, SHUT_WR);
    while (!outcome.deleted) {
        PumpAndWait(client, server, POLLIN, giveUp);
    }
    close(server);
    client.CloseAll();
    client.FreeLoop();

    if (outcome.completed + outcome.errors + outcome.timeouts != 1) {
        Fail("a request did not end with exactly one outcome");
    }
    if (outcome.timeouts != 0) {
        Fail("a request timed out on a server that had closed");
    }
    const Reference reference = Parse(response);
    const auto encoding = reference.headers.find("Content-Encoding");
    const bool gzipped = encoding != reference.headers.end() && encoding->second == "gzip";
    if (outcome.completed) {
        if (!reference.complete) {
            Fail("the client completed a response that does not end");
        }
        if (outcome.status != reference.status || outcome.reason != reference.reason ||
            outcome.headers != reference.headers) {
            Fail("the client read another status line or other headers");
        }
        if (!gzipped && outcome.body != reference.body) {
            Fail("the client read another body");
        }
        if (outcome.body.size() > CHttpClient::kMaxBodyBytes) {
            Fail("a body over the limit was taken");
        }
    } else if (reference.complete && !gzipped) {
        Fail("the client refused a whole response");
    }
    return 0;
}
