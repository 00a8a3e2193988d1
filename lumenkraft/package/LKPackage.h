#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/package/LKCursorFile.h"
#include "lumenkraft/package/LKImageDecoder.h"
#include "lumenkraft/core/LKResourceProvider.h"
#include "lumenkraft/render/LKImageSlice.h"
#include "utilities/Mutex.h"
#include "utilities/TString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CFileStream;
class CStream;
class CLKBaseItem;
class CLKPackage;
struct LKScriptType;
namespace Core {
class CLKItemController;
}

// A factory delegate: a receiver and a function called with it. Empty when both are null.
template <typename Product>
struct LKFactory {
    using Function = Product* (*)(void* receiver);

    void* receiver = nullptr;
    Function function = nullptr;

    bool IsEmpty() const { return !receiver && !function; }
    Product* operator()() const { return function ? function(receiver) : nullptr; }

    // A plain function wrapped by the common adapter, the function itself being the receiver.
    static LKFactory FromFunction(Product* (*plain)())
    {
        return {reinterpret_cast<void*>(plain),
                [](void* receiver) { return reinterpret_cast<Product* (*)()>(receiver)(); }};
    }
};

using LKItemFactory = LKFactory<CLKBaseItem>;
using LKControllerFactory = LKFactory<Core::CLKItemController>;

struct LKItemType {
    CTString name;
    LKItemFactory itemFactory;
    LKControllerFactory controllerFactory;
};

// Pixels of atlas textures, origin at the texture's top-left corner, y downwards.
struct LKAtlasFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CTString texture;
};

struct LKVideoInfo {
    float width = 0;
    float height = 0;
    int64_t duration = 0;
};

struct LKPackageTables;

// One decoded image of a package, counted: one for the package's map, one per LKImageRef lent out.
struct LKPackageImage {
    CLKPackage* package = nullptr;
    // Images may outlive their package (a view still held at shutdown): they reach its map through this.
    std::shared_ptr<LKPackageTables> tables;
    int referenceCount = 1;
    // False for an image loaded on demand: the map holds no reference of its own, only its views do.
    bool mapHoldsReference = true;
    // Always 1: B, G, R, A with premultiplied alpha.
    int pixelFormat = 1;
    LKDecodedImage bitmap;
};

// The package's maps and the lock over them. The loader thread fills packages while the UI thread looks
// images up and views are released on either, so every table is read and changed under the lock.
struct LKPackageTables {
    CMutex lock;
    std::map<std::string, LKPackageImage*> images;
};

// A named bundle of item types, script types, images, atlas frames, cursors, files and video facts.
class CLKPackage {
public:
    CLKPackage();
    virtual ~CLKPackage();
    CLKPackage(const CLKPackage&) = delete;
    CLKPackage& operator=(const CLKPackage&) = delete;

    virtual void Load() = 0;
    virtual void Unload();
    virtual LKImageSlice GetImage(const CTString& name) { return GetImage(name, false); }

    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }

    // Stored with "/" separators and without a trailing "/".
    void SetRootFolder(const CTString& path);
    const CTString& GetRootFolder() const { return m_rootFolder; }

    void RegisterItemType(const CTString& typeName, const LKItemFactory& factory);
    void RegisterControllerType(const CTString& typeName, const LKControllerFactory& factory);
    // The item types every package can make from the framework's own classes.
    void RegisterPrimitiveItemTypes();
    // Not yet initialised; null for an unknown type or one without an item factory.
    CLKBaseItem* CreateItem(const CTString& typeName);
    bool HasItemType(const CTString& typeName);

    // Script types defined by the package's scripts, built on first use.
    void AddScriptType(const CTString& typeName, std::shared_ptr<LKScriptType> type);
    std::shared_ptr<LKScriptType> GetScriptType(const CTString& typeName);
    // Every ".ss" file below folder, a folder's own files before its sub-folders; names starting "." skipped.
    void LoadScriptsRecursive(const CTString& folder);
    void LoadScriptsInFolder(const CTString& folder);
    void LoadScriptPath(const CTString& path);
    // Registers the item type a script defines; a script that does not parse registers nothing.
    void LoadScriptFile(const CTString& typeName, CStream& stream);

    LKImageSlice GetImage(const CTString& name, bool loadIfMissing);
    void LoadImageFile(const CTString& path);
    bool AddImageFromData(const CTString& name, const std::string& bytes);
    // The two halves of AddImageFromData, so that a picture from outside can be decoded on another thread: the
    // decode (any thread; a refused picture is logged under name) and the store (where the package is used).
    static bool DecodeImageData(const CTString& name, const std::string& bytes, LKDecodedImage& out);
    void AddDecodedImage(const CTString& name, LKDecodedImage&& bitmap);
    // Replaces the frames an earlier read of the same file gave; the frames of other atlases stay.
    void LoadAtlas(const CTString& folder, const CTString& file);
    void LoadImagesFromFolder(const CTString& folder);
    bool HasImage(const CTString& name);
    bool HasAtlasFrame(const CTString& name);
    LKAtlasFrame GetAtlasFrame(const CTString& name);
    // The release callback of every view made from a package image.
    static void ReleaseImage(LKPackageImage* image);

    std::unique_ptr<CFileStream> OpenFile(const CTString& relativePath);
    // A new record of type "HCURSOR" whose handle is a shared LKCursor, or null.
    std::unique_ptr<CLKCursor> GetCursorResource(const CTString& name);

    void AddVideoInfo(const CTString& name, float width, float height, int64_t duration);
    // (-1, -1) when absent.
    LKPoint GetVideoSize(const CTString& name);
    // 0 when absent.
    int64_t GetVideoDuration(const CTString& name);

protected:
    CMutex& Lock() { return m_tables->lock; }
    // Path of a file named by outside data, or empty when it would lead out of the package folder.
    virtual std::string ResolveContentPath(const std::string& path) const;

private:
    // Decodes the file at path (an empty path or a missing file decodes nothing).
    static bool DecodeFile(const std::string& path, LKDecodedImage& out);
    LKPackageImage* NewImage(LKDecodedImage&& bitmap);
    LKImageSlice MakeSlice(LKPackageImage* image, float x, float y, float width, float height);
    static void ReleaseImageCallback(void* image);
    // Takes the image out of the map: gives up the map's reference, never one a view holds. Under the lock.
    static void DropFromMap(LKPackageImage* image);
    void ReleaseAllImages();

    bool m_loaded = false;
    CTString m_rootFolder;
    std::shared_ptr<LKPackageTables> m_tables;
    std::map<std::string, LKItemType> m_itemTypes;
    std::map<std::string, std::shared_ptr<LKScriptType>> m_scriptTypes;
    std::map<std::string, LKAtlasFrame> m_atlasFrames;
    // The atlas file each frame came from.
    std::map<std::string, std::string> m_atlasFrameFiles;
    std::map<std::string, LKVideoInfo> m_videoInfo;
};
