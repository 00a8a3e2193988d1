#pragma once

#include "stall/BusPost.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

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

// Stands in for the marketing manager on its own thread: answers each "/marketing/path" request as it comes, as
// the manager does (an answer never comes before its request). Stop it before the queues go.
class MarketingPathsResponder {
public:
    MarketingPathsResponder(CAppBusQueue& requests, CAppBusQueue& answers)
        : m_thread([this, &requests, &answers] {
            while (!m_stop) {
                for (std::unique_ptr<CAppBusPacket>& request : requests.PopAll()) {
                    if (request->Matches("GET", "/marketing/path")) {
                        std::unique_ptr<CAppBusPacket> answer = MarketingPathsAnswer();
                        [[maybe_unused]] const bool pushed = answers.Push(answer);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }
    ~MarketingPathsResponder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

}  // namespace testing_support
