/*
 * Links a payment module with the store channel and the payment service, and answers the store's
 * payment and tip proposals. Outgoing packets are posted to the queue of their receiver, while
 * both incoming queues are tied to the module manager's wake. The payload slot of a store record
 * is looked up in the shared route table, so the record helpers depend on a packet's verb and
 * resource. A proposal is either handed to the payment driver or refused, and the verdict is
 * written into the store's own message.
 */
#include "stall/modules/PaymentModule.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/MoneyText.h"
#include "stall/BusPost.h"
#include "stall/modules/PaymentDriver.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/WorkerWake.h"
#include "utilities/configuration/Configuration.h"

#include <optional>
#include <string_view>

namespace {

void WakeOnPush(CAppBusQueue* queue, const std::shared_ptr<CWorkerWake>& wake)
{
    // Queues and wake may be set in either order: the call that comes first does nothing, and the
    // later one ties them.
    if (queue && wake) {
        queue->SetTakerWake(wake);
    }
}

}  // namespace

void CPaymentModule::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
    WakeOnPush(m_fromChannel, m_managerWake);
}

void CPaymentModule::SetPaymentServiceQueues(CAppBusQueue* toPaymentService, CAppBusQueue* fromPaymentService)
{
    m_toPaymentService = toPaymentService;
    m_fromPaymentService = fromPaymentService;
    WakeOnPush(m_fromPaymentService, m_managerWake);
}

void CPaymentModule::SetManagerWake(const std::shared_ptr<CWorkerWake>& wake)
{
    m_managerWake = wake;
    WakeOnPush(m_fromChannel, m_managerWake);
    WakeOnPush(m_fromPaymentService, m_managerWake);
}

bool CPaymentModule::PostToChannel(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toChannel, std::move(packet), Category());
}

bool CPaymentModule::PostToPaymentService(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toPaymentService, std::move(packet), Category());
}

void CPaymentModule::ReloadStallDownTimeout()
{
    // Without a configuration the former time-out stays, but the count starts over either way.
    if (g_pConfiguration) {
        m_stallDownTimer.SetTimeout(g_pConfiguration->GetInt("App", "StallDownTimeoutSeconds"));
    }
    m_stallDownTimer.Restart();
}

// A matching route that lacks `kind` does not end the search; later rows are still tried. With no
// slot found, StoreRecord gives null and SetStoreRecord destroys the record instead of attaching
// it.
std::optional<CAppBusPacket::PayloadIndex> CPaymentModule::RouteSlot(RouteDirection direction,
                                                                     const CAppBusPacket& packet, SlotKind kind) const
{
    for (const ChannelRoute& route : channel_routes::kRoutes) {
        if (std::string_view(route.channel) != m_channel || route.direction != direction ||
            packet.GetVerb() != route.busVerb || packet.GetResource() != route.resource) {
            continue;
        }
        for (int index = 0; index < CAppBusPacket::kPayloadCount; ++index) {
            if (route.slots[index] == kind) {
                return static_cast<CAppBusPacket::PayloadIndex>(index);
            }
        }
    }
    return std::nullopt;
}

void CPaymentModule::AnswerProposal(CCustomerServiceMessage& message, bool tip, CPaymentDriver& driver,
                                    const CVOLM4_Ticket* ticket, const char* sourceFile)
{
    const char* what = tip ? "Propose tip request" : "Propose payment request";
    const char* failure = nullptr;
    std::optional<int> tipCents;
    // The first failure found is the one answered. The order also guards the reads: `ticket` is
    // known to be non-null before its key is taken, and `*tipCents` is reached only after
    // ReadCents gave a value. A tip of 0 cents is refused, 1 cent passes.
    if (driver.IsPaymentInProgress()) {
        failure = "Payment is already being processed";
    } else if (!ticket) {
        failure = "No active ticket in stall";
    } else if (!IsTicketReadyForPayment()) {
        // A proposal is paid through a claim of the ticket, which only a ticket ready for payment allows.
        failure = "Ticket is not ready for payment";
    } else if (tip && !(tipCents = ReadCents(message.GetTipAmount()))) {
        // Taken as nothing, the proposal would be answered successful and pay no tip.
        failure = "Tip amount cannot be read";
    } else if (tip && *tipCents <= 0) {
        // The processor refuses to charge it; accepted, the tip would be begun again on every step.
        failure = "Tip amount must be more than zero";
    }
    if (failure) {
        message.SetSuccess(false);
        message.SetErrMsg(failure);
        // The code is 0 for every refusal here; only the text tells them apart.
        message.SetErrCode(0);
        if (g_pLogManager) {
            g_pLogManager->Info(Category(), sourceFile, __LINE__, "%s failed: %s", what, failure);
        }
        return;
    }
    const std::string key = ticket->GetSelectedSubticketID();
    if (tip) {
        driver.AddTipProposal(key, message.GetGiftcardNumber(), *tipCents);
    } else {
        driver.AddPaymentProposal(key, message.GetGiftcardNumber());
    }
    message.SetSuccess(true);
    if (g_pLogManager) {
        g_pLogManager->Info(Category(), sourceFile, __LINE__, "%s successful", what);
    }
}

void CPaymentModule::SendCustomerMessage(std::unique_ptr<CCustomerServiceMessage> message)
{
    auto packet = MakePacket("SEND", "/customer", "DATA");
    packet->SetTo("Store");
    packet->SetFrom("CustomerMgmt");
    // The slot depends on the verb and resource, so the packet must be built with them before the
    // record goes in.
    SetStoreRecord<SlotKind::Customer>(*packet, std::move(message));
    PostToChannel(std::move(packet));
}
