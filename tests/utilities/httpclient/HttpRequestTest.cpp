#include "utilities/httpclient/Gunzip.h"
#include "utilities/httpclient/HttpClient.h"

#include "utilities/MemoryBuffer2.h"
#include "utilities/Stream.h"

#include "HttpTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(HttpRequestTest, UrlsAndAnUnknownMethod)
{
    CHttpRequest request;
    request.SetHost("example.test");
    request.SetPort(8080);
    request.SetPath("/p");
    request.AddQueryParameter("q", "a b");
    request.SetMethod(200);
    EXPECT_EQ(request.GetUrl(), "http://example.test:8080");
    EXPECT_EQ(request.GetFullUrl(), "http://example.test:8080/p?q=a b");
    EXPECT_EQ(request.ToText(), "<unknown> /p?q=a b HTTP/1.1\r\nHost: example.test\r\n\r\n");
    request.SetHttps(CHttpClient::GetDefaultTlsContext());
    EXPECT_EQ(request.GetUrl(), "https://example.test:8080");
}

std::string Inflate(const std::string& packed, int& status)
{
    auto* block = new uint8_t[packed.size()];
    std::memcpy(block, packed.data(), packed.size());
    CMemoryStream input(block, static_cast<int>(packed.size()), 512);
    CMemoryBuffer2 output(3);
    status = GunzipToBuffer(input, output);
    return std::string(static_cast<const char*>(output.GetData()), output.GetSize());
}

TEST(GunzipToBufferTest, WholeStreamsOnly)
{
    const std::string text = http_test::SampleText(50000);
    const std::string packed = http_test::Gzip(text);
    int status = -1;
    EXPECT_TRUE(Inflate(packed, status) == text);
    EXPECT_EQ(status, 0);
    // Two members one after the other are one body.
    EXPECT_TRUE(Inflate(packed + http_test::Gzip("tail"), status) == text + "tail");
    EXPECT_EQ(status, 0);

    Inflate(packed.substr(0, packed.size() - 4), status);
    EXPECT_EQ(status, -3);
    Inflate("not gzip at all", status);
    EXPECT_EQ(status, -3);
    Inflate(packed + "junk", status);
    EXPECT_EQ(status, -3);
}

}  // namespace
