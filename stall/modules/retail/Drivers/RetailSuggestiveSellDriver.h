#pragma once

#include "stall/modules/retail/Drivers/BaseRetailDriver.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "utilities/Timer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CVOLM4_Ticket;

enum class SuggestiveSellState : int32_t {
    NoTicket = 0,
    WaitForRule = 1,
    WaitForRuleTimeout = 2,
};

// Offers an item that goes with the order: the daypart's default suggestion for each new ticket, and the rule
// of the ticket's first item, never more often than the campaign's rule delay allows.
class CRetailSuggestiveSellDriver : public CBaseRetailDriver {
public:
    // The clock of the rule delay is replaceable for tests.
    explicit CRetailSuggestiveSellDriver(CTimer::Clock clock = &MonotonicSeconds);
    ~CRetailSuggestiveSellDriver() override;

    void OnSetActive() override;
    void OnInitialize() override;
    void OnShutdown() override;
    void TickBoot() override;
    void TickRun() override;

    SuggestiveSellState GetState() const { return m_state; }

private:
    void TickNoTicket();
    void TickWaitForRule();
    void TickWaitForRuleTimeout();

    bool HasMarketingChanged() const;
    void RefreshDaypart();
    void RefreshRules();
    bool HasTicketChanged() const;
    bool IsTicketActive() const;
    std::string FindSuggestionPLU() const;
    bool HasRuleForPLU(const std::string& plu) const;
    CExperiencePlaylistItemSet GetRuleForPLU(const std::string& plu) const;
    void ShowRule(const CExperiencePlaylistItemSet& set);
    void PostSuggestiveSell();
    void StartRuleDelayTimer();
    void FireDefaultRule();
    // Shows the rule of the ticket's first item when it has one and starts the delay; false when it has none.
    bool ShowFirstItemRule(const char* from);

    SuggestiveSellState m_state = SuggestiveSellState::NoTicket;
    CTimer m_ruleDelayTimer;
    std::map<std::string, CExperiencePlaylistItemSet> m_ruleMap;
    CExperiencePlaylistItemSet m_defaultRule;
    CExperiencePlaylistItemSet m_shownRule;
    CExperiencePlaylistItemSet m_pendingRule;
    bool m_hasPendingRule = false;
    std::unique_ptr<CVOLM4_Ticket> m_ticketCopy;
    int32_t m_ticketSequence = 0;
    std::string m_daypartName;
    int32_t m_seenPublishCount = 0;
};
