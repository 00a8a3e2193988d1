#pragma once

#include "utilities/TString.h"

class CFileStream;
struct LKImageSlice;

// A cursor record: the caller owns the record; the handle is shared and never destroyed by the framework.
struct CLKCursor {
    CTString typeName;
    void* handle = nullptr;
};

// Where items obtain images, cursors and files by name; the global package manager implements it.
class CLKResourceProvider {
public:
    virtual ~CLKResourceProvider() = default;
    // The image record: a new view of the pixels (none when not found) and its source rectangle.
    virtual void GetImage(LKImageSlice& image, const CTString& name) = 0;
    // A new cursor record owned by the caller, or null.
    virtual CLKCursor* GetCursor(const CTString& name) = 0;
    // A new stream owned by the caller, or null.
    virtual CFileStream* OpenFile(const CTString& name) = 0;
};

// The process-wide provider items use (null until the package manager installs itself).
CLKResourceProvider* LKGetResourceProvider();
void LKSetResourceProvider(CLKResourceProvider* provider);
