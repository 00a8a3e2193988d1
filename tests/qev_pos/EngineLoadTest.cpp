// Loading the engine at attach: from the engine folder beside the library, with a waiting update installed
// first and the versions of the library files recorded in "LastUpdate.ini".

#include "platform/qev_eps_sim/loader/FileVersion.h"
#include "qev_pos/QevPosInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace {

// Must differ from the version of the built engine, or the tests that expect an update to be
// installed would see no change.
const std::string kNewVersion = "9.0.204.0";

std::set<std::string> FilesIn(const std::string& folder)
{
    // A set makes the comparison independent of the order in which the directory is listed.
    // Subfolders are counted by name too, and a missing folder throws.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

int32_t ScatStatus(const CQevPosInstall& install)
{
    // Starting from -1 tells an export that wrote nothing apart from the engine's 0 and the
    // refusal's 4.
    int32_t status = -1;
    QEV_EXPORT(install, QEV_POS_GET_SCATStatus)(&status);
    return status;
}

std::string EngineVersion(const CQevPosInstall& install)
{
    // Asks through the loaded library, not the file on disk, so it shows which engine is in use;
    // the update tests compare it with ReadFileVersion of the installed file.
    Field<15> version;
    QEV_EXPORT(install, QEV_POS_GET_EPSVersionNo)(version.bytes);
    return version.Text();
}

TEST(QevPosEngineLoad, LoadsTheEngineBesideTheLibraryAndLeavesItLoadedAtUnload)
{
    const std::string engineVersion = ReadFileVersion(BuiltEngineLibrary());
    ASSERT_FALSE(engineVersion.empty());
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());

    EXPECT_TRUE(std::regex_search(install.EngineLog(), std::regex("^QEVEPSDLL_LIM=[0-9A-F]+\n")));
    EXPECT_EQ(EngineVersion(install), engineVersion);
    EXPECT_EQ(ScatStatus(install), 0);  // the gate is open: the engine answers, not the refusal's 4
    const std::string ini = install.EngineFile("LastUpdate.ini");
    // The dots of the version are escaped to match only dots. PreviousVersion is empty because
    // this load is the first to record anything in the folder.
    EXPECT_TRUE(std::regex_search(ReadBytes(ini),
                                  std::regex("\\[QEV_EPS\\.so\\]\nUpdateTimestamp=.+\nPreviousVersion=\nCurrentVersion=" +
                                             std::regex_replace(engineVersion, std::regex("\\."), "\\.") + "\n")));
    // The support files write nothing: only the engine, its log and the version record are there.
    EXPECT_EQ(FilesIn(install.EngineFolder()), (std::set<std::string>{ "QEV_EPS.so", "QEV_EPS.log", "LastUpdate.ini" }));

    install.Unload();
    // The count is asked for after Unload on purpose, since it can only be answered while the
    // engine is still in the process.
    EXPECT_GE(install.EngineCalls("QEV_EPS_SM"), 1) << "the engine left the process with the library";
}

TEST(QevPosEngineLoad, WithoutAnEngineTheLibraryStillLoadsAndRefuses)
{
    CQevPosInstall install(false);
    std::filesystem::create_directories(install.EngineFolder());
    ASSERT_TRUE(install.Load());
    EXPECT_EQ(ScatStatus(install), 4);
    // The two refusals show in different places: the status getter puts 4 in its out-argument,
    // while the command returns 1.
    EXPECT_EQ(QEV_EXPORT(install, QEV_POS_Reset)(), 1);
    EXPECT_NE(ReadBytes(install.EngineFile("errlog.txt")).find("****ERROR:  Loading " + install.EnginePath()),
              std::string::npos);
}

// An engine lacking an entry is used: only the export of that entry refuses, and what is missing is logged once.
TEST(QevPosEngineLoad, AnEngineLackingAnEntryRefusesOnlyThatExport)
{
    CQevPosInstall install;
    WriteBytes(install.EnginePath(), EngineWithout("QEV_EPS_GET_SCATStatus", ReadFileVersion(BuiltEngineLibrary())));
    ASSERT_TRUE(install.Load());
    EXPECT_EQ(ScatStatus(install), 4);
    EXPECT_EQ(EngineVersion(install), ReadFileVersion(BuiltEngineLibrary()));
    // Calling a second export after the refused one shows that the rest of the engine still works,
    // and gives a repeated log line a chance to appear before the count below.
    QEV_EXPORT(install, QEV_POS_Reset)();
    EXPECT_EQ(install.EngineCalls("QEV_EPS_Reset"), 1);
    const std::string line =
        "QEV_POS_Procs.LoadQEV_EPS exception: " + install.EnginePath() + " lacks QEV_EPS_GET_SCATStatus\n";
    const std::string log = install.EngineLog();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once";
    EXPECT_FALSE(std::filesystem::exists(install.EngineFile("errlog.txt")));
}

// Without its log entry the engine cannot be told: the update error log names what is missing.
TEST(QevPosEngineLoad, AnEngineLackingItsLogEntryIsUsedAndTheErrorLogSaysSo)
{
    CQevPosInstall install;
    WriteBytes(install.EnginePath(), EngineWithout("QEV_EPS_SM", ReadFileVersion(BuiltEngineLibrary())));
    ASSERT_TRUE(install.Load());
    EXPECT_EQ(ScatStatus(install), 0);
    // The "<" directly after the name closes it, so a longer entry name that begins with
    // QEV_EPS_SM would not match.
    EXPECT_NE(ReadBytes(install.EngineFile("errlog.txt")).find("lacks QEV_EPS_SM<"), std::string::npos);
}

// One update file laid beside the engine before loading: sameVersion and broken choose its bytes,
// installed chooses the version expected afterwards, and name becomes the suffix of the test's
// name.
struct PendingUpdateCase {
    const char* name;
    bool sameVersion;
    bool broken;
    bool installed;  // the new engine is the one loaded afterwards
};

class QevPosPendingUpdate : public testing::TestWithParam<PendingUpdateCase> {};

TEST_P(QevPosPendingUpdate, IsInstalledAtLoadOnlyWhenItsVersionDiffersAndItLoads)
{
    const PendingUpdateCase& c = GetParam();
    const std::string oldVersion = ReadFileVersion(BuiltEngineLibrary());
    const std::string newVersion = c.sameVersion ? oldVersion : kNewVersion;
    CQevPosInstall install;
    // The broken engine is made with a new version as well, so it gets past the version comparison
    // and fails only when it is loaded.
    const std::string update = c.broken ? EngineThatDoesNotLoad(newVersion) : EngineWithVersion(newVersion);
    WriteBytes(install.EngineFile("QEV_EPS.UPD"), update);
    ASSERT_TRUE(install.Load());

    EXPECT_EQ(EngineVersion(install), c.installed ? newVersion : oldVersion);
    EXPECT_EQ(ReadFileVersion(install.EnginePath()), c.installed ? newVersion : oldVersion);
    EXPECT_EQ(ReadBytes(install.EngineFile("QEV_EPS.UPD")), update) << "the update file is read, never moved";
    // The backup depends on the version alone, so a broken update leaves one too, even though the
    // old engine is the one still in use.
    EXPECT_EQ(std::filesystem::exists(install.EngineFile("QEV_EPS.OLD")), !c.sameVersion);
    if (!c.sameVersion) {
        EXPECT_EQ(ReadFileVersion(install.EngineFile("QEV_EPS.OLD")), oldVersion);
    }
    EXPECT_EQ(install.EngineLog().find("QEV_POS_Procs.LoadQEV_EPS exception: ") != std::string::npos, c.broken);
    // No temporary file may stay behind, whether the update was installed, skipped or given up.
    for (const auto& entry : std::filesystem::directory_iterator(install.EngineFolder())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QevPosPendingUpdate,
                         testing::Values(PendingUpdateCase{ "SameVersion", true, false, false },
                                         PendingUpdateCase{ "NewVersion", false, false, true },
                                         PendingUpdateCase{ "BrokenNewVersion", false, true, false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QevPosEngineLoad, LastUpdateRecordsAChangedVersionOnlyOnce)
{
    const std::string oldVersion = ReadFileVersion(BuiltEngineLibrary());
    CQevPosInstall install;
    WriteBytes(install.EngineFile("QEV_EPS.UPD"), EngineWithVersion(kNewVersion));
    ASSERT_TRUE(install.Load());  // records the engine found, then installs the update
    install.Unload();
    const std::string ini = install.EngineFile("LastUpdate.ini");
    EXPECT_NE(ReadBytes(ini).find("CurrentVersion=" + oldVersion), std::string::npos);

    ASSERT_TRUE(install.Load());
    install.Unload();
    std::string recorded = ReadBytes(ini);
    EXPECT_NE(recorded.find("PreviousVersion=" + oldVersion + "\nCurrentVersion=" + kNewVersion), std::string::npos)
        << recorded;

    // The same version again leaves the entries alone, the time of the change included.
    recorded = std::regex_replace(recorded, std::regex("UpdateTimestamp=.*"), "UpdateTimestamp=untouched");
    // A rewritten section would get a real time in place of "untouched", so equal bytes after the
    // next load prove that nothing was recorded again.
    WriteBytes(ini, recorded);
    ASSERT_TRUE(install.Load());
    EXPECT_EQ(ReadBytes(ini), recorded);
}

}  // namespace
