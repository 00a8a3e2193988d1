#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class CMutex;

// The numbers are part of the stored format of older tools: keep them.
enum class ConfigValueType : int32_t {
    None = -1,
    Int = 0,
    Double = 1,
    Bool = 2,
    String = 3,
    IntArray = 4,
    DoubleArray = 5,
    StringArray = 6,
};

// One setting: where it lives (group, name), its typed value and where that value came from.
// A getter of another type than the stored one gives false, 0, 0.0, "" or an empty vector.
class CConfigEntry {
public:
    CConfigEntry() = default;
    virtual ~CConfigEntry() = default;

    ConfigValueType GetType() const { return m_type; }

    bool GetBool() const;
    double GetDouble() const;
    int GetInt() const;
    std::string GetString() const;
    std::vector<int> GetIntArray() const;
    std::vector<double> GetDoubleArray() const;
    std::vector<std::string> GetStringArray() const;

    void SetBool(bool value);
    void SetDouble(double value);
    void SetInt(int value);
    void SetString(const std::string& value);
    void SetIntArray(const std::vector<int>& value);
    void SetDoubleArray(const std::vector<double>& value);
    void SetStringArray(const std::vector<std::string>& value);

    const std::string& GetGroup() const { return m_group; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetSource() const { return m_source; }
    void SetGroup(const std::string& group) { m_group = group; }
    void SetName(const std::string& name) { m_name = name; }
    void SetSource(const std::string& source) { m_source = source; }

private:
    using Value = std::variant<std::monostate, int, double, bool, std::string, std::vector<int>, std::vector<double>,
                               std::vector<std::string>>;

    template <typename T>
    T Get(ConfigValueType type) const;
    template <typename T>
    void Set(ConfigValueType type, const T& value);

    ConfigValueType m_type { ConfigValueType::None };
    std::string m_group;
    std::string m_name;
    std::string m_source;
    Value m_value;
};

// The process-wide store of typed settings addressed by (group, name), compared case-sensitively.
// Every operation takes the store's lock; the lock is recursive, so a visitor may call back into the store.
class CConfiguration {
public:
    CConfiguration();
    virtual ~CConfiguration();
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    bool GetBool(const std::string& group, const std::string& name) const;
    int GetInt(const std::string& group, const std::string& name) const;
    std::string GetString(const std::string& group, const std::string& name) const;

    // The stored type of the setting; None when there is none.
    ConfigValueType GetType(const std::string& group, const std::string& name) const;

    // A setter creates the entry when missing and replaces value, type and source whatever was stored before.
    void SetBool(const std::string& group, const std::string& name, bool value, const std::string& source);
    void SetInt(const std::string& group, const std::string& name, int value, const std::string& source);
    void SetDouble(const std::string& group, const std::string& name, double value, const std::string& source);
    void SetString(const std::string& group, const std::string& name, const std::string& value,
                   const std::string& source);
    void SetIntArray(const std::string& group, const std::string& name, const std::vector<int>& value,
                     const std::string& source);
    void SetDoubleArray(const std::string& group, const std::string& name, const std::vector<double>& value,
                        const std::string& source);
    void SetStringArray(const std::string& group, const std::string& name, const std::vector<std::string>& value,
                        const std::string& source);

    // Visits every entry in insertion order under the lock, so the walk never sees a half-changed entry list.
    void ForEachEntry(const std::function<void(const CConfigEntry&)>& visit) const;

    // Secret settings (passwords) keep their value in the store and in the files, but the dump and the
    // configuration report show a mask in its place.
    void MarkSecret(const std::string& group, const std::string& name);
    bool IsSecret(const std::string& group, const std::string& name) const;

private:
    // Only under the lock.
    CConfigEntry* Find(const std::string& group, const std::string& name) const;
    template <typename Assign>
    void Store(const std::string& group, const std::string& name, const std::string& source, Assign assign);

    std::vector<std::unique_ptr<CConfigEntry>> m_entries;
    std::vector<std::pair<std::string, std::string>> m_secrets;
    std::unique_ptr<CMutex> m_lock;
};

// The process's store; null before CreateConfiguration and after DeleteConfiguration.
extern CConfiguration* g_pConfiguration;

// Makes g_pConfiguration a new empty store (deleting any earlier one) and returns it.
CConfiguration* CreateConfiguration();
void DeleteConfiguration();

// Registered defaults carry the source "Default Value".
inline constexpr const char* kDefaultValueSource = "Default Value";
void SetDefaultBool(CConfiguration& config, const std::string& group, const std::string& name, bool value);
void SetDefaultInt(CConfiguration& config, const std::string& group, const std::string& name, int value);
void SetDefaultString(CConfiguration& config, const std::string& group, const std::string& name,
                      const std::string& value);

// One setting a program registers, with its default; the default's alternative gives the setting's type.
struct ConfigDefault {
    const char* group;
    const char* name;
    std::variant<int, bool, const char*> value;
};

// Registers every setting of the table, in its order (the store's entry order), as defaults.
void SetDefaults(CConfiguration& config, const std::vector<ConfigDefault>& table);

// Exact, case-sensitive membership.
bool StringListContains(const std::vector<std::string>& list, const std::string& text);

// A whole-number setting held to its working range (ConfigRanges.h): a value outside it, from a file written by hand
// or by an older stall, is taken as the nearer end with a Warning naming the setting, so that no wait or count it
// drives stops the stall's work. A setting with no range is read as it is, with an Error.
int GetIntInRange(const CConfiguration& config, const std::string& group, const std::string& name);
