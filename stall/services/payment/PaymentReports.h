#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

// The state-stream calls the payment service makes, one per report facade function it uses. This base does
// nothing (the facade does nothing for a stream that does not exist); the shell hands the service one that
// forwards to the report facade, tests one that records.
class CPaymentReports {
public:
    enum KillReason : int32_t { KILLED_ON_SHUTDOWN = 0, KILLED_ON_REFRESH = 1, KILLED_CONNECT_FAILED = 2, KILLED_ECHO_TIMEOUT = 3 };

    virtual ~CPaymentReports() = default;

    virtual void ReportPaymentProcessorConnected(const std::string&, const std::string&, const Json::Value&) {}
    virtual void ReportPaymentProcessorInfo(const std::string&, const std::string&, const Json::Value&) {}
    virtual void ReportPaymentProcessorDisconnected() {}
    virtual void ReportPaymentProcessorState(const std::string&) {}
    virtual void ReportPaymentProcessorKilled(int32_t) {}
    virtual void ReportPaymentProcessorStarted() {}
    virtual void ReportAcceptingPaymentStarted() {}
    virtual void ReportAcceptingPaymentEnded() {}
    virtual void ReportVoidStarted() {}
    virtual void ReportVoidEnded() {}
};
