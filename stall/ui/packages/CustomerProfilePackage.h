#pragma once

#include "lumenkraft/package/LKPackage.h"
#include "utilities/Thread.h"

#include <functional>
#include <memory>
#include <string>

class CByteBuffer;

// A customer's profile pictures: no folder, only the images a UI mode adds from memory.
class CCustomerProfilePackage : public CLKPackage {
public:
    void Load() override {}
};

// The named profile package, loaded and pushed the first time it is asked for; null when it is not loaded.
CLKPackage* EnsureCustomerProfilePackage(const char* name);
// The picture's bytes decoded into the package under the image name; false when they are no picture.
bool AddCustomerProfileImage(CLKPackage& package, const char* imageName, const CByteBuffer* bytes);

// Decodes customers' pictures on a thread of its own, so that no picture, however large or hostile, holds up the
// screen during a visit; the UI thread stores each one when it is ready. One picture at a time: a newer picture,
// or a cancel, drops the one still on its way.
class CProfilePictureDecoder {
public:
    enum class Result {
        None,     // nothing finished since the last call
        Stored,   // a picture went into the package
        Refused,  // the picture was no picture (logged), or there was no package to take it
    };

    CProfilePictureDecoder();
    // Waits for a decode in progress (the decoder's work limit bounds it), at most 3000 ms; a thread still running
    // then is logged and left with the state it uses.
    ~CProfilePictureDecoder();
    CProfilePictureDecoder(const CProfilePictureDecoder&) = delete;
    CProfilePictureDecoder& operator=(const CProfilePictureDecoder&) = delete;

    void Start(const std::string& imageName, const CByteBuffer* bytes);
    void Cancel();
    // A picture is decoding, or decoded and not yet taken.
    bool IsPending() const;
    // A picture has finished decoding and waits for Finish.
    bool IsReady() const;
    // UI thread: a finished picture goes into the package under its name.
    Result Finish(CLKPackage* package);

    // Test hook: runs on the decoding thread before each decode; empty (nothing) by default.
    static void SetBeforeDecodeHook(std::function<void()> hook);

private:
    struct Shared;
    static int Run(const std::shared_ptr<Shared>& shared);

    // Shared with the thread, which may outlive this object.
    std::shared_ptr<Shared> m_shared;
    CThread m_thread;
};
