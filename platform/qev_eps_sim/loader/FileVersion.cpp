/*
 * Reads a library file into memory as plain bytes, searches for the record's signature and key,
 * and takes the text behind them, without loading the library.
 */
#include "platform/qev_eps_sim/loader/FileVersion.h"

#include <algorithm>
#include <fstream>

namespace {

// Built at run time so the reader's own file never holds the marker it looks for.
std::string RecordMarker()
{
    const uint32_t signature = 0xFEEF04BDu;
    std::string marker;
    for (int shift = 0; shift < 32; shift += 8) {
        marker += static_cast<char>((signature >> shift) & 0xFFu);
    }
    marker += "FileVersion";
    // The zero byte completes the 12-byte key, so the marker spans 16 bytes and ends where the
    // value begins.
    marker += '\0';
    return marker;
}

}  // namespace

std::string ReadFileVersion(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::string();
    }
    std::string content;
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which becomes size 0.
    content.resize(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0, std::ios::beg);
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<size_t>(file.gcount()));
    const std::string marker = RecordMarker();
    const size_t found = content.find(marker);
    if (found == std::string::npos) {
        return std::string();
    }
    const std::string value = content.substr(found + marker.size(), sizeof(FileVersionRecord::value));
    // Without a zero byte, find returns npos and up to 32 bytes are kept.
    return value.substr(0, value.find('\0'));
}
