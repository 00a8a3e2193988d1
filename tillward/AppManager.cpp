/*
 * Runs the payment program from start-up to exit. Init loads the configuration in layers, opens
 * the log between them and joins the server, manager and device workers by queues; Run starts the
 * workers and sleeps on the stop event; Shutdown waits for them and frees what they used. The
 * calls must come in that order, because the workers rely on the global configuration and log
 * manager and on the queues held by this object. A worker that will not end changes the shutdown:
 * whatever it may still touch stays allocated.
 */
#include "tillward/AppManager.h"

#include "platform/message_window/MessageWindow.h"
#include "tillward/TillwardConfig.h"
#include "tillward/device/QEVDeviceManager.h"
#include "utilities/FileSystem.h"
#include "utilities/Path.h"
#include "utilities/Stopwatch.h"
#include "utilities/WorkerThread.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/LogLines.h"
#include "utilities/crash_handler/CrashHandler.h"

#include <algorithm>

namespace {

constexpr const char* kCategory = "AppManager";
constexpr const char* kProgramName = "tillward";
constexpr size_t kBannerWidth = 56;
// At least one millisecond, so that a pass with an overdue pump still sleeps instead of spinning.
constexpr uint32_t kMinStopWaitMs = 1;

// The stop event ends the wait at once; otherwise the loop sleeps until the next look for the quit message.
uint32_t StopWaitMs(float secondsSincePump)
{
    // Right after a pump about 13.9 ms remain, which is cut to 13 and raised to 14. Rounding up
    // this way keeps the wait from ending just short of the pump and costing an extra pass.
    const float untilPump = CAppManager::kPumpSeconds - secondsSincePump;
    if (untilPump <= 0.0f) {
        return kMinStopWaitMs;
    }
    return std::max(kMinStopWaitMs, static_cast<uint32_t>(untilPump * 1000.0f) + 1);
}

// Centres the title in a line of stars; an odd star goes to the right. " tillward Starting " has
// 19 characters, which leaves 37 stars, 18 before and 19 after. A title wider than the banner gets
// none, as the unsigned subtraction would otherwise wrap.
std::string BannerTitle(const char* word)
{
    const std::string title = std::string(" ") + kProgramName + " " + word + " ";
    const size_t stars = title.size() < kBannerWidth ? kBannerWidth - title.size() : 0;
    return std::string(stars / 2, '*') + title + std::string(stars - stars / 2, '*');
}

}  // namespace

CAppManager::CAppManager()
    : m_deviceManager(std::make_unique<CQEVDeviceManager>())
{
}

CAppManager::~CAppManager() = default;

// ---- Start-up ----------------------------------------------------------------------------------------------

void CAppManager::Init(int argc, char** argv)
{
    // A signal still set from before would end the main loop on its first wait.
    m_stopEvent.Reset();
    // Empty means no command-line file, which the loader below accepts and skips.
    m_commandLinePath = argc > 1 && argv[1] ? argv[1] : "";

    // The store has to exist before anything is loaded, and the program's own file has to be read
    // before the log opens, since it may change the log folder.
    RegisterTillwardConfigDefaults();
    LoadTillwardAppConfig();
    // The log folder and the days kept come from the defaults and the program's own file only.
    InitLogging();
    // Loading the program's own file may have raised warnings while there was no log to take them;
    // they are written now.
    for (const std::string& warning : TakeConfigWarningsBeforeLog()) {
        LOG_WARNING(kCategory, "%s", warning.c_str());
    }
    LoadTillwardRootConfigFiles();
    LoadTillwardCommandLineConfig(m_commandLinePath);
    // InitLogging set the global level from the first two layers only. The files loaded since may
    // have changed it, so it is applied again.
    g_pLogManager->SetGlobalLevel(g_pConfiguration->GetInt("App", "GlobalLogLevel"));
    g_pLogManager->SetListenerLevel(g_pConfiguration->GetInt("App", "ConsoleLogLevel"));

    // Without a console nobody may read standard output.
    if (g_pConfiguration->GetBool("App", "ShowConsole")) {
        OpenConsole();
        // The log manager now points at a member of this object, which is one more reason to keep
        // the object alive for as long as logging goes on.
        g_pLogManager->SetListener(&m_console);
    }
    if (g_pConfiguration->GetBool("App", "ShowSystemTray")) {
        LOG_DEBUG(kCategory, "No tray icon on this platform; SIGINT and SIGTERM end the program");
    }
    LOG_OWN_LINES(LogLevel::Info, kCategory, "Config values \n", DumpConfiguration(*g_pConfiguration));

    // Left until every file is loaded, because the crash folder lies below the final root folder.
    SetCrashPaths();
    m_server.Init(g_pConfiguration->GetInt("Operations", "ServePaymentPort"));
    m_manager.Init(g_pConfiguration->GetInt("App", "ApplicationHangTime"));
    m_manager.SetRootFolder(g_pConfiguration->GetString("App", "RootFolder"));
    // The manager gets the same event the main loop waits on, so it can end the program from its
    // own thread.
    m_manager.SetQuitEvent(&m_stopEvent);
    m_deviceManager->Init();
    WireQueues();
}

void CAppManager::InitLogging()
{
    const CConfiguration& config = *g_pConfiguration;
    // Owned through the global pointer; Shutdown deletes it, unless a worker is left running.
    g_pLogManager = new CLogManager();
    g_pLogManager->SetLogFolder(CPath(config.GetString("App", "RootFolder") + "/logs/tillward/"));
    g_pLogManager->SetDailyFiles(config.GetInt("App", "NumDaysLogsToKeep"));
    g_pLogManager->SetCompression(true, 0, 1);
    g_pLogManager->SetGlobalLevel(config.GetInt("App", "GlobalLogLevel"));
    g_pLogManager->Open();
    g_pLogManager->Start();
}

void CAppManager::SetCrashPaths()
{
    InstallCrashHandler();
    const std::string folder = TillwardRootPath("/minidump/tillward/");
    // The folder is created before the three report paths are handed over, so that it need not be
    // made during a crash.
    CreateDirectoryTree(folder);
    SetCrashReportFilePath((folder + "CrashReport.txt").c_str());
    SetCallStackFilePath((folder + "crash_call_stack.txt").c_str());
    SetMiniDumpFilePath((folder + "MiniDump.dmp").c_str());
}

void CAppManager::WireQueues()
{
    // Each queue is one side's output and the other side's input: what the manager puts into
    // m_managerToServer the server takes out. Swapping a pair would leave both sides reading their
    // own messages.
    m_server.SetInQueue(&m_managerToServer);
    m_server.SetOutQueue(&m_serverToManager);
    m_manager.SetServerInQueue(&m_serverToManager);
    m_manager.SetServerOutQueue(&m_managerToServer);
    m_manager.SetDeviceInQueue(&m_deviceToManager);
    m_manager.SetDeviceOutQueue(&m_managerToDevice);
    m_deviceManager->SetInQueue(&m_managerToDevice);
    m_deviceManager->SetOutQueue(&m_deviceToManager);
    // This notice goes straight to the manager, past the queues. The lambda holds this object,
    // which must therefore outlive the device manager's use of it.
    m_deviceManager->SetSaleSentListener(
        [this](const std::string& sequenceNumber) { m_manager.OnSaleSent(sequenceNumber); });
}

// ---- Running -----------------------------------------------------------------------------------------------

void CAppManager::Run()
{
    Start();
    CStopwatch stopwatch;
    stopwatch.Start();
    while (true) {
        if (stopwatch.GetElapsedSeconds() >= kPumpSeconds) {
            stopwatch.Restart();
            PumpWindowMessages();
            // SIGINT and SIGTERM arrive as the quit message: the path of the tray's "E&xit".
            if (TakeQuitMessage()) {
                // The wait below then finds the event set, so a quit message ends the loop in the
                // same pass.
                m_stopEvent.Set(1);
            }
        }
        // The manager can set the event at any moment, and this wait wakes for it without sitting
        // out the pump interval.
        if (m_stopEvent.Wait(StopWaitMs(stopwatch.GetElapsedSeconds()))) {
            break;
        }
    }
    Stop();
}

void CAppManager::Start()
{
    LogBanner("Starting");
    m_server.StartThread();
    m_manager.StartThread();
    m_deviceManager->StartThread();
}

void CAppManager::Stop()
{
    LogBanner("Stopping");
    // All three are told to stop before Shutdown waits for the first, so they wind down side by
    // side.
    m_server.Stop();
    m_manager.Stop();
    m_deviceManager->Stop();
}

void CAppManager::LogBanner(const char* word)
{
    const std::string stars(kBannerWidth, '*');
    const std::string title = BannerTitle(word);
    LOG_INFO(kCategory, "%s", "");
    LOG_INFO(kCategory, "%s", stars.c_str());
    LOG_INFO(kCategory, "%s", title.c_str());
    LOG_INFO(kCategory, "%s", stars.c_str());
    LOG_INFO(kCategory, "%s", "");
}

// ---- Shutdown ----------------------------------------------------------------------------------------------

bool CAppManager::LeftRunning(bool stopped, const char* name)
{
    // Takes the result of WaitForStop, where true means ended, and returns the opposite for the
    // flags kept by Shutdown.
    if (!stopped) {
        LOG_ERROR(kCategory, "%s thread did not stop within %u ms; it is left running", name,
                  CWorkerThread::kStopTimeoutMs);
    }
    return !stopped;
}

void CAppManager::Shutdown()
{
    // Nothing a worker touches is freed before it has ended; one that would not end keeps all of it.
    m_serverLeftRunning = LeftRunning(m_server.WaitForStop(), "PaymentServer");
    // Every worker is waited for, even after an earlier one has failed to end, so that the flags
    // are complete before anything is freed.
    m_managerLeftRunning = LeftRunning(m_manager.WaitForStop(), "PaymentManager");
    m_deviceLeftRunning = LeftRunning(m_deviceManager->WaitForStop(), "DeviceManager");

    if (!m_serverLeftRunning) {
        m_server.Shutdown();
    }
    if (!m_deviceLeftRunning) {
        m_deviceManager->Shutdown();
    }
    // One running worker is enough to keep both the configuration and the log manager, as all of
    // them share these.
    const bool keepShared = HasWorkerLeftRunning();
    if (!keepShared) {
        DeleteConfiguration();
    }
    // Null when Init never got as far as InitLogging.
    CLogManager* logManager = g_pLogManager;
    if (logManager) {
        // The log is closed even when its object is kept for a worker that is still running.
        logManager->Shutdown();
        logManager->Stop();
    }
    if (!keepShared) {
        // The global is cleared before the delete, so it never points at a freed log manager.
        g_pLogManager = nullptr;
        delete logManager;
    }
}
