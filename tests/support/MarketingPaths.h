#pragma once

#include "stall/BusPost.h"

#include <memory>
#include <string>

namespace testing_support {

// The marketing manager's answer to the marketing driver's GET "/marketing/path"; empty texts mean none. A
// retail module booted without the manager waits for it.
inline std::unique_ptr<CAppBusPacket> MarketingPathsAnswer(const std::string& campaign = {},
                                                           const std::string& menu = {}, const std::string& media = {})
{
    auto answer = MakePacket("GET", "/marketing/path", "RESP");
    answer->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(campaign));
    answer->SetPayload(CAppBusPacket::PayloadIndex::Second, std::make_unique<std::string>(menu));
    answer->SetPayload(CAppBusPacket::PayloadIndex::Third, std::make_unique<std::string>(media));
    return answer;
}

}  // namespace testing_support
