// A stand-in payment processor program for the payment service's tests. It takes no command line (the
// service starts it with none) and is steered by files beside it:
//   "port"    the loopback port to listen on; without it (or when the port is taken) the program only idles
//   "state"   the run state it reports to QUERY_STATUS ("Idle" when missing)
//   "silent"  while it exists, nothing is answered
// It appends its process id to "starts.txt" when it starts, serves one client at a time with the link's frame,
// and ends when killed, when its folder is removed (the test is over) or after five minutes.

#include "tillward/comm/PaymentLinkFrame.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path g_folder;

std::string ReadText(const char* name)
{
    std::ifstream file(g_folder / name);
    std::stringstream text;
    text << file.rdbuf();
    std::string value = text.str();
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

int Listen(int port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

std::unique_ptr<CPaymentInfo> Answer(const CPaymentInfo& request)
{
    auto answer = request.Clone();
    answer->SetType("RESP");
    answer->SetVersion("1.0.0.1");
    answer->SetGateway("Test Gateway");
    const std::string operation = request.GetOperation();
    if (operation == "QUERY_STATUS") {
        const std::string state = ReadText("state");
        answer->SetState(state.empty() ? "Idle" : state);
        answer->SetErrorCode("SUCCESS");
    } else if (operation == "BEGIN_PAYMENT") {
        answer->SetState("PaymentActive");
        answer->SetErrorCode("SUCCESS");
    }
    return answer;
}

bool SendAll(int socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One client until it goes; false when the program should end.
bool Serve(int client, std::chrono::steady_clock::time_point end)
{
    CPaymentLinkFrameReader reader("FakeProcessor");
    while (std::chrono::steady_clock::now() < end && fs::exists(g_folder)) {
        pollfd wait { client, POLLIN, 0 };
        if (poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[8192];
        const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return true;
        reader.Append(buffer, static_cast<size_t>(got));
        while (std::unique_ptr<CPaymentInfo> request = reader.ReceiveFrames()) {
            if (fs::exists(g_folder / "silent"))
                continue;
            if (!SendAll(client, payment_link::EncodeFrame(*Answer(*request))))
                return true;
        }
    }
    return false;
}

}  // namespace

int main()
{
    g_folder = fs::read_symlink("/proc/self/exe").parent_path();
    std::ofstream(g_folder / "starts.txt", std::ios::app) << getpid() << "\n";
    const int port = std::atoi(ReadText("port").c_str());
    const int listener = port > 0 ? Listen(port) : -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool running = true;
    while (running && std::chrono::steady_clock::now() < end && fs::exists(g_folder)) {
        pollfd wait { listener, POLLIN, 0 };
        if (listener < 0) {
            poll(nullptr, 0, 100);
            continue;
        }
        if (poll(&wait, 1, 100) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        running = Serve(client, end);
        close(client);
    }
    if (listener >= 0)
        close(listener);
    return 0;
}
