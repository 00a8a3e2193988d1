#pragma once

#include <cstdint>
#include <string>

// MD5 (RFC 1321). Construct, Update with the content (whole or in pieces), Finalize, HexDigest.
class CMD5 {
public:
    CMD5();

    void Update(const void* data, unsigned length);
    // Does nothing once finalised.
    CMD5& Finalize();
    // 32 lower-case hexadecimal digits; "" until finalised.
    std::string HexDigest() const;

    void Transform(const uint8_t* block);

private:
    static constexpr unsigned kBlockSize = 64;

    bool m_finalized = false;
    uint8_t m_block[kBlockSize] = {};
    uint32_t m_bitCount[2] = {0, 0};  // low word first
    uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint8_t m_digest[16] = {};
};

// The digest of a file's content, read in pieces (never held whole); "" when it cannot be read to its end.
std::string Md5OfFile(const std::string& path);
