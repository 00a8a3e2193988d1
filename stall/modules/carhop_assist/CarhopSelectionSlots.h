#pragma once

#include "utilities/app_bus/AppBusPacket.h"

// Where the carhop's selection travels in the "/ticket/selectiondata", "/subticket/selectiondata" and
// "/payment/selectiondata" posts from the carhop assist module to the carhop screens. The module writes and the
// carhop UI mode reads through these, so both always agree.
namespace CarhopSelectionSlots {

// The logged-in carhop's name (every post).
constexpr CAppBusPacket::PayloadIndex kCarhopName = CAppBusPacket::PayloadIndex::First;
// The retrieved ticket's number, as text (the sub-ticket and payment posts).
constexpr CAppBusPacket::PayloadIndex kTicketNumber = CAppBusPacket::PayloadIndex::Second;
// The chosen sub-ticket as typed, 0 for the entire ticket (the payment post).
constexpr CAppBusPacket::PayloadIndex kSubticket = CAppBusPacket::PayloadIndex::Third;

}  // namespace CarhopSelectionSlots
