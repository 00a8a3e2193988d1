#pragma once

class LKImageRef;

// A texture shared by every user of one decoded image; the compositor makes and counts them.
class ILKTexture {
public:
    virtual ~ILKTexture() = default;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void Update(const LKImageRef& image) = 0;
};
