/*
 * Drives a card payment terminal through its library on behalf of a message bus: it boots the
 * terminal, then runs payments, voids and plain card reads as a state machine. A worker thread
 * calls Step, which first takes the queued requests and then polls the library for the current
 * state; replies go out as packets. The mode decides whether requests are taken at all, and in
 * mode Run a table maps state and request to an action and a next state. Loading, sign-on and
 * sign-off can block, so they run on their own threads and report back through events. The
 * transaction in progress lives in m_current.
 */
#include "tillward/device/QEVDeviceManager.h"

#include "tillward/device/CardNumberMask.h"
#include "utilities/TString.h"
#include "utilities/TestHold.h"
#include "utilities/TimeUtil.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

constexpr const char* kCategory = "QEVDeviceManager";
using Slot = CAppBusPacket::PayloadIndex;
using State = CQEVDeviceManager::TerminalState;

// How long one step may block on an event from the boot or sign thread. It is short so that the
// worker soon gets back to its packets; a step that finds nothing simply looks again next time.
constexpr uint32_t kEventWaitMs = 5;
constexpr uint32_t kScatReadyPollMs = 250;
constexpr int kSecondsPerDay = 86400;

// What the terminal reports while it waits for a card.
constexpr int kScatNothing = 0;
constexpr int kScatCardData = 1;
// While a card is awaited, a status other than these three counts as a terminal error. The idle
// state ignores such values.
constexpr int kScatCancelled = 3;
constexpr int kHostAnswered = 1;
// Terminal errors in a row, with no card read between them, after which a payment is given up: a terminal that
// keeps failing would otherwise be set up again for ever while the customer waits at a screen that asks for a card.
constexpr int kMostScatErrorsInARow = 5;

// Two digits of year, then two of month, as FillGoodSwipe cuts them.
constexpr size_t kMaskedExpirationLength = 4;

// How long a sale or void sent to the host is waited for when the engine cannot say: long enough that a
// slow host is not cut off while it may still charge the card.
constexpr int kHostAnswerLimitSeconds = 120;

// Gives 0 when there is no configuration, so a caller for whom 0 is harmful has to guard against
// it, as BootThread does for its warning interval.
int ConfigInt(const char* group, const char* name)
{
    return g_pConfiguration ? g_pConfiguration->GetInt(group, name) : 0;
}

std::string ConfigString(const char* group, const char* name)
{
    return g_pConfiguration ? g_pConfiguration->GetString(group, name) : std::string();
}

// Seconds since local midnight, 0 to 86399 for an ordinary time: 13:05:09 gives 46800 + 300 + 9 =
// 47109.
int LocalTimeOfDay()
{
    const CSystemTime now = GetLocalNow();
    return now.wHour * 3600 + now.wMinute * 60 + now.wSecond;
}

// "hh:mm:ss", missing parts 0, as seconds of the day.
int SecondsOfDay(const std::string& text)
{
    // Missing parts count as 0, so "22:30" gives 79200 + 1800 = 81000.
    const std::vector<CTString> parts = SplitString(text, ":");
    const int64_t hours = parts.size() > 0 ? StringToInt(parts[0]) : 0;
    const int64_t minutes = parts.size() > 1 ? StringToInt(parts[1]) : 0;
    const int64_t seconds = parts.size() > 2 ? StringToInt(parts[2]) : 0;
    // The sum is wrapped into one day: "24:00:00" becomes 0 and "25:00:00" becomes 3600. The
    // remainder of a negative sum is negative in C++, so the return adds a day: -3600 becomes
    // 82800.
    const int64_t total = (hours * 3600 + minutes * 60 + seconds) % kSecondsPerDay;
    return static_cast<int>(total < 0 ? total + kSecondsPerDay : total);
}

// A test hook, off unless set: the time of day fixed at "hh:mm:ss", so that a run of the program does not
// depend on the hour it runs at.
CQEVDeviceManager::TimeOfDaySource InitialTimeOfDaySource()
{
    const char* fixed = std::getenv("VALKO_FAKE_TIME_OF_DAY");
    // A variable that is set but empty counts as not set.
    if (!fixed || !*fixed) {
        return &LocalTimeOfDay;
    }
    const int seconds = SecondsOfDay(fixed);
    // The text is parsed once and the result is constant, so with the hook on the clock never
    // enters or leaves the sign-on window during a run.
    return [seconds] { return seconds; };
}

// Only the first character decides, and it must be a capital A; an empty code is not an approval.
// Sales and voids share this test.
bool Approved(const std::string& responseCode)
{
    return !responseCode.empty() && responseCode.front() == 'A';
}

const char* SaleState(const std::string& responseCode, int approved, int wanted)
{
    // The response code is judged before the amount, so a declined sale is DECLINE whatever amount
    // comes with it.
    if (!Approved(responseCode)) {
        return "DECLINE";
    }
    if (approved == wanted) {
        return "FULL_AUTH";
    }
    // With 2000 wanted, 1500 approved is PARTIAL_AUTH, while 2500 is ERROR because more was
    // approved than was asked for.
    return approved < wanted ? "PARTIAL_AUTH" : "ERROR";
}

// The name between the first and the last "^" of the masked track 1.
std::string ExtractCardholderName(const std::string& track1)
{
    const size_t first = track1.find('^');
    const size_t last = track1.rfind('^');
    // Covers both a track without "^" and one with a single "^", where the two searches find the
    // same place.
    if (first == std::string::npos || first == last) {
        LOG_ERROR(kCategory, "Could not extract card holder name from track 1 data.");
        return std::string();
    }
    // For "B1^NAME^99" the marks are at 2 and 7, so 4 characters from position 3 are taken:
    // "NAME".
    return track1.substr(first + 1, last - first - 1);
}

uint32_t RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    // A deadline already passed gives 0; a negative count cast to an unsigned type would become a
    // very long wait.
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

}  // namespace

// One row of the packet table of mode Run: in this state, this request logs the line (the state name in
// its "%s"), runs the action and moves to the next state (the same state for none).
struct CQEVDeviceManager::Transition {
    TerminalState state;
    const char* resource;
    // Used as the format string of the log call with the state name as its only argument, so it
    // must hold exactly one "%s".
    const char* line;
    Action action;
    TerminalState next;
};

// The first row that matches state and resource wins, so a pair should appear once. The end
// requests are accepted in Idle without an action, so an end that comes after the transaction has
// already finished is not logged as unexpected. The two WaitForResolution states have no rows:
// once a transaction is with the host, no request can reset it, and only the host's answer or the
// timer ends it.
const CQEVDeviceManager::Transition CQEVDeviceManager::kTransitions[] = {
    { State::Idle, "/payment/begin", "(%s) Payment begin.", Action::Begin, State::PaymentScatInit },
    { State::Idle, "/void/begin", "(%s) Void begin", Action::Begin, State::VoidWaitForRun },
    { State::Idle, "/cardread/begin", "(%s) Card read begin.", Action::Begin, State::CardReadScatInit },
    { State::Idle, "/payment/end", "(%s) End payment.", Action::None, State::Idle },
    { State::Idle, "/void/end", "(%s) End Void.", Action::None, State::Idle },
    { State::Idle, "/cardread/end", "(%s) Card read end.", Action::None, State::Idle },

    { State::CheckerSignOff, "/payment/begin", "(%s) Payment begin.", Action::RefuseWhileSigning,
      State::CheckerSignOff },
    { State::CheckerSignOff, "/void/begin", "(%s) Void begin", Action::RefuseWhileSigning, State::CheckerSignOff },
    { State::CheckerSignOff, "/cardread/begin", "(%s) Card read begin.", Action::RefuseWhileSigning,
      State::CheckerSignOff },
    { State::CheckerSignOff, "/payment/end", "(%s) End payment.", Action::None, State::CheckerSignOff },
    { State::CheckerSignOff, "/void/end", "(%s) End Void.", Action::None, State::CheckerSignOff },
    { State::CheckerSignOff, "/cardread/end", "(%s) Card read end.", Action::None, State::CheckerSignOff },

    { State::CheckerSignOn, "/payment/begin", "(%s) Payment begin.", Action::RefuseWhileSigning, State::CheckerSignOn },
    { State::CheckerSignOn, "/void/begin", "(%s) Void begin", Action::RefuseWhileSigning, State::CheckerSignOn },
    { State::CheckerSignOn, "/cardread/begin", "(%s) Card read begin.", Action::RefuseWhileSigning,
      State::CheckerSignOn },
    { State::CheckerSignOn, "/payment/end", "(%s) End payment.", Action::None, State::CheckerSignOn },
    { State::CheckerSignOn, "/void/end", "(%s) End Void.", Action::None, State::CheckerSignOn },
    { State::CheckerSignOn, "/cardread/end", "(%s) Card read end.", Action::None, State::CheckerSignOn },

    { State::PaymentScatInit, "/payment/runmanual", "(%s) Run Manual.", Action::RunManual,
      State::PaymentWaitForResolution },
    { State::PaymentScatInit, "/payment/end", "(%s) End payment.", Action::Reset, State::Idle },

    { State::PaymentWaitForSwipe, "/payment/runmanual", "(%s) Run Manual.", Action::RunManual,
      State::PaymentWaitForResolution },
    { State::PaymentWaitForSwipe, "/payment/end", "(%s) End payment.", Action::Reset, State::Idle },

    { State::PaymentWaitForRun, "/payment/runauto", "(%s) Run Auto.", Action::RunAuto,
      State::PaymentWaitForResolution },
    { State::PaymentWaitForRun, "/payment/runmanual", "(%s) Run Manual.", Action::RunManual,
      State::PaymentWaitForResolution },
    { State::PaymentWaitForRun, "/payment/end", "(%s) End payment.", Action::Reset, State::Idle },

    { State::VoidWaitForRun, "/void/run", "(%s) Run Void.", Action::RunVoid, State::VoidWaitForResolution },
    { State::VoidWaitForRun, "/void/end", "(%s) End Void.", Action::Reset, State::Idle },

    { State::CardReadScatInit, "/cardread/end", "(%s) End Card Read.", Action::Reset, State::Idle },
    { State::CardReadWaitForSwipe, "/cardread/end", "(%s) End Card Read.", Action::Reset, State::Idle },
};

CQEVDeviceManager::CQEVDeviceManager()
    : CQEVDeviceManager(std::make_shared<CQuindelCommunication>())
{
}

// Takes the library wrapper from outside, so that a caller can supply its own; the default
// constructor creates one.
CQEVDeviceManager::CQEVDeviceManager(std::shared_ptr<CQuindelCommunication> communication)
    : m_communication(std::move(communication))
    , m_timeOfDay(InitialTimeOfDaySource())
{
    m_worker.SetName("DeviceManager");
    m_bootThread.SetName("DeviceBoot");
    m_signThread.SetName("DeviceSign");
    SetWorkerWake(m_worker.GetWake());
}

// The threads run member functions of this object, so they are told to stop and waited for before
// the members are destroyed.
CQEVDeviceManager::~CQEVDeviceManager()
{
    Stop();
    WaitForStop();
}

const char* CQEVDeviceManager::StateName(TerminalState state)
{
    switch (state) {
    case State::Idle: return "Idle";
    case State::CheckerSignOff: return "CheckerSignOff";
    case State::CheckerSignOn: return "CheckerSignOn";
    case State::PaymentScatInit: return "PaymentScatInit";
    case State::PaymentWaitForSwipe: return "PaymentWaitForSwipe";
    case State::PaymentWaitForRun: return "PaymentWaitForRun";
    case State::PaymentWaitForResolution: return "PaymentWaitForResolution";
    case State::VoidWaitForRun: return "VoidWaitForRun";
    case State::VoidWaitForResolution: return "VoidWaitForResolution";
    case State::CardReadScatInit: return "CardReadScatInit";
    case State::CardReadWaitForSwipe: return "CardReadWaitForSwipe";
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new state is left out.
    return "Unknown";
}

// ---- Component -----------------------------------------------------------------------------------------------

void CQEVDeviceManager::Init()
{
    AddBus(kBusName);
    // In this mode only a boot request leads any further; status and echo packets are handled in
    // every mode.
    m_mode = ComponentMode::Idle;
    m_state = State::Idle;
}

void CQEVDeviceManager::SetInQueue(CAppBusQueue* queue)
{
    CAppBusNode::SetInQueue(kBusName, queue);
}

void CQEVDeviceManager::SetOutQueue(CAppBusQueue* queue)
{
    CAppBusNode::SetOutQueue(kBusName, queue);
}

bool CQEVDeviceManager::StartThread()
{
    // The wake and the period run the same Step, so a step must not assume that a fixed time has
    // passed since the one before.
    m_worker.SetWakeStep([this] { Step(); });
    return m_worker.Start(kPeriodMs, [this] { Step(); });
}

// Only signals the stop; the waiting is left to WaitForStop.
void CQEVDeviceManager::Stop()
{
    // The boot thread's wait for the terminal ends on it too.
    m_worker.RequestStop();
}

bool CQEVDeviceManager::WaitForStop()
{
    // One deadline is shared by the three waits, so a slow worker leaves less time for the other
    // two threads instead of each getting the full limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CWorkerThread::kStopTimeoutMs);
    bool stopped = m_worker.Stop(CWorkerThread::kStopTimeoutMs);
    // The wait stands before "&&" on purpose: the other way round, a worker that failed to stop
    // would keep the remaining threads from being waited for.
    stopped = m_bootThread.Wait(RemainingMs(deadline)) && stopped;
    stopped = m_signThread.Wait(RemainingMs(deadline)) && stopped;
    return stopped;
}

void CQEVDeviceManager::Shutdown()
{
    m_current.reset();
}

void CQEVDeviceManager::Step()
{
    // Requests come before polling, so a payment that was just ended is not polled again. The mode
    // is read afterwards, so a boot request gets its first BootStep in the same call.
    TakePackets();
    switch (m_mode) {
    case ComponentMode::Boot:
        BootStep();
        break;
    case ComponentMode::Run:
        StateStep();
        break;
    case ComponentMode::Idle:
    case ComponentMode::Shutdown:
        break;
    }
}

// ---- Packets -------------------------------------------------------------------------------------------------

void CQEVDeviceManager::TakePackets()
{
    BusEntry* bus = FindBus(kBusName);
    if (!bus || !bus->incoming) {
        return;
    }
    // Empties the queue in one go, and each packet sees the state left by the one before. A begin
    // and an end queued together go from Idle to PaymentScatInit and back without a state step in
    // between.
    while (std::unique_ptr<CAppBusPacket> packet = bus->incoming->Pop()) {
        HandlePacket(std::move(packet));
    }
}

void CQEVDeviceManager::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/status")) {
        return;
    }
    // Answered before the mode is looked at, so an echo works even before the boot and during it.
    if (packet->Matches("POST", "/echo")) {
        AnswerEcho(std::move(packet));
        return;
    }
    const char* verb = packet->GetVerb().c_str();
    const char* resource = packet->GetResource().c_str();
    switch (m_mode) {
    case ComponentMode::Idle:
        if (packet->Matches("POST", "/boot")) {
            StartBoot();
            m_mode = ComponentMode::Boot;
        } else {
            LOG_ERROR(kCategory, "Unexpected packet \"%s\", \"%s\" in mode IDLE", verb, resource);
        }
        break;
    // A second boot request while one is under way is only logged and gets no answer of its own.
    case ComponentMode::Boot:
        LOG_ERROR(kCategory, "Unexpected packet \"%s\", \"%s\" in mode BOOT", verb, resource);
        break;
    case ComponentMode::Run:
        HandleRunPacket(*packet);
        break;
    case ComponentMode::Shutdown:
        break;
    }
}

// Looks up the row for the current state and request, logs it, runs its action and then moves to
// its next state.
void CQEVDeviceManager::HandleRunPacket(CAppBusPacket& packet)
{
    const char* stateName = StateName(m_state);
    const auto row = std::find_if(std::begin(kTransitions), std::end(kTransitions), [&](const Transition& t) {
        return t.state == m_state && packet.Matches("POST", t.resource);
    });
    // An unexpected request changes nothing and is not answered; the sender sees no error packet.
    if (row == std::end(kTransitions)) {
        LOG_ERROR(kCategory, "(%s) Unexpected packet \"%s\", \"%s\".", stateName, packet.GetVerb().c_str(),
                  packet.GetResource().c_str());
        return;
    }
    LOG_INFO(kCategory, row->line, stateName);
    switch (row->action) {
    case Action::None:
        break;
    case Action::Begin:
        TakeRecord(packet);
        break;
    // Signing in progress keeps the library busy on the sign thread, so a new transaction is
    // turned away with an error packet. The rows that use this action name their own state as the
    // next one, so the sign cycle goes on undisturbed.
    case Action::RefuseWhileSigning: {
        auto refusal = std::make_unique<CPaymentInfo>();
        refusal->SetOperation("ERROR");
        refusal->SetErrorCode("FAILURE");
        refusal->SetErrorMessage("CHECKER SIGN ON");
        Post("/error", std::move(refusal));
        break;
    }
    case Action::RunAuto:
        RunAuto(packet);
        break;
    case Action::RunManual:
        RunManual(packet);
        break;
    case Action::RunVoid:
        RunVoid(packet);
        break;
    case Action::Reset:
        ResetTransaction();
        break;
    }
    // The move comes after the action because RunManual looks at m_state to learn which state the
    // request arrived in.
    MoveTo(row->next);
}

void CQEVDeviceManager::AnswerEcho(std::unique_ptr<CAppBusPacket> packet)
{
    LOG_TRACE(kCategory, "Echo");
    // The same packet goes back with its record changed in place. A packet without a payment
    // record is returned as it came.
    if (CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First)) {
        record->SetType("RESP");
        Json::Value info = record->GetProcessorInfo();
        // Added to the processor info already there, so the sender's other entries are kept. The
        // flag is written by the boot and sign threads, hence the load.
        info["CheckerSignOn"] = m_signedOn.load();
        record->SetProcessorInfo(info);
    }
    SendPacket(kBusName, std::move(packet));
}

void CQEVDeviceManager::Post(const char* resource, std::unique_ptr<CPaymentInfo> record)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    packet->SetPayload(Slot::First, std::move(record));
    SendPacket(kBusName, std::move(packet));
}

void CQEVDeviceManager::PostCurrent(const char* resource)
{
    // Sends a copy because the transaction goes on using m_current. Without a current record an
    // empty one is sent, so the receiver still gets its message.
    Post(resource, m_current ? m_current->Clone() : std::make_unique<CPaymentInfo>());
}

void CQEVDeviceManager::AnswerBoot(bool succeeded)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", "/boot");
    packet->SetType("RESP");
    packet->SetSuccess(succeeded);
    SendPacket(kBusName, std::move(packet));
}

// ---- Boot ----------------------------------------------------------------------------------------------------

void CQEVDeviceManager::StartBoot()
{
    // Cleared before the thread starts; an event left set by an earlier boot would otherwise be
    // taken for the result of this one.
    m_bootDone.Reset();
    m_signOnTimer.SetTimeout(ConfigInt("Operations", "CheckerSignOnTimeoutSeconds"));
    m_signOnTimer.Restart();
    if (!m_bootThread.Start(this, &CQEVDeviceManager::BootThread)) {
        LOG_ERROR(kCategory, "Unable to start the terminal boot thread");
        // A thread that cannot start is reported the same way as a failed boot, so BootStep sends
        // the answer in both cases. The result is stored before the event is set.
        m_bootSucceeded = false;
        m_bootDone.Set(1);
    }
}

// Loads the library, signs on and then polls until the terminal is ready. It sends no packet and
// changes no mode itself: the outcome goes into m_bootSucceeded, and BootStep acts on it on the
// worker thread.
int CQEVDeviceManager::BootThread()
{
    const std::string lane = LaneText();
    // A warning every that many tries; below 1 it would divide by zero.
    const int warningInterval = std::max(1, ConfigInt("App", "SCATReadyWarningAttemptsInterval"));

    LOG_INFO(kCategory, "*** Loading Quindel");
    m_communication->LoadDll();
    bool result = false;
    if (!m_communication->IsDllLoaded()) {
        LOG_ERROR(kCategory, "*** Failed to load Quindel");
        m_signedOn = false;
    } else {
        LOG_INFO(kCategory, "*** Loaded Quindel");
        LOG_INFO(kCategory, "*** Start Checker sign-on");
        m_communication->SignOn(lane);
        LOG_INFO(kCategory, "*** Complete Checker sign-on");
        LOG_INFO(kCategory, "*** Wait for SCAT ready");
        int tries = 1;
        bool stopped = false;
        while (!m_communication->IsScatReady()) {
            // With an interval of 40 and a poll every 250 ms, a warning appears about every 10
            // seconds.
            if (tries % warningInterval == 0) {
                LOG_WARNING(kCategory, "SCAT still not ready, tried %d times so far", tries);
            }
            ++tries;
            // No limit of its own (the boot step's timer bounds the boot), but the program's end ends it.
            if (m_worker.GetStopEvent().Wait(kScatReadyPollMs)) {
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            LOG_INFO(kCategory, "*** SCAT ready (after %d tries)", tries);
            m_signedOn = true;
            result = true;
        }
    }
    // Written before the event is set, since BootStep reads it as soon as it sees the event. A
    // wait ended by the program's stop leaves the result false.
    m_bootSucceeded = result;
    m_bootDone.Set(1);
    return 0;
}

void CQEVDeviceManager::BootStep()
{
    // The limit is checked before the event, so a result that turns up after the time is over
    // still counts as a failed boot.
    if (m_signOnTimer.IsExpired()) {
        LOG_ERROR(kCategory, "(Boot) Checker sign-on operation timed out.");
        LOG_ERROR(kCategory, "*** Boot FAILED.");
        AnswerBoot(false);
        // Back to Idle, so that another boot request can be accepted.
        m_mode = ComponentMode::Idle;
        m_signOnTimer.Stop();
        return;
    }
    if (!m_bootDone.Wait(kEventWaitMs)) {
        return;
    }
    if (m_bootSucceeded) {
        LOG_INFO(kCategory, "*** Boot Complete.");
        AnswerBoot(true);
        m_mode = ComponentMode::Run;
        MoveTo(State::Idle);
    } else {
        LOG_ERROR(kCategory, "*** Boot FAILED.");
        AnswerBoot(false);
        m_mode = ComponentMode::Idle;
    }
    m_signOnTimer.Stop();
}

// ---- Run states ----------------------------------------------------------------------------------------------

void CQEVDeviceManager::StateStep()
{
    switch (m_state) {
    case State::Idle: IdleStep(); break;
    case State::CheckerSignOff: CheckerSignOffStep(); break;
    case State::CheckerSignOn: CheckerSignOnStep(); break;
    case State::PaymentScatInit: PaymentScatInitStep(); break;
    case State::PaymentWaitForSwipe: PaymentWaitForSwipeStep(); break;
    case State::PaymentWaitForResolution: PaymentWaitForResolutionStep(); break;
    case State::VoidWaitForResolution: VoidWaitForResolutionStep(); break;
    case State::CardReadScatInit: CardReadScatInitStep(); break;
    case State::CardReadWaitForSwipe: CardReadWaitForSwipeStep(); break;
    // Nothing to poll here: these states wait for a run or end packet, and no timer limits the
    // wait.
    case State::PaymentWaitForRun:
    case State::VoidWaitForRun:
        break;
    }
}

void CQEVDeviceManager::MoveTo(TerminalState state)
{
    // Rows that stay in their state come through here as well; returning early keeps them out of
    // the trace.
    if (state == m_state) {
        return;
    }
    LOG_TRACE(kCategory, "Moving RunStates from %s -> %s", StateName(m_state), StateName(state));
    m_state = state;
}

void CQEVDeviceManager::IdleStep()
{
    // Read once, so that both decisions below rest on the same moment.
    const bool inside = InSignOnWindow();
    if (!inside) {
        // Leaving the window arms the cycle for the next one. With a window that covers the whole
        // day this is never reached, so a finished cycle is not repeated.
        m_windowDone = false;
    }
    // A card on an idle terminal is nobody's: drop it. Checked before the sign thread starts, so that the
    // sign thread is the only caller of the library once it runs.
    const int status = m_communication->GetScatStatus();
    if (status == kScatCardData || status == kScatCancelled) {
        LOG_INFO(kCategory, "Resetting EPS on out-of-band swipe");
        m_communication->Reset();
    }
    // The cycle starts only from Idle, so a transaction in progress delays it, and a window that
    // passes entirely during one is skipped.
    if (inside && !m_windowDone) {
        LOG_INFO(kCategory, "(Idle) Start checker the sign off and sign on process.");
        StartSignCycle();
        MoveTo(State::CheckerSignOff);
    }
}

void CQEVDeviceManager::CheckerSignOffStep()
{
    if (m_signOffTimer.IsExpired()) {
        CheckerTimeout();
        return;
    }
    if (!m_signOffDone.Wait(kEventWaitMs)) {
        return;
    }
    LOG_INFO(kCategory, "(CheckerSignOff) Checker sign-off complete.");
    // The sign thread goes straight on to the sign-on after setting its event, so the sign-on
    // timer has to be started right here. Each half has its own limit.
    MoveTo(State::CheckerSignOn);
    m_signOnTimer.SetTimeout(ConfigInt("Operations", "CheckerSignOnTimeoutSeconds"));
    m_signOnTimer.Restart();
    m_signOffTimer.Stop();
}

void CQEVDeviceManager::CheckerSignOnStep()
{
    if (m_signOnTimer.IsExpired()) {
        CheckerTimeout();
        return;
    }
    if (!m_signOnDone.Wait(kEventWaitMs)) {
        return;
    }
    LOG_INFO(kCategory, "(CheckerSignOn) Checker sign-on complete.");
    // Marked done only if the window is still open. With a window that ends at 03:00:00 and a
    // sign-on that completes at 03:00:05, the flag stays clear and the next window gets its cycle.
    if (InSignOnWindow()) {
        m_windowDone = true;
    }
    MoveTo(State::Idle);
    m_signOnTimer.Stop();
}

void CQEVDeviceManager::PaymentScatInitStep()
{
    // Asked once per step with no limit of its own; until the terminal is ready, only an end or a
    // manual run leaves this state.
    if (!m_communication->IsScatReady()) {
        return;
    }
    LOG_INFO(kCategory, "(PaymentScatInit) Scat ready. Begin Payment.");
    // SetUpSale reads the record without a check, so there has to be one.
    if (!m_current) {
        m_current = std::make_unique<CPaymentInfo>();
    }
    SetUpSale();
    MoveTo(State::PaymentWaitForSwipe);
}

void CQEVDeviceManager::SetUpSale()
{
    // Starts the order and gives it what a purchase needs. The caller must make sure that
    // m_current is set. The default tender chosen here can be replaced afterwards, as RunManual
    // does.
    m_communication->BeginOrder();
    m_communication->SetTicketNumber(m_current->GetTicketNumber());
    m_communication->SetPurchaseAmount(m_current->GetAmountWithTip());
    m_communication->SetTenderDefault();
    m_communication->SetTransactionPurchase();
}

void CQEVDeviceManager::PaymentWaitForSwipeStep()
{
    const int status = m_communication->GetScatStatus();
    if (status == kScatNothing) {
        return;
    }
    if (status == kScatCardData) {
        std::string missingFieldBits;
        // Any result but 0 is taken as usable card data. The text of missing fields is not looked
        // at.
        if (m_communication->ValidateData(missingFieldBits) != 0) {
            LOG_INFO(kCategory, "(WaitForSwipe) Good swipe.");
            FillGoodSwipe();
            PostCurrent("/swipe/good");
            // No reset on this path: RunAuto passes no card number, so the sale depends on the
            // card data the library holds from this swipe.
            MoveTo(State::PaymentWaitForRun);
            return;
        }
        LOG_INFO(kCategory, "(WaitForSwipe) Bad swipe.");
        PostCurrent("/swipe/bad");
        m_scatErrorsInARow = 0;
    } else if (status == kScatCancelled) {
        LOG_INFO(kCategory, "(WaitForSwipe) SCAT Cancel. Bad swipe.");
        PostCurrent("/swipe/bad");
        m_scatErrorsInARow = 0;
    } else {
        LOG_WARNING(kCategory, "(WaitForSwipe) SCAT error. Restart.");
        LOG_ERROR(kCategory, "SCAT Error (%d)", status);
        // The first four errors in a row restart the terminal and are only logged; the fifth gives
        // up. A bad or cancelled swipe sets the count back to 0, since the terminal did respond.
        if (++m_scatErrorsInARow >= kMostScatErrorsInARow) {
            GiveUpFailingTerminal();
            return;
        }
    }
    // Bad swipe, cancel and error all end here. The reset drops the order, and PaymentScatInit
    // sets up the sale anew from the same record once the terminal is ready.
    m_communication->Reset();
    MoveTo(State::PaymentScatInit);
}

void CQEVDeviceManager::GiveUpFailingTerminal()
{
    LOG_ERROR(kCategory, "(WaitForSwipe) %d terminal errors in a row; the payment is given up.", m_scatErrorsInARow);
    // Copied before ResetTransaction drops the record, so the error packet still carries the
    // details of the payment it belongs to.
    auto failure = m_current ? m_current->Clone() : std::make_unique<CPaymentInfo>();
    failure->SetOperation("ERROR");
    failure->SetErrorCode("FAILURE");
    failure->SetErrorMessage("TERMINAL ERROR");
    Post("/error", std::move(failure));
    ResetTransaction();
    MoveTo(State::Idle);
}

void CQEVDeviceManager::PaymentWaitForResolutionStep()
{
    // The answer is checked before the timer, so one that arrives just as the time runs out still
    // counts.
    if (m_communication->GetHostStatus() == kHostAnswered) {
        LOG_INFO(kCategory, "(PaymentWaitForResolution) Resolved.");
        // The results are read from the library before the calls below finish and reset the
        // transaction, and the record is posted before it is dropped; after that, PostCurrent
        // would send an empty one.
        FillSaleAnswered();
        PostCurrent("/payment/resolution");
        m_current.reset();
        m_communication->TransactionComplete();
        m_communication->EndOrder();
        m_communication->Reset();
        MoveTo(State::Idle);
    } else if (m_transactionTimer.IsExpired()) {
        LOG_ERROR(kCategory, "(PaymentWaitForResolution) Transaction timeout.");
        FillSaleTimedOut();
        // Not a result: the host may have charged the card; the manager has the sale voided.
        PostCurrent("/payment/timeout");
        m_current.reset();
        m_communication->Reset();
        MoveTo(State::Idle);
    }
}

void CQEVDeviceManager::VoidWaitForResolutionStep()
{
    if (m_communication->GetHostStatus() == kHostAnswered) {
        LOG_INFO(kCategory, "(VoidWaitForResolution) Resolved.");
        FillVoidAnswered();
        PostCurrent("/void/resolution");
        m_current.reset();
        // There is no EndOrder here, unlike after a sale, because the path of a void never calls
        // BeginOrder.
        m_communication->TransactionComplete();
        m_communication->Reset();
        MoveTo(State::Idle);
    } else if (m_transactionTimer.IsExpired()) {
        LOG_ERROR(kCategory, "(VoidWaitForResolution) Transaction timeout.");
        // A void that times out is reported as a resolution in state ERROR with nothing voided;
        // unlike a sale, it has no timeout message of its own.
        if (m_current) {
            m_current->SetAmountVoided("0");
            m_current->SetTransactionState("ERROR");
        }
        PostCurrent("/void/resolution");
        m_current.reset();
        m_communication->Reset();
        MoveTo(State::Idle);
    }
}

void CQEVDeviceManager::CardReadScatInitStep()
{
    if (!m_communication->IsScatReady()) {
        return;
    }
    LOG_INFO(kCategory, "(CardReadScatInit) Scat ready. Begin Payment.");
    // Only an order and a tender are set up, with no ticket, amount or transaction type: the card
    // is read but nothing is sent to the host.
    m_communication->BeginOrder();
    m_communication->SetTenderDefault();
    MoveTo(State::CardReadWaitForSwipe);
}

void CQEVDeviceManager::CardReadWaitForSwipeStep()
{
    const int status = m_communication->GetScatStatus();
    if (status == kScatNothing) {
        return;
    }
    if (status == kScatCardData) {
        LOG_INFO(kCategory, "(CardReadWaitForSwipe) Good swipe.");
        FillGoodSwipe();
        PostCurrent("/swipe/good");
    } else if (status == kScatCancelled) {
        LOG_INFO(kCategory, "(CardReadWaitForSwipe) SCAT Cancel. Bad swipe.");
        PostCurrent("/swipe/bad");
    } else {
        // Errors are logged but neither posted nor counted, so a card read goes on trying until an
        // end request arrives.
        LOG_ERROR(kCategory, "(CardReadWaitForSwipe) SCAT error (%d).", status);
    }
    // Ready for the next card.
    m_communication->Reset();
    // The two card read states alternate, so one begin can deliver several cards, each with its
    // own swipe packet.
    MoveTo(State::CardReadScatInit);
}

// ---- Actions -------------------------------------------------------------------------------------------------

void CQEVDeviceManager::TakeRecord(CAppBusPacket& packet)
{
    // Each record taken starts the count of terminal errors afresh, so failures of an earlier
    // payment do not shorten the next one.
    m_scatErrorsInARow = 0;
    // The payload is moved out of the packet and replaces the record held so far, including what a
    // swipe had filled in. A packet without one gives an empty record, which lets the actions use
    // m_current without a check.
    m_current = packet.TakePayload<CPaymentInfo>(Slot::First);
    if (!m_current) {
        m_current = std::make_unique<CPaymentInfo>();
    }
}

void CQEVDeviceManager::RunAuto(CAppBusPacket& packet)
{
    TakeRecord(packet);
    // Set again although SetUpSale did so already: this request brings its own record, whose
    // amount or tip may differ from the one at the start of the payment.
    m_communication->SetPurchaseAmount(m_current->GetAmountWithTip());
    m_communication->SetAmountChangeAllowed(true);
    m_communication->SendTransaction();
    PostSent();
    StartTransactionTimer();
}

void CQEVDeviceManager::RunManual(CAppBusPacket& packet)
{
    TakeRecord(packet);
    // Asked for before the terminal was ready: the sale was never set up, and must not go without its
    // ticket, amount and transaction type.
    if (m_state == State::PaymentScatInit) {
        LOG_INFO(kCategory, "(PaymentScatInit) Setting up the sale before the manual run.");
        SetUpSale();
    }
    // Has to follow SetUpSale, which selects the default tender and would undo this choice.
    m_communication->SetTenderGift();
    m_communication->SetManualEntry();
    m_communication->SetCardNumber(m_current->GetCardNumber());
    m_communication->SetAmountChangeAllowed(true);
    m_communication->SendTransaction();
    // The full number is needed only for the library call above. It is masked before the record is
    // posted, so the resolution or timeout packet carries the masked form.
    m_current->SetCardNumber(MaskCardNumber(m_current->GetCardNumber(), kCategory));
    PostSent();
    StartTransactionTimer();
}

void CQEVDeviceManager::PostSent()
{
    // Test hook, off by default: a power cut the moment the host holds the sale, before anything knows its number.
    HoldOnceAtTestPoint("VALKO_PAYMENT_HOLD_AT", "VALKO_PAYMENT_HOLD_SIGN", "SaleAtHost");
    // The host's number for the sale, known once it is sent: a stop before the answer can still reverse it.
    const std::string sequenceNumber = m_communication->GetSequenceNumber();
    // The callback is optional and is skipped when the library gives no number. The packet below
    // is sent in either case, possibly with an empty number.
    if (m_saleSent && !sequenceNumber.empty()) {
        m_saleSent(sequenceNumber);
    }
    auto sent = std::make_unique<CPaymentInfo>();
    sent->SetSequenceNumber(sequenceNumber);
    Post("/payment/sent", std::move(sent));
}

void CQEVDeviceManager::RunVoid(CAppBusPacket& packet)
{
    TakeRecord(packet);
    // The record must carry the sequence number of the sale to be voided; it is the only thing
    // about that sale handed to the library here.
    m_communication->SetTransactionVoid(m_current->GetSequenceNumber());
    m_communication->SendTransaction();
    StartTransactionTimer();
}

void CQEVDeviceManager::ResetTransaction()
{
    m_communication->Reset();
    m_current.reset();
}

void CQEVDeviceManager::StartTransactionTimer()
{
    // Sales and voids share this timer. An engine limit of 45 is used as it is, while 0 or -1
    // becomes 120 seconds.
    int seconds = m_communication->GetTransactionTimeout();
    // A limit of 0 would end the transaction at once while the host may still approve it.
    if (seconds <= 0) {
        LOG_WARNING(kCategory, "The engine gave no transaction time-out (%d); waiting up to %d seconds for the host.",
                    seconds, kHostAnswerLimitSeconds);
        seconds = kHostAnswerLimitSeconds;
    }
    m_transactionTimer.SetTimeout(seconds);
    m_transactionTimer.Restart();
}

// ---- Results -------------------------------------------------------------------------------------------------

void CQEVDeviceManager::FillGoodSwipe()
{
    if (!m_current) {
        m_current = std::make_unique<CPaymentInfo>();
    }
    m_current->SetCardNumber(m_communication->GetMaskedCardNumber());
    m_current->SetCardType(m_communication->GetCardType());
    m_current->SetCustomerName(ExtractCardholderName(m_communication->GetMaskedTrack1()));
    const std::string expiration = m_communication->GetMaskedExpirationDate();
    // "2709" gives year "27" and month "09". Any other length leaves both empty, so a partial date
    // is never split in the wrong place.
    const bool complete = expiration.size() == kMaskedExpirationLength;
    m_current->SetExpYear(complete ? expiration.substr(0, 2) : std::string());
    m_current->SetExpMonth(complete ? expiration.substr(2, 2) : std::string());
}

void CQEVDeviceManager::FillSaleAnswered()
{
    if (!m_current) {
        m_current = std::make_unique<CPaymentInfo>();
    }
    const std::string responseCode = m_communication->GetResponseCode();
    const int approved = m_communication->GetApprovedAmount();
    m_current->SetResponseCode(responseCode);
    m_current->SetAmountAuthorized(approved);
    m_current->SetAuthNumber(m_communication->GetAuthorizationNumber());
    m_current->SetSequenceNumber(m_communication->GetSequenceNumber());
    int balance = 0;
    const bool balanceAvailable = m_communication->GetAccountBalance(balance);
    m_current->SetBalance(std::to_string(balance));
    // Tells a balance that is really 0 from one the host did not supply, which the text alone
    // cannot show.
    m_current->SetBalanceSupported(balanceAvailable);
    // Compared with the amount including the tip, the same figure that RunAuto gives the library
    // as the purchase amount.
    m_current->SetTransactionState(SaleState(responseCode, approved, m_current->GetAmountWithTip()));
    FillReceipts();
}

void CQEVDeviceManager::FillSaleTimedOut()
{
    if (!m_current) {
        m_current = std::make_unique<CPaymentInfo>();
    }
    m_current->SetAmountAuthorized("0");
    m_current->SetAuthNumber(m_communication->GetAuthorizationNumber());
    // Filled in even without an answer, because a void needs this number to name the sale.
    m_current->SetSequenceNumber(m_communication->GetSequenceNumber());
    m_current->SetTransactionState("ERROR");
    FillReceipts();
}

void CQEVDeviceManager::FillVoidAnswered()
{
    if (!m_current) {
        m_current = std::make_unique<CPaymentInfo>();
    }
    const std::string responseCode = m_communication->GetResponseCode();
    m_current->SetResponseCode(responseCode);
    m_current->SetAmountVoided(std::to_string(m_communication->GetApprovedAmount()));
    m_current->SetAuthNumber(m_communication->GetAuthorizationNumber());
    m_current->SetTransactionState(Approved(responseCode) ? "SUCCESS" : "DECLINE");
    FillReceipts();
    // The record keeps the number of the sale that was voided; the number the library reports for
    // the void itself goes only to the trace.
    LOG_TRACE(kCategory, "ORIG EPS# %s, RECEIVED EPS# %s", m_current->GetSequenceNumber().c_str(),
              m_communication->GetSequenceNumber().c_str());
}

void CQEVDeviceManager::FillReceipts()
{
    // Needs a current record; the callers create one first if it is missing.
    m_current->SetCustomerReceipt(m_communication->GetCustomerReceipt());
    m_current->SetStoreReceipt(m_communication->GetStoreReceipt());
}

// ---- The periodic sign-off and sign-on -----------------------------------------------------------------------

bool CQEVDeviceManager::InSignOnWindow(const std::string& range, int secondsOfDay)
{
    const size_t dash = range.find('-');
    const int start = SecondsOfDay(range.substr(0, dash));
    // Without a dash the window runs from the given time to midnight: "22:00:00" has start 79200
    // and end 0, which the last line treats as a window over midnight.
    const int end = dash == std::string::npos ? 0 : SecondsOfDay(range.substr(dash + 1));
    // Equal ends mean the whole day. That includes "00:00:00-24:00:00", since 24:00:00 wraps to 0.
    if (start == end) {
        return true;
    }
    if (start < end) {
        // The start belongs to the window and the end does not, so two windows that touch never
        // overlap.
        return start <= secondsOfDay && secondsOfDay < end;
    }
    // The window crosses midnight. For "22:00:00-02:00:00" the limits are 79200 and 7200: 23:00:00
    // (82800) is inside by the first test, 01:00:00 (3600) by the second, and 02:00:00 is outside.
    return secondsOfDay >= start || secondsOfDay < end;
}

bool CQEVDeviceManager::InSignOnWindow() const
{
    return InSignOnWindow(ConfigString("Operations", "SignOnTimeRange"), m_timeOfDay());
}

void CQEVDeviceManager::StartSignCycle()
{
    // Both events are cleared before the thread starts, or the steps would take those of the
    // previous cycle for this one.
    m_signOffDone.Reset();
    m_signOnDone.Reset();
    // Echo answers report the checker as signed off from here until the sign thread has signed on
    // again.
    m_signedOn = false;
    m_signOffTimer.SetTimeout(ConfigInt("Operations", "CheckerSignOffTimeoutSeconds"));
    m_signOffTimer.Restart();
    if (!m_signThread.Start(this, &CQEVDeviceManager::SignThread)) {
        // The sign-off timer then ends the cycle as timed out.
        LOG_ERROR(kCategory, "Unable to start the checker sign thread");
    }
}

int CQEVDeviceManager::SignThread()
{
    const std::string lane = LaneText();
    LOG_INFO(kCategory, "Sign-off Begin");
    m_communication->SignOff();
    LOG_INFO(kCategory, "Sign-off Complete");
    // Set between the two calls, so that the worker can time each half separately.
    m_signOffDone.Set(1);
    LOG_INFO(kCategory, "Sign-on Begin");
    m_communication->SignOn(lane);
    LOG_INFO(kCategory, "Sign-on End");
    // Updated before the event, so the flag is already true when the worker returns to Idle.
    m_signedOn = true;
    m_signOnDone.Set(1);
    return 0;
}

void CQEVDeviceManager::CheckerTimeout()
{
    m_signOffTimer.Stop();
    m_signOnTimer.Stop();
    // Logged before the move to Idle, because both the state name and the choice of word depend on
    // m_state.
    LOG_ERROR(kCategory, "(%s) Checker %s operation timed out.", StateName(m_state),
              m_state == State::CheckerSignOff ? "Sign-Off" : "Sign-On");
    // Counts the window as used, so that a new boot within it does not at once start another
    // cycle.
    m_windowDone = true;
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", "/signon/timeout");
    packet->SetFailed();
    SendPacket(kBusName, std::move(packet));
    MoveTo(State::Idle);
    // Leaves mode Run, so transaction requests are rejected as unexpected until a new boot
    // succeeds.
    m_mode = ComponentMode::Idle;
}

std::string CQEVDeviceManager::LaneText() const
{
    // The lane is the configured stall number as text, "0" without a configuration. Boot and sign
    // cycle both use it, so they sign on to the same lane.
    return std::to_string(ConfigInt("Setup", "StallNumber"));
}
