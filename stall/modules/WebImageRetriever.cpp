#include "stall/modules/WebImageRetriever.h"

#include "stall/BusPost.h"
#include "utilities/ByteBuffer.h"
#include "utilities/Event.h"
#include "utilities/app_bus/ComponentMode.h"
#include "utilities/httpclient/HttpClient.h"
#include "utilities/httpclient/Url.h"
#include "utilities/log_manager/Log_Manager.h"

#include <http_parser.h>
#include <openssl/ssl.h>

#include <cctype>
#include <cstring>

namespace {

constexpr const char* kCategory = "CWebImageRetriever";
constexpr const char* kName = "ImageRetriever";
using Slot = CAppBusPacket::PayloadIndex;

// Schemes are case-insensitive: the scheme (a first token before "://") is lower-cased before parsing, so
// that the parser gives it its default port. The rest of the text is left as it is.
std::string WithLowerCaseScheme(std::string url)
{
    const size_t end = url.find_first_of("#&/:=?@");
    if (end != std::string::npos && url.compare(end, 3, "://") == 0) {
        for (size_t i = 0; i < end; ++i) {
            url[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(url[i])));
        }
    }
    return url;
}

void LogInvalidPacket(const CAppBusPacket& packet)
{
    LOG_ERROR(kCategory, "Invalid packet: %s %s %s", packet.GetType().c_str(), packet.GetVerb().c_str(),
              packet.GetResource().c_str());
}

}  // namespace

// ---- request ---------------------------------------------------------------------------------------

CGetCustomerImageRequest::CGetCustomerImageRequest()
    : CHttpClientRequestHandler("GetCustomerImageRequest")
{}

void CGetCustomerImageRequest::SetCallback(Callback callback, void* data)
{
    m_callback = callback;
    m_callbackData = data;
}

void CGetCustomerImageRequest::OnTimeout() { Report(false, "Request timed out", nullptr); }

void CGetCustomerImageRequest::OnError(const std::string& message) { Report(false, message, nullptr); }

void CGetCustomerImageRequest::OnComplete()
{
    const CHttpResponse& response = GetResponse();
    // A refusal or an error page is no picture.
    if (response.GetStatus() < 200 || response.GetStatus() > 299) {
        Report(false, "HTTP status " + std::to_string(response.GetStatus()), nullptr);
        return;
    }
    std::unique_ptr<CByteBuffer> bytes;
    if (!response.GetBody().empty()) {
        bytes = std::make_unique<CByteBuffer>(response.GetBody().size());
        std::memcpy(bytes->GetData(), response.GetBody().data(), response.GetBody().size());
    }
    Report(true, "", std::move(bytes));
}

void CGetCustomerImageRequest::BuildRequest()
{
    CHttpRequest& request = GetRequest();
    request.SetMethod(HTTP_GET);
    // An empty target is no valid request line: a URL without a path asks for the root.
    request.SetPath("/" + m_path);
    request.SetTimeout(m_timeoutSeconds);
    request.AddHeader("Content-Length", "0");
}

void CGetCustomerImageRequest::Report(bool success, const std::string& text, std::unique_ptr<CByteBuffer> bytes)
{
    if (m_callback) {
        m_callback(m_callbackData, m_customerId, success, text, std::move(bytes));
    }
}

std::string SetUpImageRequest(CGetCustomerImageRequest& request, const std::string& url, SSL_CTX* tlsContext)
{
    CUrl parts;
    if (!ParseUrl(WithLowerCaseScheme(url), parts)) {
        return "URL parse error";
    }
    const bool tls = parts.scheme == "https";
    if (!tls && parts.scheme != "http") {
        return "Unsupported URL scheme: " + parts.scheme;
    }
    if (tls && !tlsContext) {
        return "TLS is not available";
    }
    request.SetServer(parts.host, parts.port, tls ? tlsContext : nullptr);
    request.SetTimeoutSeconds(WebImageRetriever::kRequestTimeoutSeconds);
    request.SetPath(parts.path);
    // Credentials never go out in clear.
    if (tls) {
        request.SetBasicAuthorization(parts.user, parts.password);
    }
    return {};
}

// ---- the retriever's thread ------------------------------------------------------------------------

class WebImageRetriever::Worker {
public:
    ~Worker() { SSL_CTX_free(m_tlsContext); }

    void SetQueues(std::shared_ptr<CAppBusQueue> in, std::shared_ptr<CAppBusQueue> out)
    {
        m_in = std::move(in);
        m_out = std::move(out);
        if (m_in) {
            m_in->SetTakerWake(m_wake);
        }
    }
    void Initialize();
    // The thread: one step, then a wait for a packet or the stop (shorter while requests are in flight, and
    // without a limit while nothing is under way).
    static int Run(const std::shared_ptr<Worker>& self);
    void Step();
    CEvent& StopEvent() { return m_stopEvent; }
    CWorkerWake& Wake() { return *m_wake; }
    void Shutdown()
    {
        m_client.CloseAll();
        m_inFlight = 0;
        m_client.FreeLoop();
    }

private:
    static void OnRequestDone(void* self, const std::string& customerId, bool success, const std::string& text,
                              std::unique_ptr<CByteBuffer> bytes);
    static void SendImageReply(void* self, const std::string& customerId, bool success, const std::string& text,
                               std::unique_ptr<CByteBuffer> bytes);

    void LoadTrustStore();
    void HandleIncoming();
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleCommand(std::unique_ptr<CAppBusPacket> packet);
    void HandleImageRequest(std::unique_ptr<CAppBusPacket> packet);
    void Answer(const char* resource);

    std::shared_ptr<CAppBusQueue> m_in;
    std::shared_ptr<CAppBusQueue> m_out;
    ComponentMode m_mode = ComponentMode::Idle;
    bool m_bootRequested = false;
    bool m_shutdownRequested = false;
    CHttpClient m_client;
    bool m_trustStoreLoaded = false;
    int m_requestCounter = 0;
    // Requests handed to the client and not yet answered.
    int m_inFlight = 0;
    CEvent m_stopEvent;
    // Signalled by every push to the in-queue.
    std::shared_ptr<CWorkerWake> m_wake = std::make_shared<CWorkerWake>();
    SSL_CTX* m_tlsContext = nullptr;
};

void WebImageRetriever::Worker::Initialize()
{
    m_mode = ComponentMode::Idle;
    m_bootRequested = false;
    m_shutdownRequested = false;
    if (!m_tlsContext) {
        m_tlsContext = SSL_CTX_new(TLS_client_method());
        if (m_tlsContext) {
            SSL_CTX_set_options(m_tlsContext, SSL_OP_ALL | SSL_OP_NO_SSLv3 | SSL_OP_NO_COMPRESSION);
        } else {
            LOG_ERROR(kCategory, "Unable to create the TLS client context");
        }
    }
    if (!m_client.Init(kMaxConnections)) {
        LOG_ERROR(kCategory, "Unable to create the HTTP client's event loop");
    }
    // No configure callback: each TLS connection keeps the server name the client sets from its own host
    // (none for an address).
}

int WebImageRetriever::Worker::Run(const std::shared_ptr<Worker>& self)
{
    for (;;) {
        const bool running = self->m_mode == ComponentMode::Run;
        const bool busy = running && self->m_inFlight > 0;
        // Idle, or running with nothing in flight, only a packet has anything for the next step.
        const bool settled = (running && !busy) || self->m_mode == ComponentMode::Idle;
        // A push after the wait has taken the signals signals anew, for the step after this one.
        self->m_wake->Wait(busy ? static_cast<int>(kBusyPeriodMs) : settled ? -1 : static_cast<int>(kPeriodMs), {});
        if (self->m_stopEvent.Wait(0)) {
            return 0;
        }
        self->Step();
    }
}

void WebImageRetriever::Worker::Step()
{
    switch (m_mode) {
    case ComponentMode::Idle:
        HandleIncoming();
        if (m_bootRequested) {
            m_bootRequested = false;
            m_mode = ComponentMode::Boot;
        }
        break;
    case ComponentMode::Boot:
        LOG_INFO(kCategory, "Booting...");
        LoadTrustStore();
        m_mode = ComponentMode::Run;
        // Logged before the answer: the module may go on (and its log with it) as soon as the answer is queued.
        LOG_INFO(kCategory, "Booted");
        Answer("/boot");
        break;
    case ComponentMode::Run:
        HandleIncoming();
        if (m_shutdownRequested) {
            m_shutdownRequested = false;
            m_mode = ComponentMode::Shutdown;
        } else {
            m_client.Pump();
        }
        break;
    case ComponentMode::Shutdown:
        LOG_INFO(kCategory, "Shutting down...");
        m_client.CloseAll();
        m_inFlight = 0;
        Answer("/shutdown");
        m_mode = ComponentMode::Idle;
        LOG_INFO(kCategory, "Shut down");
        break;
    }
}

// Reading the system's certificate store takes a while: it is done here, on the retriever's own thread,
// before the first connection, rather than while the module initialises.
void WebImageRetriever::Worker::LoadTrustStore()
{
    if (m_tlsContext && !m_trustStoreLoaded) {
        m_trustStoreLoaded = true;
        SSL_CTX_set_default_verify_paths(m_tlsContext);
    }
}

void WebImageRetriever::Worker::HandleIncoming()
{
    if (!m_in) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = m_in->Pop()) {
        HandlePacket(std::move(packet));
    }
}

void WebImageRetriever::Worker::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->IsType("CMD")) {
        HandleCommand(std::move(packet));
    } else if (packet->IsType("RQST")) {
        HandleImageRequest(std::move(packet));
    } else {
        LogInvalidPacket(*packet);
    }
}

void WebImageRetriever::Worker::HandleCommand(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/boot")) {
        m_bootRequested = true;
    } else if (packet->Matches("POST", "/shutdown")) {
        m_shutdownRequested = true;
    } else {
        LogInvalidPacket(*packet);
    }
}

void WebImageRetriever::Worker::HandleImageRequest(std::unique_ptr<CAppBusPacket> packet)
{
    if (!packet->Matches("GET", "/customer/profileImage")) {
        LogInvalidPacket(*packet);
        return;
    }
    const std::string* id = packet->GetPayload<std::string>(Slot::First);
    const std::string* text = packet->GetPayload<std::string>(Slot::Second);
    if (!id || !text) {
        LogInvalidPacket(*packet);
        return;
    }
    const std::string customerId = *id;
    const std::string url = *text;
    auto request = std::make_unique<CGetCustomerImageRequest>();
    const std::string failure = SetUpImageRequest(*request, url, m_tlsContext);
    if (!failure.empty()) {
        SendImageReply(this, customerId, false, failure, nullptr);
        return;
    }
    request->SetRequestId(m_requestCounter++);
    request->SetCustomerId(customerId);
    request->SetCallback(&Worker::OnRequestDone, this);
    m_client.AddRequest(request.release());
    ++m_inFlight;
}

void WebImageRetriever::Worker::OnRequestDone(void* self, const std::string& customerId, bool success,
                                              const std::string& text, std::unique_ptr<CByteBuffer> bytes)
{
    --static_cast<Worker*>(self)->m_inFlight;
    SendImageReply(self, customerId, success, text, std::move(bytes));
}

void WebImageRetriever::Worker::SendImageReply(void* self, const std::string& customerId, bool success,
                                               const std::string& text, std::unique_ptr<CByteBuffer> bytes)
{
    auto packet = MakePacket("GET", "/customer/profileImage", "RESP");
    packet->SetTo("Module");
    packet->SetFrom(kName);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(customerId));
    if (success) {
        packet->SetSucceeded();
        packet->SetPayload(Slot::Second, std::move(bytes));
    } else {
        packet->SetFailed();
        packet->SetStatusDescription(text);
    }
    PostPacket(static_cast<Worker*>(self)->m_out.get(), std::move(packet), kCategory);
}

void WebImageRetriever::Worker::Answer(const char* resource)
{
    auto answer = MakePacket("POST", resource, "CMD");
    answer->SetTo("Module");
    answer->SetFrom(kName);
    PostPacket(m_out.get(), std::move(answer), kCategory);
}

// ---- owner -----------------------------------------------------------------------------------------

WebImageRetriever::WebImageRetriever()
    : m_state(std::make_shared<Worker>())
{
    m_thread.SetName(kName);
}

WebImageRetriever::~WebImageRetriever() { Stop(); }

void WebImageRetriever::SetQueues(std::shared_ptr<CAppBusQueue> in, std::shared_ptr<CAppBusQueue> out)
{
    m_state->SetQueues(std::move(in), std::move(out));
}

void WebImageRetriever::Initialize() { m_state->Initialize(); }

void WebImageRetriever::Wake() { m_state->Wake().Signal(); }

bool WebImageRetriever::Start()
{
    m_state->StopEvent().Reset();
    // The thread shares the state: if it is ever left running, nothing it touches is freed under it.
    return m_thread.Start([state = m_state] { return Worker::Run(state); });
}

bool WebImageRetriever::Stop()
{
    if (!m_thread.IsRunning()) {
        return true;
    }
    m_state->StopEvent().Set(1);
    m_state->Wake().Signal();
    if (m_thread.Wait(kStopTimeoutMs)) {
        return true;
    }
    m_thread.Terminate();
    LOG_ERROR(kCategory, "%s thread did not stop within %u ms; it is left running", kName, kStopTimeoutMs);
    return false;
}

void WebImageRetriever::Shutdown()
{
    if (!m_thread.IsRunning()) {
        m_state->Shutdown();
    }
}
