/*
 * Turns a ticket into plain lines grouped by subticket and works out what changed in each since an
 * earlier version of the ticket. Every line is built marked as new, and the comparison overwrites
 * that mark only where it finds a counterpart among the previous lines. Counterparts are looked up
 * by identifying texts and handed out once each, so repeated items pair off one to one. The
 * comparison writes to both sides: change codes into the new lines, match marks into the previous
 * ones.
 */
#include "stall/modules/retail/RetailTicketLines.h"

#include "data/volm4/VOLM4_Ticket.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <unordered_map>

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

using LineKey = std::array<std::string_view, 3>;

// The standard library has no hash for arrays. Multiplying by 31 before adding each part makes the
// order count, so the same texts in swapped fields normally hash differently.
struct LineKeyHash {
    size_t operator()(const LineKey& key) const
    {
        size_t hash = 0;
        for (const std::string_view part : key) {
            hash = hash * 31 + std::hash<std::string_view>()(part);
        }
        return hash;
    }
};

// The previous lines by what identifies them, in order: the first one not yet matched is found in constant time,
// so a ticket of many lines is compared in linear time. Expects every match mark cleared.
template <typename Line>
class UnmatchedLines {
public:
    template <typename KeyOf>
    UnmatchedLines(std::vector<Line>& lines, KeyOf keyOf)
    {
        // The map keeps pointers to the lines and views of their strings, so the vector and those
        // strings must stay unchanged while this object lives.
        for (Line& line : lines) {
            m_byKey[keyOf(line)].lines.push_back(&line);
        }
    }

    // The first line with that key not yet taken, marked matched; null when none.
    Line* Take(const LineKey& key)
    {
        const auto found = m_byKey.find(key);
        // Covers a key never seen as well as one whose lines are all taken. With two equal
        // previous lines and three new ones, the third Take returns null and that line stays new.
        if (found == m_byKey.end() || found->second.next == found->second.lines.size()) {
            return nullptr;
        }
        Line* line = found->second.lines[found->second.next++];
        line->matched = true;
        return line;
    }

private:
    struct Queue {
        std::vector<Line*> lines;
        size_t next = 0;
    };
    std::unordered_map<LineKey, Queue, LineKeyHash> m_byKey;
};

// Quantity, price and position stay out of the key, so a change in one of them is reported as a
// change of the same line and not as a new line.
LineKey KeyOf(const CRetailTicketLine& line) { return { line.id, line.description, line.imagePath }; }

LineKey KeyOf(const CRetailTicketModifierLine& modifier)
{
    return { modifier.id, modifier.description, modifier.fourthText };
}

// True when the modifiers differ; a move alone does not count.
bool CompareModifiers(std::vector<CRetailTicketModifierLine>& modifiers,
                      std::vector<CRetailTicketModifierLine>& previous)
{
    // The loop below walks only the new modifiers and would not notice a dropped one: going from
    // two modifiers to one is caught here by the count.
    bool differ = modifiers.size() != previous.size();
    UnmatchedLines<CRetailTicketModifierLine> unmatched(
        previous, [](const CRetailTicketModifierLine& old) { return KeyOf(old); });
    for (CRetailTicketModifierLine& modifier : modifiers) {
        const CRetailTicketModifierLine* old = unmatched.Take(KeyOf(modifier));
        if (!old) {
            continue;
        }
        if (old->position != modifier.position) {
            modifier.previousPosition = old->position;
            modifier.change = kLineMoved;
        } else if (old->quantity != modifier.quantity) {
            modifier.change = kLineQuantityChanged;
            differ = true;
        } else if (old->price != modifier.price) {
            modifier.change = kLinePriceChanged;
            differ = true;
        } else {
            modifier.change = kLineUnchanged;
        }
    }
    return differ;
}

}  // namespace

RetailTicketLines BuildTicketLines(const CVOLM4_Ticket& ticket)
{
    RetailTicketLines lines;
    for (const CVOLM4_Subticket* subticket : ticket.GetSubTicketList()) {
        // A subticket without entries still gets its empty list, because the comparison pairs
        // subtickets by index.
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
    // Subtickets beyond the shorter list have nothing to be compared with. With three now and two
    // before, the lines of the third keep the change they came with, which is new after
    // BuildTicketLines.
    const size_t count = std::min(lines.size(), previous.size());
    for (size_t i = 0; i < count; ++i) {
        // Built afresh for each subticket, so a line that went from one subticket to another
        // counts as new in the second.
        UnmatchedLines<CRetailTicketLine> unmatched(previous[i], [](const CRetailTicketLine& old) { return KeyOf(old); });
        for (CRetailTicketLine& line : lines[i]) {
            CRetailTicketLine* old = unmatched.Take(KeyOf(line));
            if (!old) {
                continue;
            }
            // A line carries one code, and the first difference found wins: modifiers, quantity,
            // price, then position. A line going from quantity 1 at position 0 to quantity 2 at
            // position 1 reports only the quantity. Comparing modifiers first also means they get
            // their own codes whatever the line ends up with.
            if (CompareModifiers(line.modifierLines, old->modifierLines)) {
                line.change = kLineModifiersChanged;
            } else if (old->quantity != line.quantity) {
                // Prices are compared as text, so "1.5" and "1.50" would count as a change.
                line.change = kLineQuantityChanged;
            } else if (old->price != line.price) {
                line.change = kLinePriceChanged;
            } else if (old->position != line.position) {
                // A line inserted at the top shifts those below it, so an otherwise equal line
                // going from position 0 to 1 is marked moved.
                line.change = kLineMoved;
            } else {
                line.change = kLineUnchanged;
            }
        }
    }
}
