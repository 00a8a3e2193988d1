/*
 * Keeps a handler's server, credentials and chunk sizes; the server and credentials go straight
 * into the request it owns.
 */
#include "utilities/httpclient/HttpClientRequestHandler.h"

#include "utilities/Base64.h"

CHttpClientRequestHandler::CHttpClientRequestHandler(const std::string& name) : m_name(name) {}

void CHttpClientRequestHandler::SetServer(const std::string& host, int port, SSL_CTX* tlsContext)
{
    m_request.SetHost(host);
    m_request.SetPort(port);
    m_request.SetHttps(tlsContext);
}

void CHttpClientRequestHandler::SetBasicAuthorization(const std::string& user, const std::string& password)
{
    const std::string credentials = user + ":" + password;
    // AddHeader keeps the first value of a name, so a second call leaves the earlier credentials
    // in place.
    m_request.AddHeader("Authorization",
                        "Basic " + Base64Encode(credentials.data(), static_cast<uint32_t>(credentials.size())));
}

void CHttpClientRequestHandler::SetChunkSizes(int receiveChunkSize, int sendChunkSize)
{
    m_receiveChunkSize = receiveChunkSize;
    m_sendChunkSize = sendChunkSize;
}
