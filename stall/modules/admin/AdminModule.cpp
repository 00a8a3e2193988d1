#include "stall/modules/admin/AdminModule.h"

#include "data/volm4/PaymentInfo.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/utility/EnvironmentUtil.h"
#include "utilities/FileSystem.h"
#include "utilities/TestHold.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>
#include <vector>

namespace {

using Slot = CAppBusPacket::PayloadIndex;

constexpr const char* kCategory = "ADMIN MODULE";
constexpr const char* kUIManager = "UI Mgr";
constexpr const char* kAdminUIMode = "Admin";
constexpr const char* kSource = "Admin Module";
constexpr const char* kPaymentService = "PaymentService";
constexpr const char* kConfigSource = "Application";
constexpr int32_t kEpsCompanyNumber = 10223;
// Present from just before a set-up is saved until its computer settings are all applied.
constexpr const char* kComputerSettingsPending = "/data/stall/setup-computer-settings.pending";
// Above it the store's address "10.<store / 100>.<store % 100>.1" is no address.
constexpr int32_t kMaxStoreNumber = 25599;

constexpr const char* kStallTypes[] = { "Standard", "Patio", "DriveThru" };
constexpr const char* kTimeZones[] = { "Eastern Standard Time", "Central Standard Time", "Mountain Standard Time",
                                       "Pacific Standard Time" };

bool IsSetupState(CAdminModule::AdminState state)
{
    using State = CAdminModule::AdminState;
    return state != State::Idle && state != State::Login && state != State::StallDiag &&
           state != State::SonarAnalysis;
}

std::string LocalTimeText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof(text), format, &local);
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> SplitAtComma(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

const char* StallTypeName(int32_t type) { return type == 1 || type == 2 ? kStallTypes[type] : kStallTypes[0]; }
const char* TimeZoneName(int32_t zone) { return zone >= 0 && zone <= 2 ? kTimeZones[zone] : kTimeZones[3]; }

}  // namespace

CAdminModule::CAdminModule(CTimer::Clock clock)
    : CBaseModule(kCategory)
    , m_redButtonTimer(clock)
    , m_idleTimer(clock)
    , m_connectionWait(clock)
{
    m_idleTimer.SetTimeout(m_idleSeconds);
}

CAdminModule::~CAdminModule() = default;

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
    m_connectionWaitSeconds = 0;
    m_networkAdapter.clear();
}

void CAdminModule::OnSetActive()
{
    ReadImageVersion();
    auto packet = MakePacket("POST", "/payment/active");
    packet->SetTo(kPaymentService);
    packet->SetFrom("AdminModule");
    PostPacket(m_toPaymentService, std::move(packet), kCategory);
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
    LoadSetupValues();
    FinishPendingComputerSettings();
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

// ---- Configuration -----------------------------------------------------------------------------------------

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
    // A setting that is not text reads as empty, which refuses every login.
    m_adminPassword = config.GetString("App", "AdminLogin");
    m_mayChangeComputerSettings = config.GetBool("App", "AbleToChangeComputerSettings");
    m_idleSeconds = GetIntInRange(config, "Experience", "AdminIdleTimerSeconds");
}

void CAdminModule::ResetToIdle()
{
    m_passwordReceived.reset();
    m_loggedIn = false;
    m_diagnosticsValid = false;
    m_showShutdownRequested = false;
    m_diagnosticsRequested = false;
    m_setupRequested = false;
    m_sonarAnalysisRequested = false;
    m_sonarAnalysisCancelRequested = false;
    m_redButtonReconfigureRequested = false;
    m_redButtonRetryRequested = false;
    m_saveRequested = false;
    // A step's data not yet taken belongs to this pass only.
    for (std::unique_ptr<SetupData>& received : m_received) {
        received.reset();
    }
    m_state = AdminState::Idle;
}

// ---- Incoming packets --------------------------------------------------------------------------------------

void CAdminModule::DrainQueues()
{
    if (m_fromPaymentService) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromPaymentService->Pop()) {
            HandlePaymentPacket(std::move(packet));
        }
    }
    if (m_fromCarDetection) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromCarDetection->Pop()) {
            HandleCarDetectionPacket(*packet);
        }
    }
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

void CAdminModule::HandlePaymentPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/receive/packet")) {
        if (const CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First)) {
            OnPaymentRecord(*record);
        }
    } else if (packet->Matches("POST", "/payment/connection")) {
        if (const bool* connected = packet->GetPayload<bool>(Slot::First)) {
            OnPaymentConnection(*connected);
        }
    } else {
        LOG_WARNING(kCategory, "Recieved payment packet (%s:%s) that we weren't expecting.", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void CAdminModule::HandleCarDetectionPacket(const CAppBusPacket& packet)
{
    if (packet.Matches("POST", "/service/cardetection/event/in")) {
        LOG_TRACE(kCategory, "Car in event.");
        m_lastCarEvent = "Car In Event at " + LocalTimeText("%I:%M:%S %p");
        m_diagnostics.SetCarDetectionStatus(m_lastCarEvent);
        PostDiagnosticsWhenShown();
    } else if (packet.Matches("POST", "/service/cardetection/event/out")) {
        LOG_TRACE(kCategory, "Car out event.");
        m_lastCarEvent = "Car Out Event at " + LocalTimeText("%I:%M:%S %p");
        m_diagnostics.SetCarDetectionStatus(m_lastCarEvent);
        PostDiagnosticsWhenShown();
    } else if (packet.Matches("POST", "/service/cardetection/sonar/data")) {
        const int32_t* range = packet.GetPayload<int32_t>(Slot::First);
        const int32_t* proximity = packet.GetPayload<int32_t>(Slot::Second);
        if (range && proximity) {
            m_diagnostics.SetSonarRange(std::to_string(*range));
            m_diagnostics.SetSonarProximity(std::to_string(*proximity));
            PostDiagnosticsWhenShown();
        }
    } else if (packet.Matches("POST", "/service/cardetection/sonar/on")) {
        m_diagnostics.SetSonarStatus("On");
    } else if (packet.Matches("POST", "/service/cardetection/sonar/off")) {
        m_diagnostics.SetSonarStatus("Off");
    }
}

void CAdminModule::HandleRedButtonPacket(const CAppBusPacket& packet)
{
    if (packet.Matches("POST", "/service/redbutton/evnt")) {
        m_idleTimer.Restart();
        LOG_TRACE(kCategory, "Red button pressed");
        m_lastRedButtonPress = "Pressed at " + LocalTimeText("%I:%M:%S %p");
        m_diagnostics.SetRedBtnStatus(m_lastRedButtonPress);
        PostDiagnosticsWhenShown();
    } else if (packet.Matches("POST", "/service/redbutton/lost")) {
        m_redButtonBoardLost = true;
        m_diagnostics.SetRedBtnStatus(RedButtonStatusText());
        PostDiagnosticsWhenShown();
    } else if (packet.Matches("POST", "/service/redbutton/found")) {
        m_redButtonBoardLost = false;
        m_diagnostics.SetRedBtnStatus(RedButtonStatusText());
        PostDiagnosticsWhenShown();
    }
}

std::string CAdminModule::RedButtonStatusText() const
{
    if (m_redButtonBoardLost) {
        return "Not answering";
    }
    return m_lastRedButtonPress.empty() ? "No button events" : m_lastRedButtonPress;
}

void CAdminModule::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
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
    const CAppBusPacket& p = *packet;
    if (p.Matches("SHOW", "/shutdown")) {
        // The UI shows the shutdown screen now.
        PostPacket(m_toStallDevice, MakePacket("POST", "/shutdown/ui"), kCategory);
    } else if (p.Matches("AUTH", "/admin/login")) {
        CheckLogin(PayloadText(p, Slot::First));
    } else if (p.Matches("GET", "/admin/info")) {
        m_diagnosticsRefreshRequested = true;
    } else if (p.Matches("POST", "/admin/restart")) {
        LOG_INFO(kCategory, "Rebooting the stall.");
        SendStallDeviceRequest("/stall/os/reboot/soft", "Rebooting stall OS (Soft).");
    } else if (p.Matches("POST", "/admin/camera")) {
        StartCameraTest();
    } else if (p.Matches("POST", "/admin/calibration")) {
        StartCalibrationTool();
    } else if (p.Matches("POST", "/admin/logoff")) {
        SendStallDeviceRequest("/stall/logoff", "Sending signal to log off current user (soft stall shutdown)");
    } else if (p.Matches("SHOW", "/admin/diagnostics")) {
        m_idleTimer.Restart();
        m_diagnosticsRequested = true;
    } else if (p.Matches("POST", "/admin/refresh/payment")) {
        OnPaymentRefreshPressed();
    } else if (p.Matches("SHOW", "/admin/sonar")) {
        m_sonarAnalysisRequested = true;
    } else if (p.Matches("POST", "/admin/sonar/cancel")) {
        m_sonarAnalysisCancelRequested = true;
    } else if (p.Matches("RQST", "/setup") || p.Matches("POST", "/setup/retry")) {
        m_setupRequested = true;
        m_setupAtBoot = false;
    } else if (p.Matches("DATA", "/setup/orientation")) {
        KeepSetupData(SetupStep::Orientation, *packet);
    } else if (p.Matches("DATA", "/setup/hardware")) {
        KeepSetupData(SetupStep::Hardware, *packet);
    } else if (p.Matches("DATA", "/setup/identity")) {
        KeepSetupData(SetupStep::Identity, *packet);
    } else if (p.Matches("DATA", "/setup/timezone")) {
        KeepSetupData(SetupStep::Timezone, *packet);
    } else if (p.Matches("DATA", "/setup/redbutton")) {
        KeepSetupData(SetupStep::RedButton, *packet);
    } else if (p.Matches("POST", "/setup/retry/redbutton/auto")) {
        m_redButtonRetryRequested = true;
    } else if (p.Matches("POST", "/setup/retry/redbutton/manual")) {
        m_redButtonReconfigureRequested = true;
    } else if (p.Matches("POST", "/setup/save")) {
        m_saveRequested = true;
    }
}

void CAdminModule::KeepSetupData(SetupStep step, CAppBusPacket& packet)
{
    static constexpr const char* kStepNames[] = { "orientation", "hardware", "identity", "timezone", "redbutton" };
    static constexpr size_t kCounts[] = { 1, 2, 2, 1, 1 };
    const size_t index = static_cast<size_t>(step);
    const char* name = kStepNames[index];
    // A second tap sends again after the step was left; kept, it would answer that step on the next pass.
    if (!IsShowing(step)) {
        LOG_WARNING(kCategory, "Dropped %s data: its screen is not shown", name);
        return;
    }
    std::unique_ptr<SetupData> data = packet.TakePayload<SetupData>(Slot::First);
    // The screens are outside input: nothing is read past what was sent, and no value that cannot be set up
    // is kept.
    if (!data || data->values.size() < kCounts[index]) {
        LOG_WARNING(kCategory, "Dropped %s data: %d of %d values", name,
                    data ? static_cast<int>(data->values.size()) : 0, static_cast<int>(kCounts[index]));
        return;
    }
    const std::vector<int32_t>& values = data->values;
    for (size_t i = 0; i < kCounts[index]; ++i) {
        if (values[i] < 0) {
            LOG_WARNING(kCategory, "Dropped %s data: negative value %d", name, values[i]);
            return;
        }
    }
    if (step == SetupStep::Orientation && values[0] > 3) {
        LOG_WARNING(kCategory, "Dropped orientation data: %d is not 0 to 3", values[0]);
        return;
    }
    if (step == SetupStep::Identity && !IsPlannedStallNumber(values[0])) {
        LOG_WARNING(kCategory, "Dropped identity data: stall %d is not 1 to 57, 94 or 95", values[0]);
        return;
    }
    if (step == SetupStep::Identity && values[1] > kMaxStoreNumber) {
        LOG_WARNING(kCategory, "Dropped identity data: store %d above %d", values[1], kMaxStoreNumber);
        return;
    }
    m_received[index] = std::move(data);
}

void CAdminModule::CheckLogin(const std::string& password)
{
    m_passwordReceived = std::make_unique<std::string>(password);
    if (m_adminPassword.empty()) {
        // An empty setting would let an empty password in.
        LOG_ERROR(kCategory, "No administrator password is configured; every login is refused.");
    } else if (*m_passwordReceived == m_adminPassword) {
        LOG_INFO(kCategory, "Login credentials successfully authorized");
        m_loggedIn = true;
        return;
    }
    LOG_WARNING(kCategory, "Login credentials rejected");
    ShowLoginError();
}

// ---- State machine -----------------------------------------------------------------------------------------

void CAdminModule::StepStateMachine()
{
    switch (m_state) {
    case AdminState::Idle:
        StepIdle();
        break;
    case AdminState::Login:
        StepLogin();
        break;
    case AdminState::StallDiag:
        StepStallDiag();
        break;
    case AdminState::SonarAnalysis:
        StepSonarAnalysis();
        break;
    case AdminState::SetupOrientation:
        StepSetupOrientation();
        break;
    case AdminState::SetupHardware:
        StepSetupHardware();
        break;
    case AdminState::SetupIdentity:
        StepSetupIdentity();
        break;
    case AdminState::SetupTimezone:
        StepSetupTimezone();
        break;
    case AdminState::SetupRedBtnAuto:
        StepRedButtonAuto(false);
        break;
    case AdminState::SetupRedBtnManual:
        StepRedButtonManual(false);
        break;
    case AdminState::SetupSummary:
        StepSetupSummary();
        break;
    case AdminState::SetupRedBtn_ReconfigureManual:
        StepRedButtonManual(true);
        break;
    case AdminState::SetupRedBtn_ReconfigureAuto:
        StepRedButtonAuto(true);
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

void CAdminModule::EnterState(AdminState state, const char* transition)
{
    LOG_DEBUG(kCategory, "%s", transition);
    m_state = state;
}

void CAdminModule::StepIdle()
{
    if (m_diagnosticsRequested && m_loggedIn) {
        EnterState(AdminState::StallDiag, "(Idle->StallDiag) Entering stall diagnostics.");
        m_diagnosticsRequested = false;
        m_diagnosticsRefreshRequested = true;
        if (!m_adminUIModeShown) {
            ShowAdminMain();
        }
        LOG_TRACE(kCategory, "Showing stall diagnostics");
        ShowLayout("/layout/admin/diagnosticinfo");
    } else if (m_diagnosticsRequested) {
        // The request stays set for the step after the login.
        EnterState(AdminState::Login, "(Idle->Login) Admin Login required for stall diagnostics.");
        if (!m_adminUIModeShown) {
            ShowAdminMain();
        }
        EnableLoginCancel();
        ShowLoginLayout();
        ResetLogin();
    } else if (m_setupRequested) {
        // The request stays set for the wizard's later steps.
        EnterState(AdminState::SetupOrientation,
                   "(Idle->StallConfig) Entering stall config (skipping login for orientation");
        if (!m_adminUIModeShown) {
            ShowAdminMain();
        }
        ShowLayout("/layout/setup/orientation");
    }
}

void CAdminModule::StepLogin()
{
    if (m_loggedIn && m_setupRequested) {
        m_setupRequested = false;
        EnterState(AdminState::SetupHardware, "(Login->SetupHardware) Login Successful, returning to setup");
        ShowLayout("/layout/setup/hardware");
    } else if (m_loggedIn) {
        EnterState(AdminState::Idle, "(Login->Idle) Login Successful.");
    }
}

void CAdminModule::StepStallDiag()
{
    if (m_diagnosticsRefreshRequested) {
        m_diagnosticsRefreshRequested = false;
        if (m_diagnosticsValid) {
            RefreshDiagnostics();
        } else {
            BuildDiagnostics();
        }
        PostDiagnostics();
    } else if (m_sonarAnalysisRequested) {
        m_sonarAnalysisRequested = false;
        m_sonarAnalysisCancelRequested = false;
        EnterState(AdminState::SonarAnalysis, "(StallDiag->SonarAnalysis) Entering sonar analysis.");
        ShowLayout("/layout/admin/sonaranalysis");
        // The readings so far; every new one follows while the screen shows.
        PostDiagnostics();
    } else if (m_setupRequested) {
        EnterState(AdminState::SetupSummary, "(StallDiag->SetupSummary) Entering stall setup (summary).");
        m_setupRequested = false;
        ShowSetupSummary();
        m_diagnosticsValid = false;
    }
}

void CAdminModule::StepSonarAnalysis()
{
    if (m_sonarAnalysisCancelRequested) {
        EnterState(AdminState::StallDiag, "(SonarAnalysis->StallDiag) Sonar Analysis canceled.");
        m_sonarAnalysisCancelRequested = false;
        ShowLayout("/layout/admin/diagnosticinfo");
    }
}

bool CAdminModule::IsShowing(SetupStep step) const
{
    switch (step) {
    case SetupStep::Orientation:
        return m_state == AdminState::SetupOrientation;
    case SetupStep::Hardware:
        return m_state == AdminState::SetupHardware;
    case SetupStep::Identity:
        return m_state == AdminState::SetupIdentity;
    case SetupStep::Timezone:
        return m_state == AdminState::SetupTimezone;
    case SetupStep::RedButton:
        return m_state == AdminState::SetupRedBtnManual || m_state == AdminState::SetupRedBtn_ReconfigureManual;
    case SetupStep::Count:
        break;
    }
    return false;
}

std::unique_ptr<SetupData> CAdminModule::TakeSetupData(SetupStep step)
{
    return std::move(m_received[static_cast<size_t>(step)]);
}

void CAdminModule::StepSetupOrientation()
{
    const std::unique_ptr<SetupData> data = TakeSetupData(SetupStep::Orientation);
    if (!data) {
        return;
    }
    m_idleTimer.Restart();
    m_setup.orientation = data->values[0];
    ApplyOrientation(m_setup.orientation);
    if (m_loggedIn) {
        EnterState(AdminState::SetupHardware, "(SetupOrientation->SetupHardware) Received orientation data");
        ShowLayout("/layout/setup/hardware");
    } else {
        EnterState(AdminState::Login, "(SetupOrientation->Login) Received orientation data, needs login still");
        DisableLoginCancel();
        ShowLoginLayout();
        ResetLogin();
    }
}

void CAdminModule::StepSetupHardware()
{
    const std::unique_ptr<SetupData> data = TakeSetupData(SetupStep::Hardware);
    if (!data) {
        return;
    }
    m_idleTimer.Restart();
    EnterState(AdminState::SetupIdentity, "(SetupHardware->SetupIdentity) Received hardware data");
    m_setup.stallType = data->values[0];
    m_setup.networkType = data->values[1];
    ShowLayout("/layout/setup/identity");
}

void CAdminModule::StepSetupIdentity()
{
    const std::unique_ptr<SetupData> data = TakeSetupData(SetupStep::Identity);
    if (!data) {
        return;
    }
    m_idleTimer.Restart();
    EnterState(AdminState::SetupTimezone, "(SetupIdentity->SetupTimezone) Received identity data");
    m_setup.stallNumber = data->values[0];
    m_setup.storeNumber = data->values[1];
    ShowLayout("/layout/setup/timezone");
}

void CAdminModule::StepSetupTimezone()
{
    const std::unique_ptr<SetupData> data = TakeSetupData(SetupStep::Timezone);
    if (!data) {
        return;
    }
    m_idleTimer.Restart();
    LOG_DEBUG(kCategory, "(SetupTimezone->SetupRedBtnAuto) Received timezone data");
    m_setup.timeZone = data->values[0];
    if (m_setup.stallType == 2) {
        m_state = AdminState::SetupSummary;
        ShowSetupSummary();
    } else {
        m_state = AdminState::SetupRedBtnAuto;
        StartRedButtonDetection();
        ShowLayout("/layout/setup/redbtn/auto");
    }
}

void CAdminModule::StepRedButtonAuto(bool reconfigure)
{
    if (!m_redButtonTimer.IsExpired() || !m_redButtonDetectionDone) {
        return;
    }
    m_idleTimer.Restart();
    if (m_redButtonDetected) {
        EnterState(AdminState::SetupSummary,
                   reconfigure ? "(SetupRedBtn_ReconfigureAuto->SetupSummary) RedBtn detected successfully"
                               : "(SetupRedBtnAuto->SetupSummary) RedBtn detected successfully");
        ShowSetupSummary();
        return;
    }
    LOG_WARNING(kCategory, "%s",
                reconfigure ? "(SetupRedBtn_ReconfigureAuto->SetupRedBtn_ReconfigureManual) RedBtn detection failed"
                            : "(SetupRedBtnAuto->SetupRedBtnManual) RedBtn detection failed");
    m_state = reconfigure ? AdminState::SetupRedBtn_ReconfigureManual : AdminState::SetupRedBtnManual;
    ShowLayout("/layout/setup/redbtn/manual");
}

void CAdminModule::StepRedButtonManual(bool reconfigure)
{
    if (const std::unique_ptr<SetupData> data = TakeSetupData(SetupStep::RedButton)) {
        m_idleTimer.Restart();
        EnterState(AdminState::SetupSummary,
                   reconfigure ? "(SetupRedBtn_ReconfigureManual->SetupSummary) Received manual red btn data"
                               : "(SetupRedBtnManual->SetupSummary) Received manual red button data");
        m_setup.redButtonProvider = data->values[0];
        ShowSetupSummary();
    } else if (m_redButtonRetryRequested) {
        m_idleTimer.Restart();
        m_redButtonRetryRequested = false;
        if (reconfigure) {
            EnterState(AdminState::SetupRedBtn_ReconfigureAuto,
                       "(SetupRedBtn_ReconfigureManual->SetupRedBtn_ReconfigureAuto) Trying red btn autodetect again");
        } else {
            EnterState(AdminState::SetupRedBtnAuto,
                       "(SetupRedBtnManual->SetupRedBtnAuto) Retrying red button autodetection");
        }
        StartRedButtonDetection();
        ShowLayout("/layout/setup/redbtn/auto");
    }
}

void CAdminModule::StepSetupSummary()
{
    if (m_saveRequested) {
        m_idleTimer.Restart();
        LOG_DEBUG(kCategory, "(SetupSummary->Idle) Setup save requested");
        m_saveRequested = false;
        if (!SaveSetup()) {
            // Nothing was stored: the stall is not set up, so the summary stays for another try.
            ShowSetupSummary();
            return;
        }
        m_state = AdminState::Idle;
        if (m_setupAtBoot) {
            // The boot's wizard is over: from now on the login screen times out as usual.
            m_setupAtBoot = false;
            ReadDeviceConfig();
            ReadAdminConfig();
            m_diagnosticsRefreshRequested = true;
            m_idleTimer.SetTimeout(m_idleSeconds);
            m_idleTimer.Restart();
            ShowBoot();
        } else {
            ShowShutdown();
        }
    } else if (m_setupRequested) {
        m_idleTimer.Restart();
        EnterState(AdminState::SetupOrientation, "(SetupSumary->SetupOrientation) Setup retry requested");
        m_setupRequested = false;
        ShowLayout("/layout/setup/orientation");
    } else if (m_redButtonReconfigureRequested) {
        m_idleTimer.Restart();
        EnterState(AdminState::SetupRedBtn_ReconfigureManual,
                   "(SetupSummary->SetupRedBtn_ReconfigureManual) Red Btn reconfigure requested");
        m_redButtonReconfigureRequested = false;
        ShowLayout("/layout/setup/redbtn/manual");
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

// ---- Set-up wizard -----------------------------------------------------------------------------------------

void CAdminModule::LoadSetupValues()
{
    m_setup.orientation = m_orientation;
    m_setup.networkType = m_networkType == "Wired" ? 1 : 0;
    m_setup.stallType = m_stallType == "DriveThru" ? 2 : m_stallType == "Patio" ? 1 : 0;
    m_setup.stallNumber = m_stallNumber;
    m_setup.storeNumber = m_storeNumber;
    m_setup.redButtonProvider = m_redButtonProvider == "TARVEX" ? 1 : 0;
    if (m_timeZone == "Central Standard Time") {
        m_setup.timeZone = 1;
    } else if (m_timeZone == "Eastern Standard Time") {
        m_setup.timeZone = 0;
    } else if (m_timeZone == "Mountain Standard Time") {
        m_setup.timeZone = 2;
    } else {
        m_setup.timeZone = 3;
    }
}

void CAdminModule::StartRedButtonDetection()
{
    // The PC image that came with the stall tells which button is fitted; the hardware is never probed.
    ReadImageVersion();
    const std::string version = Lower(m_diagnostics.GetImageVers());
    m_setup.redButtonProvider = 0;
    m_redButtonDetected = !version.empty();
    if (m_redButtonDetected) {
        for (const char* board : { "gold_d", "gold_v3", "gold_v2" }) {
            if (version.find(board) != std::string::npos) {
                m_setup.redButtonProvider = 1;
            }
        }
    }
    m_redButtonDetectionDone = true;
    m_redButtonTimer.SetTimeout(1);
    m_redButtonTimer.Restart();
}

void CAdminModule::ShowSetupSummary()
{
    auto packet = MakeUIPacket("DATA", "/setup/summary");
    packet->SetPayload(Slot::First, std::make_unique<SetupValues>(m_setup));
    PostToUI(std::move(packet));
    ShowLayout("/layout/setup/summary");
}

bool CAdminModule::SaveSetup()
{
    LOG_INFO(kCategory, "Setting stall config.");
    if (!g_pConfiguration) {
        return false;
    }
    // The new values go live only once the file holds them: a failed save leaves the stall as it was.
    CConfiguration staged;
    staged.SetString("Setup", "RedButtonProvider", g_pConfiguration->GetString("Setup", "RedButtonProvider"),
                     kConfigSource);
    WriteSetupValues(staged);
    // Once the file is written the stall counts as set up: a save cut before its last computer setting leaves this
    // mark, and the next boot applies the settings again (each is safe to repeat).
    const std::string pending = RootFolder() + kComputerSettingsPending;
    if ((m_mayChangeComputerSettings && !WriteFileAtomically(pending, "", 0644, nullptr)) ||
        !SaveSetupConfig(staged, SetupWizardKeys())) {
        LOG_ERROR(kCategory, "The stall setup could not be saved; showing the summary again.");
        RemoveFile(pending);
        return false;
    }
    WriteSetupValues(*g_pConfiguration);
    if (m_mayChangeComputerSettings) {
        ApplySetupToComputer(m_setup.storeNumber, m_setup.stallNumber, TimeZoneName(m_setup.timeZone));
        RemoveFile(pending);
    }
    LOG_TRACE(kCategory, "Notify Stall Device of stall setup completion.");
    PostPacket(m_toStallDevice, MakePacket("POST", "/stall/setup/done", "REQUEST"), kCategory);
    return true;
}

void CAdminModule::WriteSetupValues(CConfiguration& config) const
{
    config.SetInt("Setup", "StoreNumber", m_setup.storeNumber, kConfigSource);
    config.SetInt("Setup", "StallNumber", m_setup.stallNumber, kConfigSource);
    config.SetString("Setup", "StoreIP", GetStoreServerAddress(m_setup.storeNumber), kConfigSource);
    config.SetString("App", "StallType", StallTypeName(m_setup.stallType), kConfigSource);
    config.SetString("Setup", "TimeZone", TimeZoneName(m_setup.timeZone), kConfigSource);
    if (m_setup.redButtonProvider == 0 || m_setup.redButtonProvider == 1) {
        config.SetString("Setup", "RedButtonProvider", m_setup.redButtonProvider == 1 ? "TARVEX" : "IDTECH",
                         kConfigSource);
    }
    config.SetInt("App", "StallOrientation", m_setup.orientation, kConfigSource);
    config.SetString("Setup", "NetworkType", m_setup.networkType == 1 ? "Wired" : "Wireless", kConfigSource);
}

void CAdminModule::ApplySetupToComputer(int32_t storeNumber, int32_t stallNumber, const std::string& timeZone)
{
    KillAtTestPoint("VALKO_SETUP_KILL_AT", "SetStallComputerName");
    SetStallComputerName(storeNumber, stallNumber);
    SetTimeZone(timeZone);
    KillAtTestPoint("VALKO_SETUP_KILL_AT", "SetPdReceiverAddress");
    SetPdReceiverAddress(GetStallIpAddress(storeNumber, stallNumber));
    LOG_DEBUG(kCategory, "Setting EPS Values: Company %d, Store %d.", kEpsCompanyNumber, storeNumber);
    SetEpsCompanyNumber(kEpsCompanyNumber);
    SetEpsStoreNumber(storeNumber);
}

void CAdminModule::FinishPendingComputerSettings()
{
    const std::string pending = RootFolder() + kComputerSettingsPending;
    // A stall not set up has nothing saved to apply; its wizard's save applies the settings.
    if (!m_mayChangeComputerSettings || !PathExists(pending) || !PathExists(GetConfigFilePath("SETUP"))) {
        return;
    }
    LOG_WARNING(kCategory, "The stall setup saved before a stop did not finish its computer settings; applying them.");
    ApplySetupToComputer(m_storeNumber, m_stallNumber, m_timeZone);
    RemoveFile(pending);
}

// ---- Diagnostics and the card-reader test ------------------------------------------------------------------

std::string CAdminModule::RootFolder() const
{
    return g_pConfiguration ? g_pConfiguration->GetString("App", "RootFolder") : std::string();
}

void CAdminModule::ReadImageVersion() { m_diagnostics.SetImageVers(::ReadImageVersion(RootFolder())); }

void CAdminModule::BuildDiagnostics()
{
    m_diagnostics.store = m_storeNumber;
    m_diagnostics.stall = m_stallNumber;
    m_diagnostics.SetCurrVers(kStallSoftwareVersion);
    m_diagnostics.SetStoreIP(m_storeAddress);
    m_diagnostics.SetStorePort(std::to_string(m_storePort));
    m_diagnostics.SetCompName(GetActiveComputerName());
    m_diagnostics.SetRegistryName(GetPendingComputerName());
    // A press made before the screen was opened (on the login screen, say) is still the last one.
    m_diagnostics.SetRedBtnStatus(RedButtonStatusText());
    // Cars come and go while the customer screens show: the last of them is still the last car event.
    m_diagnostics.SetCarDetectionStatus(!m_carDetectionEnabled   ? "Disabled"
                                        : m_lastCarEvent.empty() ? "No car events"
                                                                 : m_lastCarEvent);
    m_diagnostics.SetCardReaderStatus("Connecting");
    m_networkAdapter = m_networkType == "Wireless" ? GetWifiAdapterGuid() : GetWiredAdapterGuid();
    if (!m_networkAdapter.empty()) {
        const AdapterIpConfig address = GetAdapterIpConfig(m_networkAdapter);
        m_diagnostics.SetIPAdd(address.ipAddress);
        m_diagnostics.SetSubnet(address.subnetMask);
        m_diagnostics.SetGateway(address.gateway);
        const std::vector<std::string> servers = SplitAtComma(address.dnsServers);
        if (servers.size() == 2) {
            m_diagnostics.SetPrimDNS(servers[0]);
            m_diagnostics.SetSecDNS(servers[1]);
        }
    } else {
        LOG_WARNING(kCategory, "Network interface not found.");
    }
    m_connectionWait.Restart();
    RefreshDiagnostics();
    m_diagnosticsValid = true;
}

void CAdminModule::RefreshDiagnostics()
{
    m_diagnostics.SetSysTime(LocalTimeText("%m/%d/%y %I:%M %p"));
    if (m_networkType == "Wireless" && !m_networkAdapter.empty()) {
        const WlanInterfaceState wlan = GetWlanInterfaceStateText(m_networkAdapter);
        m_diagnostics.SetAccPntConn(wlan.state + " (Signal strength: " + wlan.signal + "%)");
    }
    m_diagnostics.SetCompName(GetActiveComputerName());
    m_diagnostics.SetRegistryName(GetPendingComputerName());
    m_diagnostics.SetStoreConn(IsStallOnline() ? "Connected" : "Disconnected");
    m_connectionWaitSeconds = static_cast<int32_t>(m_connectionWait.GetElapsed());
    SendToPaymentService("/payment/connection", "AdminModule", nullptr);
}

void CAdminModule::PostDiagnostics()
{
    LOG_TRACE(kCategory, "Updating stall diagnostics");
    auto packet = MakePacket("POST", "/admin/info");
    packet->SetTo(std::string(kUIManager) + "|" + kAdminUIMode);
    packet->SetPayload(Slot::First, m_diagnostics.Clone());
    PostToUI(std::move(packet));
}

void CAdminModule::PostDiagnosticsWhenShown()
{
    if (IsActive() && (m_state == AdminState::StallDiag || m_state == AdminState::SonarAnalysis)) {
        PostDiagnostics();
    }
}

void CAdminModule::ShowPaymentRefresh() { PostAdminUI("SHOW", "/admin/refresh", "Showing payment refresh"); }
void CAdminModule::HidePaymentRefresh() { PostAdminUI("HIDE", "/admin/refresh", "Hiding payment refresh"); }

void CAdminModule::SendBeginPayment()
{
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation("BEGIN_PAYMENT");
    record->SetTicketNumber("1");
    record->SetSubticketNumber("0");
    record->SetAmountRequested(1);
    SendToPaymentService("/send/packet", "AdminModule", std::move(record));
}

void CAdminModule::SendEndPayment()
{
    auto record = std::make_unique<CPaymentInfo>();
    record->SetOperation("END_PAYMENT");
    SendToPaymentService("/send/packet", "BasePaymentDriver", std::move(record));
}

void CAdminModule::SendToPaymentService(const char* resource, const char* source, std::unique_ptr<CPaymentInfo> record)
{
    auto packet = MakePacket("POST", resource, record ? "RQST" : "-");
    packet->SetTo(kPaymentService);
    packet->SetFrom(source);
    if (record) {
        packet->SetPayload(Slot::First, std::move(record));
    }
    PostPacket(m_toPaymentService, std::move(packet), kCategory);
}

void CAdminModule::OnPaymentRecord(const CPaymentInfo& record)
{
    if (record.GetOperation() == "PAYMENT_SWIPE") {
        m_diagnostics.SetCardReaderStatus("Swipe at " + LocalTimeText("%I:%M:%S %p"));
        m_paymentRefreshNeeded = false;
        SendEndPayment();
        ShowPaymentRefresh();
    } else if (record.GetOperation() == "ERROR") {
        m_diagnostics.SetCardReaderStatus("Error. Please refresh.");
        m_paymentRefreshNeeded = true;
        ShowPaymentRefresh();
    } else if (record.GetState() == "PaymentActive") {
        m_diagnostics.SetCardReaderStatus("Ready for Swipe");
        m_paymentRefreshNeeded = false;
        HidePaymentRefresh();
    } else if (record.GetOperation() == "END_PAYMENT") {
        m_paymentRefreshNeeded = false;
    } else if (record.GetErrorCode() == "FAILURE") {
        m_diagnostics.SetCardReaderStatus("Unknown. Please refresh.");
        m_paymentRefreshNeeded = true;
        ShowPaymentRefresh();
    }
    PostDiagnostics();
}

void CAdminModule::OnPaymentConnection(bool connected)
{
    if (m_paymentConnected && !connected) {
        m_connectionWaitSeconds = 0;
        m_connectionWait.Restart();
    } else if (!m_paymentConnected && connected) {
        m_paymentRefreshNeeded = false;
        SendBeginPayment();
        m_diagnostics.SetCardReaderStatus("Initializing");
        HidePaymentRefresh();
    }
    m_paymentConnected = connected;
    if (!connected) {
        m_paymentRefreshNeeded = true;
        m_diagnostics.SetCardReaderStatus("Connecting for " + std::to_string(m_connectionWaitSeconds) + " seconds");
        ShowPaymentRefresh();
    }
    PostDiagnostics();
}

void CAdminModule::OnPaymentRefreshPressed()
{
    if (m_paymentRefreshNeeded) {
        m_connectionWait.Restart();
        SendToPaymentService("/payment/refresh", "AdminModule", nullptr);
    } else {
        SendBeginPayment();
    }
}

// ---- Packets to the UI and the stall device ----------------------------------------------------------------

void CAdminModule::ShowLayout(const std::string& path)
{
    LOG_TRACE(kCategory, "Showing layout \"%s\"", path.c_str());
    auto packet = MakeUIPacket("PUT", "/ui/layout");
    packet->SetPayload(Slot::First, std::make_unique<std::string>(path));
    m_currentLayout = path;
    PostToUI(std::move(packet));
}

void CAdminModule::ShowAdminMain()
{
    LOG_TRACE(kCategory, "Showing admin main");
    auto packet = MakeUIPacket("PUT", "/ui/mode");
    packet->SetTo(kUIManager);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(kAdminUIMode));
    m_adminUIModeShown = true;
    m_bootScreenShown = false;
    PostToUI(std::move(packet));
}

void CAdminModule::ShowBoot()
{
    LOG_TRACE(kCategory, "Showing boot");
    auto packet = MakeUIPacket("SHOW", "/boot");
    packet->SetTo(kUIManager);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(kAdminUIMode));
    m_currentLayout.clear();
    m_bootScreenShown = true;
    m_adminUIModeShown = false;
    PostToUI(std::move(packet));
}

void CAdminModule::ShowShutdown()
{
    LOG_TRACE(kCategory, "Showing shutdown");
    auto packet = MakeUIPacket("SHOW", "/shutdown");
    packet->SetTo(kUIManager);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(kAdminUIMode));
    m_currentLayout.clear();
    m_shutdownScreenShown = true;
    m_adminUIModeShown = false;
    PostToUI(std::move(packet));
}

void CAdminModule::ShowLoginLayout()
{
    SendLoginImageVersion();
    ShowLayout("/layout/admin/enterlogincredentials");
}

void CAdminModule::SendLoginImageVersion()
{
    LOG_TRACE(kCategory, "Setting login image version");
    auto packet = MakePacket("POST", "/login/imageversion");
    packet->SetTo(std::string(kUIManager) + "|" + kAdminUIMode);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(m_diagnostics.GetImageVers()));
    PostToUI(std::move(packet));
}

void CAdminModule::ShowLoginError()
{
    LOG_TRACE(kCategory, "Showing login error");
    auto packet = MakePacket("POST", "/login/error");
    packet->SetTo(std::string(kUIManager) + "|" + kAdminUIMode);
    packet->SetPayload(Slot::First, std::make_unique<std::string>("Invalid password. Please try again."));
    PostToUI(std::move(packet));
}

void CAdminModule::ResetLogin() { PostAdminUI("POST", "/login/reset", "Resetting login"); }
void CAdminModule::EnableLoginCancel() { PostAdminUI("ENABLE", "/admin/login/cancelbutton", "Enabling login cancel"); }
void CAdminModule::DisableLoginCancel()
{
    PostAdminUI("DISABLE", "/admin/login/cancelbutton", "Disabling login cancel");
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
    packet->SetPayload(Slot::First, std::make_unique<int32_t>(orientation));
    PostToUI(std::move(packet));
}

void CAdminModule::ForwardBootText(const char* resource, const std::string& text)
{
    auto packet = MakePacket("POST", resource);
    packet->SetTo("UIMgr");
    packet->SetPayload(Slot::First, std::make_unique<std::string>(text));
    PostToUI(std::move(packet));
}

void CAdminModule::PostAdminUI(const char* verb, const char* resource, const char* trace)
{
    LOG_TRACE(kCategory, "%s", trace);
    auto packet = MakePacket(verb, resource);
    packet->SetTo(std::string(kUIManager) + "|" + kAdminUIMode);
    PostToUI(std::move(packet));
}

std::unique_ptr<CAppBusPacket> CAdminModule::MakeUIPacket(const char* verb, const char* resource) const
{
    auto packet = MakePacket(verb, resource);
    packet->SetTo(std::string(kUIManager) + "|" + kAdminUIMode);
    packet->SetFrom(kSource);
    return packet;
}

void CAdminModule::SendStallDeviceRequest(const char* resource, const char* text)
{
    LOG_INFO(kCategory, "%s", text);
    PostPacket(m_toStallDevice, MakePacket("POST", resource, "REQUEST"), kCategory);
}
