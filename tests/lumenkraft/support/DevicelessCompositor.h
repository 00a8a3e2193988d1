#pragma once

#include "lumenkraft/render/ILKCompositor.h"

#include <vector>

namespace testing_support {

// What the test compositors answer alike, having no device or window: set-up, resizing and window modes do
// nothing, and the clip stack falls back to the whole frame.
class DevicelessCompositor : public ILKCompositor {
public:
    explicit DevicelessCompositor(const LKPoint& frameSize)
        : m_frameSize(frameSize)
    {}

    int Initialize() override { return 0; }
    void Shutdown() override {}
    void Shake() override {}
    int Resize(int, int) override { return 0; }
    const LKPoint& GetFrameSize() override { return m_frameSize; }
    void ToggleFullscreen() override {}
    void SetFullscreen(bool) override {}
    void SetScale(float, float) override {}
    std::string DumpSurfaces() override { return {}; }
    std::string DumpTextures() override { return {}; }
    void PushClipRect(const LKRect& rect) override { m_clips.push_back(rect); }
    void PopClipRect() override
    {
        if (!m_clips.empty()) {
            m_clips.pop_back();
        }
    }
    LKRect GetClipRect() override { return m_clips.empty() ? LKRect(LKPoint(), m_frameSize) : m_clips.back(); }
    void Present() override {}

protected:
    LKPoint m_frameSize;
    std::vector<LKRect> m_clips;
};

}  // namespace testing_support
