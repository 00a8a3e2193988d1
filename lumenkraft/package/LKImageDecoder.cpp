#include "lumenkraft/package/LKImageDecoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>

namespace {

struct Refusal {
    LKImageRefusal reason = LKImageRefusal::None;
    std::string detail;
};

bool IsAcceptedSize(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kLKMaxImageSide && height <= kLKMaxImageSide;
}

bool DecodePng(const uint8_t* data, size_t size, LKDecodedImage& out, Refusal& refusal)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        refusal = { LKImageRefusal::NotAPicture, image.message };
        return false;
    }
    if (!IsAcceptedSize(image.width, image.height)) {
        png_image_free(&image);
        refusal.reason = LKImageRefusal::TooLarge;
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    LKDecodedImage decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.stride = decoded.width * 4;
    decoded.pixels.resize(static_cast<size_t>(decoded.stride) * decoded.height);
    // The simplified reader frees its own state on failure.
    if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), decoded.stride, nullptr)) {
        refusal = { LKImageRefusal::Damaged, image.message };
        return false;
    }
    PremultiplyAlpha(decoded.pixels.data(), static_cast<size_t>(decoded.width) * decoded.height);
    out = std::move(decoded);
    return true;
}

// Warnings of the JPEG library about bytes around the pixels (padding between segments, unknown metadata); the
// picture itself is whole. Any other warning (a truncated file, corrupt or inconsistent scan data) leaves part
// of the picture grey or scrambled, and the picture is refused. The library names its first warning only.
bool IsHarmlessJpegWarning(const std::string& text)
{
    static const char* const kHarmless[] = {
        "extraneous bytes before marker",
        "unknown JFIF revision number",
        "bad ICC marker",
        "Unknown Adobe color transform code",
        "Invalid SOS parameters for sequential JPEG",
    };
    for (const char* harmless : kHarmless) {
        if (text.find(harmless) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool DecodeJpeg(const uint8_t* data, size_t size, LKDecodedImage& out, Refusal& refusal)
{
    tjhandle handle = tjInitDecompress();
    if (!handle) {
        refusal.reason = LKImageRefusal::NotAPicture;
        return false;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    auto* source = const_cast<unsigned char*>(data);
    const auto length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(handle, source, length, &width, &height, &subsampling, &colorspace) != 0) {
        refusal = { LKImageRefusal::NotAPicture, tjGetErrorStr2(handle) };
    } else if (!IsAcceptedSize(width, height)) {
        refusal.reason = LKImageRefusal::TooLarge;
    } else if (const int scans = CountJpegScans(data, size);
               int64_t { scans } * width * height > kLKMaxJpegScanPixels) {
        refusal = { LKImageRefusal::TooManyScans, std::to_string(scans) + " scans of " + std::to_string(width) + " x " +
                                                      std::to_string(height) + " pixels" };
    } else {
        LKDecodedImage decoded;
        decoded.width = width;
        decoded.height = height;
        decoded.stride = width * 4;
        decoded.pixels.resize(static_cast<size_t>(decoded.stride) * height);
        // JPEG has no alpha, so BGRA with opaque alpha is premultiplied already. The library's own bound on
        // scans stays on behind the count, for a stream the count could not walk to its end.
        const int result = tjDecompress2(handle, source, length, decoded.pixels.data(), width, decoded.stride, height,
                                         TJPF_BGRA, TJFLAG_LIMITSCANS);
        const std::string text = result == 0 ? std::string() : tjGetErrorStr2(handle);
        if (result == 0 || (tjGetErrorCode(handle) == TJERR_WARNING && IsHarmlessJpegWarning(text))) {
            out = std::move(decoded);
            refusal.detail = text;
        } else {
            refusal = { LKImageRefusal::Damaged, text };
        }
    }
    tjDestroy(handle);
    return refusal.reason == LKImageRefusal::None;
}

}  // namespace

int CountJpegScans(const uint8_t* data, size_t size)
{
    constexpr uint8_t kMarker = 0xff;
    constexpr uint8_t kStartOfScan = 0xda;
    constexpr uint8_t kEndOfImage = 0xd9;
    const auto isRestart = [](uint8_t code) { return code >= 0xd0 && code <= 0xd7; };
    int scans = 0;
    size_t at = 2;  // past the start-of-image marker
    while (at < size && data[at] == kMarker) {
        while (at < size && data[at] == kMarker) {
            ++at;  // fill bytes before the code
        }
        if (at >= size) {
            break;
        }
        const uint8_t code = data[at++];
        if (code == kEndOfImage) {
            break;
        }
        if (code == 0x01 || isRestart(code) || code == 0xd8) {
            continue;  // markers without a segment
        }
        if (size - at < 2) {
            break;
        }
        const size_t length = (size_t { data[at] } << 8) | data[at + 1];
        if (length < 2 || size - at < length) {
            break;
        }
        at += length;
        if (code != kStartOfScan) {
            continue;
        }
        ++scans;
        // The scan's coded data runs to the next marker: a marker byte followed by neither a stuffed zero
        // nor a restart code.
        while (at + 1 < size && !(data[at] == kMarker && data[at + 1] != 0 && !isRestart(data[at + 1]))) {
            ++at;
        }
    }
    return scans;
}

bool DecodeImage(const uint8_t* data, size_t size, LKDecodedImage& out, LKImageRefusal* refusal, std::string* detail)
{
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Refusal why;
    bool decoded = false;
    if (!data) {
        why.reason = LKImageRefusal::NotAPicture;
    } else if (size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0) {
        decoded = DecodePng(data, size, out, why);
    } else if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        decoded = DecodeJpeg(data, size, out, why);
    } else {
        why.reason = LKImageRefusal::NotAPicture;
    }
    if (refusal) {
        *refusal = why.reason;
    }
    if (detail) {
        *detail = why.detail;
    }
    return decoded;
}

void PremultiplyAlpha(uint8_t* pixels, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i) {
        uint8_t* pixel = pixels + i * 4;
        const unsigned alpha = pixel[3];
        if (alpha == 255) {
            continue;
        }
        for (int channel = 0; channel < 3; ++channel) {
            pixel[channel] = static_cast<uint8_t>((pixel[channel] * alpha + 127) / 255);
        }
    }
}
