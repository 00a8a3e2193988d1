/*
 * Computes MD5 digests of data in memory and of whole files. Update gathers input into 64-byte
 * blocks and gives each full one to Transform, which folds it into m_state; a shorter rest waits
 * in m_block. Finalize sends the padding and the message length through Update, then stores
 * m_state as the digest that HexDigest renders. An object serves one message, since Update takes
 * nothing more after Finalize.
 */
#include "utilities/Md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Per-step shift amounts and sine-derived constants of RFC 1321, round by round.
constexpr uint32_t kShifts[4][4] = { { 7, 12, 17, 22 }, { 5, 9, 14, 20 }, { 4, 11, 16, 23 }, { 6, 10, 15, 21 } };

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

template <unsigned Step>
inline void MixStep(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, const uint32_t* x)
{
    constexpr unsigned kRound = Step / 16;
    uint32_t mixed = 0;
    unsigned word = 0;
    if constexpr (kRound == 0) {
        // A bitwise choice without a branch: where b has a 1 the result takes c's bit, elsewhere
        // d's. The next round does the same with d choosing between b and c.
        mixed = d ^ (b & (c ^ d));
        word = Step;
    } else if constexpr (kRound == 1) {
        mixed = c ^ (d & (b ^ c));
        // Each round visits all sixteen words in its own order: here step 16 reads word 1 and step
        // 17 reads word 6 (86 % 16).
        word = (5 * Step + 1) % 16;
    } else if constexpr (kRound == 2) {
        mixed = b ^ c ^ d;
        word = (3 * Step + 5) % 16;
    } else {
        mixed = c ^ (b | ~d);
        word = (7 * Step) % 16;
    }
    a = b + std::rotl(a + mixed + kSines[Step] + x[word], static_cast<int>(kShifts[kRound][Step % 4]));
}

// The registers rotate one place per step; unrolled, the rotation is only a renaming.
template <size_t... Steps>
inline void Rounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x, std::index_sequence<Steps...>)
{
    // Step 1 picks indices 3, 0, 1, 2, so it runs as MixStep(d, a, b, c). The comma fold keeps the
    // steps in order, which matters because each one reads registers the earlier ones wrote.
    uint32_t* const r[4] = { &a, &b, &c, &d };
    (MixStep<Steps>(*r[(4 - Steps % 4) % 4], *r[(5 - Steps % 4) % 4], *r[(6 - Steps % 4) % 4], *r[(7 - Steps % 4) % 4],
                    x),
     ...);
}

void EncodeLittleEndian(uint8_t* out, const uint32_t* words, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        for (unsigned b = 0; b < 4; ++b)
            out[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
}

}  // namespace

CMD5::CMD5() = default;

void CMD5::Update(const void* data, unsigned length)
{
    // Once the digest is taken, more input would corrupt it; it is ignored.
    if (m_finalized || length == 0)
        return;
    const auto* input = static_cast<const uint8_t*>(data);
    // The count is in bits; shifted to bytes, its low six bits tell how many bytes wait in
    // m_block.
    unsigned index = (m_bitCount[0] >> 3) & 0x3F;
    const uint32_t addedBits = length << 3;
    // A sum smaller than what was added means the low word wrapped, so one is carried. The three
    // bits that length << 3 pushes out are added to the high word below.
    if ((m_bitCount[0] += addedBits) < addedBits)
        ++m_bitCount[1];
    m_bitCount[1] += length >> 29;

    const unsigned partLength = kBlockSize - index;
    unsigned i = 0;
    // With 60 bytes waiting and 10 arriving, 4 complete the block, which is transformed, and the
    // other 6 start the next.
    if (length >= partLength) {
        std::memcpy(&m_block[index], input, partLength);
        Transform(m_block);
        for (i = partLength; i + kBlockSize - 1 < length; i += kBlockSize)
            Transform(&input[i]);
        index = 0;
    }
    std::memcpy(&m_block[index], &input[i], length - i);
}

CMD5& CMD5::Finalize()
{
    if (m_finalized)
        return *this;
    static const uint8_t kPadding[kBlockSize] = { 0x80 };
    uint8_t bits[8];
    // The length is saved before padding, because the Update calls below raise m_bitCount.
    EncodeLittleEndian(bits, m_bitCount, 2);
    const unsigned index = (m_bitCount[0] >> 3) & 0x3F;
    // Pads to 56 bytes in a block, leaving room for the 8 length bytes that complete it. At least
    // one byte is always added: 55 waiting bytes take 1, while 56 take 64 and spill into another
    // block.
    Update(kPadding, index < 56 ? 56 - index : 120 - index);
    Update(bits, 8);
    EncodeLittleEndian(m_digest, m_state, 4);
    std::memset(m_block, 0, sizeof(m_block));
    m_bitCount[0] = m_bitCount[1] = 0;
    // Set only after the two Update calls, which would otherwise be ignored.
    m_finalized = true;
    return *this;
}

std::string CMD5::HexDigest() const
{
    if (!m_finalized)
        return {};
    char text[sizeof(m_digest) * 2 + 1];
    for (unsigned i = 0; i < sizeof(m_digest); ++i)
        std::snprintf(&text[i * 2], 3, "%02x", m_digest[i]);
    return std::string(text, sizeof(m_digest) * 2);
}

void CMD5::Transform(const uint8_t* block)
{
    uint32_t x[16];
    // Copying lets block sit at any alignment, as Update passes pointers into the caller's input.
    std::memcpy(x, block, sizeof(x));
    if constexpr (std::endian::native == std::endian::big) {
        for (uint32_t& word : x)
            word = __builtin_bswap32(word);
    }
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    // Fully unrolled: the rounds' functions, message words and shifts are constants at every step.
    Rounds(a, b, c, d, x, std::make_index_sequence<64>());
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

std::string Md5OfFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    CMD5 md5;
    std::vector<uint8_t> piece(256 * 1024);
    ssize_t got = 0;
    while ((got = read(fd, piece.data(), piece.size())) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        md5.Update(piece.data(), static_cast<unsigned>(got));
    }
    close(fd);
    // The loop leaves got at 0 only at the end of the file; after a read error it is negative, and
    // no digest of partial content is returned.
    return got == 0 ? md5.Finalize().HexDigest() : std::string();
}
