/*
 * Checks the in-memory configuration store: typed reads, replacing values, key comparison, the
 * process-wide instance and walking entries while another thread adds some. Values go in through
 * the typed setters and come out through the getters, through ForEachEntry, or through the dump
 * and JSON export that ConfigWriter.h supplies. A setting is identified by group and name
 * together, and its type is that of the last value set.
 */
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns "Group.Name" for the entries in the order of the walk, so tests can check positions as
// well as presence.
std::vector<std::string> EntryKeys(CConfiguration& config)
{
    std::vector<std::string> keys;
    config.ForEachEntry([&](const CConfigEntry& entry) { keys.push_back(entry.GetGroup() + "." + entry.GetName()); });
    return keys;
}

TEST(Configuration, MissingSettingsReadAsFalseZeroAndEmpty)
{
    CConfiguration config;
    // A caller cannot tell a missing setting from one stored as false, 0 or an empty string by
    // these getters alone.
    EXPECT_FALSE(config.GetBool("App", "KioskMode"));
    EXPECT_EQ(config.GetInt("App", "GlobalLogLevel"), 0);
    EXPECT_EQ(config.GetString("Setup", "StoreIP"), "");
}

// There is no converting read: only the getter of the stored type sees the value.
TEST(Configuration, GettersOfAnotherTypeSeeNothing)
{
    CConfiguration config;
    config.SetInt("G", "int", 7, "s");
    config.SetBool("G", "bool", true, "s");
    config.SetString("G", "string", "12", "s");
    config.SetDouble("G", "double", 1.0, "s");
    config.SetIntArray("G", "ints", { 1 }, "s");

    EXPECT_EQ(config.GetInt("G", "int"), 7);
    EXPECT_FALSE(config.GetBool("G", "int"));
    EXPECT_EQ(config.GetString("G", "int"), "");

    EXPECT_TRUE(config.GetBool("G", "bool"));
    EXPECT_EQ(config.GetInt("G", "bool"), 0);

    EXPECT_EQ(config.GetString("G", "string"), "12");
    EXPECT_EQ(config.GetInt("G", "string"), 0);

    // 1.0 and { 1 } are chosen because a converting getter would turn them into 1 or true and be
    // noticed.
    for (const char* name : { "double", "ints" }) {
        EXPECT_EQ(config.GetInt("G", name), 0) << name;
        EXPECT_FALSE(config.GetBool("G", name)) << name;
        EXPECT_EQ(config.GetString("G", name), "") << name;
    }
}

TEST(ConfigEntry, TypeAlwaysDescribesTheStoredValue)
{
    CConfigEntry entry;
    EXPECT_EQ(entry.GetType(), ConfigValueType::None);
    EXPECT_EQ(entry.GetInt(), 0);

    entry.SetStringArray({ "a", "b" });
    EXPECT_EQ(entry.GetType(), ConfigValueType::StringArray);
    EXPECT_EQ(entry.GetStringArray(), (std::vector<std::string> { "a", "b" }));

    entry.SetDouble(2.5);
    EXPECT_EQ(entry.GetType(), ConfigValueType::Double);
    EXPECT_EQ(entry.GetDouble(), 2.5);
    // Storing the double must also drop the earlier string array, so no getter can return a value
    // of the previous type.
    EXPECT_TRUE(entry.GetStringArray().empty());
    EXPECT_TRUE(entry.GetDoubleArray().empty());
    // The number itself is pinned: adding a type ahead of StringArray or reordering the enum fails
    // here.
    EXPECT_EQ(static_cast<int>(ConfigValueType::StringArray), 6);
}

TEST(Configuration, SetterReplacesValueTypeAndSourceInPlace)
{
    CConfiguration config;
    SetDefaultInt(config, "Setup", "StorePort", 8005);
    SetDefaultString(config, "Setup", "StoreIP", "127.0.0.1");
    config.SetString("Setup", "StorePort", "eighty", "/conf/a.json");

    EXPECT_EQ(config.GetInt("Setup", "StorePort"), 0);
    EXPECT_EQ(config.GetString("Setup", "StorePort"), "eighty");
    // StorePort was added first and must stay first. Removing the entry and appending it again
    // would put StoreIP in front.
    EXPECT_EQ(EntryKeys(config), (std::vector<std::string> { "Setup.StorePort", "Setup.StoreIP" }));
    EXPECT_EQ(DumpConfiguration(config),
              "Setup.StorePort = \"eighty\" (/conf/a.json)\n"
              "Setup.StoreIP = \"127.0.0.1\" (Default Value)\n");
}

TEST(Configuration, GroupAndNameCompareCaseSensitively)
{
    CConfiguration config;
    config.SetInt("App", "Level", 1, "s");
    config.SetInt("app", "Level", 2, "s");
    config.SetInt("App", "level", 3, "s");
    EXPECT_EQ(config.GetInt("App", "Level"), 1);
    EXPECT_EQ(config.GetInt("app", "Level"), 2);
    EXPECT_EQ(config.GetInt("App", "level"), 3);
    EXPECT_EQ(EntryKeys(config).size(), 3u);
}

TEST(Configuration, CreateAndDeleteTheProcessStore)
{
    CConfiguration* first = CreateConfiguration();
    ASSERT_EQ(g_pConfiguration, first);
    first->SetInt("A", "b", 1, "s");
    CConfiguration* second = CreateConfiguration();
    EXPECT_EQ(g_pConfiguration, second);
    // The replacement is recognised by its missing setting, not by comparing pointers, because a
    // new store may be given the address of an old one.
    EXPECT_EQ(second->GetInt("A", "b"), 0);
    // Clearing the global pointer also keeps this test's store from being seen by tests that run
    // later in the same process.
    DeleteConfiguration();
    EXPECT_EQ(g_pConfiguration, nullptr);
}

TEST(Configuration, StringListContainsIsExact)
{
    const std::vector<std::string> list { "Setup", "App" };
    EXPECT_TRUE(StringListContains(list, "App"));
    EXPECT_FALSE(StringListContains(list, "app"));
    EXPECT_FALSE(StringListContains(list, "Ap"));
    // An empty text is not found in an empty list, so "nothing listed" never counts as a match.
    EXPECT_FALSE(StringListContains({}, ""));
}

// Dumps and exports walk the entries while another thread keeps adding settings.
TEST(Configuration, WalksNeverSeeAHalfChangedEntryList)
{
    CConfiguration config;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i) {
            config.SetInt("G", "k" + std::to_string(i), i, "writer");
        }
        done = true;
    });
    size_t lastCount = 0;
    // The walks overlap with the writer for as long as it runs. On a fast writer the loop may run
    // few times or not at all, so the final count after the join is the check that is sure to
    // happen.
    while (!done) {
        const std::string dump = DumpConfiguration(config);
        const Json::Value document = ConfigurationToJson(config);
        const size_t lines = static_cast<size_t>(std::count(dump.begin(), dump.end(), '\n'));
        // The dump has one line per entry and the writer only adds, so the line count may stay or
        // grow. A smaller count would mean that a walk missed entries.
        EXPECT_GE(lines, lastCount);
        lastCount = lines;
    }
    // The join has to come before the final count and before config goes out of scope, since the
    // thread uses it by reference.
    writer.join();
    EXPECT_EQ(ConfigurationToJson(config)["G"].size(), 3000u);
}

}  // namespace
