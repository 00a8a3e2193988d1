/*
 * Draws the framework's surfaces as textured quads in an SDL window with OpenGL 3.3, and owns
 * those surfaces, the shared textures and the context. A frame runs from BeginFrame through
 * SelectRenderPass(0), which clears the window, and the DrawSurface calls to Present. The surface
 * and texture objects outlive the device: ReleaseDeviceObjects drops only their GL side, then
 * CreateDevice makes the textures' side again and BeginFrame the surfaces'. Clips and quads are
 * worked out in frame pixels, y upwards.
 */
#include "lumenkraft/render/gl/GLCompositor.h"

#include "lumenkraft/render/LKImageRef.h"
#include "lumenkraft/render/SurfaceLimits.h"
#include "lumenkraft/render/gl/GLPixels.h"
#include "lumenkraft/render/gl/GLSurface.h"
#include "lumenkraft/render/gl/GLTexture.h"
#include "utilities/log_manager/Log_Manager.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <numbers>

namespace {

constexpr const char* kCategory = "D3D10Compositor";
// GL has no result code for failures outside glGetError.
constexpr int kFailed = -1;

// Row-vector 4x4 matrices (v' = v x M), element [row][column] at row * 4 + column.
struct Matrix {
    // Starts as the identity, so the helpers below set only the elements that differ from it.
    float m[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

    // With row vectors the left factor acts first: A * B means A, then B.
    Matrix operator*(const Matrix& other) const
    {
        Matrix product;
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                float sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += m[row * 4 + k] * other.m[k * 4 + column];
                product.m[row * 4 + column] = sum;
            }
        }
        return product;
    }
};

Matrix Scaling(float x, float y)
{
    Matrix result;
    result.m[0] = x;
    result.m[5] = y;
    return result;
}

Matrix Translation(float x, float y, float z)
{
    Matrix result;
    // Row vectors take their translation from the bottom row, elements 12 to 14.
    result.m[12] = x;
    result.m[13] = y;
    result.m[14] = z;
    return result;
}

// Roll about z first, then pitch about x, then yaw about y.
Matrix RotationYawPitchRoll(float yaw, float pitch, float roll)
{
    Matrix z;
    // A positive roll turns counterclockwise with y upwards: the point (1, 0) goes to (cos, sin).
    z.m[0] = std::cos(roll);
    z.m[1] = std::sin(roll);
    z.m[4] = -std::sin(roll);
    z.m[5] = std::cos(roll);
    Matrix x;
    x.m[5] = std::cos(pitch);
    x.m[6] = std::sin(pitch);
    x.m[9] = -std::sin(pitch);
    x.m[10] = std::cos(pitch);
    Matrix y;
    y.m[0] = std::cos(yaw);
    y.m[2] = -std::sin(yaw);
    y.m[8] = std::sin(yaw);
    y.m[10] = std::cos(yaw);
    return z * x * y;
}

// Looking from z = 100 along +z: x 0..width and y 0..height (upwards) fill the frame, world z 0..200 the
// depth range.
Matrix Projection(float width, float height)
{
    Matrix result;
    // For a width of 800, x = 0 gives -1, 400 gives 0 and 800 gives 1. In the same way z = 0, 100
    // and 200 give -1, 0 and 1.
    result.m[0] = 2 / width;
    result.m[5] = 2 / height;
    result.m[10] = 1.0f / 100;
    result.m[12] = -1;
    result.m[13] = -1;
    result.m[14] = -1;
    return result;
}

// Position x, y, z, then texture u, v; y grows upwards, so v = 1 is the bottom of a texture.
constexpr float kQuadVertices[] = { 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0 };
// Two triangles that share the diagonal from corner 3 to corner 1. Both run clockwise with y
// upwards, which matches glFrontFace(GL_CW).
constexpr uint16_t kQuadIndices[] = { 3, 1, 0, 2, 1, 3 };

// The matrices arrive row by row and untransposed, while GLSL reads them column by column. It
// therefore sees the transpose, and Projection * World * v here equals v x World x Projection in
// the row-vector form used above.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
uniform mat4 World;
uniform mat4 Projection;
out vec2 uv;
void main()
{
    gl_Position = Projection * World * vec4(position, 1.0);
    uv = texcoord;
}
)";

// Pass "Gen" for premultiplied pixels (every surface and image holds them): opacity scales all four
// channels, and the blend adds the destination times (1 - alpha) to the colour as it is.
constexpr const char* kPixelShader = R"(#version 330 core
uniform sampler2D txDiffuse;
uniform float Opacity;
in vec2 uv;
out vec4 colour;
void main()
{
    vec4 texel = texture(txDiffuse, uv);
    colour = texel * Opacity;
}
)";

// Gives 0 on failure, with the shader object already deleted, so the caller has nothing to free.
GLuint CompileShader(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram()
{
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    GLuint pixel = CompileShader(GL_FRAGMENT_SHADER, kPixelShader);
    GLuint program = 0;
    if (vertex && pixel) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, pixel);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Once linked, the program no longer needs its shader objects. Either name can be 0 here when
    // only one of the two compiled.
    if (vertex)
        glDeleteShader(vertex);
    if (pixel)
        glDeleteShader(pixel);
    return program;
}

int TakeGLError()
{
    const GLenum first = glGetError();
    // GL can hold several error flags at once. The first becomes the result and the rest are
    // cleared, so they are not blamed on a later step.
    while (glGetError() != GL_NO_ERROR) {
    }
    return static_cast<int>(first);
}

// Matches parts of the GL renderer name, case-sensitively. The answer only chooses the word in the
// device log line.
bool IsSoftwareRenderer(const std::string& renderer)
{
    for (const char* name : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer" }) {
        if (renderer.find(name) != std::string::npos)
            return true;
    }
    return false;
}

std::string Format(const char* format, auto... arguments)
{
    char buffer[256];
    // Text beyond 255 characters is cut off, and the buffer still ends with a zero.
    std::snprintf(buffer, sizeof buffer, format, arguments...);
    return buffer;
}

}  // namespace

// What lives and dies with one GL context. A null m_device means there is no context, and the
// methods here test that before they use GL.
struct CGLCompositor::Device {
    SDL_GLContext context = nullptr;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint program = 0;
    // -1 is GL's value for a uniform that was not found; setting a uniform at -1 has no effect.
    GLint projection = -1;
    GLint opacity = -1;
    GLint world = -1;
    GLint diffuse = -1;
    // Every effect object exists: drawing relies on them.
    bool effectReady = false;
    // False while the frame is zero-sized: nothing can be drawn until a non-zero resize.
    bool hasBackBuffer = false;
};

CGLCompositor::CGLCompositor() = default;

// The window must still exist here if a device does, because Shutdown makes the context current on
// it.
CGLCompositor::~CGLCompositor() { Shutdown(); }

// SDL reads these attributes when it creates the window and the context, so this has to run before
// the window is made.
void CGLCompositor::RequestContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Neither buffer is needed: ApplyRenderState turns both tests off, and the order of drawing
    // decides what covers what.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Has to come before Initialize, since CreateDevice fails without a window.
void CGLCompositor::SetWindow(SDL_Window* window) { m_window = window; }

// GL calls go to whichever context is current on the thread, so methods that may be entered from
// outside call this before they touch GL. Without a device or window it does nothing.
void CGLCompositor::MakeCurrent()
{
    if (m_device && m_window)
        SDL_GL_MakeCurrent(m_window, m_device->context);
}

int CGLCompositor::Initialize()
{
    // Cairo and Pango need no factories; the canvases take the program's font files themselves.
    return CreateDevice();
}

void CGLCompositor::Shutdown()
{
    // The objects are destroyed while their context still exists and is current, since GL names
    // can only be deleted there. Pointers handed out by CreateSurface and AcquireTexture are
    // invalid afterwards.
    MakeCurrent();
    m_textures.clear();
    m_surfaces.clear();
    m_clips.clear();
    ReleaseDeviceObjects();
    m_frameBegun = false;
}

void CGLCompositor::Shake()
{
    m_random.seed(static_cast<unsigned>(std::time(nullptr)));
    // UpdateShake takes the decay off once per frame, so a shake lasts about 0.2 / 0.004 = 50
    // frames. Calling this again during a shake starts it afresh.
    m_shakeMagnitude = 0.2;
    m_shakeDecay = 0.004;
}

int CGLCompositor::Resize(int width, int height)
{
    if (m_window) {
        int x = 0;
        int y = 0;
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowPosition(m_window, &x, &y);
        SDL_GetWindowSize(m_window, &windowWidth, &windowHeight);
        // EnterFullscreen uses this size as the smallest display mode it accepts.
        m_windowRect = LKRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(windowWidth),
                              static_cast<float>(windowHeight));
    }
    // The arguments are not used on this path: CreateDevice takes the size from the window's
    // drawable area.
    if (!m_device)
        return CreateDevice();
    MakeCurrent();
    return ResizeTargets(width, height);
}

const LKPoint& CGLCompositor::GetFrameSize() { return m_frameSize; }

void CGLCompositor::ToggleFullscreen() { SetFullscreen(!m_fullscreen); }

void CGLCompositor::SetFullscreen(bool fullscreen)
{
    if (!m_device || !m_window) {
        // Only remembers the wish; CreateDevice carries it out once there is a context.
        m_fullscreen = fullscreen;
        return;
    }
    if (fullscreen == m_fullscreen)
        return;
    MakeCurrent();
    if (fullscreen)
        EnterFullscreen();
    else
        LeaveFullscreen();
}

// SDL gives the window its windowed size back itself; the targets follow the size it has then.
void CGLCompositor::LeaveFullscreen()
{
    const bool failed = SDL_SetWindowFullscreen(m_window, 0) != 0;
    // Cleared even when SDL refuses, so a later SetFullscreen(true) is not taken for a repeat and
    // tries again. In that case the targets keep their size.
    m_fullscreen = false;
    if (failed) {
        LOG_WARNING(kCategory, "Failed to SetFullscreenState(FALSE) HRESULT: %X", kFailed);
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    const int result = ResizeTargets(width, height);
    if (result != 0)
        LOG_WARNING(kCategory, "Failed to ResizeTargets() HRESULT: %X", result);
    else
        LOG_INFO(kCategory, "Successfully switched D3D Device to Windowed!");
}

void CGLCompositor::EnterFullscreen()
{
    const int display = SDL_GetWindowDisplayIndex(m_window);
    // Leaves m_fullscreen false, so the window simply goes on windowed.
    if (display < 0)
        return;
    SDL_DisplayMode chosen {};
    bool found = false;
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode {};
        // Only modes with 4 bytes per pixel are considered.
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || SDL_BYTESPERPIXEL(mode.format) != 4)
            continue;
        LOG_DEBUG(kCategory, "Found fullscreen mode %dx%d %d/%d", mode.w, mode.h, mode.refresh_rate, 1);
        // A mode must cover the window both ways: for a 1600x900 window, 1280x1024 is too narrow,
        // while 1920x1080 will do.
        if (mode.w < static_cast<int>(m_windowRect.width) || mode.h < static_cast<int>(m_windowRect.height))
            continue;
        if (!found || mode.w > chosen.w || mode.h > chosen.h || mode.refresh_rate > chosen.refresh_rate) {
            chosen = mode;
            found = true;
        }
    }
    if (!found) {
        LOG_WARNING(kCategory, "Failed to find any suitable fullscreen display modes, running windowed");
        return;
    }
    if (SDL_SetWindowDisplayMode(m_window, &chosen) != 0)
        LOG_WARNING(kCategory, "m_pSwapChain->ResizeTarget FAILED: %X", kFailed);
    if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0)
        LOG_WARNING(kCategory, "Failed to SetFullscreenState(TRUE) HRESULT: %X", kFailed);
    m_fullscreen = true;
    ResizeTargets(chosen.w, chosen.h);
    LOG_INFO(kCategory, "Successfully switched D3D Device to Fullscreen! %dx%d %d/%d", chosen.w, chosen.h,
             chosen.refresh_rate, 1);
}

// The factor from design units to frame pixels. Clips are scaled when they are pushed, so those
// already on the stack keep the old factor, while DrawSurface uses the new one at once.
void CGLCompositor::SetScale(float x, float y) { m_scale = LKPoint(x, y); }

ILKSurface* CGLCompositor::CreateSurface(int width, int height, bool renderTarget)
{
    // Fitted before the surface is built, so the surface knows its reduced size from the start and
    // the quad is drawn at that size.
    FitSurfaceSize(width, height);
    // The list holds pointers, so the address returned stays valid while the list grows.
    m_surfaces.push_back(std::make_unique<CGLSurface>(*this, width, height, renderTarget));
    CGLSurface& surface = *m_surfaces.back();
    // Without a device only the surface object is made; BeginFrame creates the GL side for
    // surfaces that have none yet.
    if (m_device && width != 0 && height != 0) {
        const char* target = renderTarget ? "true" : "false";
        LOG_DEBUG(kCategory, "Creating D3D Resources for new surface sized %dx%d, RenderTarget = %s", width, height,
                  target);
        MakeCurrent();
        if (surface.CreateDeviceObjects() != 0)
            LOG_ERROR(kCategory, "Failed to create D3D resources for surface, %dx%d, RenderTarget = %s", width, height,
                      target);
    }
    return &surface;
}

// Smaller rather than refused: a layer keeps the part near its origin on screen, and the rest of the screen
// draws whatever one item asked for.
void CGLCompositor::FitSurfaceSize(int& width, int& height) const
{
    const int askedWidth = width;
    const int askedHeight = height;
    // With a side limit of 16384, 20000x2000 first becomes 16384x2000. That is still over 16777216
    // pixels, so the width drops to 16777216 / 2000 = 8388.
    if (surface_limits::Fit(width, height, m_maxSurfaceSide))
        LOG_WARNING(kCategory, "Surface sized %dx%d is past what the renderer can hold, made %dx%d", askedWidth,
                    askedHeight, width, height);
}

void CGLCompositor::DestroySurface(ILKSurface* surface)
{
    // Looked up by address without being dereferenced, so null or a surface of another compositor
    // is ignored.
    auto found = std::find_if(m_surfaces.begin(), m_surfaces.end(),
                              [surface](const std::unique_ptr<CGLSurface>& own) { return own.get() == surface; });
    if (found != m_surfaces.end())
        m_surfaces.erase(found);
}

std::string CGLCompositor::DumpSurfaces()
{
    std::string text;
    for (const auto& surface : m_surfaces) {
        const LKPoint& size = surface->GetSize();
        text += Format("\n%s, %d x %d, %s, %dK\n", surface->IsRenderTarget() ? "RenderTarget" : "Texture",
                       static_cast<int>(size.x), static_cast<int>(size.y),
                       surface->HasDeviceObjects() ? "true" : "false", static_cast<int>(surface->GetByteSize() / 1024));
    }
    return text;
}

ILKTexture* CGLCompositor::AcquireTexture(const LKImageRef& image)
{
    // Keyed by the address of the pixels, so two views of the same pixels share one texture. That
    // address must not be reused for another picture while the texture is held, or the old texture
    // would be handed out for it.
    std::unique_ptr<CGLTexture>& texture = m_textures[image.GetPixels()];
    if (!texture)
        texture = std::make_unique<CGLTexture>(*this, image);
    // Each acquire counts one user, and each needs its own ReleaseTexture.
    texture->AddReference();
    if (m_device && !texture->HasDeviceTexture()) {
        MakeCurrent();
        texture->CreateDeviceTexture();
    }
    return texture.get();
}

void CGLCompositor::ReleaseTexture(ILKTexture* texture)
{
    // The map is keyed by pixels, so finding a texture means searching the values. The entry, and
    // the texture with it, goes when the count reaches 0.
    auto found = std::find_if(m_textures.begin(), m_textures.end(),
                              [texture](const auto& entry) { return entry.second.get() == texture; });
    if (found != m_textures.end() && found->second->RemoveReference() <= 0)
        m_textures.erase(found);
}

std::string CGLCompositor::DumpTextures()
{
    std::string text;
    for (const auto& [pixels, texture] : m_textures) {
        text += Format("\n%p, %d, %d x %d, %s, %dK\n", static_cast<const void*>(pixels), texture->GetReferences(),
                       texture->GetWidth(), texture->GetHeight(), texture->HasDeviceTexture() ? "true" : "false",
                       static_cast<int>(texture->GetByteSize() / 1024));
    }
    return text;
}

int CGLCompositor::GetTextureReferences(ILKTexture* texture) const
{
    for (const auto& entry : m_textures) {
        if (entry.second.get() == texture)
            return entry.second->GetReferences();
    }
    return 0;
}

void CGLCompositor::PushClipRect(const LKRect& rect)
{
    // Stored in frame pixels: with a scale of 2, a rectangle at (10, 20) sized 100x50 is kept as
    // (20, 40) sized 200x100. It is not intersected with the clip below it; the newest one alone
    // applies until it is popped.
    m_clips.push_back(LKRect(rect.x * m_scale.x, rect.y * m_scale.y, rect.width * m_scale.x, rect.height * m_scale.y));
    ApplyScissor();
}

void CGLCompositor::PopClipRect()
{
    // An extra pop is ignored, and the clip stays the whole frame.
    if (m_clips.empty())
        return;
    m_clips.pop_back();
    ApplyScissor();
}

LKRect CGLCompositor::GetClipRect() { return m_clips.empty() ? m_frameRect : m_clips.back(); }

// Clip rectangles are y upwards, the scissor box's rows count from the bottom as well; the clamping at 0 is
// done on the flipped (downwards) edges.
void CGLCompositor::ApplyScissor()
{
    if (!m_device)
        return;
    const LKRect r = GetClipRect();
    const int frameHeight = static_cast<int>(m_frameRect.height);
    const int left = std::max(static_cast<int>(r.x), 0);
    const int right = std::max(static_cast<int>(r.x + r.width), 0);
    // In a frame 600 high, a clip with y = 100 and height 200 gives bottom = 500 and top = 300, so
    // the scissor box starts at row 100 and is 200 high. With y = 500, top would be -100; it is
    // held at 0, which leaves a height of 100.
    const int bottom = std::max(static_cast<int>(frameHeight - r.y), 0);
    const int top = std::max(bottom - static_cast<int>(r.height), 0);
    MakeCurrent();
    // GL rejects a negative width or height and would keep the previous box, so an empty or
    // inverted clip becomes a box of size 0.
    glScissor(left, frameHeight - bottom, std::max(right - left, 0), std::max(bottom - top, 0));
}

bool CGLCompositor::BeginFrame()
{
    // Returns at once when a device exists. After Present has dropped a lost one, this is where
    // the next frame builds its replacement.
    const int result = CreateDevice();
    if (result != 0 || !m_device || !m_device->hasBackBuffer) {
        LOG_TRACE(kCategory, "Render Target has not been created, cannot render to the screen. HRESULT = %d", result);
        return false;
    }
    MakeCurrent();
    m_frameBegun = true;
    UpdateShake();
    // Catches surfaces made before the device existed and those that lost their GL side with an
    // earlier context.
    for (const auto& surface : m_surfaces) {
        if (surface->HasDeviceObjects())
            continue;
        LOG_DEBUG(kCategory, "Creating D3D Resources for existing surface");
        if (surface->CreateDeviceObjects() != 0)
            LOG_ERROR(kCategory, "Failed to create D3D resources for surface");
    }
    return true;
}

void CGLCompositor::UpdateShake()
{
    // Once the shake has run out, offset and rotation are set to zero, or the last jolt would stay
    // in the picture.
    if (m_shakeMagnitude <= 0) {
        m_shakeOffset = LKPoint();
        m_shakeRotation = 0;
        return;
    }
    const double degree = std::numbers::pi / 180;
    const double angle = static_cast<double>(m_random() % 360) * degree;
    // A vector of the current magnitude in a random direction. DrawSurface adds it to the scale,
    // so it is a factor and not a distance in pixels.
    m_shakeOffset = LKPoint(static_cast<float>(-std::sin(angle) * m_shakeMagnitude),
                            static_cast<float>(std::cos(angle) * m_shakeMagnitude));
    // The cast to int comes before subtracting 45, so that the result can be negative. At a
    // magnitude of 0.2 the range is 0.2 * -45 = -9 to 0.2 * 44 = 8.8 degrees.
    m_shakeRotation = static_cast<float>(m_shakeMagnitude * (static_cast<int>(m_random() % 90) - 45) * degree);
    m_shakeMagnitude -= m_shakeDecay;
}

bool CGLCompositor::DrawSurface(ILKSurface* surface, const LKPoint& position, const LKPoint& scale, unsigned depthIndex,
                                float rotationX, float rotationY, float rotationZ, float opacity)
{
    auto* own = dynamic_cast<CGLSurface*>(surface);
    // False means the surface is null or not of this class. A surface that merely cannot be drawn
    // now gives true.
    if (!own)
        return false;
    // m_frameBegun is tested first because it is only true while m_device exists: BeginFrame sets
    // it after checking the device, and ReleaseDeviceObjects clears it.
    if (!m_frameBegun || !own->HasDeviceObjects() || !m_device->effectReady)
        return true;
    glBindTexture(GL_TEXTURE_2D, own->GetDeviceTexture());
    glUniform1f(m_device->opacity, opacity);
    // The shake moves a quad in proportion to its position: with an offset of 0.1, one at x = 500
    // shifts by 50 pixels and one at x = 0 stays.
    const LKPoint placed(position.x * (m_scale.x + m_shakeOffset.x), position.y * (m_scale.y + m_shakeOffset.y));
    const LKPoint& size = own->GetSize();
    // The quad is a unit square, stretched to this size, centred on the origin, turned, and then
    // moved into place, so it rotates about its own middle. A 200x100 quad placed at (50, 20)
    // turns about (150, 70).
    const float width = scale.x * size.x * m_scale.x;
    const float height = scale.y * size.y * m_scale.y;
    // The depth index is the quad's z; with the depth test off later draws cover earlier ones.
    const Matrix world = Scaling(width, height) * Translation(-width / 2, -height / 2, 0) *
                         RotationYawPitchRoll(rotationY, rotationX, rotationZ + m_shakeRotation) *
                         Translation(width / 2 + placed.x, height / 2 + placed.y, static_cast<float>(depthIndex));
    glUniformMatrix4fv(m_device->world, 1, GL_FALSE, world.m);
    // The null pointer is an offset of 0 into the index buffer that the bound vertex array
    // remembers.
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    return true;
}

void CGLCompositor::Present()
{
    if (!m_frameBegun)
        return;
    // Cleared first, so a second Present without a new BeginFrame does nothing.
    m_frameBegun = false;
    MakeCurrent();
    // Must come before the swap, after which the contents of the back buffer are undefined.
    if (m_keepFrames)
        KeepFrame();
    SDL_GL_SwapWindow(m_window);
    if (IsContextLost()) {
        // Surfaces and textures keep their objects and lose only their GL side; the next
        // BeginFrame starts a new device.
        ReleaseDeviceObjects();
        return;
    }
    const int error = TakeGLError();
    if (error != GL_NO_ERROR)
        LOG_ERROR(kCategory, "Rendering failed with HRESULT: %X", error);
}

bool CGLCompositor::IsContextLost()
{
    // Reports a loss once, so the recovery path can be run without a real reset.
    if (m_simulateLoss) {
        m_simulateLoss = false;
        return true;
    }
    // Only a robust context reports a reset; others answer "no error".
    if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness"))
        return glGetGraphicsResetStatus() != GL_NO_ERROR;
    return false;
}

void CGLCompositor::SelectRenderPass(int index)
{
    // Only index 0 touches GL, to start the window's picture; other values are just recorded.
    m_renderPass = index;
    if (index != 0 || !m_device)
        return;
    MakeCurrent();
    // Framebuffer 0 is the window's own, whatever target was bound before.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A clear obeys the scissor box in GL; the whole frame is cleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Turns the scissor test back on after the clear and binds the program and vertex array, which
    // DrawSurface uses without binding them itself.
    ApplyRenderState();
    ApplyScissor();
}

void CGLCompositor::ApplyRenderState()
{
    // A quad turned past 90 degrees about x or y shows its back and still has to be drawn.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    // Nothing is cut away by depth: a node keeps its place in the drawing order whatever its index.
    glEnable(GL_DEPTH_CLAMP);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Premultiplied colour is added as it is: half-transparent white (0.5) over 0.4 gives 0.5 +
    // 0.4 * 0.5 = 0.7. Both alpha factors are zero, so blending leaves an alpha of 0 in the
    // target.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (m_device && m_device->effectReady) {
        glUseProgram(m_device->program);
        glBindVertexArray(m_device->vertexArray);
        // DrawSurface binds its texture to the active unit, and the txDiffuse sampler reads unit
        // 0.
        glActiveTexture(GL_TEXTURE0);
    }
}

int CGLCompositor::CreateDevice()
{
    if (m_device)
        return 0;
    SDL_GLContext context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
    // The shaders are written for GLSL 330, which needs OpenGL 3.3. SDL makes a new context
    // current, so the version can be asked for right away.
    if (context && epoxy_gl_version() < 33) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (!context) {
        LOG_ERROR(kCategory, "%s Failed HRESULT: %d", "CreateD3DDevice", kFailed);
        return kFailed;
    }
    // Set this early because MakeCurrent, SetFullscreen and CreateEffect all need it. If
    // CreateEffect then fails, the device stays with effectReady false: later calls return 0, and
    // DrawSurface draws nothing.
    m_device = std::make_unique<Device>();
    m_device->context = context;
    MakeCurrent();
    // Paced by the vertical blank where the driver offers it.
    SDL_GL_SetSwapInterval(1);

    const char* rendererText = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, from which a std::string must not be built.
    const std::string renderer = rendererText ? rendererText : "";
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    const std::string version = std::to_string(major) + "." + std::to_string(minor);
    LOG_INFO(kCategory, "Created %s D3D %s Device", IsSoftwareRenderer(renderer) ? "WARP" : "HW", version.c_str());
    m_maxSurfaceSide = std::min(gl_pixels::MaxTextureSide(), surface_limits::kMaxImageSide);
    // GL names no vendor, device or memory figures: 0 stands for each.
    LOG_INFO(kCategory,
             "D3D Adapter Description:\nName: %s\nVendorID: 0\nDeviceID: 0\nSubSysID: 0\nRevision: 0\n"
             "Video Memory: 0 MB\nSystem Memory: 0 MB\nShared Memory: 0 MB",
             renderer.c_str());

    const bool wanted = m_fullscreen;
    // SetFullscreen returns early when the state already matches, so the flag is dropped and then
    // requested again for the new device.
    m_fullscreen = false;
    SetFullscreen(wanted);

    const int result = CreateEffect();
    if (result != 0)
        return result;
    // Only the textures are renewed here; the surfaces follow in BeginFrame.
    for (auto& [pixels, texture] : m_textures)
        texture->CreateDeviceTexture();
    ApplyRenderState();
    const int stateResult = TakeGLError();
    if (stateResult != GL_NO_ERROR)
        LOG_ERROR(kCategory, "%s Failed HRESULT: %d", "CreateRenderPass_Gen", stateResult);
    int width = 0;
    int height = 0;
    // Comes last: the switch to fullscreen may have changed the drawable size, and the projection
    // can only be stored once the program exists.
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    return ResizeTargets(width, height);
}

int CGLCompositor::CreateEffect()
{
    Device& device = *m_device;
    // Clears older errors, so each step below reports only its own.
    TakeGLError();
    glGenVertexArrays(1, &device.vertexArray);
    // Bound before the buffers because the vertex array records the index buffer binding and the
    // attribute layout; a core profile cannot draw without one.
    glBindVertexArray(device.vertexArray);
    auto buffer = [](GLuint& name, GLenum target, const void* data, GLsizeiptr size) {
        glGenBuffers(1, &name);
        glBindBuffer(target, name);
        glBufferData(target, size, data, GL_STATIC_DRAW);
        return TakeGLError();
    };
    auto variable = [&device](GLint& location, const char* name) {
        location = glGetUniformLocation(device.program, name);
        // A uniform that the linked program does not use has no location either, and so counts as
        // a failure.
        return location < 0 ? kFailed : 0;
    };
    // The order matters: the uniforms can only be looked up after the step that links the program.
    const std::pair<const char*, std::function<int()>> steps[] = {
        { "m_pDevice->CreateBuffer",
          [&] { return buffer(device.vertexBuffer, GL_ARRAY_BUFFER, kQuadVertices, sizeof kQuadVertices); } },
        { "m_pDevice->CreateBuffer",
          [&] { return buffer(device.indexBuffer, GL_ELEMENT_ARRAY_BUFFER, kQuadIndices, sizeof kQuadIndices); } },
        { "D3D10CreateEffectFromMemory",
          [&] {
              device.program = LinkProgram();
              return device.program ? 0 : kFailed;
          } },
        { "m_pShader->GetTechniqueByName", [] { return 0; } },
        { "m_pShader->GetVariableByName - Projection", [&] { return variable(device.projection, "Projection"); } },
        { "m_pShader->GetVariableByName - Opacity", [&] { return variable(device.opacity, "Opacity"); } },
        { "m_pShader->GetVariableByName - World", [&] { return variable(device.world, "World"); } },
        { "m_pShader->GetVariableByName - txDiffuse", [&] { return variable(device.diffuse, "txDiffuse"); } },
    };
    // The first failure stops the chain; it and every later step are logged with its result.
    int result = 0;
    for (const auto& [name, step] : steps) {
        if (result == 0)
            result = step();
        if (result != 0)
            LOG_ERROR(kCategory, "%s Failed HRESULT: %d", name, result);
    }
    if (result != 0)
        return result;
    // A vertex is 5 floats, 20 bytes: the position in the first 12, then the texture coordinates.
    // The pointers refer to the vertex buffer, still bound to GL_ARRAY_BUFFER from the first step.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(1);
    result = TakeGLError();
    if (result != 0) {
        LOG_ERROR(kCategory, "%s Failed HRESULT: %d", "m_pDevice->CreateInputLayout", result);
        return result;
    }
    // glUniform writes to the program in use, so the program has to be selected first.
    glUseProgram(device.program);
    glUniform1i(device.diffuse, 0);
    // Set only at the very end, so an effect that is partly built is never drawn with.
    device.effectReady = true;
    return 0;
}

int CGLCompositor::ResizeTargets(int width, int height)
{
    if (!m_device)
        return 0;
    // Stays false for a zero side, which makes BeginFrame refuse the frame. The frame rectangle
    // and size then keep their last values, so there is no division by zero in Projection.
    m_device->hasBackBuffer = false;
    if (width == 0 || height == 0)
        return 0;
    MakeCurrent();
    glViewport(0, 0, width, height);
    m_frameRect = LKRect(0, 0, static_cast<float>(width), static_cast<float>(height));
    m_frameSize = LKPoint(static_cast<float>(width), static_cast<float>(height));
    // The scissor box is flipped with the frame's height, so this has to follow the new
    // m_frameRect.
    ApplyScissor();
    if (m_device->effectReady) {
        const Matrix projection = Projection(static_cast<float>(width), static_cast<float>(height));
        glUseProgram(m_device->program);
        glUniformMatrix4fv(m_device->projection, 1, GL_FALSE, projection.m);
    }
    m_device->hasBackBuffer = true;
    return 0;
}

void CGLCompositor::ReleaseDeviceObjects()
{
    if (!m_device)
        return;
    // GL names can only be deleted while their own context is current, so the context itself goes
    // last.
    MakeCurrent();
    for (auto& [pixels, texture] : m_textures)
        texture->ReleaseDeviceTexture();
    for (const auto& surface : m_surfaces)
        surface->ReleaseDeviceObjects();
    // The wanted state stays: the next device enters fullscreen again.
    if (m_fullscreen && m_window)
        SDL_SetWindowFullscreen(m_window, 0);
    Device& device = *m_device;
    // GL ignores the name 0 in these calls, so an effect that was only partly built is released
    // the same way.
    glDeleteProgram(device.program);
    glDeleteBuffers(1, &device.vertexBuffer);
    glDeleteBuffers(1, &device.indexBuffer);
    glDeleteVertexArrays(1, &device.vertexArray);
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(device.context);
    // The local reference points into m_device, so the reset has to wait until its last use is
    // past.
    m_device.reset();
    m_frameBegun = false;
}

void CGLCompositor::KeepPresentedFrames(bool keep)
{
    m_keepFrames = keep;
    // With the copy emptied, ReadPixels gives false until another frame has been kept.
    if (!keep)
        m_keptFrame = {};
}

void CGLCompositor::KeepFrame()
{
    const int width = static_cast<int>(m_frameRect.width);
    const int height = static_cast<int>(m_frameRect.height);
    std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
    glReadBuffer(GL_BACK);
    // The array has no gaps between rows, so any other pack setting left behind by earlier GL code
    // would shift the picture or write past its end.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // GL's rows start at the bottom; the window has no alpha to show.
    m_keptFrame.resize(rows.size());
    for (int y = 0; y < height; ++y) {
        // For a height of 3, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row
        // 0.
        const uint32_t* from = rows.data() + static_cast<size_t>(height - 1 - y) * width;
        uint32_t* to = m_keptFrame.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            to[x] = from[x] | 0xFF000000u;
    }
    m_keptWidth = width;
    m_keptHeight = height;
}

bool CGLCompositor::ReadPixels(std::vector<uint32_t>& bgra, int& width, int& height)
{
    // False until a frame has been presented with keeping switched on; the caller's variables are
    // then left untouched.
    if (!m_keepFrames || m_keptFrame.empty())
        return false;
    bgra = m_keptFrame;
    width = m_keptWidth;
    height = m_keptHeight;
    return true;
}
