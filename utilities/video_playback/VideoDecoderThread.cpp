/*
 * Runs the decodes on a worker thread: a pass drains the request queue into a map of decoders by
 * id, then steps each decoder once and removes those that have ended. The map and the queue
 * pointers live in a State that the worker's callbacks share. SetQueues has to come before Start,
 * which ties the request queue's wake to the worker, and Cleanup belongs after a successful Stop.
 */
#include "utilities/video_playback/VideoDecoderThread.h"

#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/VideoDecoder.h"

#include <map>
#include <string>

namespace {

constexpr const char* kVideoDecoderThreadCategory = "VideoDecoder";

}  // namespace

// There is no lock: the decoders belong to the worker's callbacks while it runs, and Cleanup
// touches them only once it has stopped.
struct CVideoDecoderThread::State {
    CCircularBuffer<CVideoPacket>* requests = nullptr;
    CCircularBuffer<CVideoPacket>* responses = nullptr;
    std::map<int32_t, std::unique_ptr<CVideoDecoder>> decoders;
};

CVideoDecoderThread::CVideoDecoderThread()
    : m_state(std::make_shared<State>())
{
    m_worker.SetName("VideoDecoder");
}

CVideoDecoderThread::~CVideoDecoderThread()
{
    // A thread already told to stop (and perhaps left running) is not waited for again.
    if (m_worker.IsRunning() && !m_worker.GetStopEvent().IsSet()) {
        Stop();
    }
}

void CVideoDecoderThread::SetQueues(CCircularBuffer<CVideoPacket>* requests, CCircularBuffer<CVideoPacket>* responses)
{
    m_state->requests = requests;
    m_state->responses = responses;
}

bool CVideoDecoderThread::Start()
{
    // The callbacks capture this copy and not the object itself, so the State lives on even if the
    // object is deleted while the thread is still running.
    std::shared_ptr<State> state = m_state;
    if (state->requests) {
        state->requests->SetTakerWake(m_worker.GetWake());
    }
    // With no video open nothing is decoded: the thread sleeps until a request comes.
    m_worker.SetWakeStep([state] { ThreadPass(*state); }, {}, [state] { return state->decoders.empty(); });
    return m_worker.Start(
        kPeriodMs, [state] { ThreadPass(*state); }, [state] { CloseDecoders(*state); });
}

bool CVideoDecoderThread::Stop(uint32_t timeoutMs)
{
    if (m_worker.Stop(timeoutMs)) {
        return true;
    }
    LOG_ERROR(kVideoDecoderThreadCategory, "Video decoder thread did not stop within %u ms and was left running",
              timeoutMs);
    return false;
}

void CVideoDecoderThread::Cleanup()
{
    if (m_worker.IsRunning()) {
        LOG_ERROR(kVideoDecoderThreadCategory,
                  "Video decoder thread still running, its requests and decoders are left to it");
        return;
    }
    if (m_state->requests) {
        m_state->requests->Clear();
    }
    CloseDecoders(*m_state);
}

void CVideoDecoderThread::ThreadPass(State& state)
{
    if (!state.requests || !state.responses) {
        return;
    }
    // All requests are handled before any decoding, so a queued stop spares its decode another
    // step and a new decode gets its first step in the same pass.
    while (std::unique_ptr<CVideoPacket> request = state.requests->Pop()) {
        HandleRequest(state, *request);
    }
    DecodeStep(state);
}

void CVideoDecoderThread::HandleRequest(State& state, CVideoPacket& request)
{
    const int32_t id = request.GetId();
    if (request.IsType(CVideoPacket::kStartDecode)) {
        // A new decode under an id still in use replaces the old one.
        auto decoder = std::make_unique<CVideoDecoder>(request);
        decoder->Open();
        // A video that could not be opened is stored too: it is already ended, so its first Step
        // reports that and DecodeStep then removes it.
        state.decoders[id] = std::move(decoder);
    } else if (request.IsType(CVideoPacket::kDecodeFrame)) {
        auto found = state.decoders.find(id);
        // A request for more frames can cross with the end of its decode; it then finds no decoder
        // and is ignored.
        if (found != state.decoders.end()) {
            found->second->AddWanted(request.GetCount());
        }
    } else if (request.IsType(CVideoPacket::kStopDecode)) {
        // Erasing an unknown id does nothing, so a stop is answered even when the decode has
        // already ended by itself.
        state.decoders.erase(id);
        auto response = std::make_unique<CVideoPacket>(CVideoPacket::kDecodeDestroy, id);
        if (!state.responses->Push(response)) {
            LOG_ERROR(kVideoDecoderThreadCategory, "Video response queue full, %s dropped",
                      CVideoPacket::kDecodeDestroy);
        }
    }
}

void CVideoDecoderThread::DecodeStep(State& state)
{
    for (auto it = state.decoders.begin(); it != state.decoders.end();) {
        // The step comes before the end check so that the decoder can send its last response
        // before it is deleted. As a step sends at most one frame, three open videos give at most
        // three frames a pass and none holds up the others for long.
        it->second->Step(*state.responses);
        if (it->second->IsEnded()) {
            it = state.decoders.erase(it);
        } else {
            ++it;
        }
    }
}

void CVideoDecoderThread::CloseDecoders(State& state)
{
    state.decoders.clear();
}
