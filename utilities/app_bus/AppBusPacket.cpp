/*
 * Edits the packet's hop routes as plain strings and manages its type-erased payload slots. The
 * route methods work on the text before the first separator, so forwarding and replying need no
 * parsed list. Slot access goes through one range check, and FreeSlot does the deleting for both
 * the destructor and SetPayload.
 */
#include "utilities/app_bus/AppBusPacket.h"

namespace {

// The route with its first hop replaced by `hop`; the hops after the first are kept.
std::string ReplaceFirstHop(const std::string& route, const std::string& hop)
{
    // With hop "x", "a|b|c" becomes "x|b|c", while "a" and an empty route both become "x".
    const size_t separator = route.find(CAppBusPacket::kHopSeparator);
    if (separator == std::string::npos)
        return hop;
    return hop + route.substr(separator);
}

}  // namespace

CAppBusPacket::~CAppBusPacket()
{
    for (PayloadSlot& slot : m_payloads)
        FreeSlot(slot);
}

void CAppBusPacket::SetVerbResource(const std::string& verb, const std::string& resource)
{
    m_verb = verb;
    m_resource = resource;
}

bool CAppBusPacket::Matches(const std::string& verb, const std::string& resource) const
{
    return m_verb == verb && m_resource == resource;
}

bool CAppBusPacket::IsType(const std::string& type) const { return m_type == type; }

// Without a separator find gives npos, and substr then returns the whole route.
std::string CAppBusPacket::GetDestination() const { return m_to.substr(0, m_to.find(kHopSeparator)); }

bool CAppBusPacket::IsDestination(const std::string& name) const { return GetDestination() == name; }

void CAppBusPacket::PopDestination()
{
    // "a|b" becomes "b", and a last hop "b" becomes empty.
    const size_t separator = m_to.find(kHopSeparator);
    if (separator == std::string::npos)
        m_to.clear();
    else
        m_to.erase(0, separator + 1);
}

void CAppBusPacket::PushDestination(const std::string& name)
{
    // An empty To takes the name alone, as a trailing separator would leave an empty hop behind
    // it.
    m_to = m_to.empty() ? name : name + kHopSeparator + m_to;
}

void CAppBusPacket::SetDestination(const std::string& name) { m_to = ReplaceFirstHop(m_to, name); }

void CAppBusPacket::SetSource(const std::string& name) { m_from = ReplaceFirstHop(m_from, name); }

void CAppBusPacket::ReturnToSender()
{
    m_to = std::move(m_from);
    // A moved-from string has no specified content, so it is emptied explicitly.
    m_from.clear();
}

bool CAppBusPacket::HasPayload(PayloadIndex index) const
{
    const PayloadSlot* slot = Slot(index);
    return slot && slot->data;
}

CAppBusPacket::PayloadSlot* CAppBusPacket::Slot(PayloadIndex index)
{
    const int i = static_cast<int>(index);
    return i >= 0 && i < kPayloadCount ? &m_payloads[static_cast<size_t>(i)] : nullptr;
}

const CAppBusPacket::PayloadSlot* CAppBusPacket::Slot(PayloadIndex index) const
{
    const int i = static_cast<int>(index);
    return i >= 0 && i < kPayloadCount ? &m_payloads[static_cast<size_t>(i)] : nullptr;
}

void CAppBusPacket::FreeSlot(PayloadSlot& slot)
{
    // The slot is emptied before the deleter runs, so a second call on it finds nothing to free.
    const PayloadSlot old = slot;
    slot = PayloadSlot {};
    if (old.data && old.deleter)
        old.deleter(old.data);
}
