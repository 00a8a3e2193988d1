/*
 * Saves configuration stores to JSON files below a temporary folder and checks the results: which
 * groups or keys were selected, how values read back, the file mode, and what is left on disk
 * after a failed save. Most tests fill a store with FillEveryType, save it, and look at the file
 * through ParseFile, ReadFile, ModeOf or FolderNames. The tests that provoke failures through
 * limits or permissions undo them before their checks, because those settings would also affect
 * the checks and the clean-up.
 */
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/ConfigWriter.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;

// A parse error is recorded as a non-fatal failure with the parser's message, so the caller goes
// on and compares whatever was parsed.
Json::Value ParseFile(const std::string& path)
{
    Json::Value root;
    std::string errors;
    std::istringstream in(ReadFile(path));
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    return root;
}

unsigned ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits, so a regular file with st_mode 0100600 compares equal to
    // 0600. A failed stat leaves the zeroed struct and gives 0.
    return info.st_mode & 07777;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted before tests compare them
    // with a fixed list. Hidden files are listed too, which lets a leftover temporary file show
    // up.
    std::sort(names.begin(), names.end());
    return names;
}

// A store with one entry of every type, in two groups, partly from a file.
void FillEveryType(CConfiguration& config)
{
    SetDefaultString(config, "Setup", "StoreIP", "127.0.0.1");
    SetDefaultInt(config, "Setup", "StorePort", 8005);
    SetDefaultBool(config, "App", "RunHeadless", false);
    // A whole-numbered real and a fractional one are both needed: the first changes its type when
    // read back, the second does not. 0.5 and 0.25 are exact in binary, so comparing them for
    // equality is sound.
    config.SetDouble("App", "Ratio", 5.0, "/conf/x.json");
    config.SetDouble("App", "Half", 0.5, "/conf/x.json");
    config.SetIntArray("App", "Ints", { 1, -2 }, "/conf/x.json");
    config.SetDoubleArray("App", "Reals", { 0.25 }, "/conf/x.json");
    config.SetStringArray("App", "Names", { "a", "b" }, "/conf/x.json");
}

TEST(ConfigWriter, SaveConfigGroupsWritesTheSelectedGroupsWithTheirDefaults)
{
    TempDir dir;
    CConfiguration config;
    FillEveryType(config);
    // Nothing here creates conf/stall, so the save has to make the missing folders itself.
    const std::string path = dir.Str() + "conf/stall/setup-config.json";

    ASSERT_TRUE(SaveConfigGroups(config, path, { "Setup" }));
    // Comparing the raw text pins the layout as well as the values: three spaces per level, a
    // space on both sides of the colon and a final newline.
    EXPECT_EQ(ReadFile(path), "{\n"
                              "   \"Setup\" : {\n"
                              "      \"StoreIP\" : \"127.0.0.1\",\n"
                              "      \"StorePort\" : 8005\n"
                              "   }\n"
                              "}\n");

    ASSERT_TRUE(SaveConfigGroups(config, path, { "Setup", "App" }));
    // JsonCpp returns member names sorted, so App comes first although Setup was asked for first.
    EXPECT_EQ(ParseFile(path).getMemberNames(), (std::vector<std::string> { "App", "Setup" }));
    ASSERT_TRUE(SaveConfigFile(config, path));
    EXPECT_EQ(ParseFile(path)["App"].size(), 6u);
}

TEST(ConfigWriter, SaveConfigKeysSelectsByNameInEveryGroup)
{
    TempDir dir;
    CConfiguration config;
    FillEveryType(config);
    config.SetInt("Other", "StoreIP", 3, "s");
    const std::string path = dir.Str() + "keys.json";

    // StoreIP exists as a string in Setup and as an int in Other, and both must be written.
    // Unknown matches no entry and must not make the save fail.
    ASSERT_TRUE(SaveConfigKeys(config, path, { "StoreIP", "Half", "Unknown" }));
    Json::Value expected;
    expected["Setup"]["StoreIP"] = "127.0.0.1";
    expected["App"]["Half"] = 0.5;
    expected["Other"]["StoreIP"] = 3;
    EXPECT_EQ(ParseFile(path), expected);

    // An empty selection still succeeds and writes an empty object, not null and not the whole
    // store.
    ASSERT_TRUE(SaveConfigKeys(config, path, {}));
    EXPECT_EQ(ParseFile(path), Json::Value(Json::objectValue));
}

// What is written reads back the same, except that an integral real comes back as an int.
TEST(ConfigWriter, WrittenFilesReadBack)
{
    TempDir dir;
    CConfiguration config;
    FillEveryType(config);
    const std::string path = dir.Str() + "all.json";
    ASSERT_TRUE(SaveConfigFile(config, path));
    EXPECT_NE(ReadFile(path).find("\"Ratio\" : 5.0"), std::string::npos);

    CConfiguration reread;
    ASSERT_TRUE(LoadConfigFile(reread, path));
    // The reread store lists App before Setup because the parsed members come in sorted order, not
    // in the order FillEveryType used. Each source is now the file's path, also for entries that
    // began as defaults.
    EXPECT_EQ(DumpConfiguration(reread),
              "App.Half = 0.500000 (" + path + ")\n"
              "App.Ints = {1, -2} (" + path + ")\n"
              "App.Names = {\"a\", \"b\"} (" + path + ")\n"
              "App.Ratio = 5 (" + path + ")\n"
              "App.Reals = {0.250000} (" + path + ")\n"
              "App.RunHeadless = FALSE (" + path + ")\n"
              "Setup.StoreIP = \"127.0.0.1\" (" + path + ")\n"
              "Setup.StorePort = 8005 (" + path + ")\n");
}

TEST(ConfigWriter, ExportSelectsGroupsLikeTheWriter)
{
    CConfiguration config;
    FillEveryType(config);
    const Json::Value setup = ConfigurationGroupsToJson(config, { "Setup" });
    EXPECT_EQ(setup.getMemberNames(), (std::vector<std::string> { "Setup" }));
    // JsonCpp compares the type along with the value, so the string "8005" would not pass here.
    EXPECT_EQ(setup["Setup"]["StorePort"], Json::Value(8005));
    EXPECT_EQ(DumpConfigurationGroups(config, { "Setup" }),
              "Setup.StoreIP = \"127.0.0.1\" (Default Value)\n"
              "Setup.StorePort = 8005 (Default Value)\n");
}

TEST(ConfigWriter, FilesAreOwnerOnlyEvenWhenReplacingAReadableOne)
{
    TempDir dir;
    CConfiguration config;
    FillEveryType(config);
    const std::string fresh = dir.Str() + "new/app-config.json";
    ASSERT_TRUE(SaveConfigFile(config, fresh));
    EXPECT_EQ(ModeOf(fresh), 0600u);

    const std::string existing = dir.Write("old.json", "{}");
    // The mode is set explicitly so that the start does not depend on the umask. A writer that
    // applied its mode only when creating a file would leave 0644 here.
    ASSERT_EQ(chmod(existing.c_str(), 0644), 0);
    ASSERT_TRUE(SaveConfigFile(config, existing));
    EXPECT_EQ(ModeOf(existing), 0600u);
}

// A setup file linked from elsewhere is rewritten where it lies and stays linked.
TEST(ConfigWriter, WritesThroughALinkedFile)
{
    TempDir dir;
    const std::string real = dir.Write("shared/setup-config.json", "{}");
    std::filesystem::create_directories(dir.Path() / "conf");
    // A relative link target is resolved from the folder that holds the link, so ../shared is
    // taken from conf.
    std::filesystem::create_symlink("../shared/setup-config.json", dir.Path() / "conf/setup-config.json");
    CConfiguration config;
    FillEveryType(config);

    ASSERT_TRUE(SaveConfigGroups(config, dir.Str() + "conf/setup-config.json", { "Setup" }));
    // Renaming a new file over the link's own path would turn the link into a regular file and
    // leave the shared one unchanged. The three checks cover the link, the target's content and
    // leftovers beside the target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "conf/setup-config.json"));
    EXPECT_EQ(ParseFile(real)["Setup"]["StorePort"].asInt(), 8005);
    EXPECT_EQ(FolderNames(dir.Path() / "shared"), (std::vector<std::string> { "setup-config.json" }));
}

TEST(ConfigWriter, UnopenableFileIsReported)
{
    TempDir dir;
    // A regular file in the place of a folder blocks the path for root too, which folder
    // permissions would not.
    const std::string blocker = dir.Write("conf", "a file where the folder should be");
    CConfiguration config;
    FillEveryType(config);
    LogCapture log;
    const std::string path = blocker + "/stall/setup-config.json";

    EXPECT_FALSE(SaveConfigFile(config, path));
    EXPECT_EQ(log.Messages(), (std::vector<std::string> {
                                  "Info | Writing config file " + path,
                                  "Error | Failed to open configuration file " + path + " for writing",
                              }));
}

// A write cut short (here by the file-size limit) leaves the old file whole and no stray file beside it.
TEST(ConfigWriter, FailedWriteLeavesTheOldFileIntact)
{
    TempDir dir;
    const std::string old = "{ \"Setup\": { \"StoreIP\": \"10.0.0.1\" } }\n";
    const std::string path = dir.Write("setup-config.json", old);
    CConfiguration config;
    FillEveryType(config);
    const std::string text = StyledJsonText(ConfigurationToJson(config));
    // The text must be longer than the 64-byte limit set below, or the write would succeed and the
    // test would prove nothing.
    ASSERT_GT(text.size(), 64u);
    LogCapture log;

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write stops after 64 bytes and the next one returns an error that the writer
    // can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, since an unprivileged process cannot raise a hard limit
    // again.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = SaveConfigFile(config, path);
    // The limit is lifted before any check, because reading the log flushes it to disk and would
    // run into the same limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string> { "setup-config.json" }));
    EXPECT_EQ(log.Messages(), (std::vector<std::string> {
                                  "Info | Writing config file " + path,
                                  "Error | Failed to write configuration to " + path + ". Wrote 64 out of " +
                                      std::to_string(text.size()) + " bytes",
                              }));
}

TEST(ConfigWriter, UnwritableFolderLeavesTheOldFileIntact)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "folder permissions do not bind root";
    }
    TempDir dir;
    const std::string path = dir.Write("conf/setup-config.json", "{}");
    const std::string folder = dir.Str() + "conf";
    // Mode 0500 forbids new entries in the folder but not writing to the existing file. The
    // expected failure therefore means that the save has to create something beside its target.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    CConfiguration config;
    FillEveryType(config);
    const bool saved = SaveConfigFile(config, path);
    // Write permission has to come back before TempDir removes the folder's content.
    chmod(folder.c_str(), 0700);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), "{}");
}

TEST(ConfigWriter, SecretValuesAreMaskedInTheDumpAndReportButNotInFiles)
{
    TempDir dir;
    CConfiguration config;
    SetDefaultString(config, "App", "AdminLogin", "7P%d28hW?");
    SetDefaultInt(config, "App", "Pin", 1234);
    SetDefaultString(config, "App", "StallType", "Standard");
    config.MarkSecret("App", "AdminLogin");
    config.MarkSecret("App", "Pin");

    // Pin is an int, so its mask appears without the quotes that a string gets.
    EXPECT_EQ(DumpConfiguration(config),
              "App.AdminLogin = \"********\" (Default Value)\n"
              "App.Pin = ******** (Default Value)\n"
              "App.StallType = \"Standard\" (Default Value)\n");
    EXPECT_EQ(config.GetString("App", "AdminLogin"), "7P%d28hW?");

    Json::Value document = ConfigurationToJson(config);
    EXPECT_EQ(document["App"]["AdminLogin"], "7P%d28hW?");
    // A member that is not an object must be passed over by the masking, since it has no settings
    // to look up.
    document["Setup"] = "not a group";
    MaskSecretValues(config, document);
    EXPECT_EQ(document["App"]["AdminLogin"], "********");
    // The masked number becomes a string, so a masked document no longer carries the setting's
    // type and is unfit for loading back.
    EXPECT_EQ(document["App"]["Pin"], "********");
    EXPECT_EQ(document["App"]["StallType"], "Standard");
    EXPECT_EQ(document["Setup"], "not a group");

    const std::string path = dir.Str() + "app-config.json";
    ASSERT_TRUE(SaveConfigFile(config, path));
    EXPECT_EQ(ParseFile(path)["App"]["AdminLogin"], "7P%d28hW?");
}

}  // namespace
