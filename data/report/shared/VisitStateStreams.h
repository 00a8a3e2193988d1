#pragma once

#include "data/report/shared/PayloadStateStream.h"

// The streams that follow a visit: the car, the sonar, the red button, the visit phase, the active ticket,
// the UI mode and the payment drivers.

class CActiveTicketStateStream : public CPayloadStateStream {
public:
    CActiveTicketStateStream();
    // States 3 and 5 only end the ticket's trace; any other state restarts it, even with the same values.
    void SetTicket(const std::string& ticketId, const std::string& subticketId, int state);

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    std::string m_ticketId;
    std::string m_subticketId;
    int32_t m_ticketState = 0;
};

class CPaymentDriverStateStream : public CValueStateStream<int32_t> {
public:
    // "Carhop" or "Retail".
    explicit CPaymentDriverStateStream(const std::string& id);
    void SetState(int state) { SetValue(state); }
};

class CRedButtonStateStream : public CPayloadStateStream {
public:
    CRedButtonStateStream();
};

class CUIModeStateStream : public CValueStateStream<int32_t> {
public:
    CUIModeStateStream();
    // 0 admin, 1 retail, 2 carhop assist.
    void StartMode(int mode) { RestartWith(mode); }
};

class CVisitPhaseStateStream : public CPayloadStateStream {
public:
    CVisitPhaseStateStream();
    // Reason 3, the red-button push that starts a visit, also queues a "Red Button Push" event.
    void StartPhase(const std::string& phase, int reason);

protected:
    void StartFields(CPayloadVisitor& v) override;

private:
    std::string m_phase;
    int32_t m_reason = -1;
};

class CCarStateStream : public CPayloadStateStream {
public:
    CCarStateStream();
};

class CSonarActiveStateStream : public CPayloadStateStream {
public:
    CSonarActiveStateStream();
};
