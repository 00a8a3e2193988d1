#include "stall/ui/stall_common/MediaController.h"

#include "stall/ui/items/LKVideoItem.h"
#include "utilities/video_playback/VideoDecodeSession.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace StallCommon {

namespace {

constexpr const char* kVideoPath = "media.BackgroundVideo";

}  // namespace

CMediaController::~CMediaController() { StopVideo(); }

void CMediaController::SetVideoSession(CVideoDecodeSession* session)
{
    if (session != m_ownVideo) {
        StopVideo();
    }
    m_ownVideo = session;
}

bool CMediaController::IsVideoEntry(const std::string& type, const std::string& fileName)
{
    if (strcasecmp(type.c_str(), "VIDEO") != 0) {
        return false;
    }
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t found = lower.find(".mp4");
    return found != std::string::npos && found > 0;
}

bool CMediaController::HasVideoEntry() const { return IsVideoEntry(m_entry.GetType(), m_entry.GetRelativeFileName()); }

void CMediaController::OnShow()
{
    if (!HasVideoEntry()) {
        return;
    }
    if (m_ownVideo) {
        m_ownVideo->Resume();
    } else if (auto* video = dynamic_cast<CLKVideoItem*>(FindItem(kVideoPath))) {
        video->Play();
    }
}

void CMediaController::OnHide()
{
    if (!HasVideoEntry()) {
        return;
    }
    if (m_ownVideo) {
        m_ownVideo->Pause();
    } else if (auto* video = dynamic_cast<CLKVideoItem*>(FindItem(kVideoPath))) {
        video->Pause();
    }
}

void CMediaController::OnDetached()
{
    StopVideo();
    m_entry = CPlaylistMediaItem();
}

void CMediaController::StopVideo()
{
    if (!m_ownVideo) {
        return;
    }
    if (g_pVideoDecoderManager) {
        g_pVideoDecoderManager->StopDecode(m_ownVideo);
    } else {
        delete m_ownVideo;
    }
    m_ownVideo = nullptr;
}

}  // namespace StallCommon
