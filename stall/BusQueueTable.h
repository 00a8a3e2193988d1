#pragma once

#include <cstdint>

// The parties of the application bus: every component that pushes onto or takes from a bus queue. The
// service channels run inside the stall device and the modules inside the module manager, but each is a
// party of its own queues.
enum class BusParty : int32_t {
    PaymentProcessorClient,
    PaymentService,
    StallDevice,
    ModuleManager,
    MarketingManager,
    SoftwareManager,
    FileTransferManager,
    CarDetectionService,
    RedButtonService,
    ReportManager,
    SupportCore,
    RetailChannel,
    CarhopChannel,
    ReportChannel,
    SupportChannel,
    MarketingChannel,
    SoftwareChannel,
    FileTransferChannel,
    AdminModule,
    RetailModule,
    CarhopAssistModule,
    // The UI manager and the UI modes; queue 54 is also pushed by the three modules on the module manager's
    // thread, so its one pusher is that thread.
    UIManager,
};

// One queue of the bus: its number and its one pushing and one taking party.
struct BusQueueLink {
    int queue;
    BusParty pusher;
    BusParty taker;
};

constexpr int kBusQueueCount = 56;
constexpr int kVideoQueueCount = 2;
constexpr int kQueueCapacity = 10000;

// Every bus queue, in number order.
extern const BusQueueLink kBusQueueTable[kBusQueueCount];

// The number of the queue from one party to another; -1 when there is none.
int FindBusQueue(BusParty pusher, BusParty taker);

const char* BusPartyName(BusParty party);
