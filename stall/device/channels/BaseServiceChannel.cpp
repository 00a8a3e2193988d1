/*
 * Carries packets between the store link and one component through queues that the device's thread
 * empties step by step. PushInbound queues what the store sent; Tick unwraps it for the derived
 * class, which answers through PostToComponent or SendData, and PopOutbound gives up what SendData
 * queued. Packets set aside with Keep wait in a queue of their own, which Tick leaves alone until
 * TakeKept asks for them.
 */
#include "stall/device/channels/BaseServiceChannel.h"

#include "stall/BusPost.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "STALL DEVICE";

}  // namespace

CBaseServiceChannel::CBaseServiceChannel(std::string name)
    : m_name(std::move(name))
{}

CBaseServiceChannel::~CBaseServiceChannel() = default;

void CBaseServiceChannel::SetQueues(CAppBusQueue* toComponent, CAppBusQueue* fromComponent)
{
    m_toComponent = toComponent;
    m_fromComponent = fromComponent;
}

void CBaseServiceChannel::Tick()
{
    DrainServicePackets();
    DrainAppBusPackets();
    OnTick();
}

void CBaseServiceChannel::PushInbound(std::unique_ptr<CVOLM4_ServicePacket> packet)
{
    if (!m_fromStore.Push(packet)) {
        LOG_WARNING(kCategory, "Channel %s is full; store packet dropped", m_name.c_str());
    }
}

std::unique_ptr<CVOLM4_ServicePacket> CBaseServiceChannel::PopOutbound(Delivery* delivery)
{
    std::unique_ptr<CVOLM4_ServicePacket> packet = m_toStore.Pop();
    if (!packet) {
        return nullptr;
    }
    if (delivery) {
        *delivery = m_toStoreDelivery.front();
    }
    // Popped with its packet even when the caller passed no `delivery`; otherwise every later
    // packet would be reported with its predecessor's value.
    m_toStoreDelivery.pop_front();
    return packet;
}

bool CBaseServiceChannel::Keep(std::unique_ptr<CVOLM4_ServicePacket> packet)
{
    // Added first, trimmed after: with 100 kept, the 101st goes in and the oldest goes out, so
    // false means an older packet was lost, not that this one was refused.
    m_kept.push_back(std::move(packet));
    if (m_kept.size() <= kKeptLimit) {
        return true;
    }
    m_kept.pop_front();
    LOG_WARNING(kCategory, "Channel %s keeps %zu packets for the store at most; the oldest was dropped", m_name.c_str(),
                kKeptLimit);
    return false;
}

std::unique_ptr<CVOLM4_ServicePacket> CBaseServiceChannel::TakeKept()
{
    if (m_kept.empty()) {
        return nullptr;
    }
    std::unique_ptr<CVOLM4_ServicePacket> packet = std::move(m_kept.front());
    m_kept.pop_front();
    return packet;
}

void CBaseServiceChannel::LinkLost()
{
    // Each pass takes at least one packet, also one without a payload.
    while (m_fromStore.HasItems()) {
        DrainServicePackets();
    }
    OnLinkLost();
}

// With three packets queued and the second lacking a payload, one call processes the first,
// discards the second and leaves the third; LinkLost's loop then needs a second pass. An override
// has to call this version, as m_fromStore is private, or that loop would not end.
void CBaseServiceChannel::DrainServicePackets()
{
    while (std::unique_ptr<CVOLM4_ServicePacket> packet = m_fromStore.Pop()) {
        std::unique_ptr<CMemoryBuffer2> payload = packet->TakePayload();
        packet.reset();
        // The packets behind one without a payload wait for the next tick.
        if (!payload) {
            return;
        }
        ProcessServicePacket(std::move(payload));
    }
}

void CBaseServiceChannel::DrainAppBusPackets()
{
    // Null until SetQueues has supplied a queue; the store side of Tick works without it.
    if (!m_fromComponent) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_fromComponent->Pop()) {
        ProcessAppBusPacket(std::move(packet));
    }
}

void CBaseServiceChannel::SendData(std::unique_ptr<CMemoryBuffer2> payload, Delivery delivery)
{
    auto packet = std::make_unique<CVOLM4_ServicePacket>("DATA", "", m_name);
    packet->SetPayload(std::move(payload));
    if (!m_toStore.Push(packet)) {
        LOG_WARNING(kCategory, "Channel %s is full; packet for the store dropped", m_name.c_str());
        return;
    }
    // Recorded only once the ring has taken the packet, so a dropped one leaves no stray entry to
    // shift the pairing.
    m_toStoreDelivery.push_back(delivery);
}

bool CBaseServiceChannel::PostToComponent(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toComponent, std::move(packet), kCategory);
}
