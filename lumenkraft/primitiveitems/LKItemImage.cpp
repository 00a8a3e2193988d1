/*
 * Takes an image from its name to a compositor texture in two steps that can each fail and be
 * tried again: Resolve asks the resource provider for the reference and region, Acquire turns the
 * reference into a texture. The compositor that made the texture is remembered and gets it back,
 * so it has to live until the release.
 */
#include "lumenkraft/primitiveitems/LKItemImage.h"

#include "lumenkraft/core/LKResourceProvider.h"
#include "lumenkraft/render/ILKCompositor.h"
#include "lumenkraft/render/LKImageSlice.h"

CLKItemImage::~CLKItemImage() { ReleaseTexture(); }

bool CLKItemImage::SetName(const CTString& name)
{
    if (name == m_name) {
        return false;
    }
    m_name = name;
    ReleaseTexture();
    DropReference();
    return true;
}

bool CLKItemImage::Resolve()
{
    if (m_reference || m_name.empty()) {
        return m_reference != nullptr;
    }
    CLKResourceProvider* provider = LKGetResourceProvider();
    if (!provider) {
        return false;
    }
    LKImageSlice slice;
    provider->GetImage(slice, m_name);
    // Nothing is stored on failure, so an image that arrives later is found by a later call.
    if (!slice.image || !slice.image->IsValid()) {
        return false;
    }
    m_reference = std::move(slice.image);
    m_region = LKRect(slice.x, slice.y, slice.width, slice.height);
    return true;
}

ILKTexture* CLKItemImage::Acquire(ILKCompositor* compositor)
{
    // A held texture is returned whatever compositor is passed; to change compositors, call
    // ReleaseTexture first.
    if (!m_texture && m_reference && compositor) {
        m_texture = compositor->AcquireTexture(*m_reference);
        m_textureOwner = m_texture ? compositor : nullptr;
    }
    return m_texture;
}

void CLKItemImage::ReleaseTexture()
{
    if (m_texture && m_textureOwner) {
        m_textureOwner->ReleaseTexture(m_texture);
    }
    m_texture = nullptr;
    m_textureOwner = nullptr;
}

void CLKItemImage::DropReference()
{
    m_reference.reset();
    m_region = LKRect();
}

LKPoint LKImageSourceSize(const LKRect& region, float widthOverride, float heightOverride)
{
    return LKPoint(widthOverride > 0 ? widthOverride : region.width,
                   heightOverride > 0 ? heightOverride : region.height);
}
