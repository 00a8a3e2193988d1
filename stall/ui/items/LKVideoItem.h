#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/render/LKSurfaceRenderable.h"

#include <memory>

class CVideoDecodeSession;
class CVideoFrame;
class ILKSurface;

namespace StallCommon {

// Plays a video file inside an item tree: frames from the process-wide video client are uploaded into
// two compositor surfaces in turn and the newest is drawn stretched over the item. Fires "onStarted"
// with the first frame of a playback it started and "onFinished" when a playback ends or cannot start.
class CLKVideoItem : public Core::CLKItem {
public:
    CLKVideoItem() = default;
    ~CLKVideoItem() override;

    // The factory packages register under the item type "Video".
    static CLKBaseItem* Create();

    const CTString& GetVideoSource() const { return m_videoSource; }
    // Takes over a decode session started elsewhere: no "onStarted" comes of it.
    void SetStream(CVideoDecodeSession* session);
    void Play();
    void Pause();

    bool IsLayer() const override { return true; }
    void CreateChildren() override;
    void RegisterProperties(CLKPropertyMap& properties) override;
    void AddRenderables(LKRenderList& list) override;
    void Draw(ILKCanvas* canvas) override;
    void DrawAfterChildren(ILKCanvas* canvas) override;
    void Invalidate() override;
    void OnFrameChanged() override;
    void OnVisibilityChanged() override;
    void OnAttached() override;
    void OnDetached() override;

private:
    void StartPlayback();
    void ReleaseVideo();
    void CreateSurfaces();
    void OnFrame(CVideoDecodeSession& session);
    void UpdateScale();
    void DestroySurface(ILKSurface*& surface);
    ILKSurface* GetPlaceholder();

    CTString m_videoSource;
    bool m_startPending = false;
    bool m_finishArmed = true;
    CVideoDecodeSession* m_session = nullptr;
    std::unique_ptr<CVideoFrame> m_currentFrame;
    int m_maxBufferedFrames = 5;
    int m_prerollFrames = 1;
    int m_decodeWidth = -1;
    int m_decodeHeight = -1;
    ILKSurface* m_surfaceA = nullptr;
    ILKSurface* m_surfaceB = nullptr;
    ILKSurface* m_front = nullptr;
    ILKSurface* m_back = nullptr;
    ILKSurface* m_placeholder = nullptr;
    CLKSurfaceRenderable m_renderable;
    float m_scaleWidth = 1.0f;
    float m_scaleHeight = 1.0f;
    float m_opacity = 1.0f;
    float m_rotation = 0.0f;
    bool m_looped = false;
};

}  // namespace StallCommon
