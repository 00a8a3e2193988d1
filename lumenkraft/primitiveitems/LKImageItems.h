#pragma once

#include "lumenkraft/core/LKColor.h"
#include "lumenkraft/core/LKEnumTypes.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/primitiveitems/LKItemImage.h"

namespace Core {

// What the three image items share: the image by name, offsets and size overrides of its source, a border.
struct LKImageSource {
    CLKItemImage image;
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float borderThickness = 1.0f;
    LKColor borderColor;
};

// An image stretched to the item, optionally keeping its aspect ratio and drawn through a mask.
class CLKStretchImageItem : public CLKItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;
    void OnAttached() override;
    void OnDetached() override;

private:
    LKImageSource m_source;
    CLKItemImage m_mask;
    bool m_preserveAspectRatio = false;
};

// An image at its own size, cropped to the item and placed by its anchors.
class CLKImageItem : public CLKItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;
    void OnAttached() override;
    void OnDetached() override;

private:
    LKImageSource m_source;
    LKAnchors::Value m_imageAnchors = LKAnchors::None;
};

// A nine-slice image: corners unscaled, edges stretched along one axis, the centre along both.
class CLKBorderImageItem : public CLKItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;
    void OnAttached() override;
    void OnDetached() override;

private:
    LKImageSource m_source;
    float m_insetLeft = 0;
    float m_insetTop = 0;
    float m_insetRight = 0;
    float m_insetBottom = 0;
};

}  // namespace Core
