#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "utilities/app_bus/AppBusPacket.h"
#include "utilities/app_bus/CircularBuffer.h"

using CAppBusQueue = CCircularBuffer<CAppBusPacket>;

// Base of the components that talk on several buses: maps a bus name to its pair of queues and
// dispatches arriving packets by verb and resource to registered handlers.
//
// Ownership: the queues belong to whoever made them (the component container) and are never touched
// when the node goes. Every packet handed to SendPacket or taken by ProcessPackets ends up queued, with a
// handler, or deleted.
//
// Threads: the buses and routes are set up before the worker thread starts and only read afterwards;
// SendPacket and ProcessPackets of a bus run on the component's own thread, so each queue keeps one
// pushing and one taking thread.
class CAppBusNode {
public:
    // A bound handler; it owns the packet from the call on.
    using Route = std::function<void(const std::string& busName, std::unique_ptr<CAppBusPacket> packet)>;

    struct BusEntry {
        std::string name;
        CAppBusQueue* outgoing = nullptr;
        CAppBusQueue* incoming = nullptr;
        // Keyed by verb followed directly by resource ("POST/send/packet").
        std::map<std::string, Route> routes;
    };

    CAppBusNode() = default;
    virtual ~CAppBusNode() = default;
    CAppBusNode(const CAppBusNode&) = delete;
    CAppBusNode& operator=(const CAppBusNode&) = delete;

    // Creates the bus with no queues and no routes; an existing bus of that name is reset the same way.
    void AddBus(const std::string& name);
    BusEntry* FindBus(const std::string& name);
    const BusEntry* FindBus(const std::string& name) const;
    // The wake of the worker that takes from this node's incoming queues: each of them, set before or after,
    // signals it on every push. Before the worker starts.
    void SetWorkerWake(std::shared_ptr<CWorkerWake> wake);
    // These three do nothing for a bus the node does not have.
    void SetInQueue(const std::string& busName, CAppBusQueue* queue);
    void SetOutQueue(const std::string& busName, CAppBusQueue* queue);
    // Replaces a route already registered under the same verb and resource.
    void AddRoute(const std::string& busName, const std::string& verb, const std::string& resource, Route route);
    // The same for a member operation of `target`.
    template <class Owner>
    void AddRoute(const std::string& busName, const std::string& verb, const std::string& resource, Owner* target,
                  void (Owner::*handler)(const std::string&, std::unique_ptr<CAppBusPacket>));

    // Queues the packet on the bus's outgoing queue. False when it could not be queued (unknown bus, no
    // outgoing queue, queue full): the packet is logged and deleted.
    bool SendPacket(const std::string& busName, std::unique_ptr<CAppBusPacket> packet);
    // Hands every packet waiting on the bus's incoming queue to the route of its verb and resource;
    // a packet with no route is logged and deleted.
    void ProcessPackets(const std::string& busName);

    static std::string RouteKey(const std::string& verb, const std::string& resource) { return verb + resource; }

private:
    std::map<std::string, BusEntry> m_buses;
    std::shared_ptr<CWorkerWake> m_workerWake;
};

template <class Owner>
void CAppBusNode::AddRoute(const std::string& busName, const std::string& verb, const std::string& resource,
                           Owner* target, void (Owner::*handler)(const std::string&, std::unique_ptr<CAppBusPacket>)) {
    AddRoute(busName, verb, resource,
             [target, handler](const std::string& bus, std::unique_ptr<CAppBusPacket> packet) {
                 (target->*handler)(bus, std::move(packet));
             });
}
