#pragma once

#include "platform/system/SystemCommand.h"

#include <cstdint>
#include <memory>
#include <string>

// The stall PC's settings: network adapters and addresses, the store's wireless profile, the computer name,
// the time service and time zone, the display orientation, outside tools, services and watchdogs. Free
// functions without state: every read goes through the system reader, every change through the command
// runner, both with the configured root folder (App.RootFolder).
//
// An adapter is named by its interface name; an empty name means there is no such adapter.

using AdapterId = std::string;

// ---- Network -----------------------------------------------------------------------------------------------

AdapterId GetWifiAdapterGuid();
AdapterId GetWiredAdapterGuid();
std::string GuidToString(const AdapterId& adapter);

struct AdapterIpConfig {
    std::string gateway;
    std::string subnetMask;
    std::string ipAddress;
    std::string dnsServers;  // comma-separated
};
AdapterIpConfig GetAdapterIpConfig(const AdapterId& adapter);
// Each server followed by ",".
std::string GetAdapterDnsServers(const AdapterId& adapter);
// "AA-BB-CC-DD-EE-FF"; empty when the adapter has none.
std::string GetAdapterMacAddress(const AdapterId& adapter);

struct WlanInterfaceState {
    std::string state;
    std::string signal;
};
WlanInterfaceState GetWlanInterfaceStateText(const AdapterId& adapter);
void LogNetworkConnections();

// Stalls 1 to 57, 94 and 95: the numbers the store's address plan has a host part for.
bool IsPlannedStallNumber(int32_t stall);
// Empty for a stall number outside the plan.
std::string GetStallIpAddress(int32_t store, int32_t stall);
std::string GetStallGatewayAddress(int32_t store);
std::string GetStallSubnetMask();
std::string GetStoreServerAddress(int32_t store);

void SetAdapterDhcp(const AdapterId& adapter);
void SetAdapterStaticAddress(const AdapterId& adapter, int32_t store, int32_t stall, const std::string& dnsServers);

std::string GetStoreWlanName(const std::string& storeNumber);
// Built at run time from the installation's base text and the store number; never stored. Empty when the
// installation has no base text.
std::string BuildWlanPassphrase(const std::string& storeNumber);
bool WlanProfileExists(const AdapterId& adapter, const std::string& name);
void SetWlanProfile(const AdapterId& adapter, const std::string& name, const std::string& passphrase);
void DeleteWlanProfile(const AdapterId& adapter, const std::string& name);

std::string GetActiveComputerName();
std::string GetPendingComputerName();
void SetStallComputerName(int32_t store, int32_t stall);

// The PC image's version text: at most 511 bytes of "ImageVersion.txt" in the root folder, up to the first zero
// byte; empty when it cannot be read.
std::string ReadImageVersion(const std::string& rootFolder);

// ---- Time, display, tools and services ---------------------------------------------------------------------

// The resync runs on; null when it could not be started.
std::shared_ptr<CSystemCommandRun> StartTimeResyncProcess();
bool SetNtpServer(const std::string& server);
// A Windows zone name ("Eastern Standard Time"), read as Setup.TimeZone is, applied as its IANA zone. A Warning names
// a zone the stall does not know and one the time-zone tool refuses.
void SetTimeZone(const std::string& windowsName);
// The IANA zone of a Windows zone name read as Setup.TimeZone is; the name itself when it is not one the stores use.
std::string WindowsZoneToIana(const std::string& windowsName);

// 0 landscape, 1 rotated 90 degrees, 2 rotated 180, 3 rotated 270; 0 when unknown.
int GetDisplayOrientation();
// 0 on success.
int SetDisplayOrientation(int orientation);

bool FindSoftwareWatchdog(int& pid);
bool StopSoftwareWatchdog();
bool DisableHardwareWatchdog();
// True when it was already running.
bool StartSoftwareWatchdog();
void StartCalibrationTool();
void StartCameraTest();
void RestartService(const std::string& name);

bool SetEpsCompanyNumber(int32_t number);
bool SetEpsStoreNumber(int32_t number);
void SetPdReceiverAddress(const std::string& ipAddress);

std::string FormatSystemError(const std::string& what, int code);

// The files of the outside programs, below the root folder.
std::string SoftwareWatchdogPath();
std::string HardwareWatchdogSwitchPath();
std::string CalibrationToolPath();
std::string CameraTestPath();
// The installation's base text of the wireless passphrase.
std::string WlanPassphraseBasePath();
