#include "utilities/configuration/ConfigTimeZones.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

// A zone is found as the set-up reads its name: any case, without the spaces around it.
TEST(ConfigTimeZonesTest, AZoneIsFoundByItsWindowsNameInAnyCaseWithoutTheSpacesAroundIt)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "Eastern Standard Time", "America/New_York" },
        { " Eastern Standard Time", "America/New_York" },
        { "pacific standard time\t", "America/Los_Angeles" },
        { "US Mountain Standard Time", "America/Phoenix" },
        { "Hawaiian Standard Time", "Pacific/Honolulu" },
        { "Eastern", std::nullopt },
        { "America/New_York", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [name, zone] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindConfigTimeZone(name), zone);
    }
}

}  // namespace
