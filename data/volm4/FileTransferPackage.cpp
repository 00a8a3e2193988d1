/*
 * Holds a list of files to move, each with its names, size, MD5 and transfer status, and carries
 * it to and from JSON. Entries come from a message, from values the caller supplies, or from a
 * file on disk that AddFile measures and digests. Both reads fill a local record and hand it to
 * FinishRecordRead, so this object is not written while members are still being converted. Entries
 * are addressed by position, and positions shift when one is removed.
 */
#include "data/volm4/FileTransferPackage.h"

#include "data/volm4/RecordRead.h"
#include "utilities/DesignWaits.h"
#include "utilities/Md5.h"
#include "utilities/Path.h"
#include "utilities/Stream.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

// The parameters carry the members' names: in each initializer the name outside the parentheses is
// the member, the one inside the parameter. Texts are taken by value and moved, so a temporary is
// not copied again.
CPackageFileEntry::CPackageFileEntry(std::string localFilename, std::string remoteFilename, int32_t size,
                                     std::string md5, int32_t status)
    : localFilename(std::move(localFilename))
    , remoteFilename(std::move(remoteFilename))
    , size(size)
    , md5(std::move(md5))
    , status(status)
{
}

namespace {

// Can live outside the class because the entry's members are public; the package's own table below
// has to be a class member to reach private ones.
const RecordField<CPackageFileEntry> kEntryFields[] = {
    {"LocalFilename", &CPackageFileEntry::localFilename},
    {"RemoteFilename", &CPackageFileEntry::remoteFilename},
    {"Size", &CPackageFileEntry::size},
    {"MD5", &CPackageFileEntry::md5},
    {"Status", &CPackageFileEntry::status},
};

} // namespace

const RecordField<CFileTransferPackage> CFileTransferPackage::kFields[] = {
    {"DestinationFolder", &CFileTransferPackage::m_destinationFolder},
    {"PkgRequestSource", &CFileTransferPackage::m_pkgRequestSource},
    {"PkgPersistence", &CFileTransferPackage::m_pkgPersistence},
};

bool CPackageFileEntry::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CPackageFileEntry", fault);
}

bool CPackageFileEntry::FromJson(const Json::Value& json, std::string& fault)
{
    CPackageFileEntry read;
    CGuardedJsonReader reader(json);
    // Members are converted here, not just tested for their kind, so one that cannot be converted
    // is a fault and does not fall back to its default.
    ConvertRecordFields<CPackageFileEntry>(reader, read, kEntryFields);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CPackageFileEntry::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CPackageFileEntry>(*this, kEntryFields, json);
    return json;
}

bool CFileTransferPackage::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CFileTransferPackage", fault);
}

bool CFileTransferPackage::FromJson(const Json::Value& json, std::string& fault)
{
    CFileTransferPackage read;
    CGuardedJsonReader reader(json);
    ConvertRecordFields<CFileTransferPackage>(reader, read, kFields);
    const Json::Value* entries = reader.Find("Entries");
    // An absent or null "Entries" means an empty package. Any other kind that is not an array,
    // such as {}, is a fault.
    if (entries != nullptr && !entries->isNull() && !entries->isArray())
        reader.AddFault(std::string("member \"Entries\": ") + JsonKindName(*entries) + " where an array expected");
    if (entries != nullptr && entries->isArray()) {
        // Ok() is asked before each element, so reading stops at the first fault, and no entry is
        // read if a table member has already failed.
        for (Json::ArrayIndex i = 0; i < entries->size() && reader.Ok(); ++i) {
            CPackageFileEntry entry;
            std::string entryFault;
            // The two-argument form keeps the entry from logging on its own; its fault is passed
            // up under its position, "Entries[2]" for the third element.
            if (entry.FromJson((*entries)[i], entryFault))
                read.m_entries.push_back(std::move(entry));
            else
                reader.AddNestedFault("Entries[" + std::to_string(i) + "]", entryFault);
        }
    }
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CFileTransferPackage::ToJson() const
{
    Json::Value json(Json::objectValue);
    WriteRecordFields<CFileTransferPackage>(*this, kFields, json);
    // The key is written even for an empty package, as []. The reference points into json, so the
    // loop appends in place.
    Json::Value& entries = json["Entries"] = Json::Value(Json::arrayValue);
    for (const CPackageFileEntry& entry : m_entries)
        entries.append(entry.ToJson());
    return json;
}

std::unique_ptr<CFileTransferPackage> CFileTransferPackage::Clone() const
{
    auto copy = std::make_unique<CFileTransferPackage>();
    copy->CopyFrom(*this);
    return copy;
}

void CFileTransferPackage::CopyFrom(const CFileTransferPackage& other)
{
    // Every member is held by value, so plain assignment copies the entries too, and a clone
    // shares nothing with its source.
    if (&other != this)
        *this = other;
}

void CFileTransferPackage::AddEntry(const std::string& localFilename, const std::string& remoteFilename,
                                    int32_t size, const std::string& md5, int32_t status)
{
    // Values are stored as given: the disk is not consulted, and a file already listed gets a
    // second entry.
    m_entries.emplace_back(localFilename, remoteFilename, size, md5, status);
}

// Appends exactly one entry whatever happens; its status tells the outcome. The entry starts as
// missing with size 0 and no digest, and the branches below change that only for what they find.
void CFileTransferPackage::AddFile(const CPath& path)
{
    const std::string& text = path.ToString();
    // The store names stall files in Windows form.
    CPackageFileEntry entry(path.GetLeaf().ToString(), path.ToWindowsString(), 0, "", kStatusMissing);

    // With an error code passed in, status() reports failure through its result instead of
    // throwing. A path that does not exist matches neither branch below and stays kStatusMissing.
    std::error_code error;
    const auto state = std::filesystem::status(text, error);
    CFileStream file;
    // The type is tested first so that folders and devices are not opened.
    if (std::filesystem::is_regular_file(state) && file.Open(text, CFileStream::kRead)) {
        CMD5 md5;
        // Reading in 64 KB pieces keeps memory use the same for a file of any size.
        std::vector<char> chunk(64 * 1024);
        int64_t total = 0;
        int got = 0;
        // Both 0 and a negative count end the loop, so the end of the file and a failed read are
        // told apart afterwards by HasError().
        while ((got = file.Read(chunk.data(), static_cast<int>(chunk.size()))) > 0) {
            md5.Update(chunk.data(), static_cast<unsigned>(got));
            total += got;
        }
        // A read that fails part-way must not pass a partial size and digest off as the file's.
        if (file.HasError()) {
            entry.status = kStatusUnreadable;
        } else {
            md5.Finalize();
            // The size field has 32 bits: a file of 3,221,225,472 bytes is entered as
            // 2,147,483,647, while its digest still covers every byte. An empty file gets size 0
            // with status 0 and a digest.
            entry.size = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
            entry.md5 = md5.HexDigest();
            entry.status = 0;
        }
        file.Close();
    } else if (std::filesystem::exists(state)) {
        // A folder, or a file we may not read.
        entry.status = kStatusUnreadable;
    }
    m_entries.push_back(std::move(entry));
}

const CPackageFileEntry* CFileTransferPackage::GetEntry(int index) const
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    // Points into the vector, so adding or removing entries can leave it dangling; do not keep it
    // across such calls.
    return &m_entries[static_cast<size_t>(index)];
}

void CFileTransferPackage::RemoveEntry(int index)
{
    if (index < 0 || index >= GetEntryCount())
        return;
    // Later entries move down by one: after removing 1 of 0, 1, 2, the former 2 is at 1. A loop
    // that removes as it goes should run from the end.
    m_entries.erase(m_entries.begin() + index);
}

void CFileTransferPackage::SetEntryStatus(int index, int32_t status)
{
    if (index < 0 || index >= GetEntryCount())
        return;
    m_entries[static_cast<size_t>(index)].status = status;
}

int64_t NoRoomRetrySeconds(int refusalsInARow)
{
    const int64_t first = DesignWaitSeconds(DesignWait::DownloadNoRoom);
    // The count is the shift: 0 gives the first wait, 1 twice that, 4 or more sixteen times. With
    // a first wait of 30 the results run 30, 60, 120, 240, 480. The lower bound matters too, since
    // shifting by a negative number is undefined.
    return first << std::clamp(refusalsInARow, 0, 4);
}
