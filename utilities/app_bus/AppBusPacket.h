#pragma once

#include <array>
#include <memory>
#include <string>
#include <typeinfo>

// The message every long-lived component sends to another through the ring queues: a command (verb and
// resource), a kind, a destination and a return route, a success flag with a status text, and up to four
// owned payload objects.
//
// Ownership: the sender allocates the packet and hands it on as a std::unique_ptr (queue, bus node,
// handler); whoever holds it last deletes it. The packet owns its payloads and frees each stored one
// once, First slot first, when it is deleted.
//
// Payload slots are named First to Fourth. Texts that number the slots 1 to 4 and texts that number them
// 0 to 3 both count them in this order: slot 1 (of 1-4) and slot 0 (of 0-3) are both First.
//
// Routes are hop names joined by "|": To holds the hops still to go (empty: the packet is for whoever
// holds it), From the return route.
class CAppBusPacket {
public:
    enum class PayloadIndex : int { First = 0, Second = 1, Third = 2, Fourth = 3 };
    static constexpr int kPayloadCount = 4;
    static constexpr char kHopSeparator = '|';

    using PayloadDeleter = void (*)(void*);
    struct PayloadSlot {
        void* data = nullptr;
        PayloadDeleter deleter = nullptr;
        // The stored type, so that a read with another type gives null instead of a wrong cast.
        const std::type_info* type = nullptr;
    };

    CAppBusPacket() = default;
    virtual ~CAppBusPacket();
    CAppBusPacket(const CAppBusPacket&) = delete;
    CAppBusPacket& operator=(const CAppBusPacket&) = delete;

    // Command and kind.
    void SetVerbResource(const std::string& verb, const std::string& resource);
    // Byte-wise, case-sensitive.
    bool Matches(const std::string& verb, const std::string& resource) const;
    bool IsType(const std::string& type) const;
    const std::string& GetVerb() const { return m_verb; }
    const std::string& GetResource() const { return m_resource; }
    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }

    // Outcome of a reply.
    bool GetSuccess() const { return m_success; }
    void SetSuccess(bool success) { m_success = success; }
    void SetSucceeded() { m_success = true; }
    void SetFailed() { m_success = false; }
    const std::string& GetStatusDescription() const { return m_statusDescription; }
    void SetStatusDescription(const std::string& text) { m_statusDescription = text; }

    // Routes.
    const std::string& GetTo() const { return m_to; }
    void SetTo(const std::string& to) { m_to = to; }
    const std::string& GetFrom() const { return m_from; }
    void SetFrom(const std::string& from) { m_from = from; }
    // First hop of To (all of To when it has one hop, empty when To is empty).
    std::string GetDestination() const;
    // With the empty name: whether the packet is meant for its holder.
    bool IsDestination(const std::string& name) const;
    // Drops the first hop of To.
    void PopDestination();
    // Puts a hop in front of To.
    void PushDestination(const std::string& name);
    // Replaces the first hop of To.
    void SetDestination(const std::string& name);
    // Replaces the first hop of From.
    void SetSource(const std::string& name);
    // Turns the packet back: To = From, From emptied.
    void ReturnToSender();

    // Payloads. Stores the object in the slot, freeing what the slot held first.
    template <class T>
    void SetPayload(PayloadIndex index, std::unique_ptr<T> object);
    // The stored object, still owned by the packet; null when the slot is empty or holds another type.
    template <class T>
    T* GetPayload(PayloadIndex index) const;
    // Takes the object out: the caller owns it and the slot is empty. Null (slot untouched) when the slot
    // is empty or holds another type.
    template <class T>
    std::unique_ptr<T> TakePayload(PayloadIndex index);
    bool HasPayload(PayloadIndex index) const;

private:
    template <class T>
    static void DeletePayload(void* data)
    {
        delete static_cast<T*>(data);
    }
    // Null for an index outside First..Fourth.
    PayloadSlot* Slot(PayloadIndex index);
    const PayloadSlot* Slot(PayloadIndex index) const;
    // Frees the slot's object with its deleter and empties the slot.
    static void FreeSlot(PayloadSlot& slot);

    std::string m_verb = "-";
    std::string m_resource = "-";
    std::string m_type = "-";
    bool m_success = true;
    std::string m_statusDescription;
    std::string m_to;
    std::string m_from;
    std::array<PayloadSlot, kPayloadCount> m_payloads {};
};

template <class T>
void CAppBusPacket::SetPayload(PayloadIndex index, std::unique_ptr<T> object)
{
    PayloadSlot* slot = Slot(index);
    if (!slot)
        return;
    FreeSlot(*slot);
    if (!object)
        return;
    slot->data = object.release();
    slot->deleter = &DeletePayload<T>;
    slot->type = &typeid(T);
}

template <class T>
T* CAppBusPacket::GetPayload(PayloadIndex index) const
{
    const PayloadSlot* slot = Slot(index);
    if (!slot || !slot->data || *slot->type != typeid(T))
        return nullptr;
    return static_cast<T*>(slot->data);
}

template <class T>
std::unique_ptr<T> CAppBusPacket::TakePayload(PayloadIndex index)
{
    T* object = GetPayload<T>(index);
    if (object)
        *Slot(index) = PayloadSlot {};
    return std::unique_ptr<T>(object);
}
