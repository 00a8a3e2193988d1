/*
 * Builds a request's URL and wire text from its stored parts; both take the query from QueryText,
 * so they agree on it.
 */
#include "utilities/httpclient/HttpRequest.h"

#include <http_parser.h>

std::string CHttpRequest::GetUrl() const
{
    return (m_tlsContext ? "https://" : "http://") + m_host + ":" + std::to_string(m_port);
}

std::string CHttpRequest::GetFullUrl() const
{
    return GetUrl() + m_path + QueryText();
}

std::string CHttpRequest::QueryText() const
{
    std::string text;
    for (const auto& [name, value] : m_query) {
        // The text is empty only before the first pair, so a=1 and b=2 give "?a=1&b=2".
        text += text.empty() ? "?" : "&";
        text += name + "=" + value;
    }
    return text;
}

std::string CHttpRequest::ToText() const
{
    std::string text = http_method_str(static_cast<http_method>(m_method));
    text += " " + m_path + QueryText();
    text += " HTTP/" + std::to_string(m_majorVersion) + "." + std::to_string(m_minorVersion) + "\r\n";
    text += "Host: " + m_host + "\r\n";
    for (const auto& [name, value] : m_headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "\r\n";
    // No Content-Length is derived from the body; it is sent only if it was added as a header.
    text += m_body;
    return text;
}

std::string CHttpResponse::GetHeader(const std::string& name) const
{
    const auto found = m_headers.find(name);
    return found == m_headers.end() ? std::string() : found->second;
}
