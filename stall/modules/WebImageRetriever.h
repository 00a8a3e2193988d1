#pragma once

#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"

#include <cstdint>
#include <memory>

// The customer-picture fetcher of a module, on a thread of its own; it meets its module only through the
// module's two rings. Here it answers the module's "/boot" and "/shutdown"; picture requests are taken and
// dropped until the fetch itself is added.
class WebImageRetriever {
public:
    static constexpr uint32_t kPeriodMs = 10;

    WebImageRetriever();
    ~WebImageRetriever();
    WebImageRetriever(const WebImageRetriever&) = delete;
    WebImageRetriever& operator=(const WebImageRetriever&) = delete;

    // Before Start: it takes from `in` and pushes to `out`.
    void SetQueues(CAppBusQueue* in, CAppBusQueue* out);
    void Initialize() {}
    bool Start();
    // Up to 3000 ms; false when the thread was left running (the rings must then stay alive).
    bool Stop();
    void Shutdown() {}

private:
    void Step();
    void Answer(std::unique_ptr<CAppBusPacket> packet);

    CWorkerThread m_worker;
    CAppBusQueue* m_in = nullptr;
    CAppBusQueue* m_out = nullptr;
};
