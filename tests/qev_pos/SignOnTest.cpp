// Sign-on, sign-off, stopping the engine, and the engine update a sign-on runs when the engine asks for it.

#include "platform/message_window/MessageWindow.h"
#include "platform/qev_eps_sim/loader/FileVersion.h"
#include "qev_pos/QevPosInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace sign_on_test {

namespace {

const std::string kNewVersion = "9.0.204.0";

// Puts a backslash before each character that has a meaning in a regex, so a folder path matches
// itself: "a.b" becomes "a\.b". In the replacement, $& is the matched character.
std::string Escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

void SignOn(const CQevPosInstall& install)
{
    Field<10> cashier("1");
    Field<5> lane("12");
    QEV_EXPORT(install, QEV_POS_CheckerSignOn)(cashier.bytes, lane.bytes);
}

// The value starts at -1, so an export that leaves it untouched cannot pass for a ready or a not
// ready answer.
int32_t ScatReady(const CQevPosInstall& install)
{
    int32_t ready = -1;
    QEV_EXPORT(install, QEV_POS_GET_SCATReady)(&ready);
    return ready;
}

std::string EngineVersion(const CQevPosInstall& install)
{
    Field<15> version;
    QEV_EXPORT(install, QEV_POS_GET_EPSVersionNo)(version.bytes);
    return version.Text();
}

TEST(QevPosSignOn, TellsTheEngineWhoItIsSignsOnAndWaitsUntilConfigured)
{
    CQevPosInstall install;
    // With the configuration held back for 300 ms, a sign-on that waits has to ask for readiness
    // more than once, which the count of at least 2 below checks.
    install.WriteControl("signon_delay_ms = 300\n");
    ASSERT_TRUE(install.Load());
    SignOn(install);

    // The inputs are compared with their padding: 11 characters and 5 zero bytes show that the
    // engine gets a 16-byte version field, and the cashier and lane fields below arrive in their
    // full 10 and 5 bytes.
    EXPECT_EQ(install.EngineInput("QEV_EPS_SET_POSVersionNo", 0), std::string("827.3.0.131") + std::string(5, '\0'));
    EXPECT_EQ(install.EngineInput("QEV_EPS_SET_POSDllPath", 0), install.LibraryPath());
    EXPECT_EQ(install.EngineInput("QEV_EPS_CheckerSignOnEx", 0), std::string("1") + std::string(9, '\0'));
    EXPECT_EQ(install.EngineInput("QEV_EPS_CheckerSignOnEx", 1), std::string("12") + std::string(3, '\0'));
    EXPECT_EQ(install.EngineInput("QEV_EPS_CheckerSignOnEx", 2), std::string("00000000") + '\0');
    EXPECT_EQ(install.EngineInput("QEV_EPS_CheckerSignOnEx", 3), std::string(51, '\0'));
    EXPECT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOnEx"), 1);
    EXPECT_GE(install.EngineCalls("QEV_EPS_GET_ConfigureReady"), 2) << "returned before the engine was configured";
    EXPECT_EQ(ScatReady(install), 1);
}

TEST(QevPosSignOn, SignOffClosesTheGateUntilTheNextSignOnHasWaited)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    SignOn(install);
    QEV_EXPORT(install, QEV_POS_CheckerSignOff)();
    EXPECT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOff"), 1);
    // With the gate closed, Reset still answers 1, but the engine's count stays 0, so the return
    // value alone does not show that a call went through.
    EXPECT_EQ(QEV_EXPORT(install, QEV_POS_Reset)(), 1);
    EXPECT_EQ(install.EngineCalls("QEV_EPS_Reset"), 0);
    QEV_EXPORT(install, QEV_POS_CheckerSignOff)();
    EXPECT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOff"), 1) << "a refused sign-off reached the engine";

    SignOn(install);
    EXPECT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOnEx"), 2);
    QEV_EXPORT(install, QEV_POS_Reset)();
    EXPECT_EQ(install.EngineCalls("QEV_EPS_Reset"), 1);
}

TEST(QevPosSignOn, InitDllSignsOnThroughItsOwnEntryAndReportsItsFailures)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    // Signing off first closes the gate, so the ready check below can only pass if InitDLL opens
    // it again.
    QEV_EXPORT(install, QEV_POS_CheckerSignOff)();
    Field<5> lane("12345");  // the whole field, no zero byte
    QEV_EXPORT(install, QEV_POS_InitDLL)(lane.bytes);

    EXPECT_EQ(install.EngineInput("QEV_EPS_InitDLL", 0), "12345");
    EXPECT_EQ(install.EngineInput("QEV_EPS_SET_POSDllPath", 0), install.LibraryPath());
    EXPECT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOnEx"), 0);
    EXPECT_EQ(ScatReady(install), 1) << "the gate stayed closed after the wait";

    install.WriteControl("fail_entry = QEV_EPS_InitDLL\n");
    // A failure inside the engine must end as a log line in the library and not travel out of the
    // export as an exception.
    EXPECT_NO_THROW(QEV_EXPORT(install, QEV_POS_InitDLL)(lane.bytes));
    EXPECT_NE(install.EngineLog().find("QEV_POS_Procs.QEV_POS_InitDLL exception: simulated failure in QEV_EPS_InitDLL"),
              std::string::npos)
        << install.EngineLog();
}

TEST(QevPosSignOn, StopThreadsStopsTheEngineForTheRestOfTheProcess)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    SignOn(install);
    QEV_EXPORT(install, QEV_POS_StopThreads)();
    // EngineCalls gives -1 only when the engine cannot be found in the process or lacks the
    // counting export, so here it serves as a test for "not loaded", whatever entry is named.
    EXPECT_EQ(install.EngineCalls("QEV_EPS_SM"), -1) << "the engine is still loaded";

    SignOn(install);
    EXPECT_EQ(install.EngineCalls("QEV_EPS_SM"), -1) << "a sign-on after the stop loaded the engine";
    EXPECT_EQ(QEV_EXPORT(install, QEV_POS_Reset)(), 1);
    int32_t status = 0;
    QEV_EXPORT(install, QEV_POS_GET_SCATStatus)(&status);
    EXPECT_EQ(status, 4);
    // Ungated exports find no engine either, and answer without one.
    EXPECT_EQ(QEV_EXPORT(install, QEV_POS_BeginOrder)(), 1);
}

TEST(QevPosSignOn, StatusQueriesRunTheCallersMessagesOnlyWhenTheGateLetsThemThrough)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    int handled = 0;
    const MessageWindowId window = CreateMessageWindow("QevPosTestWindow", [&](uint32_t, uintptr_t, intptr_t) {
        ++handled;
        return intptr_t{ 0 };
    });
    ASSERT_NE(window, 0u);

    QEV_EXPORT(install, QEV_POS_CheckerSignOff)();
    // The message is posted while the gate is closed and stays queued. The refused status query
    // must answer 4 and leave it there, so that handled is still 0 until the gate has opened
    // again.
    ASSERT_TRUE(PostWindowMessage(window, 0x8004, 0, 0));
    int32_t status = 0;
    QEV_EXPORT(install, QEV_POS_GET_SCATStatus)(&status);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(handled, 0);

    SignOn(install);
    QEV_EXPORT(install, QEV_POS_GET_SCATStatus)(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handled, 1);
    // The window's handler holds a reference to the local handled, so the window has to go before
    // the test returns.
    DestroyMessageWindow(window);
}

TEST(QevPosEngineUpdate, AnEngineAskingForItsUpdateIsReplacedAndSignedOnAgain)
{
    const std::string oldVersion = ReadFileVersion(BuiltEngineLibrary());
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    // The update file is put in place after the library is loaded but before the sign-on, since it
    // is the sign-on that runs the update.
    WriteBytes(install.EngineFile("QEV_EPS.UPD"), EngineWithVersion(kNewVersion));
    SignOn(install);

    EXPECT_EQ(EngineVersion(install), kNewVersion);
    EXPECT_EQ(ReadFileVersion(install.EnginePath()), kNewVersion);
    // The replaced engine is kept as QEV_EPS.OLD, and the update file stays where it was, so the
    // update copies it and does not move it.
    EXPECT_EQ(ReadFileVersion(install.EngineFile("QEV_EPS.OLD")), oldVersion);
    EXPECT_TRUE(std::filesystem::exists(install.EngineFile("QEV_EPS.UPD")));
    EXPECT_FALSE(std::filesystem::exists(install.EngineFile("errlog.txt")));
    // The counts are the new engine's own: it got the identity and one sign-on, and the gate is open.
    EXPECT_EQ(install.EngineCalls("QEV_EPS_SET_POSVersionNo"), 1);
    EXPECT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOnEx"), 1);
    EXPECT_EQ(ScatReady(install), 1);
}

TEST(QevPosEngineUpdate, AnUpdateThatDoesNotLoadPutsThePreviousEngineBack)
{
    const std::string oldVersion = ReadFileVersion(BuiltEngineLibrary());
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    // This file carries the new version in its record, so reading the version gives no sign of
    // trouble and the failure comes only when the engine is loaded.
    WriteBytes(install.EngineFile("QEV_EPS.UPD"), EngineThatDoesNotLoad(kNewVersion));
    SignOn(install);

    EXPECT_EQ(ReadFileVersion(install.EnginePath()), oldVersion);
    EXPECT_EQ(EngineVersion(install), oldVersion);
    EXPECT_EQ(ScatReady(install), 1) << "the restored engine was left signed off";
    // The logged error starts with the engine's own path, which shows that the update had been
    // copied over the engine before the load failed.
    EXPECT_NE(install.EngineLog().find("QEV_POS_Procs.LoadQEV_EPS exception: " + install.EnginePath()),
              std::string::npos);
    QEV_EXPORT(install, QEV_POS_Reset)();
    EXPECT_EQ(install.EngineCalls("QEV_EPS_Reset"), 1);
}

TEST(QevPosEngineUpdate, AMissingUpdateFileIsLoggedAndTheOldEngineReloaded)
{
    const std::string oldVersion = ReadFileVersion(BuiltEngineLibrary());
    CQevPosInstall install;
    // This setting makes the engine ask for its update although no QEV_EPS.UPD was written, so the
    // copy has nothing to read.
    install.WriteControl("configure_status = 4\n");
    ASSERT_TRUE(install.Load());
    SignOn(install);

    const std::string errlog = ReadBytes(install.EngineFile("errlog.txt"));
    // regex_match has to cover the whole file, so exactly one error line may be there, ending in a
    // carriage return and a newline. The folder goes through Escaped because its path can hold
    // regex characters.
    EXPECT_TRUE(std::regex_match(errlog, std::regex("\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\*\\*\\*\\*ERROR:  Copying " +
                                                    Escaped(install.EngineFolder()) + "QEV_EPS\\.UPD to QEV_EPS\\.so error> 2<\r\n")))
        << errlog;
    EXPECT_EQ(ReadFileVersion(install.EnginePath()), oldVersion);
    // The count belongs to the engine loaded now. One sign-on means that the reloaded engine was
    // signed on again and started its count afresh.
    EXPECT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOnEx"), 1);
    QEV_EXPORT(install, QEV_POS_Reset)();
    EXPECT_EQ(install.EngineCalls("QEV_EPS_Reset"), 1);
}

TEST(QevPosEngineUpdate, AFailureInsideTheUpdateLeavesAnEngineLoadedAndTheGateOpen)
{
    CQevPosInstall install;
    // The first setting starts the update and the second makes the engine's sign-off fail within
    // it. The log line checked below names the last checkpoint passed, here 1.
    install.WriteControl("configure_status = 4\nfail_entry = QEV_EPS_CheckerSignOff\n");
    ASSERT_TRUE(install.Load());
    SignOn(install);

    EXPECT_NE(install.EngineLog().find("DoTheUpdateStuff pos.so exception: simulated failure in QEV_EPS_CheckerSignOff. "
                                       "Last checkPoint was 1"),
              std::string::npos)
        << install.EngineLog();
    // Writing an empty control file drops both settings before Reset is tried. Its count of 1 then
    // shows that an engine is loaded and that the gate lets calls through.
    install.WriteControl("");
    QEV_EXPORT(install, QEV_POS_Reset)();
    EXPECT_EQ(install.EngineCalls("QEV_EPS_Reset"), 1);
}

}  // namespace

}  // namespace sign_on_test
