#pragma once

#include "utilities/MemoryBuffer2.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// One VOLM4 message: a start line of verb and resource, headers, and an optional body whose length the
// "Content-Length" header gives. Header names are case-sensitive and kept in byte order, the order in
// which they are written.
class CVOLM4_Message {
public:
    using HeaderMap = std::map<std::string, std::string>;

    CVOLM4_Message() = default;
    CVOLM4_Message(std::string verb, std::string resource)
        : m_verb(std::move(verb))
        , m_resource(std::move(resource))
    {}
    CVOLM4_Message(const CVOLM4_Message&) = delete;
    CVOLM4_Message& operator=(const CVOLM4_Message&) = delete;

    const std::string& GetVerb() const { return m_verb; }
    void SetVerb(std::string verb) { m_verb = std::move(verb); }
    const std::string& GetResource() const { return m_resource; }
    void SetResource(std::string resource) { m_resource = std::move(resource); }

    // The value, or the empty string when there is no such header.
    std::string GetHeader(const std::string& name) const;
    // Inserts the header or replaces its value.
    void SetHeader(const std::string& name, std::string value);
    void SetHeaderInt(const std::string& name, int32_t number);
    const HeaderMap& GetHeaders() const { return m_headers; }

    // A received message has a body exactly when it had a non-empty "Content-Length"; it may be empty.
    const CMemoryBuffer2* GetBody() const { return m_body.get(); }
    void SetBody(std::unique_ptr<CMemoryBuffer2> body) { m_body = std::move(body); }
    std::unique_ptr<CMemoryBuffer2> TakeBody() { return std::move(m_body); }

private:
    std::string m_verb;
    std::string m_resource;
    HeaderMap m_headers;
    std::unique_ptr<CMemoryBuffer2> m_body;
};
