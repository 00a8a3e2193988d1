/*
 * Normalises a Windows zone name through the Setup.TimeZone choice, then finds its IANA zone in
 * kConfigTimeZones.
 */
#include "utilities/configuration/ConfigTimeZones.h"

#include "utilities/configuration/ConfigRanges.h"

std::optional<std::string> FindConfigTimeZone(const std::string& windowsName)
{
    const ConfigChoice* choice = FindConfigChoice("Setup", "TimeZone");
    const std::optional<std::string> name = choice ? choice->Find(windowsName) : std::nullopt;
    if (!name) {
        return std::nullopt;
    }
    for (const ConfigTimeZone& zone : kConfigTimeZones) {
        // Exact comparison suffices, since Find returns the choice's own spelling.
        if (*name == zone.windows) {
            return std::string(zone.iana);
        }
    }
    return std::nullopt;
}
