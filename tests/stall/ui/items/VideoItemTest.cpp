#include "stall/ui/items/LKVideoItem.h"

#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/render/LKRenderable.h"
#include "lumenkraft/support/ImageCompositor.h"
#include "lumenkraft/support/RecordingCompositor.h"
#include "lumenkraft/support/ReferenceImage.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/Stream.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/video_playback/ClipWriter.h"
#include "utilities/video_playback/VideoDecodeSession.h"
#include "utilities/video_playback/VideoDecoderManager.h"
#include "utilities/video_playback/VideoDecoderThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace testing_support;
using namespace video_test;
using StallCommon::CLKVideoItem;
using Properties = std::vector<std::pair<const char*, const char*>>;

constexpr int kFrameWidth = 100;
constexpr int kFrameHeight = 80;
// The item: 64 x 48 at (10, 10); the clips are twice that, so frames are shrunk to half.
const LKRect kItemFrame(10, 10, 64, 48);
constexpr int kClipWidth = 128;
constexpr int kClipHeight = 96;

class MediaPackage : public CLKGenericPackage {};

bool Near(uint8_t value, uint8_t expected) { return std::abs(static_cast<int>(value) - expected) <= 40; }

// The pixel (0xAARRGGBB) is opaque and of about the colour (the clips are JPEG-coded).
bool IsColour(uint32_t pixel, const Rgb& colour)
{
    return (pixel >> 24) == 0xFF && Near((pixel >> 16) & 0xFF, colour.red) && Near((pixel >> 8) & 0xFF, colour.green) &&
           Near(pixel & 0xFF, colour.blue);
}

// A video item in a live graph, the package manager finding the clips of the test's media folder, and the
// video client with its decoder thread as the stall wires them. The client's clock moves one frame
// interval per main-loop pass, so a clip plays as fast as the thread decodes.
class VideoItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir.Write("Media/broken.avi", "not a video at all");
        ASSERT_EQ(WriteClip(m_dir.Str() + "Media/promo.avi",
                            { "avi", "mjpeg", kClipWidth, kClipHeight, 24, 0, TwoColours(kRed, kBlue, 4) }),
                  "");
        ASSERT_EQ(WriteClip(m_dir.Str() + "Media/green.avi",
                            { "avi", "mjpeg", kClipWidth, kClipHeight, 24, 0, std::vector<Rgb>(4, kGreen) }),
                  "");
        auto* package = new MediaPackage;
        package->SetRootFolder(m_dir.Str() + "Media");
        GetPackageManager().LoadPackage("Media", package);
        GetPackageManager().PushPackage("Media");

        m_thread.SetQueues(&m_requests, &m_responses);
        m_manager.SetQueues(&m_requests, &m_responses);
        m_manager.SetClock([this] { return m_now; });
        ASSERT_TRUE(m_thread.Start());
        g_pVideoDecoderManager = &m_manager;
    }
    void TearDown() override
    {
        if (m_screen) {
            m_graph.RemoveRoot("screen");
        }
        EXPECT_TRUE(m_thread.Stop());
        g_pVideoDecoderManager = nullptr;
        m_manager.DeleteSessions();
        m_thread.Cleanup();
        GetPackageManager().UnloadAll();
    }

    // A video item with the properties, counting its events; added under the screen when attach is set.
    CLKVideoItem* MakeVideo(const Properties& properties, ILKCompositor& compositor, bool attach = true)
    {
        if (!m_screen) {
            m_graph.SetCompositor(&compositor);
            m_graph.SetSize(LKPoint(kFrameWidth, kFrameHeight));
            m_screen = new Core::CLKItem;
            m_screen->Initialize();
            m_screen->SetFrame(LKRect(0, 0, kFrameWidth, kFrameHeight));
            m_graph.AddRoot("screen", m_screen);
        }
        auto* video = static_cast<CLKVideoItem*>(CLKVideoItem::Create());
        video->Initialize();
        video->SetFrame(kItemFrame);
        for (const auto& [name, value] : properties) {
            EXPECT_TRUE(video->SetProperty(name, value)) << name;
        }
        LKEventDelegate started;
        started.method = [this](CLKBaseItem*, const LKEventArgument&) { ++m_started; };
        video->SetEventHandler("onStarted", started);
        LKEventDelegate finished;
        finished.method = [this](CLKBaseItem*, const LKEventArgument&) { ++m_finished; };
        video->SetEventHandler("onFinished", finished);
        if (attach) {
            m_screen->AddChild("video", video);
        }
        return video;
    }

    // One main-loop pass of the video client.
    void Pass()
    {
        m_now += CVideoDecodeSession::kFrameIntervalMs;
        m_manager.Update();
    }

    // Passes until the condition holds; false after the wait limit.
    template <class Condition>
    bool RunUntil(Condition condition)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            Pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Gathers the graph's renderables and draws them into the frame.
    void Render(ILKCompositor& compositor)
    {
        LKRenderList list;
        m_graph.CollectRenderables(list);
        compositor.BeginFrame();
        for (size_t i = 0; i < list.size(); ++i) {
            list[i]->Render(1, static_cast<unsigned>(i + 1));
        }
    }

    // The pixel at a point of the item (y up from its bottom-left corner), as drawn now.
    uint32_t Drawn(float x, float y)
    {
        Render(m_image);
        const int column = static_cast<int>(kItemFrame.x + x);
        const int row = static_cast<int>(kFrameHeight - (kItemFrame.y + y)) - 1;
        return PixelAt(m_image.Frame(), column, row);
    }
    uint32_t DrawnCentre() { return Drawn(kItemFrame.width / 2, kItemFrame.height / 2); }

    // Passes until the playback ends (onFinished), with the centre colour after each pass.
    std::vector<uint32_t> PlayToTheEnd()
    {
        std::vector<uint32_t> shown;
        EXPECT_TRUE(RunUntil([&] {
            shown.push_back(DrawnCentre());
            return m_finished > 0;
        }));
        return shown;
    }

    LogCapture m_log;
    TempDir m_dir;
    CCircularBuffer<CVideoPacket> m_requests;
    CCircularBuffer<CVideoPacket> m_responses;
    CVideoDecoderThread m_thread;
    CVideoDecoderManager m_manager;
    uint64_t m_now = 0;
    ImageCompositor m_image { kFrameWidth, kFrameHeight };
    RecordingCompositor m_recording;
    // Destroyed before the compositors and the video client its items use.
    CLKItemGraph m_graph;
    CLKBaseItem* m_screen = nullptr;
    int m_started = 0;
    int m_finished = 0;
};

TEST_F(VideoItemTest, ShowsBlackUntilTheFirstFrameThenPlaysStretchedOverTheItem)
{
    MakeVideo({ { "video-src", "promo.avi" } }, m_image);

    // The placeholder: opaque black over exactly the item.
    EXPECT_EQ(Drawn(0, 0), 0xFF000000u);
    EXPECT_EQ(Drawn(63, 47), 0xFF000000u);
    EXPECT_EQ(Drawn(-1, 0), 0u);
    EXPECT_EQ(Drawn(64, 47), 0u);
    EXPECT_EQ(Drawn(63, 48), 0u);

    const std::vector<uint32_t> shown = PlayToTheEnd();
    size_t firstBlue = 0;
    while (firstBlue < shown.size() && !IsColour(shown[firstBlue], kBlue)) {
        ++firstBlue;
    }
    ASSERT_LT(firstBlue, shown.size());
    EXPECT_TRUE(IsColour(shown[firstBlue - 1], kRed)) << std::hex << shown[firstBlue - 1];
    EXPECT_EQ(m_started, 1);
    EXPECT_EQ(m_finished, 1);
    EXPECT_TRUE(m_log.Has("Finished Video: promo.avi, ID = 1"));

    // The last frame stays, shrunk to the item's size; the opacity applies to it.
    EXPECT_TRUE(IsColour(Drawn(0, 0), kBlue));
    EXPECT_TRUE(IsColour(Drawn(63, 47), kBlue));
    EXPECT_EQ(Drawn(64, 47), 0u);
    EXPECT_EQ(Drawn(63, 48), 0u);
    ASSERT_TRUE(m_screen->FindChild("video")->SetProperty("opacity", 0.5));
    EXPECT_NEAR(static_cast<int>(DrawnCentre() >> 24), 128, 2);

    // Nothing more comes of the ended session.
    for (int i = 0; i < 5; ++i) {
        Pass();
    }
    EXPECT_EQ(m_started, 1);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(VideoItemTest, TwoFrameSurfacesAreMadeOnceAndDrawnInTurn)
{
    const struct {
        const char* name;
        Properties properties;
        std::string surface;
        std::string scale;
    } cases[] = {
        { "the video's own size", {}, "CreateSurface 128x96 memory", "scale 0.5,0.5" },
        // Fitted into the box keeping the aspect ratio.
        { "a decode box",
          { { "video-width", "32" }, { "video-height", "32" } },
          "CreateSurface 32x24 memory",
          "scale 2,2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Properties properties = c.properties;
        properties.insert(properties.end(),
                          { { "video-src", "promo.avi" }, { "rotation", "90" }, { "opacity", "0.75" } });
        CLKVideoItem* video = MakeVideo(properties, m_recording);
        float rotation = 0;
        ASSERT_TRUE(video->GetProperty("rotation", rotation));
        EXPECT_FLOAT_EQ(rotation, 90.0f);
        m_finished = 0;
        m_recording.TakeCalls();

        std::vector<std::string> calls;
        ASSERT_TRUE(RunUntil([&] {
            Render(m_recording);
            for (std::string& call : m_recording.TakeCalls()) {
                calls.push_back(std::move(call));
            }
            return m_finished > 0;
        }));
        int frameSurfaces = 0;
        std::vector<std::string> drawnFrames;
        for (const std::string& call : calls) {
            frameSurfaces += call == c.surface;
            if (call.rfind("DrawSurface", 0) == 0 && call.find(c.scale) != std::string::npos) {
                drawnFrames.push_back(call.substr(0, call.find(" at")));
                EXPECT_NE(call.find("at 10,10 "), std::string::npos) << call;
                EXPECT_NE(call.find("rotation 0,0,1.5708 opacity 0.75"), std::string::npos) << call;
            }
        }
        EXPECT_EQ(frameSurfaces, 2);
        // The two surfaces take turns: each shows at least once, and no other is drawn with the frame scale.
        std::sort(drawnFrames.begin(), drawnFrames.end());
        drawnFrames.erase(std::unique(drawnFrames.begin(), drawnFrames.end()), drawnFrames.end());
        EXPECT_EQ(drawnFrames.size(), 2u);

        // Detaching destroys every surface of the item and lets its session go.
        m_screen->DeleteChild(video);
        EXPECT_EQ(m_recording.LiveSurfaces(), 0);
        EXPECT_EQ(m_manager.GetSessionCount(), 0u);
    }
}

TEST_F(VideoItemTest, APlaybackThatCannotStartFinishesAtOnce)
{
    const struct {
        const char* source;
        bool client;
        const char* line;
    } cases[] = {
        { "missing.avi", true, "Failed to load video stream for: missing.avi" },
        { "promo.avi", false, "Failed to start video playback for: promo.avi" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        g_pVideoDecoderManager = c.client ? &m_manager : nullptr;
        m_finished = 0;
        CLKVideoItem* video = MakeVideo({ { "video-src", c.source } }, m_image);
        g_pVideoDecoderManager = &m_manager;
        EXPECT_TRUE(m_log.Has(c.line));
        EXPECT_EQ(m_finished, 1);
        EXPECT_EQ(m_manager.GetSessionCount(), 0u);
        // Idle: the black placeholder shows.
        EXPECT_EQ(DrawnCentre(), 0xFF000000u);
        m_screen->DeleteChild(video);
    }
    EXPECT_EQ(m_started, 0);
}

TEST_F(VideoItemTest, ALoopedVideoStartsAgainFromTheVideoSourceOfThatMoment)
{
    CLKVideoItem* video = MakeVideo({ { "video-src", "promo.avi" }, { "looped", "yes" } }, m_image);
    ASSERT_TRUE(RunUntil([&] { return m_started == 1; }));
    // Changing the source changes nothing while the video plays.
    ASSERT_TRUE(video->SetProperty("video-src", "green.avi"));
    std::vector<uint32_t> shown;
    ASSERT_TRUE(RunUntil([&] {
        shown.push_back(DrawnCentre());
        return m_log.Has("Looping Video: green.avi, ID = 1");
    }));
    for (uint32_t pixel : shown) {
        EXPECT_TRUE(IsColour(pixel, kRed) || IsColour(pixel, kBlue)) << std::hex << pixel;
    }
    EXPECT_EQ(m_started, 1);

    // The restart plays the new source and raises "onStarted" with its first frame.
    ASSERT_TRUE(RunUntil([&] { return m_started == 2; }));
    EXPECT_TRUE(IsColour(DrawnCentre(), kGreen)) << std::hex << DrawnCentre();
    ASSERT_TRUE(RunUntil([&] { return m_log.Has("Looping Video: green.avi, ID = 2") && m_started == 3; }));
    EXPECT_EQ(m_finished, 0);
}

TEST_F(VideoItemTest, AFileTheDecoderCannotReadEndsItsPlayback)
{
    MakeVideo({ { "video-src", "broken.avi" } }, m_image);
    ASSERT_TRUE(RunUntil([&] { return m_finished == 1; }));
    EXPECT_TRUE(m_log.Has("Finished Video: broken.avi, ID = 1"));

    // Looped, it is started again each time its session ends.
    MakeVideo({ { "video-src", "broken.avi" }, { "looped", "yes" } }, m_image);
    ASSERT_TRUE(RunUntil([&] { return m_log.Has("Looping Video: broken.avi, ID = 4"); }));
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(m_started, 0);
}

TEST_F(VideoItemTest, HidingPausesTheVideoAndShowingResumesItsSession)
{
    CLKVideoItem* video = MakeVideo({ { "video-src", "promo.avi" } }, m_image);
    ASSERT_TRUE(RunUntil([&] { return m_started == 1; }));
    video->SetVisible(false);
    EXPECT_TRUE(m_log.Has("Pause Video: promo.avi"));
    video->SetVisible(true);
    EXPECT_TRUE(m_log.Has("Play/Resume Video: promo.avi"));

    // Still the first session, with no second "onStarted".
    PlayToTheEnd();
    EXPECT_TRUE(m_log.Has("Finished Video: promo.avi, ID = 1"));
    EXPECT_EQ(m_started, 1);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(VideoItemTest, OnlyTheItemsOwnVisibilityPausesAHandedOverSession)
{
    CLKVideoItem* video = MakeVideo({}, m_image);
    CVideoDecodeSession* session =
        m_manager.StartDecode(std::make_unique<CFileStream>(m_dir.Str() + "Media/promo.avi", CFileStream::kRead),
                              "promo.avi", -1, -1, false, 0.0f, 5);
    session->SetPreRoll(1);
    session->Resume();
    video->SetStream(session);

    m_screen->SetVisible(false);
    EXPECT_TRUE(session->IsPlaying());
    // Shown again under a hidden ancestor, it stays paused.
    video->SetVisible(false);
    EXPECT_FALSE(session->IsPlaying());
    video->SetVisible(true);
    EXPECT_FALSE(session->IsPlaying());
    m_screen->SetVisible(true);
    EXPECT_FALSE(session->IsPlaying());
    video->SetVisible(false);
    video->SetVisible(true);
    EXPECT_TRUE(session->IsPlaying());

    // A handed-over session raises no "onStarted", and "onFinished" once at its end.
    const std::vector<uint32_t> shown = PlayToTheEnd();
    EXPECT_TRUE(IsColour(shown.back(), kBlue));
    EXPECT_EQ(m_started, 0);
    EXPECT_EQ(m_finished, 1);
}

TEST_F(VideoItemTest, AReattachedItemStartsItsVideoFromTheBeginning)
{
    CLKVideoItem* video = MakeVideo({ { "video-src", "promo.avi" } }, m_image);
    ASSERT_TRUE(RunUntil([&] { return IsColour(DrawnCentre(), kBlue); }));
    m_screen->RemoveChild(video);
    EXPECT_EQ(m_manager.GetSessionCount(), 0u);

    m_screen->AddChild("video", video);
    // Black over the whole item again until the new session's first frame.
    EXPECT_EQ(Drawn(0, 0), 0xFF000000u);
    EXPECT_EQ(Drawn(63, 47), 0xFF000000u);
    ASSERT_TRUE(RunUntil([&] { return m_started == 2; }));
    EXPECT_TRUE(IsColour(DrawnCentre(), kRed)) << std::hex << DrawnCentre();
    PlayToTheEnd();
    EXPECT_TRUE(m_log.Has("Finished Video: promo.avi, ID = 2"));
    EXPECT_EQ(m_finished, 1);
}

}  // namespace
