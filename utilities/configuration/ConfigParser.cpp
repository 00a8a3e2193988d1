#include "utilities/configuration/ConfigParser.h"

#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

namespace {

constexpr const char* kCategory = "CFG PARSER";

// A number that fits an int after truncation toward zero; jsoncpp's own conversion would throw otherwise.
std::optional<int> ToInt(const Json::Value& value)
{
    if (value.isIntegral()) {
        return value.isInt() ? std::optional<int>(value.asInt()) : std::nullopt;
    }
    if (value.isDouble()) {
        const double truncated = std::trunc(value.asDouble());
        if (truncated >= INT_MIN && truncated <= INT_MAX) {
            return static_cast<int>(truncated);
        }
    }
    return std::nullopt;
}

// Every element converted to the element type, or nothing when one of them cannot be.
template <typename T, typename Convert>
std::optional<std::vector<T>> ConvertArray(const Json::Value& array, Convert convert)
{
    std::vector<T> result;
    for (const Json::Value& element : array) {
        std::optional<T> converted = convert(element);
        if (!converted) {
            return std::nullopt;
        }
        result.push_back(*converted);
    }
    return result;
}

std::optional<double> ToDouble(const Json::Value& value)
{
    return value.isNumeric() ? std::optional<double>(value.asDouble()) : std::nullopt;
}

std::optional<std::string> ToString(const Json::Value& value)
{
    return value.isString() ? std::optional<std::string>(value.asString()) : std::nullopt;
}

std::string IgnoredMemberText(const std::string& group, const std::string& name)
{
    return "Ignoring member value " + name + " from group " + group;
}

ConfigSettingReading Skipped(std::string warning, bool warnBeforeLog = false)
{
    return { std::nullopt, std::move(warning), warnBeforeLog };
}

// One array setting, typed by its first element.
ConfigSettingReading ReadArray(const std::string& group, const std::string& name, const Json::Value& array)
{
    if (array.empty()) {
        return Skipped(IgnoredMemberText(group, name) + ". Empty array, cannot determine its type.");
    }
    const Json::Value& first = array[0];
    if (first.isIntegral()) {
        if (auto values = ConvertArray<int>(array, ToInt)) {
            return { std::move(*values), {}, false };
        }
    } else if (first.isNumeric()) {
        if (auto values = ConvertArray<double>(array, ToDouble)) {
            return { std::move(*values), {}, false };
        }
    } else if (first.isString()) {
        if (auto values = ConvertArray<std::string>(array, ToString)) {
            return { std::move(*values), {}, false };
        }
    } else {
        return Skipped(IgnoredMemberText(group, name) + ". Unknown array type.");
    }
    // A later element that does not convert to the type the first one chose.
    return Skipped(IgnoredMemberText(group, name));
}

}  // namespace

const char* ConfigTypeText(ConfigValueType type)
{
    switch (type) {
    case ConfigValueType::Int:
        return "a whole number";
    case ConfigValueType::Double:
        return "a number";
    case ConfigValueType::Bool:
        return "true or false";
    case ConfigValueType::String:
        return "a text";
    case ConfigValueType::IntArray:
        return "a list of whole numbers";
    case ConfigValueType::DoubleArray:
        return "a list of numbers";
    case ConfigValueType::StringArray:
        return "a list of texts";
    default:
        return "known";
    }
}

namespace {

// The text without surrounding spaces when all of it is a decimal number of the type; its value in number.
std::optional<std::string> PlainNumberText(const std::string& text, ConfigValueType type, double& number)
{
    const std::string trimmed = CTString(text).Trim();
    if (trimmed.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    if (type == ConfigValueType::Int) {
        const long value = std::strtol(trimmed.c_str(), &end, 10);
        if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) {
            return std::nullopt;
        }
        number = static_cast<double>(value);
    } else {
        number = std::strtod(trimmed.c_str(), &end);
        if (errno != 0 || *end != '\0' || !std::isfinite(number)) {
            return std::nullopt;
        }
    }
    return trimmed;
}

// Whether the JSON kind of the value fits a setting of the type; numbers of either kind fit both number types.
bool FitsType(const Json::Value& value, ConfigValueType type)
{
    switch (type) {
    case ConfigValueType::Int:
        return value.isIntegral() && value.isInt();
    case ConfigValueType::Double:
        return value.isNumeric();
    case ConfigValueType::Bool:
        return value.isBool();
    case ConfigValueType::String:
        return value.isString();
    case ConfigValueType::IntArray:
    case ConfigValueType::DoubleArray:
    case ConfigValueType::StringArray:
        return value.isArray();
    default:
        return true;
    }
}

std::mutex g_earlyWarningsLock;
std::vector<std::string> g_earlyWarnings;

// Kept for the log when there is none yet: nobody would read it otherwise.
void WarnAboutSetting(const std::string& text)
{
    if (g_pLogManager) {
        LOG_WARNING(kCategory, "%s", text.c_str());
        return;
    }
    const std::lock_guard<std::mutex> lock(g_earlyWarningsLock);
    g_earlyWarnings.push_back(text);
}

// A value of another type than the setting already has (its default) keeps the setting as it is, but a text that is
// plainly a number is read as that number; either way a Warning names the setting, the file and the type expected.
ConfigSettingReading ReadMistypedValue(const std::string& group, const std::string& name, const Json::Value& value,
                                       ConfigValueType expected, const std::string& source)
{
    std::optional<std::string> number;
    double parsed = 0;
    if (value.isString() && (expected == ConfigValueType::Int || expected == ConfigValueType::Double)) {
        number = PlainNumberText(value.asString(), expected, parsed);
    }
    const std::string setting =
        "Setting " + group + "." + name + " in " + source + " is not " + ConfigTypeText(expected) + " as expected; ";
    if (!number) {
        return Skipped(setting + "keeping its value", true);
    }
    ConfigValue read;
    if (expected == ConfigValueType::Int) {
        read = static_cast<int>(parsed);
    } else {
        read = parsed;
    }
    return { std::move(read), setting + "read as " + *number, true };
}

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void Store(CConfiguration& config, const std::string& group, const std::string& name, const ConfigValue& value,
           const std::string& source)
{
    std::visit(Overloaded {
                   [&](int v) { config.SetInt(group, name, v, source); },
                   [&](double v) { config.SetDouble(group, name, v, source); },
                   [&](bool v) { config.SetBool(group, name, v, source); },
                   [&](const std::string& v) { config.SetString(group, name, v, source); },
                   [&](const std::vector<int>& v) { config.SetIntArray(group, name, v, source); },
                   [&](const std::vector<double>& v) { config.SetDoubleArray(group, name, v, source); },
                   [&](const std::vector<std::string>& v) { config.SetStringArray(group, name, v, source); },
               },
               value);
}

// Stores one setting as the loader reads it; true when stored.
bool StoreValue(CConfiguration& config, const std::string& group, const std::string& name, const Json::Value& value,
                const std::string& source, bool quiet)
{
    const ConfigSettingReading reading = ReadConfigSetting(group, name, value, config.GetType(group, name), source);
    if (!quiet && reading.warnBeforeLog) {
        WarnAboutSetting(reading.warning);
    } else if (!quiet && !reading.warning.empty()) {
        LOG_WARNING(kCategory, "%s", reading.warning.c_str());
    }
    if (!reading.value) {
        return false;
    }
    Store(config, group, name, *reading.value, source);
    return true;
}

// A text as the stall reads it (ConfigRanges.h); a Warning says so when that is not the text as written.
ConfigSettingReading ReadText(const std::string& group, const std::string& name, const std::string& text,
                              const std::string& source)
{
    std::string read = ReadConfigText(group, name, text);
    if (read == text) {
        return { text, {}, false };
    }
    std::string warning = "Setting " + group + "." + name + " in " + source + " is \"" + EscapeForLog(text).c_str() +
                          "\"; read as \"" + EscapeForLog(read).c_str() + "\"";
    return { std::move(read), std::move(warning), true };
}

}  // namespace

ConfigSettingReading ReadConfigSetting(const std::string& group, const std::string& name, const Json::Value& value,
                                       ConfigValueType expected, const std::string& source)
{
    if (expected != ConfigValueType::None && !FitsType(value, expected)) {
        return ReadMistypedValue(group, name, value, expected, source);
    }
    if (expected == ConfigValueType::Double && value.isNumeric()) {
        return { value.asDouble(), {}, false };
    }
    if (value.isBool()) {
        return { value.asBool(), {}, false };
    }
    if (value.isIntegral()) {
        // Integral numbers beyond 32 bits are not silently wrapped.
        if (!value.isInt()) {
            return Skipped(IgnoredMemberText(group, name));
        }
        return { value.asInt(), {}, false };
    }
    if (value.isNumeric()) {
        return { value.asDouble(), {}, false };
    }
    if (value.isString()) {
        return ReadText(group, name, value.asString(), source);
    }
    if (value.isArray()) {
        return ReadArray(group, name, value);
    }
    return Skipped(IgnoredMemberText(group, name));
}

bool IsConfigGroup(const Json::Value& value) { return value.isObject(); }

bool LoadConfigFile(CConfiguration& config, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A folder opens, but its first read throws.
    std::error_code error;
    if (!file.is_open() || std::filesystem::is_directory(path, error)) {
        LOG_ERROR(kCategory, "Unable to open config file %s", path.c_str());
        return false;
    }
    LOG_INFO(kCategory, "Parsing config file %s", path.c_str());

    // The guarded parse: a file nested past the reader's depth limit is ill formed, not a crash.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Json::Value root;
    std::string errors;
    if (!ParseJsonText(text, root, &errors) || !root.isObject()) {
        LOG_ERROR(kCategory, "Config file ill formed %s : %s", path.c_str(), errors.c_str());
        return false;
    }
    return ParseConfigJson(config, root, path);
}

namespace {

// Stores every setting of an object document; the number stored. Quiet: without a log line.
int StoreDocument(CConfiguration& config, const Json::Value& root, const std::string& source, bool quiet)
{
    int count = 0;
    for (const std::string& group : root.getMemberNames()) {
        const Json::Value& settings = root[group];
        if (!IsConfigGroup(settings)) {
            if (!quiet) {
                LOG_WARNING(kCategory, "Ignoring group value %s", group.c_str());
            }
            continue;
        }
        for (const std::string& name : settings.getMemberNames()) {
            if (StoreValue(config, group, name, settings[name], source, quiet)) {
                ++count;
            }
        }
    }
    return count;
}

}  // namespace

bool ParseConfigJson(CConfiguration& config, const Json::Value& root, const std::string& source)
{
    if (!root.isObject()) {
        return false;
    }
    const int count = StoreDocument(config, root, source, false);
    LOG_INFO(kCategory, "%d values read from config.", count);
    return true;
}

void ReadConfigJsonQuietly(CConfiguration& config, const Json::Value& root, const std::string& source)
{
    if (root.isObject()) {
        StoreDocument(config, root, source, true);
    }
}

std::vector<std::string> TakeConfigWarningsBeforeLog()
{
    const std::lock_guard<std::mutex> lock(g_earlyWarningsLock);
    return std::exchange(g_earlyWarnings, {});
}
