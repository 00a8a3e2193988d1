#pragma once

#include "data/report/shared/PayloadStateStream.h"

// The streams that follow software packages through install and upgrade. An open trace stays open across
// a restart: the install or upgrade goes on after it.

class CSoftwareInstallStateStream : public CPayloadStateStream {
public:
    // The package's id is the ID.
    explicit CSoftwareInstallStateStream(const std::string& packageId);
    void StartInstall();
    void Schedule(const CSystemTime& activationTime);
    void StartRunning();
    void EndWithError(int errorCode, int exitCode, const std::string& log);
    void EndWithLog(int exitCode, const std::string& log);
    void OnDirtyShutdown(const DirtyShutdownInfo&) override {}

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    int32_t m_state = 0;
    bool m_targeted = true;
    bool m_success = true;
    int32_t m_errorCode = 5;
    CSystemTime m_installTime;
    int32_t m_exitCode = -1;
    std::string m_logContents;
};

class CSoftwareUpgradeStateStream : public CPayloadStateStream {
public:
    // The version's id is the ID.
    explicit CSoftwareUpgradeStateStream(const std::string& versionId);
    void Schedule(const CSystemTime& activationTime);
    void StartRunning();
    void StartRestart();
    void EndWithError(int errorCode, int exitCode, const std::string& log);
    void EndWithLog(int exitCode, const std::string& log);
    void OnDirtyShutdown(const DirtyShutdownInfo&) override {}

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    void EndAndOpenInState(int state);

    int32_t m_state = 0;
    bool m_success = true;
    int32_t m_errorCode = 5;
    CSystemTime m_upgradeTime;
    int32_t m_exitCode = -1;
    std::string m_logContents;
};
