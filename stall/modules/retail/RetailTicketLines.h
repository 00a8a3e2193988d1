#pragma once

#include "data/volm4/Receipt.h"

#include <cstdint>
#include <string>
#include <vector>

class CVOLM4_Ticket;

// What changed in a line since the ticket's previous version, in the receipt's codes.
enum RetailLineChange : int32_t {
    kLineUnchanged = ReceiptLine::Unchanged,
    kLineNew = ReceiptLine::Added,
    kLineMoved = ReceiptLine::Moved,
    kLineQuantityChanged = ReceiptLine::QuantityChanged,
    kLinePriceChanged = ReceiptLine::PriceChanged,
    kLineModifiersChanged = ReceiptLine::ModifiersChanged,
};

struct CRetailTicketModifierLine {
    int32_t position = 0;
    int32_t previousPosition = 0;
    int32_t quantity = 0;
    std::string id;
    std::string description;
    std::string price;
    std::string fourthText;
    int32_t change = kLineNew;
    bool matched = false;
};

// One order entry of a subticket, as the receipt shows it.
struct CRetailTicketLine {
    int32_t position = 0;
    int32_t quantity = 0;
    std::string id;
    std::string description;
    std::string price;
    std::string imagePath;
    int32_t change = kLineNew;
    bool matched = false;
    std::vector<CRetailTicketModifierLine> modifierLines;
};

// One list of lines per subticket, in order.
using RetailTicketLines = std::vector<std::vector<CRetailTicketLine>>;

// The lines of every subticket of the ticket, each marked new.
RetailTicketLines BuildTicketLines(const CVOLM4_Ticket& ticket);

// Marks each line of `lines` with what changed against `previous`, subticket by subticket. The match marks
// of `previous` are cleared first: marks left by an earlier comparison would hide lines that are there.
void CompareTicketLines(RetailTicketLines& lines, RetailTicketLines& previous);
