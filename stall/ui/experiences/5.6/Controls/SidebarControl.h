#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"

#include <string>

class CLKBaseItem;
struct CExperiencePlaylistItemSet;
struct LKEventArgument;

namespace Exp56 {

class CAssetController;

// The sidebar: its playlist rotates in the secondary area; a suggestion fills the primary area (with a bounce in)
// and, when it has one, the secondary area with its second picture.
class CSidebarControl : public CBaseExperienceControl {
public:
    CSidebarControl() = default;
    ~CSidebarControl() override;

    void PlayAnimation(const std::string& name) override;
    bool IsAnimationFinished(const std::string& name) override;
    void Build() override;
    void OnTimerElapsed() override;
    void Show() override;
    void Hide() override;
    void Refresh() override;
    void OnOverlayShown() override { Refresh(); }
    void OnOverlayHidden() override {}
    void OnEvent(const std::string& eventName, void* data) override;
    void SetOverlayActive(bool active) override;
    void OnActionPressed(const std::string& actionId, const CExperienceAsset& asset, const LKRect& itemFrame) override;

    CLKBaseItem* GetRootItem() const { return m_rootItem; }
    CLKBaseItem* GetSidebarItem() const { return m_sidebarItem; }
    CAssetController* GetPrimaryAsset() const { return m_primaryAsset; }
    CAssetController* GetSecondaryAsset() const { return m_secondaryAsset; }
    unsigned GetPlaylistIndex() const { return m_playlistIndex; }
    const std::string& GetRuleId() const { return m_ruleId; }

private:
    // The driver's suggestion as it is now: the driver replaces and deletes its record, so none is kept here.
    const CExperiencePlaylistItemSet* Suggestion() const;
    void UpdateSuggestion();
    void PlayPrimaryEntry();
    // The banner's words in the visit's language.
    std::string RecommendsText() const;
    void ShowEntry(CAssetController* slot, const CExperiencePlaylistItem& entry);
    void OnPrimaryExpired(CLKBaseItem*, const LKEventArgument&);
    void OnSecondaryExpired(CLKBaseItem*, const LKEventArgument&);

    CLKBaseItem* m_rootItem = nullptr;
    CLKBaseItem* m_sidebarItem = nullptr;
    unsigned m_playlistIndex = 0;
    std::string m_ruleId;
    // A show hides the recommendation, and the hide before it ended the suggestion's report: the next refresh
    // restores both.
    bool m_shownSinceRefresh = false;
    CAssetController* m_primaryAsset = nullptr;
    CAssetController* m_secondaryAsset = nullptr;
};

}  // namespace Exp56
