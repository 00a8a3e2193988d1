#pragma once

#include <json/json.h>

#include <chrono>
#include <optional>
#include <string>

namespace testing_support {

// The stall's side of the payment link as a test speaks it: a blocking loopback connection that writes and
// reads frames ("VOLM", 8 length digits, a JSON body) with its own small codec.
class LinkClient {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr Millis kDefaultWait { 10000 };

    LinkClient() = default;
    ~LinkClient();
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;

    // Connects to 127.0.0.1 (or the given loopback address) and the port, trying again until the time is up.
    bool Connect(int port, Millis wait = kDefaultWait, const std::string& address = "127.0.0.1");
    bool IsOpen() const { return m_socket >= 0; }
    void Close();

    bool SendRaw(const std::string& bytes);
    // One frame of the record's JSON.
    bool Send(const Json::Value& record);
    // A request with only its operation, and the other members given.
    bool SendOperation(const std::string& operation, Json::Value record = Json::Value(Json::objectValue));

    // The next frame's body parsed, or nothing when none came within the time or the body is no JSON.
    std::optional<Json::Value> Receive(Millis wait = kDefaultWait);
    // The next frame's header and body as received.
    std::optional<std::string> ReceiveRawFrame(Millis wait = kDefaultWait);
    // True when nothing at all arrives within the time (the connection staying open).
    bool ReceivesNothing(Millis wait);
    // True when the peer closes the connection within the time.
    bool WaitClosed(Millis wait = kDefaultWait);

    // The frame of a body: "VOLM", its length as 8 digits, the body.
    static std::string Frame(const std::string& body);

private:
    // Reads exactly count bytes into out; false on time-out or close.
    bool ReadExactly(size_t count, std::string& out, std::chrono::steady_clock::time_point deadline);

    int m_socket = -1;
    std::string m_pending;
};

}  // namespace testing_support
