/*
 * Turns markup into lines of blocks, places them and draws them. Setters leave the work to Draw,
 * which parses, lays out and paints in that order as the two pending flags ask. Block frames are
 * relative to their line and line frames to the item, with y growing upward from the bottom edge.
 * Images are loaded while measuring, and their textures come from the compositor when drawing or
 * attaching. Blocks hold those textures by plain pointer, so they must be released before blocks
 * or images are dropped.
 */
#include "stall/ui/experiences/RichText/RichTextItem.h"

#include "lumenkraft/core/LKResourceProvider.h"
#include "lumenkraft/host/ILKHostCommands.h"
#include "lumenkraft/primitiveitems/LKFontProperties.h"
#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "lumenkraft/render/ILKCanvas.h"
#include "lumenkraft/render/ILKCompositor.h"
#include "stall/ui/experiences/RichText/RichTextParser.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cmath>

namespace RichText {

namespace {

constexpr const char* kCategory = "RichTextItem";

// Properties and scales come from downloaded scripts: what reaches the host and the canvas is a finite size
// within what the text layout holds (the framework's own font-size bound) and what an image can be.
constexpr float kMaxFontSize = 1000.0f;
constexpr float kMaxImageSide = 100000.0f;

float SaneSize(float size, float limit)
{
    // The negated test also turns NaN into 0, since NaN compares false. Infinity ends at the
    // limit, and a font size of 12 scaled by 100 gives 1200 and is cut to 1000.
    if (!(size > 0.0f)) {
        return 0.0f;
    }
    return std::min(size, limit);
}

bool HasArea(const LKRect& rect) { return rect.width > 0 && rect.height > 0; }

}  // namespace

bool IsPackageImageName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') {
        return false;
    }
    // Checks one path segment at a time, with either slash as separator. "a/../b" is refused at
    // its second segment, while "a..b" passes because only a segment of exactly two dots counts. A
    // trailing slash leaves an empty last segment, which is let through.
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const size_t stop = end == std::string::npos ? name.size() : end;
        if (name.compare(start, stop - start, "..") == 0) {
            return false;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

CRichTextItem::CRichTextItem() = default;

// Destroying m_lines alone would not give the textures back to the compositor.
CRichTextItem::~CRichTextItem() { ReleaseImages(); }

void CRichTextItem::CreateChildren()
{
    CLKItem::CreateChildren();
    m_text.clear();
    SetDocument(nullptr);
    m_layoutPending = true;
}

void CRichTextItem::RegisterProperties(CLKPropertyMap& properties)
{
    CLKItem::RegisterProperties(properties);
    properties.Add("text", LKFunctionProperty<CTString>(
                               "text", [this]() { return m_text; }, [this](CTString text) { SetText(text); }));
    auto alignment = [this](const char* name, LKStringAlignments::Value* member) {
        return LKFunctionProperty<LKStringAlignments::Value>(
            name, [member]() { return *member; },
            [this, member](LKStringAlignments::Value value) {
                *member = value;
                MarkLayout();
            });
    };
    properties.Add("vertical-alignment", alignment("vertical-alignment", &m_verticalAlignment));
    properties.Add("horizontal-alignment", alignment("horizontal-alignment", &m_horizontalAlignment));
    properties.Add("line-vertical-alignment", alignment("line-vertical-alignment", &m_lineAlignment));
    properties.Add("color", LKFunctionProperty<LKColor>(
                                "color", [this]() { return m_color; },
                                [this](LKColor color) {
                                    m_color = color;
                                    // Blocks carry a copy of the style they were parsed with, so a
                                    // new colour reaches them only through a new parse; the font
                                    // properties below work the same way.
                                    MarkParse();
                                }));
    properties.Add("font-name", LKFunctionProperty<CTString>(
                                    "font-name", [this]() { return m_fontName; },
                                    [this](CTString name) {
                                        m_fontName = name;
                                        MarkParse();
                                    }));
    properties.Add("font-size", LKFunctionProperty<float>(
                                    "font-size", [this]() { return m_fontSize; },
                                    [this](float size) {
                                        m_fontSize = size;
                                        MarkParse();
                                    }));
    properties.Add("font-weight", LKFunctionProperty<CTString>(
                                      "font-weight", [this]() { return LKFontWeight::ToText(m_fontWeight); },
                                      [this](CTString text) {
                                          // A temporary style translates the text. It starts with
                                          // the current weight, so a text that SetWeight does not
                                          // act on changes nothing.
                                          CRichTextStyle style;
                                          style.font.weight = m_fontWeight;
                                          style.SetWeight(text);
                                          m_fontWeight = style.font.weight;
                                          MarkParse();
                                      }));
    auto flag = [this](const char* name, int bit) {
        return LKFunctionProperty<bool>(
            name, [this, bit]() { return (m_fontFlags & bit) != 0; }, [this, bit](bool on) { SetStyleFlag(bit, on); });
    };
    properties.Add("font-italic", flag("font-italic", kItalic));
    properties.Add("font-underline", flag("font-underline", kUnderline));
    properties.Add("font-strikethrough", flag("font-strikethrough", kStrikethrough));
    properties.Add("trim-mode", LKMemberProperty("trim-mode", &m_trimMode));
    properties.Add("size-scale", LKMemberProperty("size-scale", &m_sizeScale));
}

void CRichTextItem::SetStyleFlag(int flag, bool on)
{
    // Other flags are left alone: with flags 5, switching flag 4 off leaves 1 and switching flag 2
    // on gives 7.
    m_fontFlags = on ? (m_fontFlags | flag) : (m_fontFlags & ~flag);
    MarkParse();
}

void CRichTextItem::SetText(const CTString& text)
{
    // The old lines stay in m_lines until the next parse, so GetLines still answers the former
    // text; an attached item gives up their images and textures at once.
    if (IsAttached()) {
        ReleaseImages();
    }
    m_text = text;
    m_parsePending = true;
    m_layoutPending = true;
    Invalidate();
}

void CRichTextItem::Layout()
{
    CLKItem::Layout();
    // Line positions depend on the item's width and height but the parsed blocks do not, so no new
    // parse is needed.
    m_layoutPending = true;
}

void CRichTextItem::OnAttached()
{
    CLKItem::OnAttached();
    // Only images already loaded get a texture here; the rest get theirs in DrawImageBlock after a
    // layout has loaded them.
    AcquireTextures();
}

void CRichTextItem::OnDetached()
{
    ReleaseImages();
    CLKItem::OnDetached();
}

void CRichTextItem::Draw(ILKCanvas* canvas)
{
    if (m_parsePending) {
        // Cleared whether or not parsing succeeds, so broken markup is not parsed and logged again
        // at every draw. The layout flag is raised afterwards because new blocks have no positions
        // yet.
        m_parsePending = false;
        ParseMarkup();
        m_layoutPending = true;
    }
    if (m_layoutPending && m_lines) {
        m_layoutPending = false;
        LayoutDocument();
    }
    if (m_lines && canvas) {
        for (const std::unique_ptr<CRichTextLine>& line : *m_lines) {
            DrawLine(canvas, *line);
        }
    }
}

float CRichTextItem::MeasureWidth()
{
    ParseMarkup();
    float widest = 0;
    if (m_lines) {
        for (const std::unique_ptr<CRichTextLine>& line : *m_lines) {
            LayoutLine(*line);
            widest = std::max(widest, line->GetFrame().width);
        }
    }
    m_layoutPending = true;
    m_parsePending = true;
    return widest;
}

int CRichTextItem::CountTextures() const
{
    int count = 0;
    if (m_lines) {
        for (const std::unique_ptr<CRichTextLine>& line : *m_lines) {
            for (const std::unique_ptr<CBaseBlock>& block : line->GetBlocks()) {
                if (block->GetKind() == CBaseBlock::kImage && static_cast<CImageBlock&>(*block).GetTexture()) {
                    ++count;
                }
            }
        }
    }
    return count;
}

// Hands the parser a starting style built from the item's properties. On failure the item is left
// without a document and draws nothing until a later parse succeeds.
void CRichTextItem::ParseMarkup()
{
    CRichTextStyle style;
    style.color = m_color;
    style.font.family = m_fontName;
    style.font.size = m_fontSize;
    style.font.styleFlags = m_fontFlags;
    style.font.weight = m_fontWeight;
    style.layout.verticalAlignment = LKStringAlignments::Far;
    style.layout.horizontalAlignment = LKStringAlignments::Near;
    style.layout.trimMode = LKStringTrimModes::None;
    style.special = kSpecialNone;
    CRichTextImageAttributes images;
    images.size = LKPoint(50, 50);
    images.keepAspect = true;
    ReleaseImages();
    CRichTextParser parser;
    std::unique_ptr<CRichTextLines> lines;
    std::string error;
    if (parser.Parse(m_text, style, images, static_cast<int>(m_lineAlignment), lines, error)) {
        SetDocument(std::move(lines));
        return;
    }
    SetDocument(nullptr);
    LOG_WARNING(kCategory, "Parsing Rich Text Markup failed. Error: %s", error.c_str());
}

void CRichTextItem::SetDocument(std::unique_ptr<CRichTextLines> lines)
{
    // Textures go back before their blocks go.
    ReleaseImages();
    m_lines = std::move(lines);
    m_documentHeight = 0;
}

// Sizes every line first, because Center and Far need the total height before the first line can
// be placed. Here y is a line's bottom edge. In an item 100 high with two lines of 20, the first
// line gets y 80 for Near, 100 - 30 - 20 = 50 for Center and 20 for Far.
void CRichTextItem::LayoutDocument()
{
    if (!m_lines || m_lines->empty()) {
        return;
    }
    float total = 0;
    for (const std::unique_ptr<CRichTextLine>& line : *m_lines) {
        LayoutLine(*line);
        total += line->GetFrame().height;
    }
    m_documentHeight = total;
    const float frameWidth = GetWidth();
    const float frameHeight = GetHeight();
    const float firstHeight = m_lines->front()->GetFrame().height;
    float y = 0;
    switch (m_verticalAlignment) {
    case LKStringAlignments::Near:
        y = frameHeight - firstHeight;
        break;
    case LKStringAlignments::Center:
        y = frameHeight - (frameHeight - total) / 2 - firstHeight;
        break;
    case LKStringAlignments::Far:
        y = total - firstHeight;
        break;
    default:
        break;
    }
    for (size_t i = 0; i < m_lines->size(); ++i) {
        CRichTextLine& line = *(*m_lines)[i];
        if (i > 0) {
            // Going down by the line's own height makes it touch the line above: in the centred
            // example the second line gets 30.
            y -= line.GetFrame().height;
        }
        const float width = line.GetFrame().width;
        float x = 0;
        // In an item 200 wide, a line of 120 gets x 40 for Center and 80 for Far. A wider line
        // starts outside the item: 240 centred gets -20.
        switch (m_horizontalAlignment) {
        case LKStringAlignments::Center:
            x = (frameWidth - width) / 2;
            break;
        case LKStringAlignments::Far:
            x = frameWidth - width;
            break;
        default:
            break;
        }
        line.SetPosition(LKPoint(x, y));
    }
}

// The first pass measures the blocks and takes the line's largest height, descent and leading; the
// second uses these to place the blocks from left to right.
void CRichTextItem::LayoutLine(CRichTextLine& line)
{
    const auto& blocks = line.GetBlocks();
    float height = 0;
    float descent = 0;
    float leading = 0;
    float width = 0;
    for (const std::unique_ptr<CBaseBlock>& block : blocks) {
        MeasureBlock(*block);
        height = std::max(height, block->GetFrame().height);
        descent = std::max(descent, block->GetBaselineFromBottom());
        leading = std::max(leading, block->GetInternalLeading());
        width += block->GetFrame().width;
    }
    line.SetSize(LKPoint(width, height));
    const int alignment = line.GetAlignment();
    float x = 0;
    const CBaseBlock* previous = nullptr;
    for (const std::unique_ptr<CBaseBlock>& block : blocks) {
        const float h = block->GetFrame().height;
        float y = 0;
        const int special =
            block->GetKind() == CBaseBlock::kText ? static_cast<const CTextBlock&>(*block).GetSpecial() : kSpecialNone;
        // Centres the block on the previous block's top less its internal leading: a previous
        // block at y 0, 20 high with leading 4, and a block 10 high give 20 - 4 - 5 = 11. The
        // first block of a line has no such neighbour and goes to the line's top.
        if (special == kSuperscript) {
            y = previous ? previous->GetFrame().y + previous->GetFrame().height - previous->GetInternalLeading() - h / 2
                         : height - h;
        } else if (special == kSubscript) {
            // Centres the block on the previous block's baseline: y 0, descent 6 and a height of
            // 10 give 6 - 5 = 1.
            y = previous ? previous->GetFrame().y + previous->GetBaselineFromBottom() - h / 2 : 0;
        } else if (special == kSpecialNone) {
            const bool text = block->GetKind() == CBaseBlock::kText;
            switch (alignment) {
            case LKStringAlignments::Near:
                y = text ? (height - h) - (leading - block->GetInternalLeading()) : height - h;
                break;
            case LKStringAlignments::Center:
                y = (height - h) / 2;
                break;
            case LKStringAlignments::Far:
                // Puts the text on one baseline: with a largest descent of 6, a block with descent
                // 4 is raised by 2. An image stands on the line's bottom edge.
                y = text ? descent - block->GetBaselineFromBottom() : 0;
                break;
            default:
                break;
            }
        }
        block->SetPosition(LKPoint(x, y));
        x += block->GetFrame().width;
        previous = block.get();
    }
}

void CRichTextItem::MeasureBlock(CBaseBlock& block)
{
    if (block.GetKind() == CBaseBlock::kText) {
        MeasureTextBlock(static_cast<CTextBlock&>(block));
    } else if (block.GetKind() == CBaseBlock::kImage) {
        MeasureImageBlock(static_cast<CImageBlock&>(block));
    }
}

// Measuring and drawing must use the same font, or the text would not fit its cell, so both take
// it from here. The block keeps its unscaled size: 12 at scale 1.5 gives 18 each time.
LKFont CRichTextItem::ScaledFont(const CTextBlock& block) const
{
    LKFont font = block.GetFont();
    font.size = SaneSize(font.size * m_sizeScale, kMaxFontSize);
    return font;
}

void CRichTextItem::MeasureTextBlock(CTextBlock& block)
{
    // Unanswered (no host yet), the records keep their zeros: the block measures 0 x 0 until attached.
    LKTextExtentRecord extent;
    extent.font = ScaledFont(block);
    extent.text = block.GetText().c_str();
    extent.length = static_cast<int>(block.GetText().size());
    SendNotification(LKHostCommands::kGetTextExtent, LKHostCommands::kTextExtentClass, &extent);
    LKDirectWriteMetricsRecord metrics;
    metrics.font = extent.font;
    metrics.verticalAlignment = block.GetTextLayout().verticalAlignment;
    metrics.horizontalAlignment = block.GetTextLayout().horizontalAlignment;
    metrics.trimMode = block.GetTextLayout().trimMode;
    metrics.text = block.GetText().c_str();
    SendNotification(LKHostCommands::kGetDirectWriteMetrics, LKHostCommands::kDirectWriteMetricsClass, &metrics);
    // The width comes from the DirectWrite metrics, the height from the text extent. A height of
    // 20 with descent 5 puts the baseline 15 below the top.
    block.SetSize(LKPoint(metrics.width, extent.height));
    block.SetBaselineFromBottom(extent.metrics.descent);
    block.SetBaselineFromTop(extent.height - extent.metrics.descent);
    block.SetInternalLeading(extent.metrics.internalLeading);
}

void CRichTextItem::MeasureImageBlock(CImageBlock& block)
{
    // A loaded image is kept for later layouts. One that could not be loaded is tried again at
    // each layout, and the block's size is left untouched meanwhile.
    if (!block.GetImage() && !block.GetSource().empty() && IsPackageImageName(block.GetSource())) {
        if (CLKResourceProvider* provider = LKGetResourceProvider()) {
            auto slice = std::make_unique<LKImageSlice>();
            provider->GetImage(*slice, block.GetSource());
            if (slice->image && slice->image->IsValid()) {
                block.SetImage(std::move(slice));
            }
        }
    }
    const LKImageSlice* image = block.GetImage();
    if (!image) {
        return;
    }
    const float w0 = image->width;
    const float h0 = image->height;
    const float sw = SaneSize(block.GetRequestedSize().x * m_sizeScale, kMaxImageSide);
    const float sh = SaneSize(block.GetRequestedSize().y * m_sizeScale, kMaxImageSide);
    LKPoint size(sw, sh);
    // Fits the picture into the requested box without distortion: in a box of 50 x 50, 200 x 100
    // becomes 50 x 25 and 100 x 200 becomes 25 x 50. The tests against 0 keep the divisions
    // defined.
    if (block.GetKeepAspect() && w0 > 0 && h0 > 0 && sh > 0) {
        const float a = w0 / h0;
        const float b = sw / sh;
        if (a > b) {
            size = LKPoint(sw, sw / a);
        } else if (a < b) {
            size = LKPoint(a * sh, sh);
        }
    }
    block.SetSize(size);
}

void CRichTextItem::DrawLine(ILKCanvas* canvas, const CRichTextLine& line)
{
    const LKPoint offset = line.GetFrame().GetOrigin();
    for (const std::unique_ptr<CBaseBlock>& block : line.GetBlocks()) {
        if (block->GetKind() == CBaseBlock::kText) {
            DrawTextBlock(canvas, static_cast<const CTextBlock&>(*block), offset);
        } else if (block->GetKind() == CBaseBlock::kImage) {
            DrawImageBlock(canvas, static_cast<CImageBlock&>(*block), offset);
        }
    }
}

void CRichTextItem::DrawTextBlock(ILKCanvas* canvas, const CTextBlock& block, const LKPoint& offset)
{
    const LKRect& frame = block.GetFrame();
    const float left = frame.x + offset.x;
    const float bottom = frame.y + offset.y;
    // The block's cell, its right and top edges held inside the item's frame.
    const float right = std::min(frame.width + left, GetWidth());
    const float top = std::min(frame.height + bottom, GetHeight());
    canvas->SetTextColor(block.GetColor());
    canvas->SetFont(ScaledFont(block));
    canvas->SetTextLayout(block.GetTextLayout());
    canvas->DrawText(block.GetText(), LKRect(left, bottom, right - left, top - bottom), 1);
}

void CRichTextItem::DrawImageBlock(ILKCanvas* canvas, CImageBlock& block, const LKPoint& offset)
{
    const LKImageSlice* image = block.GetImage();
    if (!image) {
        return;
    }
    const LKRect& frame = block.GetFrame();
    const LKRect destination(frame.x + offset.x, frame.y + offset.y, frame.width, frame.height);
    const LKRect source(image->x, image->y, image->width, image->height);
    if (!HasArea(destination) || !HasArea(source)) {
        return;
    }
    ILKCompositor* compositor = GetCompositor();
    // Images loaded after attaching get their texture here. The item records one compositor for
    // all its textures, so none is taken from a second while the first is recorded.
    if (!block.GetTexture() && compositor && (!m_textureCompositor || m_textureCompositor == compositor)) {
        m_textureCompositor = compositor;
        block.SetTexture(compositor->AcquireTexture(*image->image));
    }
    if (block.GetTexture()) {
        canvas->DrawTexture(block.GetTexture(), destination, source, 1.0f, nullptr, nullptr);
    }
}

void CRichTextItem::AcquireTextures()
{
    ILKCompositor* compositor = GetCompositor();
    if (!compositor || !m_lines) {
        return;
    }
    // A texture held from before may belong to another compositor.
    ReleaseTextures();
    // Must follow the release, which sets it to null; otherwise the textures acquired below could
    // not be given back.
    m_textureCompositor = compositor;
    for (const std::unique_ptr<CRichTextLine>& line : *m_lines) {
        for (const std::unique_ptr<CBaseBlock>& block : line->GetBlocks()) {
            if (block->GetKind() != CBaseBlock::kImage) {
                continue;
            }
            auto& image = static_cast<CImageBlock&>(*block);
            if (image.GetImage()) {
                image.SetTexture(compositor->AcquireTexture(*image.GetImage()->image));
            }
        }
    }
}

void CRichTextItem::ReleaseTextures()
{
    if (m_lines) {
        for (const std::unique_ptr<CRichTextLine>& line : *m_lines) {
            for (const std::unique_ptr<CBaseBlock>& block : line->GetBlocks()) {
                if (block->GetKind() == CBaseBlock::kImage) {
                    ReleaseTexture(static_cast<CImageBlock&>(*block));
                }
            }
        }
    }
    m_textureCompositor = nullptr;
}

void CRichTextItem::ReleaseImages()
{
    // The blocks keep their source names, so a later layout can load the images again. A second
    // call finds nothing left to release.
    ReleaseTextures();
    if (!m_lines) {
        return;
    }
    for (const std::unique_ptr<CRichTextLine>& line : *m_lines) {
        for (const std::unique_ptr<CBaseBlock>& block : line->GetBlocks()) {
            if (block->GetKind() == CBaseBlock::kImage) {
                static_cast<CImageBlock&>(*block).SetImage(nullptr);
            }
        }
    }
}

void CRichTextItem::ReleaseTexture(CImageBlock& block)
{
    if (block.GetTexture() && m_textureCompositor) {
        m_textureCompositor->ReleaseTexture(block.GetTexture());
    }
    // Cleared in either case, so releasing the same block again does nothing.
    block.ClearTexture();
}

}  // namespace RichText
