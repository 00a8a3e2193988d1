#pragma once

#include <openssl/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace http_test {

// A scripted HTTP/1.1 server on 127.0.0.1 (a free port), plain or TLS, one thread per connection. It keeps
// the raw bytes of every request it reads and answers each with what the script says.
class CTestServer {
public:
    enum class Action {
        KeepOpen,  // send the bytes, then read the next request
        Close,     // send the bytes, then close the connection
        Hang,      // send the bytes, then answer nothing more until the client goes
        Reset,     // send the bytes, then, once the client has had time to read them, reset the connection
    };
    struct Reply {
        Reply(std::string replyBytes = {}, Action replyAction = Action::KeepOpen)
            : bytes(std::move(replyBytes))
            , action(replyAction)
        {}
        std::string bytes;
        Action action = Action::KeepOpen;
        // When set, after the bytes: sends what it gives, again and again, until the client goes.
        std::function<std::string()> endless;
    };
    struct Request {
        int connection = 0;  // 1-based, in order of acceptance
        std::string text;
    };
    // connection: 1-based connection number; index: 1-based request number on that connection.
    using Script = std::function<Reply(int connection, int index, const std::string& request)>;

    // tlsContext: a server context with its certificate, or null for plain HTTP (not owned).
    explicit CTestServer(Script script, SSL_CTX* tlsContext = nullptr);
    ~CTestServer();
    CTestServer(const CTestServer&) = delete;
    CTestServer& operator=(const CTestServer&) = delete;

    int GetPort() const { return m_port; }
    std::vector<Request> GetRequests() const;
    int GetConnectionCount() const { return m_connectionCount; }
    // Bytes of replies handed to the connections so far (before TLS), endless ones included.
    size_t GetBytesSent() const { return m_bytesSent; }
    // The server names that TLS clients sent, one per handshake.
    std::vector<std::string> GetServerNames() const;

private:
    struct Client;
    void AcceptLoop();
    void Serve(Client& client);

    Script m_script;
    SSL_CTX* m_tlsContext = nullptr;
    int m_listener = -1;
    int m_wakePipe[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connectionCount = 0;
    std::atomic<size_t> m_bytesSent = 0;
    std::atomic<bool> m_stopping = false;
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<Client*> m_clients;
    std::vector<Request> m_requests;
    std::vector<std::string> m_serverNames;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
int UnusedPort();

}  // namespace http_test
