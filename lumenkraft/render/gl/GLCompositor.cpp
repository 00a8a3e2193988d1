#include "lumenkraft/render/gl/GLCompositor.h"

#include "lumenkraft/render/ILKSurface.h"
#include "lumenkraft/render/ILKTexture.h"

class CGLSurface : public ILKSurface {};
class CGLTexture : public ILKTexture {};
struct CGLCompositor::Device {};

CGLCompositor::CGLCompositor() = default;
CGLCompositor::~CGLCompositor() = default;
void CGLCompositor::RequestContextAttributes() {}
void CGLCompositor::SetWindow(SDL_Window* window) { m_window = window; }
int CGLCompositor::Initialize() { return -1; }
void CGLCompositor::Shutdown() {}
void CGLCompositor::Shake() {}
int CGLCompositor::Resize(int, int) { return -1; }
const LKPoint& CGLCompositor::GetFrameSize() { return m_frameSize; }
void CGLCompositor::ToggleFullscreen() {}
void CGLCompositor::SetFullscreen(bool) {}
void CGLCompositor::SetScale(float x, float y) { m_scale = LKPoint(x, y); }
ILKSurface* CGLCompositor::CreateSurface(int, int, bool) { return nullptr; }
void CGLCompositor::DestroySurface(ILKSurface*) {}
std::string CGLCompositor::DumpSurfaces() { return {}; }
ILKTexture* CGLCompositor::AcquireTexture(const LKImageRef&) { return nullptr; }
void CGLCompositor::ReleaseTexture(ILKTexture*) {}
std::string CGLCompositor::DumpTextures() { return {}; }
void CGLCompositor::PushClipRect(const LKRect&) {}
void CGLCompositor::PopClipRect() {}
LKRect CGLCompositor::GetClipRect() { return m_frameRect; }
bool CGLCompositor::BeginFrame() { return false; }
bool CGLCompositor::DrawSurface(ILKSurface*, const LKPoint&, const LKPoint&, unsigned, float, float, float, float)
{
    return false;
}
void CGLCompositor::Present() {}
void CGLCompositor::SelectRenderPass(int index) { m_renderPass = index; }
void CGLCompositor::KeepPresentedFrames(bool keep) { m_keepFrames = keep; }
bool CGLCompositor::ReadPixels(std::vector<uint32_t>&, int&, int&) { return false; }
int CGLCompositor::GetTextureReferences(ILKTexture*) const { return 0; }
