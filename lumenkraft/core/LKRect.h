#pragma once

// Geometry of the UI framework. The y axis grows upwards: a frame's origin is its bottom-left corner.

// A point, also used for a size (x is the width, y the height).
struct LKPoint {
    LKPoint() = default;
    LKPoint(float px, float py)
        : x(px)
        , y(py)
    {}

    LKPoint operator+(const LKPoint& other) const { return LKPoint(x + other.x, y + other.y); }
    bool operator==(const LKPoint& other) const = default;

    float x = 0;
    float y = 0;
};

// A rectangle: origin (x, y) and size (width, height).
struct LKRect {
    LKRect() = default;
    LKRect(float left, float bottom, float w, float h)
        : x(left)
        , y(bottom)
        , width(w)
        , height(h)
    {}
    LKRect(const LKPoint& origin, const LKPoint& size)
        : x(origin.x)
        , y(origin.y)
        , width(size.x)
        , height(size.y)
    {}

    LKPoint GetOrigin() const { return LKPoint(x, y); }
    LKPoint GetSize() const { return LKPoint(width, height); }
    float GetRight() const { return x + width; }
    float GetBottom() const { return y + height; }

    // Left and lower edges are inside, right and upper edges outside.
    bool Contains(const LKPoint& point) const
    {
        const float dx = point.x - x;
        const float dy = point.y - y;
        return dx >= 0 && dx < width && dy >= 0 && dy < height;
    }

    // Touching edges count as overlapping.
    bool Intersects(const LKRect& other) const
    {
        const bool horizontal = !(other.x > GetRight() || x > other.GetRight());
        const bool vertical = !(other.y > GetBottom() || y > other.GetBottom());
        return horizontal && vertical;
    }

    bool operator==(const LKRect& other) const = default;

    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

inline float DegreesToRadians(float degrees) { return degrees * 0.017453292f; }
