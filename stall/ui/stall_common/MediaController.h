#pragma once

#include "data/marketing/MarketingRecords.h"
#include "lumenkraft/core/LKItemController.h"

#include <string>

class CVideoDecodeSession;

namespace StallCommon {

// Keeps the video of one playlist entry in step with its item: shown plays, hidden pauses, detached lets go
// of the video and the entry. The video is a decode session of its own, or else the "Video" item at
// "media.BackgroundVideo".
class CMediaController : public Core::CLKItemController {
public:
    CMediaController() = default;
    // The item deletes its controller while still attached, without a detach: the session ends here too.
    ~CMediaController() override;
    CMediaController(const CMediaController&) = delete;
    CMediaController& operator=(const CMediaController&) = delete;

    void OnShow() override;
    void OnHide() override;
    void OnDetached() override;

    // A copy of every field of the entry; cleared again at every detach.
    void SetMediaEntry(const CPlaylistMediaItem& entry) { m_entry = entry; }
    const CPlaylistMediaItem& GetMediaEntry() const { return m_entry; }
    // Takes the session over; the controller stops it when detached or deleted, and frees it itself when
    // there is no video client to hand it back to.
    void SetVideoSession(CVideoDecodeSession* session);
    CVideoDecodeSession* GetVideoSession() const { return m_ownVideo; }

    // A "VIDEO" entry (any case) whose file name holds ".mp4" (any case) after its first character.
    static bool IsVideoEntry(const std::string& type, const std::string& fileName);
    void StopVideo();

private:
    bool HasVideoEntry() const;

    CPlaylistMediaItem m_entry;
    CVideoDecodeSession* m_ownVideo = nullptr;
};

}  // namespace StallCommon
