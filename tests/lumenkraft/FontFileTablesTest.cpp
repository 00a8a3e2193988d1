#include "lumenkraft/render/FontFileTables.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using testing_support::TempDir;

namespace {

std::string U32(uint32_t value)
{
    return { static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
             static_cast<char>(value) };
}

std::string U16(uint16_t value) { return { static_cast<char>(value >> 8), static_cast<char>(value) }; }

// An offset table with the given version and (offset, length) table records, padded with zeros to the given size.
std::string Sfnt(const std::string& version, const std::vector<std::pair<uint32_t, uint32_t>>& tables, size_t size,
                 uint16_t tableCount = 0)
{
    std::string bytes =
        version + U16(tableCount ? tableCount : static_cast<uint16_t>(tables.size())) + U16(0) + U16(0) + U16(0);
    for (const auto& [offset, length] : tables)
        bytes += "glyf" + U32(0) + U32(offset) + U32(length);
    bytes.resize(std::max(size, bytes.size()), '\0');
    return bytes;
}

std::string Collection(const std::vector<uint32_t>& faceOffsets, uint32_t faceCount)
{
    std::string bytes = "ttcf" + U32(0x00010000) + U32(faceCount);
    for (const uint32_t offset : faceOffsets)
        bytes += U32(offset);
    return bytes;
}

}  // namespace

// Table places that a file cut short or made up gives, against 64-bit bounds: a 32-bit offset plus length that
// wraps, directories and face lists longer than the file, and formats that are not read.
TEST(FontFileTablesTest, TablesPastTheEndAreFoundAndOtherFormatsAreLeftAlone)
{
    const std::string face = Sfnt(U32(0x00010000), { { 28, 8 } }, 36);
    // Faces of a collection, whose table offsets count from the start of the collection's file.
    const std::string faceAt16 = Sfnt(U32(0x00010000), { { 44, 8 } }, 36);
    const std::string faceAt20 = Sfnt(U32(0x00010000), { { 48, 8 } }, 36);
    struct Case {
        const char* name;
        std::string bytes;
        FontFileTables expected;
    };
    const Case cases[] = {
        { "table ending at the end", face, FontFileTables::Within },
        { "table one byte past the end", Sfnt("OTTO", { { 28, 9 } }, 36), FontFileTables::PastEnd },
        { "CFF face", Sfnt("OTTO", { { 28, 8 } }, 36), FontFileTables::Within },
        { "offset plus length wraps in 32 bits", Sfnt("true", { { 28, 8 }, { 0xFFFFFFF0u, 0x20 } }, 64),
          FontFileTables::PastEnd },
        { "directory longer than the file", Sfnt(U32(0x00010000), {}, 64, 0xFFFF), FontFileTables::PastEnd },
        { "no tables", Sfnt(U32(0x00010000), {}, 12), FontFileTables::Within },
        { "collection of one face", Collection({ 16 }, 1) + faceAt16, FontFileTables::Within },
        { "collection of two faces", Collection({ 20, 20 }, 2) + faceAt20, FontFileTables::Within },
        { "collection face cut short", Collection({ 16 }, 1) + faceAt16.substr(0, 35), FontFileTables::PastEnd },
        { "collection face past the end", Collection({ 20, 4096 }, 2) + faceAt20, FontFileTables::PastEnd },
        { "collection face that is not one", Collection({ 16 }, 1) + "not a font at all", FontFileTables::PastEnd },
        { "collection listing 2^32-1 faces", Collection({ 16 }, 0xFFFFFFFFu) + faceAt16, FontFileTables::PastEnd },
        { "collection header cut short", "ttcf" + U32(0x00010000), FontFileTables::PastEnd },
        { "web font", "wOFF" + face.substr(4), FontFileTables::Unknown },
        { "text", "not a font", FontFileTables::Unknown },
        { "two bytes", std::string("\0\1", 2), FontFileTables::Unknown },
        { "empty", "", FontFileTables::Unknown },
    };
    TempDir folder;
    for (const Case& row : cases)
        EXPECT_EQ(row.expected, CheckFontFileTables(folder.Write("font", row.bytes))) << row.name;
    EXPECT_EQ(FontFileTables::Unknown, CheckFontFileTables(folder.Str() + "missing.ttf"));
}

// The fonts the project installs are whole: none is taken for one cut short.
TEST(FontFileTablesTest, InstalledFontsAreWhole)
{
    int checked = 0;
    for (const char* folder :
         { "/usr/share/wine/fonts", "/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/comfortaa" }) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".ttf")
                continue;
            EXPECT_EQ(FontFileTables::Within, CheckFontFileTables(entry.path().string())) << entry.path();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}
