#include "stall/modules/retail/RetailTicketLines.h"

#include "data/volm4/VOLM4_Ticket.h"

#include <algorithm>

namespace {

void ClearMatches(RetailTicketLines& lines)
{
    for (std::vector<CRetailTicketLine>& list : lines) {
        for (CRetailTicketLine& line : list) {
            line.matched = false;
            for (CRetailTicketModifierLine& modifier : line.modifierLines) {
                modifier.matched = false;
            }
        }
    }
}

// True when the modifiers differ; a move alone does not count.
bool CompareModifiers(std::vector<CRetailTicketModifierLine>& modifiers,
                      std::vector<CRetailTicketModifierLine>& previous)
{
    bool differ = modifiers.size() != previous.size();
    for (CRetailTicketModifierLine& modifier : modifiers) {
        for (CRetailTicketModifierLine& old : previous) {
            if (old.matched || old.id != modifier.id || old.description != modifier.description ||
                old.fourthText != modifier.fourthText) {
                continue;
            }
            old.matched = true;
            if (old.position != modifier.position) {
                modifier.previousPosition = old.position;
                modifier.change = kLineMoved;
            } else if (old.quantity != modifier.quantity) {
                modifier.change = kLineQuantityChanged;
                differ = true;
            } else if (old.price != modifier.price) {
                modifier.change = kLinePriceChanged;
                differ = true;
            } else {
                modifier.change = kLineUnchanged;
            }
            break;
        }
    }
    return differ;
}

}  // namespace

RetailTicketLines BuildTicketLines(const CVOLM4_Ticket& ticket)
{
    RetailTicketLines lines;
    for (const CVOLM4_Subticket* subticket : ticket.GetSubTicketList()) {
        std::vector<CRetailTicketLine>& list = lines.emplace_back();
        int32_t position = 0;
        for (const CVOLM4_TicketEntry* entry : subticket->GetEntryList()) {
            CRetailTicketLine line;
            line.position = position++;
            line.quantity = entry->GetQuantity();
            line.id = entry->GetId();
            line.description = entry->GetMktgDescription();
            line.price = entry->GetPrice();
            line.imagePath = entry->GetImagePath();
            int32_t modifierPosition = 0;
            for (const CVOLM4_EntryModifier* modifier : entry->GetModifierList()) {
                CRetailTicketModifierLine modifierLine;
                modifierLine.position = modifierPosition;
                modifierLine.previousPosition = modifierPosition;
                ++modifierPosition;
                modifierLine.quantity = modifier->GetQuantity();
                modifierLine.id = modifier->GetId();
                modifierLine.description = modifier->GetMktgDescription();
                modifierLine.price = modifier->GetPrice();
                line.modifierLines.push_back(std::move(modifierLine));
            }
            list.push_back(std::move(line));
        }
    }
    return lines;
}

void CompareTicketLines(RetailTicketLines& lines, RetailTicketLines& previous)
{
    ClearMatches(previous);
    const size_t count = std::min(lines.size(), previous.size());
    for (size_t i = 0; i < count; ++i) {
        for (CRetailTicketLine& line : lines[i]) {
            for (CRetailTicketLine& old : previous[i]) {
                if (old.matched || old.id != line.id || old.description != line.description ||
                    old.imagePath != line.imagePath) {
                    continue;
                }
                old.matched = true;
                if (CompareModifiers(line.modifierLines, old.modifierLines)) {
                    line.change = kLineModifiersChanged;
                } else if (old.quantity != line.quantity) {
                    line.change = kLineQuantityChanged;
                } else if (old.price != line.price) {
                    line.change = kLinePriceChanged;
                } else if (old.position != line.position) {
                    line.change = kLineMoved;
                } else {
                    line.change = kLineUnchanged;
                }
                break;
            }
        }
    }
}
