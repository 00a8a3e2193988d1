#pragma once

#include "utilities/MemoryBuffer2.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/transport/volm_4.0/VOLM4_ServicePacket.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

// The adapter between the store link and one component: payloads of service packets from the store become
// bus packets for the component, and the component's packets become service packets for the store. Every
// operation runs on the stall device's thread; the component's thread is the other side of the two bus queues.
class CBaseServiceChannel {
public:
    // Whether a packet for the store is worth keeping while the link is down, to be sent once it is up again.
    enum class Delivery { OnlineOnly, KeepUntilOnline };
    // Packets kept per channel while the link is down; beyond it the oldest is dropped.
    static constexpr size_t kKeptLimit = 100;

    explicit CBaseServiceChannel(std::string name);
    virtual ~CBaseServiceChannel();
    CBaseServiceChannel(const CBaseServiceChannel&) = delete;
    CBaseServiceChannel& operator=(const CBaseServiceChannel&) = delete;

    virtual void OnStart() {}
    virtual void OnStop() {}

    const std::string& GetName() const { return m_name; }
    void SetQueues(CAppBusQueue* toComponent, CAppBusQueue* fromComponent);
    // What arrived from the store, then what the component queued, then OnTick.
    void Tick();

    // A service packet routed to this channel.
    void PushInbound(std::unique_ptr<CVOLM4_ServicePacket> packet);
    // The oldest packet for the store, or null; `delivery` says whether it may wait for the link.
    std::unique_ptr<CVOLM4_ServicePacket> PopOutbound(Delivery* delivery = nullptr);

    // While the link is down: keeps a packet for later, dropping the oldest kept one beyond the limit (false then).
    bool Keep(std::unique_ptr<CVOLM4_ServicePacket> packet);
    // The oldest kept packet, or null.
    std::unique_ptr<CVOLM4_ServicePacket> TakeKept();

    // The store link is gone: what it brought is handed on first, then OnLinkLost.
    void LinkLost();

protected:
    virtual void OnTick() {}
    virtual void OnLinkLost() {}
    // The payload belongs to the channel.
    virtual void ProcessServicePacket(std::unique_ptr<CMemoryBuffer2> payload) = 0;
    // The packet belongs to the channel.
    virtual void ProcessAppBusPacket(std::unique_ptr<CAppBusPacket> packet) = 0;
    virtual void DrainServicePackets();
    virtual void DrainAppBusPackets();

    // A DATA service packet named for this channel, with `For` empty, for the store.
    void SendData(std::unique_ptr<CMemoryBuffer2> payload, Delivery delivery = Delivery::OnlineOnly);
    // False (packet logged and deleted) when the component's queue is missing or full.
    bool PostToComponent(std::unique_ptr<CAppBusPacket> packet);

private:
    std::string m_name;
    CCircularBuffer<CVOLM4_ServicePacket> m_toStore;
    // Beside each packet of m_toStore, in the same order: filled and emptied on the device's thread only.
    std::deque<Delivery> m_toStoreDelivery;
    CCircularBuffer<CVOLM4_ServicePacket> m_fromStore;
    std::deque<std::unique_ptr<CVOLM4_ServicePacket>> m_kept;
    CAppBusQueue* m_toComponent = nullptr;
    CAppBusQueue* m_fromComponent = nullptr;
};
