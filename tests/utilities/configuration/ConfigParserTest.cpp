#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

struct TypeRuleCase {
    const char* json;  // the value of G.k
    ConfigValueType type;  // None: not stored
    const char* dumpValue;
    const char* warning;  // nullptr: none
};

const TypeRuleCase kTypeRules[] = {
    { "true", ConfigValueType::Bool, "TRUE", nullptr },
    { "false", ConfigValueType::Bool, "FALSE", nullptr },
    { "5", ConfigValueType::Int, "5", nullptr },
    { "-2147483648", ConfigValueType::Int, "-2147483648", nullptr },
    { "2147483647", ConfigValueType::Int, "2147483647", nullptr },
    { "8005.0", ConfigValueType::Int, "8005", nullptr },
    { "0.5", ConfigValueType::Double, "0.500000", nullptr },
    { "-1.25e1", ConfigValueType::Double, "-12.500000", nullptr },
    { "\"7P%d28hW?\"", ConfigValueType::String, "\"7P%d28hW?\"", nullptr },
    { "\"\"", ConfigValueType::String, "\"\"", nullptr },
    { "[1, 2.5]", ConfigValueType::IntArray, "{1, 2}", nullptr },
    { "[3, -2.9]", ConfigValueType::IntArray, "{3, -2}", nullptr },
    { "[1.5, 2]", ConfigValueType::DoubleArray, "{1.500000, 2.000000}", nullptr },
    { "[\"a\", \"b\"]", ConfigValueType::StringArray, "{\"a\", \"b\"}", nullptr },
    { "[]", ConfigValueType::None, nullptr, "Ignoring member value k from group G. Empty array, cannot determine its type." },
    { "[null]", ConfigValueType::None, nullptr, "Ignoring member value k from group G. Unknown array type." },
    { "[true]", ConfigValueType::None, nullptr, "Ignoring member value k from group G. Unknown array type." },
    { "[[1]]", ConfigValueType::None, nullptr, "Ignoring member value k from group G. Unknown array type." },
    { "null", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "{\"x\": 1}", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    // Beyond 32 bits, and arrays whose later elements do not convert, are skipped rather than mangled.
    { "2147483648", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "-2147483649", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "1e10", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "[1, \"x\"]", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "[1, 3e10]", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "[1, true]", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "[0.5, \"x\"]", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
    { "[\"x\", 1]", ConfigValueType::None, nullptr, "Ignoring member value k from group G" },
};

TEST(ConfigParser, TypeRules)
{
    for (const TypeRuleCase& rule : kTypeRules) {
        SCOPED_TRACE(rule.json);
        TempDir dir;
        LogCapture log;
        const std::string path = dir.Write("c.json", std::string("{ \"G\": { \"k\": ") + rule.json + " } }");
        CConfiguration config;
        ASSERT_TRUE(LoadConfigFile(config, path));

        ConfigValueType stored = ConfigValueType::None;
        config.ForEachEntry([&](const CConfigEntry& entry) { stored = entry.GetType(); });
        EXPECT_EQ(stored, rule.type);
        const bool kept = rule.type != ConfigValueType::None;
        EXPECT_EQ(DumpConfiguration(config), kept ? "G.k = " + std::string(rule.dumpValue) + " (" + path + ")\n" : "");

        std::vector<std::string> expected { "Info | Parsing config file " + path };
        if (rule.warning) {
            expected.push_back(std::string("Warning | ") + rule.warning);
        }
        expected.push_back(kept ? "Info | 1 values read from config." : "Info | 0 values read from config.");
        EXPECT_EQ(log.Messages(), expected);
    }
}

TEST(ConfigParser, SkipsNonObjectGroupsAndVisitsMembersInNameOrder)
{
    TempDir dir;
    LogCapture log;
    const std::string path = dir.Write("c.json", R"({
        "Setup": { "StoreIP": "10.1.1.1", "Beta": [], "Alpha": 1 },
        "Broken": 5,
        "App": { "RunHeadless": true }
    })");
    CConfiguration config;
    ASSERT_TRUE(LoadConfigFile(config, path));
    EXPECT_EQ(DumpConfiguration(config),
              "App.RunHeadless = TRUE (" + path + ")\n"
              "Setup.Alpha = 1 (" + path + ")\n"
              "Setup.StoreIP = \"10.1.1.1\" (" + path + ")\n");
    EXPECT_EQ(log.Messages(), (std::vector<std::string> {
                                  "Info | Parsing config file " + path,
                                  "Warning | Ignoring group value Broken",
                                  "Warning | Ignoring member value Beta from group Setup. Empty array, cannot determine its type.",
                                  "Info | 3 values read from config.",
                              }));
}

TEST(ConfigParser, CommentsAreAllowed)
{
    TempDir dir;
    const std::string path = dir.Write("c.json", "// stall 12\n{ \"Setup\": { /* store */ \"StorePort\": 9000 } }\n");
    CConfiguration config;
    ASSERT_TRUE(LoadConfigFile(config, path));
    EXPECT_EQ(config.GetInt("Setup", "StorePort"), 9000);
}

// A file that cannot be used leaves the store as it was, with one Error line.
TEST(ConfigParser, UnusableFilesLeaveTheStoreUnchanged)
{
    enum class Reason { None, Empty, ReaderMessages };  // what follows the path in the Error line
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no file
        const char* error;
        Reason reason;
    };
    // Nested past the JSON reader's depth limit, where the reader throws instead of reporting.
    const std::string tooDeep = "{ \"Setup\": " + std::string(5000, '[') + std::string(5000, ']') + " }";
    const Case cases[] = {
        { "missing", nullptr, "Unable to open config file ", Reason::None },
        // A folder opens as a stream but throws on the first read.
        { "folder", nullptr, "Unable to open config file ", Reason::None },
        { "too deep", tooDeep.c_str(), "Config file ill formed ", Reason::ReaderMessages },
        { "syntax", "{ \"Setup\": { \"StorePort\": 1, } ", "Config file ill formed ", Reason::ReaderMessages },
        { "empty", "", "Config file ill formed ", Reason::ReaderMessages },
        { "array root", "[ { \"Setup\": { \"StorePort\": 1 } } ]", "Config file ill formed ", Reason::Empty },
        { "number root", "42", "Config file ill formed ", Reason::Empty },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = c.contents ? dir.Write("c.json", c.contents) : dir.Str() + "absent.json";
        if (std::string(c.name) == "folder") {
            std::filesystem::create_directories(path);
        }
        CConfiguration config;
        SetDefaultInt(config, "Setup", "StorePort", 8005);
        LogCapture log;

        EXPECT_FALSE(LoadConfigFile(config, path));
        EXPECT_EQ(DumpConfiguration(config), "Setup.StorePort = 8005 (Default Value)\n");

        const std::vector<std::string> messages = log.Messages();
        ASSERT_FALSE(messages.empty());
        const std::string head = std::string("Error | ") + c.error + path;
        switch (c.reason) {
        case Reason::None:
            EXPECT_EQ(messages, (std::vector<std::string> { head }));
            break;
        case Reason::Empty:
            EXPECT_EQ(messages.back(), head + " : ");
            break;
        case Reason::ReaderMessages:
            EXPECT_EQ(messages.back().rfind(head + " : ", 0), 0u) << messages.back();
            EXPECT_GT(messages.back().size(), head.size() + 3) << messages.back();
            break;
        }
    }
}

TEST(ConfigParser, LaterFilesOverrideSettingBySetting)
{
    TempDir dir;
    const std::string first = dir.Write("first.json", R"({ "Setup": { "StoreIP": "10.0.0.1", "StorePort": 9000 } })");
    const std::string second = dir.Write("second.json", R"({ "Setup": { "StoreIP": "10.0.0.2" }, "Extra": { "New": 0.5 } })");
    CConfiguration config;
    SetDefaultString(config, "Setup", "StoreIP", "127.0.0.1");
    SetDefaultInt(config, "Setup", "StorePort", 8005);
    SetDefaultInt(config, "Setup", "StallNumber", -1);

    ASSERT_TRUE(LoadConfigFile(config, first));
    ASSERT_TRUE(LoadConfigFile(config, second));
    EXPECT_EQ(DumpConfiguration(config),
              "Setup.StoreIP = \"10.0.0.2\" (" + second + ")\n"
              "Setup.StorePort = 9000 (" + first + ")\n"
              "Setup.StallNumber = -1 (Default Value)\n"
              "Extra.New = 0.500000 (" + second + ")\n");
}

TEST(ConfigParser, ParseConfigJsonTakesTheGivenSource)
{
    Json::Value root;
    root["Setup"]["StallNumber"] = 12;
    CConfiguration config;
    EXPECT_TRUE(ParseConfigJson(config, root, "Application"));
    EXPECT_EQ(DumpConfiguration(config), "Setup.StallNumber = 12 (Application)\n");
    EXPECT_FALSE(ParseConfigJson(config, Json::Value(Json::arrayValue), "Application"));
}

}  // namespace
