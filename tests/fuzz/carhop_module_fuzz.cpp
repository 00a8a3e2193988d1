// The carhop assist module fed random store messages (through the carhop channel, as the stall device hands
// them on) and random UI commands, interleaved with its steps, link changes and the payment driver's answers.
// It may refuse anything, but must never crash or trip a sanitizer. Each input is a bounded run of actions on
// one module that lives for the whole fuzzing session.

#include "data/volm4/CustomerServiceMessage.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/device/channels/CarhopChannel.h"
#include "stall/modules/carhop_assist/CarhopAssistModule.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"
#include "utilities/transport/volm_4.0/VOLM4_ServicePacket.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kMaxActions = 64;
// Pictures are asked of a closed loopback port: the fuzzer never reaches the network.
constexpr const char* kPictureUrl = "http://127.0.0.1:9/p.png";
const char* const kUIResources[] = { "/login/credentials", "/select/ticket", "/confirm/ticket", "/select/subticket",
                                     "/subticket/back",    "/payment/back",  "/activity" };
const char* const kUIRoutes[] = { "CarhopAssistModule", "CarhopAssistModule|PaymentDriver", "" };
using Slot = CAppBusPacket::PayloadIndex;

struct Harness {
    Harness()
    {
        RegisterConfigDefaults();
        // Login and ticket answers run late at once; inactivity never hands the stall back to retail.
        g_pConfiguration->SetInt("Experience", "LoginTimeoutSeconds", 0, "Fuzz");
        g_pConfiguration->SetInt("Experience", "CarhopRetrieveTicketTimeoutSeconds", 0, "Fuzz");
        g_pConfiguration->SetInt("Experience", "CarhopAssistIdleTimerSeconds", 1000000, "Fuzz");
        g_pConfiguration->SetInt("App", "StallDownTimeoutSeconds", 0, "Fuzz");
        channel = CreateCarhopChannel();
        channel->SetQueues(&channelToModule, &moduleToChannel);
        module.SetUIQueue(&toUI);
        module.SetChannelQueues(&moduleToChannel, &toModule);
        module.SetPaymentServiceQueues(&toPayment, &fromPayment);
        module.StartModule();
        module.RequestBoot();
        while (!module.IsRunning()) {
            module.Tick();
        }
        module.SetStallOnline();
        module.Activate();
    }

    // The channel's packets reach the module with any picture URL pointed at loopback.
    void PassOnChannelPackets()
    {
        for (auto& packet : channelToModule.PopAll()) {
            if (auto* message = packet->GetPayload<CCustomerServiceMessage>(Slot::First)) {
                if (CCustomerInfo* customer = message->GetCustomerInfo()) {
                    if (!customer->GetProfilePictureUrl().empty()) {
                        customer->SetProfilePictureUrl(kPictureUrl);
                    }
                }
            }
            (void)toModule.Push(packet);
        }
    }

    void StoreMessage(const std::string& text)
    {
        auto packet = std::make_unique<CVOLM4_ServicePacket>("DATA", "", channel->GetName());
        packet->SetPayload(MakeEnvelopePayload(text));
        channel->PushInbound(std::move(packet));
        channel->Tick();
        PassOnChannelPackets();
    }

    void UICommand(FuzzedDataProvider& input)
    {
        auto packet = MakePacket(input.ConsumeBool() ? "POST" : input.ConsumeRandomLengthString(8),
                                 input.PickValueInArray(kUIResources));
        packet->SetTo(input.PickValueInArray(kUIRoutes));
        if (input.ConsumeBool()) {
            packet->SetPayload(Slot::First, std::make_unique<std::string>(input.ConsumeRandomLengthString(16)));
        } else if (input.ConsumeBool()) {
            packet->SetPayload(Slot::First, std::make_unique<int32_t>(input.ConsumeIntegral<int32_t>()));
        }
        module.HandlePacket(std::move(packet));
    }

    void DriverAnswer(FuzzedDataProvider& input)
    {
        const auto question = static_cast<CPaymentDriver::Question>(input.ConsumeIntegralInRange<int>(0, 3));
        const int answer = input.ConsumeIntegralInRange<int>(0, 2);
        module.GetPaymentDriver().ScriptAnswer(question, answer == 2 ? std::nullopt : std::optional<bool>(answer));
    }

    void Discard()
    {
        toUI.Clear();
        moduleToChannel.Clear();
        toPayment.Clear();
        channel->Tick();
        channelToModule.Clear();
    }

    CAppBusQueue toUI, channelToModule, moduleToChannel, toModule, toPayment, fromPayment;
    std::unique_ptr<CBaseServiceChannel> channel;
    CCarhopAssistModule module;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness* harness = new Harness();
    FuzzedDataProvider input(data, size);
    for (int action = 0; action < kMaxActions && input.remaining_bytes() > 0; ++action) {
        switch (input.ConsumeIntegralInRange<int>(0, 6)) {
        case 0:
            harness->StoreMessage(input.ConsumeRandomLengthString(4096));
            break;
        case 1:
            harness->UICommand(input);
            break;
        case 2:
            harness->DriverAnswer(input);
            break;
        case 3:
            if (input.ConsumeBool()) {
                harness->module.SetStallOnline();
            } else {
                harness->module.SetStallLocal();
            }
            break;
        case 4:
            if (harness->module.IsActive()) {
                harness->module.Deactivate();
            } else {
                harness->module.Activate();
            }
            break;
        case 5: {
            auto packet = MakePacket("POST", input.ConsumeBool() ? "/payment/processor/online" : "/payment/x");
            (void)harness->fromPayment.Push(packet);
            break;
        }
        default:
            harness->module.Tick();
            break;
        }
    }
    harness->module.Tick();
    harness->Discard();
    return 0;
}
