#include "lumenkraft/package/LKImageDecoder.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>

namespace {

bool IsAcceptedSize(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kLKMaxImageSide && height <= kLKMaxImageSide;
}

bool DecodePng(const uint8_t* data, size_t size, LKDecodedImage& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        return false;
    }
    if (!IsAcceptedSize(image.width, image.height)) {
        png_image_free(&image);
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
        return false;
    }
    PremultiplyAlpha(decoded.pixels.data(), static_cast<size_t>(decoded.width) * decoded.height);
    out = std::move(decoded);
    return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, LKDecodedImage& out)
{
    tjhandle handle = tjInitDecompress();
    if (!handle) {
        return false;
    }
    bool ok = false;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    auto* source = const_cast<unsigned char*>(data);
    const auto length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(handle, source, length, &width, &height, &subsampling, &colorspace) == 0 &&
        IsAcceptedSize(width, height)) {
        LKDecodedImage decoded;
        decoded.width = width;
        decoded.height = height;
        decoded.stride = width * 4;
        decoded.pixels.resize(static_cast<size_t>(decoded.stride) * height);
        // A warning (a truncated or slightly damaged stream) still gives a whole picture, as other viewers
        // show it; only errors refuse it. JPEG has no alpha, so BGRA with opaque alpha is premultiplied already.
        const int result = tjDecompress2(handle, source, length, decoded.pixels.data(), width, decoded.stride,
                                         height, TJPF_BGRA, 0);
        if (result == 0 || tjGetErrorCode(handle) == TJERR_WARNING) {
            out = std::move(decoded);
            ok = true;
        }
    }
    tjDestroy(handle);
    return ok;
}

}  // namespace

bool DecodeImage(const uint8_t* data, size_t size, LKDecodedImage& out)
{
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!data) {
        return false;
    }
    if (size >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0) {
        return DecodePng(data, size, out);
    }
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        return DecodeJpeg(data, size, out);
    }
    return false;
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
