/*
 * Draws named images in three ways: stretched to the item, at their own size with anchors, or cut
 * into nine pieces. A draw resolves the name, works out source and destination rectangles, and
 * acquires a texture only when both have area; the border comes last, over the picture, and does
 * not depend on an image being there. Attaching replaces a texture held from before, and detaching
 * gives back the source's texture and reference, so the next draw resolves the name again.
 */
#include "lumenkraft/primitiveitems/LKImageItems.h"

#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "lumenkraft/render/ILKCanvas.h"

#include <algorithm>

namespace Core {

namespace {

// Negative sizes count as empty too; the nine-slice arithmetic can produce them.
bool HasArea(const LKRect& rect) { return rect.width > 0 && rect.height > 0; }

// "image-src" (redraw when changed), the four source properties (no redraw) and the border (redraw).
void RegisterSourceProperties(CLKPropertyMap& properties, CLKItem* item, LKImageSource& source)
{
    // The lambdas keep raw pointers into the item, so the item has to outlive its property map.
    CLKItemImage* image = &source.image;
    properties.Add("image-src", LKFunctionProperty<CTString>(
                                    properties, "image-src", [image]() { return image->GetName(); },
                                    [item, image](CTString name) {
                                        if (image->SetName(name)) {
                                            item->Invalidate();
                                        }
                                    }));
    properties.Add("image-src-left", LKMemberProperty(properties, "image-src-left", &source.left));
    properties.Add("image-src-top", LKMemberProperty(properties, "image-src-top", &source.top));
    properties.Add("image-src-width", LKMemberProperty(properties, "image-src-width", &source.width));
    properties.Add("image-src-height", LKMemberProperty(properties, "image-src-height", &source.height));
    properties.Add("border-thickness",
                   LKRedrawingProperty(properties, "border-thickness", item, &source.borderThickness));
    properties.Add("border-color", LKRedrawingProperty(properties, "border-color", item, &source.borderColor));
}

// Each axis is overridden on its own: a 64 by 32 region with a width override of 20 gives 20 by
// 32.
LKPoint SourceSize(const LKImageSource& source)
{
    return LKImageSourceSize(source.image.GetRegion(), source.width, source.height);
}

void DrawBorder(ILKCanvas* canvas, const LKImageSource& source, const LKRect& rect)
{
    // A zero colour value means no border, whatever the thickness, which starts at 1.
    if (source.borderColor.value == 0 || source.borderThickness <= 0) {
        return;
    }
    canvas->SetStrokeColor(source.borderColor);
    canvas->SetStrokeWidth(source.borderThickness);
    canvas->DrawRectangle(rect);
}

// A texture held before the attach may belong to another compositor.
void ReacquireOnAttach(CLKItemImage& image, ILKCompositor* compositor)
{
    if (image.HasReference()) {
        // Acquire returns a held texture as it is, so without this release the old one would stay
        // in use.
        image.ReleaseTexture();
        image.Acquire(compositor);
    }
}

void ReleaseOnDetach(CLKItemImage& image)
{
    image.ReleaseTexture();
    image.DropReference();
}

}  // namespace

void CLKStretchImageItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    RegisterSourceProperties(properties, this, m_source);
    properties.Add("image-mask", LKFunctionProperty<CTString>(
                                     properties, "image-mask", [this]() { return m_mask.GetName(); },
                                     [this](CTString name) {
                                         if (m_mask.SetName(name)) {
                                             Invalidate();
                                         }
                                     }));
    properties.Add("preserve-aspect-ratio",
                   LKMemberProperty(properties, "preserve-aspect-ratio", &m_preserveAspectRatio));
}

void CLKStretchImageItem::Draw(ILKCanvas* canvas)
{
    m_source.image.Resolve();
    m_mask.Resolve();
    const LKRect content = GetContentRect();
    if (m_source.image.HasReference()) {
        const LKRect& region = m_source.image.GetRegion();
        const LKPoint size = SourceSize(m_source);
        LKRect destination = content;
        // Guards the two aspect divisions against a zero height.
        if (m_preserveAspectRatio && size.y != 0 && content.height != 0) {
            const float aspect = size.x / size.y;
            const float itemAspect = content.width / content.height;
            // Wider than the item: full width, centred vertically. A 100 by 25 source in a 200 by
            // 100 item has aspect 4 against 2, so it is drawn 50 high at y 25.
            if (aspect > itemAspect) {
                destination.height = content.width / aspect;
                destination.y += (content.height - content.width / aspect) * 0.5f;
            } else if (aspect < itemAspect) {
                // Narrower than the item: full height, centred horizontally. A 50 by 50 source in
                // a 200 by 100 item becomes 100 wide at x 50.
                destination.width = content.height * aspect;
                destination.x += (content.width - content.height * aspect) * 0.5f;
            }
        }
        const LKRect source(region.x + m_source.left, region.y + m_source.top, size.x, size.y);
        if (HasArea(destination) && HasArea(source)) {
            ILKTexture* texture = m_source.image.Acquire(GetCompositor());
            // A mask that is not resolved or has no texture is left out, and the image is drawn
            // without it.
            ILKTexture* mask = m_mask.HasReference() ? m_mask.Acquire(GetCompositor()) : nullptr;
            const LKRect maskRect = m_mask.GetRegion();
            if (texture) {
                canvas->DrawTexture(texture, destination, source, 1.0f, mask, mask ? &maskRect : nullptr);
            }
        }
    }
    // Around the whole item, not around the area left to the image by the aspect correction.
    DrawBorder(canvas, m_source, content);
}

void CLKStretchImageItem::OnAttached()
{
    ReacquireOnAttach(m_source.image, GetCompositor());
    CLKItem::OnAttached();
}

void CLKStretchImageItem::OnDetached()
{
    ReleaseOnDetach(m_source.image);
    // The mask keeps its reference, unlike the source image; a draw after the next attach acquires
    // its texture anew.
    m_mask.ReleaseTexture();
    CLKItem::OnDetached();
}

void CLKImageItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    RegisterSourceProperties(properties, this, m_source);
    properties.Add("image-anchors", LKRedrawingProperty(properties, "image-anchors", this, &m_imageAnchors));
}

void CLKImageItem::Draw(ILKCanvas* canvas)
{
    m_source.image.Resolve();
    const LKRect content = GetContentRect();
    if (m_source.image.HasReference()) {
        const LKRect& region = m_source.image.GetRegion();
        const LKPoint size = SourceSize(m_source);
        const float width = content.width;
        const float height = content.height;
        // At most the item's size: a 40 by 80 image in a 100 by 50 item covers 40 by 50 and loses
        // its lower 30 rows.
        LKRect destination(0, 0, std::min(size.x, width), std::min(size.y, height));
        // Larger images are cropped, not scaled.
        const LKRect source(region.x + m_source.left, region.y + m_source.top, destination.width, destination.height);
        // The low 16 bits hold the horizontal anchors, the high 16 the vertical ones. For a 40
        // wide image in a 100 wide item, right gives x 60 and centre x 30; other values keep x 0.
        switch (m_imageAnchors & 0xFFFFu) {
        case LKAnchors::Right:
            destination.x = width - destination.width;
            break;
        case LKAnchors::Left | LKAnchors::Right:
            // Only the destination widens; the source rectangle was fixed above, so the image is
            // stretched.
            destination.width = width;
            break;
        case LKAnchors::HorizontalCenter:
            destination.x = width * 0.5f - destination.width * 0.5f;
            break;
        default:
            break;
        }
        // y grows upwards: "top" places the image at the upper edge.
        switch (m_imageAnchors & 0xFFFF0000u) {
        case LKAnchors::Top:
            // A 20 high image in a 50 high item goes to y 30, or to 15 when centred; by default it
            // sits at the lower edge, y 0.
            destination.y = height - destination.height;
            break;
        case LKAnchors::Top | LKAnchors::Bottom:
            destination.height = height;
            break;
        case LKAnchors::VerticalCenter:
            destination.y = height * 0.5f - destination.height * 0.5f;
            break;
        default:
            break;
        }
        if (HasArea(destination) && HasArea(source)) {
            if (ILKTexture* texture = m_source.image.Acquire(GetCompositor())) {
                canvas->DrawTexture(texture, destination, source, 1.0f, nullptr, nullptr);
            }
        }
    }
    DrawBorder(canvas, m_source, content);
}

void CLKImageItem::OnAttached()
{
    ReacquireOnAttach(m_source.image, GetCompositor());
    CLKItem::OnAttached();
}

void CLKImageItem::OnDetached()
{
    ReleaseOnDetach(m_source.image);
    CLKItem::OnDetached();
}

void CLKBorderImageItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    RegisterSourceProperties(properties, this, m_source);
    properties.Add("image-left", LKRedrawingProperty(properties, "image-left", this, &m_insetLeft));
    properties.Add("image-top", LKRedrawingProperty(properties, "image-top", this, &m_insetTop));
    properties.Add("image-right", LKRedrawingProperty(properties, "image-right", this, &m_insetRight));
    properties.Add("image-bottom", LKRedrawingProperty(properties, "image-bottom", this, &m_insetBottom));
}

void CLKBorderImageItem::Draw(ILKCanvas* canvas)
{
    m_source.image.Resolve();
    const LKRect content = GetContentRect();
    if (m_source.image.HasReference()) {
        const LKRect& region = m_source.image.GetRegion();
        const LKPoint size = SourceSize(m_source);
        const float sx = region.x + m_source.left;
        const float sy = region.y + m_source.top;
        const float sw = size.x;
        const float sh = size.y;
        // The insets cut source and item alike, so corners keep their size and the middle takes
        // the rest. With insets of 10, a 30 by 30 source and a 100 by 60 item, the centre grows
        // from 10 by 10 to 80 by 40 at (10, 10), and the top left corner lands at (0, 50).
        const float l = m_insetLeft;
        const float t = m_insetTop;
        const float r = m_insetRight;
        const float b = m_insetBottom;
        const float w = content.width;
        const float h = content.height;
        // Source rows run top-down, destinations upwards.
        const LKRect pieces[][2] = {
            { { sx, sy, l, t }, { 0, h - t, l, t } },
            { { sx + l, sy, sw - l - r, t }, { l, h - t, w - r - l, t } },
            { { sx + sw - r, sy, r, t }, { w - r, h - t, r, t } },
            { { sx, sy + t, l, sh - t - b }, { 0, b, l, h - t - b } },
            { { sx + l, sy + t, sw - l - r, sh - t - b }, { l, b, w - r - l, h - t - b } },
            { { sx + sw - r, sy + t, r, sh - t - b }, { w - r, b, r, h - t - b } },
            { { sx, sy + sh - b, l, b }, { 0, 0, l, b } },
            { { sx + l, sy + sh - b, sw - l - r, b }, { l, 0, w - r - l, b } },
            { { sx + sw - r, sy + sh - b, r, b }, { w - r, 0, r, b } },
        };
        ILKTexture* texture = nullptr;
        // Pieces without area are skipped: an inset of 0 drops its row or column, and insets that
        // together exceed the item make the middle negative, for instance 15 - 10 - 10 = -5.
        for (const auto& piece : pieces) {
            if (!HasArea(piece[0]) || !HasArea(piece[1])) {
                continue;
            }
            // Acquired at the first piece with something to draw; the pieces share it, so a
            // failure ends the loop.
            if (!texture) {
                texture = m_source.image.Acquire(GetCompositor());
                if (!texture) {
                    break;
                }
            }
            canvas->DrawTexture(texture, piece[1], piece[0], 1.0f, nullptr, nullptr);
        }
    }
    DrawBorder(canvas, m_source, content);
}

void CLKBorderImageItem::OnAttached()
{
    ReacquireOnAttach(m_source.image, GetCompositor());
    CLKItem::OnAttached();
}

void CLKBorderImageItem::OnDetached()
{
    ReleaseOnDetach(m_source.image);
    CLKItem::OnDetached();
}

}  // namespace Core
