#pragma once

#include "data/volm4/Receipt.h"

#include <cstdint>
#include <vector>

namespace order_list_test {

// A section as the order driver builds it for a new receipt: every line and modifier Added, both indexes at
// its position.
inline CReceiptSection FreshSection(const std::vector<CReceiptItem>& lines)
{
    CReceiptSection section;
    for (size_t i = 0; i < lines.size(); ++i) {
        CReceiptItem item = lines[i];
        item.Change = 1;
        item.Position = item.PreviousPosition = static_cast<int32_t>(i);
        for (size_t k = 0; k < item.Modifiers.size(); ++k) {
            item.Modifiers[k].Change = 1;
            item.Modifiers[k].Position = item.Modifiers[k].PreviousPosition = static_cast<int32_t>(k);
        }
        section.AddItem(item);
    }
    return section;
}

}  // namespace order_list_test
