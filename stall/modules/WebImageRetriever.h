#pragma once

#include "utilities/Thread.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/httpclient/HttpClientRequestHandler.h"

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>

class CByteBuffer;

// One customer picture fetch. The outcome is reported once through the callback: success with the picture's
// bytes (null when there are none), or failure with a reason.
class CGetCustomerImageRequest : public CHttpClientRequestHandler {
public:
    // (data, customer id, success, failure text, picture or null); the callee owns the picture.
    using Callback = void (*)(void* data, const std::string& customerId, bool success, const std::string& text,
                              std::unique_ptr<CByteBuffer> bytes);

    CGetCustomerImageRequest();

    void SetCustomerId(const std::string& customerId) { m_customerId = customerId; }
    void SetPath(const std::string& path) { m_path = path; }
    void SetTimeoutSeconds(int seconds) { m_timeoutSeconds = seconds; }
    void SetCallback(Callback callback, void* data);

    void OnTimeout() override;
    void OnError(const std::string& message) override;
    void OnComplete() override;
    void BuildRequest() override;

private:
    void Report(bool success, const std::string& text, std::unique_ptr<CByteBuffer> bytes);

    std::string m_customerId;
    Callback m_callback = nullptr;
    void* m_callbackData = nullptr;
    int m_timeoutSeconds = -1;
    std::string m_path;
};

// Reads a picture URL and sets the request's server, time-out, path and credentials from it. Empty when the
// request is ready; otherwise the reason for the failure reply.
std::string SetUpImageRequest(CGetCustomerImageRequest& request, const std::string& url, SSL_CTX* tlsContext);

// The customer-picture fetcher of a module ("ImageRetriever"), on a thread of its own so that the module's
// thread never waits on the network. It meets its module only through the module's two rings: "/boot" and
// "/shutdown" commands, and "GET" "/customer/profileImage" requests answered with the picture's bytes.
class WebImageRetriever {
public:
    static constexpr uint32_t kPeriodMs = 10;
    // While requests are in flight: a 10 ms pause at every network round trip would dominate a picture's
    // load on a fast network.
    static constexpr uint32_t kBusyPeriodMs = 1;
    static constexpr uint32_t kStopTimeoutMs = 3000;
    static constexpr int kMaxConnections = 20;
    static constexpr int kRequestTimeoutSeconds = 300;

    WebImageRetriever();
    ~WebImageRetriever();
    WebImageRetriever(const WebImageRetriever&) = delete;
    WebImageRetriever& operator=(const WebImageRetriever&) = delete;

    // Before Start: it takes from `in` and pushes to `out`. The thread shares the rings, so one left running
    // never outlives them.
    void SetQueues(std::shared_ptr<CAppBusQueue> in, std::shared_ptr<CAppBusQueue> out);
    // Idle, the TLS client context and the HTTP client's loop.
    void Initialize();
    bool Start();
    // Any thread, after pushing to its in-queue: the thread steps at once instead of at the end of its wait.
    void Wake();
    // Up to 3000 ms; false when the thread was left running.
    bool Stop();
    // After Stop: drops what is left of the requests and frees the HTTP client's loop.
    void Shutdown();

private:
    // Everything the thread touches. The thread shares it, so a thread left running never outlives it.
    class Worker;

    std::shared_ptr<Worker> m_state;
    CThread m_thread;
};
