/*
 * Runs the configured button provider in periodic passes and turns changes in its state into
 * packets for the modules. TickBoot replaces the provider and resets the last posted values, and
 * its Init result decides between Run and Idle. TickRun then compares the provider's press count
 * and device state with those values and posts only on a difference. The provider is let go
 * through DisposeProvider on each path, be it a new boot, a shutdown or destruction.
 */
#include "stall/services/red_button/RedButtonService.h"

#include "stall/BusPost.h"
#include "stall/services/red_button/RedButtonProvider_IDTECH.h"
#include "stall/services/red_button/RedButtonProvider_Tarvex.h"
#include "utilities/TString.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRedButtonServiceCategory = "RedButtonService";

constexpr CStallComponent::Traits kTraits {
    .category = kRedButtonServiceCategory,
    .threadName = "RedButtonSvc",
    .periodMs = 250,
    .startText = "Starting Red Button service...",
    .stopText = "Stopping Red Button service...",
};

}  // namespace

CRedButtonService::CRedButtonService()
    : CStallComponent(kTraits)
{
}

CRedButtonService::~CRedButtonService()
{
    // A service stopped without its shutdown step still lets go of its provider before the provider goes.
    DisposeProvider();
}

void CRedButtonService::SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin)
{
    m_toAdmin = toAdmin;
    m_fromAdmin = fromAdmin;
    // An idle pass takes one packet of each module: an idle service sleeps until one comes.
    WakeOnPush(fromAdmin);
}

void CRedButtonService::SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail)
{
    m_toRetail = toRetail;
    m_fromRetail = fromRetail;
    WakeOnPush(fromRetail);
}

void CRedButtonService::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Expected packets that need no action. The provider name and the sensor limits are read again
    // at each boot, so a reload takes effect here with the next one.
    if (packet->Matches("POST", "/stall/online") || packet->Matches("POST", "/stall/local") ||
        packet->Matches("POST", "/reload/config")) {
        return;
    }
    LOG_WARNING(kRedButtonServiceCategory, "Unexpected packet type: %s: %s", packet->GetVerb().c_str(),
                packet->GetResource().c_str());
}

// The modules send nothing the service uses: one packet from each is dropped unread every pass.
void CRedButtonService::TickIdle()
{
    DropOnePacketEach({ m_fromAdmin, m_fromRetail });
    StartRequestedBootOrShutdown();
}

void CRedButtonService::TickBoot()
{
    ReadConfig();
    DropOnePacketEach({ m_fromAdmin, m_fromRetail });
    // The old provider goes first: assigning over m_provider would delete it without its Shutdown,
    // while the window could still be calling it.
    DisposeProvider();
    m_provider = CreateProvider();
    if (m_provider) {
        // A provider whose Init failed is kept, but idle passes do not use it; the next boot or
        // the destructor disposes of it.
        SetMode(m_provider->Init() ? ComponentMode::Run : ComponentMode::Idle);
    } else {
        SetMode(ComponentMode::Idle);
    }
    // A new provider counts from 0. A value left from the last one, say 3, would post an event
    // without a press and then miss the change to 3.
    m_lastPostedCount = 0;
    // Starting from true means that a device already known to be lost is posted as "lost" again in
    // the first run pass after a boot.
    m_lastPostedAnswering = true;
    LOG_INFO(kRedButtonServiceCategory, "**** Boot complete.");
    // Sent in either mode, so the stall device gets its answer even when no provider could be
    // started.
    AnswerStallDevice("/boot", "RESP");
}

void CRedButtonService::TickRun()
{
    if (m_provider) {
        m_provider->CheckSensorDelay();
    }
    PostEventIfChanged();
    PostDeviceIfChanged();
    DropOnePacketEach({ m_fromAdmin, m_fromRetail });
    // Looked at after the posts, so a press or device change seen in this pass still goes out
    // before the mode changes.
    if (m_shutdownRequested) {
        LOG_INFO(kRedButtonServiceCategory, "**** Shutdown started.");
        SetMode(ComponentMode::Shutdown);
        m_shutdownRequested = false;
    }
}

void CRedButtonService::TickShutdown()
{
    DisposeProvider();
    DropOnePacketEach({ m_fromAdmin, m_fromRetail });
    CStallComponent::TickShutdown();
}

void CRedButtonService::ReadConfig()
{
    if (g_pConfiguration) {
        m_providerName = g_pConfiguration->GetString("Setup", "RedButtonProvider");
    }
}

std::unique_ptr<CRedButtonProvider> CRedButtonService::CreateProvider() const
{
    // The setting's own rule, which an update is checked by: any letter case, without the spaces around it.
    const ConfigChoice* providers = FindConfigChoice("Setup", "RedButtonProvider");
    // A missing choice list and a name the list does not hold both end as an empty string, which
    // matches neither provider and falls through to the error.
    const std::string name = providers ? providers->Find(m_providerName).value_or(std::string()) : std::string();
    if (name == "TARVEX") {
        // The provider keeps a reference to the reports, so SetReports has to come before the boot
        // that creates it.
        return std::make_unique<CRedButtonProvider_Tarvex>(*m_reports);
    }
    if (name == "IDTECH") {
        return std::make_unique<CRedButtonProvider_IDTECH>(*m_reports);
    }
    LOG_ERROR(kRedButtonServiceCategory, "Unknown Red Button Provider: %s", EscapeForLog(m_providerName).c_str());
    return nullptr;
}

void CRedButtonService::DisposeProvider()
{
    if (m_provider) {
        // Shutdown unregisters the provider from the window and waits for a call in progress; only
        // after that is deleting it allowed.
        m_provider->Shutdown();
        m_provider.reset();
    }
}

void CRedButtonService::PostEventIfChanged()
{
    if (!m_provider) {
        return;
    }
    // Only the difference matters: a count going from 2 to 5 between two passes gives one packet
    // to each module, not three.
    const int count = m_provider->GetPressCount();
    if (count == m_lastPostedCount) {
        return;
    }
    m_lastPostedCount = count;
    PostPacket(m_toAdmin, MakePacket("POST", "/service/redbutton/evnt"), kRedButtonServiceCategory);
    PostPacket(m_toRetail, MakePacket("POST", "/service/redbutton/evnt"), kRedButtonServiceCategory);
}

void CRedButtonService::PostDeviceIfChanged()
{
    if (!m_provider) {
        return;
    }
    // Compares states, not transitions: a device lost and found again between two passes posts
    // nothing.
    const bool answering = m_provider->IsDeviceAnswering();
    if (answering == m_lastPostedAnswering) {
        return;
    }
    m_lastPostedAnswering = answering;
    PostPacket(m_toAdmin, MakePacket("POST", answering ? "/service/redbutton/found" : "/service/redbutton/lost"),
               kRedButtonServiceCategory);
}
