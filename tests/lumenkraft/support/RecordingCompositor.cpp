/*
 * Turns compositor, surface and canvas calls into lines of text in one list, so that a test can
 * compare what was called and in what order. The compositor hands its list to each surface it
 * creates, and the surface passes it on to its canvas, which keeps the calls of all three
 * interleaved as they happened. TakeCalls empties the list between steps. Nothing is drawn, and
 * some calls and arguments leave no trace in the text.
 */
#include "lumenkraft/support/RecordingCompositor.h"

#include "lumenkraft/render/LKImageRef.h"

#include <algorithm>
#include <sstream>

namespace testing_support {

namespace {

// Stream formatting keeps the expected strings short: 10 gives "10" and 0.5 gives "0.5", where
// std::to_string would give "10.000000". It rounds to six significant digits, so values that
// differ only beyond those read alike.
std::string Number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string PointText(const LKPoint& point)
{
    return Number(point.x) + "," + Number(point.y);
}

// An empty token: restoring it brings back no colour, font or clip, it just pairs the two calls in
// the record.
class RecordingState : public LKCanvasState {};

}  // namespace

std::string RectText(const LKRect& rect)
{
    return Number(rect.x) + "," + Number(rect.y) + "," + Number(rect.width) + "," + Number(rect.height);
}

void RecordingCanvas::Record(const std::string& call)
{
    // The prefix carries the number of the owning surface, so a line reads like "canvas#2
    // PopClip".
    m_calls.push_back("canvas#" + std::to_string(m_surface) + " " + call);
}

LKCanvasState* RecordingCanvas::SaveState()
{
    Record("SaveState");
    // Ownership passes to the caller, who gives it back through RestoreState, where it is deleted.
    return new RecordingState;
}

void RecordingCanvas::RestoreState(LKCanvasState* state)
{
    Record("RestoreState");
    delete state;
}

void RecordingCanvas::Translate(float dx, float dy) { Record("Translate " + Number(dx) + "," + Number(dy)); }
void RecordingCanvas::PushClip(const LKRect& rect, int type)
{
    Record("PushClip " + RectText(rect) + " " + std::to_string(type));
}
void RecordingCanvas::PopClip() { Record("PopClip"); }
// Colours are written as the decimal number of their packed value, so expected strings need that
// form too.
void RecordingCanvas::SetStrokeColor(LKColor color) { Record("SetStrokeColor " + std::to_string(color.value)); }
void RecordingCanvas::SetStrokeWidth(float width) { Record("SetStrokeWidth " + Number(width)); }
void RecordingCanvas::DrawLine(const LKPoint& from, const LKPoint& to)
{
    Record("DrawLine " + PointText(from) + " " + PointText(to));
}
void RecordingCanvas::DrawRectangle(const LKRect& rect) { Record("DrawRectangle " + RectText(rect)); }
// The unnamed int is left out of the record, so a test can't tell calls apart by it.
void RecordingCanvas::DrawRoundedRectangle(const LKRect& rect, int, float radiusX, float radiusY)
{
    Record("DrawRoundedRectangle " + RectText(rect) + " " + Number(radiusX) + "," + Number(radiusY));
}
void RecordingCanvas::SetFillColor(LKColor color) { Record("SetFillColor " + std::to_string(color.value)); }
void RecordingCanvas::SetFillGradient(LKColor from, LKColor to, float angle)
{
    Record("SetFillGradient " + std::to_string(from.value) + " " + std::to_string(to.value) + " " + Number(angle));
}
void RecordingCanvas::FillRectangle(const LKRect& rect) { Record("FillRectangle " + RectText(rect)); }
void RecordingCanvas::FillRoundedRectangle(const LKRect& rect, int, float radiusX, float radiusY)
{
    Record("FillRoundedRectangle " + RectText(rect) + " " + Number(radiusX) + "," + Number(radiusY));
}
// Only the rectangles and the opacity are recorded; which texture was drawn, and the second
// texture and its rectangle, don't show.
void RecordingCanvas::DrawTexture(ILKTexture*, const LKRect& destination, const LKRect& source, float opacity,
                                  ILKTexture*, const LKRect*)
{
    Record("DrawTexture " + RectText(destination) + " " + RectText(source) + " " + Number(opacity));
}
void RecordingCanvas::DrawTextureAll(ILKTexture*, const LKRect& destination, float opacity, ILKTexture*,
                                     const LKRect*)
{
    Record("DrawTextureAll " + RectText(destination) + " " + Number(opacity));
}
void RecordingCanvas::SetFont(const LKFont& font) { Record("SetFont " + font.family + " " + Number(font.size)); }
void RecordingCanvas::SetTextLayout(const LKTextLayout& layout)
{
    Record("SetTextLayout " + std::to_string(layout.verticalAlignment) + "," +
           std::to_string(layout.horizontalAlignment) + "," + std::to_string(layout.trimMode));
}
void RecordingCanvas::SetTextColor(LKColor color) { Record("SetTextColor " + std::to_string(color.value)); }
void RecordingCanvas::DrawText(const std::string& text, const LKRect& rect, int)
{
    // The text goes in as it is, without quotes or escapes, so its own spaces look like the
    // separators.
    Record("DrawText " + text + " " + RectText(rect));
}

// Surface and canvas share one number, which ties "canvas#2" lines to "EndDraw #2".
RecordingSurface::RecordingSurface(std::vector<std::string>& calls, int number, int width, int height,
                                   bool renderTarget)
    : m_calls(calls)
    , m_number(number)
    , m_size(static_cast<float>(width), static_cast<float>(height))
    , m_renderTarget(renderTarget)
    , m_canvas(calls, number)
{}

void RecordingSurface::MarkDirty()
{
    m_calls.push_back("MarkDirty #" + std::to_string(m_number));
    m_dirty = true;
}

ILKCanvas* RecordingSurface::GetCanvas()
{
    // A surface that is not a render target answers null and records nothing.
    if (!m_renderTarget) {
        return nullptr;
    }
    m_calls.push_back("GetCanvas #" + std::to_string(m_number));
    return &m_canvas;
}

void RecordingSurface::EndDraw()
{
    m_calls.push_back("EndDraw #" + std::to_string(m_number));
    m_dirty = false;
}

// Upload and Clear reset the dirty flag as EndDraw does, but without a line in the record.
void RecordingSurface::Upload(const LKImageRef&) { m_dirty = false; }
void RecordingSurface::Clear(LKColor) { m_dirty = false; }

ILKSurface* RecordingCompositor::CreateSurface(int width, int height, bool renderTarget)
{
    // Recorded before the failure switch is looked at, so a refused attempt still shows, for
    // example as "CreateSurface 64x32 target". A refusal uses up no surface number.
    m_calls.push_back("CreateSurface " + std::to_string(width) + "x" + std::to_string(height) +
                      (renderTarget ? " target" : " memory"));
    if (failSurfaces) {
        return nullptr;
    }
    m_surfaces.push_back(std::make_unique<RecordingSurface>(m_calls, m_nextSurface++, width, height, renderTarget));
    return m_surfaces.back().get();
}

void RecordingCompositor::DestroySurface(ILKSurface* surface)
{
    const auto found = std::find_if(m_surfaces.begin(), m_surfaces.end(),
                                    [surface](const auto& owned) { return owned.get() == surface; });
    // Null or an already destroyed surface leaves no line, so each "DestroySurface" in the record
    // stands for a real removal.
    if (found == m_surfaces.end()) {
        return;
    }
    // The number has to be read before the erase, which deletes the surface.
    m_calls.push_back("DestroySurface #" + std::to_string((*found)->Number()));
    m_surfaces.erase(found);
}

ILKTexture* RecordingCompositor::AcquireTexture(const LKImageRef& image)
{
    // Takes just the size from the image, and every call makes a separate texture, even for the
    // same image.
    m_textures.push_back(std::make_unique<RecordingTexture>(image.GetWidth(), image.GetHeight()));
    return m_textures.back().get();
}

void RecordingCompositor::ReleaseTexture(ILKTexture* texture)
{
    std::erase_if(m_textures, [texture](const auto& owned) { return owned.get() == texture; });
}

void RecordingCompositor::PushClipRect(const LKRect& rect)
{
    m_calls.push_back("PushClipRect " + RectText(rect));
    // The base class still keeps the stack, so GetClipRect answers properly while calls are
    // recorded.
    DevicelessCompositor::PushClipRect(rect);
}

void RecordingCompositor::PopClipRect()
{
    // Recorded even when the stack is empty, so an unmatched pop is visible to the test.
    m_calls.push_back("PopClipRect");
    DevicelessCompositor::PopClipRect();
}

bool RecordingCompositor::DrawSurface(ILKSurface* surface, const LKPoint& position, const LKPoint& scale,
                                      unsigned depthIndex, float rotationX, float rotationY, float rotationZ,
                                      float opacity)
{
    // Null or a surface of another type returns false and leaves no line.
    auto* recorded = dynamic_cast<RecordingSurface*>(surface);
    if (!recorded) {
        return false;
    }
    m_calls.push_back("DrawSurface #" + std::to_string(recorded->Number()) + " at " + PointText(position) +
                      " scale " + PointText(scale) + " depth " + std::to_string(depthIndex) + " rotation " +
                      Number(rotationX) + "," + Number(rotationY) + "," + Number(rotationZ) + " opacity " +
                      Number(opacity));
    return true;
}

std::vector<std::string> RecordingCompositor::TakeCalls()
{
    std::vector<std::string> calls;
    // Swapping with an empty list hands over the lines and leaves m_calls itself in place, empty,
    // for the surfaces that were given it.
    calls.swap(m_calls);
    return calls;
}

}  // namespace testing_support
