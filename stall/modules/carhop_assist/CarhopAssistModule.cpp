/*
 * Takes a carhop at the stall through paying a ticket: login, ticket number and its confirmation,
 * choice of subticket, card payment. Answers about login and ticket are kept in members, and the
 * Step methods act on them during the tick, each Enter method posting a screen and arming what its
 * state waits for. In run mode, while the module is active, StepConnection follows the store link
 * and StepAssist the carhop; a lost link sends the carhop back to login. The payment driver is
 * ticked in each mode ahead of those steps, with m_ticket and m_subticketSelection as the
 * selection to pay. The image retriever must answer a boot command before the module runs and a
 * shutdown command before it goes idle.
 */
#include "stall/modules/carhop_assist/CarhopAssistModule.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/MoneyText.h"
#include "stall/BusPost.h"
#include "stall/modules/carhop_assist/CarhopSelectionSlots.h"
#include "utilities/ByteBuffer.h"
#include "utilities/TString.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr const char* kCarhopAssistModuleCategory = "CarhopAssistModule";
constexpr const char* kUIRoute = "UI Mgr|Carhop";
constexpr const char* kLoginControlRoute = "UI Mgr|Carhop|LoginControl";
constexpr const char* kPosRoute = "UI Mgr|POS";
constexpr const char* kAssistSource = "Carhop Assist Module";
constexpr const char* kModuleSource = "Carhop Module";
constexpr const char* kLoginLayout = "/layout/carhopassist/login";
constexpr const char* kTicketLayout = "/layout/carhopassist/ticket";
constexpr const char* kSubticketLayout = "/layout/carhopassist/subticket";
constexpr const char* kPaymentLayout = "/layout/carhopassist/payment";
// Shared by the login wait and the ticket wait, which show it on different screens.
constexpr const char* kTimeoutError = "A timeout occurred. Please try again.";
using Slot = CAppBusPacket::PayloadIndex;

// "0.00" and "" both mean that no card payment was authorised; the store sends either.
bool HasAuthorisation(const std::string& amount) { return amount != "0.00" && !amount.empty(); }

// The first name and, when there is more than one word, the last word's initial: "Kim P.".
std::string DisplayName(const std::string& name)
{
    std::vector<std::string> words;
    // Repeated or trailing spaces give empty words. Kept, one at the end would become the last
    // word, and "Kim " would be shown as "Kim .".
    for (const CTString& word : SplitString(name, " ")) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    if (words.empty()) {
        return "";
    }
    if (words.size() == 1) {
        return words.front();
    }
    // Middle words are skipped: "Ana Maria Lopez" gives "Ana L.". The words are known to be
    // non-empty here, so there is an initial to take.
    return words.front() + " " + words.back().substr(0, 1) + ".";
}

}  // namespace

// The login, ticket and idle timers share one clock, so a test that moves it moves all three
// together.
CCarhopAssistModule::CCarhopAssistModule(CTimer::Clock clock)
    : CPaymentModule(kCarhopAssistModuleCategory, "carhop")
    , m_loginTimer(clock)
    , m_ticketTimer(clock)
    , m_idleTimer(clock)
{}

// The retriever is stopped before the members are destroyed, because it works on queues that this
// object handed to it.
CCarhopAssistModule::~CCarhopAssistModule() { m_imageRetriever.Stop(); }

// ---- life cycle ------------------------------------------------------------------------------------

void CCarhopAssistModule::Initialize()
{
    // The driver is given this module as the place to ask for the ticket and whether it may be
    // paid, so it must be tied to it before the first tick.
    m_paymentDriver.Initialize();
    m_paymentDriver.SetModule(this);
    m_paymentDriver.SetName("Carhop");
    m_paymentDriver.SetUIModeName("Carhop");
    m_connectionState = CarhopConnectionState::Disconnected;
    DropCustomer();
    m_ticketSequence = 0;
    m_paymentNavigationEnabled = true;
    // The queues go in before Start: once running, the retriever takes its requests from one and
    // puts its answers in the other.
    m_imageRetriever.SetQueues(m_toImageRetriever, m_fromImageRetriever);
    m_imageRetriever.Initialize();
    m_imageRetriever.Start();
}

void CCarhopAssistModule::Shutdown()
{
    m_paymentDriver.OnShutdown();
    LOG_TRACE(kCarhopAssistModuleCategory, "Shutdown Drivers.");
    DropCustomer();
    LOG_TRACE(kCarhopAssistModuleCategory, "Shutdown Customer Mgmt.");
    // A retriever left running still uses the rings: they are then left as they are.
    if (m_imageRetriever.Stop()) {
        m_imageRetriever.Shutdown();
        m_toImageRetriever->Clear();
        m_fromImageRetriever->Clear();
    }
    LOG_TRACE(kCarhopAssistModuleCategory, "Shutdown Image Retriever.");
    // The ticket goes last, after the driver that pays it has been shut down.
    m_ticket.reset();
}

void CCarhopAssistModule::OnSetActive()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Showing carhop mode");
    auto mode = MakePacket("PUT", "/ui/mode");
    mode->SetTo("UI Mgr");
    mode->SetFrom(kModuleSource);
    mode->SetPayload(Slot::First, std::make_unique<std::string>("Carhop"));
    PostToUI(std::move(mode));
    ShowLayout(kLoginLayout);
    // With the link already up the state goes straight to Connected, so neither the pop-up nor the
    // Recovering step is passed through. Otherwise StepConnection takes over from Disconnected and
    // shows the pop-up once the stall-down timer runs out.
    if (IsStallOnline()) {
        m_connectionState = CarhopConnectionState::Connected;
        m_paymentDriver.SetStallConnected(true);
    } else {
        m_connectionState = CarhopConnectionState::Disconnected;
    }
    HideBusy();
    ShowError(m_loginError, "login", "/login/error", kLoginControlRoute);
    // Leftovers of the previous carhop must go before the state becomes Login, since a credential
    // that is not empty there is sent to the store at the next step.
    m_credential.clear();
    m_carhopName.clear();
    ShowLayout(kLoginLayout);
    m_assistState = CarhopAssistState::Login;
    // OnSetInactive stopped this timer, so it has to be started again; the restart gives the new
    // carhop the full idle time.
    m_idleTimer.Start();
    m_idleTimer.Restart();
    auto active = MakePacket("POST", "/payment/active");
    active->SetTo("PaymentService");
    active->SetFrom("CarhopModule");
    PostToPaymentService(std::move(active));
    m_paymentDriver.OnSetActive();
    m_ticketSequence = 0;
    // The customer may have changed while another mode was shown, so the store is asked for the
    // present one. If the link is down now, Reconnect asks again later.
    RequestCustomerCache();
}

void CCarhopAssistModule::OnSetInactive()
{
    m_paymentDriver.OnSetInactive();
    m_idleTimer.Stop();
    // Without a ticket IsTicketReadyForPayment is false, so nothing of this visit can be paid
    // after the screen is left.
    m_ticket.reset();
    m_ticketNumber = "0";
    // A logout is sent when the last login answer taken was an acceptance (1). After a lost link
    // ResetTicketInformation has already set the result back to 0, and none is sent.
    if (m_loginResult == 1) {
        PostToChannel(MakePacket("POST", "/carhop/logout"));
    }
}

void CCarhopAssistModule::SetMode(ComponentMode mode)
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Mode transition: %s -> %s", ComponentModeName(GetMode()),
              ComponentModeName(mode));
    CPaymentModule::SetMode(mode);
}

void CCarhopAssistModule::TickCommon()
{
    // Queues are emptied before the driver ticks, so the driver works with the ticket and
    // processor news of this tick rather than those of the one before.
    DrainQueues();
    m_paymentDriver.Tick();
}

uint64_t CCarhopAssistModule::ProgressMark() const
{
    // Folds three sources into one number: the base's mark is moved up 12 bits and mixed with the
    // driver's, then two low bits are added for the retriever. Booted alone gives low bits 01,
    // shut down alone 10, both 11, so a change in either flag shows in the mark.
    uint64_t mark = CBaseModule::ProgressMark();
    mark = (mark << 12) ^ m_paymentDriver.ProgressMark();
    return (mark << 2) | (m_imageRetrieverBooted ? 1u : 0u) | (m_imageRetrieverShutDown ? 2u : 0u);
}

void CCarhopAssistModule::SetManagerWake(const std::shared_ptr<CWorkerWake>& wake)
{
    CPaymentModule::SetManagerWake(wake);
    // The image retriever answers the boot and the shutdown.
    m_fromImageRetriever->SetTakerWake(wake);
}

void CCarhopAssistModule::TickIdle()
{
    TickCommon();
    if (!IsBootRequested()) {
        return;
    }
    // The request is cleared as it is taken, so that it is not still pending when the module
    // returns to Idle after a shutdown.
    ClearBootRequest();
    SetMode(ComponentMode::Boot);
    LOG_INFO(kCarhopAssistModuleCategory, "Booting...");
    ReadTimeouts();
    m_paymentDriver.RequestBoot();
    // Cleared before the command goes out: TickBoot waits for this flag, and one left from an
    // earlier boot would end the new boot at once.
    m_imageRetrieverBooted = false;
    SendImageRetrieverCommand("/boot");
}

void CCarhopAssistModule::TickBoot()
{
    TickCommon();
    DrainImageRetriever();
    // Boot ends on the image retriever's answer alone. The payment driver was asked to boot too
    // but is not waited for; a processor that comes up later is dealt with in
    // IsProcessorGettingReady.
    if (m_imageRetrieverBooted) {
        // The wait for the store link is counted from the end of boot. StepConnection reads this
        // timer, so it must be running before run mode begins.
        m_stallDownTimer.SetTimeout(m_stallDownTimeoutSeconds);
        m_stallDownTimer.Start();
        LOG_INFO(kCarhopAssistModuleCategory, "Boot complete");
        SetMode(ComponentMode::Run);
    }
}

void CCarhopAssistModule::TickRun()
{
    TickCommon();
    // Check-ins ask for pictures in every mode: their answers are read in every mode too.
    DrainImageRetriever();
    // Checked before the activity test below, so that a module whose screen is not shown shuts
    // down as well.
    if (IsShutdownRequested()) {
        LOG_INFO(kCarhopAssistModuleCategory, "Shutting down...");
        ClearShutdownRequest();
        SetMode(ComponentMode::Shutdown);
        m_paymentDriver.RequestShutdown();
        // As at boot, an old answer must not satisfy TickShutdown.
        m_imageRetrieverShutDown = false;
        SendImageRetrieverCommand("/shutdown");
        return;
    }
    // In the background the queues are still read and the driver still ticks, but neither state
    // machine moves. A lost link is therefore noticed after the module becomes active again.
    if (!IsActive()) {
        return;
    }
    if (m_idleTimer.IsExpired()) {
        LOG_INFO(kCarhopAssistModuleCategory, "Switching modes due to inactivity");
        // Asking for the retail mode does not make this module inactive by itself. Without the
        // restart the timer would still be expired and the request would be posted again at the
        // next tick.
        m_idleTimer.Restart();
        PostUI("SHOW", "/mode/retail");
        return;
    }
    // The link goes first: when it drops the ticket and returns the state to Login, StepAssist
    // already sees that in the same tick.
    StepConnection();
    StepAssist();
}

void CCarhopAssistModule::TickShutdown()
{
    TickCommon();
    DrainImageRetriever();
    // Both partners must be done: the driver idle and the retriever's answer received. Going to
    // Idle earlier would let a new boot begin while one of them is still stopping.
    if (m_paymentDriver.IsIdle() && m_imageRetrieverShutDown) {
        LOG_INFO(kCarhopAssistModuleCategory, "Shutdown complete");
        SetMode(ComponentMode::Idle);
    }
}

void CCarhopAssistModule::ReadTimeouts()
{
    // Without a configuration the timeouts keep the values they had.
    if (!g_pConfiguration) {
        return;
    }
    const CConfiguration& config = *g_pConfiguration;
    // This one is just stored; TickBoot and ReloadConfig put it into the timer. The other three go
    // into their timers here.
    m_stallDownTimeoutSeconds = config.GetInt("App", "StallDownTimeoutSeconds");
    m_idleTimer.SetTimeout(GetIntInRange(config, "Experience", "CarhopAssistIdleTimerSeconds"));
    m_loginTimer.SetTimeout(GetIntInRange(config, "Experience", "LoginTimeoutSeconds"));
    m_ticketTimer.SetTimeout(GetIntInRange(config, "Experience", "CarhopRetrieveTicketTimeoutSeconds"));
}

void CCarhopAssistModule::ReloadConfig()
{
    // New timeouts take effect from now: the timers are restarted, so a login or ticket wait in
    // progress gets the whole new time, not what was left of the old one.
    ReadTimeouts();
    m_stallDownTimer.SetTimeout(m_stallDownTimeoutSeconds);
    m_stallDownTimer.Restart();
    m_loginTimer.Restart();
    m_ticketTimer.Restart();
    m_idleTimer.Restart();
    m_paymentDriver.ReloadConfig();
}

// ---- packets ---------------------------------------------------------------------------------------

void CCarhopAssistModule::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    // The module's own part of the route is taken off first. A packet that then fails the test is
    // dropped before the idle timer is restarted, so it does not count as activity by the carhop.
    packet->PopDestination();
    if (!packet->IsDestination("")) {
        return;
    }
    m_idleTimer.Restart();
    const std::string text = PayloadText(*packet, Slot::First);
    if (packet->Matches("POST", "/login/credentials")) {
        // Stored here and sent by StepAssist, which leaves the Login state as soon as the
        // credential is not empty. The result of an earlier login is cleared with it so that it
        // cannot answer for the new one.
        m_credential = text;
        m_loginResult = 0;
    } else if (packet->Matches("POST", "/select/ticket")) {
        m_ticketNumber = text;
    } else if (packet->Matches("POST", "/confirm/ticket")) {
        m_confirmNumber = text;
    } else if (packet->Matches("POST", "/select/subticket")) {
        SelectSubticket(text);
    } else if (packet->Matches("POST", "/subticket/back")) {
        // Back taps are kept as requests, because whether they may be obeyed depends on the state:
        // StepSubticketSelect and TakePaymentBack decide that.
        m_subticketBackRequested = true;
    } else if (packet->Matches("POST", "/payment/back")) {
        m_paymentBackRequested = true;
    }
}

void CCarhopAssistModule::SelectSubticket(const std::string& selection)
{
    // Taps reach the sub-ticket screen below the busy pop-up: a choice made once one is being paid would
    // charge another sub-ticket than the one the store was told of and the screen shows.
    if (IsPayingSelection()) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Subticket %s chosen while subticket %s is being paid, ignored",
                    EscapeForLog(selection).c_str(), EscapeForLog(m_subticketSelection).c_str());
        return;
    }
    // The choice is kept twice: the member drives the steps here, and the ticket's copy goes along
    // with the ticket when it is cloned for others. Both must change together.
    m_subticketSelection = selection;
    if (m_ticket) {
        m_ticket->SetSelectedSubticketID(selection);
    }
}

void CCarhopAssistModule::DrainQueues()
{
    // Either queue may be unset, and is then skipped. A set one is emptied completely, in order of
    // arrival, so a ticket answer and its update in the same tick are both applied.
    if (m_fromChannel) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromChannel->Pop()) {
            HandleChannelPacket(std::move(packet));
        }
    }
    if (m_fromPaymentService) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromPaymentService->Pop()) {
            HandlePaymentServicePacket(std::move(packet));
        }
    }
}

void CCarhopAssistModule::HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Login and ticket answers restart the idle timer, so a slow store does not use up the
    // carhop's time. Customer packets do not: customers come and go without the carhop touching
    // anything.
    if (packet->Matches("GET", "/carhop/login")) {
        m_idleTimer.Restart();
        OnLogin(*packet);
    } else if (packet->Matches("GET", "/carhop/ticket")) {
        m_idleTimer.Restart();
        OnTicket(*packet);
    } else if (packet->Matches("POST", "/carhop/ticket/update")) {
        m_idleTimer.Restart();
        OnTicketUpdate(*packet);
    } else if (m_paymentDriver.HandlePosPacket(packet)) {
        return;
    } else if (packet->Matches("GET", "/carhop/CustomerCache")) {
        OnCustomerCache(*packet);
    } else if (packet->Matches("CHECKIN", "/customer")) {
        OnCustomerCheckin(*packet);
    } else if (packet->Matches("CHECKOUT", "/customer")) {
        OnCustomerCheckout(*packet);
    } else if (packet->Matches("RCV", "/customer")) {
        OnCustomerWorkItem(*packet);
    } else if (packet->Matches("RCV", "/mobile-code")) {
        OnMobileCode(*packet);
    } else {
        LOG_ERROR(kCarhopAssistModuleCategory, "Unhandled Carhop Core Pkt %s, %s",
                  EscapeForLog(packet->GetVerb()).c_str(), EscapeForLog(packet->GetResource()).c_str());
    }
}

void CCarhopAssistModule::HandlePaymentServicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    // The processor's coming and going is told to the driver directly; what is left is offered to
    // it as an answer of the processor. Just what it declines is logged as unhandled.
    if (packet->Matches("POST", "/payment/processor/online")) {
        m_paymentDriver.SetProcessorOnline(true);
    } else if (packet->Matches("POST", "/payment/processor/offline")) {
        m_paymentDriver.SetProcessorOnline(false);
    } else if (!m_paymentDriver.HandleProcessorPacket(packet)) {
        LOG_ERROR(kCarhopAssistModuleCategory, "Unhandled Service packet");
    }
}

void CCarhopAssistModule::DrainImageRetriever()
{
    // Of the pictures that arrived together only each customer's newest is handled; the others are freed here.
    std::vector<std::unique_ptr<CAppBusPacket>> pictures;
    while (std::unique_ptr<CAppBusPacket> packet = m_fromImageRetriever->Pop()) {
        // Answers to commands are handled at once, ahead of pictures that arrived before them; a
        // boot or shutdown answer does not depend on a picture.
        if (!packet->IsType("RESP") || !packet->Matches("GET", "/customer/profileImage")) {
            HandleImageRetrieverPacket(std::move(packet));
            continue;
        }
        const std::string id = PayloadText(*packet, Slot::First);
        // An earlier picture of the same customer is removed before the new one is added. Arrivals
        // A1, B1, A2 leave B1, A2, so the newest picture of A is the one handled.
        pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                      [&](const std::unique_ptr<CAppBusPacket>& kept) {
                                          return PayloadText(*kept, Slot::First) == id;
                                      }),
                       pictures.end());
        pictures.push_back(std::move(packet));
    }
    for (std::unique_ptr<CAppBusPacket>& packet : pictures) {
        HandleImageRetrieverPacket(std::move(packet));
    }
}

void CCarhopAssistModule::HandleImageRetrieverPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // The retriever answers a command with the same verb and resource, so its answers look like
    // the commands sent by SendImageRetrieverCommand. They just set flags, which TickBoot and
    // TickShutdown wait for.
    if (packet->IsType("CMD") && packet->Matches("POST", "/boot")) {
        m_imageRetrieverBooted = true;
    } else if (packet->IsType("CMD") && packet->Matches("POST", "/shutdown")) {
        m_imageRetrieverShutDown = true;
    } else if (packet->IsType("RESP") && packet->Matches("GET", "/customer/profileImage")) {
        OnProfileImage(*packet);
    } else {
        LOG_ERROR(kCarhopAssistModuleCategory, "Invalid packet: %s %s %s", packet->GetType().c_str(),
                  packet->GetVerb().c_str(), packet->GetResource().c_str());
    }
}

void CCarhopAssistModule::SendImageRetrieverCommand(const char* resource)
{
    auto packet = MakePacket("POST", resource, "CMD");
    packet->SetTo("Module");
    packet->SetFrom("ImageRetriever");
    PostPacket(m_toImageRetriever.get(), std::move(packet), kCarhopAssistModuleCategory);
    // The packet is queued first and the retriever woken afterwards, so that it finds the command
    // when it looks.
    m_imageRetriever.Wake();
}

// ---- store link ------------------------------------------------------------------------------------

void CCarhopAssistModule::StepConnection()
{
    // Makes at most one transition per call. A normal loss runs Connected, Disconnecting,
    // Disconnected over successive ticks, and then Down if the stall-down time passes; a return
    // runs through Recovering to Connected.
    switch (m_connectionState) {
    case CarhopConnectionState::Disconnected:
        if (IsStallOnline()) {
            // The link came back, or came up for the first time, before the stall-down time ran
            // out.
            Reconnect("Stall connection established (latent)");
        } else if (m_stallDownTimer.IsExpired()) {
            // After a loss the pop-up is already up from the Connected case. At the first start it
            // is not: it appears here, once the link has failed to come up for the whole timeout.
            ShowDisconnected();
            LOG_INFO(kCarhopAssistModuleCategory, "Stall down");
            m_connectionState = CarhopConnectionState::Down;
        }
        break;
    case CarhopConnectionState::Down:
        if (IsStallOnline()) {
            Reconnect("Stall connection established (down)");
        }
        break;
    case CarhopConnectionState::Disconnecting:
        // Whatever was being entered or paid is given up with the link, so after a reconnect the
        // carhop logs in again. The customer is dropped as well, and Reconnect asks the store for
        // the current one.
        ResetTicketInformation();
        LOG_INFO(kCarhopAssistModuleCategory, "Disconnect complete");
        // The stall-down time counts from the loss, not from the end of boot.
        m_stallDownTimer.Restart();
        LOG_DEBUG(kCarhopAssistModuleCategory, "Resetting customer management.");
        DropCustomer();
        m_connectionState = CarhopConnectionState::Disconnected;
        break;
    case CarhopConnectionState::Recovering:
        LOG_INFO(kCarhopAssistModuleCategory, "Connection recovered");
        HideDisconnected();
        m_paymentDriver.SetStallConnected(true);
        m_connectionState = CarhopConnectionState::Connected;
        break;
    case CarhopConnectionState::Connected:
        // A loss is judged by IsStallLocal, a return by IsStallOnline. The pop-up is shown and the
        // driver told in this tick; the clean-up follows in the next.
        if (IsStallLocal()) {
            ShowDisconnected();
            LOG_INFO(kCarhopAssistModuleCategory, "Connection lost");
            m_paymentDriver.SetStallConnected(false);
            m_connectionState = CarhopConnectionState::Disconnecting;
        }
        break;
    }
}

void CCarhopAssistModule::Reconnect(const char* line)
{
    // The customer known before the loss was dropped, so the store's cache is requested anew.
    // Recovering then hides the pop-up and tells the driver once more before the state counts as
    // Connected.
    HideDisconnected();
    LOG_INFO(kCarhopAssistModuleCategory, "%s", line);
    m_paymentDriver.SetStallConnected(true);
    RequestCustomerCache();
    m_connectionState = CarhopConnectionState::Recovering;
}

void CCarhopAssistModule::ResetTicketInformation()
{
    m_credential.clear();
    m_carhopName.clear();
    // The error is cleared before EnterLogin, which would otherwise show one from before the loss;
    // the disconnected pop-up already tells the carhop what happened.
    m_loginError.clear();
    m_loginResult = 0;
    m_ticket.reset();
    m_ticketNumber.clear();
    m_confirmNumber.clear();
    m_ticketError.clear();
    m_subticketSelection.clear();
    m_subticketError.clear();
    m_subticketBackRequested = false;
    // Last, because EnterLogin posts the login screen from the members cleared above.
    EnterLogin();
}

// ---- the carhop's steps ----------------------------------------------------------------------------

void CCarhopAssistModule::StepAssist()
{
    // Runs the handler of the current state once per tick. A handler may change the state, and the
    // new state's handler then runs at the next tick, after the queues and the driver have been
    // served again.
    switch (m_assistState) {
    case CarhopAssistState::Login:
        if (!m_credential.empty()) {
            EnterLoginWait();
        }
        break;
    case CarhopAssistState::LoginWait:
        StepLoginWait();
        break;
    case CarhopAssistState::TicketSelect:
        if (!m_ticketNumber.empty()) {
            LOG_INFO(kCarhopAssistModuleCategory, "Selected ticket id %s", EscapeForLog(m_ticketNumber).c_str());
            EnterTicketConfirm();
        }
        break;
    case CarhopAssistState::TicketConfirm:
        StepTicketConfirm();
        break;
    case CarhopAssistState::TicketWait:
        StepTicketWait();
        break;
    case CarhopAssistState::SubticketSelect:
        StepSubticketSelect();
        break;
    case CarhopAssistState::WaitForReadyForSwipe:
        StepWaitForReadyForSwipe();
        break;
    case CarhopAssistState::WaitForPayment:
        StepWaitForPayment();
        break;
    case CarhopAssistState::FullyPaid:
        StepFullyPaid();
        break;
    }
}

void CCarhopAssistModule::EnterLogin()
{
    HideBusy();
    ShowError(m_loginError, "login", "/login/error", kLoginControlRoute);
    // The Login state waits for a credential that is not empty. Keeping the refused or timed-out
    // one would send it again at once.
    m_credential.clear();
    m_carhopName.clear();
    ShowLayout(kLoginLayout);
    m_assistState = CarhopAssistState::Login;
}

void CCarhopAssistModule::EnterLoginWait()
{
    auto login = MakePacket("GET", "/carhop/login");
    // A copy goes into the packet; the module keeps its own, because OnLogin accepts an answer
    // just for this credential.
    SetStoreRecord<SlotKind::DynamicBadge>(*login, std::make_unique<std::string>(m_credential));
    PostToChannel(std::move(login));
    ShowBusy();
    m_loginResult = 0;
    PostUI("POST", "/login/reset");
    m_loginTimer.Restart();
    m_assistState = CarhopAssistState::LoginWait;
}

void CCarhopAssistModule::EnterTicketSelect()
{
    // The reset and the carhop's name are posted before the layout, so the ticket screen comes up
    // with its data already there.
    PostUI("POST", "/ticket/reset");
    PostSelectionData("/ticket/selectiondata", false, false);
    HideBusy();
    ShowLayout(kTicketLayout);
    // Both numbers must go: TicketSelect moves on as soon as m_ticketNumber has text, and an old
    // confirmation would be compared with the next ticket.
    m_ticketNumber.clear();
    m_confirmNumber.clear();
    // Shown after the reset at the top of this method, which is meant for what the screen held
    // before, and then cleared by ShowError so that it appears once.
    ShowError(m_ticketError, "ticket", "/ticket/error", kUIRoute);
    m_assistState = CarhopAssistState::TicketSelect;
}

void CCarhopAssistModule::EnterTicketWait()
{
    // StepTicketWait takes a ticket that is held as the answer. An old one must go first, or it
    // would be accepted before the store has replied.
    m_ticket.reset();
    m_ticketFailed = false;
    auto request = MakePacket("GET", "/carhop/ticket");
    request->SetTo(kPosRoute);
    auto asked = std::make_unique<CVOLM4_Ticket>();
    // The request carries a ticket with nothing set but its number; the store's answer is compared
    // with that number in OnTicket.
    asked->SetId(m_ticketNumber);
    SetStoreRecord<SlotKind::Ticket>(*request, std::move(asked));
    PostToChannel(std::move(request));
    ShowBusy();
    m_ticketTimer.Restart();
    m_assistState = CarhopAssistState::TicketWait;
}

void CCarhopAssistModule::EnterSubticketSelect()
{
    HideBusy();
    PostUI("POST", "/subticket/reset");
    PostSelectionData("/subticket/selectiondata", true, false);
    // This method is also entered again after a refused choice, and then shows the reason that
    // CanPaySelection left.
    ShowError(m_subticketError, "subticket", "/subticket/error", kUIRoute);
    // Cleared so that StepSubticketSelect waits for a new tap instead of judging the refused
    // choice again at the next tick.
    m_subticketSelection.clear();
    m_subticketBackRequested = false;
    ShowLayout(kSubticketLayout);
    m_assistState = CarhopAssistState::SubticketSelect;
}

void CCarhopAssistModule::EnterWaitForReadyForSwipe()
{
    ShowBusy();
    // A ticket of one subticket or none is paid whole, whatever subticket the store's copy names.
    if (m_ticket) {
        m_ticket->SetSelectedSubticketID(m_subticketSelection);
    }
    auto selection = MakePacket("POST", "/carhop/subticket");
    selection->SetTo("POS");
    // The store gets a clone with the selected subticket in it. The module's own ticket stays
    // here, where updates may replace it while the payment runs.
    SetStoreRecord<SlotKind::Ticket>(*selection, m_ticket ? m_ticket->Clone() : nullptr);
    PostToChannel(std::move(selection));
    // Moves on with each new selection and each accepted store update, but not with a plain ticket
    // answer. OnSetActive sets it back to 0.
    ++m_ticketSequence;
    // The ticket timer is used a second time here, as the limit for IsProcessorGettingReady.
    m_ticketTimer.Restart();
    m_waitForProcessorLogged = false;
    m_assistState = CarhopAssistState::WaitForReadyForSwipe;
}

void CCarhopAssistModule::EnterWaitForPayment()
{
    // The navigation is posted on entry whatever the flag says, because the payment screen has
    // just been shown; from then on FollowPaymentNavigation posts changes only.
    ShowPaymentNavigation();
    m_assistState = CarhopAssistState::WaitForPayment;
}

void CCarhopAssistModule::EnterFullyPaid()
{
    ShowPaymentNavigation();
    m_assistState = CarhopAssistState::FullyPaid;
}

void CCarhopAssistModule::ShowPaymentNavigation()
{
    // The store's booked ticket can mark the selection paid before it acknowledges the sale.
    if (m_paymentDriver.IsPaymentInProgress()) {
        DisablePaymentNavigation();
    } else {
        EnablePaymentNavigation();
    }
}

void CCarhopAssistModule::FollowPaymentNavigation()
{
    // Compares the driver with what the screen was last told and posts on a difference, so a
    // payment lasting many ticks causes one DISABLE at its start and one ENABLE at its end.
    const bool inProgress = m_paymentDriver.IsPaymentInProgress();
    if (inProgress && m_paymentNavigationEnabled) {
        DisablePaymentNavigation();
    } else if (!inProgress && !m_paymentNavigationEnabled) {
        EnablePaymentNavigation();
    }
}

bool CCarhopAssistModule::TakePaymentBack(const char* state)
{
    // Returns true when the payment has been left and the state has changed, so that the caller
    // does nothing more for the old state.
    if (!m_paymentBackRequested) {
        return false;
    }
    if (m_paymentDriver.IsPaymentInProgress()) {
        // Tapped as the card was read: the carhop stays to see what the card paid, and may go back then.
        LOG_INFO(kCarhopAssistModuleCategory, "Payment back requested while a card is processed (%s), ignored", state);
        m_paymentBackRequested = false;
        return false;
    }
    LeavePayment(state);
    return true;
}

void CCarhopAssistModule::StepLoginWait()
{
    // The result is 0 while pending, 1 when accepted and 2 when refused. It is tested before the
    // timer, so an answer read in the same tick as the timeout still counts.
    if (m_loginResult == 1) {
        EnterTicketSelect();
    } else if (m_loginResult == 2) {
        m_loginError = "Invalid security code. Please try again.";
        EnterLogin();
    } else if (m_loginTimer.IsExpired()) {
        m_loginError = kTimeoutError;
        EnterLogin();
    }
}

void CCarhopAssistModule::StepTicketConfirm()
{
    if (m_confirmNumber.empty()) {
        return;
    }
    // Compared as numbers, not as text, so "007" confirms "7". On a mismatch both entries are
    // thrown away and the carhop starts again with the ticket number.
    if (StringToInt(m_ticketNumber) != StringToInt(m_confirmNumber)) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Failed to confirm ticket id (new id: %s)",
                    EscapeForLog(m_confirmNumber).c_str());
        m_ticketError = "Ticket numbers do not match.";
        EnterTicketSelect();
        return;
    }
    LOG_INFO(kCarhopAssistModuleCategory, "Successfully confirmed ticket id");
    EnterTicketWait();
}

void CCarhopAssistModule::StepTicketWait()
{
    if (!m_ticket) {
        // A missing ticket alone means that the answer is still to come; m_ticketFailed marks a
        // refusal by the store and ends the wait without waiting for the timer.
        if (m_ticketFailed) {
            LOG_DEBUG(kCarhopAssistModuleCategory, "Invalid selected ticket");
            m_ticketError = "Invalid ticket.";
            EnterTicketSelect();
        } else if (m_ticketTimer.IsExpired()) {
            LOG_DEBUG(kCarhopAssistModuleCategory, "Timeout occurred while waiting for ticket");
            m_ticketError = kTimeoutError;
            EnterTicketSelect();
        }
        return;
    }
    // The checks run from general to particular: finished order, readable amount, something left
    // to pay, then one or several subtickets. A failed check returns to the ticket screen with its
    // reason.
    if (m_ticket->GetState() != "COMPLETE") {
        LOG_INFO(kCarhopAssistModuleCategory, "Selected ticket not ready for payment");
        m_ticketError = "Ticket not ready for payment.";
        EnterTicketSelect();
    } else if (const std::optional<int> due = ReadCents(m_ticket->GetAmountDue()); !due) {
        // Neither paid nor chargeable: an amount the stall cannot read is the store's error.
        LOG_ERROR(kCarhopAssistModuleCategory, "Selected ticket's amount due '%s' cannot be read",
                  m_ticket->GetAmountDue().c_str());
        m_ticketError = "Invalid ticket.";
        EnterTicketSelect();
    } else if (*due <= 0) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Selected ticket is already paid");
        m_ticketError = "Ticket already paid.";
        EnterTicketSelect();
    } else if (!IsSplitTicket()) {
        LOG_DEBUG(kCarhopAssistModuleCategory, "Selected ticket is good, only one subticket");
        // Choice 0 stands for the whole ticket, the same meaning it has in CanPaySelection.
        m_subticketSelection = "0";
        EnterWaitForReadyForSwipe();
    } else {
        LOG_DEBUG(kCarhopAssistModuleCategory, "Selected ticket is good, choosing subticket");
        EnterSubticketSelect();
    }
}

void CCarhopAssistModule::StepSubticketSelect()
{
    // A choice is looked at before a back request, so if both arrived in the same tick the choice
    // wins.
    if (m_subticketSelection.empty()) {
        if (m_subticketBackRequested) {
            LOG_DEBUG(kCarhopAssistModuleCategory, "Moving back from subticket");
            EnterTicketSelect();
        }
        return;
    }
    const std::string selection = EscapeForLog(m_subticketSelection);
    // An allowed choice goes to payment. A refused one leaves its reason in m_subticketError, and
    // entering the same state again shows it and clears the choice.
    if (CanPaySelection()) {
        LOG_INFO(kCarhopAssistModuleCategory, "Waiting for payment on selected subticket %s", selection.c_str());
        EnterWaitForReadyForSwipe();
    } else {
        LOG_WARNING(kCarhopAssistModuleCategory, "Selected subticket %s is not valid for payment", selection.c_str());
        EnterSubticketSelect();
    }
}

void CCarhopAssistModule::StepWaitForReadyForSwipe()
{
    // The busy pop-up covers the wait until one of these conditions holds. If a payment is active
    // but is neither waiting for a card, processing one nor finished, no branch applies and the
    // state is kept for the next tick.
    if (m_paymentDriver.IsWaitingForSwipe()) {
        LOG_DEBUG(kCarhopAssistModuleCategory, "Swipe is active, waiting for payment");
        ShowPaymentScreen();
        EnterWaitForPayment();
    } else if (m_paymentDriver.IsPaymentInProgress()) {
        // A card on the terminal can be read within the step the payment began in.
        LOG_DEBUG(kCarhopAssistModuleCategory, "Card is already being processed, waiting for payment");
        ShowPaymentScreen();
        EnterWaitForPayment();
    } else if (m_paymentDriver.IsFullyPaid()) {
        LOG_DEBUG(kCarhopAssistModuleCategory, "Payment is finished (WaitForReadyForSwipe), moving to Fully Paid");
        ShowPaymentScreen();
        EnterFullyPaid();
    } else if (!m_paymentDriver.IsPaymentActive() && IsProcessorGettingReady()) {
        // The busy pop-up stays up meanwhile.
    } else if (!m_paymentDriver.IsPaymentActive()) {
        // Reached when the processor was active before and is now lost, or did not come up within
        // the ticket timeout. The carhop then sees the payment screen, where going back is
        // possible.
        LOG_DEBUG(kCarhopAssistModuleCategory,
                  "Payment processor is not active, moving to WaitForPayment even though we cannot get a swipe");
        ShowPaymentScreen();
        EnterWaitForPayment();
    }
}

bool CCarhopAssistModule::IsProcessorGettingReady()
{
    // A stall just started brings its processor up within seconds: the carhop waits for it, no longer than for a
    // ticket, rather than be shown a payment screen that says something broke. Later losses are shown at once.
    if (m_paymentDriver.HasBeenActive() || m_ticketTimer.IsExpired()) {
        return false;
    }
    // This is asked at each tick of the wait; the flag keeps the log to one line per selection and
    // is cleared in EnterWaitForReadyForSwipe.
    if (!m_waitForProcessorLogged) {
        m_waitForProcessorLogged = true;
        LOG_INFO(kCarhopAssistModuleCategory,
                 "Payment processor is getting ready, waiting for it before the payment screen");
    }
    return true;
}

void CCarhopAssistModule::StepWaitForPayment()
{
    // Tested before the back request: a payment that has just finished moves to FullyPaid first,
    // and a pending back tap is then taken there at the next tick.
    if (m_paymentDriver.IsFullyPaid()) {
        LOG_DEBUG(kCarhopAssistModuleCategory, "Payment is finished (WaitForPayment), moving to FullyPaid");
        EnterFullyPaid();
        return;
    }
    if (!TakePaymentBack("WaitForPayment")) {
        FollowPaymentNavigation();
    }
}

void CCarhopAssistModule::StepFullyPaid()
{
    // New money on a paid selection is asked for here, and its card charged, without leaving the state.
    if (!TakePaymentBack("FullyPaid")) {
        FollowPaymentNavigation();
    }
}

void CCarhopAssistModule::LeavePayment(const char* state)
{
    // Must be cleared on leaving: while it is set, IsTicketReadyForPayment stays false, and the
    // next selection could not be paid.
    m_paymentBackRequested = false;
    m_idleTimer.Restart();
    if (IsSplitTicket()) {
        LOG_DEBUG(kCarhopAssistModuleCategory, "Payment done (%s), moving back to subticket select", state);
        // A split ticket is fetched again so that the next choice is judged on fresh amounts. If
        // nothing is due any more, StepTicketWait ends at the ticket screen with "Ticket already
        // paid." instead of offering the subtickets.
        EnterTicketWait();
    } else {
        LOG_DEBUG(kCarhopAssistModuleCategory, "Payment done (%s), moving back to ticket select", state);
        EnterTicketSelect();
    }
}

bool CCarhopAssistModule::IsPayingSelection() const
{
    // Guards three things: SelectSubticket refuses a new choice, HoldTicket keeps the old one and
    // IsTicketReadyForPayment allows a payment. A further payment state would have to be added
    // here.
    return m_assistState == CarhopAssistState::WaitForReadyForSwipe ||
           m_assistState == CarhopAssistState::WaitForPayment || m_assistState == CarhopAssistState::FullyPaid;
}

// One subticket is the same as the whole ticket, so the choice is offered from two upwards.
// Without a ticket the answer is false.
bool CCarhopAssistModule::IsSplitTicket() const { return m_ticket && m_ticket->GetSubTicketList().size() >= 2; }

bool CCarhopAssistModule::CanPaySelection()
{
    const std::vector<CVOLM4_Subticket*> subtickets =
        m_ticket ? m_ticket->GetSubTicketList() : std::vector<CVOLM4_Subticket*> {};
    // Text that is not a number is the whole ticket; a negative one is past any list.
    const auto selection = static_cast<uint32_t>(StringToInt(m_subticketSelection));
    const auto refuse = [this](const char* reason) {
        m_subticketError = reason;
        return false;
    };
    // Choices count from 1, with 0 for the whole ticket. With three subtickets 0 to 3 pass and 4
    // is refused; -1 becomes 4294967295 as unsigned and is refused by the same comparison.
    if (!m_ticket || subtickets.empty() || selection > subtickets.size()) {
        return refuse("Invalid subticket.");
    }
    const std::string authorisedWhole = m_ticket->GetAmountAuthSubTicketZero();
    if (selection >= 1) {
        // A ticket is paid either whole or by subticket, not both ways. The authorised amount is
        // compared as text, so one that cannot be read counts as paid and blocks the subticket.
        if (HasAuthorisation(authorisedWhole)) {
            return refuse("Cannot pay for subticket. Full ticket paid.");
        }
        // The list counts from 0, the choice from 1: choice 2 reads subtickets[1]. The range was
        // checked above.
        const std::optional<int> subticketDue = ReadCents(subtickets[selection - 1]->GetAmountDue());
        if (!subticketDue) {
            return refuse("Invalid subticket.");
        }
        if (*subticketDue > 0) {
            return true;
        }
        return refuse("Subticket already fully paid.");
    }
    const std::optional<int> due = ReadCents(m_ticket->GetAmountDue());
    if (!due) {
        return refuse("Invalid ticket.");
    }
    // For the whole ticket a remaining amount is required first, so a ticket paid off through its
    // subtickets is reported as fully paid and not as a mix of both ways.
    if (*due <= 0) {
        return refuse("Ticket already fully paid.");
    }
    // Money already authorised on the whole ticket settles the way it is paid. With 500 cents
    // authorised and 300 still due, the rest may be paid without looking at the subtickets.
    if (ReadCents(authorisedWhole).value_or(0) > 0) {
        return true;
    }
    for (const CVOLM4_Subticket* subticket : subtickets) {
        // One subticket with its own authorisation is enough to refuse the whole ticket, which
        // would charge that part a second time.
        if (HasAuthorisation(subticket->GetAmountAuth())) {
            return refuse("Cannot pay for entire ticket. Subticket paid.");
        }
    }
    return true;
}

// The caller gets its own copy, or null without a ticket, so it is not affected when HoldTicket
// replaces the module's ticket.
std::unique_ptr<CVOLM4_Ticket> CCarhopAssistModule::GetTicket() { return m_ticket ? m_ticket->Clone() : nullptr; }

bool CCarhopAssistModule::IsTicketReadyForPayment()
{
    // Only a selection the carhop made and the rules allowed is paid: a store update while the carhop still
    // chooses would otherwise begin a payment of whatever subticket the store's copy names.
    return !m_paymentBackRequested && IsPayingSelection() && m_ticket && m_ticket->GetState() == "COMPLETE";
}

// ---- answers from the store ------------------------------------------------------------------------

void CCarhopAssistModule::OnLogin(const CAppBusPacket& packet)
{
    const std::string* badge = StoreRecord<SlotKind::DynamicBadge>(packet);
    // An answer that comes after the timeout finds the credential cleared or replaced and is
    // dropped, so it cannot log in whoever is at the screen now.
    if (!badge || *badge != m_credential) {
        LOG_ERROR(kCarhopAssistModuleCategory, "Recv login for unexpected carhop");
        return;
    }
    if (!packet.GetSuccess()) {
        m_loginResult = 2;
        return;
    }
    m_loginResult = 1;
    const std::string* name = StoreRecord<SlotKind::CarhopName>(packet);
    // A missing name does not spoil the login; the screens then show an empty one.
    m_carhopName = DisplayName(name ? *name : "");
    LOG_INFO(kCarhopAssistModuleCategory, "Successful carhop login: %s", EscapeForLog(m_carhopName).c_str());
}

void CCarhopAssistModule::OnTicket(CAppBusPacket& packet)
{
    if (!packet.GetSuccess()) {
        m_ticket.reset();
        // Setting the flag lets StepTicketWait show "Invalid ticket." now rather than a timeout
        // later.
        m_ticketFailed = true;
        return;
    }
    std::unique_ptr<CVOLM4_Ticket> ticket = TakeStoreRecord<SlotKind::Ticket>(packet);
    if (!ticket) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Dropped ticket answer without a ticket");
        return;
    }
    // An answer to an earlier request would otherwise be taken, and paid, as the ticket now asked for.
    if (StringToInt(ticket->GetId()) != StringToInt(m_ticketNumber)) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Dropped ticket answer for ticket %s while %s is asked for",
                    EscapeForLog(ticket->GetId()).c_str(), EscapeForLog(m_ticketNumber).c_str());
        return;
    }
    HoldTicket(std::move(ticket));
}

void CCarhopAssistModule::OnTicketUpdate(CAppBusPacket& packet)
{
    std::unique_ptr<CVOLM4_Ticket> ticket = TakeStoreRecord<SlotKind::Ticket>(packet);
    if (!ticket) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Dropped ticket update without a ticket");
        return;
    }
    // A late update for a ticket asked for earlier would otherwise be taken, and paid, as the one asked for now.
    if (StringToInt(ticket->GetId()) != StringToInt(m_ticketNumber)) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Dropped ticket update for ticket %s while %s is asked for",
                    EscapeForLog(ticket->GetId()).c_str(), EscapeForLog(m_ticketNumber).c_str());
        return;
    }
    // An update replaces the ticket in whatever state the carhop is. During TicketWait it serves
    // as the awaited answer, since that state just looks for a ticket being held.
    HoldTicket(std::move(ticket));
    ++m_ticketSequence;
}

void CCarhopAssistModule::HoldTicket(std::unique_ptr<CVOLM4_Ticket> ticket)
{
    // The store's copy names the subticket it last saw claimed, or none: what is paid stays the carhop's choice.
    if (IsPayingSelection()) {
        // While the carhop is still choosing, the store's value is left alone;
        // EnterWaitForReadyForSwipe writes the real choice over it before anything is paid.
        ticket->SetSelectedSubticketID(m_subticketSelection);
    }
    m_ticket = std::move(ticket);
}

// ---- screens ---------------------------------------------------------------------------------------

void CCarhopAssistModule::PostUI(const char* verb, const char* resource, const char* from)
{
    auto packet = MakePacket(verb, resource);
    packet->SetTo(kUIRoute);
    packet->SetFrom(from);
    PostToUI(std::move(packet));
}

void CCarhopAssistModule::PostUIText(const char* resource, const std::string& text, const char* route)
{
    auto packet = MakePacket("POST", resource);
    packet->SetTo(route);
    packet->SetFrom("");
    packet->SetPayload(Slot::First, std::make_unique<std::string>(text));
    PostToUI(std::move(packet));
}

void CCarhopAssistModule::PostSelectionData(const char* resource, bool withTicket, bool withSelection)
{
    auto packet = MakePacket("POST", resource);
    packet->SetTo(kUIRoute);
    packet->SetFrom("");
    packet->SetPayload(CarhopSelectionSlots::kCarhopName, std::make_unique<std::string>(m_carhopName));
    // Slots that the receiving screen does not need are left empty: the ticket screen gets the
    // name, the subticket screen also the ticket number, and the payment screen all three.
    if (withTicket) {
        packet->SetPayload(CarhopSelectionSlots::kTicketNumber,
                           std::make_unique<std::string>(m_ticket ? m_ticket->GetId() : ""));
    }
    if (withSelection) {
        packet->SetPayload(CarhopSelectionSlots::kSubticket, std::make_unique<std::string>(m_subticketSelection));
    }
    PostToUI(std::move(packet));
}

void CCarhopAssistModule::ShowLayout(const char* layout)
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Showing layout \"%s\"", layout);
    auto packet = MakePacket("PUT", "/ui/layout");
    packet->SetTo(kUIRoute);
    packet->SetFrom(kModuleSource);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(layout));
    PostToUI(std::move(packet));
}

void CCarhopAssistModule::ShowPaymentScreen()
{
    // The pop-up goes first and the data comes before the layout, so the payment screen appears
    // uncovered and filled.
    HideBusy();
    PostSelectionData("/payment/selectiondata", true, true);
    ShowLayout(kPaymentLayout);
}

void CCarhopAssistModule::ShowError(std::string& error, const char* kind, const char* resource, const char* route)
{
    // Callers may call this unconditionally when entering a screen: without an error nothing is
    // posted. The text is taken by reference and emptied at the end, so the next entry does not
    // show it again.
    if (error.empty()) {
        return;
    }
    LOG_TRACE(kCarhopAssistModuleCategory, "Showing %s error \"%s\"", kind, error.c_str());
    PostUIText(resource, error, route);
    error.clear();
}

void CCarhopAssistModule::ShowBusy()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Showing carhop busy");
    PostUI("SHOW", "/popup/carhopassist/busy", kAssistSource);
}

void CCarhopAssistModule::HideBusy()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Hiding carhop busy");
    PostUI("HIDE", "/popup/carhopassist/busy", kAssistSource);
}

void CCarhopAssistModule::ShowDisconnected()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Showing disconnected popup");
    PostUI("SHOW", "/popup/carhopassist/disconnected", kAssistSource);
}

void CCarhopAssistModule::HideDisconnected()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Hiding disconnected popup");
    PostUI("HIDE", "/popup/carhopassist/disconnected", kAssistSource);
}

void CCarhopAssistModule::EnablePaymentNavigation()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Enabling main payment navigation");
    PostUI("ENABLE", "/payment/navigation");
    // Records what the screen was last told; FollowPaymentNavigation relies on it, so the packet
    // and the flag must change together.
    m_paymentNavigationEnabled = true;
}

void CCarhopAssistModule::DisablePaymentNavigation()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Disabling main payment navigation");
    PostUI("DISABLE", "/payment/navigation");
    m_paymentNavigationEnabled = false;
}

// ---- customers -------------------------------------------------------------------------------------

void CCarhopAssistModule::RequestCustomerCache()
{
    LOG_INFO(kCarhopAssistModuleCategory, "Recovering customer cache.");
    PostToChannel(MakePacket("GET", "/carhop/CustomerCache", "RQST"));
}

void CCarhopAssistModule::OnCustomerCache(CAppBusPacket& packet)
{
    // The old customer goes before the answer is read. If the answer names nobody, none is held
    // afterwards and no greeting is posted.
    DropCustomer();
    std::unique_ptr<CCustomerServiceMessage> message = TakeStoreRecord<SlotKind::Customer>(packet);
    m_customer = message ? message->TakeCustomerInfo() : nullptr;
    if (m_customer) {
        PostCustomerCheckin();
    }
}

void CCarhopAssistModule::OnCustomerCheckin(CAppBusPacket& packet)
{
    CCustomerServiceMessage* message = StoreRecord<SlotKind::Customer>(packet);
    // The information is checked before it replaces m_customer, so an empty check-in leaves the
    // present customer in place.
    std::unique_ptr<CCustomerInfo> customer = message ? message->TakeCustomerInfo() : nullptr;
    if (!customer) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Customer check-in without customer information ignored");
        return;
    }
    m_customer = std::move(customer);
    LOG_INFO(kCarhopAssistModuleCategory, "Customer %s checked in", EscapeForLog(m_customer->GetID()).c_str());
    // The picture is fetched in the background and handled at a later drain of the retriever's
    // queue, so the greeting below is posted before it.
    if (!m_customer->GetProfilePictureUrl().empty()) {
        RequestProfileImage(m_customer->GetID(), m_customer->GetProfilePictureUrl());
    }
    PostCustomerCheckin();
}

void CCarhopAssistModule::OnCustomerCheckout(CAppBusPacket& packet)
{
    const CCustomerServiceMessage* message = StoreRecord<SlotKind::Customer>(packet);
    // Points into the message, which the packet still owns. It is therefore valid after
    // DropCustomer, and the reason can be read from the message below.
    const CCustomerInfo* leaving = message ? message->GetCustomerInfo() : nullptr;
    if (!m_customer || !leaving) {
        return;
    }
    LOG_INFO(kCarhopAssistModuleCategory, "Customer %s checked out", EscapeForLog(leaving->GetID()).c_str());
    // A check-out of somebody other than the customer held is logged but changes nothing on the
    // screen.
    if (leaving->GetID() == m_customer->GetID()) {
        DropCustomer();
        PostCustomerCheckout(message->GetCustomerCheckoutReason());
    }
}

void CCarhopAssistModule::OnCustomerWorkItem(CAppBusPacket& packet)
{
    // The request itself is turned into the answer: it is taken out of the packet, filled in,
    // given swapped addresses and the type RESP, and sent back. A request that fails a check gets
    // a log line and no answer.
    std::unique_ptr<CCustomerServiceMessage> message = TakeStoreRecord<SlotKind::Customer>(packet);
    if (!message) {
        LOG_ERROR(kCarhopAssistModuleCategory, "Invalid customer packet bus: %s %s %s", "", "", "");
        return;
    }
    const std::string bus = EscapeForLog(message->GetBus());
    const std::string type = EscapeForLog(message->GetType());
    const std::string what = EscapeForLog(message->GetFor());
    if (message->GetBus() != "WORK") {
        LOG_ERROR(kCarhopAssistModuleCategory, "Invalid customer packet bus: %s %s %s", bus.c_str(), type.c_str(),
                  what.c_str());
        return;
    }
    if (message->GetType() != "RQST") {
        LOG_ERROR(kCarhopAssistModuleCategory, "Invalid customer packet work type: %s %s %s", bus.c_str(), type.c_str(),
                  what.c_str());
        return;
    }
    // These texts are matched exactly, and the two proposals are spelt differently: one with an
    // underscore, the other with a space.
    if (message->GetFor() == "PING") {
        message->SetSuccess(true);
    } else if (message->GetFor() == "PROPOSE_PAYMENT") {
        AnswerProposal(*message, false, m_paymentDriver, m_ticket.get(), __FILE__);
    } else if (message->GetFor() == "PROPOSE TIP") {
        AnswerProposal(*message, true, m_paymentDriver, m_ticket.get(), __FILE__);
    } else {
        LOG_ERROR(kCarhopAssistModuleCategory, "Invalid customer packet work request: %s %s %s", bus.c_str(),
                  type.c_str(), what.c_str());
        return;
    }
    message->SwapToFrom();
    message->SetType("RESP");
    SendCustomerMessage(std::move(message));
}

void CCarhopAssistModule::OnMobileCode(const CAppBusPacket& packet)
{
    const int32_t* code = StoreRecord<SlotKind::MobileCode>(packet);
    // -1 stands for no code, and a packet without the record is treated the same way.
    const int32_t received = code ? *code : -1;
    const bool dynamic = StoreFlag<SlotKind::MobileCodeDynamic>(packet);
    // Code and flag are compared as a pair, so a change of the flag alone is still passed on,
    // while a repeat is dropped without a packet to the screen.
    if (received == m_mobileCode && dynamic == m_mobileCodeDynamic) {
        return;
    }
    LOG_INFO(kCarhopAssistModuleCategory, "Received new mobile code: %d", received);
    m_mobileCode = received;
    m_mobileCodeDynamic = dynamic;
    auto packetToUI = MakePacket("POST", "/mobilecode");
    packetToUI->SetTo(kUIRoute);
    packetToUI->SetFrom(kAssistSource);
    packetToUI->SetPayload(Slot::First, std::make_unique<int32_t>(m_mobileCode));
    packetToUI->SetPayload(Slot::Second, std::make_unique<bool>(m_mobileCodeDynamic));
    PostToUI(std::move(packetToUI));
    const int32_t stallNumber = g_pConfiguration ? g_pConfiguration->GetInt("Setup", "StallNumber") : 0;
    // The driver gets the stall number in place of a missing code: with stall 12 and code -1 it is
    // given 12. The screen, in contrast, is sent the -1.
    m_paymentDriver.SetMobileCode(m_mobileCode == -1 ? stallNumber : m_mobileCode);
}

void CCarhopAssistModule::PostCustomerCheckin()
{
    LOG_TRACE(kCarhopAssistModuleCategory, "Customer checkin event");
    auto packet = MakePacket("CUSTOMER", "/hello");
    packet->SetTo(kUIRoute);
    packet->SetFrom(kAssistSource);
    if (m_customer) {
        // The screen gets a clone, because the module still needs the customer to match check-outs
        // and pictures.
        packet->SetPayload(Slot::First, m_customer->Clone());
    }
    PostToUI(std::move(packet));
}

void CCarhopAssistModule::PostCustomerCheckout(int32_t reason)
{
    const char* resource = "/none";
    // Reason 0 becomes "/goodbye" and 2 "/complete"; 1, 3 and unknown ones keep "/none". A packet
    // is posted in each case, so the screen always learns that the customer has gone.
    switch (reason) {
    case 0:
        LOG_TRACE(kCarhopAssistModuleCategory, "Customer checkout event");
        resource = "/goodbye";
        break;
    case 1:
        LOG_TRACE(kCarhopAssistModuleCategory, "Customer force checkout event (idle timeout)");
        break;
    case 2:
        LOG_TRACE(kCarhopAssistModuleCategory, "Customer force checkout event (visit complete timeout)");
        resource = "/complete";
        break;
    case 3:
        LOG_TRACE(kCarhopAssistModuleCategory, "Customer force checkout event (ticket changed)");
        break;
    default:
        // The store defines no other reason; the customer has left all the same.
        LOG_WARNING(kCarhopAssistModuleCategory, "Customer checkout with unknown reason %d", reason);
        break;
    }
    PostUI("CUSTOMER", resource, kAssistSource);
}

void CCarhopAssistModule::RequestProfileImage(const std::string& id, const std::string& url)
{
    LOG_INFO(kCarhopAssistModuleCategory, "Requesting profile image for customer %s.", EscapeForLog(id).c_str());
    auto packet = MakePacket("GET", "/customer/profileImage", "RQST");
    packet->SetTo("ImageRetriever");
    packet->SetFrom("Module");
    // The customer's ID travels with the address and comes back in the answer, where it tells
    // DrainImageRetriever and OnProfileImage whose picture it is.
    packet->SetPayload(Slot::First, std::make_unique<std::string>(id));
    packet->SetPayload(Slot::Second, std::make_unique<std::string>(url));
    PostPacket(m_toImageRetriever.get(), std::move(packet), kCarhopAssistModuleCategory);
    m_imageRetriever.Wake();
}

void CCarhopAssistModule::OnProfileImage(CAppBusPacket& packet)
{
    const std::string id = PayloadText(packet, Slot::First);
    const std::string shown = EscapeForLog(id);
    if (!packet.GetSuccess()) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Failed to retrieve profile image for customer %s.  %s", shown.c_str(),
                    EscapeForLog(packet.GetStatusDescription()).c_str());
        return;
    }
    // The customer may have left or been replaced during the download, and the picture must not
    // appear beside somebody else's name.
    if (!m_customer || m_customer->GetID() != id) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Received profile image late for customer %s. Ignoring.",
                    shown.c_str());
        return;
    }
    // The picture's buffer is moved out of the answer and into the packet for the screen, so it is
    // not copied on the way.
    std::unique_ptr<CByteBuffer> picture = packet.TakePayload<CByteBuffer>(Slot::Second);
    if (!picture) {
        LOG_WARNING(kCarhopAssistModuleCategory, "Received null profile image for customer %s.", shown.c_str());
        return;
    }
    LOG_INFO(kCarhopAssistModuleCategory, "Successfully received profile image for customer %s.", shown.c_str());
    auto answer = MakePacket("CUSTOMER", "/profileImage");
    answer->SetTo(kUIRoute);
    answer->SetFrom(kAssistSource);
    answer->SetPayload(Slot::First, std::move(picture));
    PostToUI(std::move(answer));
}
