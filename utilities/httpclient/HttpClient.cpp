/*
 * Runs HTTP and HTTPS requests over a libuv loop that moves only when Pump or CloseAll runs it, so
 * its callbacks run on the calling thread. Requests walk through phases and connections through
 * states; the connection id ties them together. Network bytes pass through OpenSSL memory BIOs:
 * OnRead fills networkIn, ProcessReceived takes plain bytes out and feeds the parser, whose
 * callbacks fill the response, while SendRequest and SendPending carry output through networkOut.
 * Init must come before Pump, and CloseAll must finish before the loop is freed.
 */
#include "utilities/httpclient/HttpClient.h"

#include "utilities/httpclient/Gunzip.h"
#include "utilities/log_manager/Log_Manager.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <uv.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

// Whole seconds of the monotonic clock: a step of the wall clock must neither hold a request for the length of
// the step nor time out every request in flight.
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Lives from AddRequest until RemoveRequest deletes it together with its handler. The parser keeps
// a pointer to it, so it must not change its address.
struct CHttpClient::RequestState {
    // Stays -1 while no connection is bound; connection ids start at 1.
    int connectionId = -1;
    RequestPhase phase = RequestPhase::WaitingForConnection;
    http_parser parser{};
    HeaderPhase headerPhase = HeaderPhase::None;
    // Name and value are gathered here across callbacks, since the parser may hand over either one
    // in several pieces.
    std::string headerName;
    std::string headerValue;
    CHttpClientRequestHandler* handler = nullptr;
    // In seconds of the clock in Now. It moves forward whenever response bytes arrive, so it
    // limits silence rather than the whole transfer.
    int64_t deadline = 0;
    // Body bytes after inflating, while receivedBytes counts them as they arrived; for a plain
    // body the two are equal.
    size_t decodedBytes = 0;
    size_t receivedBytes = 0;
    // Allows a retry when an idle connection turns out to have been closed by the server.
    bool sentOnReusedConnection = false;
    // One inflate stream for the whole body, created at its first piece.
    std::unique_ptr<CGzipInflater> inflater;
    // The reason why a parser callback refused the body. The callback itself can just return -1,
    // so ReportParserFailure looks here afterwards.
    BodyFailure bodyFailure = BodyFailure::None;
    // The parser reached the end of the response: only then may the connection serve another request.
    bool responseEnded = false;
};

// libuv requests and the socket handle are embedded here, so the record must keep its address and
// is handled by pointer throughout.
struct CHttpClient::Connection {
    CHttpClient* client = nullptr;
    int id = 0;
    uv_tcp_t handle{};
    SSL* ssl = nullptr;
    // On a TLS connection both BIOs carry encrypted bytes and belong to ssl once SSL_set_bio has
    // run; on a plain one they hold the HTTP text itself.
    BIO* networkIn = nullptr;
    BIO* networkOut = nullptr;
    ConnectionState state = ConnectionState::Resolving;
    std::string host;
    int port = 0;
    // Host and port as one text, such as localhost:8080, by which an idle connection is matched to
    // a request.
    std::string label;

    uv_getaddrinfo_t lookup{};
    uv_connect_t connect{};
    uv_write_t write{};
    uv_shutdown_t shutdown{};
    // libuv reads from this copy until the write reports back, so it must not be resized while
    // writePending is set.
    std::vector<char> writeCopy;
    std::vector<char> readBuffer;
    // libuv still holds pointers into this record until each of these has reported back.
    bool handleInitialised = false;
    bool handleClosed = false;
    bool lookupPending = false;
    bool connectPending = false;
    bool writePending = false;
    bool shutdownPending = false;

    bool CanBeDestroyed() const
    {
        // The first condition also lets go of a record that failed before uv_tcp_init and so has
        // no handle to close.
        return (!handleInitialised || handleClosed) && !lookupPending && !connectPending && !writePending
            && !shutdownPending;
    }
    uv_stream_t* Stream() { return reinterpret_cast<uv_stream_t*>(&handle); }
};

CHttpClient::CHttpClient() = default;

CHttpClient::~CHttpClient()
{
    if (m_loop) {
        CloseAll();
        FreeLoop();
    }
    // With a loop, CloseAll has emptied the list already; this deletes requests that were added
    // without a successful Init.
    for (RequestState* request : m_requests) {
        delete request->handler;
        delete request;
    }
}

bool CHttpClient::Init(int maxConnections)
{
    // A later call keeps the loop that already exists.
    if (!m_loop) {
        auto* loop = new uv_loop_t;
        if (uv_loop_init(loop) != 0) {
            delete loop;
            return false;
        }
        m_loop = loop;
    }
    // A write to a socket the server has closed must fail with EPIPE, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    m_maxConnections = maxConnections;
    m_connectionCounter = 0;
    m_runAgain = false;
    m_parserSettings = http_parser_settings{};
    m_parserSettings.on_message_begin = &CHttpClient::OnMessageBegin;
    m_parserSettings.on_status = &CHttpClient::OnStatus;
    m_parserSettings.on_header_field = &CHttpClient::OnHeaderField;
    m_parserSettings.on_header_value = &CHttpClient::OnHeaderValue;
    m_parserSettings.on_headers_complete = &CHttpClient::OnHeadersComplete;
    m_parserSettings.on_body = &CHttpClient::OnBody;
    m_parserSettings.on_message_complete = &CHttpClient::OnMessageComplete;
    return true;
}

void CHttpClient::SetSslConfigureCallback(const CSslConfigureCallback& callback)
{
    m_sslConfigure = callback;
}

// Takes over the handler, which is deleted together with the request; null is ignored. Nothing is
// sent before the next Pump.
void CHttpClient::AddRequest(CHttpClientRequestHandler* handler)
{
    if (!handler) {
        return;
    }
    auto* request = new RequestState;
    request->handler = handler;
    http_parser_init(&request->parser, HTTP_RESPONSE);
    request->parser.data = request;
    // Must run before the deadline is set, because the timeout is read from the request it builds.
    handler->BuildRequest();
    request->deadline = Now() + handler->GetRequest().GetTimeout();
    m_requests.push_back(request);
    LOG_DEBUG(m_category.c_str(), "Received request %d, Active Requests = %d", handler->GetRequestId(),
              static_cast<int>(m_requests.size()));
}

// Moves everything one step without waiting: each half lets libuv run the callbacks that are
// ready, then acts on the phases or states these have left behind.
void CHttpClient::Pump()
{
    if (!m_loop) {
        return;
    }
    ProcessRequests();
    ProcessConnections();
    // OnConnected asks for this extra turn when a TLS handshake begins, so that the write of its
    // first bytes, started by ProcessConnections, can report back within the same pump.
    if (m_runAgain) {
        m_runAgain = false;
        RunLoopOnce();
    }
}

void CHttpClient::RunLoopOnce()
{
    uv_run(m_loop, UV_RUN_NOWAIT);
}

void CHttpClient::ProcessRequests()
{
    RunLoopOnce();
    const int64_t now = Now();
    for (size_t i = 0; i < m_requests.size(); ++i) {
        // Refers to the record on the heap, not to the vector's slot, so it stays valid when a
        // handler callback adds a request and the vector grows.
        RequestState& request = *m_requests[i];
        CHttpClientRequestHandler& handler = *request.handler;
        const int id = handler.GetRequestId();
        switch (request.phase) {
        case RequestPhase::WaitingForConnection: {
            const Acquired acquired = AcquireConnection(request);
            // A reused connection is ready, so the request goes out at once. On a new one,
            // OnConnected or ContinueHandshake sends it when the connection is up.
            if (acquired.got && acquired.reused) {
                request.sentOnReusedConnection = true;
                request.phase = RequestPhase::WaitingForResponse;
                SendRequest(request, *FindConnection(request.connectionId));
            } else if (acquired.got) {
                request.sentOnReusedConnection = false;
                request.phase = RequestPhase::WaitingForConnect;
            } else if (request.phase != RequestPhase::Done && now > request.deadline) {
                // The phase test above matters because StartConnection may just have failed the
                // request: its OnError has run then, and no timeout may follow.
                LOG_WARNING(m_category.c_str(), "Request %d timed out while waiting for an available connection", id);
                handler.OnTimeout();
                request.phase = RequestPhase::Done;
            }
            break;
        }
        case RequestPhase::WaitingForConnect:
            // The comparison is strict: with a deadline of 100 the request still lives in second
            // 100 and times out in second 101.
            if (now > request.deadline) {
                LOG_WARNING(m_category.c_str(), "Request %d timed out while waiting for connection %d", id,
                            request.connectionId);
                handler.OnTimeout();
                request.phase = RequestPhase::Done;
            }
            break;
        case RequestPhase::WaitingForResponse:
            if (now > request.deadline) {
                LOG_WARNING(m_category.c_str(), "Request %d timed out while waiting for response from connection %d",
                            id, request.connectionId);
                handler.OnTimeout();
                // responseEnded is still false at this point, so RemoveRequest closes the
                // connection instead of keeping it for reuse.
                request.phase = RequestPhase::Done;
            }
            break;
        case RequestPhase::Complete: {
            const CHttpResponse& response = handler.GetResponse();
            if (request.decodedBytes == request.receivedBytes) {
                LOG_INFO(m_category.c_str(), "Request %d returned HTTP %d %s with %d bytes", id, response.GetStatus(),
                         response.GetReason().c_str(), static_cast<int>(request.decodedBytes));
            } else {
                LOG_INFO(m_category.c_str(), "Request %d returned HTTP %d %s with %d bytes (%d bytes compressed)", id,
                         response.GetStatus(), response.GetReason().c_str(), static_cast<int>(request.decodedBytes),
                         static_cast<int>(request.receivedBytes));
            }
            // The handler gets its result here, from the pump, and not from inside a parser
            // callback.
            handler.OnComplete();
            request.phase = RequestPhase::Done;
            break;
        }
        case RequestPhase::Done:
            // The request that moves into the freed place is looked at in the next pump.
            m_requests.erase(m_requests.begin() + static_cast<ptrdiff_t>(i));
            LOG_DEBUG(m_category.c_str(), "Removed request %d for connection %d, Active Requests = %d", id,
                      request.connectionId, static_cast<int>(m_requests.size()));
            // Comes after the log line, which still reads the connection id from the record
            // deleted here.
            RemoveRequest(&request);
            break;
        }
    }
}

// Tells whether a connection was got and whether it was an idle one. Neither is true when the
// limit is reached or the start failed; in the second case the request is Done already.
CHttpClient::Acquired CHttpClient::AcquireConnection(RequestState& request)
{
    const CHttpRequest& httpRequest = request.handler->GetRequest();
    const std::string label = StringFormat("%s:%d", httpRequest.GetHost().c_str(), httpRequest.GetPort());
    if (m_reuseConnections) {
        for (auto it = m_idleConnections.begin(); it != m_idleConnections.end(); ++it) {
            Connection* connection = *it;
            // An idle connection that the server has closed is no longer Ready and is passed over;
            // ProcessConnections clears it away.
            if (connection->label == label && connection->state == ConnectionState::Ready) {
                // The erase invalidates the iterator, so the loop has to be left from here.
                m_idleConnections.erase(it);
                m_activeConnections.push_back(connection);
                request.connectionId = connection->id;
                return {true, true};
            }
        }
    }
    // Idle connections do not count: with a limit of 4, three active and five idle ones still
    // allow a new one.
    if (static_cast<int>(m_activeConnections.size()) < m_maxConnections && StartConnection(request)) {
        return {true, false};
    }
    return {};
}

// Creates a connection and starts its name lookup; the later steps run from libuv callbacks. On
// failure the request is told, set to Done, and null is returned.
CHttpClient::Connection* CHttpClient::StartConnection(RequestState& request)
{
    const CHttpRequest& httpRequest = request.handler->GetRequest();
    auto connection = std::make_unique<Connection>();
    connection->client = this;
    connection->id = ++m_connectionCounter;
    connection->host = httpRequest.GetHost();
    connection->port = httpRequest.GetPort();
    connection->label = StringFormat("%s:%d", connection->host.c_str(), connection->port);
    connection->networkIn = BIO_new(BIO_s_mem());
    connection->networkOut = BIO_new(BIO_s_mem());

    const char* failure = nullptr;
    if (!connection->networkIn || !connection->networkOut) {
        failure = "Could not resolve address";
    } else if (SSL_CTX* tlsContext = httpRequest.GetTlsContext()) {
        // Just a request that brings a TLS context gets an SSL object; the code below tests ssl to
        // tell TLS from plain connections.
        connection->ssl = SSL_new(tlsContext);
        if (connection->ssl) {
            ConfigureVerification(connection->ssl, connection->host);
            // Runs after ConfigureVerification, so settings made by the callback are the later
            // ones.
            if (m_sslConfigure.function) {
                m_sslConfigure.function(m_sslConfigure.userData, connection->ssl);
            }
            // From here on the SSL object owns both BIOs, which DestroyConnection relies on.
            SSL_set_bio(connection->ssl, connection->networkIn, connection->networkOut);
        } else {
            LogSslErrors();
            failure = "Could not resolve address";
        }
    }

    if (!failure) {
        addrinfo hints{};
        // Limits the lookup to IPv4 addresses.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        const std::string service = StringFormat("%d", connection->port);
        connection->lookup.data = connection.get();
        const int started = uv_getaddrinfo(
            m_loop, &connection->lookup,
            [](uv_getaddrinfo_t* lookup, int status, addrinfo* result) {
                auto* owner = static_cast<Connection*>(lookup->data);
                owner->client->OnResolved(*owner, status, result);
            },
            connection->host.c_str(), service.c_str(), &hints);
        if (started != 0) {
            failure = "Could not resolve address";
        }
    }

    if (failure) {
        LOG_WARNING(m_category.c_str(), "Cannot resolve address %s", httpRequest.GetUrl().c_str());
        // Either the lookup was never started or libuv refused it, so nothing refers to the record
        // and it can go at once.
        DestroyConnection(connection.release());
        // No request was given this id, so the next connection may take it.
        --m_connectionCounter;
        if (request.phase != RequestPhase::Done) {
            request.handler->OnError(failure);
        }
        request.phase = RequestPhase::Done;
        return nullptr;
    }

    // Setting the flag after the start is early enough, as the lookup callback runs only from the
    // loop.
    connection->lookupPending = true;
    uv_tcp_init(m_loop, &connection->handle);
    connection->handle.data = connection.get();
    connection->handleInitialised = true;
    connection->state = ConnectionState::Resolving;
    request.connectionId = connection->id;
    // The list holds the record from here on, so the unique_ptr must let go of it below.
    m_activeConnections.push_back(connection.get());
    return connection.release();
}

void CHttpClient::ConfigureVerification(SSL* ssl, const std::string& host)
{
    // Whatever the caller's context says, the peer is verified against its trust store and the host name.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* parameters = SSL_get0_param(ssl);
    // Succeeds just for a numeric address, which is then compared with the address entries of the
    // certificate instead of its names.
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1) {
        return;  // an address literal: no server name to send
    }
    // A wildcard in the certificate must fill a whole label of the name; one mixed with letters,
    // such as w*, does not match.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl, host.c_str());
    // Sends the wanted name in the handshake (SNI), so a server with several certificates can pick
    // the right one.
    SSL_set_tlsext_host_name(ssl, host.c_str());
}

void CHttpClient::OnResolved(Connection& connection, int status, addrinfo* result)
{
    // Cleared on every path: a cancelled lookup reports here too, and the record cannot be
    // destroyed before it has.
    connection.lookupPending = false;
    if (connection.state != ConnectionState::Resolving) {
        // Closed while the lookup ran.
        uv_freeaddrinfo(result);
        return;
    }
    RequestState* request = FindRequest(connection.id);
    if (status != 0 || !result) {
        if (request) {
            LOG_WARNING(m_category.c_str(), "DNS lookup failed for %s",
                        request->handler->GetRequest().GetUrl().c_str());
            FailRequest(*request, "DNS lookup failed");
        }
        uv_freeaddrinfo(result);
        CloseHandle(connection);
        return;
    }
    // Must be set before the connect call, because OnConnected ignores a connection in any other
    // state, also when it is called directly below.
    connection.state = ConnectionState::Connecting;
    connection.connect.data = &connection;
    const int started = uv_tcp_connect(&connection.connect, &connection.handle, result->ai_addr,
                                       [](uv_connect_t* connect, int connectStatus) {
                                           auto* owner = static_cast<Connection*>(connect->data);
                                           owner->client->OnConnected(*owner, connectStatus);
                                       });
    uv_freeaddrinfo(result);
    if (started == 0) {
        connection.connectPending = true;
    } else {
        // A connect that could not start gets no callback, so the failure path is run by hand with
        // the error code.
        OnConnected(connection, started);
    }
}

void CHttpClient::OnConnected(Connection& connection, int status)
{
    connection.connectPending = false;
    if (connection.state != ConnectionState::Connecting) {
        return;  // closed while connecting
    }
    RequestState* request = FindRequest(connection.id);
    if (status != 0) {
        if (request) {
            LOG_WARNING(m_category.c_str(), "Failed to connect to %s", request->handler->GetRequest().GetUrl().c_str());
            FailRequest(*request, "Failed to connect");
        }
        CloseHandle(connection);
        return;
    }
    uv_read_start(
        connection.Stream(),
        [](uv_handle_t* handle, size_t suggested, uv_buf_t* buffer) {
            auto* owner = static_cast<Connection*>(handle->data);
            // libuv asks for memory before a read and passes it to the read callback, which copies
            // the bytes into networkIn, so one buffer per connection is enough.
            owner->readBuffer.resize(suggested);
            *buffer = uv_buf_init(owner->readBuffer.data(), static_cast<unsigned int>(suggested));
        },
        [](uv_stream_t* stream, ssize_t count, const uv_buf_t* buffer) {
            auto* owner = static_cast<Connection*>(stream->data);
            owner->client->OnRead(*owner, count, buffer->base);
        });
    if (connection.ssl) {
        connection.state = ConnectionState::Handshaking;
        // Puts the opening handshake message into networkOut and then normally reports that it
        // wants input; ContinueHandshake goes on from there.
        const int result = SSL_connect(connection.ssl);
        const int error = SSL_get_error(connection.ssl, result);
        if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
            LogSslErrors();
            FailHandshake(connection);
            CloseConnection(connection.id);
        }
        m_runAgain = true;
        return;
    }
    connection.state = ConnectionState::Ready;
    // A request that timed out while connecting is Done but may still be bound; nothing is sent
    // for it, and RemoveRequest closes the connection.
    if (request && request->phase != RequestPhase::Done) {
        request->phase = RequestPhase::WaitingForResponse;
        SendRequest(*request, connection);
    }
}

void CHttpClient::SendRequest(RequestState& request, Connection& connection)
{
    const CHttpRequest& httpRequest = request.handler->GetRequest();
    const std::string text = httpRequest.ToText();
    LOG_INFO(m_category.c_str(), "Sending request %d: %s", request.handler->GetRequestId(),
             httpRequest.GetFullUrl().c_str());
    if (connection.ssl) {
        // Encrypts into networkOut; nothing reaches the socket before SendPending.
        const int written = SSL_write(connection.ssl, text.data(), static_cast<int>(text.size()));
        if (written <= 0) {
            const int error = SSL_get_error(connection.ssl, written);
            if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
                LogSslErrors();
                CloseConnection(connection.id);
            }
        }
    } else {
        BIO_write(connection.networkOut, text.data(), static_cast<int>(text.size()));
    }
    // Starts at most one write; anything left over follows from ProcessConnections once OnWritten
    // has set the state back.
    SendPending(connection);
}

void CHttpClient::SendPending(Connection& connection)
{
    if (connection.state != ConnectionState::Ready && connection.state != ConnectionState::Handshaking) {
        return;  // one write in flight per connection; the rest waits in the BIO
    }
    const size_t pending = BIO_ctrl_pending(connection.networkOut);
    if (pending == 0) {
        return;
    }
    const size_t chunk = static_cast<size_t>(SendChunk(FindRequest(connection.id)));
    // The smaller of both sizes: 2500 pending bytes with a chunk of 1000 go out as 1000, 1000 and
    // 500.
    connection.writeCopy.resize(std::min(pending, chunk));
    const int count = BIO_read(connection.networkOut, connection.writeCopy.data(),
                               static_cast<int>(connection.writeCopy.size()));
    if (count <= 0) {
        return;
    }
    const uv_buf_t buffer = uv_buf_init(connection.writeCopy.data(), static_cast<unsigned int>(count));
    connection.write.data = &connection;
    const int started = uv_write(&connection.write, connection.Stream(), &buffer, 1, [](uv_write_t* write, int status) {
        auto* owner = static_cast<Connection*>(write->data);
        owner->client->OnWritten(*owner, status);
    });
    if (started != 0) {
        // A write that could not start gets no callback, so its failure is handled as if it had
        // reported back.
        OnWritten(connection, started);
        return;
    }
    // Marks the write in flight, which keeps SendPending away from writeCopy. Two writing states
    // are needed so that OnWritten can tell a handshake in progress from a ready connection.
    connection.writePending = true;
    connection.state = connection.state == ConnectionState::Ready ? ConnectionState::Writing
                                                                  : ConnectionState::HandshakeWriting;
}

void CHttpClient::OnWritten(Connection& connection, int status)
{
    connection.writePending = false;
    connection.writeCopy.clear();
    // uv_close ends a write early and still reports it; clearing the flag above is then all that
    // is needed.
    if (connection.state == ConnectionState::Closed) {
        return;
    }
    if (status != 0) {
        if (RequestState* request = FindRequest(connection.id)) {
            FailRequest(*request, "Lost connection while writing");
        }
        CloseHandle(connection);
        return;
    }
    // A connection that began shutting down during the write matches neither case and keeps its
    // state.
    if (connection.state == ConnectionState::Writing) {
        connection.state = ConnectionState::Ready;
    } else if (connection.state == ConnectionState::HandshakeWriting) {
        connection.state = ConnectionState::Handshaking;
    }
}

void CHttpClient::OnRead(Connection& connection, ptrdiff_t count, const char* data)
{
    if (connection.state == ConnectionState::Closed) {
        return;
    }
    // A positive count is data, zero means that nothing is there just now, and a negative one is
    // the end of the stream or an error.
    if (count > 0) {
        // During a handshake or a write the bytes wait here until ContinueHandshake or
        // ProcessReceived takes them in a pump.
        BIO_write(connection.networkIn, data, static_cast<int>(count));
        // One read holds several TLS records: all of them are decrypted now, or the rest would pile up in the
        // input BIO faster than the pumps take it, and every write would move the whole pile.
        while (connection.state == ConnectionState::Ready && ProcessReceived(connection)) {
        }
        return;
    }
    if (count < 0) {
        // Must run before CloseHandle: ProcessReceived refuses a closed connection, and the last
        // bytes of a response would be lost.
        FinishOnEndOfStream(connection, count == UV_EOF);
        CloseHandle(connection);
    }
}

// Decides what the end of the stream means for the request: a finished response, another try on a
// different connection, or an error.
void CHttpClient::FinishOnEndOfStream(Connection& connection, bool closedByPeer)
{
    RequestState* request = FindRequest(connection.id);
    if (!request || request->phase == RequestPhase::Complete || request->phase == RequestPhase::Done) {
        return;
    }
    if (request->phase == RequestPhase::WaitingForResponse) {
        // Bytes still buffered belong to the response; then the parser learns that the stream ended, which
        // completes a response delimited by the close.
        while (request->phase == RequestPhase::WaitingForResponse && ProcessReceived(connection)) {
        }
        // Only the peer's own close ends a body delimited by the close: a reset or a read error cuts it short.
        if (request->phase == RequestPhase::WaitingForResponse && closedByPeer) {
            // A response that is still short of its announced length makes the parser fail here
            // without calling OnMessageComplete, so the phase stays as it is and the code below
            // deals with the loss.
            http_parser_execute(&request->parser, &m_parserSettings, nullptr, 0);
            if (ReportParserFailure(*request)) {
                return;
            }
        }
        // The response is complete, or the request has already failed while the remaining bytes
        // were parsed.
        if (request->phase != RequestPhase::WaitingForResponse) {
            return;
        }
        // The server may have closed an idle connection just as the request was sent.
        // receivedBytes counts body bytes, so headers alone do not prevent the retry; on a freshly
        // opened connection the loss is reported as an error.
        if (request->sentOnReusedConnection && request->receivedBytes == 0) {
            LOG_TRACE(m_category.c_str(), "Connection %d was closed.  Retrying request %d on a different connection.",
                      connection.id, request->handler->GetRequestId());
            ResetForRetry(*request);
            return;
        }
    }
    FailRequest(*request, "Lost connection while reading");
}

// Puts the request back to how AddRequest left it, so the next pump can give it another
// connection. The built request and the current deadline are kept.
void CHttpClient::ResetForRetry(RequestState& request)
{
    // Unbinds the request, so nothing that later happens to the closed connection reaches it.
    request.connectionId = -1;
    request.phase = RequestPhase::WaitingForConnection;
    request.sentOnReusedConnection = false;
    request.decodedBytes = 0;
    request.receivedBytes = 0;
    http_parser_init(&request.parser, HTTP_RESPONSE);
    request.parser.data = &request;
    request.headerPhase = HeaderPhase::None;
    request.headerName.clear();
    request.headerValue.clear();
    request.inflater.reset();
    request.bodyFailure = BodyFailure::None;
    request.responseEnded = false;
    // The parser callbacks add to the reason, headers and body that the response holds, so remains
    // of the first try would mix with the second.
    request.handler->GetResponse() = CHttpResponse();
}

// Takes one chunk of plain bytes and gives it to the parser. True means that bytes were read and
// another call may find more; false means there is nothing to take now.
bool CHttpClient::ProcessReceived(Connection& connection)
{
    // Writing is accepted as well, since a server may answer while the request is still on its
    // way.
    if (connection.state != ConnectionState::Ready && connection.state != ConnectionState::Writing) {
        return false;
    }
    RequestState* request = FindRequest(connection.id);
    m_receiveBuffer.resize(static_cast<size_t>(ReceiveChunk(request)));
    int count = 0;
    if (connection.ssl) {
        count = SSL_read(connection.ssl, m_receiveBuffer.data(), static_cast<int>(m_receiveBuffer.size()));
        if (count <= 0) {
            // The usual outcome here is that OpenSSL wants more input, because networkIn holds no
            // whole record; that is no error and needs just a later call.
            const int error = SSL_get_error(connection.ssl, count);
            if (error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL) {
                LogSslErrors();
                CloseConnection(connection.id);
            }
            return false;
        }
    } else {
        count = BIO_read(connection.networkIn, m_receiveBuffer.data(), static_cast<int>(m_receiveBuffer.size()));
        if (count <= 0) {
            return false;
        }
    }
    // Bytes for a request that is not waiting for them (none, finished, or already answered) are dropped.
    if (request && request->phase == RequestPhase::WaitingForResponse) {
        // Each arrival grants a full timeout again: with 30 seconds, bytes in second 100 move the
        // deadline to 130.
        request->deadline = Now() + request->handler->GetRequest().GetTimeout();
        FeedParser(*request, m_receiveBuffer.data(), static_cast<size_t>(count));
    }
    // True for dropped bytes too, so the callers' loops go on until the input is empty.
    return true;
}

void CHttpClient::FeedParser(RequestState& request, const char* data, size_t length)
{
    const size_t parsed = http_parser_execute(&request.parser, &m_parserSettings, data, length);
    // The callbacks ran inside the parser and may have refused the body or completed the response.
    // Both also leave an error code in the parser, so they are checked before that code is read as
    // a parse error.
    if (ReportParserFailure(request) || request.phase != RequestPhase::WaitingForResponse) {
        return;  // a completed response pauses the parser; what follows it is not this request's
    }
    // Fewer bytes taken than given means that the parser stopped. After a protocol upgrade this is
    // expected, since the rest is no longer HTTP.
    if ((parsed != length || HTTP_PARSER_ERRNO(&request.parser) != HPE_OK) && !request.parser.upgrade) {
        const auto error = static_cast<http_errno>(request.parser.http_errno);
        LOG_WARNING(m_category.c_str(), "Parse Error (%s) - %s", http_errno_name(error), http_errno_description(error));
        FailRequest(request, "HTTP parse error");
    }
}

// Turns the reason left by a parser callback into the handler's error message. Returns true when
// there was one, and the caller then stops.
bool CHttpClient::ReportParserFailure(RequestState& request)
{
    const int id = request.handler->GetRequestId();
    switch (request.bodyFailure) {
    case BodyFailure::None:
        return false;
    case BodyFailure::TooLarge:
        LOG_WARNING(m_category.c_str(), "Request %d response body is larger than %d bytes", id,
                    static_cast<int>(kMaxBodyBytes));
        FailRequest(request, "Response body too large");
        break;
    case BodyFailure::BadGzip:
        LOG_WARNING(m_category.c_str(), "Request %d response body cannot be inflated", id);
        FailRequest(request, "Invalid gzip body");
        break;
    }
    // Cleared so that a second call does not report the same failure again.
    request.bodyFailure = BodyFailure::None;
    return true;
}

// Tells the handler just once, as a request that is Done stays quiet. The record remains listed
// until ProcessRequests or CloseAll removes it, so callers may still use the reference.
void CHttpClient::FailRequest(RequestState& request, const char* message)
{
    if (request.phase != RequestPhase::Done) {
        request.handler->OnError(message);
    }
    request.phase = RequestPhase::Done;
}

void CHttpClient::RemoveRequest(RequestState* request)
{
    if (request->connectionId >= 0) {
        const auto found = std::find_if(m_activeConnections.begin(), m_activeConnections.end(),
                                        [&](const Connection* c) { return c->id == request->connectionId; });
        // Not found means that the connection failed earlier and has been destroyed; then just the
        // request is left to delete.
        if (found != m_activeConnections.end()) {
            Connection* connection = *found;
            // A connection whose response was cut short may still deliver it: it must not serve another request.
            if (connection->state == ConnectionState::Ready && request->responseEnded && m_reuseConnections) {
                m_activeConnections.erase(found);
                m_idleConnections.push_back(connection);
            } else {
                CloseConnection(connection->id);
            }
        }
    }
    delete request->handler;
    delete request;
}

void CHttpClient::CloseConnection(int id)
{
    Connection* connection = FindConnection(id);
    if (!connection) {
        return;
    }
    switch (connection->state) {
    case ConnectionState::Resolving:
    case ConnectionState::Connecting:
        // There is no established connection to shut down yet, so the handle is closed directly.
        CloseHandle(*connection);
        break;
    case ConnectionState::Ready:
    case ConnectionState::Writing:
    case ConnectionState::Handshaking:
    case ConnectionState::HandshakeWriting: {
        // Changed before the call so that no further reading or sending starts. uv_shutdown lets a
        // write in flight finish first, and the callback then closes the handle.
        connection->state = ConnectionState::ShuttingDown;
        connection->shutdown.data = connection;
        const int started = uv_shutdown(&connection->shutdown, connection->Stream(), [](uv_shutdown_t* shutdown, int) {
            auto* owner = static_cast<Connection*>(shutdown->data);
            owner->shutdownPending = false;
            owner->client->CloseHandle(*owner);
        });
        // When the shutdown cannot start the connection stays shutting down until CloseAll.
        connection->shutdownPending = started == 0;
        break;
    }
    case ConnectionState::ShuttingDown:
    case ConnectionState::Closed:
        break;
    }
}

void CHttpClient::CloseHandle(Connection& connection)
{
    if (connection.state == ConnectionState::Resolving && connection.lookupPending) {
        // A lookup that is already running cannot be cancelled; it ends by itself, and OnResolved
        // then finds the state Closed.
        uv_cancel(reinterpret_cast<uv_req_t*>(&connection.lookup));
    }
    // Set at once, though libuv closes the handle later: callbacks that arrive in between see it
    // and stop.
    connection.state = ConnectionState::Closed;
    // uv_close may run just once for a handle, while this method can be called many times, as the
    // loop in CloseAll does.
    if (connection.handleInitialised && !uv_is_closing(reinterpret_cast<uv_handle_t*>(&connection.handle))) {
        uv_close(reinterpret_cast<uv_handle_t*>(&connection.handle), [](uv_handle_t* handle) {
            // Reported from the loop when libuv is done with the handle; CanBeDestroyed waits for
            // it.
            static_cast<Connection*>(handle->data)->handleClosed = true;
        });
    }
}

void CHttpClient::ProcessConnections()
{
    RunLoopOnce();
    for (size_t i = 0; i < m_activeConnections.size();) {
        Connection& connection = *m_activeConnections[i];
        switch (connection.state) {
        case ConnectionState::Ready:
            ProcessReceived(connection);
            // ProcessReceived may have begun closing the connection, in which case the state test
            // in SendPending makes this call do nothing.
            SendPending(connection);
            break;
        case ConnectionState::Writing:
            ProcessReceived(connection);
            break;
        case ConnectionState::Handshaking:
            ContinueHandshake(connection);
            break;
        case ConnectionState::Closed:
            if (connection.CanBeDestroyed()) {
                m_activeConnections.erase(m_activeConnections.begin() + static_cast<ptrdiff_t>(i));
                DestroyConnection(&connection);
                // The next connection has moved into this place, so the index must not advance.
                continue;
            }
            break;
        default:
            break;
        }
        ++i;
    }
    // Idle connections are still being read, so OnRead notices when the server closes one; here
    // they are just cleared away.
    for (size_t i = 0; i < m_idleConnections.size();) {
        Connection* connection = m_idleConnections[i];
        if (connection->state == ConnectionState::Closed && connection->CanBeDestroyed()) {
            m_idleConnections.erase(m_idleConnections.begin() + static_cast<ptrdiff_t>(i));
            DestroyConnection(connection);
            continue;
        }
        ++i;
    }
}

void CHttpClient::ContinueHandshake(Connection& connection)
{
    if (SSL_is_init_finished(connection.ssl)) {
        // SSL_connect finished in an earlier turn and its last bytes were passed to SendPending
        // there. The request follows through the same BIO, so the order on the wire is kept.
        connection.state = ConnectionState::Ready;
        RequestState* request = FindRequest(connection.id);
        if (request && request->phase != RequestPhase::Done) {
            request->phase = RequestPhase::WaitingForResponse;
            SendRequest(*request, connection);
        }
        return;
    }
    const int result = SSL_connect(connection.ssl);
    switch (SSL_get_error(connection.ssl, result)) {
    case SSL_ERROR_NONE:
    case SSL_ERROR_WANT_READ:
        // OpenSSL often has a message to send when it asks for input; if it stayed in networkOut,
        // the server would have nothing to answer.
        SendPending(connection);
        break;
    case SSL_ERROR_SSL: {
        LogSslErrors();
        // Serves the log alone, to tell a refused certificate from other handshake errors; the
        // request fails either way.
        const long verified = SSL_get_verify_result(connection.ssl);
        if (verified != X509_V_OK) {
            LOG_WARNING(m_category.c_str(), "Certificate of %s:%d refused: %s", connection.host.c_str(),
                        connection.port, X509_verify_cert_error_string(verified));
        }
        FailHandshake(connection);
        // Sends the alert; the connection closes when the request is removed.
        SendPending(connection);
        break;
    }
    case SSL_ERROR_SYSCALL:
        LogSslErrors();
        FailHandshake(connection);
        CloseConnection(connection.id);
        break;
    default:
        break;
    }
}

// Fails the request but leaves the connection to the caller, which may still want to send an
// alert.
void CHttpClient::FailHandshake(Connection& connection)
{
    // The handshake cannot recover: the request fails now instead of waiting for its deadline.
    RequestState* request = FindRequest(connection.id);
    if (request && request->phase != RequestPhase::Done) {
        LOG_WARNING(m_category.c_str(), "Failed to connect to %s", request->handler->GetRequest().GetUrl().c_str());
        FailRequest(*request, "Failed to connect");
    }
}

void CHttpClient::DestroyConnection(Connection* connection)
{
    if (connection->ssl) {
        SSL_free(connection->ssl);  // frees both BIOs with it
    } else {
        // BIO_free accepts null, so a connection whose BIOs could not both be created can be
        // passed here too.
        BIO_free(connection->networkIn);
        BIO_free(connection->networkOut);
    }
    delete connection;
}

// Drops all requests without calling their handlers back, then turns the loop until libuv has let
// go of each connection, and deletes these last.
void CHttpClient::CloseAll()
{
    std::vector<RequestState*> requests;
    // Emptied first, so that FindRequest finds nothing while connections close and no callback
    // reaches a deleted request.
    requests.swap(m_requests);
    for (RequestState* request : requests) {
        RemoveRequest(request);
    }
    if (!m_loop) {
        return;
    }
    const auto anyPending = [this] {
        for (const auto* list : {&m_activeConnections, &m_idleConnections}) {
            for (const Connection* connection : *list) {
                if (!connection->CanBeDestroyed()) {
                    return true;
                }
            }
        }
        return false;
    };
    for (;;) {
        for (auto* list : {&m_activeConnections, &m_idleConnections}) {
            for (Connection* connection : *list) {
                // Also closes at once the connections that RemoveRequest has just begun to shut
                // down, and those whose shutdown could not start.
                CloseHandle(*connection);
            }
        }
        // Nonzero while libuv has active work, such as a lookup that could not be cancelled, so
        // this may turn until that lookup ends.
        const bool alive = uv_run(m_loop, UV_RUN_NOWAIT) != 0;
        if (!alive && !anyPending()) {
            break;
        }
    }
    for (auto* list : {&m_activeConnections, &m_idleConnections}) {
        for (Connection* connection : *list) {
            // The list holds plain pointers and is cleared right after the walk, so deleting
            // during it leaves nothing behind that is used again.
            DestroyConnection(connection);
        }
        list->clear();
    }
}

void CHttpClient::FreeLoop()
{
    if (!m_loop) {
        return;
    }
    // Closing fails while a handle or request is still open; the loop is then not deleted, because
    // these still refer to it.
    if (uv_loop_close(m_loop) == 0) {
        delete m_loop;
    }
    m_loop = nullptr;
}

// Built at the first call and shared by all later ones; C++ runs the initialisation of the static
// once, even with several threads. The static owns the context, so a caller must not free the
// pointer, and it is null if creation failed.
SSL_CTX* CHttpClient::GetDefaultTlsContext()
{
    static const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context = [] {
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> created(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
        if (created) {
            // Loads trusted certificates from the places OpenSSL was built to look in.
            SSL_CTX_set_default_verify_paths(created.get());
            SSL_CTX_set_verify(created.get(), SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_min_proto_version(created.get(), TLS1_2_VERSION);
        }
        return created;
    }();
    return context.get();
}

// Empties the thread's OpenSSL error queue into the log. SSL_get_error looks at that queue too, so
// entries left behind could distort the verdict on a later call.
void CHttpClient::LogSslErrors()
{
    ERR_print_errors_cb(
        [](const char* line, size_t length, void* user) {
            auto* client = static_cast<CHttpClient*>(user);
            std::string text(line, length);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
                text.pop_back();
            }
            LOG_ERROR(client->m_category.c_str(), "SSL %s", text.c_str());
            // A positive result lets OpenSSL go on to the next entry.
            return 1;
        },
        this);
}

// May return a request that is already Done, so callers check the phase before they act on it.
// Requests without a connection hold -1, which matches no connection.
CHttpClient::RequestState* CHttpClient::FindRequest(int connectionId)
{
    for (RequestState* request : m_requests) {
        if (request->connectionId == connectionId) {
            return request;
        }
    }
    return nullptr;
}

// Looks through active and idle connections; null for one already destroyed, which CloseConnection
// accepts.
CHttpClient::Connection* CHttpClient::FindConnection(int id)
{
    for (auto* list : {&m_activeConnections, &m_idleConnections}) {
        for (Connection* connection : *list) {
            if (connection->id == id) {
                return connection;
            }
        }
    }
    return nullptr;
}

// The handler's own size counts when it is above zero: 4096 gives 4096, while 0, -1 or no request
// at all gives the client's default.
int CHttpClient::ReceiveChunk(const RequestState* request) const
{
    const int own = request ? request->handler->GetReceiveChunkSize() : -1;
    return own > 0 ? own : m_receiveChunk;
}

int CHttpClient::SendChunk(const RequestState* request) const
{
    const int own = request ? request->handler->GetSendChunkSize() : -1;
    return own > 0 ? own : m_sendChunk;
}

// Parser callbacks: the parser's user data is the request it parses for.

int CHttpClient::OnMessageBegin(http_parser* parser)
{
    // Begun makes the first header name start afresh instead of being added to an old one.
    static_cast<RequestState*>(parser->data)->headerPhase = HeaderPhase::Begun;
    return 0;
}

int CHttpClient::OnStatus(http_parser* parser, const char* at, size_t length)
{
    CHttpResponse& response = static_cast<RequestState*>(parser->data)->handler->GetResponse();
    response.m_status = static_cast<int>(parser->status_code);
    // Appended because the parser may deliver the reason text in pieces.
    response.m_reason.append(at, length);
    return 0;
}

// The parser does not announce the end of a header. A name that follows a value shows that the
// previous header is whole, so it is stored here; the last one has no name after it and is stored
// by OnHeadersComplete.
int CHttpClient::OnHeaderField(http_parser* parser, const char* at, size_t length)
{
    auto& request = *static_cast<RequestState*>(parser->data);
    switch (request.headerPhase) {
    case HeaderPhase::Value:
        request.handler->GetResponse().m_headers.emplace(request.headerName, request.headerValue);
        request.headerValue.clear();
        request.headerName.assign(at, length);
        break;
    case HeaderPhase::Field:
        // Another piece of the same name: Content- followed by Type becomes Content-Type.
        request.headerName.append(at, length);
        break;
    default:
        request.headerName.assign(at, length);
        break;
    }
    request.headerPhase = HeaderPhase::Field;
    return 0;
}

int CHttpClient::OnHeaderValue(http_parser* parser, const char* at, size_t length)
{
    auto& request = *static_cast<RequestState*>(parser->data);
    // A value after a value is its next piece; a value after a name starts a new one.
    if (request.headerPhase == HeaderPhase::Value) {
        request.headerValue.append(at, length);
    } else {
        request.headerValue.assign(at, length);
    }
    request.headerPhase = HeaderPhase::Value;
    return 0;
}

int CHttpClient::OnHeadersComplete(http_parser* parser)
{
    auto& request = *static_cast<RequestState*>(parser->data);
    CHttpResponse& response = request.handler->GetResponse();
    if (request.headerPhase == HeaderPhase::Value) {
        response.m_headers.emplace(request.headerName, request.headerValue);
    }
    request.headerName.clear();
    request.headerValue.clear();
    request.headerPhase = HeaderPhase::Complete;
    // The announced length is checked as the parser read it, whatever the header's case.
    if (parser->content_length != ULLONG_MAX && parser->content_length > kMaxBodyBytes) {
        // ULLONG_MAX is the parser's mark for a missing length, so a chunked body passes this test
        // and is limited by OnBody as it arrives.
        request.bodyFailure = BodyFailure::TooLarge;
        // Makes the parser stop with an error, after which ReportParserFailure turns bodyFailure
        // into the handler's message.
        return -1;
    }
    const std::string contentLength = response.GetHeader("Content-Length");
    if (!contentLength.empty()) {
        // Text that does not start with a number gives 0 and reserves nothing. The size merely
        // saves regrowing, as OnBody appends whatever arrives.
        const unsigned long long reserved = std::strtoull(contentLength.c_str(), nullptr, 10);
        if (reserved <= kMaxBodyBytes) {
            response.m_body.reserve(static_cast<size_t>(reserved));
        }
    }
    request.handler->OnHeadersComplete();
    // A response to HEAD announces a body that never comes.
    return request.handler->GetRequest().GetMethod() == HTTP_HEAD ? 1 : 0;
}

int CHttpClient::OnBody(http_parser* parser, const char* at, size_t length)
{
    auto& request = *static_cast<RequestState*>(parser->data);
    CHttpResponse& response = request.handler->GetResponse();
    request.receivedBytes += length;
    // Checks the sum of all pieces, for bodies whose total was not announced.
    if (request.receivedBytes > kMaxBodyBytes) {
        request.bodyFailure = BodyFailure::TooLarge;
        return -1;
    }
    // Just the exact value gzip is inflated; with any other the body is stored as it came.
    if (response.GetHeader("Content-Encoding") != "gzip") {
        response.m_body.append(at, length);
        request.decodedBytes += length;
        return 0;
    }
    if (!request.inflater) {
        request.inflater = std::make_unique<CGzipInflater>();
        // The limit applies to the inflated size as well, since a small compressed body can grow
        // far beyond it.
        if (request.inflater->Init(kMaxBodyBytes) != Z_OK) {
            request.bodyFailure = BodyFailure::BadGzip;
            return -1;
        }
    }
    const auto append = [&](const unsigned char* data, size_t count) {
        response.m_body.append(reinterpret_cast<const char*>(data), count);
        request.decodedBytes += count;
        // std::string throws when it cannot grow, so there is no failure to return here.
        return true;
    };
    switch (request.inflater->Inflate(at, length, append)) {
    case CGzipInflater::Result::More:
    case CGzipInflater::Result::Finished:
        return 0;
    case CGzipInflater::Result::TooLarge:
        request.bodyFailure = BodyFailure::TooLarge;
        return -1;
    case CGzipInflater::Result::Corrupt:
    case CGzipInflater::Result::OutOfMemory:
        break;
    }
    request.bodyFailure = BodyFailure::BadGzip;
    return -1;
}

int CHttpClient::OnMessageComplete(http_parser* parser)
{
    auto& request = *static_cast<RequestState*>(parser->data);
    // A response without body bytes never created an inflater and passes this test.
    if (request.inflater && !request.inflater->IsFinished()) {
        request.bodyFailure = BodyFailure::BadGzip;  // the gzip stream was cut short
        return -1;
    }
    if (request.phase != RequestPhase::Done) {
        request.phase = RequestPhase::Complete;
    }
    // Set to true nowhere else, so RemoveRequest keeps just those connections whose response was
    // read to its end.
    request.responseEnded = true;
    // Whatever follows the response in the same read is not this request's.
    http_parser_pause(parser, 1);
    return 0;
}
