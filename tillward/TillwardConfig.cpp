/*
 * Builds the process-wide configuration in layers: registered defaults, the program's own file,
 * the files below the root folder, then the one from the command line. All layers go into the same
 * global store, so registration must come first; the loaders do nothing without it. Apart from the
 * program's own file, which is written when missing, absent files are passed over in silence.
 */
#include "tillward/TillwardConfig.h"

#include "utilities/Path.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"


namespace {

constexpr const char* kTillwardConfigCategory = "AppManager";

// Registration order is the store's entry order, so the order of the written file and of the start-up dump.
const std::vector<ConfigDefault> kTillwardConfigKeys = {
    { "App", "GlobalLogLevel", 1 },
    { "App", "ConsoleLogLevel", 3 },
    { "App", "NumDaysLogsToKeep", 30 },
    { "App", "RootFolder", "/opt/valko" },
    { "App", "ShowConsole", false },
    { "App", "ShowSystemTray", false },
    { "App", "ApplicationHangTime", 600 },
    { "App", "SCATReadyWarningAttemptsInterval", 20 },
    { "Setup", "StallNumber", -1 },
    { "Operations", "ServePaymentPort", 8013 },
    { "Operations", "SignOnTimeRange", "04:00:00-05:00:00" },
    { "Operations", "CheckerSignOnTimeoutSeconds", 900 },
    { "Operations", "CheckerSignOffTimeoutSeconds", 900 },
};

// Below the root folder, in load order; the setup file is the stall's own (it supplies the stall number).
constexpr const char* kRootConfigFiles[] = {
    "/conf/tillward/features-config.json",
    "/conf/tillward/tuning-config.json",
    "/conf/stall/setup-config.json",
};

}  // namespace

// Creates the store that the loaders below look for.
void RegisterTillwardConfigDefaults()
{
    CConfiguration& config = *CreateConfiguration();
    SetDefaults(config, kTillwardConfigKeys);
}

void LoadTillwardAppConfig(const std::string& programFolder)
{
    if (!g_pConfiguration) {
        return;
    }
    // The name is joined without a separator, so the folder has to end with one.
    const std::string path = CPath(programFolder + kTillwardAppConfigName).ToString();
    if (PathExists(path)) {
        LoadConfigFile(*g_pConfiguration, path);
    } else {
        // At start-up nothing but the defaults has been registered by now, so the new file holds
        // exactly those and can serve as a template for editing.
        SaveConfigFile(*g_pConfiguration, path);
    }
}

std::string TillwardRootPath(const std::string& relativePath)
{
    // Without a store the root is empty, and the result is the relative path alone.
    const std::string root = g_pConfiguration ? g_pConfiguration->GetString("App", "RootFolder") : std::string();
    return (CPath(root) + CPath(relativePath)).ToString();
}

void LoadTillwardRootConfigFiles()
{
    if (!g_pConfiguration) {
        return;
    }
    for (const char* relativePath : kRootConfigFiles) {
        const std::string path = TillwardRootPath(relativePath);
        if (PathExists(path)) {
            // The log is open by this stage, unlike in LoadTillwardAppConfig, which therefore logs
            // nothing itself.
            LOG_TRACE(kTillwardConfigCategory, "Loading config from %s", path.c_str());
            LoadConfigFile(*g_pConfiguration, path);
        }
    }
}

void LoadTillwardCommandLineConfig(const std::string& path)
{
    // A root folder set in this file comes too late for the root files and the log folder, but
    // paths built afterwards, such as the crash folder, do follow it.
    if (g_pConfiguration && !path.empty() && PathExists(path)) {
        LOG_TRACE(kTillwardConfigCategory, "Loading config from %s", path.c_str());
        LoadConfigFile(*g_pConfiguration, path);
    }
}
