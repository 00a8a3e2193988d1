#pragma once

#include "utilities/transport/volm_4.0/VOLM4MessageParser.h"

#include <cstddef>
#include <memory>
#include <string>

// Cuts a stream of received text into messages, whatever the pieces it arrives in. Text that can never
// form a message is logged and dropped, and reading goes on right after it.
class CVOLM4MessageReader {
public:
    void Append(const void* data, size_t size);
    // The next complete message, or null while the text left is not yet a whole message (it waits for more).
    std::unique_ptr<CVOLM4_Message> Next();
    // Bytes received and not yet taken as messages.
    size_t GetPendingBytes() const { return m_text.size() - m_consumed; }
    void Clear();

private:
    CVOLM4MessageParser m_parser;
    std::string m_text;
    size_t m_consumed = 0;
};
