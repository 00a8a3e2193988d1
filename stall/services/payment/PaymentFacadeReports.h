/*
 * Passes the payment service's report calls to the global functions of the same names, with the
 * arguments unchanged and no state kept. CPaymentService calls it through the pointer given to
 * SetReports, so the service itself does not depend on the facade.
 */
#pragma once

#include "stall/core/reporting/ReportFacade.h"
#include "stall/services/payment/PaymentReports.h"

// What the shell hands the payment service: every call goes to the report facade.
class CPaymentFacadeReports : public CPaymentReports {
public:
    // The leading :: is needed in each of these bodies: without it the name would be looked up in
    // the class first, and the one-line reports would call themselves without end.
    void ReportPaymentProcessorConnected(const std::string& version, const std::string& gateway,
                                         const Json::Value& processorInfo) override
    {
        ::ReportPaymentProcessorConnected(version, gateway, processorInfo);
    }
    void ReportPaymentProcessorInfo(const std::string& version, const std::string& gateway,
                                    const Json::Value& processorInfo) override
    {
        ::ReportPaymentProcessorInfo(version, gateway, processorInfo);
    }
    void ReportPaymentProcessorDisconnected() override { ::ReportPaymentProcessorDisconnected(); }
    void ReportPaymentProcessorState(const std::string& state) override { ::ReportPaymentProcessorState(state); }
    void ReportPaymentProcessorKilled(int32_t reason) override { ::ReportPaymentProcessorKilled(reason); }
    void ReportPaymentProcessorStarted() override { ::ReportPaymentProcessorStarted(); }
    void ReportAcceptingPaymentStarted() override { ::ReportAcceptingPaymentStarted(); }
    void ReportAcceptingPaymentEnded() override { ::ReportAcceptingPaymentEnded(); }
    void ReportVoidStarted() override { ::ReportVoidStarted(); }
    void ReportVoidEnded() override { ::ReportVoidEnded(); }
};
