// Makes a campaign folder that the stall can play from JSON written by hand: copies the source folder's tree
// to the destination and makes every medium that a "campaign.json" or "productcatalog.json" lists in its
// "Distribution"."MediaList" and that the source does not carry: a ".png" becomes a striped picture, an
// ".avi" or ".mp4" a short clip of two colours. Each listed medium then gets its "MD5", as a package from the store
// would carry it. Colours come from the file name, so every medium looks different and a run gives the same
// pictures again. With a folder of drawn media, a listed medium found there by its name is taken from it: a file as
// it is, a clip as the folder of its numbered PNG frames (of any size, the same for all).
// Usage: campaign_media <source folder> <destination folder> [<drawn media folder>]

#include "ClipWriter.h"
#include "utilities/Md5.h"

#include <json/json.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

video_test::Rgb ColourOf(const std::string& name, size_t salt)
{
    const size_t hash = std::hash<std::string> {}(name) ^ (salt * 0x9E3779B97F4A7C15ull);
    return { static_cast<uint8_t>(64 + (hash & 0x7F)), static_cast<uint8_t>(64 + ((hash >> 8) & 0x7F)),
             static_cast<uint8_t>(64 + ((hash >> 16) & 0x7F)) };
}

bool WritePicture(const std::string& path, const std::string& name)
{
    const video_test::Rgb base = ColourOf(name, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * 3));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Light diagonal bands over the base colour, so a picture shown on screen is told from a flat fill.
            const int lift = ((x + y) / 20) % 2 == 0 ? 0 : 60;
            uint8_t* pixel = &pixels[static_cast<size_t>((y * kWidth + x) * 3)];
            pixel[0] = static_cast<uint8_t>(base.red + lift);
            pixel[1] = static_cast<uint8_t>(base.green + lift);
            pixel[2] = static_cast<uint8_t>(base.blue + lift);
        }
    }
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

bool IsClip(const fs::path& path) { return path.extension() == ".avi" || path.extension() == ".mp4"; }

video_test::ClipSpec ClipSpecFor(const fs::path& path)
{
    video_test::ClipSpec spec;
    if (path.extension() == ".mp4") {
        spec.container = "mp4";
        spec.codec = "mpeg4";
    }
    spec.width = kWidth;
    spec.height = kHeight;
    return spec;
}

bool WriteClip(const fs::path& path, const video_test::ClipSpec& spec, const video_test::PictureSource& pictures = {})
{
    const std::string error = video_test::WriteClip(path.string(), spec, pictures);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    }
    return error.empty();
}

bool WriteMedium(const fs::path& path, const std::string& name)
{
    fs::create_directories(path.parent_path());
    if (path.extension() == ".png") {
        return WritePicture(path.string(), name);
    }
    if (IsClip(path)) {
        video_test::ClipSpec spec = ClipSpecFor(path);
        spec.frames = video_test::TwoColours(ColourOf(name, 1), ColourOf(name, 2), 24);
        return WriteClip(path, spec);
    }
    std::fprintf(stderr, "%s: no way to make a medium of this kind\n", path.c_str());
    return false;
}

// Reads a PNG as RGB24 of the given size; false when it is not one of that size.
bool ReadFrame(const fs::path& name, int width, int height, std::vector<uint8_t>& pixels)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    bool read = png_image_begin_read_from_file(&image, name.c_str()) != 0 && static_cast<int>(image.width) == width &&
                static_cast<int>(image.height) == height;
    if (read) {
        image.format = PNG_FORMAT_RGB;
        pixels.resize(static_cast<size_t>(width * height * 3));
        read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    }
    png_image_free(&image);
    return read;
}

// A clip of the frames folder's PNGs in name order, all of the first one's size, read one at a time: frames drawn
// at a screen's size are large. A key frame a second, the frames between predicted from it, keeps such a clip small.
bool WriteClipOfFrames(const fs::path& path, const fs::path& frames)
{
    std::set<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(frames)) {
        if (entry.path().extension() == ".png") {
            names.insert(entry.path());
        }
    }
    if (names.empty()) {
        std::fprintf(stderr, "%s: no frames\n", frames.c_str());
        return false;
    }
    png_image first {};
    first.version = PNG_IMAGE_VERSION;
    const bool readable = png_image_begin_read_from_file(&first, names.begin()->c_str()) != 0;
    video_test::ClipSpec spec = ClipSpecFor(path);
    spec.width = static_cast<int>(first.width);
    spec.height = static_cast<int>(first.height);
    png_image_free(&first);
    if (!readable) {
        std::fprintf(stderr, "%s: not a PNG\n", names.begin()->c_str());
        return false;
    }
    spec.keyFrameInterval = spec.framesPerSecond;
    auto next = names.begin();
    fs::create_directories(path.parent_path());
    return WriteClip(path, spec, [&](std::vector<uint8_t>& pixels, std::string& error) {
        if (next == names.end()) {
            return false;
        }
        const fs::path name = *next++;
        if (!ReadFrame(name, spec.width, spec.height, pixels)) {
            error =
                name.string() + ": not a " + std::to_string(spec.width) + "x" + std::to_string(spec.height) + " PNG";
            return false;
        }
        return true;
    });
}

// Takes the medium from the drawn media when they hold it; false without error when they do not.
bool TakeDrawn(const fs::path& target, const fs::path& drawn, bool& failed)
{
    std::error_code error;
    if (drawn.empty() || !fs::exists(drawn, error)) {
        return false;
    }
    if (fs::is_directory(drawn) && IsClip(target)) {
        failed = !WriteClipOfFrames(target, drawn);
        return true;
    }
    fs::create_directories(target.parent_path(), error);
    fs::copy_file(drawn, target, fs::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "copying %s: %s\n", drawn.c_str(), error.message().c_str());
    }
    failed = static_cast<bool>(error);
    return true;
}

bool ReadJson(const fs::path& path, Json::Value& root)
{
    std::ifstream in(path);
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &root, &errors)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), errors.c_str());
        return false;
    }
    return true;
}

// Makes the listed media that are missing below the destination and writes their checksums into the file.
bool CompleteMediaList(const fs::path& file, const fs::path& sourceRoot, const fs::path& destinationRoot,
                       const fs::path& drawnRoot)
{
    Json::Value root;
    if (!ReadJson(file, root)) {
        return false;
    }
    Json::Value& list = root["Distribution"]["MediaList"];
    if (!list.isArray()) {
        return true;
    }
    for (Json::Value& entry : list) {
        const std::string relative = entry["RelativeFileName"].asString();
        const fs::path target = destinationRoot / relative;
        bool failed = false;
        if (relative.empty() ||
            (!TakeDrawn(target, drawnRoot.empty() ? fs::path() : drawnRoot / relative, failed) &&
             !fs::exists(sourceRoot / relative) && !WriteMedium(target, relative)) ||
            failed) {
            return false;
        }
        entry["MD5"] = Md5OfFile(target.string());
    }
    std::ofstream(file) << Json::StyledWriter().write(root);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <source folder> <destination folder> [<drawn media folder>]\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path destination = argv[2];
    const fs::path drawn = argc == 4 ? fs::path(argv[3]) : fs::path();
    std::error_code error;
    fs::create_directories(destination, error);
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "copying %s: %s\n", source.c_str(), error.message().c_str());
        return 1;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destination)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (name == "campaign.json" || name == "productcatalog.json") &&
            !CompleteMediaList(entry.path(), source, destination, drawn)) {
            return 1;
        }
    }
    return 0;
}
