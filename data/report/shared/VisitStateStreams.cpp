/*
 * Records the stages of a visit as traces. The ticket and phase streams fill their own fields
 * after opening a trace; the payment driver and UI mode streams pass a single value to their base
 * class, and the rest add nothing but a type and category.
 */
#include "data/report/shared/VisitStateStreams.h"

namespace {

constexpr int kRedButtonPushReason = 3;
constexpr int kRedButtonPushEventVersion = 4;

}  // namespace

CActiveTicketStateStream::CActiveTicketStateStream()
    : CPayloadStateStream("", "ActiveTicket", ReportCategory::VISIT)
{}

void CActiveTicketStateStream::SetTicket(const std::string& ticketId, const std::string& subticketId, int state)
{
    // Closing comes before the state test, so states 3 and 5 end the previous ticket's trace and
    // leave none open.
    CloseTraceIfOpen();
    if (state == 3 || state == 5) {
        return;
    }
    OpenTraceNow();
    m_ticketId = ticketId;
    m_subticketId = subticketId;
    m_ticketState = state;
}

void CActiveTicketStateStream::StartFields(CPayloadVisitor& v)
{
    v(PayloadField("TicketID").KeptOnReset(), m_ticketId);
    v(PayloadField("SubticketID").KeptOnReset(), m_subticketId);
    v("TicketState", m_ticketState);
}

CPaymentDriverStateStream::CPaymentDriverStateStream(const std::string& id)
    : CValueStateStream(id, "PaymentDriver", ReportCategory::VISIT, "State")
{}

CRedButtonStateStream::CRedButtonStateStream()
    : CPayloadStateStream("", "RedButton", ReportCategory::VISIT)
{}

CUIModeStateStream::CUIModeStateStream()
    : CValueStateStream("", "UIMode", ReportCategory::VISIT, "Mode")
{}

CVisitPhaseStateStream::CVisitPhaseStateStream()
    : CPayloadStateStream("", "VisitPhase", ReportCategory::VISIT)
{}

void CVisitPhaseStateStream::StartPhase(const std::string& phase, int reason)
{
    RestartTrace();
    m_phase = phase;
    m_reason = reason;
    // Runs after RestartTrace because the event takes the new trace's start time, which gives the
    // phase and the push the same moment. The payload repeats the reason number, 3.
    if (reason == kRedButtonPushReason) {
        Json::Value payload(Json::objectValue);
        payload["RedButton"] = kRedButtonPushReason;
        AddEvent(static_cast<int>(ReportCategory::VISIT), "Red Button Push", GetStartTime(), kRedButtonPushEventVersion,
                 payload);
    }
}

void CVisitPhaseStateStream::StartFields(CPayloadVisitor& v)
{
    v("Phase", m_phase);
    // -1 is also the member's initial value, before a phase has been started.
    v("Reason", m_reason, -1);
}

CCarStateStream::CCarStateStream()
    : CPayloadStateStream("", "Car", ReportCategory::SERVICE)
{}

CSonarActiveStateStream::CSonarActiveStateStream()
    : CPayloadStateStream("", "SonarActive", ReportCategory::SERVICE)
{}
