#pragma once

#include "utilities/TString.h"
#include "utilities/httpclient/HttpClientRequestHandler.h"

#include <http_parser.h>
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct uv_loop_s;

// Called with (user data, SSL object) for every new TLS connection before its BIOs are attached.
struct CSslConfigureCallback {
    void (*function)(void* userData, SSL* ssl) = nullptr;
    void* userData = nullptr;
};

// An asynchronous HTTP/1.1 client with a pool of keep-alive connections and optional TLS. It runs on its
// owner's thread: the owner calls Pump from its own loop, and each pump advances every request and
// connection a step without waiting. Every callback of a handler runs inside Pump.
//
// TLS connections always verify the server's certificate chain against the request's TLS context and the
// certificate's name against the request's host.
class CHttpClient {
public:
    // Largest response body accepted, as announced by Content-Length, as received and as inflated.
    static constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;

    CHttpClient();
    // Closes what the owner left open.
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Creates the event loop; false when it cannot be created.
    bool Init(int maxConnections);
    void SetSslConfigureCallback(const CSslConfigureCallback& callback);
    // Takes ownership of the handler, lets it build its request and queues it.
    void AddRequest(CHttpClientRequestHandler* handler);
    // Advances every request and connection one step; never waits.
    void Pump();
    // Drops every request (handlers are deleted without a callback) and closes every connection.
    void CloseAll();
    void FreeLoop();

    // A process-wide client context that trusts the system's certificate authorities.
    static SSL_CTX* GetDefaultTlsContext();

private:
    struct RequestState;
    struct Connection;
    enum class RequestPhase { WaitingForConnection, WaitingForConnect, WaitingForResponse, Complete, Done };
    enum class ConnectionState { Ready, Resolving, Connecting, Writing, Handshaking, HandshakeWriting, ShuttingDown, Closed };
    enum class HeaderPhase { None, Begun, Field, Value, Complete };
    // Why the parser was stopped by one of our callbacks.
    enum class BodyFailure { None, TooLarge, BadGzip };
    struct Acquired {
        bool got = false;
        bool reused = false;
    };

    void ProcessRequests();
    void ProcessConnections();
    Acquired AcquireConnection(RequestState& request);
    Connection* StartConnection(RequestState& request);
    void SendRequest(RequestState& request, Connection& connection);
    void SendPending(Connection& connection);
    bool ProcessReceived(Connection& connection);
    void FeedParser(RequestState& request, const char* data, size_t length);
    bool ReportParserFailure(RequestState& request);
    // The connection's stream ended: closed by the peer, or cut by a reset or a read error.
    void FinishOnEndOfStream(Connection& connection, bool closedByPeer);
    void ContinueHandshake(Connection& connection);
    void FailHandshake(Connection& connection);
    void ConfigureVerification(SSL* ssl, const std::string& host);
    void FailRequest(RequestState& request, const char* message);
    void ResetForRetry(RequestState& request);
    void RemoveRequest(RequestState* request);
    void CloseConnection(int id);
    void CloseHandle(Connection& connection);
    void DestroyConnection(Connection* connection);
    void LogSslErrors();
    void RunLoopOnce();

    RequestState* FindRequest(int connectionId);
    Connection* FindConnection(int id);
    int ReceiveChunk(const RequestState* request) const;
    int SendChunk(const RequestState* request) const;

    void OnResolved(Connection& connection, int status, struct addrinfo* result);
    void OnConnected(Connection& connection, int status);
    void OnWritten(Connection& connection, int status);
    void OnRead(Connection& connection, ptrdiff_t count, const char* data);

    static int OnMessageBegin(http_parser* parser);
    static int OnStatus(http_parser* parser, const char* at, size_t length);
    static int OnHeaderField(http_parser* parser, const char* at, size_t length);
    static int OnHeaderValue(http_parser* parser, const char* at, size_t length);
    static int OnHeadersComplete(http_parser* parser);
    static int OnBody(http_parser* parser, const char* at, size_t length);
    static int OnMessageComplete(http_parser* parser);

    CTString m_category = "Http-Client";
    http_parser_settings m_parserSettings{};
    int m_connectionCounter = 0;
    std::vector<RequestState*> m_requests;
    uv_loop_s* m_loop = nullptr;
    int m_maxConnections = 20;
    int m_receiveChunk = 65536;
    int m_sendChunk = 65536;
    std::vector<Connection*> m_activeConnections;
    std::vector<Connection*> m_idleConnections;
    bool m_runAgain = false;
    CSslConfigureCallback m_sslConfigure;
    bool m_reuseConnections = true;
    std::vector<char> m_receiveBuffer;
};
