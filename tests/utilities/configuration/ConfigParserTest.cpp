/*
 * Checks how JSON becomes typed settings in a CConfiguration and what is logged on the way. A test
 * typically writes a small file into a TempDir, loads it with LoadConfigFile and compares the text
 * of DumpConfiguration, which shows each value together with the source it came from. Where
 * defaults matter they are set before the load, because the type of a default decides whether a
 * file's value is accepted. The log capture also has to exist before the load whose messages it is
 * to collect.
 */
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// One JSON value and what becomes of it. In rows of type None dumpValue is null, so it may be read
// only after the type has been checked.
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
        // The load succeeds even in rows whose value is skipped; one unusable member costs a
        // warning, not the file.
        ASSERT_TRUE(LoadConfigFile(config, path));

        // The file holds a single member, so the callback runs at most once, and None still
        // standing afterwards means that nothing was stored.
        ConfigValueType stored = ConfigValueType::None;
        config.ForEachEntry([&](const CConfigEntry& entry) { stored = entry.GetType(); });
        EXPECT_EQ(stored, rule.type);
        const bool kept = rule.type != ConfigValueType::None;
        // The string is built only for kept values, since constructing a std::string from the null
        // dumpValue of a skipped row would be undefined behaviour.
        EXPECT_EQ(DumpConfiguration(config), kept ? "G.k = " + std::string(rule.dumpValue) + " (" + path + ")\n" : "");

        // The whole message list is compared, so a stray extra line fails the row as well: a kept
        // value gives two lines, a skipped one three.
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
    // Setup stands before App and Beta before Alpha, so the sorted result below cannot come from
    // the order in the file. Broken is a number where a group is expected; it is passed over and
    // the groups around it are still read.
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
    // The closing count covers stored values only: Alpha, StoreIP and RunHeadless make 3, while
    // Beta and Broken are left out.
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
    // The newline after the first comment is needed: a line comment runs to the end of its line
    // and would otherwise swallow the whole object.
    const std::string path = dir.Write("c.json", "// stall 12\n{ \"Setup\": { /* store */ \"StorePort\": 9000 } }\n");
    CConfiguration config;
    ASSERT_TRUE(LoadConfigFile(config, path));
    EXPECT_EQ(config.GetInt("Setup", "StorePort"), 9000);
}

// A file that cannot be used leaves the store as it was, with one Error line.
TEST(ConfigParser, UnusableFilesLeaveTheStoreUnchanged)
{
    // Empty is for text that is valid JSON but has a root other than an object: the reader has
    // nothing to complain about, so the line ends right after the " : " separator.
    enum class Reason { None, Empty, ReaderMessages };  // what follows the path in the Error line
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no file
        const char* error;
        Reason reason;
    };
    // Nested past the JSON reader's depth limit, where the reader throws instead of reporting.
    const std::string tooDeep = "{ \"Setup\": " + std::string(5000, '[') + std::string(5000, ']') + " }";
    // The table keeps only the pointer from tooDeep.c_str(), so that string has to stay alive and
    // unchanged while the rows are in use.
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
        // The row has no contents, so the path names nothing yet; creating a directory there is
        // what sets this row apart from "missing".
        if (std::string(c.name) == "folder") {
            std::filesystem::create_directories(path);
        }
        CConfiguration config;
        // Gives the store something to lose. The "syntax" and "array root" rows carry a StorePort
        // of 1, which would show in the dump if any of it were stored before the failure was
        // noticed.
        SetDefaultInt(config, "Setup", "StorePort", 8005);
        LogCapture log;

        EXPECT_FALSE(LoadConfigFile(config, path));
        EXPECT_EQ(DumpConfiguration(config), "Setup.StorePort = 8005 (Default Value)\n");

        const std::vector<std::string> messages = log.Messages();
        // Has to be an ASSERT, because back() on an empty vector below would be undefined
        // behaviour.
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
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means that the message begins with this text.
            EXPECT_EQ(messages.back().rfind(head + " : ", 0), 0u) << messages.back();
            // The 3 is the length of " : ", so some text from the reader has to follow it. The
            // wording is left open because it belongs to the JSON library.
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
    // An overridden setting keeps its place and changes its value and source, so StoreIP stays on
    // top but names the second file. StorePort is absent from the second file and keeps the first
    // one as its source, and a setting without a default is added at the end.
    EXPECT_EQ(DumpConfiguration(config),
              "Setup.StoreIP = \"10.0.0.2\" (" + second + ")\n"
              "Setup.StorePort = 9000 (" + first + ")\n"
              "Setup.StallNumber = -1 (Default Value)\n"
              "Extra.New = 0.500000 (" + second + ")\n");
}

// A file's value of another type than the setting's default keeps the default, with a Warning naming the setting,
// the file and the type expected; a text that is plainly a number is read as that number (still with the
// Warning); whole numbers and numbers meet each other.
TEST(ConfigParser, AValueOfAnotherTypeThanTheDefaultKeepsTheDefault)
{
    // FILE stands for the path of the written file, which is not known until the row's TempDir
    // exists; withPath fills it in.
    struct Case {
        // In the rows of cases this is just the value of G.i; in those of otherDefaults it is the
        // whole document.
        const char* json;
        const char* dump;     // G.k after the file
        const char* warning;  // nullptr: none
    };
    // A text counts as a number only if all of it, apart from blanks around it, is one that fits:
    // " -3 " is read as -3, while "12x" and "99999999999" leave the default of 30. A fraction is
    // not cut to fit either, so 2.5 keeps 30 and does not become 2.
    const Case cases[] = {
        { "\"12\"", "G.i = 12 (FILE)", "Setting G.i in FILE is not a whole number as expected; read as 12" },
        { "\" -3 \"", "G.i = -3 (FILE)", "Setting G.i in FILE is not a whole number as expected; read as -3" },
        { "\"12x\"", "G.i = 30 (Default Value)",
          "Setting G.i in FILE is not a whole number as expected; keeping its value" },
        { "\"99999999999\"", "G.i = 30 (Default Value)",
          "Setting G.i in FILE is not a whole number as expected; keeping its value" },
        { "true", "G.i = 30 (Default Value)",
          "Setting G.i in FILE is not a whole number as expected; keeping its value" },
        { "2.5", "G.i = 30 (Default Value)",
          "Setting G.i in FILE is not a whole number as expected; keeping its value" },
        { "[1]", "G.i = 30 (Default Value)",
          "Setting G.i in FILE is not a whole number as expected; keeping its value" },
        { "7", "G.i = 7 (FILE)", nullptr },
    };
    // A whole number is taken for a double default without a warning, so 2 is shown as 2.000000. A
    // setting that has no default has no expected type and takes the one in the file.
    const Case otherDefaults[] = {
        { R"({ "G": { "s": 5 } })", "G.s = \"/opt/valko\" (Default Value)",
          "Setting G.s in FILE is not a text as expected; keeping its value" },
        { R"({ "G": { "b": "yes" } })", "G.b = FALSE (Default Value)",
          "Setting G.b in FILE is not true or false as expected; keeping its value" },
        { R"({ "G": { "d": 2 } })", "G.d = 2.000000 (FILE)", nullptr },
        { R"({ "G": { "d": "1.5" } })", "G.d = 1.500000 (FILE)",
          "Setting G.d in FILE is not a number as expected; read as 1.5" },
        { R"({ "G": { "a": 5 } })", "G.a = {1} (Default Value)",
          "Setting G.a in FILE is not a list of whole numbers as expected; keeping its value" },
        { R"({ "G": { "new": "x" } })", "G.new = \"x\" (FILE)", nullptr },
    };
    // The rows of cases have to come first, because the loop below tells the two forms of json
    // apart by index alone.
    std::vector<Case> all;
    for (const Case& c : cases) {
        all.push_back(c);
    }
    for (const Case& c : otherDefaults) {
        all.push_back(c);
    }
    for (size_t index = 0; index < all.size(); ++index) {
        const Case& c = all[index];
        SCOPED_TRACE(c.json);
        TempDir dir;
        LogCapture log;
        // With 8 rows in cases, indexes 0 to 7 hold a bare value that still has to be wrapped in
        // group G, and from 8 on the text is written as it stands.
        const bool ofInt = index < std::size(cases);
        const std::string path =
            dir.Write("c.json", ofInt ? std::string("{ \"G\": { \"i\": ") + c.json + " } }" : std::string(c.json));
        CConfiguration config;
        // All five defaults are set for every row, which leaves G.new as the one setting in the
        // table without a default.
        SetDefaultInt(config, "G", "i", 30);
        SetDefaultString(config, "G", "s", "/opt/valko");
        SetDefaultBool(config, "G", "b", false);
        config.SetDouble("G", "d", 0.5, kDefaultValueSource);
        config.SetIntArray("G", "a", { 1 }, kDefaultValueSource);
        ASSERT_TRUE(LoadConfigFile(config, path));

        // Works on its own copy of the text and replaces the first FILE only, so a row's text may
        // contain it once. Text without it comes back unchanged.
        auto withPath = [&](std::string text) {
            const size_t at = text.find("FILE");
            return at == std::string::npos ? text : text.replace(at, 4, path);
        };
        // The dump also lists the other defaults, so just the row's own line is looked for. The
        // added newline makes the match run to the end of that line.
        EXPECT_NE(DumpConfiguration(config).find(withPath(c.dump) + "\n"), std::string::npos)
            << DumpConfiguration(config);
        const std::vector<std::string> messages = log.Messages();
        // For a row without a warning this looks for a message that is exactly "Warning | " and
        // should find none. That alone would miss a warning with real text, which is why the lines
        // starting with "Warning" are counted further down.
        const bool warned = std::find(messages.begin(), messages.end(),
                                      "Warning | " + withPath(c.warning ? c.warning : "")) != messages.end();
        EXPECT_EQ(warned, c.warning != nullptr) << ::testing::PrintToString(messages);
        if (!c.warning) {
            EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                    [](const std::string& m) { return m.rfind("Warning", 0) == 0; }),
                      0);
        }
    }
}

TEST(ConfigParser, ParseConfigJsonTakesTheGivenSource)
{
    Json::Value root;
    root["Setup"]["StallNumber"] = 12;
    CConfiguration config;
    // No file is involved here: the caller names the source, and that name appears in the dump
    // where a path would otherwise stand.
    EXPECT_TRUE(ParseConfigJson(config, root, "Application"));
    EXPECT_EQ(DumpConfiguration(config), "Setup.StallNumber = 12 (Application)\n");
    // Groups are members of an object, so a root that is an array is refused, even an empty one.
    EXPECT_FALSE(ParseConfigJson(config, Json::Value(Json::arrayValue), "Application"));
}

}  // namespace
