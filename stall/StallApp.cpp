#include "stall/StallApp.h"

#include "platform/message_window/MessageWindow.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/device/StallDevice.h"
#include "stall/modules/PaymentDriver.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/UIStartup.h"
#include "utilities/Stopwatch.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/LogLines.h"
#include "utilities/log_manager/Log_Manager.h"

#include <csignal>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr const char* kCategory = "Stall App";
constexpr const char* kStars = "******************************************";
constexpr int kMinSleepMs = 1;

}  // namespace

StallApp::StallApp()
{
    g_pApplication = this;
}

StallApp::~StallApp()
{
    m_ui.reset();
    g_pApplication = nullptr;
}

void StallApp::Init(const std::string& commandLinePath)
{
    RegisterConfigDefaults();
    LoadAppConfig();
    m_sysGen.InitLogging();
    LoadPaymentConfig();
    LoadTuningConfig();
    LoadSetupConfig();
    LoadFeaturesConfig();
    LoadCommandLineConfig(commandLinePath);
    m_sysGen.ApplyLogLevel();

    if (g_pLogManager) {
        LOG_INFO(kCategory, "%s", kStars);
        LOG_INFO(kCategory, "*** Stall STARTING ***********************");
        LOG_INFO(kCategory, "%s", kStars);
        LOG_INFO(kCategory, "Software Version: %s", kStallSoftwareVersion);
        LOG_OWN_LINES(LogLevel::Info, kCategory, "Config Values:\n", DumpConfiguration(*g_pConfiguration));
    }

    m_sysGen.Init();
    m_runHeadless = g_pConfiguration->GetBool("App", "RunHeadless");
    m_showFrameRate = g_pConfiguration->GetBool("App", "ShowFrameRate");
    m_modulesToUI = m_sysGen.GetModulesToUIQueue();
    m_uiToModules = m_sysGen.GetUIToModulesQueue();
    if (m_runHeadless && m_modulesToUI) {
        // Before the workers start: the pushing side reads the wake without a lock.
        m_modulesToUI->SetTakerWake(m_headlessWake);
    }
    if (!m_runHeadless) {
        CreateUI();
        // Only a stall with a UI offers tips; the drivers ask its current mode.
        CPaymentDriver::SetTippingQuestion(&IsTippingEnabled);
    }
}

void StallApp::CreateUI()
{
    m_ui = std::make_unique<CStallUI>();
    m_ui->Create(m_modulesToUI, m_uiToModules);
}

void StallApp::Start()
{
    m_stopEvent.Reset();
    m_sysGen.Start();
}

void StallApp::Run()
{
    if (m_ui) {
        RunUI();
    } else {
        RunHeadless();
    }
}

void StallApp::RunUI()
{
    m_ui->StartLoop(m_showFrameRate);
    CStopwatch stopwatch;
    stopwatch.Start();
    while (true) {
        int closeSignal = 0;
        if (!m_ui->Pump(&closeSignal)) {
            LogCloseRequest(closeSignal);
        }
        CloseDuringBoot();
        const float dt = stopwatch.GetElapsedSeconds();
        stopwatch.Restart();
        m_ui->RunFrame(dt);
        // Paced at the display's refresh: a still stall does not spin a core.
        if (m_stopEvent.Wait(m_ui->WaitBeforeNextPass())) {
            break;
        }
    }
}

void StallApp::RunHeadless()
{
    const std::shared_ptr<CWorkerWake> wake = m_headlessWake;
    SetPumpWake([wake] { wake->Signal(); });
    std::vector<int> quitFd;
    if (QuitMessageFd() >= 0) {
        quitFd.push_back(QuitMessageFd());
    }
    CStopwatch stopwatch;
    stopwatch.Start();
    while (true) {
        if (stopwatch.GetElapsedSeconds() >= kHeadlessDrainSeconds && m_modulesToUI->HasItems()) {
            stopwatch.Restart();
            ForwardHeadlessUIPackets(*m_modulesToUI, *m_uiToModules);
        }
        PumpWindowMessages();
        HandleCloseRequest();
        if (m_stopEvent.Wait(0)) {
            break;
        }
        wake->Wait(HeadlessSleepMs(stopwatch.GetElapsedSeconds()), quitFd);
    }
    SetPumpWake({});
}

int StallApp::HeadlessSleepMs(float secondsSinceDrain) const
{
    if (!m_modulesToUI->HasItems()) {
        // A close asked of the stall device is looked at again every period, as the device may yet go back to
        // its boot, which leaves the close to this loop.
        return m_closeRequested ? static_cast<int>(kHeadlessDrainSeconds * 1000.0f) + 1 : -1;
    }
    const float untilDrain = kHeadlessDrainSeconds - secondsSinceDrain;
    if (untilDrain <= 0.0f) {
        return kMinSleepMs;
    }
    return std::max(kMinSleepMs, static_cast<int>(untilDrain * 1000.0f) + 1);
}

void StallApp::ForwardHeadlessUIPackets(CAppBusQueue& modulesToUI, CAppBusQueue& uiToModules)
{
    while (std::unique_ptr<CAppBusPacket> packet = modulesToUI.Pop()) {
        LOG_DEBUG(kCategory, "UI Packet to %s for \"%s\", \"%s\"", packet->GetDestination().c_str(),
                  packet->GetVerb().c_str(), packet->GetResource().c_str());
        if (packet->Matches("POST", "/marketing/data")) {
            // The UI mode's answer once it has taken up new marketing; the record goes with the packet.
            auto updated = std::make_unique<CAppBusPacket>();
            updated->SetVerbResource("POST", "/marketing/updated");
            updated->PushDestination("RetailMktgDriver");
            updated->PushDestination("RetailModule");
            updated->PushDestination("ModuleMgr");
            PostPacket(&uiToModules, std::move(updated), kCategory);
            continue;
        }
        if (!packet->Matches("SHOW", "/shutdown")) {
            continue;
        }
        packet->SetDestination("AdminModule");
        packet->PushDestination("Module Mgr");
        packet->SetSource("Admin Mode");
        PostPacket(&uiToModules, std::move(packet), kCategory);
    }
}

void StallApp::HandleCloseRequest()
{
    // SIGINT and SIGTERM take the path of the quit message: that of closing the window.
    int closeSignal = 0;
    if (TakeQuitMessage(&closeSignal)) {
        LogCloseRequest(closeSignal);
    }
    CloseDuringBoot();
}

void StallApp::LogCloseRequest(int closeSignal)
{
    if (closeSignal != 0) {
        LOG_INFO(kCategory, "Received %s: closing the program", closeSignal == SIGINT ? "SIGINT" : "SIGTERM");
    }
    m_closeRequested = true;
    RequestClose();
}

void StallApp::CloseDuringBoot()
{
    // The stall device carries out a close only outside its boot, and a stall that is not set up stays in the
    // boot until it is: then the close happens here, through the same shutdown of every worker.
    if (m_closeRequested && !m_stopEvent.IsSet() && m_sysGen.GetStallDevice().IsBooting()) {
        LOG_INFO(kCategory, "Closing during the boot");
        m_stopEvent.Set(1);
    }
}

void StallApp::RequestClose()
{
    m_sysGen.GetStallDevice().ProposeShutdown(ShutdownAction::CloseApp, 1);
}

void StallApp::Shutdown()
{
    LogBanner("*** Stall STOPPING ***********************");
    if (m_ui) {
        m_ui->DestroyWindow();
    }
    m_sysGen.Stop();
}

void StallApp::Final()
{
    LogBanner("*** Stall STOPPED ************************");
    if (m_ui) {
        CPaymentDriver::SetTippingQuestion(nullptr);
        m_ui->Release();
        m_ui.reset();
    }
    m_sysGen.Cleanup();
    // A worker left running may still read the configuration.
    if (!m_sysGen.HasWorkerLeftRunning()) {
        DeleteConfiguration();
    }
}

void StallApp::LogBanner(const char* title)
{
    LOG_INFO(kCategory, "%s", kStars);
    LOG_INFO(kCategory, "%s", title);
    LOG_INFO(kCategory, "%s", kStars);
}
