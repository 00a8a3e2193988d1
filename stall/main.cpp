// The stall program, for now its foundation only: configuration, logging and the start banner.
// InitStall's steps are those the application object's start-up will run.

#include "stall/StallConfig.h"
#include "utilities/Path.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/log_manager/Log_Manager.h"

#include <string>

namespace {

constexpr const char* kCategory = "Stall App";
constexpr const char* kSoftwareVersion = "7.0.0.484";

void ApplyLogLevel()
{
    if (g_pLogManager && g_pConfiguration) {
        g_pLogManager->SetGlobalLevel(g_pConfiguration->GetInt("App", "GlobalLogLevel"));
    }
}

// Creates the process-wide log manager from the configuration and starts it with the console as listener.
void InitLogging(CLogListener& console)
{
    CConfiguration& config = *g_pConfiguration;
    const std::string folder = CPath(config.GetString("App", "RootFolder") + "/logs/stall/").ToString();
    const int daysToKeep = config.GetInt("App", "NumDaysLogsToKeep");
    const int chunkDelayMs = config.GetInt("App", "GzipChunkDelayMilliseconds");
    const int chunksPerPause = config.GetInt("App", "GzipNumConsecutiveInputChunks");

    g_pLogManager = new CLogManager();
    g_pLogManager->SetLogFolder(folder);
    g_pLogManager->SetCompression(true, chunkDelayMs, chunksPerPause);
    g_pLogManager->SetDailyFiles(daysToKeep);
    ApplyLogLevel();
    g_pLogManager->Open();
    g_pLogManager->SetListener(&console);
    g_pLogManager->Start();
}

void StopLogging()
{
    CLogManager* manager = g_pLogManager;
    if (!manager) {
        return;
    }
    manager->Shutdown();
    manager->Stop();
    g_pLogManager = nullptr;
    delete manager;
}

void LogStartBanner()
{
    if (!g_pLogManager || !g_pConfiguration) {
        return;
    }
    LOG_INFO(kCategory, "******************************************");
    LOG_INFO(kCategory, "*** Stall STARTING ***********************");
    LOG_INFO(kCategory, "******************************************");
    LOG_INFO(kCategory, "Software Version: %s", kSoftwareVersion);
    LOG_INFO(kCategory, "Config Values:\n%s", DumpConfiguration(*g_pConfiguration).c_str());
}

// Every step runs even when an earlier one failed: start-up has no abort path.
void InitStall(const std::string& commandLineConfig, CLogListener& console)
{
    RegisterConfigDefaults();
    LoadAppConfig();
    InitLogging(console);
    LoadPaymentConfig();
    LoadTuningConfig();
    LoadSetupConfig();
    LoadFeaturesConfig();
    LoadCommandLineConfig(commandLineConfig);
    ApplyLogLevel();
    LogStartBanner();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string commandLineConfig = argc > 1 ? argv[1] : "";
    CConsole console;
    InitStall(commandLineConfig, console);
    StopLogging();
    DeleteConfiguration();
    return 0;
}
