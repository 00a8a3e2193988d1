#pragma once

#include "stall/ui/experiences/RichText/RichTextItem.h"

namespace ExpDriveThru {

// The DriveThru experience's "Text" item.
class CRichTextItem final : public RichText::CRichTextItem {};

}  // namespace ExpDriveThru
