/*
 * Chooses the suggestion the UI shows for a ticket. A new ticket gets the daypart's default rule;
 * then the ticket's first line picks a rule by PLU, and showing it starts a delay during which a
 * further match is held as pending. HasTicketChanged only compares sequence numbers, so a handler
 * that sees a change must record it, through FireDefaultRule or directly, or it would meet the
 * same change on every tick. m_shownRule is both what is posted and what later matches are
 * compared with.
 */
#include "stall/modules/retail/Drivers/RetailSuggestiveSellDriver.h"

#include "data/volm4/VOLM4_Ticket.h"
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"
#include "stall/modules/retail/RetailModule.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRetailSuggestiveSellDriverCategory = "RETAIL SUGGESTIVE SELL";

}  // namespace

CRetailSuggestiveSellDriver::CRetailSuggestiveSellDriver(CTimer::Clock clock)
    : m_ruleDelayTimer(clock)
{}

CRetailSuggestiveSellDriver::~CRetailSuggestiveSellDriver() = default;

void CRetailSuggestiveSellDriver::OnInitialize()
{
    m_state = SuggestiveSellState::NoTicket;
    m_ticketCopy.reset();
    m_ticketSequence = 0;
    m_seenPublishCount = 0;
    m_hasPendingRule = false;
}

void CRetailSuggestiveSellDriver::OnSetActive()
{
    // The next tick treats the present ticket as changed.
    m_ticketSequence = 0;
}

void CRetailSuggestiveSellDriver::OnShutdown() { m_ticketCopy.reset(); }

void CRetailSuggestiveSellDriver::TickBoot()
{
    m_ruleMap.clear();
    m_hasPendingRule = false;
    m_ticketCopy.reset();
    m_ticketSequence = 0;
    // With 0 here, the first NoTicket tick loads the rules as soon as the marketing driver's
    // publish count is anything else.
    m_seenPublishCount = 0;
    SetMode(ComponentMode::Run);
    m_state = SuggestiveSellState::NoTicket;
}

void CRetailSuggestiveSellDriver::TickRun()
{
    switch (m_state) {
    case SuggestiveSellState::NoTicket:
        TickNoTicket();
        break;
    case SuggestiveSellState::WaitForRule:
        TickWaitForRule();
        break;
    case SuggestiveSellState::WaitForRuleTimeout:
        TickWaitForRuleTimeout();
        break;
    }
    if (IsShutdownRequested()) {
        LOG_DEBUG(kRetailSuggestiveSellDriverCategory, "(RUN) Shutdown proposed.");
        m_state = SuggestiveSellState::NoTicket;
        SetMode(ComponentMode::Shutdown);
        ClearShutdownRequest();
    }
}

void CRetailSuggestiveSellDriver::TickNoTicket()
{
    // Marketing data is refreshed only in this state, so the rules do not change under a ticket in
    // the other two. It comes before the ticket check so that a new ticket gets the latest rules.
    if (HasMarketingChanged()) {
        // The daypart must be refreshed first, because RefreshRules asks for the rules by
        // m_daypartName.
        RefreshDaypart();
        RefreshRules();
    }
    if (!HasTicketChanged()) {
        return;
    }
    const CVOLM4_Ticket* ticket = GetModule()->GetCurrentTicket();
    // A ticket already totaled with its food ready gets no default suggestion. Its sequence is
    // recorded here because FireDefaultRule, which otherwise does so, is skipped.
    if (ticket && ticket->GetState() == "TOTALED" && ticket->IsFoodReady()) {
        m_ticketSequence = GetModule()->GetTicketSequence();
    } else {
        FireDefaultRule();
    }
    if (!IsTicketActive()) {
        return;
    }
    // Without a match the last posted rule stands, and WaitForRule tries again at the next ticket
    // change.
    if (!ShowFirstItemRule("NoTicket")) {
        m_state = SuggestiveSellState::WaitForRule;
    }
}

void CRetailSuggestiveSellDriver::TickWaitForRule()
{
    if (!HasTicketChanged()) {
        return;
    }
    // Must run before the test below: IsTicketActive reads the copy that this call refreshes.
    FireDefaultRule();
    if (!IsTicketActive()) {
        // Without a copy, the next ticket counts as new even if it is the same one. A ticket
        // totaled here and recalled at its next change gets the default rule again.
        m_ticketCopy.reset();
        m_state = SuggestiveSellState::NoTicket;
        return;
    }
    ShowFirstItemRule("WaitForRule");
}

void CRetailSuggestiveSellDriver::TickWaitForRuleTimeout()
{
    // A tick with a ticket change returns before the timer is read, so a delay that has run out
    // takes effect on the next tick without a change.
    if (HasTicketChanged()) {
        FireDefaultRule();
        if (!IsTicketActive()) {
            m_ticketCopy.reset();
            m_state = SuggestiveSellState::NoTicket;
            return;
        }
        const std::string plu = FindSuggestionPLU();
        // Say the rule for PLU 100 is shown and the first line becomes 200: that rule is held, not
        // posted. If the line becomes 300 before the delay ends, its rule replaces the held one,
        // so only the latest match waits.
        if (!plu.empty() && plu != m_shownRule.PLU && HasRuleForPLU(plu)) {
            m_pendingRule = GetRuleForPLU(plu);
            m_hasPendingRule = true;
            LOG_INFO(kRetailSuggestiveSellDriverCategory,
                     "WaitForRuleTimeout: Set Pending Suggestive Sell (%s) for PLU: %s.", m_pendingRule.RuleID.c_str(),
                     plu.c_str());
        }
        return;
    }
    if (!m_ruleDelayTimer.IsExpired()) {
        return;
    }
    // A held rule is posted now and gets a full delay of its own, with the state unchanged. With
    // none held, WaitForRule posts the next match at once.
    if (m_hasPendingRule) {
        m_shownRule = m_pendingRule;
        m_pendingRule = CExperiencePlaylistItemSet();
        m_hasPendingRule = false;
        PostSuggestiveSell();
        LOG_INFO(kRetailSuggestiveSellDriverCategory,
                 "WaitForRuleTimeout: Showing Pending Suggestive Sell (%s) for PLU: %s. WaitForRuleTimeout",
                 m_shownRule.RuleID.c_str(), m_shownRule.PLU.c_str());
        StartRuleDelayTimer();
    } else {
        m_state = SuggestiveSellState::WaitForRule;
    }
}

// When there is no line or no rule for it, returns false with the state and timer untouched, so
// the caller decides what follows. The from text only marks the caller in the log.
bool CRetailSuggestiveSellDriver::ShowFirstItemRule(const char* from)
{
    const std::string plu = FindSuggestionPLU();
    if (plu.empty() || !HasRuleForPLU(plu)) {
        return false;
    }
    ShowRule(GetRuleForPLU(plu));
    LOG_INFO(kRetailSuggestiveSellDriverCategory, "%s: Showing Suggestive Sell (%s) for PLU: %s. WaitForRuleTimeout",
             from, m_shownRule.RuleID.c_str(), plu.c_str());
    StartRuleDelayTimer();
    m_state = SuggestiveSellState::WaitForRuleTimeout;
    return true;
}

bool CRetailSuggestiveSellDriver::HasMarketingChanged() const
{
    return GetModule()->GetMktgDriver().GetPublishCount() != m_seenPublishCount;
}

void CRetailSuggestiveSellDriver::RefreshDaypart()
{
    CRetailMktgDriver& marketing = GetModule()->GetMktgDriver();
    m_daypartName = marketing.GetCurrentDaypartName();
    m_seenPublishCount = marketing.GetPublishCount();
}

void CRetailSuggestiveSellDriver::RefreshRules()
{
    CRetailMktgDriver& marketing = GetModule()->GetMktgDriver();
    marketing.GetSuggestiveSellRules(m_daypartName, m_ruleMap);
    marketing.GetDefaultSuggestiveSellRule(m_daypartName, m_defaultRule);
}

bool CRetailSuggestiveSellDriver::HasTicketChanged() const
{
    return GetModule()->GetTicketSequence() != m_ticketSequence;
}

bool CRetailSuggestiveSellDriver::IsTicketActive() const
{
    return m_ticketCopy && (m_ticketCopy->GetState() == "ACTIVE" || m_ticketCopy->GetState() == "RECALLED");
}

std::string CRetailSuggestiveSellDriver::FindSuggestionPLU() const
{
    // Every line the module keeps is an entry line.
    for (const std::vector<CRetailTicketLine>& subticket : GetModule()->GetTicketLines()) {
        // Empty subtickets are passed over. If the first has no lines and the second holds 12 and
        // 7, the result is 12; with no lines at all it is an empty string, which callers take as
        // no suggestion.
        if (!subticket.empty()) {
            return subticket.front().id;
        }
    }
    return {};
}

bool CRetailSuggestiveSellDriver::HasRuleForPLU(const std::string& plu) const { return m_ruleMap.count(plu) != 0; }

// Callers ask HasRuleForPLU first, so the error branch marks a broken call order. It returns an
// empty set rather than reading past the map's end.
CExperiencePlaylistItemSet CRetailSuggestiveSellDriver::GetRuleForPLU(const std::string& plu) const
{
    auto found = m_ruleMap.find(plu);
    if (found == m_ruleMap.end()) {
        LOG_ERROR(kRetailSuggestiveSellDriverCategory, "Attempted to retrieve non-existent rule for PLU %s",
                  plu.c_str());
        return {};
    }
    return found->second;
}

void CRetailSuggestiveSellDriver::ShowRule(const CExperiencePlaylistItemSet& set)
{
    m_shownRule = set;
    PostSuggestiveSell();
}

void CRetailSuggestiveSellDriver::PostSuggestiveSell()
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", "/suggestive/sell");
    packet->SetSource("Suggestive Sell Driver");
    packet->PushDestination("Retail");
    packet->PushDestination("UI Mgr");
    // The packet gets its own copy, since m_shownRule is still needed for the PLU comparison in
    // TickWaitForRuleTimeout. Callers must set m_shownRule before they post.
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<CExperiencePlaylistItemSet>(m_shownRule));
    SendUIPacket(std::move(packet));
}

void CRetailSuggestiveSellDriver::StartRuleDelayTimer()
{
    // The delay is read at each start, so a changed setting applies from the next rule shown and
    // not to a delay already running.
    m_ruleDelayTimer.SetTimeout(GetModule()->GetMktgDriver().GetRuleDelaySeconds());
    m_ruleDelayTimer.Restart();
}

void CRetailSuggestiveSellDriver::FireDefaultRule()
{
    CRetailModule* module = GetModule();
    const CVOLM4_Ticket* ticket = module->GetCurrentTicket();
    if (!ticket) {
        m_ticketCopy.reset();
    } else {
        // A ticket is new when there is no copy or the ID differs. Later changes of the same
        // ticket only refresh the copy and post nothing.
        if (!m_ticketCopy || m_ticketCopy->GetId() != ticket->GetId()) {
            ShowRule(m_defaultRule);
            LOG_INFO(kRetailSuggestiveSellDriverCategory,
                     "Default Rule Fired: Showing Default Suggestive Sell (%s) for New Ticket",
                     m_shownRule.RuleID.c_str());
        }
        m_ticketCopy = ticket->Clone();
    }
    // Recorded also when there is no ticket, so that its disappearance is handled once.
    m_ticketSequence = module->GetTicketSequence();
}
