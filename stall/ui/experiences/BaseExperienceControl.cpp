/*
 * Gives a control do-nothing defaults, so that a concrete control overrides only the hooks it
 * needs, and stores the playlist it is handed.
 */
#include "stall/ui/experiences/BaseExperienceControl.h"

CBaseExperienceControl::CBaseExperienceControl() = default;

CBaseExperienceControl::~CBaseExperienceControl() = default;

void CBaseExperienceControl::PlayAnimation(const std::string&) {}

// True at once, so a caller waiting on a control without animations is not held up.
bool CBaseExperienceControl::IsAnimationFinished(const std::string&) { return true; }

void CBaseExperienceControl::OnEvent(const std::string&, void*) {}

void CBaseExperienceControl::SetOverlayActive(bool) {}

void CBaseExperienceControl::OnActionPressed(const std::string&, const CExperienceAsset&, const LKRect&) {}

void CBaseExperienceControl::SetPlaylist(const std::string& playlistName,
                                         const std::vector<CExperiencePlaylistItem>& items)
{
    m_hasPlaylist = true;
    m_playlistName = playlistName;
    m_playlistItems = items;
}
