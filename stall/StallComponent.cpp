/*
 * Runs a component as a small state machine on its own worker thread. Each pass first drains the
 * stall device's queue, turning "/boot" and "/shutdown" into request flags, then runs the step of
 * the current mode, which consumes a flag or moves the mode on and posts the answer. Passes come
 * from the period, from a packet wake or from a previous pass that changed the state. The mode and
 * flags are plain members changed by the worker's passes, so queues are connected before Start.
 */
#include "stall/StallComponent.h"

#include "stall/BusPost.h"
#include "utilities/log_manager/Log_Manager.h"

bool StopComponentWorker(CWorkerThread& worker, const char* category, const char* name)
{
    if (worker.Stop()) {
        return true;
    }
    LOG_ERROR(category, "%s thread did not stop within %u ms; it is left running", name,
              CWorkerThread::kStopTimeoutMs);
    return false;
}

CStallComponent::CStallComponent(const Traits& traits)
    : m_traits(traits)
{
    m_worker.SetName(m_traits.threadName);
}

bool CStallComponent::Start()
{
    if (m_traits.startText) {
        LOG_INFO(m_traits.category, "%s", m_traits.startText);
    }
    // The wake step goes in before the worker starts, so a packet that is already coming in finds
    // it set.
    m_worker.SetWakeStep([this] { WakePass(); }, {}, [this] { return WaitsOnlyForPackets(); });
    return m_worker.Start(m_traits.periodMs, [this] { Pass(); });
}

void CStallComponent::WakePass()
{
    // In the run mode the packets wait for the periodic pass, what a run pass does being paced by the period,
    // unless the component passes them on at once.
    if (m_mode != ComponentMode::Run || m_traits.stepOnPackets) {
        Pass();
    }
}

void CStallComponent::Pass()
{
    // Taken before Step so that the comparison sees all it changed. A "/boot" drained while idle
    // moves Idle to Boot, so a second pass follows at once; that one reaches Run, and the period
    // takes over.
    const uint64_t before = ProgressMark();
    Step();
    // A machine that has just moved on may have work for its next pass already (a requested boot, the boot's
    // own pass).
    m_worker.StepAgainIf(ProgressMark() != before && m_mode != ComponentMode::Run);
}

uint64_t CStallComponent::ProgressMark() const
{
    // The flags sit at 0x10 and 0x20, above the mode's bits, so mode values must stay below 16 or
    // two different states could give the same mark.
    return static_cast<uint64_t>(m_mode) | (m_bootRequested ? 0x10u : 0u) | (m_shutdownRequested ? 0x20u : 0u);
}

bool CStallComponent::WaitsOnlyForPackets() const
{
    return m_mode == ComponentMode::Idle && !m_bootRequested && !m_shutdownRequested;
}

void CStallComponent::WakeOnPush(CAppBusQueue* queue)
{
    if (queue) {
        queue->SetTakerWake(m_worker.GetWake());
    }
}

bool CStallComponent::Stop()
{
    if (m_traits.stopText) {
        LOG_INFO(m_traits.category, "%s", m_traits.stopText);
    }
    m_leftRunning = !StopComponentWorker(m_worker, m_traits.category, m_traits.threadName);
    return !m_leftRunning;
}

void CStallComponent::SetStallDeviceQueues(CAppBusQueue* toDevice, CAppBusQueue* fromDevice)
{
    m_toStallDevice = toDevice;
    m_fromStallDevice = fromDevice;
    WakeOnPush(fromDevice);
}

void CStallComponent::Step()
{
    DrainStallDevice();
    TickMode();
}

void CStallComponent::TickMode()
{
    switch (m_mode) {
    case ComponentMode::Idle:
        TickIdle();
        break;
    case ComponentMode::Boot:
        TickBoot();
        break;
    case ComponentMode::Run:
        TickRun();
        break;
    case ComponentMode::Shutdown:
        TickShutdown();
        break;
    }
}

void CStallComponent::DrainStallDevice()
{
    if (!m_fromStallDevice) {
        return;
    }
    // Requests are flags, not a count: two "/boot" packets taken in one drain start a single boot.
    while (std::unique_ptr<CAppBusPacket> packet = m_fromStallDevice->Pop()) {
        if (packet->Matches("POST", "/boot")) {
            m_bootRequested = true;
        } else if (packet->Matches("POST", "/shutdown")) {
            m_shutdownRequested = true;
        } else {
            HandleStallDevicePacket(std::move(packet));
        }
    }
}

void CStallComponent::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket>)
{
}

void CStallComponent::TickIdle()
{
    if (m_bootRequested) {
        m_bootRequested = false;
        SetMode(ComponentMode::Boot);
    }
}

void CStallComponent::DropOnePacketEach(std::initializer_list<CAppBusQueue*> queues)
{
    for (CAppBusQueue* queue : queues) {
        if (queue) {
            // The returned packet is discarded, and so deleted, at once; an empty queue costs
            // nothing.
            queue->Pop();
        }
    }
}

void CStallComponent::StartRequestedBootOrShutdown()
{
    if (m_bootRequested) {
        LOG_INFO(m_traits.category, "**** Boot started.");
        SetMode(ComponentMode::Boot);
        m_bootRequested = false;
    }
    // Not an else: with both requests set, this later SetMode wins and the component goes to
    // Shutdown without running TickBoot.
    if (m_shutdownRequested) {
        LOG_INFO(m_traits.category, "**** Shutdown started.");
        m_shutdownRequested = false;
        SetMode(ComponentMode::Shutdown);
    }
}

void CStallComponent::TickBoot()
{
    // A shutdown requested during the boot stays set here and is taken by the first run pass.
    SetMode(ComponentMode::Run);
    LOG_INFO(m_traits.category, "**** Boot complete.");
    AnswerStallDevice("/boot", m_traits.bootAnswerType);
}

void CStallComponent::TickRun()
{
    if (m_shutdownRequested) {
        m_shutdownRequested = false;
        SetMode(ComponentMode::Shutdown);
    }
}

void CStallComponent::TickShutdown()
{
    SetMode(ComponentMode::Idle);
    LOG_INFO(m_traits.category, "**** Shutdown complete.");
    AnswerStallDevice("/shutdown", m_traits.shutdownAnswerType);
}

bool CStallComponent::PostToStallDevice(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toStallDevice, std::move(packet), m_traits.category);
}

void CStallComponent::AnswerStallDevice(const char* resource, const char* type)
{
    PostToStallDevice(MakePacket("POST", resource, type));
}
