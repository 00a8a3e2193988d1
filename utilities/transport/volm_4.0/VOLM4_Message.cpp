#include "utilities/transport/volm_4.0/VOLM4_Message.h"

std::string CVOLM4_Message::GetHeader(const std::string& name) const
{
    auto it = m_headers.find(name);
    return it == m_headers.end() ? std::string() : it->second;
}

void CVOLM4_Message::SetHeader(const std::string& name, std::string value)
{
    // Headers mostly arrive, and are set, in name order: the hint makes that an append.
    m_headers.insert_or_assign(m_headers.end(), name, std::move(value));
}

void CVOLM4_Message::SetHeaderInt(const std::string& name, int32_t number) { SetHeader(name, std::to_string(number)); }
