/*
 * Gives a subtree of items its own compositor surface and redraws it when it is marked dirty.
 * Invalidate sets that mark and asks the host for a redraw; AddRenderables then draws the children
 * into the surface, places it in root coordinates and appends the layer to the render list. Nested
 * layers are left out of the drawing. Clip items append an open and a close operation around the
 * renderables of their subtree, so the order of the list matters.
 */
#include "lumenkraft/host/ILKHostCommands.h"
#include "lumenkraft/primitiveitems/LKLayerItems.h"
#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "lumenkraft/render/ILKCanvas.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Core {

namespace {

constexpr char kCategory[] = "LKLayerItem";
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.295776f;

// Sizes come from scripts and campaigns: held within an int (the compositor cuts a surface down further).
int RoundUp(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Worked out in double because a float cannot hold INT_MAX exactly, and a cast from beyond the
    // int range is undefined. 100.2 gives 101, infinity gives INT_MAX.
    const double up = std::ceil(static_cast<double>(value));
    return static_cast<int>(std::clamp(up, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// A frame that is not a number (or infinite) in some part is nowhere, though it passes the intersection test.
bool IsFinite(const LKRect& frame)
{
    return std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width) &&
           std::isfinite(frame.height);
}

// The frame of a clip bracket in root coordinates.
LKRect RootFrame(const CLKBaseItem& item) { return LKRect(item.ToRootCoordinates(LKPoint(0, 0)), item.GetSize()); }

uint32_t CurrentFontSet()
{
    const FileFontCollectionLoader* loader = FileFontCollectionLoader::GetInstance();
    return loader ? loader->GetCollectionKey() : 0;
}

}  // namespace

void CLKLayerItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    CLKLayer* layer = &m_layer;
    // Both axes share one scale point, so each setter reads the other axis back and passes it on
    // unchanged.
    properties.Add("scale-width", LKFunctionProperty<float>(
                                      properties, "scale-width", [layer]() { return layer->GetScale().x; },
                                      [layer](float x) { layer->SetScale(LKPoint(x, layer->GetScale().y)); }));
    properties.Add("scale-height", LKFunctionProperty<float>(
                                       properties, "scale-height", [layer]() { return layer->GetScale().y; },
                                       [layer](float y) { layer->SetScale(LKPoint(layer->GetScale().x, y)); }));
    properties.Add("opacity", LKFunctionProperty<float>(
                                  properties, "opacity", [layer]() { return layer->GetOpacity(); },
                                  [layer](float opacity) { layer->SetOpacity(opacity); }));
    // The properties speak degrees, the layer takes radians: 90 is passed on as about 1.5708.
    properties.Add("rotation-x",
                   LKFunctionProperty<float>(
                       properties, "rotation-x", [layer]() { return layer->GetRotationX() * kDegreesPerRadian; },
                       [layer](float degrees) { layer->SetRotationX(degrees * kRadiansPerDegree); }));
    properties.Add("rotation-y",
                   LKFunctionProperty<float>(
                       properties, "rotation-y", [layer]() { return layer->GetRotationY() * kDegreesPerRadian; },
                       [layer](float degrees) { layer->SetRotationY(degrees * kRadiansPerDegree); }));
    properties.Add("rotation-z",
                   LKFunctionProperty<float>(
                       properties, "rotation-z", [layer]() { return layer->GetRotationZ() * kDegreesPerRadian; },
                       [layer](float degrees) { layer->SetRotationZ(degrees * kRadiansPerDegree); }));
}

void CLKLayerItem::CreateLayer()
{
    m_layer.SetId(GetId());
    // Fractional sizes round up so that the surface covers the whole item.
    m_layer.Create(GetCompositor(), RoundUp(GetWidth()), RoundUp(GetHeight()), true);
}

void CLKLayerItem::Invalidate()
{
    if (!m_layer.HasSurface()) {
        return;
    }
    // Also after a frame passed the layer by while it was hidden: shown again, it still waits to be drawn.
    if (!m_layer.IsSurfaceDirty() || !IsInvalidated()) {
        PostNotification(LKHostCommands::kRedraw, "", nullptr, LKReleaseDelegate());
    }
    // Set after the test above, which would otherwise find the layer already waiting and post
    // nothing.
    SetInvalidated();
    m_layer.MarkSurfaceDirty();
}

void CLKLayerItem::OnAttached()
{
    CreateLayer();
    CLKItem::OnAttached();
}

void CLKLayerItem::OnFrameChanged()
{
    CLKItem::OnFrameChanged();
    // A frame set before the attach needs no surface yet; OnAttached creates it at the size of
    // that moment.
    if (IsAttached()) {
        CreateLayer();
    }
}

void CLKLayerItem::OnDetached()
{
    m_layer.Release();
    CLKItem::OnDetached();
}

void CLKLayerItem::LogMissingLayer() const
{
    LOG_INFO(kCategory, "Layer is not created yet on Render, attempting to create");
    LOG_TRACE(kCategory, "Dumping info about layer due to possible upcoming crash");
    if (!GetCompositor()) {
        LOG_TRACE(kCategory, "Layer Compositor is null");
    }
    for (const CLKBaseItem* parent = GetParent(); parent; parent = parent->GetParent()) {
        LOG_TRACE(kCategory, "Parent String ID = %s", parent->GetId().c_str());
    }
    LOG_TRACE(kCategory, "Curremt LayerItem ID is %s", GetId().c_str());
    LOG_TRACE(kCategory, "Layer String ID = %s", m_layer.GetId().c_str());
    LOG_TRACE(kCategory, "width = %d, height = %d", RoundUp(GetWidth()), RoundUp(GetHeight()));
}

void CLKLayerItem::AddRenderables(LKRenderList& list)
{
    // Leaves before any drawing, so a dirty surface is not redrawn while the layer is hidden or
    // empty.
    if (!IsVisible() || GetWidth() * GetHeight() <= 0) {
        return;
    }
    if (!m_layer.HasSurface()) {
        LogMissingLayer();
        CreateLayer();
    }
    const uint32_t fontSet = CurrentFontSet();
    // A changed font collection can alter text that no item reported as changed, so the whole
    // surface is drawn again.
    if (fontSet != m_drawnFontSet) {
        m_layer.MarkSurfaceDirty();
        m_drawnFontSet = fontSet;
    }
    if (m_layer.IsSurfaceDirty()) {
        if (ILKCanvas* canvas = m_layer.GetCanvas()) {
            // Starts with the children; the layer item's own Draw is not called here.
            DrawSubtree(*this, canvas, GetContentRect());
        }
        m_layer.EndDraw();
    }
    // Set on each pass, clean surface or not, because a parent can move without this layer being
    // redrawn.
    m_layer.SetPosition(ToRootCoordinates(LKPoint(0, 0)));
    list.push_back(&m_layer);
}

void CLKLayerItem::DrawSubtree(CLKBaseItem& item, ILKCanvas* canvas, const LKRect& area)
{
    for (int i = 0; i < item.GetChildCount(); ++i) {
        CLKBaseItem* child = item.GetChildAt(i);
        // A nested layer has a surface of its own and does not belong in this one.
        if (child->IsLayer()) {
            continue;
        }
        // The frame is tested against the parent's content even if the parent does not clip, so a
        // child wholly outside is not drawn.
        if (!child->GetFrame().Intersects(area) || !IsFinite(child->GetFrame()) || !child->IsVisible()) {
            // Not drawn now, so a later change of it must ask again.
            child->ClearInvalidatedTree();
            continue;
        }
        const LKRect content(0, 0, child->GetWidth(), child->GetHeight());
        // The canvas translates in the target's top-down rows: the framework's y offset goes in negated.
        canvas->Translate(child->GetX(), -child->GetY());
        const bool clips = child->ClipsSubtree();
        if (clips) {
            // Pushed after the translation, so the clip rectangle is in the child's own
            // coordinates.
            canvas->PushClip(content, 0);
        }
        child->Draw(canvas);
        child->ClearInvalidated();
        DrawSubtree(*child, canvas, content);
        // Still inside the child's clip and translation, and on top of its children.
        child->DrawAfterChildren(canvas);
        if (clips) {
            canvas->PopClip();
        }
        // Siblings are placed from the parent's origin, so the move is undone: a child at (10, 20)
        // moves by (10, -20) and back by (-10, 20).
        canvas->Translate(-child->GetX(), child->GetY());
    }
}

void CLKClipItem::CollectRenderables(LKRenderList& list)
{
    const LKRect frame = RootFrame(*this);
    m_open.Set(GetCompositor(), frame, CLKClipOperation::kOpen);
    // The list keeps pointers to m_open and m_close, so this item must stay alive while the list
    // is in use.
    list.push_back(&m_open);
    CLKBaseItem::CollectRenderables(list);
    m_close.Set(GetCompositor(), frame, CLKClipOperation::kClose);
    list.push_back(&m_close);
}

void CLKClipLayer::CollectRenderables(LKRenderList& list)
{
    // Same bracket as CLKClipItem: the open goes in before the subtree and the close after it, or
    // the clip would cover the wrong renderables.
    const LKRect frame = RootFrame(*this);
    m_open.Set(GetCompositor(), frame, CLKClipOperation::kOpen);
    list.push_back(&m_open);
    CLKBaseItem::CollectRenderables(list);
    m_close.Set(GetCompositor(), frame, CLKClipOperation::kClose);
    list.push_back(&m_close);
}

}  // namespace Core
