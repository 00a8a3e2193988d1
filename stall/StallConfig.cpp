#include "stall/StallConfig.h"

#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"
#include "utilities/Path.h"
#include "utilities/TString.h"
#include "utilities/configuration/ConfigAddressList.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/log_manager/Log_Manager.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <variant>

namespace {

constexpr const char* kCategory = "Stall Config";

// Registration order is the store's entry order.
const std::vector<ConfigDefault> kStallConfigKeys = {
    { "Setup", "StallNumber", -1 },
    { "Setup", "StoreNumber", -1 },
    // Time zones keep their Windows names; they are mapped to zone names only when applied.
    { "Setup", "TimeZone", "Central Standard Time" },
    { "Setup", "RedButtonProvider", "IDTECH" },
    { "Setup", "StoreIP", "127.0.0.1" },
    { "Setup", "StorePort", 8005 },
    { "Setup", "NetworkType", "Wireless" },

    { "Experience", "EatTimeoutSeconds", 600 },
    { "Experience", "LoginTimeoutSeconds", 10 },
    { "Experience", "CarhopAssistIdleTimerSeconds", 45 },
    { "Experience", "AdminIdleTimerSeconds", 120 },
    { "Experience", "CarhopRetrieveTicketTimeoutSeconds", 10 },
    { "Experience", "RedButtonTimeoutSeconds", 20 },
    { "Experience", "DeliveryTimeoutSeconds", 45 },
    { "Experience", "DeliveryNotificationDelaySeconds", 0 },
    { "Experience", "OrderConfirmationWaitSeconds", 10 },
    { "Experience", "RetailPaymentModalTimeoutSeconds", 45 },
    { "Experience", "RetailPaymentResultsModalTimeoutSeconds", 15 },
    { "Experience", "PreOrderTimeoutSeconds", 180 },
    { "Experience", "TippingEnabled", false },

    { "Payment", "PaymentResolutionResendTimeoutSeconds", 55 },
    { "Payment", "RetailMaxClaimAttempts", 3 },
    { "Payment", "TicketClaimTimeoutSeconds", 10 },
    { "Payment", "PaymentProcessorExeDir", "./" },
    { "Payment", "PaymentProcessorExeName", "tillward" },
    { "Payment", "ConnectPaymentProcessorIP", "127.0.0.1" },
    { "Payment", "ConnectPaymentProcessorPort", 8013 },
    { "Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 15 },
    { "Payment", "PaymentProcessorTcpKeepaliveIdleTimeSeconds", 30 },
    { "Payment", "PaymentProcessorTcpKeepaliveRetryTimeSeconds", 1 },
    { "Payment", "PaymentProcessorHeartbeatTimerSeconds", 30 },
    { "Payment", "PaymentProcessorHeartbeatTimeoutSeconds", 2 },

    { "CarDetect", "CarDetectEnabled", false },
    { "CarDetect", "SonarDetectionAlgorithm", "Proximity" },
    { "CarDetect", "SonarNoCarRangeThreshold", 30 },
    { "CarDetect", "SonarCarRangeThreshold", 50 },
    { "CarDetect", "SonarNoCarTimeThresholdMilliseconds", 6 },
    { "CarDetect", "SonarCarTimeThresholdMilliseconds", 6 },

    { "App", "AbleToChangeComputerSettings", true },
    { "App", "KioskMode", true },
    { "App", "ShowConsole", false },
    { "App", "ShowFrameRate", false },
    { "App", "AdminLogin", "7P%d28hW?" },
    { "App", "StallType", "Standard" },
    { "App", "StallOrientation", 0 },
    { "App", "StallDownTimeoutSeconds", 60 },
    { "App", "StallReconnectTimeoutSeconds", 10 },
    { "App", "StoreScriptTimeoutSeconds", 600 },
    { "App", "SelfHealWaitTimeoutSeconds", 3600 },
    { "App", "LowMemoryThresholdBytes", 600000000 },
    { "App", "RootFolder", "/opt/valko" },
    { "App", "EnableDeprecatedTraces", true },
    { "App", "EnableMediaShowingInEmpty", false },
    { "App", "GlobalLogLevel", 3 },
    { "App", "ConsoleLogLevel", 3 },
    { "App", "NumDaysLogsToKeep", 30 },
    { "App", "GzipChunkDelayMilliseconds", 0 },
    { "App", "GzipNumConsecutiveInputChunks", 1 },
    { "App", "RunHeadless", false },
    { "App", "ReportGenerationTimeout", 60 },
    { "App", "EnableWindowsTimeResync", false },
    { "App", "WindowsTimeResyncTimerSeconds", 300 },
    { "App", "DnsServers", "1.1.1.1,9.9.9.9" },
    { "App", "TcpIpAdapterOperationTimeoutSeconds", 30 },
    { "App", "NetworkSettingsRestartTries", 2 },

    { "FileTransfer", "BlocksInFlight", 8 },
    { "FileTransfer", "BlockSizeBytes", 65536 },

    { "Sensors", "SonarBadSensorCheckEnabled", true },
    { "Sensors", "SonarEventLimit", 5 },
    { "Sensors", "SonarTimeLimitSeconds", 10 },
    { "Sensors", "SonarBadTimeDelaySeconds", 20 },
    { "Sensors", "ScreenBadSensorCheckEnabled", true },
    { "Sensors", "ScreenEventLimit", 25 },
    { "Sensors", "ScreenTimeLimitSeconds", 1 },
    { "Sensors", "ScreenBadTimeDelaySeconds", 1 },
    { "Sensors", "RedButtonBadSensorCheckEnabled", true },
    { "Sensors", "RedButtonEventLimit", 20 },
    { "Sensors", "RedButtonTimeLimitSeconds", 5 },
    { "Sensors", "RedButtonBadTimeDelaySeconds", 20 },

    { "FileCheck", "FileCheckFullPath", "/opt/valko/Quindel/OFF*.EFT" },
    { "FileCheck", "MaxFileSizeBytes", 0 },
    { "FileCheck", "PollTimeSeconds", 300 },
    { "FileCheck", "ThresholdTimeSeconds", 43200 },
};

// Shown masked in the start-up dump and in the configuration report.
constexpr std::pair<const char*, const char*> kSecretKeys[] = {
    { "App", "AdminLogin" },
};

// The files under the root folder, by kind. "APP" lives beside the program instead.
struct RootConfigFile {
    const char* kind;
    const char* label;
    const char* relativePath;
};

constexpr RootConfigFile kRootConfigFiles[] = {
    { "PAYMENT", "payment", "/conf/stall/payment-config.json" },
    { "TUNING", "tuning", "/conf/stall/tuning-config.json" },
    { "SETUP", "setup", "/conf/stall/setup-config.json" },
    { "FEATURES", "features", "/conf/stall/features-config.json" },
};

constexpr const char* kAppConfigName = "app-config.json";

// Built as one text so that a root ending in "/" gives no "//".
std::string RootFolderPath(const CConfiguration& config, const char* relativePath)
{
    return CPath(config.GetString("App", "RootFolder") + relativePath).ToString();
}

// Read again for every file, so an earlier file can move the later ones.
std::string RootFolderPath(const char* relativePath)
{
    if (!g_pConfiguration) {
        return CPath(relativePath).ToString();
    }
    return RootFolderPath(*g_pConfiguration, relativePath);
}

const RootConfigFile* FindRootFile(const std::string& kind)
{
    for (const RootConfigFile& file : kRootConfigFiles) {
        if (CTString(file.kind).CompareNoCase(kind.c_str()) == 0) {
            return &file;
        }
    }
    return nullptr;
}

void LoadRootConfigFile(const char* kind)
{
    const RootConfigFile* file = FindRootFile(kind);
    if (!g_pConfiguration || !file) {
        return;
    }
    const std::string path = RootFolderPath(file->relativePath);
    if (!PathExists(path)) {
        LOG_TRACE(kCategory, "No %s config found at %s", file->label, path.c_str());
        return;
    }
    LOG_TRACE(kCategory, "Loading %s config from %s", file->label, path.c_str());
    LoadConfigFile(*g_pConfiguration, path);
}

// The types the next start reads the files with: the registered defaults', before any file. Never freed: a worker
// that would not stop may still ask while the program exits.
const CConfiguration& RegisteredTypes()
{
    static const CConfiguration* const types = [] {
        auto* config = new CConfiguration();
        SetDefaults(*config, kStallConfigKeys);
        return config;
    }();
    return *types;
}

// Why a value the loader reads still lies where the stall would stop: its text, and what the setting takes.
std::string OutOfRange(const std::string& group, const std::string& name, const ConfigValue& value)
{
    if (const int* number = std::get_if<int>(&value)) {
        const ConfigIntRange* range = FindConfigIntRange(group, name);
        if (range && !range->Contains(*number)) {
            return std::to_string(*number) + " as " + group + "." + name + "; that setting takes " + range->Text();
        }
    }
    if (const std::string* text = std::get_if<std::string>(&value)) {
        if (IsNonEmptyConfigText(group, name) && CTString(*text).Trim().empty()) {
            return "an empty text as " + group + "." + name + "; that setting takes a text that is not empty";
        }
        // Any other text would start the stall as another kind of stall than the store named.
        const ConfigChoice* choice = FindConfigChoice(group, name);
        if (choice && !choice->Find(*text)) {
            return std::string("\"") + EscapeForLog(*text).c_str() + "\" as " + group + "." + name +
                   "; that setting takes " + choice->Text();
        }
        // The next start would reach no store, or no processor.
        if (IsConfigAddress(group, name) && !IsLookedUpAddress(*text)) {
            return std::string("\"") + EscapeForLog(*text).c_str() + "\" as " + group + "." + name +
                   "; that setting takes a numeric address or a host name";
        }
        // A folder alone matches no file, and the watch would report nothing ever again.
        if (IsConfigFilePattern(group, name) && SplitConfigFilePattern(*text).pattern.empty()) {
            return std::string("\"") + EscapeForLog(*text).c_str() + "\" as " + group + "." + name +
                   "; that setting takes a file name or pattern after its folder";
        }
        // The network check cannot compare such a list, and leaves the adapters' DNS servers as they are.
        if (IsConfigAddressList(group, name)) {
            const ConfigAddressList list = ReadConfigAddressList(*text);
            if (!list.Reads()) {
                return std::string("\"") + EscapeForLog(*list.notAnAddress).c_str() + "\" in " + group + "." + name +
                       "; that setting takes IPv4 addresses separated by \",\"";
            }
        }
    }
    return {};
}

// Why the next start would not run with part of the document: a group that is no object, a value a registered
// setting does not take (such a setting would start with its default), or one outside the setting's range. Empty
// when it reads every group and every known setting; settings it does not know are the store's business. Names
// the parts, and a value only when it is a number (APP carries a password).
std::string SkippedPart(const Json::Value& document, const std::string& path)
{
    for (const std::string& group : document.getMemberNames()) {
        const Json::Value& settings = document[group];
        if (!IsConfigGroup(settings)) {
            return std::string("a JSON ") + JsonKindName(settings) + " as group " + EscapeForLog(group).c_str() +
                   "; only an object is read as a group";
        }
        for (const std::string& name : settings.getMemberNames()) {
            const ConfigValueType type = RegisteredTypes().GetType(group, name);
            if (type == ConfigValueType::None) {
                continue;
            }
            const ConfigSettingReading reading = ReadConfigSetting(group, name, settings[name], type, path);
            if (!reading.value) {
                return std::string("a JSON ") + JsonKindName(settings[name]) + " as " + EscapeForLog(group).c_str() +
                       "." + EscapeForLog(name).c_str() + "; that setting takes " + ConfigTypeText(type);
            }
            if (std::string outside = OutOfRange(group, name, *reading.value); !outside.empty()) {
                return outside;
            }
        }
    }
    return {};
}

// The store the next start would read from the files, with `content` in place of the file at `replaced`.
std::unique_ptr<CConfiguration> NextStartStore(const std::string& programFolder, const std::string& replaced,
                                               const Json::Value& content)
{
    auto config = std::make_unique<CConfiguration>();
    SetDefaults(*config, kStallConfigKeys);
    const auto read = [&](const std::string& path) {
        ReadConfigJsonQuietly(*config, path == replaced ? content : ReadJsonFile(path), path);
    };
    read(programFolder + kAppConfigName);
    for (const RootConfigFile& file : kRootConfigFiles) {
        read(RootFolderPath(*config, file.relativePath));
    }
    return config;
}

std::string SettingText(const CConfiguration& config, const char* group, const char* name)
{
    if (config.GetType(group, name) == ConfigValueType::Int) {
        return std::to_string(config.GetInt(group, name));
    }
    return std::string("\"") + EscapeForLog(config.GetString(group, name)).c_str() + "\"";
}

// What the next start needs to reach its store as itself, run its own experience on its own network and start and
// reach its payment processor: the identity, the rest of what the set-up wizard's Save writes, the port beside the
// address, and the processor's address, port and program.
enum class Held {
    Identity,  // written by the set-up wizard, and held even for a stall sent back to it
    Wizard,    // written by the set-up wizard
    Port,      // written by no wizard: a stall sent back to it takes the port of its other files
    Processor,
};
struct HeldSetting {
    const char* group;
    const char* name;
    Held held;
};
constexpr HeldSetting kHeldSettings[] = {
    { "Setup", "StallNumber", Held::Identity },
    { "Setup", "StoreNumber", Held::Identity },
    { "Setup", "StoreIP", Held::Identity },
    { "Setup", "StorePort", Held::Port },
    { "App", "StallType", Held::Wizard },
    { "Setup", "TimeZone", Held::Wizard },
    { "Setup", "RedButtonProvider", Held::Wizard },
    { "App", "StallOrientation", Held::Wizard },
    { "Setup", "NetworkType", Held::Wizard },
    { "Payment", "ConnectPaymentProcessorIP", Held::Processor },
    { "Payment", "ConnectPaymentProcessorPort", Held::Processor },
    { "Payment", "PaymentProcessorExeDir", Held::Processor },
    { "Payment", "PaymentProcessorExeName", Held::Processor },
};

bool Names(const Json::Value& document, const char* group, const char* name)
{
    const Json::Value& settings = document[group];
    return settings.isObject() && settings.isMember(name);
}

// Which held setting the document leaves out while the files give it today, so that the next start would fall back
// to another value (a default takes a drive-thru stall to the standard experience, a wired one to the wireless
// adapter, any stall to the set-up wizard or to a store on its own PC). One the document names itself, -1 included,
// is the store's decision; a stall sent back to the wizard on purpose is asked the wizard's settings again there.
// Empty when there is none.
std::string LostSetting(const Json::Value& document, const CConfiguration& today, const CConfiguration& next)
{
    const bool toTheWizard = Names(document, "Setup", "StallNumber") && next.GetInt("Setup", "StallNumber") == -1;
    for (const HeldSetting& setting : kHeldSettings) {
        const bool askedAgain = toTheWizard && (setting.held == Held::Wizard || setting.held == Held::Port);
        if (askedAgain || Names(document, setting.group, setting.name)) {
            continue;
        }
        const std::string was = SettingText(today, setting.group, setting.name);
        const std::string would = SettingText(next, setting.group, setting.name);
        if (was != would) {
            return std::string(setting.group) + "." + setting.name + "; the next start would read " + would +
                   " in place of " + was;
        }
    }
    return {};
}

std::string ProcessorProgram(const CConfiguration& config, const std::string& programFolder)
{
    return (CPath(programFolder) + CPath(config.GetString("Payment", "PaymentProcessorExeDir")) +
            CPath(config.GetString("Payment", "PaymentProcessorExeName")))
        .ToString();
}

// The processor's program the document names, when the next start would find no such file where the files name one
// that is there today: a name in another case, or of another folder, and no card is taken until the store mends it.
// Empty when there is none.
std::string MissingProcessor(const Json::Value& document, const CConfiguration& todayStore,
                             const CConfiguration& nextStore, const std::string& programFolder)
{
    if (!Names(document, "Payment", "PaymentProcessorExeDir") &&
        !Names(document, "Payment", "PaymentProcessorExeName")) {
        return {};
    }
    const std::string today = ProcessorProgram(todayStore, programFolder);
    const std::string next = ProcessorProgram(nextStore, programFolder);
    struct stat facts {};
    const auto isFile = [&facts](const std::string& file) {
        return stat(file.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
    };
    if (next == today || isFile(next) || !isFile(today)) {
        return {};
    }
    return std::string(EscapeForLog(next).c_str()) +
           " as the payment processor's program; there is no such file, where " + EscapeForLog(today).c_str() + " is";
}

Json::Value MaskedJsonFile(const std::string& path)
{
    Json::Value document = ReadJsonFile(path);
    MaskSecretValues(*g_pConfiguration, document);
    return document;
}

}  // namespace

void RegisterConfigDefaults()
{
    CConfiguration& config = *CreateConfiguration();
    SetDefaults(config, kStallConfigKeys);
    for (const auto& [group, name] : kSecretKeys) {
        config.MarkSecret(group, name);
    }
}

void LoadAppConfig(const std::string& programFolder)
{
    if (!g_pConfiguration) {
        return;
    }
    const std::string path = GetConfigFilePath("APP", programFolder);
    if (PathExists(path)) {
        LoadConfigFile(*g_pConfiguration, path);
    } else {
        SaveConfigFile(*g_pConfiguration, path);
    }
}

void LoadPaymentConfig() { LoadRootConfigFile("PAYMENT"); }
void LoadTuningConfig() { LoadRootConfigFile("TUNING"); }
void LoadSetupConfig() { LoadRootConfigFile("SETUP"); }
void LoadFeaturesConfig() { LoadRootConfigFile("FEATURES"); }

void LoadCommandLineConfig(const std::string& path)
{
    if (g_pConfiguration && !path.empty() && PathExists(path)) {
        LoadConfigFile(*g_pConfiguration, path);
    }
}

std::string GetConfigFilePath(const std::string& kind, const std::string& programFolder)
{
    if (CTString(kind).CompareNoCase("APP") == 0) {
        return programFolder + kAppConfigName;
    }
    const RootConfigFile* file = FindRootFile(kind);
    return file ? RootFolderPath(file->relativePath) : std::string();
}

Json::Value ReadJsonFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return Json::Value();
    }
    // The guarded parse: a file nested past the reader's depth limit is unreadable, not a crash.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Json::Value root;
    if (!ParseJsonText(text, root) || !root.isObject()) {
        return Json::Value();
    }
    return root;
}

CConfigReport ReadConfigFiles(const std::string& programFolder)
{
    CConfigReport report;
    if (!g_pConfiguration) {
        return report;
    }
    report.CurrentConfig = ConfigurationToJson(*g_pConfiguration);
    MaskSecretValues(*g_pConfiguration, report.CurrentConfig);
    report.AppConfig = MaskedJsonFile(GetConfigFilePath("APP", programFolder));
    report.SetupConfig = MaskedJsonFile(GetConfigFilePath("SETUP"));
    report.FeaturesConfig = MaskedJsonFile(GetConfigFilePath("FEATURES"));
    report.TuningConfig = MaskedJsonFile(GetConfigFilePath("TUNING"));
    report.PaymentConfig = MaskedJsonFile(GetConfigFilePath("PAYMENT"));
    return report;
}

bool ReplaceConfigFile(const Json::Value& value, const std::string& kind, const std::string& programFolder)
{
    const std::string path = GetConfigFilePath(kind, programFolder);
    if (path.empty()) {
        return false;
    }
    // The loader reads nothing but an object from a configuration file: anything else written over the set-up
    // would start the stall next time as a stall never set up.
    if (!value.isObject()) {
        LOG_ERROR(kCategory, "Refusing to replace config file %s with a JSON %s; only an object replaces it",
                  path.c_str(), JsonKindName(value));
        return false;
    }
    // The running stall keeps its values on the reload; the next start would take the defaults in their place.
    const std::string skipped = SkippedPart(value, path);
    if (!skipped.empty()) {
        LOG_ERROR(kCategory, "Refusing to replace config file %s with %s", path.c_str(), skipped.c_str());
        return false;
    }
    // "The settings to change" in place of the whole file would leave the stall unable to find its store, or start
    // it as another kind of stall.
    const std::unique_ptr<CConfiguration> today = NextStartStore(programFolder, std::string(), Json::Value());
    const std::unique_ptr<CConfiguration> next = NextStartStore(programFolder, path, value);
    const std::string lost = LostSetting(value, *today, *next);
    if (!lost.empty()) {
        LOG_ERROR(kCategory, "Refusing to replace config file %s without %s", path.c_str(), lost.c_str());
        return false;
    }
    const std::string missing = MissingProcessor(value, *today, *next, programFolder);
    if (!missing.empty()) {
        LOG_ERROR(kCategory, "Refusing to replace config file %s with %s", path.c_str(), missing.c_str());
        return false;
    }
    return WriteConfigText(path, StyledJsonText(value));
}

std::vector<std::string> SetupWizardKeys()
{
    std::vector<std::string> keys;
    for (const HeldSetting& setting : kHeldSettings) {
        if (setting.held == Held::Identity || setting.held == Held::Wizard) {
            keys.emplace_back(setting.name);
        }
    }
    return keys;
}

bool SaveSetupConfig(const std::vector<std::string>& keys)
{
    return g_pConfiguration && SaveConfigKeys(*g_pConfiguration, GetConfigFilePath("SETUP"), keys);
}

bool SaveSetupConfig(CConfiguration& config, const std::vector<std::string>& keys)
{
    return SaveConfigKeys(config, GetConfigFilePath("SETUP"), keys);
}
