#pragma once

#include "utilities/TString.h"

class CFileStream;
class LKImageRef;

// A cursor record: the caller owns the record; the handle is shared and never destroyed by the framework.
struct CLKCursor {
    CTString typeName;
    void* handle = nullptr;
};

// Where items obtain images, cursors and files by name; the global package manager implements it.
class CLKResourceProvider {
public:
    virtual ~CLKResourceProvider() = default;
    virtual void GetImage(LKImageRef& image, const CTString& name) = 0;
    // A new cursor record owned by the caller, or null.
    virtual CLKCursor* GetCursor(const CTString& name) = 0;
    // A new stream owned by the caller, or null.
    virtual CFileStream* OpenFile(const CTString& name) = 0;
};

// The process-wide provider items use (null until the package manager installs itself).
CLKResourceProvider* LKGetResourceProvider();
void LKSetResourceProvider(CLKResourceProvider* provider);
