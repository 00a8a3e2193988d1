/*
 * Keeps the client's half of video decoding: a map from decode id to session, tied to the decoder
 * thread by two queues. StartDecode and StopDecode put requests on one queue; Update drains the
 * other into the sessions, asks for more frames and then paces them. Responses are matched to
 * sessions by id alone, so one that arrives after its session was removed finds nothing and is
 * dropped. SetQueues has to come first: until then Update does nothing and a start gives a session
 * that has already ended.
 */
#include "utilities/video_playback/VideoDecoderManager.h"

#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/StreamInput.h"

#include "utilities/video_playback/VideoLibraries.h"

#include <chrono>

CVideoDecoderManager* g_pVideoDecoderManager = nullptr;

namespace {

constexpr const char* kVideoDecoderManagerCategory = "VideoDecoder";

}  // namespace

CVideoDecoderManager::~CVideoDecoderManager()
{
    // During a pass DeleteSessions only moves the sessions to m_stoppedInPass, so that list has to
    // be emptied after it.
    DeleteSessions();
    m_stoppedInPass.clear();
    if (m_responses) {
        m_responses->Clear();
    }
}

void CVideoDecoderManager::SetQueues(CCircularBuffer<CVideoPacket>* requests, CCircularBuffer<CVideoPacket>* responses)
{
    m_requests = requests;
    m_responses = responses;
}

CVideoDecodeSession* CVideoDecoderManager::StartDecode(std::unique_ptr<CStream> stream, const std::string& name,
                                                       int32_t width, int32_t height, bool preview, float startTime,
                                                       int32_t aheadCount)
{
    // Ids count up from 1 instead of being reused, so a response still queued for a stopped decode
    // cannot reach a newer session.
    const int32_t id = m_nextId++;
    auto request = std::make_unique<CVideoPacket>(CVideoPacket::kStartDecode, id);
    request->SetCount(aheadCount);
    request->SetName(name);
    request->SetSize(width, height);
    request->SetPreview(preview);
    request->SetStartTime(startTime);
    request->SetStream(std::move(stream));
    const bool queued = PushRequest(request);

    auto session = std::make_unique<CVideoDecodeSession>(id, aheadCount);
    if (!queued) {
        // No decode will ever answer: the session ends without frames.
        session->AddOutstanding(-aheadCount);
        // With an aheadCount of 3 the session was created expecting 3 frames; the -3 above takes
        // them back, and the end mark keeps RequestFrames from asking again.
        session->SetEnded();
    }
    CVideoDecodeSession* result = session.get();
    m_sessions[id] = std::move(session);
    return result;
}

void CVideoDecoderManager::StopDecode(CVideoDecodeSession* session)
{
    // Found by address: a session already deleted is never touched.
    auto found = m_sessions.begin();
    while (found != m_sessions.end() && found->second.get() != session) {
        ++found;
    }
    if (found == m_sessions.end()) {
        return;
    }
    // The pointer is used only from here on, after the search has shown that the map still owns
    // it.
    session->ClearFrameCallback();
    auto request = std::make_unique<CVideoPacket>(CVideoPacket::kStopDecode, found->first);
    PushRequest(request);
    // During a pass this may be running inside a callback of the same session, so the object is
    // moved aside first and the erase below removes only an empty entry.
    if (m_updating) {
        m_stoppedInPass.push_back(std::move(found->second));
    }
    m_sessions.erase(found);
}

void CVideoDecoderManager::Update()
{
    if (!m_requests || !m_responses) {
        return;
    }
    m_updating = true;
    // Everything that has arrived is handed out first, so that RequestFrames decides on up-to-date
    // sessions.
    while (std::unique_ptr<CVideoPacket> response = m_responses->Pop()) {
        HandleResponse(*response);
    }
    // Callbacks may start or stop decodes and so change the map; the loop therefore walks a copy
    // of the ids and looks each one up again. With ids 1, 2 and 3, if the callback of 1 stops 2,
    // the lookup of 2 fails and 3 is still served. A decode started meanwhile waits for the next
    // pass.
    std::vector<int32_t> ids;
    ids.reserve(m_sessions.size());
    for (const auto& entry : m_sessions) {
        ids.push_back(entry.first);
    }
    for (int32_t id : ids) {
        auto found = m_sessions.find(id);
        if (found == m_sessions.end()) {
            continue;
        }
        RequestFrames(*found->second);
        // The iterator must not be used after this call, as a callback may have erased its entry.
        found->second->Pace(m_clock());
    }
    m_updating = false;
    // The loops above have returned from their callbacks, so the sessions set aside can be deleted
    // now.
    m_stoppedInPass.clear();
}

bool CVideoDecoderManager::HasRunningSession() const
{
    for (const auto& entry : m_sessions) {
        if (entry.second->IsPlaying() && !entry.second->IsFinished()) {
            return true;
        }
    }
    return false;
}

void CVideoDecoderManager::DeleteSessions()
{
    if (m_updating) {
        for (auto& entry : m_sessions) {
            m_stoppedInPass.push_back(std::move(entry.second));
        }
    }
    m_sessions.clear();
}

bool CVideoDecoderManager::Probe(CStream& stream, float& width, float& height, int64_t& durationMs)
{
    width = 0.0f;
    height = 0.0f;
    durationMs = 0;
    CStreamInput input(stream);
    if (input.Open() < 0) {
        return false;
    }
    AVFormatContext* format = input.GetFormatContext();
    // Some containers do not give the picture size in their header; this call reads ahead in the
    // stream to fill it in.
    if (VideoLib().avformat_find_stream_info(format, nullptr) < 0) {
        return false;
    }
    const AVStream* video = nullptr;
    // The first video stream wins: the loop condition stops as soon as one is found.
    for (unsigned i = 0; i < format->nb_streams && !video; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video = format->streams[i];
        }
    }
    if (!video) {
        return false;
    }
    width = static_cast<float>(video->codecpar->width);
    height = static_cast<float>(video->codecpar->height);
    // FFmpeg gives the duration in microseconds, so 2500000 becomes 2.5 seconds and then 2500 ms.
    // An unknown duration stays 0 and the probe still succeeds.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        durationMs = static_cast<int64_t>(static_cast<double>(format->duration) / 1000000.0 * 1000.0);
    }
    return true;
}

void CVideoDecoderManager::HandleResponse(CVideoPacket& response)
{
    auto found = m_sessions.find(response.GetId());
    if (found == m_sessions.end()) {
        return;
    }
    // A kDecodeDestroy response matches neither branch and needs no work, since StopDecode has
    // already removed the session.
    if (response.IsType(CVideoPacket::kFrameDecoded)) {
        if (std::unique_ptr<CVideoFrame> frame = response.TakeFrame()) {
            found->second->ReceiveFrame(std::move(frame));
        }
    } else if (response.IsType(CVideoPacket::kDecodeDone)) {
        found->second->SetEnded();
    }
}

void CVideoDecoderManager::RequestFrames(CVideoDecodeSession& session)
{
    // An ended decode is gone from the decoder thread: nothing more will come.
    const int32_t count = session.IsEnded() ? 0 : session.GetFramesToRequest();
    if (count <= 0) {
        return;
    }
    auto request = std::make_unique<CVideoPacket>(CVideoPacket::kDecodeFrame, session.GetDecoderId());
    request->SetCount(count);
    // Frames count as outstanding only once their request is queued; after a refused push the
    // count is unchanged and a later pass can ask again.
    if (PushRequest(request)) {
        session.AddOutstanding(count);
    }
}

bool CVideoDecoderManager::PushRequest(std::unique_ptr<CVideoPacket>& request)
{
    if (m_requests && m_requests->Push(request)) {
        return true;
    }
    // The packet is read after a refused push, so Push must leave it with the caller when it
    // fails.
    LOG_ERROR(kVideoDecoderManagerCategory, "Video request queue unavailable, %s for decode %d dropped",
              request->GetType().c_str(), request->GetId());
    return false;
}

uint64_t CVideoDecoderManager::TickCount()
{
    // The steady clock never runs backwards, but its zero point is arbitrary: only differences
    // between two ticks mean anything.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
