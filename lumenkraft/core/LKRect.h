#pragma once

// A rectangle of the UI framework: position and size in window pixels.
struct LKRect {
    LKRect() = default;
    LKRect(float left, float top, float w, float h)
        : x(left)
        , y(top)
        , width(w)
        , height(h)
    {}

    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};
