/*
 * Checks the MD5 class against known digests and against itself. Data goes in through Update in
 * any number of pieces, Finalize closes the computation, and HexDigest then gives lowercase hex.
 * Md5OfFile must agree with hashing the same bytes in memory, and signals failure with an empty
 * string.
 */
#include "utilities/Md5.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Md5Of(const std::string& text)
{
    CMD5 md5;
    md5.Update(text.data(), static_cast<unsigned>(text.size()));
    return md5.Finalize().HexDigest();
}

TEST(CMD5Test, MatchesTheRfc1321Suite)
{
    const std::pair<const char*, const char*> suite[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& [text, digest] : suite)
        EXPECT_EQ(digest, Md5Of(text)) << text;
}

TEST(CMD5Test, PiecesGiveTheSameDigestAsTheWhole)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += static_cast<char>(i * 7);
    const std::string whole = Md5Of(text);
    // Sizes chosen around MD5's 64-byte block: below, equal, above and spanning several, so that
    // partly filled blocks are carried between calls.
    for (unsigned piece : { 1u, 63u, 64u, 65u, 200u }) {
        CMD5 md5;
        for (size_t at = 0; at < text.size(); at += piece) {
            // The last piece may be short: with 63-byte pieces, 1000 bytes end in one of 55.
            const size_t length = std::min<size_t>(piece, text.size() - at);
            md5.Update(text.data() + at, static_cast<unsigned>(length));
        }
        EXPECT_EQ(whole, md5.Finalize().HexDigest()) << "pieces of " << piece;
    }
    // Padding boundaries: 55 and 56 bytes leave or do not leave room for the length in the last block.
    EXPECT_EQ("ef1772b6dff9a122358552954ad0df65", Md5Of(std::string(55, 'a')));
    // Padding needs one marker byte and eight length bytes: 55 + 9 fills a block exactly, 56 + 9
    // spills into a second.
    EXPECT_EQ("3b0c8ac703f828b04c6c197006d17218", Md5Of(std::string(56, 'a')));
    EXPECT_EQ("014842d480b571495a4a0363793f7367", Md5Of(std::string(64, 'a')));
}

TEST(CMD5Test, DigestOnlyAfterFinalizeWhichHappensOnce)
{
    CMD5 md5;
    md5.Update("abc", 3);
    EXPECT_EQ("", md5.HexDigest());
    md5.Finalize();
    const std::string digest = md5.HexDigest();
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", digest);
    // Once finalized the digest is frozen: neither a second Finalize nor a later Update changes
    // it.
    md5.Finalize();
    md5.Update("more", 4);
    EXPECT_EQ(digest, md5.HexDigest());
}

TEST(CMD5Test, FileDigestReadsInPiecesAndIsEmptyForAnUnreadableFile)
{
    testing_support::TempDir dir;
    std::string text;
    for (int i = 0; i < 600 * 1024 + 17; ++i)
        text += static_cast<char>(i * 31 + i / 1024);
    // The i / 1024 term shifts the pattern every KiB, which would otherwise repeat, so a
    // neighbouring KiB read twice or out of order changes the digest.
    EXPECT_EQ(Md5Of(text), Md5OfFile(dir.Write("big.bin", text)));
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Md5OfFile(dir.Write("empty.bin", "")));
    // A missing file and a directory both give "", distinct from an empty file, which has the
    // digest of zero bytes.
    EXPECT_EQ("", Md5OfFile(dir.Str() + "missing.bin"));
    EXPECT_EQ("", Md5OfFile(dir.Str()));
}

}  // namespace
