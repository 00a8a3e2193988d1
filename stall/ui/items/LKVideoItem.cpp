/*
 * Shows a video as an item that the compositor draws directly. StartPlayback opens the source and
 * starts a decode session, which then calls OnFrame; that uploads the new frame to the back
 * surface and swaps it to the front. AddRenderables lists the front surface, or a black
 * placeholder while there is none. Attaching or becoming visible starts playback when a source is
 * set and no session is held, and detaching gives up the session and the surfaces.
 */
#include "stall/ui/items/LKVideoItem.h"

#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/ILKSurface.h"
#include "lumenkraft/render/LKImageRef.h"
#include "utilities/Stream.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/VideoDecodeSession.h"
#include "utilities/video_playback/VideoDecoderManager.h"
#include "utilities/video_playback/VideoFrame.h"

#include <cmath>

namespace StallCommon {

namespace {

constexpr char kCategory[] = "VideoItem";
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.295776f;
const LKColor kFrameSurfaceColor(0xFF32CD32u);
const LKColor kPlaceholderColor(0xFF000000u);
// 32-bit B, G, R, A, as the decoder delivers its frames.
constexpr int kPixelFormatBgra = 1;

// The image is given the frame's own pixel pointer, so the frame must live at least until Upload
// returns.
void UploadFrame(ILKSurface& surface, const CVideoFrame& frame)
{
    LKImageRef image;
    image.Assign(frame.GetWidth(), frame.GetHeight(), kPixelFormatBgra, frame.GetStride(), frame.GetPixels(), 0,
                 nullptr, nullptr);
    surface.Upload(image);
}

}  // namespace

CLKVideoItem::~CLKVideoItem()
{
    // The base destructor detaches without reaching this class's slot: let go of what the item holds here.
    ReleaseVideo();
    if (GetCompositor()) {
        // m_front and m_back only point to these two, so they are not destroyed themselves.
        DestroySurface(m_surfaceA);
        DestroySurface(m_surfaceB);
        DestroySurface(m_placeholder);
    }
}

CLKBaseItem* CLKVideoItem::Create() { return new CLKVideoItem; }

// Stops the session held so far and takes the new one, which must therefore be a different one.
// Null just ends the current video.
void CLKVideoItem::SetStream(CVideoDecodeSession* session)
{
    ReleaseVideo();
    m_session = session;
    if (m_session) {
        m_session->SetFrameCallback(this, &CLKVideoItem::OnFrame);
        if (IsAttached()) {
            // Picks up a frame the session may already have, without waiting for its next
            // callback.
            OnFrame(*m_session);
        }
    }
}

// Only resumes a session that exists; opening the source is left to StartPlayback.
void CLKVideoItem::Play()
{
    LOG_TRACE(kCategory, "Play/Resume Video: %s", m_videoSource.c_str());
    if (m_session) {
        m_session->SetPlaying(true);
    }
}

void CLKVideoItem::Pause()
{
    LOG_TRACE(kCategory, "Pause Video: %s", m_videoSource.c_str());
    if (m_session) {
        m_session->Pause();
    }
}

void CLKVideoItem::CreateChildren()
{
    m_session = nullptr;
    m_currentFrame.reset();
    // These names must match the ones StartPlayback and OnFrame fire.
    DeclareEvent("onStarted");
    DeclareEvent("onFinished");
    CLKItem::CreateChildren();
}

void CLKVideoItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    // Setting the path starts nothing: it is read the next time StartPlayback runs, which also
    // happens when a video loops.
    properties.Add("video-src", LKFunctionProperty<CTString>(
                                    properties, "video-src", [this]() { return GetVideoSource(); },
                                    [this](CTString path) { m_videoSource = std::move(path); }));
    // UpdateScale overwrites both scales with each new frame and item size, so values set here
    // last only until then.
    properties.Add("scale-width", LKMemberProperty(properties, "scale-width", &m_scaleWidth));
    properties.Add("scale-height", LKMemberProperty(properties, "scale-height", &m_scaleHeight));
    properties.Add("opacity", LKMemberProperty(properties, "opacity", &m_opacity));
    // Kept in radians but read and set in degrees: 90 is stored as about 1.5708.
    properties.Add("rotation", LKFunctionProperty<float>(
                                   properties, "rotation", [this]() { return m_rotation * kDegreesPerRadian; },
                                   [this](float degrees) { m_rotation = degrees * kRadiansPerDegree; }));
    // The frame counts and the decode size are read when playback starts, so a change applies to
    // the next start. "looped" is read at the end of the video and still affects the current one.
    properties.Add("buffered-frame-count", LKMemberProperty(properties, "buffered-frame-count", &m_prerollFrames));
    properties.Add("max-buffered-frame-count",
                   LKMemberProperty(properties, "max-buffered-frame-count", &m_maxBufferedFrames));
    properties.Add("video-width", LKMemberProperty(properties, "video-width", &m_decodeWidth));
    properties.Add("video-height", LKMemberProperty(properties, "video-height", &m_decodeHeight));
    properties.Add("looped", LKMemberProperty(properties, "looped", &m_looped));
}

void CLKVideoItem::AddRenderables(LKRenderList& list)
{
    if (!IsVisible()) {
        return;
    }
    ILKSurface* surface = m_front;
    // The black placeholder is made at the item's size: it is drawn unscaled whatever the last frame set.
    LKPoint scale(m_scaleWidth, m_scaleHeight);
    if (!surface) {
        surface = GetPlaceholder();
        scale = LKPoint(1.0f, 1.0f);
    }
    if (!surface) {
        return;
    }
    m_renderable.Set(GetCompositor(), surface, ToRootCoordinates(LKPoint(0, 0)), scale, 0, 0, m_rotation, m_opacity);
    // The list gets the address of a member, so the item must outlive the list's use of it.
    list.push_back(&m_renderable);
}

// Frames go to the compositor's surfaces, never through a canvas or an invalidation.
void CLKVideoItem::Draw(ILKCanvas*) {}

void CLKVideoItem::DrawAfterChildren(ILKCanvas*) {}

void CLKVideoItem::Invalidate() {}

void CLKVideoItem::OnFrameChanged()
{
    CLKItem::OnFrameChanged();
    if (m_currentFrame) {
        UpdateScale();
    }
    // Dropped because it has the old size; GetPlaceholder makes a new one when it is next needed.
    DestroySurface(m_placeholder);
}

// Hiding only pauses, so the session is kept and showing the item again resumes it. Playback is
// started here only when there is no session.
void CLKVideoItem::OnVisibilityChanged()
{
    CLKItem::OnVisibilityChanged();
    if (!IsVisibleInTree()) {
        Pause();
    } else if (m_session) {
        Play();
    } else if (!m_videoSource.empty()) {
        StartPlayback();
    }
}

// A frame kept from before attaching is shown at once. Failing that, a waiting session is asked
// for one, and with no session the source is started.
void CLKVideoItem::OnAttached()
{
    if (m_currentFrame) {
        if (!m_back) {
            CreateSurfaces();
        }
        UpdateScale();
        if (m_front) {
            // Goes to the front surface, since no swap follows here. The surface is null when
            // CreateSurfaces failed.
            UploadFrame(*m_front, *m_currentFrame);
        }
    } else if (m_session) {
        OnFrame(*m_session);
    } else if (!m_videoSource.empty()) {
        StartPlayback();
    }
    CLKItem::OnAttached();
}

// The surfaces are given back through the compositor, so this comes before the base class
// detaches. The session goes too, so attaching again plays the source from its start.
void CLKVideoItem::OnDetached()
{
    ReleaseVideo();
    DestroySurface(m_surfaceA);
    DestroySurface(m_surfaceB);
    DestroySurface(m_placeholder);
    // Both point to surfaces just destroyed; clearing them also makes the next frame create new
    // ones.
    m_front = nullptr;
    m_back = nullptr;
    CLKItem::OnDetached();
}

// Replaces whatever is playing. A source that cannot be opened or decoded fires onFinished, so a
// listener waiting for the end still gets it. The surfaces stay, so a looping video shows its last
// picture until the next frame arrives.
void CLKVideoItem::StartPlayback()
{
    ReleaseVideo();
    std::unique_ptr<CStream> stream(GetPackageManager().OpenFile(m_videoSource));
    if (!stream) {
        LOG_TRACE(kCategory, "Failed to load video stream for: %s", m_videoSource.c_str());
        FireEvent("onFinished");
        return;
    }
    CVideoDecodeSession* session = nullptr;
    if (g_pVideoDecoderManager) {
        session = g_pVideoDecoderManager->StartDecode(std::move(stream), m_videoSource, m_decodeWidth, m_decodeHeight,
                                                      false, 0.0f, m_maxBufferedFrames);
    }
    if (!session) {
        // The stream, when the client never took it, goes with this scope.
        LOG_TRACE(kCategory, "Failed to start video playback for: %s", m_videoSource.c_str());
        FireEvent("onFinished");
        return;
    }
    session->SetPreRoll(m_prerollFrames);
    session->Resume();
    SetStream(session);
    // OnFrame clears each flag when it acts on it, so a playback reports its start and its end
    // once.
    m_startPending = true;
    m_finishArmed = true;
}

void CLKVideoItem::ReleaseVideo()
{
    m_currentFrame.reset();
    if (m_session) {
        CVideoDecodeSession* session = m_session;
        // Cleared before StopDecode so that the item no longer refers to a session that is being
        // stopped. A second call finds nothing to do.
        m_session = nullptr;
        if (g_pVideoDecoderManager) {
            g_pVideoDecoderManager->StopDecode(session);
        }
    }
}

// Makes both surfaces at the video frame's size, or neither: if one fails the other is given back,
// and OnFrame tries again with its next frame.
void CLKVideoItem::CreateSurfaces()
{
    ILKCompositor* compositor = GetCompositor();
    if (!compositor || !m_currentFrame) {
        return;
    }
    const int width = m_currentFrame->GetWidth();
    const int height = m_currentFrame->GetHeight();
    m_surfaceA = compositor->CreateSurface(width, height, false);
    m_surfaceB = compositor->CreateSurface(width, height, false);
    if (!m_surfaceA || !m_surfaceB) {
        DestroySurface(m_surfaceA);
        DestroySurface(m_surfaceB);
        return;
    }
    m_surfaceA->Clear(kFrameSurfaceColor);
    m_surfaceB->Clear(kFrameSurfaceColor);
    m_front = m_surfaceA;
    m_back = m_surfaceB;
    UpdateScale();
}

// Takes at most one frame per call and looks for the end even when there was none.
void CLKVideoItem::OnFrame(CVideoDecodeSession& session)
{
    if (std::unique_ptr<CVideoFrame> frame = session.PopFrame()) {
        m_currentFrame = std::move(frame);
        if (!m_back) {
            CreateSurfaces();
        }
        UpdateScale();
        // Without a compositor (not yet attached) the frame is only kept: attaching uploads it.
        if (m_back) {
            UploadFrame(*m_back, *m_currentFrame);
            // Drawing never uses the surface being written. With A in front, the first frame goes
            // to B, then B is in front and A takes the next one.
            std::swap(m_front, m_back);
        }
        if (m_startPending) {
            FireEvent("onStarted");
            m_startPending = false;
        }
    }
    if (session.IsFinished() && m_finishArmed) {
        // Cleared before StartPlayback, which sets it again; clearing it afterwards would keep the
        // new round from ever ending.
        m_finishArmed = false;
        if (m_looped) {
            LOG_TRACE(kCategory, "Looping Video: %s, ID = %d", m_videoSource.c_str(), session.GetDecoderId());
            // This stops the session passed in, so session must not be used after this line.
            StartPlayback();
        } else {
            LOG_TRACE(kCategory, "Finished Video: %s, ID = %d", m_videoSource.c_str(), session.GetDecoderId());
            FireEvent("onFinished");
        }
    }
}

// Stretches the picture to the item, each direction on its own: a 1280 wide frame in a 640 wide
// item gets 0.5. A frame without size is skipped to avoid dividing by zero.
void CLKVideoItem::UpdateScale()
{
    if (!m_currentFrame || m_currentFrame->GetWidth() <= 0 || m_currentFrame->GetHeight() <= 0) {
        return;
    }
    m_scaleWidth = GetWidth() / static_cast<float>(m_currentFrame->GetWidth());
    m_scaleHeight = GetHeight() / static_cast<float>(m_currentFrame->GetHeight());
}

// Takes the pointer by reference and clears it even without a compositor. Copies in m_front or
// m_back are not touched.
void CLKVideoItem::DestroySurface(ILKSurface*& surface)
{
    if (surface && GetCompositor()) {
        GetCompositor()->DestroySurface(surface);
    }
    surface = nullptr;
}

ILKSurface* CLKVideoItem::GetPlaceholder()
{
    ILKCompositor* compositor = GetCompositor();
    if (!compositor) {
        return nullptr;
    }
    if (!m_placeholder) {
        // Rounded up so that a fractional size is fully covered: 99.2 gives 100.
        m_placeholder = compositor->CreateSurface(static_cast<int>(std::ceil(GetWidth())),
                                                  static_cast<int>(std::ceil(GetHeight())), false);
    }
    // Asked on every call, so the black is filled in again whenever the surface reports itself
    // dirty.
    if (m_placeholder && m_placeholder->IsDirty()) {
        m_placeholder->Clear(kPlaceholderColor);
    }
    return m_placeholder;
}

}  // namespace StallCommon
