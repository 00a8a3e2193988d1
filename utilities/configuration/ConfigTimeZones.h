#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// The time zones a stall is set up with (the set-up wizard offers the first, second, third and fifth) and the other
// US zones: the Windows names the files and the store keep as Setup.TimeZone, and the zone each is applied as.
struct ConfigTimeZone {
    const char* windows;
    const char* iana;
};
inline constexpr ConfigTimeZone kConfigTimeZones[] = {
    { "Eastern Standard Time", "America/New_York" },    { "Central Standard Time", "America/Chicago" },
    { "Mountain Standard Time", "America/Denver" },     { "US Mountain Standard Time", "America/Phoenix" },
    { "Pacific Standard Time", "America/Los_Angeles" }, { "Alaskan Standard Time", "America/Anchorage" },
    { "Hawaiian Standard Time", "Pacific/Honolulu" },
};

// The Windows names alone: the names Setup.TimeZone takes.
inline constexpr auto kConfigTimeZoneNames = [] {
    std::array<const char*, std::size(kConfigTimeZones)> names {};
    for (size_t i = 0; i < names.size(); ++i) {
        names[i] = kConfigTimeZones[i].windows;
    }
    return names;
}();

// The IANA zone of a Windows zone name read as Setup.TimeZone is read (any letter case, without the spaces around
// it); none for a name of no zone here.
std::optional<std::string> FindConfigTimeZone(const std::string& windowsName);
