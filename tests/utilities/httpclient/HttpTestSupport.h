#pragma once

#include "utilities/httpclient/HttpClient.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace http_test {

// What a request's handler saw; it outlives the handler, which the client deletes.
struct Outcome {
    int completed = 0;
    int timeouts = 0;
    int headersComplete = 0;
    std::vector<std::string> errors;
    int status = 0;
    std::string reason;
    std::string body;
    std::map<std::string, std::string> headers;
    bool deleted = false;
    std::chrono::steady_clock::time_point finishedAt;

    bool Finished() const { return completed + timeouts + static_cast<int>(errors.size()) > 0; }
    int Callbacks() const { return completed + timeouts + static_cast<int>(errors.size()); }
};

class TestRequest : public CHttpClientRequestHandler {
public:
    using Builder = std::function<void(TestRequest&)>;

    TestRequest(int id, std::shared_ptr<Outcome> outcome, Builder build)
        : CHttpClientRequestHandler("test"), m_outcome(std::move(outcome)), m_build(std::move(build))
    {
        SetRequestId(id);
    }
    ~TestRequest() override { m_outcome->deleted = true; }

    void BuildRequest() override { m_build(*this); }
    void OnHeadersComplete() override { ++m_outcome->headersComplete; }
    void OnTimeout() override
    {
        ++m_outcome->timeouts;
        Finish();
    }
    void OnError(const std::string& message) override
    {
        m_outcome->errors.push_back(message);
        Finish();
    }
    void OnComplete() override
    {
        ++m_outcome->completed;
        const CHttpResponse& response = GetResponse();
        m_outcome->status = response.GetStatus();
        m_outcome->reason = response.GetReason();
        m_outcome->body = response.GetBody();
        m_outcome->headers = response.GetHeaders();
        Finish();
    }

private:
    void Finish() { m_outcome->finishedAt = std::chrono::steady_clock::now(); }

    std::shared_ptr<Outcome> m_outcome;
    Builder m_build;
};

// A client whose log lines the test reads back.
class HttpClientFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_client.Init(20)); }

    void TearDown() override
    {
        m_client.CloseAll();
        m_client.FreeLoop();
    }

    std::shared_ptr<Outcome> Add(int id, TestRequest::Builder build)
    {
        auto outcome = std::make_shared<Outcome>();
        m_client.AddRequest(new TestRequest(id, outcome, std::move(build)));
        return outcome;
    }

    // Pumps as the owner's worker loop would until the condition holds; false after 60 s, a guard against a hang and no measure of speed.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            m_client.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Every client line so far as "Level | message"; the source file of each is checked on the way.
    std::vector<std::string> LogLines()
    {
        const std::string text = m_log.Text();
        std::vector<std::string> result;
        for (size_t start = 0, end = 0; start < text.size(); start = end + 1) {
            end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            while (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // date | level | thread=N | file:line | message
            size_t fields[4] = {};
            size_t at = 0;
            for (size_t& field : fields) {
                at = line.find(" | ", at);
                if (at == std::string::npos) {
                    break;
                }
                field = at;
                at += 3;
            }
            if (at == std::string::npos) {
                continue;
            }
            const std::string level = line.substr(fields[0] + 3, fields[1] - fields[0] - 3);
            const std::string source = line.substr(fields[2] + 3, fields[3] - fields[2] - 3);
            EXPECT_EQ(source.rfind("HttpClient.cpp:", 0), 0u) << line;
            result.push_back(level + " | " + line.substr(fields[3] + 3));
        }
        return result;
    }

    bool Logged(const std::string& levelAndMessage)
    {
        const std::vector<std::string> lines = LogLines();
        return std::find(lines.begin(), lines.end(), levelAndMessage) != lines.end();
    }

    // Declared first: the client still logs while it is torn down.
    testing_support::LogCapture m_log;
    CHttpClient m_client;
};

inline std::string Gzip(const std::string& data, int level = 9)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Varied text that compresses well but not to nothing.
inline std::string SampleText(size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += "line " + std::to_string(i * 7919 % 1000) + " of the sample;\n";
    }
    text.resize(size);
    return text;
}

inline std::string ChunkedBody(const std::vector<std::string>& pieces)
{
    std::string body;
    char size[32];
    for (const std::string& piece : pieces) {
        std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
        body += size + piece + "\r\n";
    }
    return body + "0\r\n\r\n";
}

}  // namespace http_test
