#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace testing_support {

// A network of the test's own between two programs on loopback: it listens on a loopback port and relays
// every connection made to it to the target port, each direction at most at its rate. It reads from a side only
// as fast as it passes the bytes on, so a sender fills its own socket as it would on a slow link. A side that
// closes closes the other. One thread of its own; connections are relayed side by side.
class LoopbackProxy {
public:
    struct Options {
        int targetPort = -1;
        // Bytes per second towards the side that connected (the client) and towards the target; 0: unlimited.
        size_t toClientBytesPerSecond = 0;
        size_t toTargetBytesPerSecond = 0;
    };

    explicit LoopbackProxy(const Options& options);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    // The port to connect to; -1 when it could not listen.
    int Port() const { return m_port; }

    // Bytes passed on so far towards the client and towards the target, over every connection.
    uint64_t BytesToClient() const { return m_bytesToClient.load(); }
    uint64_t BytesToTarget() const { return m_bytesToTarget.load(); }

private:
    void Run();

    Options m_options;
    int m_listener = -1;
    int m_port = -1;
    // Written to end the thread.
    int m_stopPipe[2] = { -1, -1 };
    std::atomic<uint64_t> m_bytesToClient { 0 };
    std::atomic<uint64_t> m_bytesToTarget { 0 };
    std::thread m_thread;
};

}  // namespace testing_support
