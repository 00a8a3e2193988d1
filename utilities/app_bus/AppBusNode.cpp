/*
 * Connects a component to its named buses. Outgoing packets pass through SendPacket into the bus's
 * outgoing queue; ProcessPackets drains the incoming queue into the registered handlers. AddBus
 * has to come before the queues and routes of that bus, since setting them on an unknown name has
 * no effect.
 */
#include "utilities/app_bus/AppBusNode.h"

#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kLogCategory = "APP BUS";

}  // namespace

void CAppBusNode::AddBus(const std::string& name)
{
    // The index operator creates a missing entry; the assignment then drops the queue pointers and
    // routes of an existing one, without deleting the queues.
    BusEntry& entry = m_buses[name];
    entry = BusEntry {};
    entry.name = name;
}

CAppBusNode::BusEntry* CAppBusNode::FindBus(const std::string& name)
{
    auto it = m_buses.find(name);
    return it == m_buses.end() ? nullptr : &it->second;
}

const CAppBusNode::BusEntry* CAppBusNode::FindBus(const std::string& name) const
{
    auto it = m_buses.find(name);
    return it == m_buses.end() ? nullptr : &it->second;
}

void CAppBusNode::SetWorkerWake(std::shared_ptr<CWorkerWake> wake)
{
    m_workerWake = std::move(wake);
    // Reaches the queues attached so far; SetInQueue passes the wake to those attached later, so
    // either order works.
    for (auto& [name, entry] : m_buses) {
        if (entry.incoming)
            entry.incoming->SetTakerWake(m_workerWake);
    }
}

void CAppBusNode::SetInQueue(const std::string& busName, CAppBusQueue* queue)
{
    BusEntry* entry = FindBus(busName);
    if (!entry)
        return;
    entry->incoming = queue;
    if (queue && m_workerWake)
        queue->SetTakerWake(m_workerWake);
}

void CAppBusNode::SetOutQueue(const std::string& busName, CAppBusQueue* queue)
{
    if (BusEntry* entry = FindBus(busName))
        entry->outgoing = queue;
}

void CAppBusNode::AddRoute(const std::string& busName, const std::string& verb, const std::string& resource,
                           Route route)
{
    if (BusEntry* entry = FindBus(busName))
        entry->routes[RouteKey(verb, resource)] = std::move(route);
}

bool CAppBusNode::SendPacket(const std::string& busName, std::unique_ptr<CAppBusPacket> packet)
{
    if (!packet)
        return false;
    BusEntry* entry = FindBus(busName);
    const char* failure = nullptr;
    if (!entry)
        failure = "unknown bus";
    else if (!entry->outgoing)
        failure = "bus has no outgoing queue";
    else if (!entry->outgoing->Push(packet))
        failure = "outgoing queue full";
    // Push has emptied the pointer on success, so the log below may only run after a failure, when
    // the packet is still held here.
    if (!failure)
        return true;
    LOG_ERROR(kLogCategory, "Packet %s %s to \"%s\" on bus %s deleted: %s", packet->GetVerb().c_str(),
              packet->GetResource().c_str(), packet->GetTo().c_str(), busName.c_str(), failure);
    return false;
}

void CAppBusNode::ProcessPackets(const std::string& busName)
{
    BusEntry* entry = FindBus(busName);
    if (!entry || !entry->incoming)
        return;
    // Runs until the queue is empty, so packets pushed while a handler runs are taken in the same
    // call.
    while (std::unique_ptr<CAppBusPacket> packet = entry->incoming->Pop()) {
        // Verb "POST" and resource "/send/packet" look up "POST/send/packet"; the match is exact,
        // with no prefixes or wildcards.
        auto route = entry->routes.find(RouteKey(packet->GetVerb(), packet->GetResource()));
        // A packet no route takes is simply dropped: buses carry packets some nodes do not care for.
        if (route == entry->routes.end() || !route->second)
            continue;
        // The handler now owns the packet, so nothing here may use it after the call.
        route->second(entry->name, std::move(packet));
    }
}
