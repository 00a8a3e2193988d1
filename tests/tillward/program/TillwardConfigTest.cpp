/*
 * Checks how the program's settings build up from defaults and JSON files, on the global
 * g_pConfiguration that the fixture fills before a test and deletes after it. One test loads the
 * program's own file from a folder without it, then from one with a partial file. The other begins
 * at one root folder, lets a file move it, and ends with the command line's file, so the order of
 * the load calls decides which value stays.
 */
#include "tillward/TillwardConfig.h"

#include "support/TempDir.h"
#include "utilities/configuration/Configuration.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace {

using testing_support::TempDir;

class TillwardConfigTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTillwardConfigDefaults(); }
    void TearDown() override { DeleteConfiguration(); }

    TempDir m_dir;
};

TEST_F(TillwardConfigTest, MissingProgramFileIsWrittenWithEveryDefaultAndLoadedNextTime)
{
    LoadTillwardAppConfig(m_dir.Str());
    Json::Value written;
    ASSERT_TRUE(Json::Reader().parse(m_dir.Read("app-config-tillward.json"), written));
    // Compared as a whole object, so a default that is added, dropped or changed in the program
    // fails the test until this list follows it.
    const Json::Value expected = [] {
        Json::Value json;
        json["App"]["GlobalLogLevel"] = 1;
        json["App"]["ConsoleLogLevel"] = 3;
        json["App"]["NumDaysLogsToKeep"] = 30;
        json["App"]["RootFolder"] = "/opt/valko";
        json["App"]["ShowConsole"] = false;
        json["App"]["ShowSystemTray"] = false;
        json["App"]["ApplicationHangTime"] = 600;
        json["App"]["SCATReadyWarningAttemptsInterval"] = 20;
        json["Setup"]["StallNumber"] = -1;
        json["Operations"]["ServePaymentPort"] = 8013;
        json["Operations"]["SignOnTimeRange"] = "04:00:00-05:00:00";
        json["Operations"]["CheckerSignOnTimeoutSeconds"] = 900;
        json["Operations"]["CheckerSignOffTimeoutSeconds"] = 900;
        return json;
    }();
    EXPECT_EQ(written, expected);

    m_dir.Write("app-config-tillward.json", R"({ "Operations": { "ServePaymentPort": 9100 } })");
    RegisterTillwardConfigDefaults();
    LoadTillwardAppConfig(m_dir.Str());
    EXPECT_EQ(g_pConfiguration->GetInt("Operations", "ServePaymentPort"), 9100);
    // The text is compared exactly: loading a partial file must not fill the missing defaults into
    // it.
    EXPECT_EQ(m_dir.Read("app-config-tillward.json"), R"({ "Operations": { "ServePaymentPort": 9100 } })");
}

TEST_F(TillwardConfigTest, RootFolderFromAnEarlierFileMovesTheLaterOnes)
{
    const std::string first = m_dir.Str() + "first";
    const std::string second = m_dir.Str() + "second";
    g_pConfiguration->SetString("App", "RootFolder", first, "test");
    m_dir.Write("first/conf/tillward/features-config.json", R"({ "App": { "RootFolder": ")" + second + R"(" } })");
    m_dir.Write("first/conf/tillward/tuning-config.json", R"({ "Operations": { "ServePaymentPort": 1111 } })");
    m_dir.Write("second/conf/tillward/tuning-config.json", R"({ "Operations": { "ServePaymentPort": 2222 } })");
    m_dir.Write("second/conf/stall/setup-config.json", R"({ "Setup": { "StallNumber": 4 } })");

    LoadTillwardRootConfigFiles();
    // 1111 would mean that the root folder was taken before features-config.json moved it; 2222
    // shows that the tuning file was looked up after the move.
    EXPECT_EQ(g_pConfiguration->GetInt("Operations", "ServePaymentPort"), 2222);
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), 4);

    // This file does not exist, and loading it must not keep the next one from replacing stall
    // number 4 with 9.
    LoadTillwardCommandLineConfig(m_dir.Str() + "missing.json");
    LoadTillwardCommandLineConfig(m_dir.Write("last.json", R"({ "Setup": { "StallNumber": 9 } })"));
    EXPECT_EQ(g_pConfiguration->GetInt("Setup", "StallNumber"), 9);
}

}  // namespace
