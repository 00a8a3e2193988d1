#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/render/LKImageRef.h"
#include "utilities/TString.h"

#include <memory>

class ILKCompositor;
class ILKTexture;

// An image an item shows by name: the reference resolved on the first draw after a name change, its region
// in the picture and the compositor texture, which exists only while the item is attached.
class CLKItemImage {
public:
    CLKItemImage() = default;
    ~CLKItemImage();
    CLKItemImage(const CLKItemImage&) = delete;
    CLKItemImage& operator=(const CLKItemImage&) = delete;

    const CTString& GetName() const { return m_name; }
    // A different name drops the reference and the texture; answers whether it changed.
    bool SetName(const CTString& name);
    // Resolves the name when there is no reference yet; answers whether there is one.
    bool Resolve();
    bool HasReference() const { return m_reference != nullptr; }
    // The image's region in its picture (pixels, rows top-down).
    const LKRect& GetRegion() const { return m_region; }
    // The texture, acquired from the compositor when none is held; null when none can be had.
    ILKTexture* Acquire(ILKCompositor* compositor);
    void ReleaseTexture();
    void DropReference();

private:
    CTString m_name;
    std::unique_ptr<LKImageRef> m_reference;
    LKRect m_region;
    ILKTexture* m_texture = nullptr;
    ILKCompositor* m_textureOwner = nullptr;
};

// The source rectangle's size: an override above 0, else the region's.
LKPoint LKImageSourceSize(const LKRect& region, float widthOverride, float heightOverride);
