#pragma once

#include "stall/modules/retail/Drivers/BaseRetailDriver.h"
#include "stall/modules/retail/Drivers/CampaignReader.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "utilities/TimeUtil.h"
#include "utilities/Timer.h"
#include "utilities/app_bus/AppBusNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CVOLM4_Ticket;
class CFolderSnapshot;

enum class MarketingPathState : int32_t {
    NotRequested = 0,
    Requested = 1,
};

enum class MarketingLoadState : int32_t {
    Idle = 0,
    WaitForMktgPath = 1,
    WaitForUIUpdate = 2,
};

// The campaign and the product catalogue behind the retail screens: asks the marketing manager where they
// live, loads and checks them (the evergreen campaign beside the program when that fails), publishes the
// current daypart's experience definition to the UI and republishes on every daypart change and new campaign.
class CRetailMktgDriver : public CBaseRetailDriver {
public:
    using TimeOfDaySource = CTimeOfDay (*)();

    // Seconds the driver waits for the manager's paths and for the UI's "/marketing/updated".
    static constexpr int64_t kPathWaitSeconds = 30;
    static constexpr int64_t kUIUpdateWaitSeconds = 30;

    // The timer clock and the local time of day are replaceable for tests.
    explicit CRetailMktgDriver(CTimer::Clock clock = &MonotonicSeconds, TimeOfDaySource now = &CTimeOfDay::Now);
    ~CRetailMktgDriver() override;

    void OnSetActive() override;
    void OnInitialize() override;
    void OnShutdown() override {}
    void TickBoot() override;
    void TickRun() override;

    // Every UI packet routed to "RetailMktgDriver"; the driver owns it.
    void HandleUIPacket(std::unique_ptr<CAppBusPacket> packet);
    // True when the driver took the packet (it is then moved out of `packet`).
    bool HandleMarketingPacket(std::unique_ptr<CAppBusPacket>& packet);
    // Fills the ticket's entries from the product catalogue; nothing for null.
    void CompleteTicket(CVOLM4_Ticket* ticket) { FillItemDescriptions(ticket); }
    void FillItemDescriptions(CVOLM4_Ticket* ticket) const;

    MarketingPathState GetPathState() const { return m_pathState; }
    uint64_t ProgressMark() const override
    {
        return (CBaseDriver::ProgressMark() << 8) | (static_cast<uint64_t>(m_pathState) << 1) |
               (m_pathsReceived ? 1u : 0u);
    }
    MarketingLoadState GetLoadState() const { return m_loadState; }
    void SetLoadState(MarketingLoadState state) { m_loadState = state; }
    std::string GetCampaignPath() const { return m_campaignPath; }
    std::string GetMenuPath() const { return m_menuPath; }
    std::string GetMediaPath() const { return m_mediaPath; }
    void SetMediaPath(const std::string& path) { m_mediaPath = path; }
    void SetMenuPath(const std::string& path) { m_menuPath = path; }
    // Grows with every publication of the experience definition; other drivers compare it to notice one.
    int32_t GetPublishCount() const { return m_publishCount; }
    // The screen runs the drive-thru experience, whose customer pays at the window: a drive-thru stall, or the
    // experience of the definition last published.
    bool IsDriveThruExperience() const { return m_reader.IsDriveThru() || m_publishedExperience == "DriveThru"; }
    int32_t GetRuleDelaySeconds() const;
    // The media path and the name joined, the name kept inside the media folder; empty when it would leave it.
    std::string GetMediaFilePath(const std::string& name) const;
    bool MediaFileExists(const std::string& name) const;
    // The same, for one of many names looked at together: the snapshot lists each folder once.
    bool MediaFileExists(const std::string& name, CFolderSnapshot& snapshot) const;
    // Splits a copy text into literal pieces and "@(name)" variables; false when a variable is broken.
    static bool TokenizeCopy(const std::string& text, std::vector<CCopyToken>& tokens);

    // Campaign queries.
    static bool ParseDaypartName(const std::string& text, CampaignDaypartCode& code);
    static bool ParseControlType(const std::string& text, CampaignControlType& type);
    static bool ParsePhaseName(const std::string& text, CampaignPhaseName& phase);
    CCampaignDaypart GetDaypart(const std::string& name) const;
    CCampaignDaypart GetDaypartAtTime(const CTimeOfDay& time) const;
    virtual std::string GetCurrentDaypartName() const;
    CTimeOfDay GetNextDaypartStart(const CTimeOfDay& time) const;
    void BuildExperienceDefinition(const std::string& daypartName, CExperienceDefinition& out);
    void GetSuggestiveSellRules(const std::string& daypartName,
                                std::map<std::string, CExperiencePlaylistItemSet>& out) const;
    void GetDefaultSuggestiveSellRule(const std::string& daypartName, CExperiencePlaylistItemSet& set) const;
    CampaignCopyTable& GetThemeCopy(const std::string& themeId);
    bool HasMedia(const std::string& id) const;
    bool HasPlaylist(const std::string& id) const;
    bool HasTheme(const std::string& id) const;
    bool HasAction(const std::string& id) const;
    bool HasPrice(const std::string& plu) const;
    bool HasSuggestiveSellCopy(const std::string& id) const;
    bool AllThemesHaveCopy(const std::string& id) const;
    bool HasCopy(const std::string& id) const;

    // Campaign validation.
    bool ValidateCampaign() const;
    bool ValidatePlaylistItem(const CExperiencePlaylistItem& asset) const;

    // The folder of the evergreen campaign; beside the program unless a test sets another.
    void SetEvergreenFolder(const std::string& folder) { m_evergreenFolder = folder; }

    // The tables the loaders fill and the queries read.
    CampaignTables& GetTables() { return m_reader.Tables(); }
    const CampaignTables& GetTables() const { return m_reader.Tables(); }

protected:
    int32_t m_publishCount = 0;
    std::string m_publishedExperience;

private:
    void ReadConfig();
    void RequestMarketingPaths();
    void OnMarketingPaths(CAppBusPacket& packet);
    // Between a path request and the load of its answer, at boot or in Run.
    bool IsWaitingForPaths() const;
    void SendPathError();
    void SendToMarketingManager(std::unique_ptr<CAppBusPacket> packet);
    void ClearCampaign();
    void RunLoadSequence();
    void CompleteBoot();
    void ArmDaypartTimer();
    bool IsDaypartChangeDue() const;
    // True once the local time of day is no longer between the arming and the next daypart start.
    bool HasLocalTimeLeftArmedSpan() const;
    bool CanChangeMarketing() const;
    void PublishMarketingData();
    void TickIdleState();
    void TickWaitForMktgPath();
    void TickWaitForUIUpdate();
    std::string EvergreenFolder() const;

    // Queries.
    bool ResolveMediaItem(CampaignDaypartCode code, const std::string& mediaId, CMediaItem& out) const;
    void ResolveAssetMedia(CampaignDaypartCode code, const CExperiencePlaylistItem& asset,
                           CExperienceDefinition& out) const;
    void FillPhaseDefinitions(const CCampaignDaypart& daypart, CExperienceDefinition& out) const;
    void FillTheme(const std::string& themeId, CExperienceDefinition& out) const;
    void BuildCopyItems(const CCampaignDaypart& daypart, std::map<std::string, CCopyItem>& items);
    void AddPriceCopyItems(std::map<std::string, CCopyItem>& items) const;
    void FillActionDefinitions(CampaignDaypartCode code, CExperienceDefinition& out) const;
    void ResolveSuggestiveSellMedia(CampaignDaypartCode code, CExperienceDefinition& out) const;

    // Validation.
    bool ValidateDayparts() const;
    // The daypart holds a screen for every phase the campaign's experience shows.
    bool ValidateDaypartPhases(const CCampaignDaypart& daypart) const;
    bool ValidateMedia() const;
    bool ValidateCopy() const;
    bool ValidateThemes() const;
    bool ValidatePlaylists() const;
    bool ValidateActions() const;
    bool ValidateSuggestiveSell() const;

    TimeOfDaySource m_now;
    MarketingPathState m_pathState = MarketingPathState::NotRequested;
    MarketingLoadState m_loadState = MarketingLoadState::Idle;
    bool m_newMarketingProposed = false;
    std::string m_mediaPath;
    std::string m_campaignPath;
    bool m_pathsReceived = false;
    bool m_uiMarketingUpdated = false;
    bool m_initialPublishDone = false;
    CTimeOfDay m_nextDaypartStart;
    // The local time of day of the last arming and the daypart it was in.
    CTimeOfDay m_armedAt;
    std::string m_armedDaypartName;
    CTimer m_daypartTimer;
    bool m_daypartChangePending = false;
    std::string m_menuPath;
    // Holds the campaign tables.
    CCampaignReader m_reader;
    // Bounds the waits for the manager's paths and for the UI's update.
    CTimer m_waitTimer;
    std::string m_evergreenFolder;
};
