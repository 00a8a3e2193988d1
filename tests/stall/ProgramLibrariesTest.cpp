// The shared libraries the built programs load before main: the video libraries wait for the first video, and
// nothing only the tests or benchmarks use goes with the programs.

#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// The libraries the program names itself (its NEEDED entries), as readelf lists them.
std::vector<std::string> NeededLibraries(const std::string& program)
{
    std::vector<std::string> names;
    const std::string command = "readelf -d '" + program + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return names;
    }
    const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe.get())) {
        std::cmatch match;
        if (std::regex_search(line, match, needed)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

TEST(ProgramLibrariesTest, ProgramsNameNeitherTheVideoLibrariesNorTestOnlyOnes)
{
    const std::regex unwanted(R"(^lib(avformat|avcodec|avutil|swscale|swresample|gtest|gmock|benchmark)[.-].*)");
    for (const char* program : { "/stall/stall", "/tillward/tillward" }) {
        SCOPED_TRACE(program);
        const std::string path = testing_support::BuildFolder() + program;
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::vector<std::string> names = NeededLibraries(path);
        ASSERT_FALSE(names.empty()) << "readelf listed nothing";
        for (const std::string& name : names) {
            EXPECT_FALSE(std::regex_match(name, unwanted)) << name;
        }
    }
}

}  // namespace
