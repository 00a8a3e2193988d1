/*
 * Judges from headers alone whether a font file is complete. It reads the version word, goes
 * through the table directory of the single face or of the faces a collection lists, and compares
 * table offsets and lengths with the file's size, stopping at the first that does not fit. Table
 * contents are not read. A failed read means Unknown until the version word is recognised, and
 * PastEnd after that.
 */
#include "lumenkraft/render/FontFileTables.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

// Packs four characters with the first in the top byte, the order ReadU32 gives, so "ttcf" becomes
// 0x74746366. The array has 5 elements because the literal brings its terminating zero.
constexpr uint32_t Tag(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

constexpr uint32_t kTrueType = 0x00010000;
constexpr uint32_t kCollection = Tag("ttcf");
constexpr size_t kOffsetTableSize = 12;
constexpr size_t kTableRecordSize = 16;
constexpr size_t kCollectionHeaderSize = 12;

bool IsSfntVersion(uint32_t version)
{
    return version == kTrueType || version == Tag("OTTO") || version == Tag("true") || version == Tag("typ1");
}

uint32_t ReadU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

uint16_t ReadU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

// Reads and bounds-checks in 64 bits, so no offset plus length of a 32-bit file field can wrap.
class FontFileReader {
public:
    explicit FontFileReader(const std::string& path)
        : m_file(path, std::ios::binary)
    {
        if (m_file.seekg(0, std::ios::end))
            m_size = static_cast<uint64_t>(m_file.tellg());
    }

    bool IsOpen() const { return static_cast<bool>(m_file); }
    bool Holds(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }

    bool Read(uint64_t offset, size_t length, std::vector<uint8_t>& out)
    {
        if (!Holds(offset, length))
            return false;
        out.resize(length);
        // A read that failed earlier leaves its error bits set, and seekg would then refuse to
        // move.
        m_file.clear();
        return m_file.seekg(static_cast<std::streamoff>(offset)) &&
               m_file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    }

private:
    std::ifstream m_file;
    uint64_t m_size = 0;
};

// One face: its offset table at the given place, then its table records, each table within the file.
bool FaceTablesWithin(FontFileReader& file, uint64_t faceOffset)
{
    std::vector<uint8_t> head;
    if (!file.Read(faceOffset, kOffsetTableSize, head) || !IsSfntVersion(ReadU32(head.data())))
        return false;
    const uint16_t tableCount = ReadU16(head.data() + 4);
    std::vector<uint8_t> records;
    // The record count comes from the file itself: 10 tables need 12 + 160 bytes from the face's
    // start.
    if (!file.Read(faceOffset + kOffsetTableSize, tableCount * kTableRecordSize, records))
        return false;
    for (size_t i = 0; i < tableCount; ++i) {
        const uint8_t* record = records.data() + i * kTableRecordSize;
        // Table offsets count from the start of the file, in a collection too, so faceOffset is
        // not added.
        if (!file.Holds(ReadU32(record + 8), ReadU32(record + 12)))
            return false;
    }
    return true;
}

}  // namespace

FontFileTables CheckFontFileTables(const std::string& path)
{
    FontFileReader file(path);
    std::vector<uint8_t> head;
    if (!file.IsOpen() || !file.Read(0, 4, head))
        return FontFileTables::Unknown;
    const uint32_t version = ReadU32(head.data());
    if (IsSfntVersion(version))
        return FaceTablesWithin(file, 0) ? FontFileTables::Within : FontFileTables::PastEnd;
    if (version != kCollection)
        return FontFileTables::Unknown;

    if (!file.Read(0, kCollectionHeaderSize, head))
        return FontFileTables::PastEnd;
    const uint32_t faceCount = ReadU32(head.data() + 8);
    std::vector<uint8_t> offsets;
    // The product is checked in 64 bits first: with a 32-bit size_t, 0x40000000 faces times 4
    // would wrap to 0 and pass Read's own check.
    if (!file.Holds(kCollectionHeaderSize, uint64_t { faceCount } * 4) ||
        !file.Read(kCollectionHeaderSize, size_t { faceCount } * 4, offsets))
        return FontFileTables::PastEnd;
    for (size_t i = 0; i < faceCount; ++i) {
        if (!FaceTablesWithin(file, ReadU32(offsets.data() + i * 4)))
            return FontFileTables::PastEnd;
    }
    return FontFileTables::Within;
}
