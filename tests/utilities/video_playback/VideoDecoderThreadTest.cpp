/*
 * Runs the real decoder thread on real clips and checks what comes back through the response queue
 * and the log. The fixture joins the thread to a request and a response queue; tests write clips
 * with WriteClip, push start, frame and stop requests, and poll for the answers. Decodes are told
 * apart by id, and frames come only against a requested count, which the tests use to hold a
 * decode still or keep it flowing. The last test works without the fixture, because it leaves a
 * thread running on purpose.
 */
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
#include "utilities/Event.h"
#include "utilities/Stream.h"
#include "utilities/app_bus/CircularBuffer.h"
#include "utilities/log_manager/Log_Manager.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace video_test;
using testing_support::LogCapture;
using Clock = std::chrono::steady_clock;

// Only an upper bound: a response ends the wait at once, so just a missing one costs the full
// time.
constexpr auto kWaitLimit = std::chrono::seconds(20);

// The colour at the middle of a frame is within a few steps of the expected one.
void ExpectCentre(const CVideoFrame& frame, Rgb expected, const std::string& what)
{
    // Four bytes a pixel, rows found by stride: in a 64x48 frame with stride 256 the centre is at
    // 24 * 256 + 32 * 4 = 6272.
    const uint8_t* pixel = frame.GetPixels() + (frame.GetHeight() / 2) * frame.GetStride() + (frame.GetWidth() / 2) * 4;
    // Leaves room for lossy coding and the trip through YUV, yet the pure red, green and blue of
    // the clips stay far apart.
    constexpr int kTolerance = 24;
    // The pixels are BGRA, so blue is compared first; the fourth byte is not checked.
    EXPECT_NEAR(pixel[0], expected.blue, kTolerance) << what;
    EXPECT_NEAR(pixel[1], expected.green, kTolerance) << what;
    EXPECT_NEAR(pixel[2], expected.red, kTolerance) << what;
}

// The real decoder thread between its two queues; the test plays the video client.
class VideoDecoderThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_thread.SetQueues(&m_requests, &m_responses);
        ASSERT_TRUE(m_thread.Start());
    }
    // Cleanup comes after Stop, since a thread still running keeps its decodes and requests. A
    // test that stops the thread itself starts it again before it ends.
    void TearDown() override
    {
        EXPECT_TRUE(m_thread.Stop());
        m_thread.Cleanup();
    }

    // A failed write is reported but the path is returned all the same, so the test runs on and
    // may fail again further down.
    std::string MakeClip(const std::string& name, const ClipSpec& spec)
    {
        const std::string path = m_dir.Str() + name;
        EXPECT_EQ(WriteClip(path, spec), "") << name;
        return path;
    }

    void Send(std::unique_ptr<CVideoPacket> packet) { ASSERT_TRUE(m_requests.Push(packet)); }

    // With -1 for both sizes the frames keep the clip's own size. A start time is used here
    // together with preview.
    void StartDecode(int32_t id, const std::string& path, int32_t count, int32_t width = -1, int32_t height = -1,
                     bool preview = false, float startTime = 0.0f)
    {
        auto packet = std::make_unique<CVideoPacket>(CVideoPacket::kStartDecode, id);
        packet->SetCount(count);
        // Just the file name, which the log lines are later searched for. Without a slash, npos +
        // 1 wraps to 0 and the whole path is kept.
        packet->SetName(path.substr(path.rfind('/') + 1));
        packet->SetSize(width, height);
        packet->SetPreview(preview);
        packet->SetStartTime(startTime);
        packet->SetStream(std::make_unique<CFileStream>(path, CFileStream::kRead));
        Send(std::move(packet));
    }

    void AskFrames(int32_t id, int32_t count)
    {
        auto packet = std::make_unique<CVideoPacket>(CVideoPacket::kDecodeFrame, id);
        packet->SetCount(count);
        Send(std::move(packet));
    }

    // The next response, null after the wait limit.
    std::unique_ptr<CVideoPacket> NextResponse()
    {
        const auto limit = Clock::now() + kWaitLimit;
        while (Clock::now() < limit) {
            if (std::unique_ptr<CVideoPacket> packet = m_responses.Pop()) {
                return packet;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }

    // Frames of the decode up to and including its "RSP DECODE DONE", asking for more as they come.
    std::vector<std::unique_ptr<CVideoFrame>> FramesUntilDone(int32_t id)
    {
        // Each frame taken is replaced by a request for one more, so the count given at the start
        // stays outstanding. That count must be above zero for a playable clip, or no first frame
        // comes and the wait runs out. The last requests find no frame left: 6 frames started with
        // 2 are asked for 8 times in all.
        std::vector<std::unique_ptr<CVideoFrame>> frames;
        while (std::unique_ptr<CVideoPacket> packet = NextResponse()) {
            EXPECT_EQ(packet->GetId(), id);
            if (packet->IsType(CVideoPacket::kDecodeDone)) {
                return frames;
            }
            EXPECT_TRUE(packet->IsType(CVideoPacket::kFrameDecoded)) << packet->GetType();
            EXPECT_EQ(packet->GetCount(), 1);
            frames.push_back(packet->TakeFrame());
            AskFrames(id, 1);
        }
        // Reached only when a response failed to come in time; the frames so far are still
        // returned.
        ADD_FAILURE() << "no RSP DECODE DONE";
        return frames;
    }

    // Outlives the thread, which may log until it stops.
    LogCapture m_log;
    // Members are destroyed in reverse order, so the folder and the queues, which the thread knows
    // by pointer, outlast the thread object.
    testing_support::TempDir m_dir;
    CCircularBuffer<CVideoPacket> m_requests;
    CCircularBuffer<CVideoPacket> m_responses;
    CVideoDecoderThread m_thread;
};

TEST_F(VideoDecoderThreadTest, DecodesEveryFrameToBgraAtTheFittedSize)
{
    struct Case {
        const char* file;
        ClipSpec spec;
        int32_t wantedWidth, wantedHeight, width, height;
    };
    // The expected sizes keep the aspect ratio inside the wanted box and round down: 80x32 into
    // 64x64 scales by 0.8, giving 64 by 25.6, so 25. 64x48 into 32x32 halves to 32x24.
    const Case cases[] = {
        {"own.avi", {"avi", "mjpeg", 64, 48, 24, 0, TwoColours(kRed, kBlue, 3)}, -1, -1, 64, 48},
        {"wide.mp4", {"mp4", "mpeg4", 80, 32, 24, 0, TwoColours(kGreen, kRed, 3)}, 64, 64, 64, 25},
        // B-frames: the decoder holds the last frames back until it is drained at the end.
        {"reordered.mkv", {"matroska", "mpeg4", 64, 48, 24, 2, TwoColours(kBlue, kGreen, 5)}, 32, 32, 32, 24},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        StartDecode(id, MakeClip(c.file, c.spec), 2, c.wantedWidth, c.wantedHeight);
        const std::vector<std::unique_ptr<CVideoFrame>> frames = FramesUntilDone(id);
        // Must stop the test on a mismatch, because the loop below uses the same index for the
        // decoded frames and the clip's colours.
        ASSERT_EQ(frames.size(), c.spec.frames.size()) << c.file;
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string what = std::string(c.file) + " frame " + std::to_string(i);
            EXPECT_EQ(frames[i]->GetWidth(), c.width) << what;
            EXPECT_EQ(frames[i]->GetHeight(), c.height) << what;
            EXPECT_EQ(frames[i]->GetStride(), c.width * 4) << what;
            ExpectCentre(*frames[i], c.spec.frames[i], what);
        }
        ++id;
    }
}

TEST_F(VideoDecoderThreadTest, SendsOnlyTheFramesAskedFor)
{
    // Ten frames against two asked for, so neither a frame nor the end of the clip is due during
    // the pause.
    StartDecode(7, MakeClip("clip.avi", {"avi", "mjpeg", 64, 48, 24, 0, std::vector<Rgb>(10, kRed)}), 2);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CVideoPacket> packet = NextResponse();
        ASSERT_TRUE(packet);
        EXPECT_TRUE(packet->IsType(CVideoPacket::kFrameDecoded));
    }
    // Several passes of the thread go by without another frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // The pause can only miss a late extra frame; a slow machine does not make this check fail.
    EXPECT_FALSE(m_responses.HasItems());

    AskFrames(7, 1);
    std::unique_ptr<CVideoPacket> packet = NextResponse();
    ASSERT_TRUE(packet);
    EXPECT_TRUE(packet->IsType(CVideoPacket::kFrameDecoded));
    EXPECT_EQ(packet->GetId(), 7);
}

TEST_F(VideoDecoderThreadTest, PreviewShowsTheStartTimeThenPlaysFromTheBeginning)
{
    // 12 red frames, then 12 blue; 0.75 s lies in the blue half.
    const std::string path = MakeClip("preview.avi", {"avi", "mjpeg", 64, 48, 24, 0, TwoColours(kRed, kBlue, 12)});
    // The preview picture counts as one of the three frames asked for. At 24 frames per second
    // 0.75 s is frame 18, and blue begins at frame 12.
    StartDecode(3, path, 3, -1, -1, true, 0.75f);
    std::vector<std::unique_ptr<CVideoFrame>> frames;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CVideoPacket> packet = NextResponse();
        ASSERT_TRUE(packet);
        ASSERT_TRUE(packet->IsType(CVideoPacket::kFrameDecoded)) << packet->GetType();
        frames.push_back(packet->TakeFrame());
    }
    ExpectCentre(*frames[0], kBlue, "preview frame");
    // Red shows that playback went back to the start; going on from the preview position would
    // give blue.
    ExpectCentre(*frames[1], kRed, "first frame of playback");
    ExpectCentre(*frames[2], kRed, "second frame of playback");
}

// Three ways to fail: data no demuxer accepts, a media file with sound only, and a video stream
// without a decoder. Each must answer with its end alone, and the log must name the cause.
TEST_F(VideoDecoderThreadTest, AVideoThatCannotBeDecodedEndsWithoutFrames)
{
    const std::string text = m_dir.Write("notes.txt", "This is not a video, just some words.\n");
    const std::string audio = m_dir.Str() + "silence.wav";
    WriteSilentWav(audio, 500);
    // A video stream in a codec nobody decodes.
    std::string clip = testing_support::ReadFile(
        MakeClip("clip.avi", {"avi", "mjpeg", 64, 48, 24, 0, std::vector<Rgb>(4, kRed)}));
    // Same length in and out, so the sizes and offsets stored in the AVI stay true. The new text
    // holds no "MJPG", so searching again from the same place moves on and the loop ends.
    for (size_t at = clip.find("MJPG"); at != std::string::npos; at = clip.find("MJPG", at)) {
        clip.replace(at, 4, "QQQQ");
    }
    const std::string unknownCodec = m_dir.Write("unknown.avi", clip);

    // Already ended when asked for no frames at all, and when asked for some.
    int32_t id = 1;
    // Ids 1 to 3 ask for no frames and 4 to 6 for five, in the same order of files.
    for (int32_t count : {0, 5}) {
        for (const std::string& path : {text, audio, unknownCodec}) {
            StartDecode(id++, path, count);
        }
    }
    std::vector<int32_t> done;
    // id is now 7, one past the last start, so six ends are awaited.
    for (int i = 1; i < id; ++i) {
        std::unique_ptr<CVideoPacket> packet = NextResponse();
        ASSERT_TRUE(packet);
        EXPECT_TRUE(packet->IsType(CVideoPacket::kDecodeDone)) << packet->GetType() << " " << packet->GetId();
        done.push_back(packet->GetId());
    }
    // The ends must also come in the order of the starts.
    EXPECT_EQ(done, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // Each is removed after its end: asking it for frames gives nothing.
    AskFrames(4, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(m_responses.HasItems());

    // Read after all six ends have come, when each decode has had its chance to log.
    const std::string& lines = m_log.Text();
    EXPECT_NE(lines.find("Corrupted video: notes.txt\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("FFmpeg error string: Invalid data found when processing input\n"), std::string::npos);
    EXPECT_NE(lines.find("No video stream in video silence.wav\n"), std::string::npos);
    EXPECT_NE(lines.find("Video Decoder codec failed to open video unknown.avi"), std::string::npos);
}

// The 4:3 clip fitted into 70000x70000 becomes 70000x52500, about 14.7 billion bytes at four a
// pixel, more than a 32-bit size can hold. The decode must still answer with its end, or
// FramesUntilDone reports a failure.
TEST_F(VideoDecoderThreadTest, AHugeFrameSizeEndsTheDecodeWithoutFrames)
{
    // A small clip asked at a size far above any screen: its frames are never allocated.
    StartDecode(1, MakeClip("small.avi", { "avi", "mjpeg", 64, 48, 24, 0, std::vector<Rgb>(2, kRed) }), 2, 70000,
                70000);
    EXPECT_TRUE(FramesUntilDone(1).empty());
    EXPECT_NE(m_log.Text().find("Video small.avi picture size 70000x52500 is too large\n"), std::string::npos)
        << m_log.Text();
}

TEST_F(VideoDecoderThreadTest, StopAnswersDestroyForRunningAndUnknownDecodes)
{
    // Started with a count of 0 the decode stays open and silent, so the two destroy answers are
    // the only responses.
    StartDecode(5, MakeClip("clip.avi", {"avi", "mjpeg", 64, 48, 24, 0, std::vector<Rgb>(10, kRed)}), 0);
    Send(std::make_unique<CVideoPacket>(CVideoPacket::kStopDecode, 5));
    Send(std::make_unique<CVideoPacket>(CVideoPacket::kStopDecode, 99));
    // Answers come in request order, and an id that was never started is answered like a running
    // one.
    for (int32_t id : {5, 99}) {
        std::unique_ptr<CVideoPacket> packet = NextResponse();
        ASSERT_TRUE(packet);
        EXPECT_TRUE(packet->IsType(CVideoPacket::kDecodeDestroy)) << packet->GetType();
        EXPECT_EQ(packet->GetId(), id);
    }
    // The stopped decode is gone.
    AskFrames(5, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(m_responses.HasItems());
}

TEST_F(VideoDecoderThreadTest, CleanupClearsRequestsAndClosesDecodesAfterStop)
{
    StartDecode(1, MakeClip("clip.avi", {"avi", "mjpeg", 64, 48, 24, 0, std::vector<Rgb>(10, kRed)}), 0);
    // The decode is open once its stop would be answered.
    Send(std::make_unique<CVideoPacket>(CVideoPacket::kStopDecode, 42));
    // The answer to the later request shows that the start before it was handled, so Stop meets an
    // open decode and not a waiting request.
    ASSERT_TRUE(NextResponse());
    ASSERT_TRUE(m_thread.Stop());
    // Pushed after the thread has ended, so nobody takes it and only Cleanup can empty the queue.
    AskFrames(1, 1);
    m_thread.Cleanup();
    EXPECT_FALSE(m_requests.HasItems());

    // Started again, the decode closed at the stop sends nothing.
    ASSERT_TRUE(m_thread.Start());
    // Had the decode survived Cleanup, this request would bring a frame, as the clip still has all
    // ten.
    AskFrames(1, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(m_responses.HasItems());
}

// av_log passes a message to one process-wide callback, so calls from the test's own thread stand
// in for those of a decoder. The number in the first message checks that arguments are formatted
// in.
TEST_F(VideoDecoderThreadTest, LogsFfmpegErrorsOnly)
{
    av_log(nullptr, AV_LOG_ERROR, "broken frame %d\n", 7);
    av_log(nullptr, AV_LOG_FATAL, "out of memory\n");
    av_log(nullptr, AV_LOG_WARNING, "deprecated pixel format\n");
    av_log(nullptr, AV_LOG_INFO, "stream info\n");
    const std::string& lines = m_log.Text();
    EXPECT_NE(lines.find("| AV MESSAGE: broken frame 7\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("| AV MESSAGE: out of memory\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("deprecated"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("stream info"), std::string::npos) << lines;
}

// A stream whose first read waits until the test opens the gate; it reports its deletion.
class GatedStream : public CMemoryStream {
public:
    // Shared by the test and the stream: the thread side deletes the stream at a time the test
    // does not control, and the events must outlive both.
    struct Gate {
        CEvent open;
        CEvent reading;
        CEvent deleted;
    };
    explicit GatedStream(std::shared_ptr<Gate> gate)
        : CMemoryStream(nullptr, 0, 16)
        , m_gate(std::move(gate))
    {
    }
    // Set in the destructor's body, while m_gate is still alive; members go only afterwards.
    ~GatedStream() override { m_gate->deleted.SetOne(); }
    int Read(void* buffer, int count) override
    {
        // Signalled before the wait, so the test knows the thread is held inside a read. The wait
        // is bounded, so a test that fails early does not block the thread for good.
        m_gate->reading.SetOne();
        m_gate->open.Wait(60000);
        return CMemoryStream::Read(buffer, count);
    }

private:
    std::shared_ptr<Gate> m_gate;
};

// Uses no fixture, whose TearDown expects Stop to succeed. The thread is held in a read while Stop
// times out, Cleanup runs and the thread object is destroyed; the decode must still finish on its
// own.
TEST(VideoDecoderThreadStopTest, AThreadLeftRunningKeepsItsDecodesAlive)
{
    LogCapture log;
    // Declared outside the inner block, because the thread still uses both queues after its object
    // is gone.
    CCircularBuffer<CVideoPacket> requests;
    CCircularBuffer<CVideoPacket> responses;
    auto gate = std::make_shared<GatedStream::Gate>();
    {
        CVideoDecoderThread thread;
        thread.SetQueues(&requests, &responses);
        ASSERT_TRUE(thread.Start());
        auto start = std::make_unique<CVideoPacket>(CVideoPacket::kStartDecode, 1);
        start->SetName("stuck.avi");
        start->SetStream(std::make_unique<GatedStream>(gate));
        ASSERT_TRUE(requests.Push(start));
        // Without this, Stop could come before the thread enters the read and succeed, and the
        // case would not be tested.
        ASSERT_TRUE(gate->reading.Wait(20000));

        EXPECT_FALSE(thread.Stop(50));
        // Its decodes and requests still belong to the running thread.
        auto ask = std::make_unique<CVideoPacket>(CVideoPacket::kDecodeFrame, 1);
        ASSERT_TRUE(requests.Push(ask));
        // Must leave the request in the queue, unlike Cleanup after a successful stop, which
        // clears it.
        thread.Cleanup();
        EXPECT_TRUE(requests.HasItems());
    }
    EXPECT_NE(log.Text().find("Video decoder thread did not stop within 50 ms and was left running"),
              std::string::npos)
        << log.Text();

    // The object is gone; the thread finishes its pass on the state it kept, then ends.
    gate->open.SetOne();
    // The stream's deletion is the sign that the decode was closed. The response is then popped
    // once without polling, so it must have been pushed before the stream was deleted.
    ASSERT_TRUE(gate->deleted.Wait(20000));
    std::unique_ptr<CVideoPacket> done = responses.Pop();
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->IsType(CVideoPacket::kDecodeDone));
}

}  // namespace
