#pragma once

#include "utilities/app_bus/ComponentMode.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

// Stops a component's worker: stop event set with 1, up to 3000 ms wait. A worker that does not end is
// logged at Error and left running; false then, and the owner must keep alive whatever it touches.
bool StopComponentWorker(CWorkerThread& worker, const char* category, const char* name);

// The life the stall device's bus components share (report manager, back-office managers, services): one
// worker thread that runs Step at a fixed period, the component mode, and the stall device's "/boot" and
// "/shutdown" with their answers. The default mode machine boots and shuts down in one step each; a
// component overrides the steps and packets it handles itself.
//
// Outside its run mode a component does not wait for its period to notice work: a packet pushed to one of the
// queues it wakes on runs a pass at once, and a pass that moves its machine on (see ProgressMark) is followed
// at once by the next. While it could only wait for packets (see WaitsOnlyForPackets) it sleeps until one
// comes. In its run mode every pass is a periodic one, as designed, unless the component steps on packets
// (Traits::stepOnPackets): then a packet runs a pass at once in every mode.
class CStallComponent {
public:
    struct Traits {
        const char* category = "";
        const char* threadName = "";
        uint32_t periodMs = 30;
        // Info lines of Start and Stop; none when null.
        const char* startText = nullptr;
        const char* stopText = nullptr;
        // Type of the answers to "/boot" and "/shutdown" (the stall device does not look at it).
        const char* bootAnswerType = "RESP";
        const char* shutdownAnswerType = "RESP";
        // In the run mode too, a pass as soon as a packet comes to a queue the component wakes on, the periodic
        // pass keeping its period.
        bool stepOnPackets = false;
    };

    virtual ~CStallComponent() = default;
    CStallComponent(const CStallComponent&) = delete;
    CStallComponent& operator=(const CStallComponent&) = delete;

    // Resets the stop event and starts the worker.
    bool Start();
    // False when the worker was left running (see StopComponentWorker).
    bool Stop();
    bool IsLeftRunning() const { return m_leftRunning; }

    // Before Start or after Stop only.
    ComponentMode GetMode() const { return m_mode; }

    void SetStallDeviceQueues(CAppBusQueue* toDevice, CAppBusQueue* fromDevice);

protected:
    explicit CStallComponent(const Traits& traits);

    // One pass of the worker: the stall device's packets, then the step of the mode.
    virtual void Step();
    // Changes whenever a pass moves the component's machines on. The mode and the two requests by default; a
    // component with machines of its own folds theirs in.
    virtual uint64_t ProgressMark() const;
    // True while a pass could do nothing but take packets from the queues the component wakes on. By default:
    // idle, with nothing requested.
    virtual bool WaitsOnlyForPackets() const;
    // Before Start: every packet pushed to the queue wakes the worker (the stall device's queue always does).
    void WakeOnPush(CAppBusQueue* queue);
    // "POST" "/boot" and "/shutdown" set their requests; anything else comes here and is deleted unless kept.
    virtual void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet);

    // The default machine: Idle boots on request, Boot answers and runs, Run shuts down on request,
    // Shutdown answers and goes idle.
    virtual void TickIdle();
    virtual void TickBoot();
    virtual void TickRun();
    virtual void TickShutdown();
    // The step of the current mode alone.
    void TickMode();

    void SetMode(ComponentMode mode) { m_mode = mode; }
    bool PostToStallDevice(std::unique_ptr<CAppBusPacket> packet);
    void AnswerStallDevice(const char* resource, const char* type);
    const char* Category() const { return m_traits.category; }

    // Takes every queued packet of the stall device: "/boot", "/shutdown", then HandleStallDevicePacket.
    void DrainStallDevice();
    // For components that serve "/boot" and "/shutdown" in their own order.
    CAppBusQueue* StallDeviceQueue() const { return m_fromStallDevice; }

    // One packet from each queue (null ones skipped), for peers that send nothing the component uses.
    static void DropOnePacketEach(std::initializer_list<CAppBusQueue*> queues);
    // An Idle step that logs the start of a requested boot, then of a requested shutdown.
    void StartRequestedBootOrShutdown();

    bool m_bootRequested = false;
    bool m_shutdownRequested = false;

private:
    void WakePass();
    // Step, then another pass at once when it moved the machines on.
    void Pass();

    Traits m_traits;
    CWorkerThread m_worker;
    bool m_leftRunning = false;
    ComponentMode m_mode = ComponentMode::Idle;
    CAppBusQueue* m_toStallDevice = nullptr;
    CAppBusQueue* m_fromStallDevice = nullptr;
};
