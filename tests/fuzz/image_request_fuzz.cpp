// Customer picture URLs from random text: the URL parser, and the request the image retriever builds from
// it. Whatever the text, the parser either fails with a cleared record or finds a host; a request built from
// it must read back, through an HTTP parser, as one whole GET of the URL's path alone, with the host, the
// empty body and credentials only over TLS.

#include "stall/modules/WebImageRetriever.h"
#include "utilities/httpclient/Url.h"

#include <http_parser.h>
#include <openssl/ssl.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "image_request_fuzz: %s\n", what);
    std::abort();
}

// What an HTTP server reads from the request text.
struct ReadBack {
    std::string url;
    std::map<std::string, std::string> headers;
    std::string field;
    int messages = 0;
};

ReadBack Read(const std::string& text, size_t& parsed, http_parser& parser)
{
    ReadBack read;
    http_parser_settings settings {};
    settings.on_url = [](http_parser* p, const char* at, size_t length) {
        static_cast<ReadBack*>(p->data)->url.append(at, length);
        return 0;
    };
    settings.on_header_field = [](http_parser* p, const char* at, size_t length) {
        static_cast<ReadBack*>(p->data)->field.assign(at, length);
        return 0;
    };
    settings.on_header_value = [](http_parser* p, const char* at, size_t length) {
        auto* read = static_cast<ReadBack*>(p->data);
        read->headers[read->field].append(at, length);
        return 0;
    };
    settings.on_message_complete = [](http_parser* p) {
        ++static_cast<ReadBack*>(p->data)->messages;
        return 0;
    };
    http_parser_init(&parser, HTTP_REQUEST);
    parser.data = &read;
    parsed = http_parser_execute(&parser, &settings, text.data(), text.size());
    return read;
}

void CheckUrl(const std::string& text)
{
    CUrl url;
    const bool parsed = ParseUrl(text, url);
    if (!parsed &&
        (!url.scheme.empty() || !url.host.empty() || url.port != 0 || !url.path.empty() || !url.query.empty())) {
        Fail("a failed parse left parts behind");
    }
    if (parsed && url.host.empty()) {
        Fail("a parsed URL has no host");
    }
}

void CheckRequest(const std::string& text, SSL_CTX* context)
{
    CGetCustomerImageRequest request;
    if (!SetUpImageRequest(request, text, context).empty()) {
        return;
    }
    CUrl url;
    if (!ParseUrl(text, url)) {
        Fail("a request was set up from text that is no URL");
    }
    request.BuildRequest();
    const CHttpRequest& built = request.GetRequest();
    const std::string sent = built.ToText();

    http_parser parser;
    size_t parsed = 0;
    const ReadBack read = Read(sent, parsed, parser);
    if (HTTP_PARSER_ERRNO(&parser) != HPE_OK || parsed != sent.size() || read.messages != 1) {
        Fail("the request does not read back as one whole message");
    }
    if (parser.method != HTTP_GET || read.url != "/" + url.path) {
        Fail("the request is not a GET of the URL's path");
    }
    const auto header = [&](const char* name) {
        const auto found = read.headers.find(name);
        return found == read.headers.end() ? std::string("(none)") : found->second;
    };
    if (header("Host") != url.host || header("Content-Length") != "0") {
        Fail("the request's host or length is wrong");
    }
    const bool tls = built.GetTlsContext() != nullptr;
    std::string scheme = url.scheme;
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (tls != (scheme == "https")) {
        Fail("TLS chosen for another scheme than https");
    }
    if (!tls && header("Authorization") != "(none)") {
        Fail("credentials sent in clear");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SSL_CTX* const context = SSL_CTX_new(TLS_client_method());
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckUrl(text);
    CheckRequest(text, context);
    return 0;
}
