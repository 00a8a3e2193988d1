/*
 * Checks the size arithmetic for fitting a video into a box, then probes real files for size and
 * duration. The clips are written to a temporary folder in three containers and read back through
 * a file stream. Files without a picture must make the probe fail and leave all three results at
 * zero.
 */
#include "utilities/video_playback/VideoDecoder.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include <gtest/gtest.h>

#include "ClipWriter.h"
#include "support/TempDir.h"
#include "utilities/Stream.h"

namespace {

using namespace video_test;

TEST(FitVideoSizeTest, KeepsTheAspectRatioInsideTheWantedBox)
{
    struct Case {
        int32_t videoWidth, videoHeight, wantedWidth, wantedHeight, width, height;
    };
    // The smaller of the two side ratios scales both sides, and -1 stands for the video's own
    // side. For 80x32 in 64x64 the ratios are 0.8 and 2, so the height is 32 * 0.8 = 25.6, cut to
    // 25.
    const Case cases[] = {
        {1920, 1080, 640, 640, 640, 360},
        {64, 48, -1, -1, 64, 48},      // the video's own size
        {64, 48, -1, 24, 32, 24},      // one side the video's own, the other limiting
        {80, 32, 64, 64, 64, 25},      // truncated, not rounded
        {64, 48, 128, 128, 128, 96},   // scaled up
        {1000, 10, 100, 100, 100, 1},  // never below one pixel
        {0, 48, 64, 48, 0, 0},         // no picture size
    };
    for (const Case& c : cases) {
        const VideoSize size = FitVideoSize(c.videoWidth, c.videoHeight, c.wantedWidth, c.wantedHeight);
        // The messages name the input, since the loop alone would not tell which row failed.
        EXPECT_EQ(size.width, c.width) << c.videoWidth << "x" << c.videoHeight << " in " << c.wantedWidth << "x"
                                       << c.wantedHeight;
        EXPECT_EQ(size.height, c.height) << c.videoWidth << "x" << c.videoHeight << " in " << c.wantedWidth
                                         << "x" << c.wantedHeight;
    }
}

TEST(VideoProbeTest, ReadsSizeAndDurationOfClips)
{
    testing_support::TempDir dir;
    struct Case {
        const char* file;
        ClipSpec spec;
    };
    // All three run at 24 frames a second, so 24, 12 and 48 frames last 1000, 500 and 2000 ms.
    const Case cases[] = {
        {"clip.avi", {"avi", "mjpeg", 64, 48, 24, 0, std::vector<Rgb>(24, kRed)}},
        {"clip.mkv", {"matroska", "mpeg4", 80, 32, 24, 2, std::vector<Rgb>(12, kGreen)}},
        {"clip.mp4", {"mp4", "mpeg4", 64, 48, 24, 0, std::vector<Rgb>(48, kBlue)}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Str() + c.file;
        ASSERT_EQ(WriteClip(path, c.spec), "") << c.file;
        CFileStream stream(path, CFileStream::kRead);
        float width = 0;
        float height = 0;
        int64_t durationMs = 0;
        ASSERT_TRUE(CVideoDecoderManager::Probe(stream, width, height, durationMs)) << c.file;
        EXPECT_EQ(width, static_cast<float>(c.spec.width)) << c.file;
        EXPECT_EQ(height, static_cast<float>(c.spec.height)) << c.file;
        // Multiplying before dividing keeps the integer result exact: 12 * 1000 / 24 is 500, while
        // 12 / 24 would already be 0.
        const int64_t expectedMs = static_cast<int64_t>(c.spec.frames.size()) * 1000 / c.spec.framesPerSecond;
        // A frame lasts about 42 ms at 24 frames a second, so the 50 ms allowance lets a container
        // be off by one frame but not by two.
        EXPECT_NEAR(static_cast<double>(durationMs), static_cast<double>(expectedMs), 50.0) << c.file;
    }
}

TEST(VideoProbeTest, FailsWithoutReportingASizeForFilesThatAreNoVideo)
{
    testing_support::TempDir dir;
    const std::string text = dir.Write("notes.txt", "This is not a video, just some words.\n");
    const std::string empty = dir.Write("empty.avi", "");
    const std::string audio = dir.Str() + "silence.wav";
    WriteSilentWav(audio, 500);
    // Three ways to be no video: plain text, an empty file with a video's extension, and audio
    // without a picture.
    for (const std::string& path : {text, empty, audio}) {
        CFileStream stream(path, CFileStream::kRead);
        // The results start at -1 so that the zeros expected below can only have been written by
        // the failed probe.
        float width = -1;
        float height = -1;
        int64_t durationMs = -1;
        EXPECT_FALSE(CVideoDecoderManager::Probe(stream, width, height, durationMs)) << path;
        EXPECT_EQ(width, 0.0f) << path;
        EXPECT_EQ(height, 0.0f) << path;
        EXPECT_EQ(durationMs, 0) << path;
    }
}

}  // namespace
