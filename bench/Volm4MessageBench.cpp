// Reading and writing a typical store-link DATA message (2 KB JSON body), against http_parser reading the
// same headers and body as an HTTP/1.1 response. Run by hand: bench_Volm4MessageBench.

#include "utilities/transport/volm_4.0/VOLM4MessageParser.h"
#include "utilities/transport/volm_4.0/VOLM4MessageReader.h"

#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Has to agree with the Content-Length spelled out in kHeaders: http_parser goes by the header, so
// a change here alone would leave it waiting for bytes or with bytes left over.
constexpr size_t kBodyBytes = 2048;
constexpr const char* kHeaders = "Content-Length: 2048\r\nContent-Type: text/json\r\n\r\n";

// A device-command envelope as the stall sends it: compact JSON, a Base64 payload, a final LF.
std::string Body()
{
    // The opening is 21 bytes and the tail 17, so the loop adds 2010 payload characters, stopping
    // at 2031 and giving 2048 with the tail. The first one is alphabet[21], a 'V'.
    std::string body = "{\"For\":\"\",\"Payload\":\"";
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string tail = "\",\"Type\":\"DATA\"}\n";
    while (body.size() + tail.size() < kBodyBytes)
        body += alphabet[body.size() % 64];
    return body + tail;
}

const std::string& Volm4Text()
{
    static const std::string text = std::string("DATA \r\n") + kHeaders + Body();
    return text;
}

const std::string& HttpText()
{
    // Differs from the VOLM4 text in the start line alone, 17 bytes against 7, so the comparison
    // rests on nearly equal input.
    static const std::string text = std::string("HTTP/1.1 200 OK\r\n") + kHeaders + Body();
    return text;
}

void BM_Volm4Parse(benchmark::State& state)
{
    const std::string& text = Volm4Text();
    CVOLM4MessageParser parser;
    for (auto _ : state) {
        std::unique_ptr<CVOLM4_Message> message = parser.Parse(text);
        if (!parser.IsComplete() || !message->GetBody())
            state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(message);
    }
    // Gives the run its items_per_second counter, which RateReporter collects; without it the run
    // would be missing from the closing table.
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Volm4Parse);

// The transport's path: a received chunk appended to the reader and cut into a message.
void BM_Volm4Read(benchmark::State& state)
{
    const std::string& text = Volm4Text();
    // One reader serves all iterations, as it would a connection: each puts one whole message in
    // as a single chunk and takes one out, so messages split over several chunks are not measured.
    CVOLM4MessageReader reader;
    for (auto _ : state) {
        reader.Append(text.data(), text.size());
        std::unique_ptr<CVOLM4_Message> message = reader.Next();
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Volm4Read);

void BM_Volm4Serialize(benchmark::State& state)
{
    CVOLM4MessageParser parser;
    // Parsed once outside the loop, so that only Serialize and the string it returns are timed.
    std::unique_ptr<CVOLM4_Message> message = parser.Parse(Volm4Text());
    for (auto _ : state) {
        std::string text = parser.Serialize(*message);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Volm4Serialize);

// http_parser on its own: it keeps nothing of what it reads.
int OnMessageComplete(http_parser* parser)
{
    *static_cast<bool*>(parser->data) = true;
    // Zero lets http_parser go on; any other value would stop it with an error.
    return 0;
}

void BM_HttpParserScan(benchmark::State& state)
{
    const std::string& text = HttpText();
    http_parser_settings settings {};
    settings.on_message_complete = OnMessageComplete;
    for (auto _ : state) {
        http_parser parser;
        bool complete = false;
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = &complete;
        const size_t parsed = http_parser_execute(&parser, &settings, text.data(), text.size());
        // Both checks are needed: a text whose body is cut short is also consumed to its last
        // byte, but on_message_complete never comes.
        if (parsed != text.size() || !complete)
            state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HttpParserScan);

// http_parser keeping what a message keeps: status line, header map and body in a buffer.
struct HttpBuild {
    std::unique_ptr<CVOLM4_Message> message;
    std::string field;
    std::string value;
    size_t bodyAt = 0;
    bool complete = false;
};

// The callbacks are plain function pointers and can capture nothing, so parser->data has to point
// to the iteration's HttpBuild before http_parser_execute runs.
HttpBuild& Build(http_parser* parser) { return *static_cast<HttpBuild*>(parser->data); }

void FlushHeader(HttpBuild& build)
{
    if (!build.field.empty())
        build.message->SetHeader(build.field, std::move(build.value));
    // A moved-from string may hold anything, and on_header_field takes an empty value to mean that
    // the name is still being read, so both are emptied outright.
    build.field.clear();
    build.value.clear();
}

void BM_HttpParserBuild(benchmark::State& state)
{
    const std::string& text = HttpText();
    http_parser_settings settings {};
    settings.on_status = [](http_parser* parser, const char* at, size_t length) {
        Build(parser).message->SetResource(std::string(at, length));
        return 0;
    };
    settings.on_header_field = [](http_parser* parser, const char* at, size_t length) {
        HttpBuild& build = Build(parser);
        // http_parser has no callback for the end of a header; a name arriving after a value shows
        // it. Content-Length and 2048 are stored when Content-Type comes in.
        if (!build.value.empty())
            FlushHeader(build);
        build.field.append(at, length);
        return 0;
    };
    settings.on_header_value = [](http_parser* parser, const char* at, size_t length) {
        Build(parser).value.append(at, length);
        return 0;
    };
    settings.on_headers_complete = [](http_parser* parser) {
        HttpBuild& build = Build(parser);
        FlushHeader(build);
        build.message->SetBody(std::make_unique<CMemoryBuffer2>(static_cast<size_t>(parser->content_length)));
        return 0;
    };
    settings.on_body = [](http_parser* parser, const char* at, size_t length) {
        HttpBuild& build = Build(parser);
        CMemoryBuffer2* body = build.message->TakeBody().release();
        build.bodyAt += body->Write(build.bodyAt, at, length);
        build.message->SetBody(std::unique_ptr<CMemoryBuffer2>(body));
        return 0;
    };
    settings.on_message_complete = [](http_parser* parser) {
        Build(parser).complete = true;
        return 0;
    };
    for (auto _ : state) {
        http_parser parser;
        // New for each iteration, so the allocations for message, headers and body count in the
        // time, as they do in a parse that returns a new message.
        HttpBuild build;
        build.message = std::make_unique<CVOLM4_Message>("HTTP/1.1", "");
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = &build;
        const size_t parsed = http_parser_execute(&parser, &settings, text.data(), text.size());
        if (parsed != text.size() || !build.complete)
            state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(build.message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_HttpParserBuild);

// The console report, plus the messages per second of each run kept for the comparison at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                rates[run.benchmark_name()] = rate->second.value;
        }
    }
    // Keyed by benchmark name: sorted by it when printed, and a second run of the same name
    // replaces the first.
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto rate = [&](const char* name) {
        auto it = reporter.rates.find(name);
        // Zero for a benchmark that did not run, for instance because a filter left it out; the
        // ratios below are then skipped instead of dividing by it.
        return it == reporter.rates.end() ? 0.0 : it->second;
    };
    std::printf("\nmessages per second (%zu-byte DATA message, %zu-byte body):\n", Volm4Text().size(), kBodyBytes);
    for (const auto& [name, value] : reporter.rates)
        std::printf("  %-22s %14.0f\n", name.c_str(), value);
    const double parse = rate("BM_Volm4Parse");
    // Above 1, VOLM4 parses more messages a second: 300000 against 200000 prints 1.50. The scan
    // keeps nothing of the text, the build keeps a whole message, which makes it the closer
    // comparison.
    for (const char* http : { "BM_HttpParserScan", "BM_HttpParserBuild" }) {
        if (parse > 0 && rate(http) > 0)
            std::printf("  BM_Volm4Parse / %-18s %.2f\n", http, parse / rate(http));
    }
    return 0;
}
