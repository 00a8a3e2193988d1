/*
 * Checks that the state stream types in the catalogue can be written to a stream file and read
 * back. A table gives each type an operation that leaves a trace open with telling values; the
 * tests walk the catalogue, look up that operation and compare what a second stream makes of the
 * JSON. Other tests feed in values of the wrong kind, which must leave the fields as constructed,
 * and check the keys of the fixed streams. A new catalogue type needs an entry in the table, or
 * the walk over the types fails.
 */
#include "data/report/shared/ExperienceStateStreams.h"
#include "data/report/shared/InteractionStateStreams.h"
#include "data/report/shared/MarketingStateStreams.h"
#include "data/report/shared/PaymentStateStreams.h"
#include "data/report/shared/SoftwareStateStreams.h"
#include "data/report/shared/StateStreamCatalogue.h"
#include "data/report/shared/SystemStateStreams.h"
#include "data/report/shared/TransferStateStreams.h"
#include "data/report/shared/VisitStateStreams.h"
#include "data/volm4/FileTransferPackage.h"
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

// Turns an operation on one stream class into one that takes the base, so that a single table can
// hold them all. The cast to a reference throws std::bad_cast when the stream is of another class,
// so a wrong pairing in the table cannot pass unnoticed. The operation is captured by value and
// outlives this call.
template <typename T>
std::function<void(CBaseStateStream&)> On(std::function<void(T&)> operation)
{
    return [operation](CBaseStateStream& stream) { operation(dynamic_cast<T&>(stream)); };
}

// Mixes a text and a number, so a document that passes through a stream is checked for more than
// one kind of value.
Json::Value Info()
{
    Json::Value info(Json::objectValue);
    info["Terminal"] = "Lane 3";
    info["Slots"] = 2;
    return info;
}

// For each type, an operation that leaves a trace open with start payload values other than the reset ones.
const std::map<std::string, std::function<void(CBaseStateStream&)>>& OpenWithValues()
{
    // Built once and returned by reference. The lookup in the first test calls this function twice
    // and compares find with end, which is valid only because both iterators belong to the same
    // map.
    static const std::map<std::string, std::function<void(CBaseStateStream&)>> operations = {
        { "ActiveTicket", On<CActiveTicketStateStream>([](auto& s) { s.SetTicket("T1", "S2", 2); }) },
        { "PaymentDriver", On<CPaymentDriverStateStream>([](auto& s) { s.SetState(4); }) },
        { "RedButton", [](CBaseStateStream& s) { s.RestartTrace(); } },
        { "UIMode", On<CUIModeStateStream>([](auto& s) { s.StartMode(2); }) },
        { "VisitPhase", On<CVisitPhaseStateStream>([](auto& s) { s.StartPhase("Ordering", 1); }) },
        { "Car", [](CBaseStateStream& s) { s.RestartTrace(); } },
        { "SonarActive", [](CBaseStateStream& s) { s.RestartTrace(); } },
        { "AcceptingPayment", [](CBaseStateStream& s) { s.OpenTraceNow(); } },
        { "PaymentRunning", On<CPaymentRunningStateStream>([](auto& s) { s.StartPayment("T1", "S1", true); }) },
        { "VoidRunning", [](CBaseStateStream& s) { s.OpenTraceNow(); } },
        { "PaymentProcessor", On<CPaymentProcessorStateStream>([](auto& s) { s.SetState("Ready"); }) },
        { "PaymentProcessorConnected",
          On<CPaymentProcessorConnectedStateStream>([](auto& s) { s.StartConnected("2.1", "Gate", Info()); }) },
        { "ActiveExperience", On<CActiveExperienceStateStream>([](auto& s) { s.StartExperience("5.6", "Lunch"); }) },
        { "Daypart", On<CDaypartStateStream>([](auto& s) { s.SetDaypart("Dinner"); }) },
        { "DriveThruSuggestiveSell_v2", On<CDriveThruSuggestiveSellStateStream_v2>(
                                            [](auto& s) { s.StartSuggestion("1001", "DT7", "TH8", "C9", "Upsize"); }) },
        { "ExperiencePhase", On<CExperiencePhaseStateStream>([](auto& s) { s.StartPhase("Checkout"); }) },
        { "Screen", On<CExperienceScreenStateStream>([](auto& s) { s.StartScreen("Tip"); }) },
        { "Language", On<COrderingLanguageStateStream>([](auto& s) { s.StartLanguage(1); }) },
        { "SuggestiveSell_v2",
          On<CSuggestiveSellStateStream_v2>([](auto& s) { s.StartSuggestion("1002", "P1", "S1", "C1", "Dessert"); }) },
        { "Modal", [](CBaseStateStream& s) { s.RestartTrace(); } },
        { "Action", On<CActionStateStream>([](auto& s) {
              // The fractions 1.5 and 40.25 are exact in binary, so rounding on the way through
              // text cannot make the comparison fail.
              s.StartAction(3, "D1", "Btn", "media/a.png", RecordRect { 1.5f, 2, 300, 40.25f }, "Summer");
          }) },
        { "Click_v2", On<CClickV2StateStream>([](auto& s) { s.StartClick("Pay", "C7", 1, 2, 3.5f, 4); }) },
        { "PrimaryTouch", On<CPrimaryTouchStateStream>([](auto& s) { s.TouchDown(10.5f, 20); }) },
        { "SecondaryTouch", On<CSecondaryTouchStateStream>([](auto& s) { s.UpdateTouches(2, 0); }) },
        { "CampaignActivated", On<CCampaignActivatedStateStream>([](auto& s) { s.SetActiveCampaign("Spring"); }) },
        { "CampaignPlaying", On<CCampaignPlayingStateStream>([](auto& s) { s.StartError(2); }) },
        { "CatalogActivated", On<CCatalogActivatedStateStream>([](auto& s) { s.SetActiveCatalog("Menu4"); }) },
        { "CatalogPlaying", On<CCatalogPlayingStateStream>([](auto& s) { s.StartPlaying("Menu4"); }) },
        { "CatalogStatus", On<CCatalogStatusStateStream>([](auto& s) { s.StartStatus(3); }) },
        { "MarketingInbox", On<CMarketingInboxStateStream>([](auto& s) { s.EnterChecking(); }) },
        { "MarketingPackageTransfer", On<CMarketingPackageTransferStateStream>([](auto& s) { s.StartTransfer(2); }) },
        { "FileTransferFromQRN", On<CFileTransferStateStream>([](auto& s) { s.StartTransfer("a.zip"); }) },
        { "PackageTransferFromQRN", On<CPackageTransferStateStream>([](auto& s) {
              // The package is gone when the lambda returns, but the payload is read later, so the
              // stream has to hold its own copy of what it reports.
              CFileTransferPackage package;
              package.SetPkgRequestSource("Marketing");
              package.SetDestinationFolder("inbox/stall/marketing/");
              package.SetPkgPersistence(1);
              package.AddEntry("a.png", "r/a.png", 10, "md5", 0);
              package.AddEntry("b.png", "r/b.png", 20, "md5", 0);
              s.StartTransfer(package);
          }) },
        { "SoftwarePackageTransfer", On<CSoftwarePackageTransferStateStream>([](auto& s) { s.StartTransfer("P9"); }) },
        { "SoftwareInstall",
          On<CSoftwareInstallStateStream>([](auto& s) { s.Schedule(CSystemTime(2022, 5, 6, 7, 8, 9, 10)); }) },
        { "SoftwareUpgrade",
          On<CSoftwareUpgradeStateStream>([](auto& s) { s.Schedule(CSystemTime(2022, 5, 6, 7, 8, 9, 10)); }) },
        { "BadSensor", On<CBadSensorStateStream>([](auto& s) { s.StartBadSensor(12, 60); }) },
        { "CurrentConfig", On<CCurrentConfigStateStream>(
                               [](auto& s) { s.StartConfig(Info(), Info(), Info(), Info(), Info(), Info()); }) },
        { "FileSizeCheck", On<CFileSizeCheckStateStream>([](auto& s) {
              s.StartTooLarge(CSystemTime(2022, 1, 2), 1 << 30, "logs/stall/log.txt");
          }) },
        { "LowMemory", On<CLowMemoryStateStream>([](auto& s) { s.StartLowMemory(4000000000u); }) },
        { "Running", On<CRunningStateStream>([](auto& s) {
              // Two addresses, so that the list is checked for its order and not only for its
              // presence.
              s.StartRunning(CSystemTime(2022, 1, 2, 3, 4, 5, 6), "1.2.3", "img7", { "10.0.0.5", "192.168.1.9" });
          }) },
        { "StallDisconnected", On<CStallDisconnectedStateStream>([](auto& s) { s.StartDisconnected(10061); }) },
        { "WirelessAdapter", On<CWirelessAdapaterStateStream>([](auto& s) { s.SetAdapterState("Connected"); }) },
    };
    return operations;
}

// Uses the last fixed ID of a type, or "X1" for a type without any. The check for an empty list
// has to come first, as back() needs an element.
std::string IdOf(const StateStreamType& type) { return type.fixedIds.empty() ? "X1" : type.fixedIds.back(); }

// A value of another JSON kind than the one given.
Json::Value OtherKind(const Json::Value& value)
{
    // Used to spoil payload values. A real becomes a boolean rather than an integer, because an
    // integer is accepted where a real is expected and would not count as mistyped. Signed and
    // unsigned integers share one case and turn into text. Null and object fall to the default and
    // become an array.
    switch (value.type()) {
    case Json::stringValue:
        return Json::Value(5);
    case Json::intValue:
    case Json::uintValue:
        return Json::Value("5");
    case Json::realValue:
        return Json::Value(true);
    case Json::booleanValue:
        return Json::Value(1);
    case Json::arrayValue:
        return Json::Value(Json::objectValue);
    default:
        return Json::Value(Json::arrayValue);
    }
}

}  // namespace

TEST(StateStreamPersistence, EveryTypeReadsBackItsOpenTrace)
{
    for (const StateStreamType& type : StateStreamTypes()) {
        SCOPED_TRACE(type.type);
        const auto operation = OpenWithValues().find(type.type);
        // Stops the test at a type without a table entry, before the iterator is used.
        ASSERT_NE(operation, OpenWithValues().end());
        std::unique_ptr<CBaseStateStream> stream = type.create(IdOf(type));
        operation->second(*stream);
        // A closed stream writes neither start time nor start payload, so an operation that left
        // the trace closed would make the comparison below pointless.
        ASSERT_TRUE(stream->IsTraceOpen());
        Json::Value written;
        stream->ToJson(written);

        // Through the text of a stream file, as the report manager keeps it.
        Json::Value parsed;
        // Going through text matters because the parser decides anew what kind of number it sees.
        // The comparison below is therefore between two written values, not with the parsed one.
        ASSERT_TRUE(ParseJsonText(Json::StyledWriter().write(written), parsed));
        // Looks the type up by the name stored in the file instead of using the catalogue entry at
        // hand, so the creation by name is tested too.
        std::unique_ptr<CBaseStateStream> restored = CreateStateStream(parsed["Type"].asString(), IdOf(type));
        ASSERT_TRUE(restored);
        // typeid applied to a reference of a polymorphic class gives the class of the object
        // itself, so a stream created as the wrong class is caught even if its JSON happens to
        // match.
        const CBaseStateStream& restoredStream = *restored;
        const CBaseStateStream& streamMade = *stream;
        EXPECT_EQ(typeid(restoredStream), typeid(streamMade));
        restored->LoadFromJson(parsed);
        Json::Value rewritten;
        EXPECT_EQ(restored->ToJson(rewritten), written);

        // The restored trace closes with the start payload it was written with.
        restored->CloseTraceNow();
        CReportTrace trace;
        ASSERT_TRUE(restored->PopTrace(trace));
        EXPECT_EQ(trace.StartPayload, written["StartPayload"]);
        // The start went through text with three decimals, so equality here shows that nothing
        // finer than a millisecond was lost.
        EXPECT_EQ(trace.StartTime, stream->GetStartTime());
    }
}

TEST(StateStreamPersistence, MistypedStartPayloadKeysLeaveTheFields)
{
    for (const StateStreamType& type : StateStreamTypes()) {
        SCOPED_TRACE(type.type);
        std::unique_ptr<CBaseStateStream> stream = type.create(IdOf(type));
        OpenWithValues().at(type.type)(*stream);
        Json::Value written;
        stream->ToJson(written);
        // getMemberNames returns its own list of keys, so the values can be replaced while the
        // loop runs. For a type with an empty start payload the loop does nothing.
        for (const std::string& key : written["StartPayload"].getMemberNames()) {
            written["StartPayload"][key] = OtherKind(written["StartPayload"][key]);
        }

        std::unique_ptr<CBaseStateStream> restored = type.create(IdOf(type));
        // The payload of a stream that was only constructed is the reference: if each mistyped key
        // is passed over, loading leaves it unchanged.
        Json::Value constructed;
        restored->GetStartPayload(constructed);
        restored->LoadFromJson(written);
        Json::Value payload;
        EXPECT_EQ(restored->GetStartPayload(payload), constructed);

        // A start payload that is no object at all is passed over too.
        written["StartPayload"] = "broken";
        // Loads into the same stream again, so the fields must also hold when the stream has been
        // loaded before.
        restored->LoadFromJson(written);
        EXPECT_EQ(restored->GetStartPayload(payload), constructed);
    }
}

TEST(StateStreamPersistence, NestedAndListMembersAreTypeChecked)
{
    CActionStateStream action("A1");
    Json::Value persisted;
    persisted["IsTraceOpen"] = true;
    // Indexing a null Json value creates the objects on the way, so no separate setup is needed.
    // The text for X is refused and leaves 0.0, the integer 12 for Width is accepted as 12.0, and
    // the array for DeploymentID leaves "".
    persisted["StartPayload"]["Media"]["X"] = "left";
    persisted["StartPayload"]["Media"]["Width"] = 12;
    persisted["StartPayload"]["Media"]["DeploymentID"] = Json::Value(Json::arrayValue);
    action.LoadFromJson(persisted);
    Json::Value payload;
    action.GetStartPayload(payload);
    EXPECT_EQ(payload["Media"]["X"], 0.0);
    EXPECT_EQ(payload["Media"]["Width"], 12.0);
    EXPECT_EQ(payload["Media"]["DeploymentID"], "");

    CRunningStateStream running;
    Json::Value ips(Json::arrayValue);
    ips.append("10.0.0.1");
    // List entries are judged one by one: the number 7 is taken as the text "7" and the object is
    // dropped, so three entries give two.
    ips.append(7);
    ips.append(Json::Value(Json::objectValue));
    // Starts over from null so that the keys of the action stream do not reach the running one.
    // IsTraceOpen is now absent too, and the start payload is still read.
    persisted = Json::Value();
    persisted["StartPayload"]["IPs"] = ips;
    persisted["StartPayload"]["SystemStartTime"] = "2022-01-02T03:04:05.006";
    running.LoadFromJson(persisted);
    running.GetStartPayload(payload);
    EXPECT_EQ(payload["IPs"].size(), 2u);
    EXPECT_EQ(payload["IPs"][1], "7");
    EXPECT_EQ(payload["SystemStartTime"], "2022-01-02T03:04:05.006");
}

TEST(StateStreamCatalogue, FixedStreamsHaveUniqueKeysAndNoDynamicType)
{
    std::set<std::string> keys;
    for (const auto& stream : CreateFixedStateStreams()) {
        // insert reports false for a key already in the set, so two fixed streams with the same
        // type and ID fail here by name.
        EXPECT_TRUE(keys.insert(stream->GetKey()).second) << stream->GetKey();
    }
    // The total is fixed on purpose: adding or removing a fixed stream means changing this number.
    EXPECT_EQ(keys.size(), 41u);
    for (const char* key : { "PaymentDriver_Carhop", "PaymentDriver_Retail", "BadSensor_Sonar", "BadSensor_Screen",
                             "BadSensor_RedButton", "Car", "WirelessAdapter" }) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
    // These types have no fixed stream under their bare name; one is created on demand with an ID,
    // so "Modal" and "Id7" give the key "Modal_Id7".
    for (const char* type : { "Modal", "Action", "CatalogStatus", "SoftwareInstall", "SoftwareUpgrade" }) {
        EXPECT_FALSE(keys.count(type)) << type;
        ASSERT_TRUE(CreateStateStream(type, "Id7"));
        EXPECT_EQ(CreateStateStream(type, "Id7")->GetKey(), std::string(type) + "_Id7");
    }
    // An unknown type name yields a null pointer, so callers have to check the result before using
    // it.
    EXPECT_FALSE(CreateStateStream("Unknown", ""));
}
