/*
 * Checks the JSON that package and software messages read and write, and the JSON that the
 * marketing and software status records write. Messages go through RoundTrip, which parses a text,
 * fills a record and writes it back compactly, so one comparison covers both directions. The
 * status records are filled by hand and only written. Other tests pin what a message keeps when a
 * read fails or a member is absent, and who owns the package.
 */
#include "data/volm4/RecordJsonText.h"
#include "data/volm4/VOLM4_MarketingStatus.h"
#include "data/volm4/VOLM4_PackageMessage.h"
#include "data/volm4/VOLM4_SoftwareMessage.h"
#include "data/volm4/VOLM4_SoftwareStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

struct TextCase {
    const char* name;
    // A function pointer lets rows for different record types share one table. Default arguments
    // are not part of a pointer's type, so calls through it must pass the flag.
    std::string (*roundTrip)(const std::string&, bool*);
    const char* input;
    const char* expected;  // null: the input itself
};

TEST(PackageAndSoftwareMessages, RoundTripByteForByte)
{
    // The writer sorts members by key, so this input has to be in that order already to come back
    // unchanged.
    constexpr const char* kPackage =
        R"({"DestinationFolder":"/data/media","Entries":[{"LocalFilename":"a.png","MD5":"","RemoteFilename":"a.png","Size":10,"Status":0}],"PkgPersistence":2,"PkgRequestSource":"marketing"})";
    const std::string packageMessage = std::string(R"({"For":"/mktg/media","Package":)") + kPackage + R"(,"Type":"RQST"})";
    const std::string softwareMessage =
        std::string(R"({"BackupStallVersions":["7.0.0.480","7.0.0.483"],"For":"/downloaded","Package":)") + kPackage
        + R"(,"PkgIds":["p1","p2"],"StallVersion":"7.0.0.484","Success":false,"Type":"POST"})";
    // The rows hold pointers into packageMessage and softwareMessage, which must therefore outlive
    // the table. In the row with PkgIds, ["b","a","b",7] becomes ["7","a","b"]: the number turns
    // into text, the duplicate goes, and digits sort before letters. An absent Success reads as
    // true, but 0 reads as false.
    const TextCase cases[] = {
        {"package message", RoundTrip<CVOLM4_PackageMessage>, packageMessage.c_str(), nullptr},
        {"package message without package", RoundTrip<CVOLM4_PackageMessage>, "{}", R"({"For":"","Type":""})"},
        {"software message", RoundTrip<CVOLM4_SoftwareMessage>, softwareMessage.c_str(), nullptr},
        {"empty software message", RoundTrip<CVOLM4_SoftwareMessage>, "{}", R"({"For":"","Success":true,"Type":""})"},
        {"sets are sorted and unique", RoundTrip<CVOLM4_SoftwareMessage>, R"({"PkgIds":["b","a","b",7]})",
         R"({"For":"","PkgIds":["7","a","b"],"Success":true,"Type":""})"},
        {"empty sets and version are left out", RoundTrip<CVOLM4_SoftwareMessage>,
         R"({"BackupStallVersions":[],"PkgIds":null,"StallVersion":"","Success":0})",
         R"({"For":"","Success":false,"Type":""})"},
    };
    for (const TextCase& c : cases) {
        bool read = false;
        // The writer ends its text with a line feed, which the table leaves out.
        const std::string expected = std::string(c.expected != nullptr ? c.expected : c.input) + "\n";
        EXPECT_EQ(c.roundTrip(c.input, &read), expected) << c.name;
        EXPECT_TRUE(read) << c.name;
    }
}

TEST(PackageAndSoftwareMessages, MalformedMessagesAreRejected)
{
    // The wrong kinds sit at different depths: in a member, in a list element, inside the nested
    // package, and in the root value itself.
    const char* software[] = {
        R"({"Success":"yes"})",
        R"({"PkgIds":{"a":1}})",
        R"({"PkgIds":3})",
        R"({"BackupStallVersions":[["x"]]})",
        R"({"BackupStallVersions":[{}]})",
        R"({"StallVersion":[]})",
        R"({"Package":"p"})",
        R"({"Package":{"Entries":{}}})",
        R"(true)",
    };
    for (const char* text : software) {
        CVOLM4_SoftwareMessage message;
        // An id added beforehand shows whether a failed read leaves the message as it was. Without
        // it, a message emptied by the failure would look the same as an untouched one.
        message.AddPkgId("kept");
        EXPECT_FALSE(message.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(message.GetPkgIds().count("kept"), 1u) << text;
    }
    // 1.5e10 is a valid JSON number, but it lies beyond the 32-bit range.
    for (const char* text : {R"({"Type":[]})", R"({"Package":[]})", R"({"Package":{"PkgPersistence":1.5e10}})"}) {
        CVOLM4_PackageMessage message;
        EXPECT_FALSE(message.FromJson(ParseJson(text))) << text;
    }
}

TEST(PackageAndSoftwareMessages, StallVersionIsKeptWhenNotSent)
{
    CVOLM4_SoftwareMessage message;
    message.SetStallVersion("7.0.0.484");
    // The text has no StallVersion, so a successful read must leave the earlier one alone. A
    // message object reused for a second read can thus still hold the first version.
    ASSERT_TRUE(message.FromJson(ParseJson(R"({"Type":"GET"})")));
    EXPECT_EQ(message.GetStallVersion(), "7.0.0.484");
}

TEST(PackageAndSoftwareMessages, TakenPackageOutlivesTheMessage)
{
    // Declared outside the inner block so that the message is destroyed before the package is
    // looked at.
    std::unique_ptr<CFileTransferPackage> taken;
    {
        CVOLM4_PackageMessage message;
        message.SetPackage(std::make_unique<CFileTransferPackage>());
        auto second = std::make_unique<CFileTransferPackage>();
        second->SetDestinationFolder("/second");
        // A second SetPackage replaces the first package, so "/second" is the folder expected at
        // the end.
        message.SetPackage(std::move(second));
        // Taking moves ownership out. The message then holds no package, and a second take yields
        // null.
        taken = message.TakePackage();
        EXPECT_EQ(message.GetPackage(), nullptr);
        EXPECT_EQ(message.TakePackage(), nullptr);
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetDestinationFolder(), "/second");
}

TEST(ManagerStatus, MarketingStatusWritesEveryListEvenEmpty)
{
    // Unlike the sets of a software message, which are left out when empty, these lists are
    // written as [].
    CVOLM4_MarketingStatus status;
    EXPECT_EQ(WriteCompact(status.ToJson()),
              R"({"ActiveCampaign":"","ActiveCatalog":"","Campaigns":[],"Catalogs":[],"MediaFiles":[]})" "\n");

    status.campaigns.push_back({"c1", "READY", ParseJson(R"({"Name":"Summer","Priority":2})")});
    // A default Json::Value is null, so a catalog without a header writes "Header":null and keeps
    // the member.
    status.catalogs.push_back({"k1", "NEEDS_PKG_ACTIVE", Json::Value()});
    // Array elements keep the order they were given; only object members are sorted. "b.mp4"
    // therefore stays ahead of "a.png".
    status.mediaFiles = {"b.mp4", "a.png"};
    status.activeCampaign = "c1";
    EXPECT_EQ(WriteCompact(status.ToJson()),
              R"({"ActiveCampaign":"c1","ActiveCatalog":"","Campaigns":[{"Header":{"Name":"Summer","Priority":2},"ID":"c1","Status":"READY"}],)"
              R"("Catalogs":[{"Header":null,"ID":"k1","Status":"NEEDS_PKG_ACTIVE"}],"MediaFiles":["b.mp4","a.png"]})" "\n");
}

TEST(ManagerStatus, SoftwareStatusWritesSchedulesAndConfigurations)
{
    CVOLM4_SoftwareStatus status;
    status.activeVersion = "7.0.0.484";
    // The arguments run from year down to milliseconds. The 42 must come out as ".042", padded to
    // three digits, or it would read as 420 milliseconds.
    status.versionSchedule.push_back({"v1", CSystemTime(2021, 3, 7, 9, 5, 3, 42)});
    status.installSchedule.push_back({"i1", CSystemTime(2022, 1, 2, 3, 4, 5, 6)});
    // Just two of the configurations are set; the others must appear as null and not vanish from
    // the text.
    status.currentConfig = ParseJson(R"({"Setup":{"StoreIP":"10.0.0.2"}})");
    status.tuningConfig = ParseJson(R"({"Sonar":{"Range":40}})");
    EXPECT_EQ(WriteCompact(status.ToJson()),
              R"({"ActiveVersion":"7.0.0.484","CurrentConfig":{"Setup":{"StoreIP":"10.0.0.2"}},"FeaturesConfig":null,)"
              R"("InstallSchedule":[{"ID":"i1","InstallTime":"2022-01-02T03:04:05.006"}],"InstalledManifest":null,)"
              R"("PaymentConfig":null,"SetupConfig":null,"TuningConfig":{"Sonar":{"Range":40}},)"
              R"("VersionSchedule":[{"ActivationTime":"2021-03-07T09:05:03.042","ID":"v1"}]})" "\n");
}

} // namespace
