#pragma once

#include "tillward/device/PaymentDeviceManager.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"

#include <memory>
#include <string>

// The device manager of a stall PC without a card terminal: it boots at once, reports the checker as not
// signed on, never sees a card, and answers every sale and void the way the terminal's host answers when it
// never replies (a timed-out transaction: "ERROR", nothing authorised or voided). Nothing waits on it forever:
// a payment it was asked to begin stays waiting for a swipe until the stall ends it or runs it manually.
class CNullDeviceManager : public CAppBusNode, public IPaymentDeviceManager {
public:
    CNullDeviceManager();
    ~CNullDeviceManager() override;

    void Init() override;
    void SetInQueue(CAppBusQueue* queue) override;
    void SetOutQueue(CAppBusQueue* queue) override;
    bool StartThread() override;
    void Stop() override;
    bool WaitForStop() override;
    void Shutdown() override {}

    // Answers every waiting request; the worker runs it every period.
    void Step();

private:
    void Handle(std::unique_ptr<CAppBusPacket> packet);
    void AnswerBoot();
    void AnswerEcho(std::unique_ptr<CAppBusPacket> packet);
    void ResolveAsTimedOut(const CAppBusPacket& request);

    CWorkerThread m_worker;
};
