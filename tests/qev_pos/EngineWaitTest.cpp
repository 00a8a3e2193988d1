// The library's own steps driven in-process, where the waits can be shortened and the program folder chosen.

#include "platform/qev_eps_sim/loader/FileVersion.h"
#include "qev_pos/QEV_Constants.h"
#include "qev_pos/QEV_POS_Procs.h"
#include "qev_pos/QevPosInstall.h"
#include "qev_pos/SignOn.h"
#include "qev_pos/VersionRecord.h"

#include <gtest/gtest.h>

namespace {

// The library state of this test program, pointed at an install's engine folder.
class QevPosInProcess : public testing::Test {
protected:
    void SetUp() override { SetEngineDirectory(m_install.EngineFolder()); }

    void TearDown() override
    {
        std::string ignored;
        UnloadEngine(&ignored);
        QevModuleState& module = Module();
        module.updateRunning.store(false);
        module.signedOff.store(false);
        module.updateDone.store(false);
        SetSignOnPolling(240, std::chrono::milliseconds(250));
    }

    CQevPosInstall m_install;
};

TEST_F(QevPosInProcess, AWaitThatIsNeverAnsweredEndsAfterItsPollsAndOpensTheGate)
{
    m_install.WriteControl("configure_status = 0\n");
    LoadQEV_EPS();
    ASSERT_TRUE(EngineLoaded());
    Module().signedOff.store(true);
    ASSERT_TRUE(EngineBusy());

    SetSignOnPolling(5, std::chrono::milliseconds(1));
    EXPECT_FALSE(WaitForEngineConfigured());
    EXPECT_EQ(m_install.EngineCalls("QEV_EPS_GET_ConfigureReady"), 5);
    EXPECT_FALSE(EngineBusy());
}

TEST_F(QevPosInProcess, AnEngineFailureWhilePollingKeepsTheWaitGoing)
{
    m_install.WriteControl("fail_entry = QEV_EPS_GET_ConfigureReady\n");
    LoadQEV_EPS();
    SetSignOnPolling(3, std::chrono::milliseconds(1));
    EXPECT_FALSE(WaitForEngineConfigured());
    EXPECT_EQ(m_install.EngineCalls("QEV_EPS_GET_ConfigureReady"), 3);
    EXPECT_NE(m_install.EngineLog().find("CheckForDLLUPD pos.so exception.  simulated failure in QEV_EPS_GET_ConfigureReady"),
              std::string::npos);
}

TEST_F(QevPosInProcess, LibraryVersionsAreLookedForInTheProgramFolderFirst)
{
    // The program folder holds the real library, the engine folder a stand-in of another version.
    const std::string programFolder = m_install.LibraryPath().substr(0, m_install.LibraryPath().rfind('/') + 1);
    WriteBytes(m_install.EngineFile("QEV_POS.so"), EngineWithVersion("1.2.3.4"));
    const std::string ini = m_install.EngineFile("LastUpdate.ini");
    VersionRecordFailure failure;

    ASSERT_TRUE(RecordFileVersion("QEV_POS.so", programFolder, &failure));
    EXPECT_NE(ReadBytes(ini).find("[QEV_POS.so]\nUpdateTimestamp="), std::string::npos);
    EXPECT_NE(ReadBytes(ini).find("PreviousVersion=\nCurrentVersion=827.3.0.131\n"), std::string::npos);

    ASSERT_TRUE(RecordFileVersion("QEV_POS.so", m_install.EngineFolder() + "nowhere/", &failure));
    EXPECT_NE(ReadBytes(ini).find("PreviousVersion=827.3.0.131\nCurrentVersion=1.2.3.4\n"), std::string::npos);

    // A file without a version is recorded as empty, once; a missing one with nothing recorded writes nothing.
    ASSERT_TRUE(RecordFileVersion("QEV_SE.so", programFolder, &failure));
    EXPECT_EQ(ReadBytes(ini).find("QEV_SE.so"), std::string::npos);
}

TEST_F(QevPosInProcess, AVersionRecordThatCannotBeWrittenIsAFailure)
{
    SetEngineDirectory(m_install.EngineFolder() + "missing/");
    VersionRecordFailure failure;
    EXPECT_FALSE(RecordFileVersion(BuiltEngineLibrary(), "", &failure));
    EXPECT_EQ(failure.code, -1);
    EXPECT_EQ(failure.text.rfind("EXCEPTION: ", 0), 0u) << failure.text;
}

}  // namespace
