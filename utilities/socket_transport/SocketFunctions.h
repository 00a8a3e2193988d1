#pragma once

#include <string>

struct addrinfo;

// A thin layer over BSD sockets for the owners of a socket transport: resolve, create, connect, listen,
// accept, and the single calls the transport makes. Every socket is made close-on-exec; a failed call leaves
// its reason in errno (GetSocketError), and interrupted calls are retried.

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// Once per process before any socket call: a write to a peer that has gone must fail with EPIPE, not raise
// SIGPIPE. Returns 0.
int InitializeSockets();
// The counterpart at exit; there is nothing to release.
int CleanupSockets();

// getaddrinfo for a TCP stream of either address family, the port as decimal text. Returns getaddrinfo's
// result (0 = success, else an EAI_ code) and the list through `list`, null first.
int GetAddressInfo(const std::string& host, int port, addrinfo*& list);
// The next entry of the list, or null (also for a null entry).
addrinfo* GetNextAddressInfo(const addrinfo* entry);
void FreeAddressInfo(addrinfo* list);

// A socket for the entry's family, type and protocol; kInvalidSocket on failure.
SocketHandle CreateTcpIpClientSocket(const addrinfo* entry);

// Starts a connect that never blocks: the socket is switched to non-blocking mode first. 0 when it connected
// at once; -1 otherwise, where IsConnectInProgress tells an attempt still under way (finish it with
// PollConnect) from a failure. -1 without a system call for a negative socket or a null entry.
int ConnectTcpIpClientSocket(SocketHandle socket, const addrinfo* entry);
bool IsConnectInProgress();

enum class ConnectStatus {
    Connected,
    InProgress,
    Failed,
};
// Waits up to waitMs (0: only looks) for a started connect to finish. Failed gives the reason in `error`;
// the caller bounds the attempt by its own time-out and closes the socket when it gives up.
ConnectStatus PollConnect(SocketHandle socket, int waitMs, int& error);

// An IPv4 TCP socket for listening, with SO_REUSEADDR set; kInvalidSocket on failure.
SocketHandle CreateListenSocket();
// Binds to the dotted IPv4 address and port (0 picks a free port); 0 on success, -1 with errno.
int BindAddress(SocketHandle socket, const std::string& ipv4Address, int port);
int ListenSocket(SocketHandle socket, int backlog);
// The port the socket is bound to, -1 on failure.
int GetLocalPort(SocketHandle socket);
// One waiting client, switched to non-blocking mode; kInvalidSocket when there is none (IsWouldBlock on a
// non-blocking listen socket) or the accept failed.
SocketHandle AcceptClient(SocketHandle listenSocket);

// 0 on success, -1 with errno.
int SetSocketBlocking(SocketHandle socket, bool blocking);
// The calling thread's last socket error is "try again later".
bool IsWouldBlock();
int GetSocketError();
std::string SocketErrorText(int code);

// recv and send; send never raises SIGPIPE.
long SocketReceive(SocketHandle socket, void* buffer, long length, int flags);
long SocketSend(SocketHandle socket, const void* buffer, long length, int flags);

constexpr int kShutdownBoth = 2;
int ShutdownSocket(SocketHandle socket, int how);
// Closes the socket and sets the handle to kInvalidSocket (the descriptor is released whatever close
// returns, so keeping it would risk closing a reused one later). Returns close's result.
int CloseTcpIpSocket(SocketHandle& socket);

// TCP keep-alive on: idle time and probe interval in milliseconds, rounded up to whole seconds. 0 on
// success, -1 with errno.
int SetKeepAlive(SocketHandle socket, int idleMs, int intervalMs);
// The connection ends (ETIMEDOUT) once data sent, or keep-alive probes, have gone unacknowledged for this many
// milliseconds, in place of the system's own retries of many minutes. 0 on success, -1 with errno.
int SetUserTimeout(SocketHandle socket, int timeoutMs);
