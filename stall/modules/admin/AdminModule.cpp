#include "stall/modules/admin/AdminModule.h"

#include "stall/BusPost.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "ADMIN MODULE";
constexpr const char* kUIManager = "UI Mgr";
constexpr const char* kAdminUIMode = "Admin";
constexpr const char* kSource = "Admin Module";

bool IsSetupState(CAdminModule::AdminState state)
{
    using State = CAdminModule::AdminState;
    return state != State::Idle && state != State::Login && state != State::StallDiag &&
           state != State::SonarAnalysis;
}

}  // namespace

CAdminModule::CAdminModule()
    : CBaseModule(kCategory)
{
    m_idleTimer.SetTimeout(m_idleSeconds);
}

void CAdminModule::Initialize()
{
    m_state = AdminState::Idle;
    m_showShutdownRequested = false;
    m_diagnosticsRequested = false;
    m_loggedIn = false;
    m_diagnosticsRefreshRequested = false;
    m_setupRequested = false;
    m_setupAtBoot = false;
    m_redButtonReconfigureRequested = false;
    m_redButtonRetryRequested = false;
    m_saveRequested = false;
    m_bootScreenShown = true;
    m_shutdownScreenShown = false;
    m_adminUIModeShown = false;
    m_currentLayout.clear();
    m_diagnosticsValid = false;
    m_paymentRefreshNeeded = false;
}

void CAdminModule::OnSetActive()
{
    // The image version and "/payment/active" come with the diagnostics and the payment service.
    m_paymentConnected = false;
    m_paymentRefreshNeeded = false;
}

bool CAdminModule::CanUpgrade()
{
    return !IsActive();
}

bool CAdminModule::ProposeInactive()
{
    return !IsSetupState(m_state);
}

void CAdminModule::OnSetInactive()
{
    ResetToIdle();
    m_idleTimer.Stop();
    m_bootScreenShown = false;
    m_shutdownScreenShown = false;
    m_adminUIModeShown = false;
    m_diagnosticsValid = false;
}

void CAdminModule::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    packet->PopDestination();
    if (packet->IsDestination("")) {
        HandleUIPacket(std::move(packet));
    }
}

void CAdminModule::SetMode(ComponentMode mode)
{
    LOG_TRACE(kCategory, "Mode transition: %s -> %s", ComponentModeName(GetMode()), ComponentModeName(mode));
    CBaseModule::SetMode(mode);
}

void CAdminModule::TickIdle()
{
    DrainQueues();
    if (IsBootRequested()) {
        LOG_INFO(kCategory, "Booting...");
        SetMode(ComponentMode::Boot);
        ClearBootRequest();
    }
}

void CAdminModule::TickBoot()
{
    ReadDeviceConfig();
    ReadAdminConfig();
    m_idleTimer.SetTimeout(m_idleSeconds);
    m_idleTimer.Restart();
    // The set-up values are loaded with the set-up wizard's data.
    LOG_INFO(kCategory, "Boot complete");
    SetMode(ComponentMode::Run);
}

void CAdminModule::TickRun()
{
    DrainQueues();
    if (IsActive()) {
        if (m_idleTimer.IsExpired() && !m_setupAtBoot && m_state == AdminState::Login) {
            SwitchForInactivity();
        } else {
            StepStateMachine();
        }
    }
    if (IsShutdownRequested()) {
        LOG_INFO(kCategory, "Shutting down...");
        SetMode(ComponentMode::Shutdown);
        ClearShutdownRequest();
    }
}

void CAdminModule::TickShutdown()
{
    LOG_INFO(kCategory, "Shutdown complete");
    SetMode(ComponentMode::Idle);
}

void CAdminModule::ReloadConfig()
{
    ReadAdminConfig();
    m_diagnosticsRefreshRequested = true;
    m_idleTimer.SetTimeout(m_idleSeconds);
    m_idleTimer.Restart();
}

void CAdminModule::SetAdminStallDeviceQueues(CAppBusQueue* toStallDevice, CAppBusQueue* fromStallDevice)
{
    m_toStallDevice = toStallDevice;
    m_fromStallDevice = fromStallDevice;
}

void CAdminModule::SetPaymentServiceQueues(CAppBusQueue* toPaymentService, CAppBusQueue* fromPaymentService)
{
    m_toPaymentService = toPaymentService;
    m_fromPaymentService = fromPaymentService;
}

void CAdminModule::SetCarDetectionQueues(CAppBusQueue* toCarDetection, CAppBusQueue* fromCarDetection)
{
    m_toCarDetection = toCarDetection;
    m_fromCarDetection = fromCarDetection;
}

void CAdminModule::SetRedButtonQueues(CAppBusQueue* toRedButton, CAppBusQueue* fromRedButton)
{
    m_toRedButton = toRedButton;
    m_fromRedButton = fromRedButton;
}

void CAdminModule::ReadDeviceConfig()
{
    if (!g_pConfiguration) {
        return;
    }
    const CConfiguration& config = *g_pConfiguration;
    m_orientation = config.GetInt("App", "StallOrientation");
    m_networkType = config.GetString("Setup", "NetworkType");
    m_carDetectionEnabled = config.GetBool("CarDetect", "CarDetectEnabled");
    m_stallNumber = config.GetInt("Setup", "StallNumber");
    m_storeNumber = config.GetInt("Setup", "StoreNumber");
    m_storeAddress = config.GetString("Setup", "StoreIP");
    m_storePort = config.GetInt("Setup", "StorePort");
}

void CAdminModule::ReadAdminConfig()
{
    if (!g_pConfiguration) {
        return;
    }
    const CConfiguration& config = *g_pConfiguration;
    m_orientation = config.GetInt("App", "StallOrientation");
    m_stallType = config.GetString("App", "StallType");
    m_timeZone = config.GetString("Setup", "TimeZone");
    m_redButtonProvider = config.GetString("Setup", "RedButtonProvider");
    m_adminPassword = config.GetString("App", "AdminLogin");
    m_mayChangeComputerSettings = config.GetBool("App", "AbleToChangeComputerSettings");
    m_idleSeconds = config.GetInt("Experience", "AdminIdleTimerSeconds");
}

void CAdminModule::ResetToIdle()
{
    m_loggedIn = false;
    m_diagnosticsValid = false;
    m_showShutdownRequested = false;
    m_diagnosticsRequested = false;
    m_setupRequested = false;
    m_redButtonReconfigureRequested = false;
    m_redButtonRetryRequested = false;
    m_saveRequested = false;
    m_state = AdminState::Idle;
}

void CAdminModule::DrainQueues()
{
    DrainServiceQueue(m_fromPaymentService);
    DrainServiceQueue(m_fromCarDetection);
    if (m_fromRedButton) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromRedButton->Pop()) {
            HandleRedButtonPacket(*packet);
        }
    }
    if (m_fromStallDevice) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromStallDevice->Pop()) {
            HandleStallDevicePacket(std::move(packet));
        }
    }
}

void CAdminModule::DrainServiceQueue(CAppBusQueue* queue)
{
    // The services' packets feed the diagnostics, which are not kept yet.
    if (queue) {
        queue->PopAll();
    }
}

void CAdminModule::HandleRedButtonPacket(const CAppBusPacket& packet)
{
    // The diagnostics' red-button status comes with the diagnostics record.
    if (packet.Matches("POST", "/service/redbutton/evnt")) {
        m_idleTimer.Restart();
        LOG_TRACE(kCategory, "Red button pressed");
    }
}

void CAdminModule::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    using Slot = CAppBusPacket::PayloadIndex;
    m_idleTimer.Restart();
    if (packet->Matches("POST", "/startup/message")) {
        ForwardBootText("/boot/message", PayloadText(*packet, Slot::First));
    } else if (packet->Matches("POST", "/shutdown/message")) {
        ForwardBootText("/shutdown/message", PayloadText(*packet, Slot::First));
    } else if (packet->Matches("POST", "/startup/cfg/request")) {
        m_setupRequested = true;
        m_setupAtBoot = true;
    } else if (packet->Matches("POST", "/shutdown/ui")) {
        m_showShutdownRequested = true;
    } else if (packet->Matches("POST", "/set/orientation")) {
        if (const int32_t* orientation = packet->GetPayload<int32_t>(Slot::First)) {
            ApplyOrientation(*orientation);
        }
    }
}

void CAdminModule::HandleUIPacket(std::unique_ptr<CAppBusPacket> packet)
{
    m_idleTimer.Restart();
    if (packet->Matches("SHOW", "/shutdown")) {
        // The UI shows the shutdown screen now.
        PostPacket(m_toStallDevice, MakePacket("POST", "/shutdown/ui"), kCategory);
    } else if (packet->Matches("RQST", "/setup") || packet->Matches("POST", "/setup/retry")) {
        m_setupRequested = true;
        m_setupAtBoot = false;
    }
    // The other screens' packets come with the admin screens; until then they are deleted unread.
}

void CAdminModule::StepStateMachine()
{
    switch (m_state) {
    case AdminState::Idle:
        StepIdle();
        break;
    default:
        // The login, diagnostics and wizard screens answer the UI's packets, which come with those screens.
        break;
    }
    if (m_showShutdownRequested) {
        m_showShutdownRequested = false;
        if (!m_shutdownScreenShown) {
            LOG_DEBUG(kCategory, "(Idle) Showing Shutdown Screen");
            ShowShutdown();
        }
    }
}

void CAdminModule::StepIdle()
{
    if (m_setupRequested) {
        // The request stays set for the wizard's later steps.
        LOG_DEBUG(kCategory, "(Idle->StallConfig) Entering stall config (skipping login for orientation");
        if (!m_adminUIModeShown) {
            ShowAdminMain();
        }
        ShowLayout("/layout/setup/orientation");
        m_state = AdminState::SetupOrientation;
    }
}

void CAdminModule::SwitchForInactivity()
{
    LOG_INFO(kCategory, "Switching modes due to inactivity");
    m_idleTimer.Stop();
    m_idleTimer.Restart();
    auto packet = MakePacket("SHOW", "/mode/retail");
    packet->SetTo(std::string(kUIManager) + "|Carhop");
    PostToUI(std::move(packet));
}

void CAdminModule::ShowLayout(const std::string& path)
{
    LOG_TRACE(kCategory, "Showing layout \"%s\"", path.c_str());
    auto packet = MakeUIPacket("PUT", "/ui/layout");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(path));
    m_currentLayout = path;
    PostToUI(std::move(packet));
}

void CAdminModule::ShowAdminMain()
{
    LOG_TRACE(kCategory, "Showing admin main");
    auto packet = MakeUIPacket("PUT", "/ui/mode");
    packet->SetTo(kUIManager);
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(kAdminUIMode));
    m_adminUIModeShown = true;
    m_bootScreenShown = false;
    PostToUI(std::move(packet));
}

void CAdminModule::ShowShutdown()
{
    LOG_TRACE(kCategory, "Showing shutdown");
    auto packet = MakeUIPacket("SHOW", "/shutdown");
    packet->SetTo(kUIManager);
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(kAdminUIMode));
    m_currentLayout.clear();
    m_shutdownScreenShown = true;
    m_adminUIModeShown = false;
    PostToUI(std::move(packet));
}

void CAdminModule::ApplyOrientation(int32_t orientation)
{
    if (orientation < 0 || orientation > 3) {
        LOG_WARNING(kCategory, "Unknown orientation value %d, not applying orientation", orientation);
        return;
    }
    LOG_DEBUG(kCategory, "Applying orienation %d to UI", orientation);
    auto packet = MakeUIPacket("POST", "/set/orientation");
    packet->SetTo(kUIManager);
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<int32_t>(orientation));
    PostToUI(std::move(packet));
}

void CAdminModule::ForwardBootText(const char* resource, const std::string& text)
{
    auto packet = MakePacket("POST", resource);
    packet->SetTo("UIMgr");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(text));
    PostToUI(std::move(packet));
}

std::unique_ptr<CAppBusPacket> CAdminModule::MakeUIPacket(const char* verb, const char* resource) const
{
    auto packet = MakePacket(verb, resource);
    packet->SetTo(std::string(kUIManager) + "|" + kAdminUIMode);
    packet->SetFrom(kSource);
    return packet;
}
