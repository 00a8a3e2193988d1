/*
 * Runs a scripted HTTP/1.1 server on loopback for client tests. The constructor opens the listener
 * and a wake pipe and starts the accept thread, which gives each connection a thread in Serve.
 * Serve collects a request, records it, asks the script for a reply, sends it and then follows the
 * reply's action. One mutex guards the client list, the recorded requests and the server names,
 * while the counters and the stop flag are atomic. Serve mostly ends a connection with a shutdown
 * and leaves the close to the destructor, which first stops accepting, then wakes and joins the
 * connection threads.
 */
#include "utilities/httpclient/server/TestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace http_test {

namespace {

// Returns a listening socket, or -1 on failure, in which case port keeps the caller's value.
int ListenOnLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, and getsockname below finds out which one it was.
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Lowercases the head first because header names are case-insensitive. The leading line break in
// the search text keeps a name that merely ends in "content-length" from matching. Those 17
// characters are skipped, so "\r\nContent-Length: 5" yields 5, and a head without the header
// yields 0.
size_t ContentLength(const std::string& head)
{
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t found = lower.find("\r\ncontent-length:");
    return found == std::string::npos ? 0 : std::strtoul(lower.c_str() + found + 17, nullptr, 10);
}

}  // namespace

// One accepted connection. It is allocated on the heap so that its address stays valid for its
// thread while m_clients grows.
struct CTestServer::Client {
    int fd = -1;
    int number = 0;
    SSL* ssl = nullptr;
    std::thread thread;

    int Read(char* buffer, int size) { return ssl ? SSL_read(ssl, buffer, size) : static_cast<int>(recv(fd, buffer, size, 0)); }
    // False when the client has gone.
    bool Write(const std::string& bytes, std::atomic<size_t>& total)
    {
        // A send may take just part of the bytes, so the loop goes on from where the last one
        // stopped. The total rises with each part, which lets GetBytesSent show progress during a
        // long reply.
        size_t sent = 0;
        while (sent < bytes.size()) {
            const int count = ssl ? SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                  : static_cast<int>(send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
            if (count <= 0) {
                return false;
            }
            sent += static_cast<size_t>(count);
            total += static_cast<size_t>(count);
        }
        return true;
    }
};

CTestServer::CTestServer(Script script, SSL_CTX* tlsContext) : m_script(std::move(script)), m_tlsContext(tlsContext)
{
    // Plain sends pass MSG_NOSIGNAL, but SSL_write offers no such flag, and a client that left
    // early would otherwise end the whole test process.
    std::signal(SIGPIPE, SIG_IGN);
    m_listener = ListenOnLoopback(m_port);
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        m_wakePipe[0] = m_wakePipe[1] = -1;
    }
    m_acceptThread = std::thread(&CTestServer::AcceptLoop, this);
}

CTestServer::~CTestServer()
{
    // The flag is set before the wake byte so that endless replies stop as well. Joining the
    // accept thread comes next, since after it no client can be added to the list copied below.
    m_stopping = true;
    const char wake = 1;
    (void)!write(m_wakePipe[1], &wake, 1);
    m_acceptThread.join();
    std::vector<Client*> clients;
    {
        // The shutdown ends blocking reads and writes in the connection threads. The lock is
        // released before the joins because those threads take it too.
        std::lock_guard<std::mutex> lock(m_mutex);
        clients = m_clients;
        for (Client* client : clients) {
            shutdown(client->fd, SHUT_RDWR);
        }
    }
    for (Client* client : clients) {
        client->thread.join();
        SSL_free(client->ssl);
        close(client->fd);
        delete client;
    }
    close(m_listener);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
}

std::vector<CTestServer::Request> CTestServer::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> CTestServer::GetServerNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverNames;
}

void CTestServer::AcceptLoop()
{
    for (;;) {
        // The wait has no timeout; a byte in the wake pipe is what ends it when the server is
        // destroyed.
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 || watched[1].revents != 0 || m_stopping) {
            return;
        }
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // Held until the thread is stored, so the number, the list entry and the thread appear
        // together to others that take the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto* client = new Client;
        client->fd = fd;
        client->number = ++m_connectionCount;
        m_clients.push_back(client);
        client->thread = std::thread(&CTestServer::Serve, this, std::ref(*client));
    }
}

void CTestServer::Serve(Client& client)
{
    if (m_tlsContext) {
        SSL* ssl = SSL_new(m_tlsContext);
        SSL_set_fd(ssl, client.fd);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            client.ssl = ssl;
        }
        const bool accepted = SSL_accept(ssl) == 1;
        // Read even after a failed handshake, so a client that rejects the certificate still
        // leaves its name. An empty entry means that no name was sent.
        const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_serverNames.push_back(name ? name : "");
        }
        if (!accepted) {
            shutdown(client.fd, SHUT_RDWR);
            return;
        }
    }
    std::string buffer;
    char chunk[16384];
    // The buffer lives across requests: bytes read past the end of one request are the start of
    // the next.
    for (int index = 1;; ++index) {
        size_t headEnd = std::string::npos;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const int count = client.Read(chunk, sizeof(chunk));
            if (count <= 0) {
                shutdown(client.fd, SHUT_RDWR);
                return;
            }
            buffer.append(chunk, static_cast<size_t>(count));
        }
        // With the blank line found at offset 60 and a content length of 5, the request is 60 + 4
        // + 5 = 69 bytes long.
        const size_t total = headEnd + 4 + ContentLength(buffer.substr(0, headEnd + 2));
        while (buffer.size() < total) {
            const int count = client.Read(chunk, sizeof(chunk));
            if (count <= 0) {
                shutdown(client.fd, SHUT_RDWR);
                return;
            }
            buffer.append(chunk, static_cast<size_t>(count));
        }
        const std::string request = buffer.substr(0, total);
        buffer.erase(0, total);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back({client.number, request});
        }
        // Called without the lock, so a script may take its time or query the server while other
        // connections go on.
        const Reply reply = m_script(client.number, index, request);
        bool open = client.Write(reply.bytes, m_bytesSent);
        while (open && reply.endless && !m_stopping) {
            open = client.Write(reply.endless(), m_bytesSent);
        }
        if (!open) {
            shutdown(client.fd, SHUT_RDWR);
            return;
        }
        if (reply.action == Action::Close) {
            if (client.ssl) {
                SSL_shutdown(client.ssl);
            }
            shutdown(client.fd, SHUT_RDWR);
            return;
        }
        if (reply.action == Action::Reset) {
            // A zero linger time makes close send a reset and drop unsent data, so the client
            // first gets 200 ms to read the reply.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const linger abort { 1, 0 };
            setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
            // Closing and setting -1 under the lock keeps the destructor from shutting down a
            // descriptor number that has since been reused.
            std::lock_guard<std::mutex> lock(m_mutex);
            close(client.fd);
            client.fd = -1;
            return;
        }
        if (reply.action == Action::Hang) {
            // What the client still sends is read and thrown away, so it does not show up in
            // GetRequests.
            while (client.Read(chunk, sizeof(chunk)) > 0) {
            }
            shutdown(client.fd, SHUT_RDWR);
            return;
        }
    }
}

int UnusedPort()
{
    int port = 0;
    const int fd = ListenOnLoopback(port);
    close(fd);
    return port;
}

}  // namespace http_test
