/*
 * Builds pictures, cursors and atlas texts in memory, hands them to DecodeImage, ReadCursorFile
 * and ReadAtlasText, and checks what comes back. Good input must give exact sizes, pixels, hot
 * spots and frames, while damaged input must give false and, for pictures, a reason and a detail
 * text if asked for. The damaged files are mostly whole ones that were cut or had single bytes
 * overwritten. PixelAt reads the results and sets the byte order of the expected values.
 */
#include "lumenkraft/package/LKAtlasFile.h"
#include "lumenkraft/package/LKCursorFile.h"
#include "lumenkraft/package/LKImageDecoder.h"
#include "lumenkraft/support/TestImages.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const uint8_t* Bytes(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// B, G, R, A of one decoded pixel.
std::vector<int> PixelAt(const LKDecodedImage& image, int x, int y)
{
    // The row product is made in size_t, then four bytes are added per pixel: (2, 1) with stride
    // 12 starts at byte 20. Nothing checks x and y, so callers must stay inside the picture.
    const uint8_t* p = image.pixels.data() + static_cast<size_t>(y) * image.stride + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(ImageDecoderTest, PngBecomesPremultipliedBgraTopDown)
{
    const std::string png = MakePng(3, 2, [](int x, int y) {
        // Row 0 is transparent but for one half-covered pixel and row 1 is opaque, so a picture
        // decoded bottom-up would fail.
        if (x == 0 && y == 0) {
            return Rgba{200, 100, 50, 128};
        }
        return y == 1 ? Rgba{10, 20, 30, 255} : Rgba{255, 255, 255, 0};
    });
    LKDecodedImage image;
    ASSERT_TRUE(DecodeImage(Bytes(png), png.size(), image));
    EXPECT_EQ(3, image.width);
    EXPECT_EQ(2, image.height);
    EXPECT_EQ(12, image.stride);
    // Colours are scaled by alpha: 200, 100 and 50 times 128 / 255 give 100, 50 and 25, stored
    // blue first. The white pixel beside it has alpha 0 and must become four zeros.
    EXPECT_EQ((std::vector<int>{25, 50, 100, 128}), PixelAt(image, 0, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), PixelAt(image, 1, 0));
    EXPECT_EQ((std::vector<int>{30, 20, 10, 255}), PixelAt(image, 2, 1));
}

TEST(ImageDecoderTest, JpegBecomesOpaqueBgra)
{
    const std::string jpeg = MakeJpeg(16, 8, Rgba{0, 0, 255, 255});
    LKDecodedImage image;
    ASSERT_TRUE(DecodeImage(Bytes(jpeg), jpeg.size(), image));
    EXPECT_EQ(16, image.width);
    EXPECT_EQ(8, image.height);
    const std::vector<int> pixel = PixelAt(image, 5, 5);
    EXPECT_GT(pixel[0], 240);
    EXPECT_LT(pixel[2], 16);
    EXPECT_EQ(255, pixel[3]);
}

TEST(ImageDecoderTest, RefusesWhatIsNoPictureAndPicturesOverTheSizeLimit)
{
    const std::string png = MakePng(4, 4, Rgba{1, 2, 3, 255});
    const std::string jpeg = MakeJpeg(8, 8, Rgba{1, 2, 3, 255});
    const std::string wide = MakePng(kLKMaxImageSide + 1, 1, Rgba{1, 2, 3, 255});
    const std::string tall = MakePng(1, kLKMaxImageSide + 1, Rgba{1, 2, 3, 255});
    // In order: no bytes, another format's signature, the PNG signature alone, half a PNG, two cut
    // JPEGs, and pictures one pixel over the limit on one side only, which tests width and height
    // separately.
    const std::string cases[] = {
        "",
        "GIF89a.....",
        png.substr(0, 8),
        png.substr(0, png.size() / 2),
        jpeg.substr(0, 3),
        jpeg.substr(0, 20),
        wide,
        tall,
    };
    for (const std::string& bytes : cases) {
        LKDecodedImage image;
        // 77 is a marker: a refused picture must leave the caller's width as it was.
        image.width = 77;
        EXPECT_FALSE(DecodeImage(Bytes(bytes), bytes.size(), image)) << bytes.size() << " bytes";
        EXPECT_EQ(77, image.width);
    }
    LKDecodedImage largest;
    const std::string edge = MakePng(kLKMaxImageSide, 1, Rgba{1, 2, 3, 255});
    EXPECT_TRUE(DecodeImage(Bytes(edge), edge.size(), largest));
}

TEST(ImageDecoderTest, ProgressiveJpegDecodesWhileItsScansStayWithinTheWorkLimit)
{
    const std::string jpeg = MakeProgressiveJpeg(64, 48);
    EXPECT_EQ(10, CountJpegScans(Bytes(jpeg), jpeg.size()));
    LKDecodedImage image;
    LKImageRefusal refusal = LKImageRefusal::Damaged;
    ASSERT_TRUE(DecodeImage(Bytes(jpeg), jpeg.size(), image, &refusal));
    EXPECT_EQ(LKImageRefusal::None, refusal);
    EXPECT_EQ(64, image.width);
    EXPECT_EQ(48, image.height);
    EXPECT_EQ(255, PixelAt(image, 10, 10)[3]);

    // Many scans of a small picture are little work.
    const std::string small = MakeProgressiveJpeg(64, 48, 100);
    EXPECT_EQ(110, CountJpegScans(Bytes(small), small.size()));
}

// A small file can make the decoder go over the whole picture once per scan: the scans are counted from the
// markers, and past the limit the picture is refused without being decoded (the decoder would have found the
// repeated scans inconsistent only after the work, and the library's own bound allows 500 scans).
TEST(ImageDecoderTest, RefusesAJpegWhoseRepeatedScansAreTooMuchWorkBeforeDecodingIt)
{
    const int side = 2048;
    // The plain file already has ten scans, so the total becomes one more than the limit divided
    // by the pixels of one scan, the smallest count that is too much. With a quotient of 100,
    // repeats would be 91 and the total 101.
    const int repeats = static_cast<int>(kLKMaxJpegScanPixels / (int64_t { side } * side)) - 10 + 1;
    const std::string jpeg = MakeProgressiveJpeg(side, side, repeats, false);
    // The file must be small and stay below the library's own bound, or the refusal could have
    // another cause than the work limit.
    ASSERT_LT(jpeg.size(), 200u * 1024);
    ASSERT_LT(repeats + 10, 500);
    EXPECT_EQ(repeats + 10, CountJpegScans(Bytes(jpeg), jpeg.size()));
    LKDecodedImage image;
    image.width = 77;
    LKImageRefusal refusal = LKImageRefusal::None;
    std::string detail;
    EXPECT_FALSE(DecodeImage(Bytes(jpeg), jpeg.size(), image, &refusal, &detail));
    EXPECT_EQ(LKImageRefusal::TooManyScans, refusal);
    EXPECT_EQ(std::to_string(repeats + 10) + " scans of 2048 x 2048 pixels", detail);
    EXPECT_EQ(77, image.width);
}

// Warnings about bytes around the pixels leave the picture whole; a cut or scrambled scan does not.
TEST(ImageDecoderTest, JpegWarningsRefuseOnlyDamagedPictures)
{
    const std::string whole = MakeProgressiveJpeg(64, 64);
    const size_t lastScan = whole.rfind("\xff\xda");
    std::string scrambled = whole;
    // Starting 20 bytes on skips the marker and header of the scan, and stopping two bytes early
    // spares the end marker, so only coded data is hit. A byte becomes 0xff, or 0 if it was 0xff
    // already, so every byte touched changes.
    for (size_t i = lastScan + 20; i < scrambled.size() - 2; i += 3) {
        scrambled[i] = static_cast<char>(scrambled[i] == '\xff' ? 0 : 0xff);
    }
    struct Case {
        const char* name;
        std::string bytes;
        LKImageRefusal refusal;
        std::string detail;
    };
    const Case cases[] = {
        { "padding between scans", whole.substr(0, lastScan) + "\x12\x34" + whole.substr(lastScan),
          LKImageRefusal::None, "2 extraneous bytes before marker 0xda" },
        { "cut in the last scan", whole.substr(0, lastScan + 40), LKImageRefusal::Damaged,
          "Premature end of JPEG file" },
        { "cut after a scan", whole.substr(0, lastScan), LKImageRefusal::Damaged, "Premature end of JPEG file" },
        { "scrambled scan", scrambled, LKImageRefusal::Damaged, "" },
        { "scan repeated", MakeProgressiveJpeg(64, 64, 1), LKImageRefusal::Damaged,
          "Inconsistent progression sequence" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LKDecodedImage image;
        // No case expects this value, so a refusal left unwritten fails.
        LKImageRefusal refusal = LKImageRefusal::NotAPicture;
        std::string detail;
        EXPECT_EQ(c.refusal == LKImageRefusal::None,
                  DecodeImage(Bytes(c.bytes), c.bytes.size(), image, &refusal, &detail));
        EXPECT_EQ(c.refusal, refusal);
        // The empty text of the scrambled case is found in any detail, which leaves its wording
        // open.
        EXPECT_NE(std::string::npos, detail.find(c.detail)) << detail;
    }
}

TEST(CursorFileTest, ReadsTheEntryNearestTheCursorSizeWithItsHotSpot)
{
    // An entry gives side, bit depth and hot spot. The hot spots differ, so 5 and 7 prove that the
    // middle entry was taken with its own.
    const std::string file = MakeCursor({{16, 32, 1, 1}, {32, 32, 5, 7}, {48, 32, 9, 9}}, Rgba{255, 0, 0, 255});
    LKCursorImage cursor;
    ASSERT_TRUE(ReadCursorFile(Bytes(file), file.size(), cursor));
    EXPECT_EQ(32, cursor.image.width);
    EXPECT_EQ(32, cursor.image.height);
    EXPECT_EQ(5, cursor.hotSpotX);
    EXPECT_EQ(7, cursor.hotSpotY);
    EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), PixelAt(cursor.image, 3, 3));
}

TEST(CursorFileTest, TwoColourAndPngCursorsTakeTransparencyFromTheirMask)
{
    // The upper-left quarter is masked out; rows of bitmaps run bottom-up, so this catches a flip.
    const auto upperLeft = [](int x, int y) { return x < 16 && y < 16; };
    for (int bitCount : {1, 32, 0}) {
        const std::string file = MakeCursor({{32, bitCount, 2, 3}}, Rgba{0, 255, 0, 255}, upperLeft);
        LKCursorImage cursor;
        ASSERT_TRUE(ReadCursorFile(Bytes(file), file.size(), cursor)) << bitCount;
        // The colour is opaque, so the zeros come from the mask. A mask read upside down would
        // clear (2, 20) instead, and one mirrored sideways (20, 2).
        EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), PixelAt(cursor.image, 2, 2)) << bitCount;
        EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), PixelAt(cursor.image, 20, 2)) << bitCount;
        EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), PixelAt(cursor.image, 2, 20)) << bitCount;
    }
}

TEST(CursorFileTest, RefusesDamagedFiles)
{
    const std::string good = MakeCursor({{32, 32, 0, 0}}, Rgba{1, 2, 3, 255});
    std::string badOffset = good;
    // A cursor file has a 6-byte header and 16 bytes per entry, with the data size at byte 8 of
    // the entry and the data offset at byte 12. The offset 22 becomes 127 here, so the data would
    // run 105 bytes past the end.
    badOffset[6 + 12] = 0x7f;
    std::string badSize = good;
    badSize[6 + 10] = 0x7f;
    std::string wrongType = good;
    wrongType[2] = 3;
    std::string hugeBitmap = good;
    // The bitmap header starts at byte 22, after file header and entry. Changing the second byte
    // of the width turns 32 into 32544.
    hugeBitmap[22 + 5] = 0x7f;  // width in the bitmap header
    std::string badBitCount = good;
    badBitCount[22 + 14] = 7;
    const std::string cases[] = {
        "", good.substr(0, 6), good.substr(0, 21), good.substr(0, good.size() - 1), badOffset, badSize,
        wrongType, hugeBitmap, badBitCount,
    };
    for (const std::string& bytes : cases) {
        LKCursorImage cursor;
        EXPECT_FALSE(ReadCursorFile(Bytes(bytes), bytes.size(), cursor)) << bytes.size() << " bytes";
    }
}

TEST(AtlasFileTest, ReadsWellFormedFramesAndSkipsTheRest)
{
    // Only a.png and b.png are usable: 1.0 counts as a whole number and unknown keys are ignored.
    // The others fail on a fraction, text for a number, a texture that is no string, an index
    // outside the array, a value too large for an int, or a missing or non-text name.
    const std::string text = R"({
        "Textures": ["sheet.png", 7, "other.png"],
        "Images": [
            {"Name": "a.png", "X": 1, "Y": 2, "Width": 3, "Height": 4, "TextureID": 0},
            {"Name": "b.png", "X": 1.0, "Y": 2, "Width": 3, "Height": 4, "TextureID": 2, "Extra": true},
            {"Name": "real.png", "X": 1.5, "Y": 2, "Width": 3, "Height": 4, "TextureID": 0},
            {"Name": "text.png", "X": "1", "Y": 2, "Width": 3, "Height": 4, "TextureID": 0},
            {"Name": "nostring.png", "X": 1, "Y": 2, "Width": 3, "Height": 4, "TextureID": 1},
            {"Name": "beyond.png", "X": 1, "Y": 2, "Width": 3, "Height": 4, "TextureID": 3},
            {"Name": "negative.png", "X": 1, "Y": 2, "Width": 3, "Height": 4, "TextureID": -1},
            {"Name": "huge.png", "X": 1e12, "Y": 2, "Width": 3, "Height": 4, "TextureID": 0},
            {"Name": 5, "X": 1, "Y": 2, "Width": 3, "Height": 4, "TextureID": 0},
            {"X": 1, "Y": 2, "Width": 3, "Height": 4, "TextureID": 0},
            "not an object"
        ]})";
    LKAtlasFile atlas;
    ASSERT_TRUE(ReadAtlasText(text, atlas));
    // The 7 keeps its place as an empty slot. Dropping it would shift other.png from index 2 to 1,
    // and TextureID would point to the wrong sheet.
    ASSERT_EQ(3u, atlas.textures.size());
    EXPECT_FALSE(atlas.textures[1]);
    ASSERT_EQ(2u, atlas.frames.size());
    EXPECT_EQ("a.png", atlas.frames[0].name);
    EXPECT_EQ(0u, atlas.frames[0].texture);
    EXPECT_EQ(4, atlas.frames[0].height);
    EXPECT_EQ("b.png", atlas.frames[1].name);
    EXPECT_EQ(1, atlas.frames[1].x);
    EXPECT_EQ(2u, atlas.frames[1].texture);
}

TEST(AtlasFileTest, RefusesDocumentsWithoutBothArrays)
{
    // The last document has balanced brackets nested 5000 deep; the reader must refuse it without
    // running out of stack.
    const std::string cases[] = {
        "",
        "[]",
        "{",
        R"({"Textures": []})",
        R"({"Images": []})",
        R"({"Textures": {}, "Images": []})",
        R"({"Textures": [], "Images": "x"})",
        std::string(5000, '[') + std::string(5000, ']'),
    };
    for (const std::string& text : cases) {
        LKAtlasFile atlas;
        EXPECT_FALSE(ReadAtlasText(text, atlas)) << text.substr(0, 40);
    }
}
