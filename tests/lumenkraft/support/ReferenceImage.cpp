/*
 * Draws into memory with Cairo and compares the result with stored PNG files, allowing small
 * differences. A CanvasImage opens drawing on construction and closes it when its surface is asked
 * for; that surface, or one copied from a window capture, goes to MatchesReference. This loads the
 * reference, lets SameImage judge the pixels through PixelAt, and leaves or clears an image of the
 * failure. The font configuration is set during static initialisation, ahead of the tests.
 */
#include "lumenkraft/support/ReferenceImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include "support/BuildPaths.h"

// fontconfig keeps caches of matched and scanned fonts for the life of the process (also for font sets
// already dropped); the leak checker is told, so that it still finds our own leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Levels a channel may differ by anywhere, and the share of pixels that may differ by more.
constexpr int kChannelTolerance = 8;
// For 100 by 100 pixels this allows 20 outliers; the 21st fails the comparison. An image of fewer
// than 500 pixels allows none.
constexpr double kOutlierShare = 0.002;

// Must stay above kFontsPinned, whose initialiser uses it: constants in one source file are
// initialised in the order they are written.
const fs::path kTestsFolder = (testing_support::SourceFolder() + "/tests/lumenkraft");

// Before any font is looked up: the test's own fontconfig configuration.
const bool kFontsPinned = [] {
    // The final 1 overwrites a value inherited from the environment, which would otherwise choose
    // other fonts.
    setenv("FONTCONFIG_FILE", (kTestsFolder / "support" / "fonts.conf").c_str(), 1);
    return true;
}();

// Where a failed comparison leaves its image: in the build folder, never beside the references, and named for
// the running test and the reference, so tests running at once never write the same file.
fs::path ActualImagePath(const std::string& referenceName)
{
    std::string test = "no-test";
    // Google Test gives null when no test is running; the name then stays "no-test".
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        test = std::string(info->test_suite_name()) + "." + info->name();
    }
    // Test Draw.Line with reference "shapes/line" gives "Draw.Line.shapes/line.actual.png", and
    // after the replacement "Draw.Line.shapes-line.actual.png", a single file name.
    std::string file = test + "." + referenceName + ".actual.png";
    // Parameterised tests and reference names in subfolders carry slashes.
    std::replace(file.begin(), file.end(), '/', '-');
    return fs::path(testing_support::BuildFolder()) / "actual-images" / file;
}

}  // namespace

CanvasImage::CanvasImage(int width, int height)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    , m_canvas(std::make_unique<CCairoCanvas>(m_surface))
{
    (void)kFontsPinned;
    m_canvas->CreateResources();
    // Drawing stays open from here until Surface() ends it.
    m_canvas->BeginDraw();
}

CanvasImage::~CanvasImage()
{
    // The canvas draws on the surface, so it goes first, before this object's reference to the
    // surface is dropped.
    m_canvas.reset();
    cairo_surface_destroy(m_surface);
}

// The surface still belongs to the CanvasImage: the caller must not destroy it or use it after the
// object is gone.
cairo_surface_t* CanvasImage::Surface()
{
    m_canvas->EndDraw();
    return m_surface;
}

// The caller owns the new surface and must destroy it. Pixel (0, 0) of the result comes from
// (left, top) of the capture, and the words are copied without conversion.
cairo_surface_t* ToSurface(const X11Image& image, int left, int top, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            row[x] = image.At(left + x, top + y);
        }
    }
    // The pixels were written behind Cairo's back, so it has to be told before it uses the surface
    // again.
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* ToSurface(const X11Image& image) { return ToSurface(image, 0, 0, image.width, image.height); }

uint32_t PixelAt(cairo_surface_t* image, int x, int y)
{
    cairo_surface_flush(image);
    const unsigned char* row =
        cairo_image_surface_get_data(image) + static_cast<size_t>(y) * cairo_image_surface_get_stride(image);
    const uint32_t premultiplied = reinterpret_cast<const uint32_t*>(row)[x];
    const uint32_t alpha = premultiplied >> 24;
    // A fully transparent pixel has no colour to recover, and the division below would be by zero.
    if (alpha == 0)
        return 0;
    uint32_t straight = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = (premultiplied >> shift) & 0xFF;
        // Undoes the premultiplication, rounded to nearest: channel 64 at alpha 128 gives (16320 +
        // 64) / 128 = 128. A channel equal to alpha gives 255, so valid premultiplied input never
        // spills into the next byte.
        straight |= ((channel * 255 + alpha / 2) / alpha) << shift;
    }
    return straight;
}

::testing::AssertionResult SameImage(cairo_surface_t* image, cairo_surface_t* expected)
{
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    // Sizes are compared first because the loop reads both images at the same coordinates.
    if (cairo_image_surface_get_width(expected) != width || cairo_image_surface_get_height(expected) != height) {
        return ::testing::AssertionFailure()
               << "expected " << cairo_image_surface_get_width(expected) << "x"
               << cairo_image_surface_get_height(expected) << ", image " << width << "x" << height;
    }
    int outliers = 0;
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Comparing straight colours magnifies differences in faint pixels: at alpha 2, stored
            // channels 1 and 2 become 128 and 255, which makes an outlier.
            const uint32_t a = PixelAt(image, x, y);
            const uint32_t b = PixelAt(expected, x, y);
            int difference = 0;
            for (int shift = 0; shift < 32; shift += 8)
                difference = std::max(difference, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                           static_cast<int>((b >> shift) & 0xFF)));
            // Taken over all pixels, also those within the tolerance, and used for the failure
            // text.
            largest = std::max(largest, difference);
            if (difference > kChannelTolerance)
                ++outliers;
        }
    }
    if (outliers > kOutlierShare * width * height)
        return ::testing::AssertionFailure() << outliers << " pixels differ (by up to " << largest << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesReference(cairo_surface_t* image, const std::string& name)
{
    return MatchesReference(image, kTestsFolder / "references", name);
}

::testing::AssertionResult MatchesReference(cairo_surface_t* image, const fs::path& folder, const std::string& name)
{
    cairo_surface_flush(image);
    const fs::path reference = folder / (name + ".png");
    const fs::path actual = ActualImagePath(name);
    const char* remake = std::getenv("LK_REMAKE_REFERENCES");
    // Only the exact value "1" remakes; with other values, or none, the comparison runs.
    if (remake && std::string(remake) == "1") {
        cairo_surface_write_to_png(image, reference.c_str());
        return ::testing::AssertionSuccess() << "remade " << reference;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // Cairo reports a missing or unreadable file through the status of the surface it returns, not
    // by a null pointer, so the destroy below serves both cases.
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS)
        result = ::testing::AssertionFailure() << "no reference " << reference;
    else
        result = SameImage(image, expected) << " (" << reference << ")";
    cairo_surface_destroy(expected);
    if (!result) {
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be made still
        // leaves the comparison's own failure to be reported.
        fs::create_directories(actual.parent_path(), ignored);
        cairo_surface_write_to_png(image, actual.c_str());
        result << "; the image is in " << actual << " (LK_REMAKE_REFERENCES=1 remakes references)";
    } else {
        // Clears the image left by an earlier failed run; having no such file is no error.
        fs::remove(actual);
    }
    return result;
}

}  // namespace testing_support
