/*
 * Keeps a package's item types, script types, images, atlas frames and video sizes in maps and
 * hands them out by name. Loading and registration fill the maps under Lock(), while item
 * factories, file reading and decoding run outside it. Images are reference counted: the map holds
 * one reference to a preloaded image, each slice holds another, and ReleaseImage frees the image
 * with the last. The image map lives in tables that the images co-own, so a slice can outlive the
 * package. The root folder has to be set before anything is looked up by path.
 */
#include "lumenkraft/package/LKPackage.h"

#include "lumenkraft/controllers/LKTextInputItem.h"
#include "lumenkraft/controllers/LKVerticalScrollBarItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/package/LKAtlasFile.h"
#include "lumenkraft/package/LKContentPath.h"
#include "lumenkraft/package/LKCursorFile.h"
#include "lumenkraft/primitiveitems/LKComboBoxItem.h"
#include "lumenkraft/primitiveitems/LKImageItems.h"
#include "lumenkraft/primitiveitems/LKLayerItems.h"
#include "lumenkraft/primitiveitems/LKRectangleItem.h"
#include "lumenkraft/primitiveitems/LKTextItem.h"
#include "utilities/FileSystem.h"
#include "utilities/Path.h"
#include "utilities/Stream.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

// Package content comes from downloads: what cannot be read is logged and skipped.
const char* const kCategory = "Pkg Mgr";

std::string WithSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    CFileStream file;
    if (path.empty() || !file.Open(path, CFileStream::kRead)) {
        return false;
    }
    const int length = file.GetLength();
    if (length < 0) {
        return false;
    }
    out.resize(static_cast<size_t>(length));
    // An empty file counts as read and gives an empty string; a short read fails, though out has
    // already been resized by then.
    return length == 0 || file.Read(out.data(), length) == length;
}

struct SystemCursorName {
    const char* name;
    LKSystemCursor cursor;
};

// GetCursorResource compares these names exactly, so "hand" is found and "Hand" is not.
const SystemCursorName kSystemCursors[] = {
    {"appstarting", LKSystemCursor::AppStarting},
    {"arrow", LKSystemCursor::Arrow},
    {"cross", LKSystemCursor::Cross},
    {"hand", LKSystemCursor::Hand},
    {"help", LKSystemCursor::Help},
    {"ibeam", LKSystemCursor::IBeam},
    {"no", LKSystemCursor::No},
    {"size", LKSystemCursor::Size},
    {"sizeall", LKSystemCursor::SizeAll},
    {"sizenesw", LKSystemCursor::SizeNESW},
    {"sizens", LKSystemCursor::SizeNS},
    {"sizenwse", LKSystemCursor::SizeNWSE},
    {"sizewe", LKSystemCursor::SizeWE},
    {"uparrow", LKSystemCursor::UpArrow},
    {"wait", LKSystemCursor::Wait},
};

}  // namespace

CLKPackage::CLKPackage()
    : m_tables(std::make_shared<LKPackageTables>())
{}

CLKPackage::~CLKPackage()
{
    // Images in the map own the tables and the tables list the images; without dropping the map's
    // references here, that circle would keep both in memory after the package is gone.
    ReleaseAllImages();
}

void CLKPackage::SetRootFolder(const CTString& path)
{
    std::string root = WithSlashes(path);
    // Paths are built as root + "/" + name, so trailing slashes go: "packs\base\" is stored as
    // "packs/base".
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    m_rootFolder = root;
}

void CLKPackage::RegisterItemType(const CTString& typeName, const LKItemFactory& factory)
{
    CMutexLock lock(Lock());
    // An existing entry is reused, so a controller factory registered earlier under this name
    // stays in force when the item factory is set or replaced.
    LKItemType& type = m_itemTypes[typeName];
    type.itemFactory = factory;
    type.name = typeName;
}

void CLKPackage::RegisterControllerType(const CTString& typeName, const LKControllerFactory& factory)
{
    CMutexLock lock(Lock());
    // May create an entry that has no item factory yet; until one is registered, CreateItem
    // returns null for the name although HasItemType reports it.
    m_itemTypes[typeName].controllerFactory = factory;
}

namespace {

template <typename Item>
CLKBaseItem* MakePrimitiveItem()
{
    return new Item;
}

}  // namespace

void CLKPackage::RegisterPrimitiveItemTypes()
{
    // In the framework's order.
    static const struct {
        const char* typeName;
        CLKBaseItem* (*make)();
    } kTypes[] = {
        { "Item", &MakePrimitiveItem<Core::CLKItem> },
        { "BorderImage", &MakePrimitiveItem<Core::CLKBorderImageItem> },
        { "ClipLayer", &MakePrimitiveItem<Core::CLKClipLayer> },
        { "Clip", &MakePrimitiveItem<Core::CLKClipItem> },
        { "Layer", &MakePrimitiveItem<Core::CLKLayerItem> },
        { "MouseArea", &MakePrimitiveItem<Core::CLKMouseAreaItem> },
        { "MouseTracker", &MakePrimitiveItem<Core::CLKItem> },
        { "Rectangle", &MakePrimitiveItem<Core::CLKRectangleItem> },
        { "Script", &MakePrimitiveItem<Core::CLKItem> },
        { "Scrollable", &MakePrimitiveItem<Core::CLKItem> },
        { "Image", &MakePrimitiveItem<Core::CLKStretchImageItem> },
        { "UnstretchedImage", &MakePrimitiveItem<Core::CLKImageItem> },
        { "TextInput", &MakePrimitiveItem<Core::CLKTextInputItem> },
        { "Text", &MakePrimitiveItem<Core::CLKTextItem> },
        { "VerticalScrollBar", &MakePrimitiveItem<Core::CLKVerticalScrollBarItem> },
        { "ComboBox", &MakePrimitiveItem<Core::CLKComboBoxItem> },
    };
    // A later RegisterItemType under one of these names replaces the factory set here.
    for (const auto& type : kTypes) {
        RegisterItemType(type.typeName, LKItemFactory::FromFunction(type.make));
    }
}

CLKBaseItem* CLKPackage::CreateItem(const CTString& typeName)
{
    // The factories only: the type's name need not be copied for every item made.
    LKItemFactory itemFactory;
    LKControllerFactory controllerFactory;
    {
        CMutexLock lock(Lock());
        const auto found = m_itemTypes.find(typeName);
        if (found == m_itemTypes.end()) {
            return nullptr;
        }
        itemFactory = found->second.itemFactory;
        controllerFactory = found->second.controllerFactory;
    }
    // Factories run without the lock: a script type's factory makes its children through the manager.
    if (itemFactory.IsEmpty()) {
        return nullptr;
    }
    CLKBaseItem* item = itemFactory();
    if (!item) {
        return nullptr;
    }
    if (!controllerFactory.IsEmpty()) {
        // The controller is made before it is known whether the item can carry one; if it can't,
        // nobody would own the controller, so it is deleted at once.
        Core::CLKItemController* controller = controllerFactory();
        // Only items of the framework's item class carry controllers.
        if (auto* withController = dynamic_cast<Core::CLKItem*>(item)) {
            withController->SetController(controller);
        } else {
            delete controller;
        }
    }
    return item;
}

bool CLKPackage::HasItemType(const CTString& typeName)
{
    CMutexLock lock(Lock());
    return m_itemTypes.count(typeName) != 0;
}

void CLKPackage::AddScriptType(const CTString& typeName, std::shared_ptr<LKScriptType> type)
{
    CMutexLock lock(Lock());
    m_scriptTypes[typeName] = std::move(type);
}

std::shared_ptr<LKScriptType> CLKPackage::GetScriptType(const CTString& typeName)
{
    CMutexLock lock(Lock());
    const auto found = m_scriptTypes.find(typeName);
    // The caller gets a share in the type, so it stays valid even if Unload empties the map
    // meanwhile.
    return found == m_scriptTypes.end() ? nullptr : found->second;
}

// Looks for an atlas frame first, then for a loaded image under its full path, then under the name
// as given, and last, if asked, reads the file. With root "base" and name "/Images/a.png", the
// full path is "base/Images/a.png" and the frame looked for is "a.png". An empty slice means
// nothing was found.
LKImageSlice CLKPackage::GetImage(const CTString& name, bool loadIfMissing)
{
    std::string trimmed = name;
    // For a name that is empty or nothing but slashes the search gives npos, and erase then clears
    // the whole string.
    trimmed.erase(0, trimmed.find_first_not_of('/'));
    const std::string path = WithSlashes(m_rootFolder + "/" + trimmed);
    const std::string leaf = WithSlashes(CPath(name).GetLeaf().ToString());
    {
        CMutexLock lock(Lock());
        const auto frame = m_atlasFrames.find(leaf);
        if (frame != m_atlasFrames.end()) {
            const auto texture = m_tables->images.find(frame->second.texture);
            // LoadAtlas records frames even when their texture was skipped; such a frame yields an
            // empty slice, and no image file of the same name is tried.
            if (texture == m_tables->images.end()) {
                return {};
            }
            // Taken for the slice while the lock is still held, so that no other thread can
            // release the last reference before the slice exists. The slice gives it back through
            // ReleaseImageCallback.
            ++texture->second->referenceCount;
            const LKAtlasFrame& f = frame->second;
            return MakeSlice(texture->second, static_cast<float>(f.x), static_cast<float>(f.y),
                             static_cast<float>(f.width), static_cast<float>(f.height));
        }
        // LoadImageFile and on-demand loads store under a path, AddImageFromData and
        // AddDecodedImage under whatever name they were given, hence the two keys.
        for (const std::string& key : {path, static_cast<const std::string&>(name)}) {
            const auto image = m_tables->images.find(key);
            if (image != m_tables->images.end()) {
                ++image->second->referenceCount;
                return MakeSlice(image->second, 0, 0, static_cast<float>(image->second->bitmap.width),
                                 static_cast<float>(image->second->bitmap.height));
            }
        }
    }
    if (!loadIfMissing) {
        return {};
    }
    // The name comes from content: it may not lead out of the package folder.
    LKDecodedImage bitmap;
    // Decoding runs without the lock so other threads aren't held up, which is why the map is
    // looked at again afterwards. A path outside the package resolves to an empty string, which
    // ReadWholeFile turns down.
    if (!DecodeFile(ResolveContentPath(path), bitmap)) {
        return {};
    }
    CMutexLock lock(Lock());
    LKPackageImage*& stored = m_tables->images[path];
    if (stored) {
        // Loaded by another thread meanwhile: that one is shared.
        ++stored->referenceCount;
    } else {
        // The load's own reference passes to the view, so the image lives only as long as views of it.
        stored = NewImage(std::move(bitmap));
        // Tells DropFromMap to leave the count alone when the map is emptied; dropping a reference
        // there would take away the one that belongs to the slice.
        stored->mapHoldsReference = false;
    }
    return MakeSlice(stored, 0, 0, static_cast<float>(stored->bitmap.width),
                     static_cast<float>(stored->bitmap.height));
}

LKImageSlice CLKPackage::MakeSlice(LKPackageImage* image, float x, float y, float width, float height)
{
    LKImageSlice slice;
    slice.image = std::make_unique<LKImageRef>();
    // The reference describes the whole bitmap, and the rectangle set below picks the part to
    // show. The caller must have raised referenceCount already, since the callback passed here
    // lowers it by one.
    slice.image->Assign(image->bitmap.width, image->bitmap.height, image->pixelFormat, image->bitmap.stride,
                        image->bitmap.pixels.data(), 1, image, &CLKPackage::ReleaseImageCallback);
    slice.x = x;
    slice.y = y;
    slice.width = width;
    slice.height = height;
    return slice;
}

void CLKPackage::ReleaseImageCallback(void* image)
{
    ReleaseImage(static_cast<LKPackageImage*>(image));
}

void CLKPackage::ReleaseImage(LKPackageImage* image)
{
    if (!image) {
        return;
    }
    // Held here: the image may be the last owner of its package's tables.
    const std::shared_ptr<LKPackageTables> tables = image->tables;
    // Declared after the copy of tables so that it is destroyed first: the mutex is unlocked
    // before the tables that contain it can be freed. DropFromMap's callers arrive with Lock()
    // already held, so locking here has to work on a thread in that state.
    CMutexLock lock(tables->lock);
    if (--image->referenceCount > 0) {
        return;
    }
    // The image doesn't know its key, so the map is searched by pointer. That also leaves alone a
    // newer image that has taken over the name.
    for (auto entry = tables->images.begin(); entry != tables->images.end(); ++entry) {
        if (entry->second == image) {
            tables->images.erase(entry);
            break;
        }
    }
    // Also when it had left the map (an unload, a replaced name): nothing else can reach it any more.
    delete image;
}

LKPackageImage* CLKPackage::NewImage(LKDecodedImage&& bitmap)
{
    auto* image = new LKPackageImage;
    // A plain back pointer that keeps nothing alive; ReleaseImage works through tables instead,
    // because the package may be gone by then.
    image->package = this;
    image->tables = m_tables;
    image->bitmap = std::move(bitmap);
    return image;
}

bool CLKPackage::DecodeFile(const std::string& path, LKDecodedImage& out)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        return false;
    }
    return DecodeImageData(path, bytes, out);
}

bool CLKPackage::DecodeImageData(const CTString& name, const std::string& bytes, LKDecodedImage& out)
{
    LKImageRefusal refusal = LKImageRefusal::None;
    std::string detail;
    if (DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out, &refusal, &detail)) {
        return true;
    }
    switch (refusal) {
    case LKImageRefusal::TooManyScans:
        LOG_WARNING(kCategory, "Skipped image (%s): %s, more work than a picture may take", name.c_str(),
                    detail.c_str());
        break;
    case LKImageRefusal::Damaged:
        LOG_WARNING(kCategory, "Skipped image (%s): damaged picture (%s)", name.c_str(), detail.c_str());
        break;
    // Covers both bytes that are no picture and pictures with too long a side, which is why the
    // message names the size limit.
    default:
        LOG_WARNING(kCategory, "Skipped image (%s): no PNG or JPEG picture of at most %d x %d pixels", name.c_str(),
                    kLKMaxImageSide, kLKMaxImageSide);
        break;
    }
    return false;
}

void CLKPackage::LoadImageFile(const CTString& path)
{
    LKDecodedImage bitmap;
    // Decoded before the map is touched, so a file that can't be read leaves the image already
    // under this name in place. The map key is the path as passed in, not the resolved one, so
    // that lookups with the same spelling find it.
    if (!DecodeFile(ResolveFileNameNoCase(path), bitmap)) {
        return;
    }
    CMutexLock lock(Lock());
    // An image that stood under the name gives up the map's reference: its views keep it alive.
    const auto old = m_tables->images.find(path);
    if (old != m_tables->images.end()) {
        LKPackageImage* replaced = old->second;
        // Erased before the reference is dropped: ReleaseImage may free the image and would then
        // erase this same entry, leaving the iterator invalid.
        m_tables->images.erase(old);
        DropFromMap(replaced);
    }
    m_tables->images[path] = NewImage(std::move(bitmap));
}

bool CLKPackage::AddImageFromData(const CTString& name, const std::string& bytes)
{
    LKDecodedImage bitmap;
    if (!DecodeImageData(name, bytes, bitmap)) {
        return false;
    }
    AddDecodedImage(name, std::move(bitmap));
    return true;
}

void CLKPackage::AddDecodedImage(const CTString& name, LKDecodedImage&& bitmap)
{
    CMutexLock lock(Lock());
    // Slices handed out earlier keep showing the replaced picture; later GetImage calls get the
    // new one.
    const auto old = m_tables->images.find(name);
    if (old != m_tables->images.end()) {
        LKPackageImage* replaced = old->second;
        m_tables->images.erase(old);
        DropFromMap(replaced);
    }
    m_tables->images[name] = NewImage(std::move(bitmap));
}

// Works in three steps: drop the frames this file gave before, read the file and its textures
// without holding the lock throughout, then enter the new frames under the lock. If the file can't
// be read or parsed, its old frames are gone all the same.
void CLKPackage::LoadAtlas(const CTString& folder, const CTString& file)
{
    {
        // Reading an atlas again replaces the frames it gave; the other atlases of the package keep theirs.
        CMutexLock lock(Lock());
        for (auto entry = m_atlasFrameFiles.begin(); entry != m_atlasFrameFiles.end();) {
            if (entry->second == file) {
                // The frame is erased first because its name is the key of the entry erased on the
                // next line.
                m_atlasFrames.erase(entry->first);
                entry = m_atlasFrameFiles.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    std::string text;
    LKAtlasFile atlas;
    if (!ReadWholeFile(file, text)) {
        return;
    }
    if (!ReadAtlasText(text, atlas)) {
        LOG_WARNING(kCategory, "Skipped texture atlas (%s): not a JSON object with \"Images\" and \"Textures\" arrays",
                    file.c_str());
        return;
    }
    if (atlas.skippedFrames) {
        LOG_WARNING(kCategory, "Texture atlas (%s): %zu malformed frames skipped", file.c_str(), atlas.skippedFrames);
    }
    for (const std::optional<std::string>& texture : atlas.textures) {
        if (!texture) {
            continue;
        }
        const std::string name = folder + "/" + *texture;
        // A texture already loaded is not read again, so reloading an atlas renews its frames but
        // not its pictures.
        if (HasImage(name)) {
            continue;
        }
        // The folder check has to happen here, because LoadImageFile resolves the name without
        // one.
        const std::string path = ResolveContentPath(name);
        if (path.empty()) {
            LOG_ERROR(kCategory, "Texture atlas (%s): skipped texture (%s): not inside the package folder",
                      file.c_str(), texture->c_str());
            continue;
        }
        // A texture that does not decode is named by the reading.
        if (!PathExists(path)) {
            LOG_WARNING(kCategory, "Texture atlas (%s): skipped texture (%s): no such file", file.c_str(),
                        texture->c_str());
            continue;
        }
        LoadImageFile(name);
    }
    CMutexLock lock(Lock());
    for (const LKAtlasFile::Frame& frame : atlas.frames) {
        // Relies on ReadAtlasText giving frames whose texture index is in range and whose texture
        // entry is present; neither is checked here.
        m_atlasFrames[frame.name] =
            LKAtlasFrame{frame.x, frame.y, frame.width, frame.height, folder + "/" + *atlas.textures[frame.texture]};
        // When two atlases give the same frame name, the one loaded last owns it, and reading the
        // other again doesn't remove it.
        m_atlasFrameFiles[frame.name] = file;
    }
}

void CLKPackage::LoadImagesFromFolder(const CTString& folder)
{
    // A link back to a folder being walked would loop: each folder is walked once.
    std::set<FolderId> walked;
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        FolderId id;
        if (!GetFolderId(current, id) || !walked.insert(id).second) {
            continue;
        }
        for (const std::string& name : ListFileNames(current)) {
            const std::string path = current + "/" + name;
            // The length test keeps size() - 4 from wrapping around on short names. The ending is
            // compared exactly, so "a.PNG" is not preloaded, nor are JPEG files; GetImage can
            // still load those on demand.
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
                // An atlas listed earlier may have loaded this file as its texture already.
                if (!HasImage(path)) {
                    LoadImageFile(path);
                }
            } else if (name == "atlas.json") {
                LoadAtlas(current, path);
            }
        }
        // A folder's own entries come before its sub-folders, the sub-folders in listing order.
        const std::vector<std::string> subFolders = ListFolderNames(current);
        // Pushed in reverse because the last one pushed is walked first: for sub-folders a and b,
        // b goes in before a, so a and everything below it is walked before b.
        for (auto sub = subFolders.rbegin(); sub != subFolders.rend(); ++sub) {
            if (!sub->empty() && (*sub)[0] != '.') {
                pending.push_back(current + "/" + *sub);
            }
        }
    }
}

bool CLKPackage::HasImage(const CTString& name)
{
    CMutexLock lock(Lock());
    return m_tables->images.count(name) != 0;
}

bool CLKPackage::HasAtlasFrame(const CTString& name)
{
    CMutexLock lock(Lock());
    return m_atlasFrames.count(name) != 0;
}

LKAtlasFrame CLKPackage::GetAtlasFrame(const CTString& name)
{
    CMutexLock lock(Lock());
    const auto found = m_atlasFrames.find(name);
    // An unknown name gives a default frame; HasAtlasFrame tells the two cases apart.
    return found == m_atlasFrames.end() ? LKAtlasFrame{} : found->second;
}

std::string CLKPackage::ResolveContentPath(const std::string& path) const
{
    if (!IsPathInsideFolder(path, m_rootFolder)) {
        return {};
    }
    return ResolveFileNameNoCase(path);
}

std::unique_ptr<CFileStream> CLKPackage::OpenFile(const CTString& relativePath)
{
    const std::string path = ResolveContentPath(WithSlashes(m_rootFolder + "/" + relativePath));
    auto file = std::make_unique<CFileStream>();
    if (path.empty() || !file->Open(path, CFileStream::kRead)) {
        return nullptr;
    }
    return file;
}

// Tries a cursor file in the package first and a system cursor second. With root "base",
// "/Cursors/x.cur" gives "base/Cursors/x.cur", while a bare "hand" gives "basehand", which is no
// path below the folder, and so ends up in the system table.
std::unique_ptr<CLKCursor> CLKPackage::GetCursorResource(const CTString& name)
{
    // No separator is put between them: a name that reaches into the package begins with one.
    const std::string path = ResolveContentPath(WithSlashes(m_rootFolder + name));
    const LKCursor* handle = nullptr;
    std::string bytes;
    if (ReadWholeFile(path, bytes)) {
        LKCursorImage picture;
        if (!ReadCursorFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture)) {
            LOG_WARNING(kCategory, "Skipped cursor (%s): no readable cursor file", path.c_str());
            // A file that is there but holds no readable cursor ends the search; the system
            // cursors are not tried for it.
            return nullptr;
        }
        handle = InternCursorFile(bytes, std::move(picture));
    } else {
        const size_t slash = name.rfind('/');
        // A path whose file is missing can still name a system cursor by its last part:
        // "/Cursors/wait" gives the wait cursor.
        const std::string leaf = slash == std::string::npos ? std::string(name) : name.substr(slash + 1);
        const auto system = std::find_if(std::begin(kSystemCursors), std::end(kSystemCursors),
                                         [&](const SystemCursorName& entry) { return leaf == entry.name; });
        if (system == std::end(kSystemCursors)) {
            return nullptr;
        }
        handle = GetSystemCursor(system->cursor);
    }
    auto resource = std::make_unique<CLKCursor>();
    resource->typeName = "HCURSOR";
    // The handle is shared with other resources and lives as long as the process, so whoever holds
    // the resource must neither change nor free it, although the cast drops the const.
    resource->handle = const_cast<LKCursor*>(handle);
    return resource;
}

void CLKPackage::AddVideoInfo(const CTString& name, float width, float height, int64_t duration)
{
    CMutexLock lock(Lock());
    m_videoInfo[name] = LKVideoInfo{width, height, duration};
}

LKPoint CLKPackage::GetVideoSize(const CTString& name)
{
    CMutexLock lock(Lock());
    const auto found = m_videoInfo.find(name);
    // A size of -1 by -1 marks an unknown video, whereas GetVideoDuration answers 0 for one.
    return found == m_videoInfo.end() ? LKPoint(-1, -1) : LKPoint(found->second.width, found->second.height);
}

int64_t CLKPackage::GetVideoDuration(const CTString& name)
{
    CMutexLock lock(Lock());
    const auto found = m_videoInfo.find(name);
    return found == m_videoInfo.end() ? 0 : found->second.duration;
}

void CLKPackage::Unload()
{
    std::map<std::string, std::shared_ptr<LKScriptType>> scriptTypes;
    {
        CMutexLock lock(Lock());
        m_itemTypes.clear();
        // Swapped out so that the types are destroyed after the lock is released, not inside it.
        scriptTypes.swap(m_scriptTypes);
    }
    // Script types hold item templates whose images are released through the lock.
    scriptTypes.clear();
    // Comes after the script types have let go of their slices, so images that only those used are
    // freed now; images still shown elsewhere last until their final slice goes.
    ReleaseAllImages();
    CMutexLock lock(Lock());
    m_atlasFrames.clear();
    m_atlasFrameFiles.clear();
    m_videoInfo.clear();
}

void CLKPackage::ReleaseAllImages()
{
    CMutexLock lock(Lock());
    std::map<std::string, LKPackageImage*> images;
    // ReleaseImage searches and erases in the tables' map; moving the entries to a local map first
    // keeps that from disturbing the loop below.
    images.swap(m_tables->images);
    for (auto& entry : images) {
        DropFromMap(entry.second);
    }
}

void CLKPackage::DropFromMap(LKPackageImage* image)
{
    // An image in use outlives this: its last view frees it.
    if (image && image->mapHoldsReference) {
        // Cleared before the release, which may delete the image, and so that the map's reference
        // can't be given back twice.
        image->mapHoldsReference = false;
        ReleaseImage(image);
    }
}
