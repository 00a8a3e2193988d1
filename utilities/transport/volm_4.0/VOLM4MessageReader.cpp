#include "utilities/transport/volm_4.0/VOLM4MessageReader.h"

#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr const char* kLogCategory = "VOLM4Transport";
// Enough of a dropped text to see what it was, without a log line the size of a message.
constexpr size_t kMaxLoggedMalformedBytes = 1024;

}  // namespace

void CVOLM4MessageReader::Append(const void* data, size_t size)
{
    // Taken messages leave the text only here, once per piece, not once per message.
    m_text.erase(0, m_consumed);
    m_consumed = 0;
    m_text.append(static_cast<const char*>(data), size);
}

std::unique_ptr<CVOLM4_Message> CVOLM4MessageReader::Next()
{
    while (m_consumed < m_text.size()) {
        const std::string_view rest(m_text.data() + m_consumed, m_text.size() - m_consumed);
        std::unique_ptr<CVOLM4_Message> message = m_parser.Parse(rest);
        if (m_parser.IsMalformed()) {
            const size_t dropped = std::max<size_t>(m_parser.GetPosition(), 1);
            const std::string shown(rest.data(), std::min(dropped, kMaxLoggedMalformedBytes));
            LOG_ERROR(kLogCategory, "Received malformed message: %s", EscapeForLog(shown).c_str());
            m_consumed += dropped;
            continue;
        }
        if (!message || !m_parser.IsComplete())
            return nullptr;
        m_consumed += m_parser.GetPosition();
        return message;
    }
    return nullptr;
}

void CVOLM4MessageReader::Clear()
{
    m_text.clear();
    m_consumed = 0;
}
