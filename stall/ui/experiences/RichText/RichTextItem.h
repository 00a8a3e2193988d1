#pragma once

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/RichText/RichTextBlocks.h"

#include <memory>
#include <string>

class ILKCompositor;

namespace RichText {

// The experiences' "Text" item: markup parsed into lines of text and image blocks, measured through the host,
// laid out by the alignment properties and drawn with the canvas. Parsing and layout wait for the next draw.
// Each experience registers its own class on this one.
class CRichTextItem : public Core::CLKItem {
public:
    CRichTextItem();
    ~CRichTextItem() override;

    void CreateChildren() override;
    void RegisterProperties(CLKPropertyMap& properties) override;
    void Draw(ILKCanvas* canvas) override;
    void Layout() override;
    void OnAttached() override;
    void OnDetached() override;

    const CTString& GetText() const { return m_text; }
    void SetText(const CTString& text);

    // Parses anew and answers the widest line; the next draw parses and lays out again.
    float MeasureWidth();

    // The parsed lines as last laid out (null without a document) and the height of all of them.
    const CRichTextLines* GetLines() const { return m_lines.get(); }
    float GetDocumentHeight() const { return m_documentHeight; }
    // How many compositor textures the item's images hold.
    int CountTextures() const;

private:
    void ParseMarkup();
    void SetDocument(std::unique_ptr<CRichTextLines> lines);
    void LayoutDocument();
    void LayoutLine(CRichTextLine& line);
    void MeasureBlock(CBaseBlock& block);
    void MeasureTextBlock(CTextBlock& block);
    void MeasureImageBlock(CImageBlock& block);
    void DrawLine(ILKCanvas* canvas, const CRichTextLine& line);
    void DrawTextBlock(ILKCanvas* canvas, const CTextBlock& block, const LKPoint& offset);
    void DrawImageBlock(ILKCanvas* canvas, CImageBlock& block, const LKPoint& offset);
    void AcquireTextures();
    void ReleaseImages();
    void ReleaseTextures();
    void ReleaseTexture(CImageBlock& block);
    LKFont ScaledFont(const CTextBlock& block) const;

    void SetStyleFlag(int flag, bool on);
    void MarkParse() { m_parsePending = true; }
    void MarkLayout() { m_layoutPending = true; }

    CTString m_text;
    LKColor m_color = LKColor(0xFF000000u);
    CTString m_fontName = "Helvetica";
    float m_fontSize = 12.0f;
    int m_fontFlags = 0;
    int m_fontWeight = 400;
    LKStringAlignments::Value m_verticalAlignment = LKStringAlignments::Center;
    LKStringAlignments::Value m_horizontalAlignment = LKStringAlignments::Center;
    LKStringTrimModes::Value m_trimMode = LKStringTrimModes::None;
    float m_sizeScale = 1.0f;
    LKStringAlignments::Value m_lineAlignment = LKStringAlignments::Far;
    std::unique_ptr<CRichTextLines> m_lines;
    float m_documentHeight = 0;
    bool m_parsePending = true;
    bool m_layoutPending = true;
    // The compositor the held textures came from: they go back to it, also once the item has left it.
    ILKCompositor* m_textureCompositor = nullptr;
};

// Whether an image name from markup stays among the packages' images: no absolute path, no "..".
bool IsPackageImageName(const std::string& name);

}  // namespace RichText
