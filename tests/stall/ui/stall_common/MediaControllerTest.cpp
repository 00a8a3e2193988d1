// The media controller keeps the video of its entry in step with its item: what counts as a video, pause
// and resume with the item's visibility, and what a detach lets go of.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "stall/ui/stall_common/MediaController.h"
#include "stall/ui/items/LKVideoItem.h"
#include "utilities/Stream.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/video_playback/VideoDecodeSession.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using StallCommon::CMediaController;

TEST(MediaControllerTest, AVideoIsAVideoTypeWithAnMp4FileAfterItsFirstCharacter)
{
    struct Case {
        const char* type;
        const char* file;
        bool video;
    };
    for (const Case& c :
         { Case { "video", "Promo/Intro.MP4", true }, Case { "VIDEO", "clip.mp4", true },
           Case { "IMAGE", "Promo/Intro.MP4", false }, Case { "VIDEO", "clip.mov", false },
           Case { "VIDEO", ".mp4", false }, Case { "VIDEO", ".mp4/clip.avi", false }, Case { "", "", false } }) {
        EXPECT_EQ(CMediaController::IsVideoEntry(c.type, c.file), c.video) << c.type << " " << c.file;
    }
}

CPlaylistMediaItem Entry(const char* type, const char* file)
{
    CPlaylistMediaItem entry;
    entry.SetType(type);
    entry.SetRelativeFileName(file);
    entry.SetDuration(12);
    return entry;
}

// A Media item with "media.BackgroundVideo" on a live screen, and the video client without a decoder
// thread: sessions only keep their playing flag, which is what the controller moves.
class MediaControllerScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager.SetQueues(&m_requests, &m_responses);
        g_pVideoDecoderManager = &m_manager;
        m_screen = new Core::CLKItem;
        m_screen->Initialize();
        m_graph.AddRoot("screen", m_screen);

        m_media = new Core::CLKItem;
        m_media->Initialize();
        auto* holder = new Core::CLKItem;
        holder->Initialize();
        m_video = static_cast<StallCommon::CLKVideoItem*>(StallCommon::CLKVideoItem::Create());
        m_video->Initialize();
        holder->AddChild("BackgroundVideo", m_video);
        m_media->AddChild("media", holder);
        m_controller = new CMediaController;
        m_media->SetController(m_controller);
    }
    void TearDown() override
    {
        m_graph.RemoveRoot("screen");
        g_pVideoDecoderManager = nullptr;
        m_manager.DeleteSessions();
    }

    CVideoDecodeSession* NewSession()
    {
        auto* session =
            m_manager.StartDecode(std::make_unique<CMemoryStream>(nullptr, 0, 16), "clip.mp4", -1, -1, false, 0, 5);
        session->SetPlaying(true);
        return session;
    }

    CCircularBuffer<CVideoPacket> m_requests;
    CCircularBuffer<CVideoPacket> m_responses;
    CVideoDecoderManager m_manager;
    CLKItemGraph m_graph;
    Core::CLKItem* m_screen = nullptr;
    Core::CLKItem* m_media = nullptr;
    StallCommon::CLKVideoItem* m_video = nullptr;
    CMediaController* m_controller = nullptr;
};

TEST_F(MediaControllerScreenTest, HidingAndShowingPausesAndResumesTheBackgroundVideo)
{
    CVideoDecodeSession* session = NewSession();
    m_video->SetStream(session);
    m_controller->SetMediaEntry(Entry("VIDEO", "Promo/Intro.mp4"));
    m_screen->AddChild("media", m_media);
    EXPECT_EQ(m_controller->GetMediaEntry().GetDuration(), 12);

    m_media->SetVisible(false);
    EXPECT_FALSE(session->IsPlaying());
    m_media->SetVisible(true);
    EXPECT_TRUE(session->IsPlaying());
    // The same session plays on: nothing was started again.
    EXPECT_EQ(m_manager.GetSessionCount(), 1u);
}

TEST_F(MediaControllerScreenTest, AnImageEntryLeavesTheVideoAlone)
{
    CVideoDecodeSession* session = NewSession();
    m_video->SetStream(session);
    m_controller->SetMediaEntry(Entry("IMAGE", "Promo/Intro.mp4"));
    m_screen->AddChild("media", m_media);
    m_media->SetVisible(false);
    EXPECT_TRUE(session->IsPlaying());
}

TEST_F(MediaControllerScreenTest, AnOwnSessionIsPausedResumedAndEndedWithTheEntryAtDetach)
{
    CVideoDecodeSession* background = NewSession();
    m_video->SetStream(background);
    CVideoDecodeSession* own = NewSession();
    m_controller->SetVideoSession(own);
    m_controller->SetMediaEntry(Entry("Video", "a.MP4"));
    m_screen->AddChild("media", m_media);

    m_media->SetVisible(false);
    EXPECT_FALSE(own->IsPlaying());
    EXPECT_TRUE(background->IsPlaying());
    m_media->SetVisible(true);
    EXPECT_TRUE(own->IsPlaying());

    // Detaching ends the own session (the background video's item lets go of its own) and empties the entry.
    m_screen->RemoveChild(m_media);
    EXPECT_EQ(m_controller->GetVideoSession(), nullptr);
    EXPECT_EQ(m_controller->GetMediaEntry().GetType(), "");
    EXPECT_EQ(m_controller->GetMediaEntry().GetDuration(), 0);
    EXPECT_EQ(m_manager.GetSessionCount(), 0u);

    // Attached again without a new entry, it does nothing.
    CVideoDecodeSession* later = NewSession();
    m_video->SetStream(later);
    m_screen->AddChild("media", m_media);
    m_media->SetVisible(false);
    EXPECT_TRUE(later->IsPlaying());
}

TEST_F(MediaControllerScreenTest, DeletingAnAttachedMediaItemEndsItsOwnSession)
{
    m_controller->SetVideoSession(NewSession());
    m_controller->SetMediaEntry(Entry("VIDEO", "a.mp4"));
    m_screen->AddChild("media", m_media);
    ASSERT_EQ(m_manager.GetSessionCount(), 1u);

    // The item deletes its controller while still attached, before it is detached.
    delete m_media;
    EXPECT_EQ(m_manager.GetSessionCount(), 0u);
    std::unique_ptr<CVideoPacket> stop;
    while (std::unique_ptr<CVideoPacket> request = m_requests.Pop()) {
        stop = std::move(request);
    }
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->IsType(CVideoPacket::kStopDecode)) << stop->GetType();
}

TEST(MediaControllerTest, WithoutAVideoClientTheControllerFreesTheSessionItHolds)
{
    ASSERT_EQ(g_pVideoDecoderManager, nullptr);
    CMediaController controller;
    controller.SetVideoSession(new CVideoDecodeSession(1, 5));
    controller.StopVideo();
    EXPECT_EQ(controller.GetVideoSession(), nullptr);
    // Left to the controller's end as well; the leak checker sees either one lost.
    controller.SetVideoSession(new CVideoDecodeSession(2, 5));
}

}  // namespace
