/*
 * Tests the records of a file transfer: single entries, the package listing them, blocks carrying
 * bytes, and the message wrapping both. One table sends every record type through JSON and back,
 * and separate lists hold inputs that must be refused without touching the object. The remaining
 * tests build records in code: bytes set on a block, entries made from files on disk, and packages
 * that are edited and cloned. Files come from a temporary directory, apart from one special system
 * file used to provoke a read error.
 */
#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/RecordJsonText.h"
#include "data/volm4/VOLM4_FileTransferMessage.h"
#include "support/TempDir.h"
#include "utilities/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

// One row of the round-trip table. Holding the function as a pointer lets rows for different
// record types share one loop.
struct TextCase {
    const char* name;
    // A RoundTrip instance for the row's record type. It returns the text written back and reports
    // through the pointer whether the read succeeded.
    std::string (*roundTrip)(const std::string&, bool*);
    const char* input;
    const char* expected;  // null: the input itself
};

// Inside the raw string each doubled backslash is a JSON escape for a single one. The digest is
// the same one AddFile is expected to compute below for a file containing "abc".
constexpr const char* kEntry =
    R"({"LocalFilename":"menu.png","MD5":"900150983cd24fb0d6963f7d28e17f72","RemoteFilename":"C:\\Valko\\inbox\\menu.png","Size":3,"Status":0})";

TEST(FileTransferRecords, RoundTripByteForByte)
{
    // Kept in a named string because the table stores plain pointers from c_str(), which stay
    // valid only as long as the string lives.
    const std::string package = std::string(R"({"DestinationFolder":"/data/media","Entries":[)") + kEntry
        + R"(,{"LocalFilename":"b.mp4","MD5":"","RemoteFilename":"b.mp4","Size":0,"Status":7}],"PkgPersistence":1,"PkgRequestSource":"marketing"})";
    const std::string message =
        R"({"FileBlock":{"BlockId":2,"Bytes":"AP8=","LocalName":"a","OffsetBytes":8,"RemoteName":"b","SizeBytes":2},"FilePackage":)"
        + package + R"(,"For":"BLOCK","Status":3,"Type":"RESP"})";
    // SizeBytes decides how much of the data is kept: "YWJjZA==" holds four bytes, and with
    // SizeBytes 3 only the first three are written back. Without a Bytes member any non-negative
    // size is accepted, here 9, and none is written. An empty Bytes member is kept, so no data and
    // zero bytes of data stay distinct.
    const TextCase cases[] = {
        {"entry", RoundTrip<CPackageFileEntry>, kEntry, nullptr},
        {"package", RoundTrip<CFileTransferPackage>, package.c_str(), nullptr},
        {"new package", RoundTrip<CFileTransferPackage>, "{}",
         R"({"DestinationFolder":"","Entries":[],"PkgPersistence":0,"PkgRequestSource":""})"},
        {"null entry", RoundTrip<CFileTransferPackage>, R"({"Entries":[null]})",
         R"({"DestinationFolder":"","Entries":[{"LocalFilename":"","MD5":"","RemoteFilename":"","Size":0,"Status":0}],"PkgPersistence":0,"PkgRequestSource":""})"},
        {"converted kinds", RoundTrip<CPackageFileEntry>, R"({"LocalFilename":12,"Size":3.9,"Status":true})",
         R"({"LocalFilename":"12","MD5":"","RemoteFilename":"","Size":3,"Status":1})"},
        {"block with bytes", RoundTrip<CVOLM4_FileBlock>,
         R"({"BlockId":4,"Bytes":"YWJj","LocalName":"a.txt","OffsetBytes":65536,"RemoteName":"x\\a.txt","SizeBytes":3})", nullptr},
        {"block of zero bytes", RoundTrip<CVOLM4_FileBlock>,
         R"({"BlockId":0,"Bytes":"","LocalName":"a","OffsetBytes":0,"RemoteName":"b","SizeBytes":0})", nullptr},
        {"block without bytes or id", RoundTrip<CVOLM4_FileBlock>, R"({"LocalName":"a","RemoteName":"b","SizeBytes":9})",
         R"({"BlockId":0,"LocalName":"a","OffsetBytes":0,"RemoteName":"b","SizeBytes":9})"},
        {"block takes SizeBytes of longer data", RoundTrip<CVOLM4_FileBlock>,
         R"({"Bytes":"YWJjZA==","LocalName":"a","RemoteName":"b","SizeBytes":3})",
         R"({"BlockId":0,"Bytes":"YWJj","LocalName":"a","OffsetBytes":0,"RemoteName":"b","SizeBytes":3})"},
        {"block with unpadded bytes", RoundTrip<CVOLM4_FileBlock>, R"({"Bytes":"AP8","LocalName":"a","RemoteName":"b","SizeBytes":2})",
         R"({"BlockId":0,"Bytes":"AP8=","LocalName":"a","OffsetBytes":0,"RemoteName":"b","SizeBytes":2})"},
        {"message", RoundTrip<CVOLM4_FileTransferMessage>, message.c_str(), nullptr},
        {"message without records", RoundTrip<CVOLM4_FileTransferMessage>, R"({"Type":"RQST"})",
         R"({"For":"","Status":0,"Type":"RQST"})"},
    };
    for (const TextCase& c : cases) {
        bool read = false;
        // A null expectation means the input must come back unchanged.
        const std::string expected = std::string(c.expected != nullptr ? c.expected : c.input) + "\n";
        EXPECT_EQ(c.roundTrip(c.input, &read), expected) << c.name;
        EXPECT_TRUE(read) << c.name;
    }
}

// Each of these crashed or read past the data before; now the record is dropped and left as it was.
TEST(FileTransferRecords, MalformedBlocksAreRejected)
{
    // A size may not claim more than the text decodes to: "YW" yields one byte, so SizeBytes 2
    // fails. Both names are required, and a negative size is refused even when there are no bytes.
    const char* cases[] = {
        R"({"RemoteName":"b","SizeBytes":0})",                                   // no local name
        R"({"LocalName":5,"RemoteName":"b"})",                                   // name of another kind
        R"({"LocalName":"a","RemoteName":null})",
        R"({"LocalName":"a","RemoteName":"b","Bytes":12,"SizeBytes":0})",        // bytes not a text
        R"({"LocalName":"a","RemoteName":"b","Bytes":"YWJj","SizeBytes":4})",    // fewer bytes than claimed
        R"({"LocalName":"a","RemoteName":"b","Bytes":"YW","SizeBytes":2})",
        R"({"LocalName":"a","RemoteName":"b","Bytes":"","SizeBytes":2147483647})",
        R"({"LocalName":"a","RemoteName":"b","Bytes":"YWJj","SizeBytes":-1})",   // negative size
        R"({"LocalName":"a","RemoteName":"b","SizeBytes":-5})",
        R"({"LocalName":"a","RemoteName":"b","SizeBytes":"3"})",                 // integer as text
        R"({"LocalName":"a","RemoteName":"b","OffsetBytes":4294967296})",        // beyond 32 bits
        R"({"LocalName":"a","RemoteName":"b","BlockId":[1]})",
        R"([1,2])",
        R"("block")",
    };
    for (const char* text : cases) {
        CVOLM4_FileBlock block;
        block.SetLocalName("kept");
        // Two bytes are set first so that a read which replaced or cleared them before failing
        // would be seen.
        block.SetBytes({1, 2});
        EXPECT_FALSE(block.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(block.GetLocalName(), "kept") << text;
        // Stops the test when the bytes are gone, as the next line dereferences the pointer.
        ASSERT_NE(block.GetBytes(), nullptr) << text;
        EXPECT_EQ(block.GetBytes()->size(), 2u) << text;
    }
}

TEST(FileTransferRecords, MalformedPackagesAndMessagesAreRejected)
{
    // An entry must be an object or null, so [] and 5 fail where the null entry above gave a
    // default one. Numbers given as text fail as well, whereas LocalFilename 12 is converted to
    // text.
    const char* packages[] = {
        R"({"Entries":{"a":{}}})",
        R"({"Entries":"none"})",
        R"({"Entries":[[]]})",
        R"({"Entries":[5]})",
        R"({"Entries":[{"Size":"big"}]})",
        R"({"Entries":[{"MD5":{}}]})",
        R"({"DestinationFolder":[]})",
        R"({"PkgPersistence":"1"})",
    };
    for (const char* text : packages) {
        CFileTransferPackage package;
        package.AddEntry("kept", "kept", 1, "", 0);
        EXPECT_FALSE(package.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(package.GetEntryCount(), 1) << text;
    }
    // A fault in a nested record fails the message: the block with only a LocalName is refused
    // because it lacks a RemoteName.
    const char* messages[] = {
        R"({"FileBlock":"x"})",
        R"({"FileBlock":[]})",
        R"({"FilePackage":7})",
        R"({"FileBlock":{"LocalName":"a"}})",
        R"({"FilePackage":{"Entries":[1]}})",
        R"({"Status":"ok"})",
        R"({"Type":{}})",
    };
    for (const char* text : messages) {
        CVOLM4_FileTransferMessage message;
        message.SetType("kept");
        EXPECT_FALSE(message.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(message.GetType(), "kept") << text;
    }
}

TEST(FileTransferRecords, ReadingReplacesTheHeldRecords)
{
    CVOLM4_FileTransferMessage message;
    // The block is there to be removed. The text read next has no FileBlock, so the message must
    // end up without one instead of keeping the old block beside the new package.
    message.SetFileBlock(std::make_unique<CVOLM4_FileBlock>());
    ASSERT_TRUE(message.FromJson(ParseJson(R"({"FilePackage":{}})")));
    EXPECT_EQ(message.GetFileBlock(), nullptr);
    ASSERT_NE(message.GetFilePackage(), nullptr);
}

TEST(FileTransferRecords, BlockWritesExactlyItsBytes)
{
    CVOLM4_FileBlock block;
    // A new block has the ID -1, while reading a block without a BlockId gives 0.
    EXPECT_EQ(block.GetBlockId(), -1);
    EXPECT_FALSE(block.ToJson().isMember("Bytes"));
    // The leading zero must not end the data, and 0xff checks the top of the byte range. SetBytes
    // also sets the size to 3, and three bytes encode to four characters without padding.
    block.SetBytes({0, 'a', 0xff});
    EXPECT_EQ(block.GetSizeBytes(), 3);
    EXPECT_EQ(block.ToJson()["Bytes"].asString(), "AGH/");
}

TEST(FileTransferRecords, AddFileDescribesTheFileOnDisk)
{
    testing_support::TempDir dir;
    // The content is three bytes long, which is where the expected size comes from.
    const std::string path = dir.Write("media/menu.png", "abc");
    // Writing a file inside it is what makes the folder exist.
    dir.Write("folder/inner.txt", "x");
    // The name is appended without a separator, so the directory text has to end with one. This
    // file is never created.
    const std::string missing = dir.Str() + "media/gone.png";

    CFileTransferPackage package;
    package.AddFile(CPath(path));
    package.AddFile(CPath(missing));
    package.AddFile(CPath(dir.Str() + "folder"));
    // Files that cannot be sent still get an entry, so the package records them with a status
    // instead of dropping them. Stopping here also protects the pointers used below.
    ASSERT_EQ(package.GetEntryCount(), 3);

    std::string windowsPath = path;
    // The expected remote name is the full path with backslashes, while the local name is just the
    // last part.
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    const CPackageFileEntry* file = package.GetEntry(0);
    EXPECT_EQ(file->localFilename, "menu.png");
    EXPECT_EQ(file->remoteFilename, windowsPath);
    EXPECT_EQ(file->size, 3);
    EXPECT_EQ(file->md5, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(file->status, 0);

    const CPackageFileEntry* gone = package.GetEntry(1);
    EXPECT_EQ(gone->localFilename, "gone.png");
    EXPECT_EQ(gone->size, 0);
    EXPECT_EQ(gone->md5, "");
    // A missing file has its own status, distinct from the one for a path that exists but cannot
    // be read as a file.
    EXPECT_EQ(gone->status, CFileTransferPackage::kStatusMissing);

    // A folder exists but is no file to send.
    EXPECT_EQ(package.GetEntry(2)->status, CFileTransferPackage::kStatusUnreadable);
    // An index past the end gives null, so callers have to check before using an entry.
    EXPECT_EQ(package.GetEntry(3), nullptr);
}

// A file whose read fails (this process's memory file errors at its first byte) is no good file: no partial
// size or digest goes out with it.
TEST(FileTransferRecords, AddFileMarksAFileThatFailsToReadUnreadable)
{
    CFileTransferPackage package;
    package.AddFile(CPath("/proc/self/mem"));
    // Exactly one entry must exist before the pointer below is used.
    ASSERT_EQ(package.GetEntryCount(), 1);
    const CPackageFileEntry* entry = package.GetEntry(0);
    EXPECT_EQ(entry->localFilename, "mem");
    EXPECT_EQ(entry->size, 0);
    EXPECT_EQ(entry->md5, "");
    // The path exists, so the result is unreadable and not missing. Size and digest stay at their
    // empty values.
    EXPECT_EQ(entry->status, CFileTransferPackage::kStatusUnreadable);
}

TEST(FileTransferRecords, EntriesKeepTheirOrderThroughRemoveAndClone)
{
    // Starting from a, b and c, removing index 0 leaves b and c. Removing index 7 has no effect
    // because there is no such entry, and status 4 then goes to index 1, which is c by now.
    CFileTransferPackage package;
    package.SetPkgRequestSource("software");
    for (const char* name : {"a", "b", "c"})
        package.AddEntry(name, name, 1, "", 0);
    package.RemoveEntry(0);
    package.RemoveEntry(7);
    package.SetEntryStatus(1, 4);

    // The clone must have its own entries: removing b from it leaves the original with both b and
    // c.
    auto clone = package.Clone();
    clone->RemoveEntry(0);
    ASSERT_EQ(package.GetEntryCount(), 2);
    EXPECT_EQ(package.GetEntry(0)->localFilename, "b");
    EXPECT_EQ(package.GetEntry(1)->localFilename, "c");
    EXPECT_EQ(package.GetEntry(1)->status, 4);
    // The clone keeps the request source and the status set before cloning, not only the names of
    // its entries.
    EXPECT_EQ(WriteCompact(clone->ToJson()),
              R"({"DestinationFolder":"","Entries":[{"LocalFilename":"c","MD5":"","RemoteFilename":"c","Size":1,"Status":4}],"PkgPersistence":0,"PkgRequestSource":"software"})"
              "\n");
}

} // namespace
