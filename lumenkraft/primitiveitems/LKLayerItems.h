#pragma once

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/render/LKClipOperation.h"
#include "lumenkraft/render/LKLayer.h"

#include <cstdint>

namespace Core {

// An item drawn with its subtree into its own surface, placed on screen as one quad with its own scale,
// opacity and rotations. It redraws on its own: invalidation inside stops here.
class CLKLayerItem : public CLKItem {
public:
    bool IsLayer() const override { return true; }
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Invalidate() override;
    void AddRenderables(LKRenderList& list) override;
    void OnFrameChanged() override;
    void OnAttached() override;
    void OnDetached() override;

    CLKLayer& GetLayer() { return m_layer; }

protected:
    void CreateLayer();

private:
    void DrawSubtree(CLKBaseItem& item, ILKCanvas* canvas, const LKRect& area);
    void LogMissingLayer() const;

    CLKLayer m_layer;
    // The font set the surface was last drawn with: text drawn with an earlier one is drawn again.
    uint32_t m_drawnFontSet = 0;
};

// Clips its subtree to its frame: drawn into a layer, the canvas clips; the layers inside it are bracketed
// with a clip of its frame.
class CLKClipItem : public CLKItem {
public:
    bool ClipsSubtree() const override { return true; }
    void CollectRenderables(LKRenderList& list) override;

private:
    CLKClipOperation m_open;
    CLKClipOperation m_close;
};

// A layer whose subtree is clipped to its frame.
class CLKClipLayer : public CLKLayerItem {
public:
    bool ClipsSubtree() const override { return true; }
    void CollectRenderables(LKRenderList& list) override;

private:
    CLKClipOperation m_open;
    CLKClipOperation m_close;
};

}  // namespace Core
