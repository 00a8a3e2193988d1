#pragma once

#include "stall/StallComponent.h"
#include "utilities/Timer.h"

#include <memory>
#include <string>

class CVOLM4_SupportMessage;

// Answers the store's support requests: sends a stall file in chunks, replaces a configuration file, and
// reports the wireless network. It talks to the stall device and the "support" channel over queue pairs.
class CSupportCore : public CStallComponent {
public:
    static constexpr int kChunkBytes = 65536;

    // The clock of the three whole-second timers is replaceable for tests.
    explicit CSupportCore(CTimer::Clock clock = &MonotonicSeconds);
    ~CSupportCore() override;

    void Initialize();
    // Stops its own thread the same way as Stop (nothing more when it has already stopped) and closes a file
    // still being sent.
    void Cleanup();

    void SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel);

protected:
    void Step() override;
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;

private:
    void DrainChannel();
    void RequestFile(CVOLM4_SupportMessage& message);
    void CancelFile(std::unique_ptr<CAppBusPacket> packet, CVOLM4_SupportMessage& message);
    void UpdateConfig(const CVOLM4_SupportMessage& message);
    void ChunkStep();
    void CloseFile();
    void SendWirelessInfo();
    void SendToStore(std::unique_ptr<CVOLM4_SupportMessage> message, bool channelData);

    CAppBusQueue* m_toChannel = nullptr;
    CAppBusQueue* m_fromChannel = nullptr;
    std::string m_rootFolder;
    bool m_sending = false;
    int m_fd = -1;
    CTimer m_chunkTimer;
    CTimer m_wirelessInfoTimer;
    CTimer m_adapterStateTimer;
};
