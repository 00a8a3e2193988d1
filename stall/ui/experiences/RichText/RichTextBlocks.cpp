/*
 * Keeps an image block's loaded picture in step with its source name.
 */
#include "stall/ui/experiences/RichText/RichTextBlocks.h"

namespace RichText {

void CImageBlock::SetSource(const std::string& source)
{
    if (source == m_source) {
        return;
    }
    m_image.reset();
    m_source = source;
}

}  // namespace RichText
