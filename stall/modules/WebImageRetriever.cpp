#include "stall/modules/WebImageRetriever.h"

#include "stall/BusPost.h"
#include "stall/StallComponent.h"

namespace {
constexpr const char* kCategory = "ImageRetriever";
}

WebImageRetriever::WebImageRetriever() { m_worker.SetName("ImageRetriever"); }

WebImageRetriever::~WebImageRetriever() { Stop(); }

void WebImageRetriever::SetQueues(CAppBusQueue* in, CAppBusQueue* out)
{
    m_in = in;
    m_out = out;
}

bool WebImageRetriever::Start()
{
    return m_worker.Start(kPeriodMs, [this] { Step(); });
}

bool WebImageRetriever::Stop()
{
    if (!m_worker.IsRunning()) {
        return true;
    }
    return StopComponentWorker(m_worker, kCategory, "ImageRetriever");
}

void WebImageRetriever::Step()
{
    if (!m_in) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_in->Pop()) {
        Answer(std::move(packet));
    }
}

void WebImageRetriever::Answer(std::unique_ptr<CAppBusPacket> packet)
{
    const bool control =
        packet->IsType("CMD") && (packet->Matches("POST", "/boot") || packet->Matches("POST", "/shutdown"));
    if (!control) {
        return;
    }
    auto answer = MakePacket(packet->GetVerb(), packet->GetResource(), "CMD");
    answer->SetTo("Module");
    answer->SetFrom("ImageRetriever");
    PostPacket(m_out, std::move(answer), kCategory);
}
