#pragma once

#include "stall/StallComponent.h"
#include "stall/services/red_button/RedButtonReports.h"

#include <memory>
#include <string>

class CRedButtonProvider;

// Reports red-button presses to the modules. At each boot it creates the provider named by
// Setup.RedButtonProvider, which loads its button library; while running it posts "/service/redbutton/evnt" to
// the admin and retail modules whenever the press count has changed, and "/service/redbutton/lost" or
// "/service/redbutton/found" to the admin module when the button device stops or starts answering again. It talks to the stall device and the admin
// and retail modules over queue pairs; it has neither an initialisation nor a clean-up step.
class CRedButtonService : public CStallComponent {
public:
    CRedButtonService();
    ~CRedButtonService() override;

    void SetAdminModuleQueues(CAppBusQueue* toAdmin, CAppBusQueue* fromAdmin);
    void SetRetailModuleQueues(CAppBusQueue* toRetail, CAppBusQueue* fromRetail);

    // Test hook: where the providers report to; before Start.
    void SetReports(CRedButtonReports& reports) { m_reports = &reports; }

protected:
    void HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet) override;
    void TickIdle() override;
    void TickBoot() override;
    void TickRun() override;
    void TickShutdown() override;

private:
    void ReadConfig();
    std::unique_ptr<CRedButtonProvider> CreateProvider() const;
    void DisposeProvider();
    void PostEventIfChanged();
    void PostDeviceIfChanged();

    CAppBusQueue* m_toAdmin = nullptr;
    CAppBusQueue* m_fromAdmin = nullptr;
    CAppBusQueue* m_toRetail = nullptr;
    CAppBusQueue* m_fromRetail = nullptr;

    CRedButtonReports m_noReports;
    CRedButtonReports* m_reports = &m_noReports;
    std::string m_providerName;
    std::unique_ptr<CRedButtonProvider> m_provider;
    int m_lastPostedCount = 0;
    bool m_lastPostedAnswering = true;
};
