/*
 * Reports payments as traces, with the ticket and card read in the start payload and the outcome
 * in the end payload. A payment run opens in StartPayment and closes through CompletePayment,
 * EndPayment, CancelPayment or a dirty shutdown, and its two field lists decide what each payload
 * holds. The processor link has streams of its own, which begin a new trace when the state or the
 * connection details change.
 */
#include "data/report/shared/PaymentStateStreams.h"

#include "data/volm4/VOLM4_TransactionInfo.h"

namespace {

// Put in place of receipt and card texts by CompletePayment, which does not ask the payment info
// for the real ones.
constexpr const char* kMaskedPaymentText = "XXXXXXXX";

}  // namespace

CAcceptingPaymentStateStream::CAcceptingPaymentStateStream()
    : CPayloadStateStream("", "AcceptingPayment", ReportCategory::SERVICE)
{}

CVoidRunningStateStream::CVoidRunningStateStream()
    : CPayloadStateStream("", "VoidRunning", ReportCategory::SERVICE)
{}

CPaymentRunningStateStream::CPaymentRunningStateStream()
    : CPayloadStateStream("", "PaymentRunning", ReportCategory::SERVICE)
{}

void CPaymentRunningStateStream::StartPayment(const std::string& ticketId, const std::string& subticketId,
                                              bool cardReadSuccess)
{
    // Opened before the members are set, because a new trace resets the fields not marked
    // KeptOnReset.
    OpenTraceNow();
    m_ticketId = ticketId;
    m_subticketId = subticketId;
    m_cardReadSuccess = cardReadSuccess;
    if (!cardReadSuccess) {
        m_resolution = 0;
        CloseTraceNow();
    }
}

void CPaymentRunningStateStream::CompletePayment(const CVOLM4_PaymentInfo& info)
{
    // The outcome has to be in the members before CloseTraceNow, since the end payload is built
    // from them when the trace closes.
    m_resolution = info.GetResolution();
    m_originalAmountDue = info.GetOriginalAmountDue();
    m_amountPaid = info.GetAmountPaid();
    m_amountRemaining = info.GetAmountRemaining();
    m_cardType = info.GetCardType();
    m_epsSequenceNumber = info.GetEpsNumber();
    m_authNumber = info.GetAuthNumber();
    m_cardBalance = info.GetCardBalance();
    m_mobileCode = info.GetMobileCode();
    m_customerReceipt = kMaskedPaymentText;
    m_storeReceipt = kMaskedPaymentText;
    m_cardNumber = kMaskedPaymentText;
    m_cardHolder = kMaskedPaymentText;
    CloseTraceNow();
}

void CPaymentRunningStateStream::EndPayment()
{
    m_resolution = 0;
    CloseTraceNow();
}

void CPaymentRunningStateStream::CancelPayment()
{
    // A cancel may come when no payment is running; it then changes nothing.
    if (IsTraceOpen()) {
        EndPayment();
    }
}

void CPaymentRunningStateStream::OnDirtyShutdown(const DirtyShutdownInfo& info)
{
    // Replaces the base handling so that a payment cut off by the shutdown gets resolution 0, like
    // one ended by EndPayment, but with the shutdown time as its end.
    if (IsTraceOpen()) {
        m_resolution = 0;
        CloseTrace(info.Time);
    }
}

void CPaymentRunningStateStream::StartFields(CPayloadVisitor& v)
{
    // These keys are also used to read a stored start payload back, so renaming one affects traces
    // already saved.
    v("TicketID", m_ticketId);
    v("SubticketID", m_subticketId);
    v("CardReadSuccess", m_cardReadSuccess);
}

void CPaymentRunningStateStream::EndFields(CPayloadVisitor& v)
{
    // No key has a condition, so a run ended without a result still writes them all, with amounts
    // at their reset value 0.
    v("Resolution", m_resolution);
    v("OriginalAmountDue", m_originalAmountDue);
    v("AmountPaid", m_amountPaid);
    v("AmountRemaining", m_amountRemaining);
    v("CardType", m_cardType);
    v("EPSSequenceNumber", m_epsSequenceNumber);
    v("AuthNumber", m_authNumber);
    v("CustomerReceipt", m_customerReceipt);
    v("StoreReceipt", m_storeReceipt);
    v("CardNumber", m_cardNumber);
    v("CardHolder", m_cardHolder);
    v("CardBalance", m_cardBalance);
    v("MobileCode", m_mobileCode);
}

// State is the key of the single value. Setting "A" twice keeps one trace open; setting "B" then
// closes it and opens another.
CPaymentProcessorStateStream::CPaymentProcessorStateStream()
    : CValueStateStream("", "PaymentProcessor", ReportCategory::SERVICE, "State")
{}

CPaymentProcessorConnectedStateStream::CPaymentProcessorConnectedStateStream()
    : CPayloadStateStream("", "PaymentProcessorConnected", ReportCategory::SYSTEM)
{}

void CPaymentProcessorConnectedStateStream::StartConnected(const std::string& version, const std::string& gateway,
                                                           const Json::Value& processorInfo)
{
    RestartTrace();
    m_paymentVersion = version;
    m_paymentGateway = gateway;
    m_processorInfo = processorInfo;
}

void CPaymentProcessorConnectedStateStream::UpdateInfo(const std::string& version, const std::string& gateway,
                                                       const Json::Value& processorInfo)
{
    // One difference is enough: a new gateway with the same version still starts a new trace
    // holding all three values.
    if (version != m_paymentVersion || gateway != m_paymentGateway || processorInfo != m_processorInfo) {
        StartConnected(version, gateway, processorInfo);
    }
}

void CPaymentProcessorConnectedStateStream::StartFields(CPayloadVisitor& v)
{
    v("PaymentVersion", m_paymentVersion);
    v("PaymentGateway", m_paymentGateway);
    v("ProcessorInfo", m_processorInfo);
}
