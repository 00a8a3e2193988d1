/*
 * Implements a blocking test client that sends JSON bodies as frames and reads frames back.
 * Received bytes collect in m_pending, since one recv may bring part of a frame or more than one;
 * ReadExactly takes what is asked for from the front and leaves the rest for the next call.
 * Receive builds on ReceiveRawFrame, which turns its wait into a single deadline for header and
 * body. Connect begins with Close, which drops socket and pending bytes together, so no bytes of
 * an old connection reach a new one.
 */
#include "tillward/support/LinkClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Worked out anew before each poll, so several small arrivals share one deadline. A deadline
// already passed gives 0, because poll takes a negative time as endless.
int MillisLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in LoopbackAddress(const std::string& address, int port)
{
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
    return socketAddress;
}

}  // namespace

LinkClient::~LinkClient()
{
    Close();
}

bool LinkClient::Connect(int port, Millis wait, const std::string& address)
{
    Close();
    const auto deadline = Clock::now() + wait;
    const sockaddr_in socketAddress = LoopbackAddress(address, port);
    // The check comes last, so even a zero wait makes one attempt. Each attempt gets a fresh
    // socket.
    do {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0) {
            return false;
        }
        if (connect(m_socket, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof(socketAddress)) == 0) {
            return true;
        }
        Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}

void LinkClient::Close()
{
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
    m_pending.clear();
}

bool LinkClient::SendRaw(const std::string& bytes)
{
    size_t sent = 0;
    while (m_socket >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return, where SIGPIPE would end the
        // test program. send may take only part of the bytes, hence the loop.
        const ssize_t count = send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return m_socket >= 0;
}

std::string LinkClient::Frame(const std::string& body)
{
    char header[16];
    // A 52-byte body gives "VOLM00000052": 12 characters, which fit the array with their
    // terminator.
    std::snprintf(header, sizeof(header), "VOLM%08zu", body.size());
    return header + body;
}

bool LinkClient::Send(const Json::Value& record)
{
    Json::StreamWriterBuilder builder;
    return SendRaw(Frame(Json::writeString(builder, record)));
}

bool LinkClient::SendOperation(const std::string& operation, Json::Value record)
{
    record["Operation"] = operation;
    return Send(record);
}

// On failure out is untouched and the bytes that did arrive stay in m_pending. Bytes already
// buffered are served without looking at the socket.
bool LinkClient::ReadExactly(size_t count, std::string& out, Clock::time_point deadline)
{
    while (m_pending.size() < count) {
        if (m_socket < 0) {
            return false;
        }
        pollfd entry { m_socket, POLLIN, 0 };
        if (poll(&entry, 1, MillisLeft(deadline)) <= 0) {
            return false;
        }
        char chunk[8192];
        const ssize_t received = recv(m_socket, chunk, sizeof(chunk), 0);
        if (received <= 0) {
            return false;
        }
        m_pending.append(chunk, static_cast<size_t>(received));
    }
    out = m_pending.substr(0, count);
    m_pending.erase(0, count);
    return true;
}

std::optional<std::string> LinkClient::ReceiveRawFrame(Millis wait)
{
    const auto deadline = Clock::now() + wait;
    std::string header;
    if (!ReadExactly(12, header, deadline) || header.compare(0, 4, "VOLM") != 0) {
        return std::nullopt;
    }
    std::string body;
    // stoul reads in base ten, so the leading zeros don't make the length octal: "00000052" is 52.
    if (!ReadExactly(std::stoul(header.substr(4)), body, deadline)) {
        return std::nullopt;
    }
    return header + body;
}

std::optional<Json::Value> LinkClient::Receive(Millis wait)
{
    const std::optional<std::string> frame = ReceiveRawFrame(wait);
    if (!frame) {
        return std::nullopt;
    }
    Json::Value record;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream body(frame->substr(12));
    if (!Json::parseFromStream(builder, body, &record, &errors)) {
        return std::nullopt;
    }
    return record;
}

bool LinkClient::ReceivesNothing(Millis wait)
{
    // Bytes left from an earlier read have already arrived, and polling the socket wouldn't show
    // them.
    if (!m_pending.empty()) {
        return false;
    }
    pollfd entry { m_socket, POLLIN, 0 };
    // Zero means the time ran out. A close by the peer makes the socket readable too, so it gives
    // false.
    return poll(&entry, 1, static_cast<int>(wait.count())) == 0;
}

bool LinkClient::WaitClosed(Millis wait)
{
    const auto deadline = Clock::now() + wait;
    while (m_socket >= 0) {
        pollfd entry { m_socket, POLLIN, 0 };
        if (poll(&entry, 1, MillisLeft(deadline)) <= 0) {
            return false;
        }
        // Data that arrives before the close is read and thrown away. The client's own socket
        // stays open until Close.
        char chunk[4096];
        const ssize_t received = recv(m_socket, chunk, sizeof(chunk), 0);
        if (received <= 0) {
            return true;
        }
    }
    return true;
}

}  // namespace testing_support
