#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <map>
#include <string>

// What a request handler asks for. The text sent is exactly ToText(): the client adds no header of its own.
class CHttpRequest {
public:
    // http_parser's method number (0 DELETE, 1 GET, 2 HEAD, 3 POST, 4 PUT, ...).
    void SetMethod(uint16_t method) { m_method = method; }
    void SetHost(const std::string& host) { m_host = host; }
    void SetPort(int port) { m_port = port; }
    // Sent unchanged; callers begin it with "/".
    void SetPath(const std::string& path) { m_path = path; }
    // A null context means plain HTTP.
    void SetHttps(SSL_CTX* tlsContext) { m_tlsContext = tlsContext; }
    void SetTimeout(int seconds) { m_timeout = seconds; }
    // A name already present keeps its first value.
    void AddHeader(const std::string& name, const std::string& value) { m_headers.emplace(name, value); }
    // Sent as written, in name order; a name already present keeps its first value.
    void AddQueryParameter(const std::string& name, const std::string& value) { m_query.emplace(name, value); }
    void SetBody(const std::string& body) { m_body = body; }

    // "http://" or "https://" + host + ":" + port.
    std::string GetUrl() const;
    // GetUrl() + path + "?" and the query, when there is one.
    std::string GetFullUrl() const;
    // The request line, "Host", the headers in name order, a blank line and the body.
    std::string ToText() const;

    uint16_t GetMajorVersion() const { return m_majorVersion; }
    uint16_t GetMinorVersion() const { return m_minorVersion; }
    uint16_t GetMethod() const { return m_method; }
    SSL_CTX* GetTlsContext() const { return m_tlsContext; }
    const std::string& GetHost() const { return m_host; }
    int GetPort() const { return m_port; }
    const std::string& GetPath() const { return m_path; }
    const std::map<std::string, std::string>& GetQuery() const { return m_query; }
    const std::map<std::string, std::string>& GetHeaders() const { return m_headers; }
    const std::string& GetBody() const { return m_body; }
    int GetTimeout() const { return m_timeout; }

private:
    std::string QueryText() const;

    uint16_t m_majorVersion = 1;
    uint16_t m_minorVersion = 1;
    uint16_t m_method = 0;
    SSL_CTX* m_tlsContext = nullptr;
    std::string m_host;
    int m_port = 0;
    std::string m_path;
    std::map<std::string, std::string> m_query;
    std::map<std::string, std::string> m_headers;
    std::string m_body;
    int m_timeout = 600;
};

// What came back. Filled in by the client as the response is parsed.
class CHttpResponse {
public:
    const std::map<std::string, std::string>& GetHeaders() const { return m_headers; }
    // "" when no header has exactly that name (case-sensitive).
    std::string GetHeader(const std::string& name) const;
    int GetStatus() const { return m_status; }
    const std::string& GetReason() const { return m_reason; }
    const std::string& GetBody() const { return m_body; }

private:
    friend class CHttpClient;

    // Names exactly as received; the first value of a name wins.
    std::map<std::string, std::string> m_headers;
    int m_status = 0;
    std::string m_reason;
    std::string m_body;
};
