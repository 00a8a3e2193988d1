// The sample campaign as a store's would be: every text box and action button of its playlists lies inside the
// control that shows it, once placed in the media's pixels scaled to the control, and every text box of a
// learn-more modal lies on the screen.

#include "support/BuildPaths.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Follows the campaign's data from each template's controls through playlist and asset to the
// media file, and checks that the boxes drawn over a picture stay within the control. The JSON
// files are joined by ID through two maps, and PngSize supplies the scale from picture to control.
// Boxes are measured from the bottom left corner. The modal texts are checked apart, against a
// fixed screen size. The JSON comes from the source folder, the pictures from the build folder, so
// those must be in place before the test runs.
const std::string kCampaign = testing_support::SourceFolder() + "/tests/data/campaign/sample/Campaigns/Sample/";
const std::string kMedia = testing_support::BuildFolder() + "/tests/data/campaign/sample/";

// A file that is missing or does not parse fails the test but does not stop it: the caller gets
// what was read, at worst a null value, whose members read as null and whose loops run zero times.
Json::Value Read(const std::string& path)
{
    std::ifstream in(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << path << ": " << errors;
    return root;
}

// The width and height a PNG's header gives; zeros when the file is not a PNG.
std::pair<int, int> PngSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just to the end of the height: 8 of signature, 8 of chunk length and type,
    // then 4 each for width and height.
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[1] != 'P') {
        return { 0, 0 };
    }
    const auto word = [&](int at) {
        // PNG numbers have the high byte first: 0, 0, 7, 128 gives 7 * 256 + 128 = 1920. The bytes
        // are widened to unsigned before the shift, as a high byte of 128 or more would overflow
        // an int.
        return static_cast<int>((uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) |
                                (uint32_t(header[at + 2]) << 8) | uint32_t(header[at + 3]));
    };
    return { word(16), word(20) };
}

struct Box {
    double left, bottom, width, height;
};

// A missing entry reads as 0, so a layout without a width or height is turned down by Inside.
Box LayoutOf(const Json::Value& layout)
{
    return { layout["Left"].asDouble(), layout["Bottom"].asDouble(), layout["Width"].asDouble(),
             layout["Height"].asDouble() };
}

// Touching an edge counts as inside, but a box without area does not.
bool Inside(const Box& box, double width, double height)
{
    return box.left >= 0 && box.bottom >= 0 && box.width > 0 && box.height > 0 && box.left + box.width <= width &&
           box.bottom + box.height <= height;
}

TEST(SampleCampaignLayoutTest, EveryTextBoxAndButtonLiesInsideItsControlAndEveryModalTextOnTheScreen)
{
    std::map<std::string, std::string> mediaFiles;
    const Json::Value mediaFile = Read(kCampaign + "Media.json");
    for (const Json::Value& media : mediaFile["Media"]) {
        mediaFiles[media["ID"].asString()] = media["RelativeFileName"].asString();
    }
    std::map<std::string, Json::Value> playlists;
    const Json::Value playlistsFile = Read(kCampaign + "Playlists.json");
    for (const Json::Value& playlist : playlistsFile["Playlists"]) {
        playlists[playlist["ID"].asString()] = playlist;
    }

    int checked = 0;
    for (const char* templateFile : { "Template.json", "DriveThruTemplate.json" }) {
        // Taken as a value and not as a reference, because the document returned by Read is gone
        // at the end of this statement.
        const Json::Value dayParts = Read(kCampaign + templateFile)["Template"]["DayParts"];
        for (const std::string& dayPart : dayParts.getMemberNames()) {
            const Json::Value& phases = dayParts[dayPart]["Phases"];
            for (const std::string& phase : phases.getMemberNames()) {
                for (const Json::Value& control : phases[phase]["Controls"]) {
                    const std::string playlist = control["PlaylistID"].asString();
                    if (playlist.empty()) {
                        continue;
                    }
                    // Stops the test at an unknown ID; the lookup below would otherwise add an
                    // empty playlist and check nothing.
                    ASSERT_TRUE(playlists.count(playlist)) << playlist;
                    const double slotWidth = control["Width"].asDouble();
                    const double slotHeight = control["Height"].asDouble();
                    for (const Json::Value& asset : playlists[playlist]["Assets"]) {
                        const std::string media = asset["MediaID"].asString();
                        const std::vector<Box> boxes = [&] {
                            std::vector<Box> all;
                            for (const Json::Value& overlay : asset["TextOverlays"]) {
                                all.push_back(LayoutOf(overlay["Layout"]));
                            }
                            // Needed because an absent button would read as a box of zeros and
                            // fail the check. Absent overlays need no such test, since their loop
                            // does not run.
                            if (asset.isMember("Button")) {
                                all.push_back(LayoutOf(asset["Button"]["Layout"]));
                            }
                            return all;
                        }();
                        // Comes before the picture is opened, so media that is not a PNG is
                        // allowed as long as nothing is placed on it.
                        if (boxes.empty()) {
                            continue;
                        }
                        const auto [mediaWidth, mediaHeight] = PngSize(kMedia + mediaFiles[media]);
                        // An unknown media ID ends here too: it gives no file name, so no size can
                        // be read. This also keeps zero out of the divisions below.
                        ASSERT_GT(mediaWidth, 0) << media << " is no picture the boxes can be placed on";
                        // Each axis has its own scale. A picture of 1920 x 1080 in a control of
                        // 960 x 1080 has sx 0.5 and sy 1, so a box 400 wide takes up 200.
                        const double sx = slotWidth / mediaWidth;
                        const double sy = slotHeight / mediaHeight;
                        for (const Box& box : boxes) {
                            const Box placed { box.left * sx, box.bottom * sy, box.width * sx, box.height * sy };
                            EXPECT_TRUE(Inside(placed, slotWidth, slotHeight))
                                << templateFile << " " << dayPart << " " << phase << " " << playlist << " " << media
                                << ": a box at (" << placed.left << ", " << placed.bottom << ") of " << placed.width
                                << " x " << placed.height << " in a control of " << slotWidth << " x " << slotHeight;
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    // Without this the test would pass when the files hold no boxes or the loops find none.
    EXPECT_GT(checked, 0);

    // The learn-more modal covers the landscape screen and places its text boxes unscaled.
    const Json::Value actions = Read(kCampaign + "Actions.json");
    for (const Json::Value& action : actions["Actions"]) {
        for (const Json::Value& overlay : action["Data"]["TextOverlays"]) {
            EXPECT_TRUE(Inside(LayoutOf(overlay["Layout"]), 1920, 1080))
                << action["ID"].asString() << " " << overlay["CopyID"].asString();
        }
    }
}

}  // namespace
