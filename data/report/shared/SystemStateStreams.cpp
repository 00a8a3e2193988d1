/*
 * Turns reports about the stall PC into traces: a start call opens one and fills the values that
 * StartFields names, and an end call fills those of EndFields and closes it. That order holds
 * throughout: start values are set after the trace opens, end values before it closes. The streams
 * differ in what they do when a trace is already open: some restart it, while the bad-sensor
 * stream leaves it alone. OnDirtyShutdown settles what the last process left behind: low memory
 * and running close their open trace at the reported time, while the store-link stream opens one
 * if none is open.
 */
#include "data/report/shared/SystemStateStreams.h"

#include "utilities/configuration/ConfigWriter.h"

namespace {

// Reasons that OnDirtyShutdown chooses itself. They share one field with the numbers callers pass
// to EndRunning, so a caller that used one of these values could not be told apart in the report.
constexpr int32_t kCrashedShutdown = 21;
constexpr int32_t kDirtyShutdownWithoutTime = 100;
constexpr int32_t kCleanShutdownLeftOpen = 101;

// The report goes to traces, stream files, the database and the store: never a password.
Json::Value Masked(const Json::Value& config)
{
    // Masking edits the document in place, so it works on a copy and the caller's configuration
    // keeps its real values.
    Json::Value masked = config;
    if (g_pConfiguration) {
        MaskSecretValues(*g_pConfiguration, masked);
    }
    return masked;
}

}  // namespace

// The sensor name becomes the stream's ID, so each sensor has a trace of its own under the one
// type.
CBadSensorStateStream::CBadSensorStateStream(const std::string& sensor)
    : CPayloadStateStream(sensor, "BadSensor", ReportCategory::SYSTEM)
{}

void CBadSensorStateStream::StartBadSensor(int numEvents, int numSeconds)
{
    // The guard covers the counts as well as the opening: if 5 events in 60 seconds opened the
    // trace, a later call with 9 and 60 changes nothing.
    if (!IsTraceOpen()) {
        OpenTraceNow();
        m_numEvents = numEvents;
        m_numSeconds = numSeconds;
    }
}

void CBadSensorStateStream::StartFields(CPayloadVisitor& v)
{
    v("NumEvents", m_numEvents);
    v("NumSeconds", m_numSeconds);
}

CCurrentConfigStateStream::CCurrentConfigStateStream()
    : CPayloadStateStream("", "CurrentConfig", ReportCategory::SYSTEM)
{}

void CCurrentConfigStateStream::StartConfig(const Json::Value& currentConfig, const Json::Value& appConfig,
                                            const Json::Value& setupConfig, const Json::Value& featuresConfig,
                                            const Json::Value& tuningConfig, const Json::Value& paymentConfig)
{
    RestartTrace();
    m_currentConfig = Masked(currentConfig);
    m_appConfig = Masked(appConfig);
    m_setupConfig = Masked(setupConfig);
    m_featuresConfig = Masked(featuresConfig);
    m_tuningConfig = Masked(tuningConfig);
    m_paymentConfig = Masked(paymentConfig);
}

void CCurrentConfigStateStream::StartFields(CPayloadVisitor& v)
{
    v("CurrentConfig", m_currentConfig);
    v("AppConfig", m_appConfig);
    v("SetupConfig", m_setupConfig);
    v("FeaturesConfig", m_featuresConfig);
    v("TuningConfig", m_tuningConfig);
    v("PaymentConfig", m_paymentConfig);
}

CFileSizeCheckStateStream::CFileSizeCheckStateStream()
    : CPayloadStateStream("", "FileSizeCheck", ReportCategory::SYSTEM)
{}

void CFileSizeCheckStateStream::StartTooLarge(const CSystemTime& start, int fileSize, const std::string& filePath)
{
    // The start time comes from the caller rather than the clock, so this closes and opens in two
    // steps instead of using RestartTrace.
    CloseTraceIfOpen();
    OpenTrace(start);
    m_fileSize = fileSize;
    m_filePath = filePath;
}

void CFileSizeCheckStateStream::StartFields(CPayloadVisitor& v)
{
    v(PayloadField("FileSize").KeptOnReset(), m_fileSize);
    v(PayloadField("FilePath").KeptOnReset(), m_filePath);
}

CLowMemoryStateStream::CLowMemoryStateStream()
    : CPayloadStateStream("", "LowMemory", ReportCategory::SYSTEM)
{}

void CLowMemoryStateStream::StartLowMemory(uint32_t availableBytes)
{
    RestartTrace();
    m_availableBytes = availableBytes;
}

void CLowMemoryStateStream::EndRecovered()
{
    // Must be set before the close, because Recovered is an end field.
    m_recovered = true;
    CloseTraceNow();
}

void CLowMemoryStateStream::CancelLowMemory()
{
    // Unlike EndRecovered, this may be called at any time: with no open trace it does nothing. The
    // trace ends with Recovered false.
    if (IsTraceOpen()) {
        m_recovered = false;
        CloseTraceNow();
    }
}

void CLowMemoryStateStream::OnDirtyShutdown(const DirtyShutdownInfo& info)
{
    if (IsTraceOpen()) {
        m_recovered = false;
        // Ends at the time the shutdown info gives, not now, so the time the program was down does
        // not count as low memory.
        CloseTrace(info.Time);
    }
}

void CLowMemoryStateStream::StartFields(CPayloadVisitor& v) { v("AvailableBytes", m_availableBytes); }

void CLowMemoryStateStream::EndFields(CPayloadVisitor& v) { v(PayloadField("Recovered").KeptOnReset(), m_recovered); }

CRunningStateStream::CRunningStateStream()
    : CPayloadStateStream("", "Running", ReportCategory::SYSTEM)
{}

void CRunningStateStream::StartRunning(const CSystemTime& systemStart, const std::string& softwareVersion,
                                       const std::string& imageVersion, const std::vector<std::string>& ips)
{
    // Does not restart an open trace; a run left open by the last process is ended by
    // OnDirtyShutdown.
    OpenTraceNow();
    m_systemStartTime = systemStart;
    m_softwareVersion = softwareVersion;
    m_imageVersion = imageVersion;
    m_ips = ips;
}

void CRunningStateStream::EndRunning(int shutdownReason)
{
    m_shutdownReason = shutdownReason;
    CloseTraceNow();
}

void CRunningStateStream::OnDirtyShutdown(const DirtyShutdownInfo& info)
{
    if (!IsTraceOpen()) {
        return;
    }
    // A crash is tested first and wins over the Dirty and TimeIsNow flags.
    if (info.Crashed) {
        m_shutdownReason = kCrashedShutdown;
        m_crashCallStack = info.CrashText;
    } else {
        // Dirty with TimeIsNow gives 100, dirty with a time of its own gives 0, and a shutdown
        // that was not dirty but left the trace open gives 101.
        m_shutdownReason = info.Dirty ? (info.TimeIsNow ? kDirtyShutdownWithoutTime : 0) : kCleanShutdownLeftOpen;
        // Drops the text of an earlier crash, so that it is not reported with this reason.
        m_crashCallStack.clear();
    }
    CloseTrace(info.Time);
}

void CRunningStateStream::StartFields(CPayloadVisitor& v)
{
    v("SystemStartTime", m_systemStartTime);
    v("SoftwareVersion", m_softwareVersion);
    v(PayloadField("ImageVersion").OmitEmpty(), m_imageVersion);
    v(PayloadField("IPs").OmitEmpty(), m_ips);
}

void CRunningStateStream::EndFields(CPayloadVisitor& v)
{
    v("ShutdownReason", m_shutdownReason);
    v(PayloadField("CrashCallStack").OmitEmpty(), m_crashCallStack);
}

CStallDisconnectedStateStream::CStallDisconnectedStateStream()
    : CPayloadStateStream("", "StallDisconnected", ReportCategory::SYSTEM)
{}

void CStallDisconnectedStateStream::StartDisconnected(int errorCode)
{
    OpenTraceNow();
    m_disconnectErrorCode = errorCode;
}

void CStallDisconnectedStateStream::StartHandshakeFailure(int reason)
{
    OpenTraceNow();
    m_handshakeFailReason = reason;
}

void CStallDisconnectedStateStream::EndDisconnected(const ErrorCodeMap& reconnectErrorCodes)
{
    m_reconnectErrorCodes = reconnectErrorCodes;
    CloseTraceNow();
}

void CStallDisconnectedStateStream::OnDirtyShutdown(const DirtyShutdownInfo& info)
{
    // A trace that is still open already says the link is down, so it carries on with its own
    // start and reason.
    if (IsTraceOpen()) {
        return;
    }
    // After a dirty shutdown the disconnection counts from the reported time; otherwise it starts
    // now.
    OpenTrace(info.Dirty ? info.Time : GetUtcNow());
    // Zero passes the test for a disconnection in StartFields, so this trace carries
    // DisconnectErrorCode 0 and no handshake reason.
    m_disconnectErrorCode = 0;
}

void CStallDisconnectedStateStream::StartFields(CPayloadVisitor& v)
{
    // The sign of the error code chooses which of the two reasons is written: 0 or more writes
    // DisconnectErrorCode, while -1, the member's initial value, writes HandshakeFailReason.
    const bool disconnected = m_disconnectErrorCode >= 0;
    v(PayloadField("DisconnectErrorCode").WrittenWhen(disconnected), m_disconnectErrorCode, -1);
    v(PayloadField("HandshakeFailReason").WrittenWhen(!disconnected), m_handshakeFailReason);
}

void CStallDisconnectedStateStream::EndFields(CPayloadVisitor& v) { v("ReconnectErrorCodes", m_reconnectErrorCodes); }

CWirelessAdapaterStateStream::CWirelessAdapaterStateStream()
    : CValueStateStream("", "WirelessAdapter", ReportCategory::SYSTEM, "AdapterState")
{}
