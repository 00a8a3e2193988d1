#pragma once

#include "data/volm4/PaymentInfo.h"
#include "tillward/device/PaymentDeviceManager.h"

#include <memory>
#include <string>

// A device manager whose answers the test gives: it runs no thread; the test takes the manager's requests
// and posts the device's packets itself, on the test's own thread.
class CScriptedDeviceManager : public CAppBusNode, public IPaymentDeviceManager {
public:
    void Init() override { AddBus(kBusName); }
    void SetInQueue(CAppBusQueue* queue) override { CAppBusNode::SetInQueue(kBusName, queue); }
    void SetOutQueue(CAppBusQueue* queue) override { CAppBusNode::SetOutQueue(kBusName, queue); }
    void SetSaleSentListener(SaleSentListener listener) override { m_saleSent = std::move(listener); }
    bool StartThread() override { return true; }
    void Stop() override {}
    bool WaitForStop() override { return true; }
    void Shutdown() override {}

    // The next request of the manager; "/status" requests are skipped unless asked for.
    std::unique_ptr<CAppBusPacket> TakeRequest(bool withStatus = false)
    {
        BusEntry* bus = FindBus(kBusName);
        while (std::unique_ptr<CAppBusPacket> packet = bus->incoming->Pop()) {
            if (withStatus || packet->GetResource() != "/status") {
                return packet;
            }
        }
        return nullptr;
    }

    // A "POST" packet to the manager, with the record when one is given.
    void Post(const std::string& resource, std::unique_ptr<CPaymentInfo> record = nullptr, bool success = true)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        packet->SetSuccess(success);
        if (record) {
            packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(record));
        }
        SendPacket(kBusName, std::move(packet));
    }

    // What the terminal does once it has sent a sale: tells the listener, then posts "/payment/sent".
    void Sent(const std::string& sequenceNumber)
    {
        if (m_saleSent) {
            m_saleSent(sequenceNumber);
        }
        auto record = std::make_unique<CPaymentInfo>();
        record->SetSequenceNumber(sequenceNumber);
        Post("/payment/sent", std::move(record));
    }

private:
    SaleSentListener m_saleSent;
};
