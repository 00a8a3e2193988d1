#pragma once

#include "data/report/shared/PayloadStateStream.h"

class CVOLM4_PaymentInfo;

// The streams that follow payment: the processor link, accepting payment, the payment and void runs.

class CAcceptingPaymentStateStream : public CPayloadStateStream {
public:
    CAcceptingPaymentStateStream();
};

class CVoidRunningStateStream : public CPayloadStateStream {
public:
    CVoidRunningStateStream();
};

class CPaymentRunningStateStream : public CPayloadStateStream {
public:
    CPaymentRunningStateStream();
    // A failed card read closes the trace at once with resolution 0.
    void StartPayment(const std::string& ticketId, const std::string& subticketId, bool cardReadSuccess);
    // Receipts, card number and card holder never reach a trace: they are masked.
    void CompletePayment(const CVOLM4_PaymentInfo& info);
    void EndPayment();
    void CancelPayment();
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;

protected:
    void StartFields(CPayloadVisitor& v) override;
    void EndFields(CPayloadVisitor& v) override;

private:
    std::string m_ticketId;
    std::string m_subticketId;
    bool m_cardReadSuccess = false;
    int32_t m_resolution = 0;
    int32_t m_originalAmountDue = 0;
    int32_t m_amountPaid = 0;
    int32_t m_amountRemaining = 0;
    std::string m_cardType;
    std::string m_epsSequenceNumber;
    std::string m_authNumber;
    std::string m_customerReceipt;
    std::string m_storeReceipt;
    std::string m_cardNumber;
    std::string m_cardHolder;
    std::string m_cardBalance;
    std::string m_mobileCode;
};

class CPaymentProcessorStateStream : public CValueStateStream<std::string> {
public:
    CPaymentProcessorStateStream();
    void SetState(const std::string& state) { SetValue(state); }
};

class CPaymentProcessorConnectedStateStream : public CPayloadStateStream {
public:
    CPaymentProcessorConnectedStateStream();
    void StartConnected(const std::string& version, const std::string& gateway, const Json::Value& processorInfo);
    // Restarts only when one of the three differs from what the open trace holds.
    void UpdateInfo(const std::string& version, const std::string& gateway, const Json::Value& processorInfo);

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    std::string m_paymentVersion;
    std::string m_paymentGateway;
    Json::Value m_processorInfo;
};
