/*
 * Follows a software package through its install and a version through its upgrade, with one trace
 * for each phase. Moving to another phase closes the open trace and opens a new one in the new
 * state. The state member steers both payloads: the field lists test it on each walk to choose
 * which keys are written, so it must still hold the old phase while a trace closes.
 */
#include "data/report/shared/SoftwareStateStreams.h"

namespace {

// Install states: started, scheduled, running. Upgrade states: scheduled, running, restarting.
constexpr int32_t kInstallStarted = 0;
constexpr int32_t kInstallScheduled = 1;
constexpr int32_t kInstallRunning = 2;
// The numbers are not shared between the two streams: 1 is scheduled for an install but running
// for an upgrade.
constexpr int32_t kUpgradeScheduled = 0;
constexpr int32_t kUpgradeRunning = 1;
constexpr int32_t kUpgradeRestarting = 2;
// Both reset values equal the initial values of the members in the header, so a reset brings back
// the state of a new stream.
constexpr int32_t kNoErrorCode = 5;
constexpr int32_t kNoExitCode = -1;

}  // namespace

CSoftwareInstallStateStream::CSoftwareInstallStateStream(const std::string& packageId)
    : CPayloadStateStream(packageId, "SoftwareInstall", ReportCategory::SERVICE)
{}

void CSoftwareInstallStateStream::StartInstall()
{
    // An open trace is left as it is, so a repeated call does not throw a scheduled or running
    // install back to started.
    if (!IsTraceOpen()) {
        OpenTraceNow();
        m_state = kInstallStarted;
    }
}

void CSoftwareInstallStateStream::Schedule(const CSystemTime& activationTime)
{
    // Scheduling again for the same time keeps the trace. Scheduled for 02:00 and then for 03:00,
    // the first trace closes and a second opens with the new time.
    if (IsTraceOpen() && (m_state != kInstallScheduled || m_installTime != activationTime)) {
        CloseTraceNow();
    }
    if (!IsTraceOpen()) {
        OpenTraceNow();
        m_state = kInstallScheduled;
        m_installTime = activationTime;
    }
}

void CSoftwareInstallStateStream::StartRunning()
{
    // Closed while m_state still names the earlier phase; a scheduled install thus ends with an
    // empty end payload, a started one with Targeted.
    CloseTraceNow();
    OpenTraceNow();
    m_state = kInstallRunning;
}

void CSoftwareInstallStateStream::EndWithError(int errorCode, int exitCode, const std::string& log)
{
    if (IsTraceOpen()) {
        m_exitCode = exitCode;
        m_logContents = log;
        m_errorCode = errorCode;
        // Must be set before closing, because EndFields reads it to decide whether ErrorCode is
        // written.
        m_success = false;
        CloseTraceNow();
    }
}

void CSoftwareInstallStateStream::EndWithLog(int exitCode, const std::string& log)
{
    // m_success is not touched, so after a reset it is still true and ErrorCode is left out.
    m_exitCode = exitCode;
    m_logContents = log;
    CloseTraceNow();
}

void CSoftwareInstallStateStream::StartFields(CPayloadVisitor& v)
{
    // State comes first so that, on reading a start payload back, the condition below sees the
    // state just read.
    v("State", m_state);
    v(PayloadField("InstallTime").WrittenWhen(m_state == kInstallScheduled), m_installTime);
}

void CSoftwareInstallStateStream::EndFields(CPayloadVisitor& v)
{
    const bool started = m_state == kInstallStarted;
    const bool ran = m_state == kInstallRunning;
    v(PayloadField("Targeted").WrittenWhen(started), m_targeted, true);
    v(PayloadField("ExitCode").WrittenWhen(ran), m_exitCode, kNoExitCode);
    v(PayloadField("LogContents").WrittenWhen(ran), m_logContents);
    v(PayloadField("Success").WrittenWhen(ran), m_success, true);
    v(PayloadField("ErrorCode").WrittenWhen(ran && !m_success), m_errorCode, kNoErrorCode);
}

CSoftwareUpgradeStateStream::CSoftwareUpgradeStateStream(const std::string& versionId)
    : CPayloadStateStream(versionId, "SoftwareUpgrade", ReportCategory::SERVICE)
{}

void CSoftwareUpgradeStateStream::Schedule(const CSystemTime& activationTime)
{
    // Same rule as for an install: any other phase or another time ends the open trace.
    if (IsTraceOpen() && (m_state != kUpgradeScheduled || m_upgradeTime != activationTime)) {
        CloseTraceNow();
    }
    if (!IsTraceOpen()) {
        OpenTraceNow();
        m_state = kUpgradeScheduled;
        m_upgradeTime = activationTime;
    }
}

void CSoftwareUpgradeStateStream::StartRunning() { EndAndOpenInState(kUpgradeRunning); }

void CSoftwareUpgradeStateStream::StartRestart() { EndAndOpenInState(kUpgradeRestarting); }

void CSoftwareUpgradeStateStream::EndAndOpenInState(int state)
{
    // The old trace ends before m_state changes, so its end payload is chosen by the phase it
    // belonged to.
    EndTrace();
    OpenTraceNow();
    m_state = state;
}

void CSoftwareUpgradeStateStream::EndWithError(int errorCode, int exitCode, const std::string& log)
{
    m_exitCode = exitCode;
    m_logContents = log;
    m_errorCode = errorCode;
    m_success = false;
    CloseTraceNow();
}

void CSoftwareUpgradeStateStream::EndWithLog(int exitCode, const std::string& log)
{
    m_exitCode = exitCode;
    m_logContents = log;
    CloseTraceNow();
}

void CSoftwareUpgradeStateStream::StartFields(CPayloadVisitor& v)
{
    v("State", m_state);
    v(PayloadField("UpgradeTime").WrittenWhen(m_state == kUpgradeScheduled), m_upgradeTime);
}

void CSoftwareUpgradeStateStream::EndFields(CPayloadVisitor& v)
{
    // Results belong to the restarting phase here, not to running as in an install. EndWithLog
    // with exit code 0 after StartRestart writes ExitCode 0, LogContents and Success true, without
    // ErrorCode.
    const bool restarting = m_state == kUpgradeRestarting;
    v(PayloadField("ExitCode").WrittenWhen(restarting), m_exitCode, kNoExitCode);
    v(PayloadField("LogContents").WrittenWhen(restarting), m_logContents);
    v(PayloadField("Success").WrittenWhen(restarting), m_success, true);
    v(PayloadField("ErrorCode").WrittenWhen(restarting && !m_success), m_errorCode, kNoErrorCode);
}
