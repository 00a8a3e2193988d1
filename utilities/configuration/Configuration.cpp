/*
 * Keeps typed settings in a list of entries, each found by a linear search on group and name. The
 * public setters all pass through Store, which finds or creates the entry under the lock, and the
 * getters copy the value out under the same lock, so callers hold no reference into the store.
 * Secret marks live in a separate list and do not depend on an entry existing. The free functions
 * below manage the process-wide instance, register defaults and hold whole numbers to their
 * working range.
 */
#include "utilities/configuration/Configuration.h"

#include "utilities/Mutex.h"
#include "utilities/configuration/ConfigRanges.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>

// The store's lock does not cover this pointer, so creating and deleting the store must not
// overlap with its use on other threads.
CConfiguration* g_pConfiguration = nullptr;

// Gives the value when the stored type matches the one asked for, else an empty T. Nothing is
// converted: after SetInt(5), GetDouble gives 0.0.
template <typename T>
T CConfigEntry::Get(ConfigValueType type) const
{
    const T* value = m_type == type ? std::get_if<T>(&m_value) : nullptr;
    return value ? *value : T {};
}

// The one place that changes value and type, which keeps the two in step. The value goes first, so
// a copy that throws leaves the old type in place.
template <typename T>
void CConfigEntry::Set(ConfigValueType type, const T& value)
{
    m_value = value;
    m_type = type;
}

bool CConfigEntry::GetBool() const { return Get<bool>(ConfigValueType::Bool); }
double CConfigEntry::GetDouble() const { return Get<double>(ConfigValueType::Double); }
int CConfigEntry::GetInt() const { return Get<int>(ConfigValueType::Int); }
std::string CConfigEntry::GetString() const { return Get<std::string>(ConfigValueType::String); }
std::vector<int> CConfigEntry::GetIntArray() const { return Get<std::vector<int>>(ConfigValueType::IntArray); }
std::vector<double> CConfigEntry::GetDoubleArray() const
{
    return Get<std::vector<double>>(ConfigValueType::DoubleArray);
}
std::vector<std::string> CConfigEntry::GetStringArray() const
{
    return Get<std::vector<std::string>>(ConfigValueType::StringArray);
}

void CConfigEntry::SetBool(bool value) { Set(ConfigValueType::Bool, value); }
void CConfigEntry::SetDouble(double value) { Set(ConfigValueType::Double, value); }
void CConfigEntry::SetInt(int value) { Set(ConfigValueType::Int, value); }
void CConfigEntry::SetString(const std::string& value) { Set(ConfigValueType::String, value); }
void CConfigEntry::SetIntArray(const std::vector<int>& value) { Set(ConfigValueType::IntArray, value); }
void CConfigEntry::SetDoubleArray(const std::vector<double>& value) { Set(ConfigValueType::DoubleArray, value); }
void CConfigEntry::SetStringArray(const std::vector<std::string>& value)
{
    Set(ConfigValueType::StringArray, value);
}

CConfiguration::CConfiguration()
    : m_lock(std::make_unique<CMutex>())
{
}

// Defined here, where CMutex is complete; the header just declares it, and unique_ptr needs the
// full type to delete it.
CConfiguration::~CConfiguration() = default;

bool CConfiguration::GetBool(const std::string& group, const std::string& name) const
{
    CMutexLock hold(*m_lock);
    const CConfigEntry* entry = Find(group, name);
    return entry ? entry->GetBool() : false;
}

int CConfiguration::GetInt(const std::string& group, const std::string& name) const
{
    CMutexLock hold(*m_lock);
    const CConfigEntry* entry = Find(group, name);
    return entry ? entry->GetInt() : 0;
}

ConfigValueType CConfiguration::GetType(const std::string& group, const std::string& name) const
{
    CMutexLock hold(*m_lock);
    const CConfigEntry* entry = Find(group, name);
    return entry ? entry->GetType() : ConfigValueType::None;
}

std::string CConfiguration::GetString(const std::string& group, const std::string& name) const
{
    CMutexLock hold(*m_lock);
    const CConfigEntry* entry = Find(group, name);
    // The string is copied while the lock is held, so a later SetString cannot change what the
    // caller received.
    return entry ? entry->GetString() : std::string();
}

// Finds the entry or appends a new one, then lets assign set the typed value. An existing entry
// keeps its place in the list, so overwriting a setting does not alter the visiting order.
template <typename Assign>
void CConfiguration::Store(const std::string& group, const std::string& name, const std::string& source,
                           Assign assign)
{
    CMutexLock hold(*m_lock);
    CConfigEntry* entry = Find(group, name);
    if (!entry) {
        auto created = std::make_unique<CConfigEntry>();
        created->SetGroup(group);
        created->SetName(name);
        // Taken before the move empties created. The entry itself stays at the same address when
        // the vector grows, since the vector holds pointers.
        entry = created.get();
        m_entries.push_back(std::move(created));
    }
    assign(*entry);
    // The source is set under the same lock as the value, so a reader cannot see a new value with
    // an old source.
    entry->SetSource(source);
}

void CConfiguration::SetBool(const std::string& group, const std::string& name, bool value,
                             const std::string& source)
{
    Store(group, name, source, [&](CConfigEntry& entry) { entry.SetBool(value); });
}

void CConfiguration::SetInt(const std::string& group, const std::string& name, int value, const std::string& source)
{
    Store(group, name, source, [&](CConfigEntry& entry) { entry.SetInt(value); });
}

void CConfiguration::SetDouble(const std::string& group, const std::string& name, double value,
                               const std::string& source)
{
    Store(group, name, source, [&](CConfigEntry& entry) { entry.SetDouble(value); });
}

void CConfiguration::SetString(const std::string& group, const std::string& name, const std::string& value,
                               const std::string& source)
{
    Store(group, name, source, [&](CConfigEntry& entry) { entry.SetString(value); });
}

void CConfiguration::SetIntArray(const std::string& group, const std::string& name, const std::vector<int>& value,
                                 const std::string& source)
{
    Store(group, name, source, [&](CConfigEntry& entry) { entry.SetIntArray(value); });
}

void CConfiguration::SetDoubleArray(const std::string& group, const std::string& name,
                                    const std::vector<double>& value, const std::string& source)
{
    Store(group, name, source, [&](CConfigEntry& entry) { entry.SetDoubleArray(value); });
}

void CConfiguration::SetStringArray(const std::string& group, const std::string& name,
                                    const std::vector<std::string>& value, const std::string& source)
{
    Store(group, name, source, [&](CConfigEntry& entry) { entry.SetStringArray(value); });
}

// The lock is held for the whole walk, so a long visitor blocks other threads. A visitor may read
// settings or overwrite existing ones, but must not add one: that would grow m_entries and
// invalidate the loop's iterators.
void CConfiguration::ForEachEntry(const std::function<void(const CConfigEntry&)>& visit) const
{
    CMutexLock hold(*m_lock);
    for (const auto& entry : m_entries) {
        visit(*entry);
    }
}

void CConfiguration::MarkSecret(const std::string& group, const std::string& name)
{
    CMutexLock hold(*m_lock);
    // IsSecret takes the lock a second time, which relies on it being recursive. The check keeps a
    // pair marked twice from being listed twice.
    if (!IsSecret(group, name)) {
        m_secrets.emplace_back(group, name);
    }
}

bool CConfiguration::IsSecret(const std::string& group, const std::string& name) const
{
    CMutexLock hold(*m_lock);
    return std::find(m_secrets.begin(), m_secrets.end(), std::make_pair(group, name)) != m_secrets.end();
}

// The caller must hold the lock, and may use the returned pointer just as long as it does. Store
// adds an entry only after this search fails, so a pair occurs at most once and the first match is
// the one.
CConfigEntry* CConfiguration::Find(const std::string& group, const std::string& name) const
{
    for (const auto& entry : m_entries) {
        if (entry->GetGroup() == group && entry->GetName() == name) {
            return entry.get();
        }
    }
    return nullptr;
}

CConfiguration* CreateConfiguration()
{
    // The earlier store goes first, so pointers to it kept elsewhere are invalid after this call.
    DeleteConfiguration();
    g_pConfiguration = new CConfiguration();
    return g_pConfiguration;
}

void DeleteConfiguration()
{
    CConfiguration* config = g_pConfiguration;
    // Cleared before the delete, so the global does not point at a store being destroyed. With no
    // store this does nothing, and a second call is harmless.
    g_pConfiguration = nullptr;
    delete config;
}

void SetDefaultBool(CConfiguration& config, const std::string& group, const std::string& name, bool value)
{
    config.SetBool(group, name, value, kDefaultValueSource);
}

void SetDefaultInt(CConfiguration& config, const std::string& group, const std::string& name, int value)
{
    config.SetInt(group, name, value, kDefaultValueSource);
}

void SetDefaultString(CConfiguration& config, const std::string& group, const std::string& name,
                      const std::string& value)
{
    config.SetString(group, name, value, kDefaultValueSource);
}

// Picks the setter by the alternative the default holds, which fixes the setting's type. Values
// already stored are overwritten, so defaults have to be registered before a file or an update is
// read in.
void SetDefaults(CConfiguration& config, const std::vector<ConfigDefault>& table)
{
    for (const ConfigDefault& setting : table) {
        if (const int* value = std::get_if<int>(&setting.value)) {
            SetDefaultInt(config, setting.group, setting.name, *value);
        } else if (const bool* flag = std::get_if<bool>(&setting.value)) {
            SetDefaultBool(config, setting.group, setting.name, *flag);
        } else {
            // The remaining alternative is text; it must not be null, since a std::string is built
            // from it.
            SetDefaultString(config, setting.group, setting.name, std::get<const char*>(setting.value));
        }
    }
}

bool StringListContains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// A setting that is missing or not stored as an Int reads as 0 and is then checked like any other
// value. The store itself is not corrected, so each read of a value outside the range logs again.
int GetIntInRange(const CConfiguration& config, const std::string& group, const std::string& name)
{
    const int value = config.GetInt(group, name);
    const ConfigIntRange* range = FindConfigIntRange(group, name);
    if (!range) {
        LOG_ERROR("Configuration", "Setting %s.%s has no working range; %d is used as it is", group.c_str(),
                  name.c_str(), value);
        return value;
    }
    if (range->Contains(value)) {
        return value;
    }
    // With spans 1 to 57 and 94 to 95, a stored 70 is 13 away from 57 and 24 from 94, so 57 is
    // returned.
    const int held = range->Nearest(value);
    LOG_WARNING("Configuration", "Setting %s.%s of %d lies outside %s; %d is used", group.c_str(), name.c_str(), value,
                range->SpanText().c_str(), held);
    return held;
}
