#pragma once

#include "data/volm4/VOLM4_Ticket.h"
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A ticket from its JSON text.
inline std::unique_ptr<CVOLM4_Ticket> TicketFrom(const std::string& json)
{
    Json::Value value;
    EXPECT_TRUE(ParseJsonText(json, value)) << json;
    auto ticket = std::make_unique<CVOLM4_Ticket>();
    EXPECT_TRUE(ticket->FromJson(value));
    return ticket;
}
