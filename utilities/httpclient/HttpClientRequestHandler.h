#pragma once

#include "utilities/httpclient/HttpRequest.h"

#include <string>

// The base of every request. A subclass fills in the request in BuildRequest and receives the outcome
// through the callbacks; the client owns the handler from AddRequest on and deletes it when the request is
// finished. Each handler gets at most one of OnComplete, OnError and OnTimeout.
class CHttpClientRequestHandler {
public:
    explicit CHttpClientRequestHandler(const std::string& name);
    virtual ~CHttpClientRequestHandler() = default;
    CHttpClientRequestHandler(const CHttpClientRequestHandler&) = delete;
    CHttpClientRequestHandler& operator=(const CHttpClientRequestHandler&) = delete;

    virtual void OnHeadersComplete() {}
    virtual void OnTimeout() {}
    virtual void OnError(const std::string& message) { (void)message; }
    virtual void OnComplete() {}
    virtual void BuildRequest() = 0;

    // Shown in every log line about the request.
    void SetRequestId(int id) { m_requestId = id; }
    int GetRequestId() const { return m_requestId; }
    const std::string& GetName() const { return m_name; }

    // A null TLS context means plain HTTP.
    void SetServer(const std::string& host, int port, SSL_CTX* tlsContext);
    // The header "Authorization: Basic " + Base64 of user + ":" + password.
    void SetBasicAuthorization(const std::string& user, const std::string& password);
    // Bytes moved per connection per step for this request; -1 uses the client's.
    void SetChunkSizes(int receiveChunkSize, int sendChunkSize);
    int GetReceiveChunkSize() const { return m_receiveChunkSize; }
    int GetSendChunkSize() const { return m_sendChunkSize; }

    CHttpRequest& GetRequest() { return m_request; }
    const CHttpRequest& GetRequest() const { return m_request; }
    CHttpResponse& GetResponse() { return m_response; }
    const CHttpResponse& GetResponse() const { return m_response; }

private:
    int m_requestId = 0;
    std::string m_name;
    int m_receiveChunkSize = -1;
    int m_sendChunkSize = -1;
    CHttpRequest m_request;
    CHttpResponse m_response;
};
