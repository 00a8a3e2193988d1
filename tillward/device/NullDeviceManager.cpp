/*
 * Stands in for a card terminal by answering the manager's requests on the bus they came from. The
 * worker empties the incoming queue at each step, and Handle sorts a packet by verb and resource
 * into an answer, silence or a logged error. Nothing is remembered between requests, so an answer
 * depends on its own packet alone. Init must add the bus before the queues are set.
 */
#include "tillward/device/NullDeviceManager.h"

#include "data/volm4/PaymentInfo.h"
#include "tillward/device/CardNumberMask.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "QEVDeviceManager";
using Slot = CAppBusPacket::PayloadIndex;

// Requests that need no answer from a terminal that is not there.
constexpr const char* kSilentResources[] = {
    "/status", "/payment/begin", "/void/begin", "/cardread/begin", "/payment/end", "/void/end", "/cardread/end",
};

bool IsSilent(const std::string& resource)
{
    for (const char* silent : kSilentResources) {
        if (resource == silent) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<CAppBusPacket> NewPost(const char* resource)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    return packet;
}

}  // namespace

CNullDeviceManager::CNullDeviceManager()
{
    m_worker.SetName("DeviceManager");
}

CNullDeviceManager::~CNullDeviceManager() = default;

void CNullDeviceManager::Init()
{
    AddBus(kBusName);
}

void CNullDeviceManager::SetInQueue(CAppBusQueue* queue)
{
    CAppBusNode::SetInQueue(kBusName, queue);
}

void CNullDeviceManager::SetOutQueue(CAppBusQueue* queue)
{
    CAppBusNode::SetOutQueue(kBusName, queue);
}

bool CNullDeviceManager::StartThread()
{
    // The worker calls back through this, so the object must outlive it: after WaitForStop returns
    // false it may not be destroyed.
    return m_worker.Start(kPeriodMs, [this] { Step(); });
}

void CNullDeviceManager::Stop()
{
    m_worker.GetStopEvent().Set(1);
}

bool CNullDeviceManager::WaitForStop()
{
    return m_worker.Stop();
}

void CNullDeviceManager::Step()
{
    BusEntry* bus = FindBus(kBusName);
    if (!bus || !bus->incoming) {
        return;
    }
    // Runs until the queue is empty, so requests that piled up within one period are all answered
    // in this step, in the order they are popped.
    while (std::unique_ptr<CAppBusPacket> packet = bus->incoming->Pop()) {
        Handle(std::move(packet));
    }
}

void CNullDeviceManager::Handle(std::unique_ptr<CAppBusPacket> packet)
{
    // May refer into the packet, so it must not be read once the echo branch has moved the packet
    // away.
    const std::string& resource = packet->GetResource();
    if (packet->GetVerb() != "POST") {
        LOG_ERROR(kCategory, "Unexpected packet \"%s\", \"%s\"", packet->GetVerb().c_str(), resource.c_str());
    } else if (resource == "/boot") {
        AnswerBoot();
    } else if (resource == "/echo") {
        AnswerEcho(std::move(packet));
    } else if (resource == "/payment/runauto" || resource == "/payment/runmanual" || resource == "/void/run") {
        ResolveAsTimedOut(*packet);
    } else if (IsSilent(resource)) {
        LOG_TRACE(kCategory, "No card terminal: \"%s\" needs no answer", resource.c_str());
    } else {
        LOG_ERROR(kCategory, "Unexpected packet \"%s\", \"%s\"", packet->GetVerb().c_str(), resource.c_str());
    }
}

void CNullDeviceManager::AnswerBoot()
{
    LOG_WARNING(kCategory, "*** No card terminal: sales and voids resolve as host time-outs");
    LOG_INFO(kCategory, "*** Boot Complete.");
    // Carries no record, just the type and the success flag. The manager quits the program for a
    // terminal that cannot be booted, so a stall without one must still report success.
    auto answer = NewPost("/boot");
    answer->SetType("RESP");
    answer->SetSucceeded();
    SendPacket(kBusName, std::move(answer));
}

void CNullDeviceManager::AnswerEcho(std::unique_ptr<CAppBusPacket> packet)
{
    LOG_TRACE(kCategory, "Echo");
    if (CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First)) {
        record->SetType("RESP");
        Json::Value info = record->GetProcessorInfo();
        info["CheckerSignOn"] = false;
        // info is a copy, so the change counts only once it is set back; copying the whole object
        // first keeps its other members. A packet without a record skips this and goes back as it
        // came.
        record->SetProcessorInfo(info);
    }
    SendPacket(kBusName, std::move(packet));
}

void CNullDeviceManager::ResolveAsTimedOut(const CAppBusPacket& request)
{
    const CPaymentInfo* run = request.GetPayload<CPaymentInfo>(Slot::First);
    // The request is const and keeps its record, so the result is built on a clone that still
    // carries the sale's or void's other fields. A run without a record is answered with a blank
    // one.
    auto result = run ? run->Clone() : std::make_unique<CPaymentInfo>();
    const bool isVoid = request.GetResource() == "/void/run";
    if (isVoid) {
        LOG_ERROR(kCategory, "(VoidWaitForResolution) Transaction timeout.");
        result->SetAmountVoided("0");
    } else {
        LOG_ERROR(kCategory, "(PaymentWaitForResolution) Transaction timeout.");
        result->SetAmountAuthorized("0");
        if (request.GetResource() == "/payment/runmanual") {
            // The typed number never goes back to the stall or into the resolution file in full.
            result->SetCardNumber(MaskCardNumber(result->GetCardNumber(), kCategory));
        }
    }
    result->SetTransactionState("ERROR");
    // A timed-out sale goes out as a resolution with "0" authorised, not as "/payment/timeout":
    // that one reports a host that did not answer, and the manager voids such a sale, while no
    // host has seen this one.
    auto answer = NewPost(isVoid ? "/void/resolution" : "/payment/resolution");
    answer->SetPayload(Slot::First, std::move(result));
    SendPacket(kBusName, std::move(answer));
}
