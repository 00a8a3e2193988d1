/*
 * Lists who pushes onto and who takes from each bus queue, and answers lookups from that list. A
 * row's position equals its queue number, and each ordered pair of parties occurs once, so a
 * search has at most one answer. A new link needs a row in the table, a matching kBusQueueCount
 * and, for a new party, a name in the switch.
 */
#include "stall/BusQueueTable.h"

namespace {

using P = BusParty;

}  // namespace

// The queues come in pairs, one per direction: the even one from the first-named party to the second.
const BusQueueLink kBusQueueTable[kBusQueueCount] = {
    { 0, P::PaymentProcessorClient, P::PaymentService },
    { 1, P::PaymentService, P::PaymentProcessorClient },
    { 2, P::StallDevice, P::ModuleManager },
    { 3, P::ModuleManager, P::StallDevice },
    { 4, P::StallDevice, P::MarketingManager },
    { 5, P::MarketingManager, P::StallDevice },
    { 6, P::StallDevice, P::SoftwareManager },
    { 7, P::SoftwareManager, P::StallDevice },
    { 8, P::FileTransferManager, P::StallDevice },
    { 9, P::StallDevice, P::FileTransferManager },
    { 10, P::StallDevice, P::PaymentService },
    { 11, P::PaymentService, P::StallDevice },
    { 12, P::StallDevice, P::CarDetectionService },
    { 13, P::CarDetectionService, P::StallDevice },
    { 14, P::StallDevice, P::RedButtonService },
    { 15, P::RedButtonService, P::StallDevice },
    { 16, P::StallDevice, P::AdminModule },
    { 17, P::AdminModule, P::StallDevice },
    { 18, P::StallDevice, P::ReportManager },
    { 19, P::ReportManager, P::StallDevice },
    { 20, P::StallDevice, P::SupportCore },
    { 21, P::SupportCore, P::StallDevice },
    { 22, P::RetailChannel, P::RetailModule },
    { 23, P::RetailModule, P::RetailChannel },
    { 24, P::CarhopChannel, P::CarhopAssistModule },
    { 25, P::CarhopAssistModule, P::CarhopChannel },
    { 26, P::ReportChannel, P::ReportManager },
    { 27, P::ReportManager, P::ReportChannel },
    { 28, P::SupportChannel, P::SupportCore },
    { 29, P::SupportCore, P::SupportChannel },
    { 30, P::MarketingChannel, P::MarketingManager },
    { 31, P::MarketingManager, P::MarketingChannel },
    { 32, P::SoftwareChannel, P::SoftwareManager },
    { 33, P::SoftwareManager, P::SoftwareChannel },
    { 34, P::FileTransferChannel, P::FileTransferManager },
    { 35, P::FileTransferManager, P::FileTransferChannel },
    { 36, P::AdminModule, P::CarDetectionService },
    { 37, P::CarDetectionService, P::AdminModule },
    { 38, P::RetailModule, P::CarDetectionService },
    { 39, P::CarDetectionService, P::RetailModule },
    { 40, P::AdminModule, P::RedButtonService },
    { 41, P::RedButtonService, P::AdminModule },
    { 42, P::RetailModule, P::RedButtonService },
    { 43, P::RedButtonService, P::RetailModule },
    { 44, P::RetailModule, P::PaymentService },
    { 45, P::PaymentService, P::RetailModule },
    { 46, P::CarhopAssistModule, P::PaymentService },
    { 47, P::PaymentService, P::CarhopAssistModule },
    { 48, P::AdminModule, P::PaymentService },
    { 49, P::PaymentService, P::AdminModule },
    { 50, P::RetailModule, P::MarketingManager },
    { 51, P::MarketingManager, P::RetailModule },
    { 52, P::ModuleManager, P::SoftwareManager },
    { 53, P::SoftwareManager, P::ModuleManager },
    { 54, P::ModuleManager, P::UIManager },
    { 55, P::UIManager, P::ModuleManager },
};

// Direction matters: from the stall device to the file transfer manager row 8 does not match, as
// it runs the other way, and row 9 gives 9; with the arguments swapped the answer is 8. The retail
// module and the carhop assist module share no row, so that search gives -1.
int FindBusQueue(BusParty pusher, BusParty taker)
{
    // A plain scan of at most 56 rows.
    for (const BusQueueLink& link : kBusQueueTable) {
        if (link.pusher == pusher && link.taker == taker) {
            // Gives the row's own number rather than its position; the two agree only while the
            // table stays in number order.
            return link.queue;
        }
    }
    // A caller must test for this before using the result as an index.
    return -1;
}

// The names are string literals: they last as long as the program and must not be freed or
// changed.
const char* BusPartyName(BusParty party)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // party added without a name.
    switch (party) {
    case P::PaymentProcessorClient:
        return "payment processor client";
    case P::PaymentService:
        return "payment service";
    case P::StallDevice:
        return "stall device";
    case P::ModuleManager:
        return "module manager";
    case P::MarketingManager:
        return "marketing manager";
    case P::SoftwareManager:
        return "software manager";
    case P::FileTransferManager:
        return "file transfer manager";
    case P::CarDetectionService:
        return "car-detection service";
    case P::RedButtonService:
        return "red-button service";
    case P::ReportManager:
        return "report manager";
    case P::SupportCore:
        return "support core";
    // The channels carry quotes around their names, which keeps, for example, the "marketing"
    // channel apart from the marketing manager in a text.
    case P::RetailChannel:
        return "\"retail\" channel";
    case P::CarhopChannel:
        return "\"carhop\" channel";
    case P::ReportChannel:
        return "\"report\" channel";
    case P::SupportChannel:
        return "\"support\" channel";
    case P::MarketingChannel:
        return "\"marketing\" channel";
    case P::SoftwareChannel:
        return "\"software\" channel";
    case P::FileTransferChannel:
        return "\"file_transfer\" channel";
    case P::AdminModule:
        return "admin module";
    case P::RetailModule:
        return "retail module";
    case P::CarhopAssistModule:
        return "carhop assist module";
    case P::UIManager:
        return "UI manager";
    }
    // Reached only by a value that matches no enumerator, such as a number cast to BusParty, so
    // the result is never null.
    return "unknown";
}
