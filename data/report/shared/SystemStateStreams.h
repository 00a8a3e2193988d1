#pragma once

#include "data/report/shared/PayloadStateStream.h"

// The streams that follow the stall PC itself: bad sensors, the configuration in force, file sizes, memory,
// the running program, store-link disconnections and the wireless adapter.

class CBadSensorStateStream : public CPayloadStateStream {
public:
    // "Sonar", "Screen" or "RedButton".
    explicit CBadSensorStateStream(const std::string& sensor);
    // An open trace keeps the counts it opened with.
    void StartBadSensor(int numEvents, int numSeconds);

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    int32_t m_numEvents = 0;
    int32_t m_numSeconds = 0;
};

class CCurrentConfigStateStream : public CPayloadStateStream {
public:
    CCurrentConfigStateStream();
    // The store's content and the five files; secret settings are masked before they are kept.
    void StartConfig(const Json::Value& currentConfig, const Json::Value& appConfig, const Json::Value& setupConfig,
                     const Json::Value& featuresConfig, const Json::Value& tuningConfig,
                     const Json::Value& paymentConfig);

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    Json::Value m_currentConfig;
    Json::Value m_appConfig;
    Json::Value m_setupConfig;
    Json::Value m_featuresConfig;
    Json::Value m_tuningConfig;
    Json::Value m_paymentConfig;
};

class CFileSizeCheckStateStream : public CPayloadStateStream {
public:
    CFileSizeCheckStateStream();
    void StartTooLarge(const CSystemTime& start, int fileSize, const std::string& filePath);

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    int32_t m_fileSize = 0;
    std::string m_filePath;
};

class CLowMemoryStateStream : public CPayloadStateStream {
public:
    CLowMemoryStateStream();
    void StartLowMemory(uint32_t availableBytes);
    void EndRecovered();
    void CancelLowMemory();
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    uint32_t m_availableBytes = 0;
    bool m_recovered = false;
};

class CRunningStateStream : public CPayloadStateStream {
public:
    CRunningStateStream();
    void StartRunning(const CSystemTime& systemStart, const std::string& softwareVersion,
                      const std::string& imageVersion, const std::vector<std::string>& ips);
    void EndRunning(int shutdownReason);
    // Ends a run the last process left open, with the reason the shutdown info gives.
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    CSystemTime m_systemStartTime;
    std::string m_softwareVersion;
    std::string m_imageVersion;
    std::vector<std::string> m_ips;
    int32_t m_shutdownReason = 0;
    std::string m_crashCallStack;
};

class CStallDisconnectedStateStream : public CPayloadStateStream {
public:
    CStallDisconnectedStateStream();
    void StartDisconnected(int errorCode);
    void StartHandshakeFailure(int reason);
    void EndDisconnected(const ErrorCodeMap& reconnectErrorCodes);
    // A new run starts disconnected: it opens a trace unless one is open.
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    int32_t m_disconnectErrorCode = -1;
    int32_t m_handshakeFailReason = 0;
    ErrorCodeMap m_reconnectErrorCodes;
};

class CWirelessAdapaterStateStream : public CValueStateStream<std::string> {
public:
    CWirelessAdapaterStateStream();
    void SetAdapterState(const std::string& state) { SetValue(state); }
};
