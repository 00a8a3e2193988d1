#pragma once

#include "stall/modules/retail/Drivers/BaseRetailDriver.h"
#include "utilities/app_bus/AppBusNode.h"

#include <cstdint>
#include <memory>
#include <string>

class CVOLM4_Ticket;

// The campaign and the product catalogue behind the retail screens. Here it follows the life cycle, takes
// the UI packets routed to it and leaves the marketing manager's packets with the module; the campaign
// work is its own to add.
class CRetailMktgDriver : public CBaseRetailDriver {
public:
    void OnInitialize() override {}
    void OnShutdown() override {}

    // Every UI packet routed to "RetailMktgDriver"; the driver owns it.
    void HandleUIPacket(std::unique_ptr<CAppBusPacket>) {}
    // True when the driver took the packet (it is then moved out of `packet`).
    bool HandleMarketingPacket(std::unique_ptr<CAppBusPacket>&) { return false; }
    // Fills the ticket's entries from the product catalogue; nothing for null.
    void CompleteTicket(CVOLM4_Ticket*) {}

    // Grows with every publication of the experience definition; other drivers compare it to notice one.
    int32_t GetPublishCount() const { return m_publishCount; }
    const std::string& GetCurrentDaypartName() const { return m_currentDaypartName; }

protected:
    int32_t m_publishCount = 0;
    std::string m_currentDaypartName;
};
