/*
 * Turns a detector's car-in and car-out decisions into bus packets and report calls. Init reads
 * the settings before Boot runs, so that a derived detector can open its sensor with them in
 * place.
 */
#include "stall/services/car_detect/CarDetector.h"

#include "stall/BusPost.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kCategory = "CarDetector";

}  // namespace

void CCarDetector::SetQueues(CAppBusQueue* toRetail, CAppBusQueue* toAdmin)
{
    m_toRetail = toRetail;
    m_toAdmin = toAdmin;
}

void CCarDetector::SetReports(CCarDetectReports* reports) { m_reports = reports ? reports : &m_noReports; }

bool CCarDetector::Init()
{
    ReadCommonConfig();
    ReadAlgorithmConfig();
    Boot();
    return IsBooted();
}

void CCarDetector::ReloadConfig()
{
    // The common settings keep the values Init read; only the algorithm's are read again, and the
    // device is then configured without a new Boot.
    ReadAlgorithmConfig();
    ConfigureDevice();
}

void CCarDetector::OnCarIn()
{
    LOG_DEBUG(kCategory, "Car: in");
    PostCarEvent("/service/cardetection/event/in");
    m_reports->ReportCarArrived();
}

void CCarDetector::OnCarOut()
{
    LOG_DEBUG(kCategory, "Car: out");
    PostCarEvent("/service/cardetection/event/out");
    m_reports->ReportCarLeft();
}

void CCarDetector::PostToAdmin(std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_toAdmin, std::move(packet), kCategory);
}

// Each module owns its own copy; the retail module's goes first.
void CCarDetector::PostCarEvent(const char* resource)
{
    // A packet is moved into its queue, so one cannot serve both modules.
    PostPacket(m_toRetail, MakePacket("POST", resource), kCategory);
    PostToAdmin(MakePacket("POST", resource));
}
