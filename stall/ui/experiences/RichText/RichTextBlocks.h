#pragma once

#include "stall/ui/experiences/RichText/RichTextStyle.h"

#include "lumenkraft/render/LKImageSlice.h"

#include <memory>
#include <string>
#include <vector>

class ILKTexture;

namespace RichText {

// One block of a line: a run of text in one style, or one inline image. The parser makes them; the rich-text
// item writes its layout (frame, baselines) back into them.
class CBaseBlock {
public:
    enum Kind { kText = 0, kImage = 1 };

    virtual ~CBaseBlock() = default;

    int GetKind() const { return m_kind; }

    const LKRect& GetFrame() const { return m_frame; }
    void SetFrame(const LKRect& frame) { m_frame = frame; }
    LKPoint GetPosition() const { return m_frame.GetOrigin(); }
    void SetPosition(const LKPoint& position)
    {
        m_frame.x = position.x;
        m_frame.y = position.y;
    }
    LKPoint GetSize() const { return m_frame.GetSize(); }
    void SetSize(const LKPoint& size)
    {
        m_frame.width = size.x;
        m_frame.height = size.y;
    }

    // From the block's bottom edge up to its text baseline (the descent).
    float GetBaselineFromBottom() const { return m_baselineFromBottom; }
    void SetBaselineFromBottom(float value) { m_baselineFromBottom = value; }
    // From the block's top edge down to its baseline.
    float GetBaselineFromTop() const { return m_baselineFromTop; }
    void SetBaselineFromTop(float value) { m_baselineFromTop = value; }
    // Of the text block's font, as the host measured it; 0 for images.
    float GetInternalLeading() const { return m_internalLeading; }
    void SetInternalLeading(float value) { m_internalLeading = value; }

protected:
    explicit CBaseBlock(Kind kind)
        : m_kind(kind)
    {}

private:
    int m_kind;
    LKRect m_frame;
    float m_baselineFromBottom = 0;
    float m_baselineFromTop = 0;
    float m_internalLeading = 0;
};

class CTextBlock : public CBaseBlock {
public:
    explicit CTextBlock(const CRichTextStyle& style)
        : CBaseBlock(kText)
        , m_style(style)
    {}

    const CRichTextStyle& GetStyle() const { return m_style; }
    const LKColor& GetColor() const { return m_style.color; }
    const LKFont& GetFont() const { return m_style.font; }
    const LKTextLayout& GetTextLayout() const { return m_style.layout; }
    float GetFontSize() const { return m_style.font.size; }
    void SetFontSize(float size) { m_style.font.size = size; }
    int GetSpecial() const { return m_style.special; }

    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

private:
    CRichTextStyle m_style;
    std::string m_text;
};

class CImageBlock : public CBaseBlock {
public:
    explicit CImageBlock(const CRichTextImageAttributes& attributes)
        : CBaseBlock(kImage)
        , m_size(attributes.size)
        , m_keepAspect(attributes.keepAspect)
    {}

    const std::string& GetSource() const { return m_source; }
    // A new name drops the loaded image; the same name keeps it.
    void SetSource(const std::string& source);

    // The loaded image and the part of its pixels that is the picture; null until the item loads it.
    LKImageSlice* GetImage() const { return m_image.get(); }
    void SetImage(std::unique_ptr<LKImageSlice> image) { m_image = std::move(image); }

    // Not owned: the item acquires and releases it through the compositor.
    ILKTexture* GetTexture() const { return m_texture; }
    void SetTexture(ILKTexture* texture) { m_texture = texture; }
    void ClearTexture() { m_texture = nullptr; }

    // Margins inside the drawn image: left, top, right, bottom.
    float GetInsetLeft() const { return m_inset[0]; }
    float GetInsetTop() const { return m_inset[1]; }
    float GetInsetRight() const { return m_inset[2]; }
    float GetInsetBottom() const { return m_inset[3]; }

    // The size the markup asked for (x width, y height).
    const LKPoint& GetRequestedSize() const { return m_size; }
    bool GetKeepAspect() const { return m_keepAspect; }

    // 0 draws no border.
    const LKColor& GetBorderColor() const { return m_borderColor; }
    float GetBorderWidth() const { return m_borderWidth; }

private:
    std::string m_source;
    std::unique_ptr<LKImageSlice> m_image;
    ILKTexture* m_texture = nullptr;
    float m_inset[4] = { 0, 0, 0, 0 };
    LKPoint m_size;
    bool m_keepAspect = false;
    LKColor m_borderColor;
    float m_borderWidth = 1.0f;
};

// One line of blocks in reading order; it owns its blocks.
class CRichTextLine {
public:
    void AddBlock(std::unique_ptr<CBaseBlock> block) { m_blocks.push_back(std::move(block)); }
    const std::vector<std::unique_ptr<CBaseBlock>>& GetBlocks() const { return m_blocks; }

    const LKRect& GetFrame() const { return m_frame; }
    void SetFrame(const LKRect& frame) { m_frame = frame; }
    void SetPosition(const LKPoint& position)
    {
        m_frame.x = position.x;
        m_frame.y = position.y;
    }
    void SetSize(const LKPoint& size)
    {
        m_frame.width = size.x;
        m_frame.height = size.y;
    }
    void SetX(float x) { m_frame.x = x; }

    // An LKStringAlignments value: how the blocks of the line sit against each other vertically.
    int GetAlignment() const { return m_alignment; }
    void SetAlignment(int alignment) { m_alignment = alignment; }

private:
    std::vector<std::unique_ptr<CBaseBlock>> m_blocks;
    LKRect m_frame;
    int m_alignment = LKStringAlignments::Far;
};

// A parse result: the lines in document order.
using CRichTextLines = std::vector<std::unique_ptr<CRichTextLine>>;

}  // namespace RichText

namespace Exp56 {
using RichText::CBaseBlock;
using RichText::CImageBlock;
using RichText::CRichTextLine;
using RichText::CRichTextLines;
using RichText::CTextBlock;
}  // namespace Exp56

namespace ExpDriveThru {
using RichText::CBaseBlock;
using RichText::CImageBlock;
using RichText::CRichTextLine;
using RichText::CRichTextLines;
using RichText::CTextBlock;
}  // namespace ExpDriveThru
