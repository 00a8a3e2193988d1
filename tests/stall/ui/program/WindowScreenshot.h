#pragma once

// The real stall's window compared with the project's reference screenshots in tests/stall/ui/program/references
// (remade with LK_REMAKE_REFERENCES=1).

#include "lumenkraft/support/ReferenceImage.h"
#include "support/BuildPaths.h"
#include "support/X11Screenshot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace stall_window_test {

// Only a band of the window when the width is above 0.
inline ::testing::AssertionResult WindowMatchesReference(const std::string& reference, int left = 0, int top = 0,
                                                         int width = 0, int height = 0)
{
    const std::optional<testing_support::X11Image> image = testing_support::CaptureX11Window();
    if (!image) {
        return ::testing::AssertionFailure() << "no window to capture";
    }
    cairo_surface_t* surface =
        width > 0 ? testing_support::ToSurface(*image, left, top, width, height) : testing_support::ToSurface(*image);
    ::testing::AssertionResult result = testing_support::MatchesReference(
        surface, testing_support::SourceFolder() + "/tests/stall/ui/program/references", reference);
    cairo_surface_destroy(surface);
    return result;
}

}  // namespace stall_window_test
