/*
 * Plays small generated clips through the decode manager and the decoder thread together, from
 * StartDecode to the last frame or an early stop. The two share a pair of packet queues, and the
 * fixture's loop stands in for the program's main loop: it moves a fake clock and calls Update
 * until a condition holds. Frames come back through a session callback, which runs inside the test
 * body's own scope.
 */
#include "utilities/video_playback/VideoDecoderManager.h"
#include "utilities/video_playback/VideoDecoderThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClipWriter.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/Stream.h"
#include "utilities/app_bus/CircularBuffer.h"

namespace {

using namespace video_test;
using testing_support::LogCapture;

// The video client and the decoder thread wired as the component container wires them. The client's
// clock moves one frame interval per pass, so playback runs as fast as the thread decodes.
class VideoPlaybackTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both ends get the queues in the same order, requests first. Queues and clock are set
        // before Start, so the thread never runs without them.
        m_thread.SetQueues(&m_requests, &m_responses);
        m_manager.SetQueues(&m_requests, &m_responses);
        m_manager.SetClock([this] { return m_now; });
        ASSERT_TRUE(m_thread.Start());
    }
    void TearDown() override
    {
        // The thread is stopped first, so it is no longer decoding when the sessions are deleted.
        EXPECT_TRUE(m_thread.Stop());
        m_manager.DeleteSessions();
        m_thread.Cleanup();
    }

    // Main-loop passes until the condition holds; false after the wait limit.
    template <class Condition>
    bool RunUntil(Condition condition)
    {
        // The limit is measured in real time. The fake clock cannot serve here, as it runs ahead
        // of real time and would cut a slow decode short.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            m_now += CVideoDecodeSession::kFrameIntervalMs;
            m_manager.Update();
            // The decoder needs real time to work, so each pass gives up the processor for a
            // moment.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    LogCapture m_log;
    testing_support::TempDir m_dir;
    // Both queues are declared before the thread and the manager, which hold pointers to them, and
    // so are destroyed after them.
    CCircularBuffer<CVideoPacket> m_requests;
    CCircularBuffer<CVideoPacket> m_responses;
    CVideoDecoderThread m_thread;
    CVideoDecoderManager m_manager;
    uint64_t m_now = 0;
};

TEST_F(VideoPlaybackTest, PlaysAClipToItsEndAtTheFittedSize)
{
    const std::string path = m_dir.Str() + "promo.avi";
    ASSERT_EQ(WriteClip(path, {"avi", "mjpeg", 64, 48, 24, 0, TwoColours(kRed, kBlue, 4)}), "");

    std::vector<std::unique_ptr<CVideoFrame>> shown;
    bool finished = false;
    // A 64x48 clip in a 32x32 box is halved by its width, which gives the 32x24 checked below.
    CVideoDecodeSession* session = m_manager.StartDecode(std::make_unique<CFileStream>(path, CFileStream::kRead),
                                                         "promo.avi", 32, 32, false, 0.0f, 3);
    session->SetPreRoll(3);
    // The finished check comes first, as the last call brings no frame. An empty pop is skipped,
    // and each popped frame is owned by the list from then on.
    session->SetFrameCallback([&](CVideoDecodeSession& s) {
        if (s.IsFinished()) {
            finished = true;
        } else if (std::unique_ptr<CVideoFrame> frame = s.PopFrame()) {
            shown.push_back(std::move(frame));
        }
    });
    session->Resume();
    ASSERT_TRUE(RunUntil([&] { return finished; }));
    EXPECT_FALSE(session->IsPlaying());

    ASSERT_EQ(shown.size(), 8u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i]->GetWidth(), 32);
        EXPECT_EQ(shown[i]->GetHeight(), 24);
        // Row 12, column 16 at four bytes a pixel is the middle of a 32x24 picture. Blue is byte 0
        // and red is byte 2; the tolerance allows for lossy compression.
        const uint8_t* pixel = shown[i]->GetPixels() + 12 * shown[i]->GetStride() + 16 * 4;
        const Rgb expected = i < 4 ? kRed : kBlue;
        EXPECT_NEAR(pixel[2], expected.red, 24) << "frame " << i;
        EXPECT_NEAR(pixel[0], expected.blue, 24) << "frame " << i;
    }
    m_manager.StopDecode(session);
}

TEST_F(VideoPlaybackTest, StopRightAfterStartLeavesNothingBehind)
{
    const std::string path = m_dir.Str() + "promo.avi";
    ASSERT_EQ(WriteClip(path, {"avi", "mjpeg", 64, 48, 24, 0, std::vector<Rgb>(12, kGreen)}), "");
    for (int i = 0; i < 3; ++i) {
        CVideoDecodeSession* session = m_manager.StartDecode(
            std::make_unique<CFileStream>(path, CFileStream::kRead), "promo.avi", -1, -1, false, 0.0f, 5);
        m_manager.Update();
        m_manager.StopDecode(session);
    }
    EXPECT_EQ(m_manager.GetSessionCount(), 0u);
    // Every decode is answered and gone once the thread has seen the stops.
    ASSERT_TRUE(RunUntil([&] { return !m_requests.HasItems(); }));
    // An empty request queue shows only that the thread has taken the last packet, not that it has
    // answered. The pause leaves time for the answer, which the Update below then collects.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m_manager.Update();
    EXPECT_FALSE(m_responses.HasItems());
}

}  // namespace
