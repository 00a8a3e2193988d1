#include "utilities/video_playback/VideoDecoderManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "utilities/Stream.h"
#include "utilities/app_bus/CircularBuffer.h"

namespace {

// What a video item does with its session: takes a frame at every callback, or sees the end.
struct Receiver {
    void OnFrame(CVideoDecodeSession& session)
    {
        ++calls;
        if (session.IsFinished()) {
            ++finishedCalls;
            shownAtFinish = static_cast<int>(shown.size());
            if (stopWhenFinished) {
                manager->StopDecode(&session);
            }
            return;
        }
        if (std::unique_ptr<CVideoFrame> frame = session.PopFrame()) {
            shown.push_back(frame->GetWidth());
        }
    }

    int calls = 0;
    int finishedCalls = 0;
    int shownAtFinish = -1;
    // Frame numbers in the order they were taken.
    std::vector<int> shown;
    CVideoDecoderManager* manager = nullptr;
    bool stopWhenFinished = false;
};

// The manager on its queues with the test in the decoder thread's place, and a clock the test moves.
class VideoDecoderManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_manager.SetQueues(&m_requests, &m_responses);
        m_manager.SetClock([this] { return m_now; });
    }

    CVideoDecodeSession* Start(int32_t aheadCount)
    {
        auto stream = std::make_unique<CMemoryStream>(nullptr, 0, 16);
        return m_manager.StartDecode(std::move(stream), "clip.avi", -1, -1, false, 0.0f, aheadCount);
    }

    // Reads the requests like the decoder thread, counting the frames asked for by id.
    std::vector<std::unique_ptr<CVideoPacket>> TakeRequests()
    {
        std::vector<std::unique_ptr<CVideoPacket>> requests = m_requests.PopAll();
        for (const auto& request : requests) {
            if (request->IsType(CVideoPacket::kStartDecode) || request->IsType(CVideoPacket::kDecodeFrame)) {
                m_asked[request->GetId()] += request->GetCount();
            }
        }
        return requests;
    }

    // Sends up to `count` of the frames asked for and not yet sent; frame n is n pixels wide.
    void Serve(int32_t id, int count)
    {
        TakeRequests();
        for (int i = 0; i < count && m_sent[id] < m_asked[id]; ++i) {
            auto packet = std::make_unique<CVideoPacket>(CVideoPacket::kFrameDecoded, id);
            packet->SetCount(1);
            packet->SetFrame(std::make_unique<CVideoFrame>(++m_sent[id], 1));
            ASSERT_TRUE(m_responses.Push(packet));
        }
    }

    void SendDone(int32_t id)
    {
        auto packet = std::make_unique<CVideoPacket>(CVideoPacket::kDecodeDone, id);
        ASSERT_TRUE(m_responses.Push(packet));
    }

    // One main-loop pass after the clock moved.
    void UpdateAt(uint64_t elapsedMs)
    {
        m_now += elapsedMs;
        m_manager.Update();
    }

    CCircularBuffer<CVideoPacket> m_requests;
    CCircularBuffer<CVideoPacket> m_responses;
    CVideoDecoderManager m_manager;
    uint64_t m_now = 100000;
    std::map<int32_t, int> m_asked;
    std::map<int32_t, int> m_sent;
};

TEST_F(VideoDecoderManagerTest, StartAndStopSendTheirRequestsUnderNewIds)
{
    auto stream = std::make_unique<CMemoryStream>(nullptr, 0, 16);
    CStream* streamAddress = stream.get();
    CVideoDecodeSession* first =
        m_manager.StartDecode(std::move(stream), "promo.mp4", 640, 360, true, 2.5f, 4);
    CVideoDecodeSession* second = Start(5);
    EXPECT_EQ(first->GetDecoderId(), 1);
    EXPECT_EQ(second->GetDecoderId(), 2);
    EXPECT_EQ(first->GetOutstanding(), 4);

    std::vector<std::unique_ptr<CVideoPacket>> requests = TakeRequests();
    ASSERT_EQ(requests.size(), 2u);
    const CVideoPacket& start = *requests[0];
    EXPECT_EQ(start.GetType(), "RQST START DECODE");
    EXPECT_EQ(start.GetId(), 1);
    EXPECT_EQ(start.GetCount(), 4);
    EXPECT_EQ(start.GetName(), "promo.mp4");
    EXPECT_EQ(start.GetWidth(), 640);
    EXPECT_EQ(start.GetHeight(), 360);
    EXPECT_TRUE(start.GetPreview());
    EXPECT_FLOAT_EQ(start.GetStartTime(), 2.5f);
    EXPECT_EQ(start.GetStream(), streamAddress);

    m_manager.StopDecode(first);
    m_manager.StopDecode(first);  // already gone: nothing more is sent
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->GetType(), "RQST STOP DECODE");
    EXPECT_EQ(requests[0]->GetId(), 1);
    EXPECT_EQ(m_manager.GetSessionCount(), 1u);

    // Ids are never reused.
    EXPECT_EQ(Start(5)->GetDecoderId(), 3);
}

TEST_F(VideoDecoderManagerTest, ResponsesOfAStoppedSessionAreDeletedUnread)
{
    CVideoDecodeSession* session = Start(5);
    m_manager.StopDecode(session);
    // The decoder thread had already sent frames before it saw the stop.
    Serve(1, 3);
    SendDone(1);
    auto destroy = std::make_unique<CVideoPacket>(CVideoPacket::kDecodeDestroy, 1);
    ASSERT_TRUE(m_responses.Push(destroy));
    UpdateAt(0);
    EXPECT_FALSE(m_responses.HasItems());
    EXPECT_EQ(m_manager.GetSessionCount(), 0u);
    // Only the start and the stop were ever sent.
    EXPECT_EQ(TakeRequests().size(), 0u);
}

TEST_F(VideoDecoderManagerTest, KeepsQueuedPlusOutstandingAtTheAheadCount)
{
    CVideoDecodeSession* session = Start(5);
    Serve(1, 3);
    UpdateAt(0);
    EXPECT_EQ(session->GetQueuedFrames(), 3);
    EXPECT_EQ(session->GetOutstanding(), 2);
    EXPECT_TRUE(TakeRequests().empty());

    Serve(1, 2);
    UpdateAt(0);
    session->PopFrame();
    session->PopFrame();
    UpdateAt(0);
    std::vector<std::unique_ptr<CVideoPacket>> requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->GetType(), "RQST DECODE FRAME");
    EXPECT_EQ(requests[0]->GetCount(), 2);
    EXPECT_EQ(session->GetQueuedFrames() + session->GetOutstanding(), 5);

    // Passes without new frames ask for nothing more.
    UpdateAt(0);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(VideoDecoderManagerTest, PacesAfterThePreRollAtFortyOneMillisecondsWithoutCatchingUp)
{
    Receiver receiver;
    CVideoDecodeSession* session = Start(5);
    session->SetPreRoll(3);
    session->SetFrameCallback(&receiver, &Receiver::OnFrame);
    session->Resume();
    EXPECT_EQ(receiver.calls, 1);

    // Before playback only the first arriving frame is handed out, to end the starved state.
    Serve(1, 1);
    UpdateAt(10);
    EXPECT_EQ(receiver.shown, (std::vector<int>{1}));
    Serve(1, 1);
    UpdateAt(10);
    Serve(1, 1);
    UpdateAt(10);
    // The pre-roll counts arrivals: frames 1 to 3 have come, playback starts now.
    EXPECT_EQ(receiver.shown, (std::vector<int>{1, 2}));

    struct Pass {
        uint64_t elapsedMs;
        int shownAfter;
    };
    const Pass passes[] = {
        {40, 2}, {1, 3},    // due 41 ms after the first
        {20, 3}, {21, 4},   // and every 41 ms after that
        {500, 5},           // a stall gives one frame, not a burst
        {1, 5}, {40, 6},    // the next is due 41 ms after the late one
    };
    for (const Pass& pass : passes) {
        Serve(1, 5);
        UpdateAt(pass.elapsedMs);
        EXPECT_EQ(static_cast<int>(receiver.shown.size()), pass.shownAfter) << "after " << pass.elapsedMs << " ms";
    }
    EXPECT_EQ(receiver.shown, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(VideoDecoderManagerTest, APreRollAboveTheAheadCountStillStartsPlayback)
{
    for (int32_t preRoll : {3, 4, 10}) {
        Receiver receiver;
        CVideoDecodeSession* session = Start(2);
        const int32_t id = session->GetDecoderId();
        session->SetPreRoll(preRoll);
        session->SetFrameCallback(&receiver, &Receiver::OnFrame);
        session->Resume();
        for (int pass = 0; pass < 20; ++pass) {
            Serve(id, 1);
            UpdateAt(41);
        }
        EXPECT_GT(receiver.shown.size(), 10u) << "pre-roll " << preRoll;
        m_manager.StopDecode(session);
    }
}

TEST_F(VideoDecoderManagerTest, ResumeWaitsForThePreRollAgain)
{
    Receiver receiver;
    CVideoDecodeSession* session = Start(4);
    session->SetPreRoll(3);
    session->SetFrameCallback(&receiver, &Receiver::OnFrame);
    session->Resume();
    for (int pass = 0; pass < 6; ++pass) {
        Serve(1, 4);
        UpdateAt(41);
    }
    ASSERT_FALSE(receiver.shown.empty());

    // Paused, the queue fills up to the ahead count.
    session->Pause();
    Serve(1, 4);
    UpdateAt(41);
    Serve(1, 4);
    UpdateAt(41);
    ASSERT_EQ(session->GetQueuedFrames(), 4);

    // Resumed with frames waiting: they are the pre-roll, playback goes on at once.
    size_t shownBefore = receiver.shown.size();
    session->Resume();
    UpdateAt(1);
    EXPECT_EQ(receiver.shown.size(), shownBefore + 2);

    // Resumed with none waiting: nothing is shown before three new frames arrive (the first answers the
    // starved state).
    session->Pause();
    while (session->PopFrame()) {
    }
    UpdateAt(41);
    TakeRequests();
    session->Resume();
    shownBefore = receiver.shown.size();
    for (int arrived = 1; arrived <= 3; ++arrived) {
        Serve(1, 1);
        UpdateAt(41);
        const size_t expected = shownBefore + (arrived == 1 ? 1 : arrived == 2 ? 1 : 2);
        EXPECT_EQ(receiver.shown.size(), expected) << arrived << " arrived";
    }
}

TEST_F(VideoDecoderManagerTest, TheEndIsReportedOnceTheQueueIsEmpty)
{
    // Shorter than its pre-roll: what came is still played.
    Receiver receiver;
    receiver.manager = &m_manager;
    receiver.stopWhenFinished = true;
    CVideoDecodeSession* session = Start(5);
    session->SetPreRoll(5);
    session->SetFrameCallback(&receiver, &Receiver::OnFrame);
    session->Resume();
    Serve(1, 3);
    SendDone(1);
    for (int pass = 0; pass < 10 && m_manager.GetSessionCount() > 0; ++pass) {
        UpdateAt(41);
    }
    EXPECT_EQ(receiver.shown, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(receiver.finishedCalls, 1);
    EXPECT_EQ(receiver.shownAtFinish, 3);

    // The receiver stopped the decode from inside its callback when it saw the end.
    EXPECT_EQ(m_manager.GetSessionCount(), 0u);
    std::vector<std::unique_ptr<CVideoPacket>> requests = TakeRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()->GetType(), "RQST STOP DECODE");
    UpdateAt(41);
    EXPECT_EQ(receiver.finishedCalls, 1);
}

TEST_F(VideoDecoderManagerTest, ADecodeThatCannotBeRequestedEndsAtOnce)
{
    CCircularBuffer<CVideoPacket> tinyQueue(2);  // room for one request
    m_manager.SetQueues(&tinyQueue, &m_responses);
    CVideoDecodeSession* queued = Start(5);
    CVideoDecodeSession* refused = Start(5);
    EXPECT_FALSE(queued->IsEnded());
    EXPECT_TRUE(refused->IsFinished());
    EXPECT_EQ(refused->GetOutstanding(), 0);

    Receiver receiver;
    refused->SetFrameCallback(&receiver, &Receiver::OnFrame);
    refused->Resume();
    UpdateAt(41);
    EXPECT_GE(receiver.finishedCalls, 2);
    EXPECT_FALSE(refused->IsPlaying());
    // Stopped playing: no more calls.
    const int calls = receiver.calls;
    UpdateAt(41);
    EXPECT_EQ(receiver.calls, calls);
    EXPECT_TRUE(receiver.shown.empty());
    tinyQueue.Clear();
}

}  // namespace
