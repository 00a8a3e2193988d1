#pragma once

#include "lumenkraft/core/LKRect.h"
#include "stall/modules/retail/Drivers/CampaignLoadingDataStructures.h"

#include <string>
#include <vector>

class CExperienceAsset;

// A building block of an experience screen; it builds its own items from the UI package and owns them.
class CBaseExperienceControl {
public:
    CBaseExperienceControl();
    virtual ~CBaseExperienceControl();
    CBaseExperienceControl(const CBaseExperienceControl&) = delete;
    CBaseExperienceControl& operator=(const CBaseExperienceControl&) = delete;

    virtual void PlayAnimation(const std::string& name);
    virtual bool IsAnimationFinished(const std::string& name);
    // Creates the control's items.
    virtual void Build() = 0;
    // Once a second while no modal is up.
    virtual void OnTimerElapsed() = 0;
    // Attaches the control's items under "MainId.base"; Hide detaches them.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Refresh() {}
    virtual void OnOverlayShown() {}
    virtual void OnOverlayHidden() {}
    virtual void OnEvent(const std::string& eventName, void* data);
    virtual void SetOverlayActive(bool active);
    // An action button over an asset of this control was touched.
    virtual void OnActionPressed(const std::string& actionId, const CExperienceAsset& asset, const LKRect& itemFrame);

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    void SetTypeName(const std::string& typeName) { m_typeName = typeName; }
    const std::string& GetTypeName() const { return m_typeName; }
    void SetFrame(const LKRect& frame) { m_frame = frame; }
    const LKRect& GetFrame() const { return m_frame; }
    // Keeps a copy of the playlist's entries.
    void SetPlaylist(const std::string& playlistName, const std::vector<CExperiencePlaylistItem>& items);
    bool HasPlaylist() const { return m_hasPlaylist; }
    const std::string& GetPlaylistName() const { return m_playlistName; }
    const std::vector<CExperiencePlaylistItem>& GetPlaylistItems() const { return m_playlistItems; }

private:
    std::string m_name;
    std::string m_typeName;
    LKRect m_frame;
    bool m_hasPlaylist = false;
    std::string m_playlistName;
    std::vector<CExperiencePlaylistItem> m_playlistItems;
};
