#pragma once

#include "data/volm4/VOLM4_Ticket.h"
#include "stall/device/channels/ChannelRoutes.h"
#include "stall/modules/BaseModule.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CCustomerServiceMessage;
class CPaymentDriver;

// The base of the modules that take card payments: their store channel and the payment service.
class CPaymentModule : public CBaseModule {
public:
    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);
    void SetPaymentServiceQueues(CAppBusQueue* toPaymentService, CAppBusQueue* fromPaymentService);
    // A card sale's packets from the store channel and the payment service wake the module manager, in its run
    // mode too, so that they are passed on at once.
    void SetManagerWake(const std::shared_ptr<CWorkerWake>& wake) override;

    bool PostToChannel(std::unique_ptr<CAppBusPacket> packet);
    bool PostToPaymentService(std::unique_ptr<CAppBusPacket> packet);

    int64_t GetStallDownTimeoutSeconds() const { return m_stallDownTimer.GetTimeout(); }

    // The ticket being paid, as the payment driver asks for it. GetTicket hands out a copy the caller owns
    // (null when there is none); the sequence changes whenever the ticket does; subticket "0" is the whole
    // ticket.
    virtual std::unique_ptr<CVOLM4_Ticket> GetTicket() = 0;
    virtual int32_t GetTicketSequence() = 0;
    virtual std::string GetSubticketId() = 0;
    virtual bool HasOpenTicket() = 0;
    virtual bool AllowsSubticketPayment() = 0;
    virtual bool IsTicketReadyForPayment() = 0;
    virtual void LockTicket() {}
    virtual void UnlockTicket() {}

protected:
    // `channel`: the store channel's name in the route table ("retail", "carhop").
    CPaymentModule(const char* category, const char* channel)
        : CBaseModule(category)
        , m_channel(channel)
    {}

    // The payload slot that this module's channel route of the packet uses for `kind`, as the one route
    // table shared with the channel says; none when the route has no such slot.
    std::optional<CAppBusPacket::PayloadIndex> RouteSlot(RouteDirection direction, const CAppBusPacket& packet,
                                                         SlotKind kind) const;

    // The record of that kind in a packet from the store, still owned by the packet; null when there is none.
    template <SlotKind Kind>
    SlotTypeOf<Kind>* StoreRecord(const CAppBusPacket& packet) const
    {
        const auto slot = RouteSlot(RouteDirection::ToComponent, packet, Kind);
        return slot ? packet.GetPayload<SlotTypeOf<Kind>>(*slot) : nullptr;
    }

    template <SlotKind Kind>
    std::unique_ptr<SlotTypeOf<Kind>> TakeStoreRecord(CAppBusPacket& packet) const
    {
        const auto slot = RouteSlot(RouteDirection::ToComponent, packet, Kind);
        return slot ? packet.TakePayload<SlotTypeOf<Kind>>(*slot) : nullptr;
    }

    template <SlotKind Kind>
    bool StoreFlag(const CAppBusPacket& packet) const
    {
        const SlotTypeOf<Kind>* flag = StoreRecord<Kind>(packet);
        return flag && *flag;
    }

    // Puts the record into the slot that the packet's route towards the store gives it.
    template <SlotKind Kind>
    void SetStoreRecord(CAppBusPacket& packet, std::unique_ptr<SlotTypeOf<Kind>> record) const
    {
        if (const auto slot = RouteSlot(RouteDirection::ToStore, packet, Kind)) {
            packet.SetPayload(*slot, std::move(record));
        }
    }

    // Answers the store's payment or tip proposal in `message`: handed to `driver` for `ticket`, or refused with
    // its reason. The log lines name `sourceFile`, the module's own.
    void AnswerProposal(CCustomerServiceMessage& message, bool tip, CPaymentDriver& driver, const CVOLM4_Ticket* ticket,
                        const char* sourceFile);
    void SendCustomerMessage(std::unique_ptr<CCustomerServiceMessage> message);

    // Part of "/reload/config": the stall-down time-out read again and its timer restarted.
    void ReloadStallDownTimeout();

    CAppBusQueue* m_fromChannel = nullptr;
    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromPaymentService = nullptr;
    CAppBusQueue* m_toPaymentService = nullptr;
    // The module manager's; null until it is handed over.
    std::shared_ptr<CWorkerWake> m_managerWake;
    // Time since the store link was lost or since boot.
    CTimer m_stallDownTimer;

private:
    const char* m_channel;
};
