#include "utilities/configuration/ConfigRanges.h"

#include "utilities/Path.h"
#include "utilities/TString.h"
#include "utilities/configuration/ConfigTimeZones.h"

#include <netdb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kMinuteSeconds = 60;
constexpr int kHourSeconds = 3600;
constexpr int kDaySeconds = 86400;

// A time-out of 0 expires at once (a claim that always fails, a link dropped at every heartbeat, a reboot whenever
// the store is out of reach) and a repeat of 0 runs on every step; a day bounds every wait. Where a customer or a
// carhop waits on the store, or a payment waits on the one before, the bound is tighter.
constexpr ConfigIntRange kIntRanges[] = {
    // What the set-up wizard takes: the stall numbers with an address in the store's plan, and the store numbers
    // its address is built from (two parts of an IPv4 address).
    { "Setup", "StallNumber", 1, 57, true, 94, 95 },
    { "Setup", "StoreNumber", 0, 25599, true },
    { "Setup", "StorePort", 1, 65535 },

    { "Experience", "EatTimeoutSeconds", 1, kDaySeconds },
    // The carhop's login and ticket answers are waited for two minutes at most.
    { "Experience", "LoginTimeoutSeconds", 1, 2 * kMinuteSeconds },
    // An unattended carhop or admin login screen gives the stall back to its customers within the hour; the admin
    // one not before a password can be typed.
    { "Experience", "CarhopAssistIdleTimerSeconds", 1, kHourSeconds },
    { "Experience", "AdminIdleTimerSeconds", 10, kHourSeconds },
    { "Experience", "CarhopRetrieveTicketTimeoutSeconds", 1, 2 * kMinuteSeconds },
    { "Experience", "RedButtonTimeoutSeconds", 1, kDaySeconds },
    { "Experience", "DeliveryTimeoutSeconds", 1, kDaySeconds },
    { "Experience", "DeliveryNotificationDelaySeconds", 0, kDaySeconds },
    { "Experience", "OrderConfirmationWaitSeconds", 0, kDaySeconds },
    { "Experience", "RetailPaymentModalTimeoutSeconds", 1, kDaySeconds },
    { "Experience", "RetailPaymentResultsModalTimeoutSeconds", 1, kDaySeconds },
    { "Experience", "PreOrderTimeoutSeconds", 1, kDaySeconds },

    // The next payment waits on a resolution the store has not taken.
    { "Payment", "PaymentResolutionResendTimeoutSeconds", 1, 10 * kMinuteSeconds },
    // 0 or 1 sends one claim; the customer waits on each.
    { "Payment", "RetailMaxClaimAttempts", 0, 10 },
    { "Payment", "TicketClaimTimeoutSeconds", 1, 2 * kMinuteSeconds },
    { "Payment", "ConnectPaymentProcessorPort", 1, 65535 },
    // A processor is neither given up at once nor waited for past the hour; the keep-alive times are taken in
    // milliseconds.
    { "Payment", "ConnectPaymentProcessorReconnectTimeoutSeconds", 1, kHourSeconds },
    { "Payment", "PaymentProcessorTcpKeepaliveIdleTimeSeconds", 1, kHourSeconds },
    { "Payment", "PaymentProcessorTcpKeepaliveRetryTimeSeconds", 1, kHourSeconds },
    { "Payment", "PaymentProcessorHeartbeatTimerSeconds", 1, kHourSeconds },
    { "Payment", "PaymentProcessorHeartbeatTimeoutSeconds", 1, kHourSeconds },

    { "App", "StallOrientation", 0, 3 },
    { "App", "StallDownTimeoutSeconds", 1, kDaySeconds },
    // Neither storms the store nor stays off it for long after a loss.
    { "App", "StallReconnectTimeoutSeconds", 1, 5 * kMinuteSeconds },
    // A script that never ends would hold every later store command behind it.
    { "App", "StoreScriptTimeoutSeconds", 1, kDaySeconds },
    // The PC is rebooted when the stall has not logged in for that long: it must have time to boot and log in.
    { "App", "SelfHealWaitTimeoutSeconds", 300, 7 * kDaySeconds },
    // Above the highest level nothing is logged, not even an Error.
    { "App", "GlobalLogLevel", 0, 6 },
    { "App", "ConsoleLogLevel", 0, 6 },
    // No days keeps every log until the disk is full.
    { "App", "NumDaysLogsToKeep", 1, 3650 },
    { "App", "GzipChunkDelayMilliseconds", 0, 1000 },
    // Each resync restarts the time service; a day keeps the clock right.
    { "App", "WindowsTimeResyncTimerSeconds", kMinuteSeconds, kDaySeconds },
    // Each try reboots the PC.
    { "App", "NetworkSettingsRestartTries", 0, 10 },

    // 0 in flight would never ask for a block. A block's answer, three times Base64 on the link, must fit a store
    // message (4 MiB); below 128 bytes the download state, rewritten after every block, outweighs the block. The
    // answers in flight are all held in memory and queued ahead of the store's other messages.
    { "FileTransfer", "BlocksInFlight", 1, 64 },
    { "FileTransfer", "BlockSizeBytes", 128, 1024 * 1024 },

    { "FileCheck", "PollTimeSeconds", 1, kDaySeconds },

    // A sensor is bad when its events come faster than the limit in the time: over no time the check never trips,
    // however fast a faulty sensor fires. A bad sensor stays bad until it has been quiet for the delay: a screen dead
    // to touch, or a red button that calls nobody, for that long after a burst.
    { "Sensors", "ScreenTimeLimitSeconds", 1, kHourSeconds },
    { "Sensors", "ScreenBadTimeDelaySeconds", 1, kHourSeconds },
    { "Sensors", "RedButtonTimeLimitSeconds", 1, kHourSeconds },
    { "Sensors", "RedButtonBadTimeDelaySeconds", 1, kHourSeconds },
    { "Sensors", "SonarTimeLimitSeconds", 1, kHourSeconds },
    { "Sensors", "SonarBadTimeDelaySeconds", 1, kHourSeconds },
};

// Where the stall connects to, what it starts, where its files are.
constexpr std::pair<const char*, const char*> kNonEmptyTexts[] = {
    { "Setup", "StoreIP" },
    { "Payment", "ConnectPaymentProcessorIP" },
    { "Payment", "PaymentProcessorExeName" },
    { "App", "RootFolder" },
    // No login matches an empty password, and the login screen types no space: an operator would be locked out.
    { "App", "AdminLogin" },
};

// Read without the spaces around them: a peer may well write "127.0.0.1 ", which no address lookup takes.
constexpr std::pair<const char*, const char*> kTrimmedTexts[] = {
    { "Setup", "StoreIP" },
    { "Payment", "ConnectPaymentProcessorIP" },
    { "Payment", "PaymentProcessorExeDir" },
    { "Payment", "PaymentProcessorExeName" },
    // The folders and files the stall reads and writes.
    { "App", "RootFolder" },
    { "FileCheck", "FileCheckFullPath" },
};

// The addresses the stall connects to, through one lookup.
constexpr std::pair<const char*, const char*> kAddresses[] = {
    { "Setup", "StoreIP" },
    { "Payment", "ConnectPaymentProcessorIP" },
};

// What the set-up wizard writes. A stall type of no other name runs the standard experience, and a network type
// other than "Wireless" sets up the wired adapter.
constexpr const char* kStallTypes[] = { "Standard", "Patio", "DriveThru" };
constexpr const char* kNetworkTypes[] = { "Wired", "Wireless" };
// The providers the red-button service creates, by the names the set-up wizard writes, and the sonar's algorithms.
// Any other name leaves the stall without a red button, or runs the other algorithm.
constexpr const char* kRedButtonProviders[] = { "TARVEX", "IDTECH" };
constexpr const char* kSonarAlgorithms[] = { "Proximity", "Range" };
constexpr ConfigChoice kChoices[] = {
    { "App", "StallType", kStallTypes },
    { "Setup", "NetworkType", kNetworkTypes },
    // Any other name is no zone the stall can apply, and the set-up wizard shows Pacific for it.
    { "Setup", "TimeZone", kConfigTimeZoneNames },
    { "Setup", "RedButtonProvider", kRedButtonProviders },
    { "CarDetect", "SonarDetectionAlgorithm", kSonarAlgorithms },
};

template <size_t N>
bool ListsSetting(const std::pair<const char*, const char*> (&list)[N], const std::string& group,
                  const std::string& name)
{
    for (const auto& [listGroup, listName] : list) {
        if (group == listGroup && name == listName) {
            return true;
        }
    }
    return false;
}

bool HasSecondSpan(const ConfigIntRange& range) { return range.alsoMin <= range.alsoMax; }

// Labels of letters, digits, "-" and "_", not beginning or ending with "-", a final "." allowed. A last label of
// digits only is a numeric address the lookup did not take ("10.0.12.256"), not a name.
bool IsHostName(const std::string& text)
{
    const std::string name = !text.empty() && text.back() == '.' ? text.substr(0, text.size() - 1) : text;
    if (name.empty() || name.size() > 253) {
        return false;
    }
    size_t start = 0;
    bool digitsOnly = true;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('.', start), name.size());
        const std::string label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        digitsOnly = true;
        for (const char c : label) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
                return false;
            }
            digitsOnly = digitsOnly && std::isdigit(static_cast<unsigned char>(c));
        }
        start = end + 1;
    }
    return !digitsOnly;
}

}  // namespace

bool ConfigIntRange::Contains(int number) const
{
    return (unsetAllowed && number == -1) || (number >= min && number <= max) ||
           (number >= alsoMin && number <= alsoMax);
}

int ConfigIntRange::Nearest(int number) const
{
    const auto clamp = [number](int low, int high) { return number < low ? low : number > high ? high : number; };
    const int first = clamp(min, max);
    if (!HasSecondSpan(*this)) {
        return first;
    }
    const int second = clamp(alsoMin, alsoMax);
    const auto distance = [number](int to) { return std::llabs(static_cast<long long>(to) - number); };
    if (distance(first) == distance(second)) {
        return first < second ? first : second;
    }
    return distance(first) < distance(second) ? first : second;
}

std::string ConfigIntRange::SpanText() const
{
    std::string text = std::to_string(min) + " to " + std::to_string(max);
    if (HasSecondSpan(*this)) {
        text += " or " + std::to_string(alsoMin) + " to " + std::to_string(alsoMax);
    }
    return text;
}

std::string ConfigIntRange::Text() const
{
    std::string text = std::string(unsetAllowed ? "-1 or " : "") + "a whole number from " + std::to_string(min) +
                       " to " + std::to_string(max);
    if (HasSecondSpan(*this)) {
        text += " or from " + std::to_string(alsoMin) + " to " + std::to_string(alsoMax);
    }
    return text;
}

std::span<const ConfigIntRange> ConfigIntRanges() { return kIntRanges; }

const ConfigIntRange* FindConfigIntRange(const std::string& group, const std::string& name)
{
    for (const ConfigIntRange& range : kIntRanges) {
        if (group == range.group && name == range.name) {
            return &range;
        }
    }
    return nullptr;
}

bool IsNonEmptyConfigText(const std::string& group, const std::string& name)
{
    return ListsSetting(kNonEmptyTexts, group, name);
}

std::optional<std::string> ConfigChoice::Find(const std::string& text) const
{
    const CTString given = CTString(text).Trim();
    for (const char* choice : names) {
        if (given.CompareNoCase(choice) == 0) {
            return std::string(choice);
        }
    }
    return std::nullopt;
}

std::string ConfigChoice::Text() const
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : i + 1 == names.size() ? " or " : ", ";
        text += std::string("\"") + names[i] + "\"";
    }
    return text;
}

const ConfigChoice* FindConfigChoice(const std::string& group, const std::string& name)
{
    for (const ConfigChoice& choice : kChoices) {
        if (group == choice.group && name == choice.name) {
            return &choice;
        }
    }
    return nullptr;
}

std::string ReadConfigText(const std::string& group, const std::string& name, const std::string& text)
{
    if (const ConfigChoice* choice = FindConfigChoice(group, name)) {
        return choice->Find(text).value_or(CTString(text).Trim());
    }
    return ListsSetting(kTrimmedTexts, group, name) ? std::string(CTString(text).Trim()) : text;
}

bool IsConfigAddress(const std::string& group, const std::string& name)
{
    return ListsSetting(kAddresses, group, name);
}

bool IsLookedUpAddress(const std::string& text)
{
    addrinfo hints {};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &list) == 0) {
        freeaddrinfo(list);
        return true;
    }
    return IsHostName(text);
}

bool IsConfigFilePattern(const std::string& group, const std::string& name)
{
    return group == "FileCheck" && name == "FileCheckFullPath";
}

ConfigFilePattern SplitConfigFilePattern(const std::string& path)
{
    const std::string text = NormalizePath(path);
    const size_t last = text.rfind('/');
    if (last == std::string::npos) {
        return { "./", text };
    }
    return { text.substr(0, last + 1), text.substr(last + 1) };
}

bool ChecksEventRate(int eventLimit) { return eventLimit >= 2; }
