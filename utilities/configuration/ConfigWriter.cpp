/*
 * Turns the settings store into JSON or into a readable dump, and writes the JSON form to disk.
 * Both forms walk the store with ForEachEntry and let an EntryFilter pick the entries, so saving
 * by group, by name or in full differs just in the filter. The JSON keeps real secret values
 * because the files need them, while the dump masks them as it goes. A JSON document meant for
 * display therefore has to pass through MaskSecretValues first.
 */
#include "utilities/configuration/ConfigWriter.h"

#include "utilities/FileSystem.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

#include <functional>

namespace {

constexpr const char* kConfigWriterCategory = "CFG WRITER";
// Configuration files hold the admin password: owner only.
constexpr unsigned kConfigFilePermissions = 0600;

using EntryFilter = std::function<bool(const CConfigEntry&)>;

template <typename T>
Json::Value ToJsonArray(const std::vector<T>& values)
{
    // Starting from an explicit array value makes an empty vector come out as [] and not as null.
    Json::Value array(Json::arrayValue);
    for (const T& value : values) {
        array.append(Json::Value(value));
    }
    return array;
}

Json::Value EntryToJson(const CConfigEntry& entry)
{
    switch (entry.GetType()) {
    case ConfigValueType::Int:
        return Json::Value(entry.GetInt());
    case ConfigValueType::Double:
        return Json::Value(entry.GetDouble());
    case ConfigValueType::Bool:
        return Json::Value(entry.GetBool());
    case ConfigValueType::String:
        return Json::Value(entry.GetString());
    case ConfigValueType::IntArray:
        return ToJsonArray(entry.GetIntArray());
    case ConfigValueType::DoubleArray:
        return ToJsonArray(entry.GetDoubleArray());
    case ConfigValueType::StringArray:
        return ToJsonArray(entry.GetStringArray());
    case ConfigValueType::None:
        break;
    }
    // An entry without a value becomes JSON null.
    return Json::Value();
}

// Builds the two-level form, group then name, creating each group object when its first selected
// entry is met; a group with no selected entry does not appear. The walk runs under the store's
// lock, so the document is one consistent snapshot.
Json::Value SelectedToJson(CConfiguration& config, const EntryFilter& selected)
{
    Json::Value document(Json::objectValue);
    config.ForEachEntry([&](const CConfigEntry& entry) {
        if (selected(entry)) {
            document[entry.GetGroup()][entry.GetName()] = EntryToJson(entry);
        }
    });
    return document;
}

// The filter keeps a reference to the list, not a copy, so the list must outlive it. The callers
// here use the filter up before they return.
EntryFilter GroupFilter(const std::vector<std::string>& groups)
{
    return [&groups](const CConfigEntry& entry) {
        return groups.empty() || StringListContains(groups, entry.GetGroup());
    };
}

// Puts the separator before each element but the first: 1, 2, 3 gives "{1, 2, 3}" and an empty
// vector gives "{}".
template <typename T, typename Format>
std::string JoinArray(const std::vector<T>& values, Format format)
{
    std::string text = "{";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i ? ", " : "") + format(values[i]);
    }
    return text + "}";
}

std::string FormatInt(int value) { return StringFormat("%d", value); }
// Fixed six decimals, so 0.5 shows as 0.500000; the dump is for reading, not for loading back.
std::string FormatDouble(double value) { return StringFormat("%f", value); }
std::string FormatString(const std::string& value) { return StringFormat("\"%s\"", value.c_str()); }

std::string DumpValueText(const CConfigEntry& entry)
{
    switch (entry.GetType()) {
    case ConfigValueType::Int:
        return FormatInt(entry.GetInt());
    case ConfigValueType::Double:
        return FormatDouble(entry.GetDouble());
    case ConfigValueType::Bool:
        return entry.GetBool() ? "TRUE" : "FALSE";
    case ConfigValueType::String:
        return FormatString(entry.GetString());
    case ConfigValueType::IntArray:
        return JoinArray(entry.GetIntArray(), FormatInt);
    case ConfigValueType::DoubleArray:
        return JoinArray(entry.GetDoubleArray(), FormatDouble);
    case ConfigValueType::StringArray:
        return JoinArray(entry.GetStringArray(), FormatString);
    case ConfigValueType::None:
        break;
    }
    return std::string();
}

bool SaveSelected(CConfiguration& config, const std::string& path, const EntryFilter& selected)
{
    // The text is complete before the file is touched, and the store's lock is free again by then,
    // so a slow disk does not hold up other users of the store.
    const std::string text = StyledJsonText(SelectedToJson(config, selected));
    LOG_INFO(kConfigWriterCategory, "Writing config file %s", path.c_str());
    return WriteConfigText(path, text);
}

}  // namespace

bool SaveConfigFile(CConfiguration& config, const std::string& path) { return SaveConfigGroups(config, path, {}); }

bool SaveConfigGroups(CConfiguration& config, const std::string& path, const std::vector<std::string>& groups)
{
    return SaveSelected(config, path, GroupFilter(groups));
}

// The new file holds just the matching entries; nothing is merged with what the path held before.
bool SaveConfigKeys(CConfiguration& config, const std::string& path, const std::vector<std::string>& names)
{
    return SaveSelected(config, path,
                        [&names](const CConfigEntry& entry) { return StringListContains(names, entry.GetName()); });
}

Json::Value ConfigurationToJson(CConfiguration& config) { return ConfigurationGroupsToJson(config, {}); }

Json::Value ConfigurationGroupsToJson(CConfiguration& config, const std::vector<std::string>& groups)
{
    return SelectedToJson(config, GroupFilter(groups));
}

std::string DumpConfiguration(CConfiguration& config) { return DumpConfigurationGroups(config, {}); }

std::string DumpConfigurationGroups(CConfiguration& config, const std::vector<std::string>& groups)
{
    const EntryFilter selected = GroupFilter(groups);
    std::string dump;
    config.ForEachEntry([&](const CConfigEntry& entry) {
        if (!selected(entry)) {
            return;
        }
        std::string value = DumpValueText(entry);
        // Asks the store again from inside its own walk, which works because its lock is
        // recursive.
        if (config.IsSecret(entry.GetGroup(), entry.GetName())) {
            // A masked string keeps its quotes and any other type shows the bare mask, so an array
            // hides its length too.
            value = entry.GetType() == ConfigValueType::String ? FormatString(kMaskedConfigValue) : kMaskedConfigValue;
        }
        dump += StringFormat("%s.%s = %s (%s)\n", entry.GetGroup().c_str(), entry.GetName().c_str(), value.c_str(),
                             entry.GetSource().c_str());
    });
    return dump;
}

void MaskSecretValues(const CConfiguration& config, Json::Value& document)
{
    if (!document.isObject()) {
        return;
    }
    // getMemberNames returns a copy of the names, so values can be replaced during the loop.
    // Secrets the document lacks are not added.
    for (const std::string& group : document.getMemberNames()) {
        Json::Value& settings = document[group];
        if (!settings.isObject()) {
            continue;
        }
        for (const std::string& name : settings.getMemberNames()) {
            if (config.IsSecret(group, name)) {
                settings[name] = kMaskedConfigValue;
            }
        }
    }
}

std::string StyledJsonText(const Json::Value& document)
{
    Json::StyledWriter writer;
    return writer.write(document);
}

bool WriteConfigText(const std::string& path, const std::string& text)
{
    size_t written = 0;
    if (WriteFileAtomically(path, text, kConfigFilePermissions, &written)) {
        return true;
    }
    // Nothing written of a non-empty text is reported as a failure to open; a partial write, or an
    // empty text, is reported with its byte counts.
    if (written == 0 && !text.empty()) {
        LOG_ERROR(kConfigWriterCategory, "Failed to open configuration file %s for writing", path.c_str());
    } else {
        // The sizes are cast because %d expects an int, and size_t may be wider.
        LOG_ERROR(kConfigWriterCategory, "Failed to write configuration to %s. Wrote %d out of %d bytes", path.c_str(),
                  static_cast<int>(written), static_cast<int>(text.size()));
    }
    return false;
}
