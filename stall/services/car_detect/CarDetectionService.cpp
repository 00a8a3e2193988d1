/*
 * Runs a car detector inside a stall component's life cycle: boot creates it if the configuration
 * allows, each run pass ticks it, and shutdown stops and deletes it. The queues, reports and
 * factory are only stored by their setters and are used at boot, so they have to be in place by
 * then. With detection disabled there is no detector, which is why the other steps check for one
 * first.
 */
#include "stall/services/car_detect/CarDetectionService.h"

#include "stall/services/car_detect/SonarCarDetector.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

// The answer to "/shutdown" keeps the packet's default type.
constexpr CStallComponent::Traits kTraits {
    .category = "CarDetectionService",
    .threadName = "CarDetection",
    .periodMs = 30,
    .startText = "Starting Car Detection service...",
    .stopText = "Stopping Car Detection service...",
    .bootAnswerType = "RESP",
    .shutdownAnswerType = "-",
};

}  // namespace

// The default factory is only stored here; no sonar detector exists until a boot calls it.
CCarDetectionService::CCarDetectionService()
    : CStallComponent(kTraits)
    , m_detectorFactory([] { return std::make_unique<CSonarCarDetector>(); })
{
}

// Defined here because the header only forward declares the detector, and deleting it through the
// unique_ptr needs the complete type.
CCarDetectionService::~CCarDetectionService() = default;

void CCarDetectionService::Initialize()
{
    // Returns to idle and forgets earlier requests, so that a leftover one does not start a boot
    // or shutdown at the first idle pass.
    SetMode(ComponentMode::Idle);
    m_bootRequested = false;
    m_shutdownRequested = false;
}

void CCarDetectionService::Cleanup() { StopDetector(); }

void CCarDetectionService::SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin)
{
    m_toAdmin = toAdmin;
    m_fromAdmin = fromAdmin;
    // An idle pass takes one packet of each module: an idle service sleeps until one comes.
    WakeOnPush(fromAdmin);
}

void CCarDetectionService::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
    WakeOnPush(fromRetail);
}

void CCarDetectionService::SetReports(CCarDetectReports* reports) { m_reports = reports; }

void CCarDetectionService::SetDetectorFactory(DetectorFactory factory) { m_detectorFactory = std::move(factory); }

void CCarDetectionService::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/reload/config")) {
        // There is no detector before boot, after shutdown or while detection is disabled. A
        // reload does not create or delete one either: the enabling setting is read at boot only.
        if (m_detector) {
            m_detector->ReloadConfig();
        }
    } else if (packet->Matches("POST", "/stall/online") || packet->Matches("POST", "/stall/local")) {
        // Nothing to do with the store link.
    } else if (packet->Matches("POST", "/record/sonar")) {
        if (m_detector) {
            m_detector->StartRecording();
        } else {
            LOG_WARNING(Category(), "Received record sonar command, no car detector to record");
        }
    } else {
        LOG_WARNING(Category(), "Received unhandled packet: %s: %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

// The modules send nothing the service acts on: their packets are dropped unread.
void CCarDetectionService::TickIdle()
{
    DropOnePacketEach({ m_fromAdmin, m_fromRetail });
    StartRequestedBootOrShutdown();
}

void CCarDetectionService::TickBoot()
{
    DropOnePacketEach({ m_fromAdmin, m_fromRetail });
    // Without a configuration object, detection counts as disabled.
    const bool carDetectionEnabled = g_pConfiguration && g_pConfiguration->GetBool("CarDetect", "CarDetectEnabled");
    if (!carDetectionEnabled) {
        LOG_INFO(Category(), "Car detection is disabled");
        CStallComponent::TickBoot();
        return;
    }
    m_detector = m_detectorFactory();
    // Queues and reports are handed over before Init, so the detector already has them when it
    // starts looking for its sensor.
    m_detector->SetQueues(m_toRetail, m_toAdmin);
    m_detector->SetReports(m_reports);
    if (!m_detector->Init()) {
        // A sensor missing or slow at boot may come later: the running detector keeps looking for it.
        LOG_ERROR(Category(), "Unable to init car detector, looking for it again");
    }
    CStallComponent::TickBoot();
}

void CCarDetectionService::TickRun()
{
    DropOnePacketEach({ m_fromAdmin });
    if (m_detector) {
        m_detector->Tick();
    }
    // Looked at after the detector's tick, so the pass that sees the request still does its
    // detection work. Clearing the flag keeps the same request from being acted on twice.
    if (m_shutdownRequested) {
        LOG_INFO(Category(), "**** Shutdown started.");
        m_shutdownRequested = false;
        SetMode(ComponentMode::Shutdown);
    }
}

void CCarDetectionService::TickShutdown()
{
    // The detector goes before the base class takes its shutdown step.
    StopDetector();
    CStallComponent::TickShutdown();
}

void CCarDetectionService::StopDetector()
{
    // Both TickShutdown and Cleanup come here; the second call finds null and does nothing.
    if (m_detector) {
        m_detector->Stop();
        m_detector.reset();
    }
}
