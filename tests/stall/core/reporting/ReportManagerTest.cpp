/*
 * Drives CReportManager through the same packet queues the device uses, against a temporary
 * folder, and checks what it leaves behind: log lines, stamp files, two persisted stream files and
 * the report database. Most tests call Step() by hand, so each state change and write happens at a
 * known point. A test sends /boot, changes streams under the manager lock, steps again so that the
 * changes are stored, and then reads the files or queries the database over a separate connection.
 * The table tests tear the fixture down and set it up again for each case. They share the global
 * configuration and a static clock that tests move forward.
 */
#include "stall/core/reporting/ReportManager.h"

#include "data/report/shared/ExperienceStateStreams.h"
#include "data/report/shared/SoftwareStateStreams.h"
#include "data/report/shared/StateStreamCatalogue.h"
#include "data/report/shared/SystemStateStreams.h"
#include "data/report/shared/VisitStateStreams.h"
#include "data/volm4/VOLM4_MarketingStatus.h"
#include "data/volm4/VOLM4_SoftwareStatus.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/SQLiteReportDatabase.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/OutsideConnection.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace report_manager_test {

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::LogCapture;
using testing_support::OutsideConnection;
using testing_support::TempDir;

// The restore tests put elements made this way into StreamsFile, so the manager reads back the
// streams' own serialised form instead of JSON written by hand.
Json::Value Persisted(CBaseStateStream& stream)
{
    Json::Value element;
    return stream.ToJson(element);
}

// A persisted streams file as the manager writes it.
std::string StreamsFile(const std::vector<Json::Value>& streams, const std::string& timestamp)
{
    Json::Value document(Json::objectValue);
    // Set before the loop so that an empty list still gives an empty array; with append alone the
    // member would not exist.
    document["Streams"] = Json::Value(Json::arrayValue);
    for (const Json::Value& stream : streams) {
        document["Streams"].append(stream);
    }
    document["Timestamp"] = timestamp;
    return Json::StyledWriter().write(document);
}

// The start time serves as a marker: once a file has been loaded, the car stream's start tells
// which file it came from.
Json::Value OpenCarStream(const CSystemTime& start)
{
    CCarStateStream car;
    car.OpenTrace(start);
    return Persisted(car);
}

// A failed parse is not reported here, so the callers' checks on the members have to catch it.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// Owns everything a manager needs for one run. The members outlive a manual TearDown and SetUp,
// while the manager and the configuration are made anew.
class ReportManagerTest : public ::testing::Test {
protected:
    // The table tests also call this directly after TearDown, so it has to build the manager and
    // the configuration from nothing.
    void SetUp() override
    {
        CConfiguration& config = *CreateConfiguration();
        config.SetString("App", "RootFolder", m_dir.Str() + "root", "Test");
        config.SetInt("Setup", "StoreNumber", 12, "Test");
        config.SetInt("Setup", "StallNumber", 4, "Test");
        config.SetBool("App", "EnableDeprecatedTraces", true, "Test");
        // The clock reads the static at each call, so a test moves time by adding to
        // s_clockSeconds and does not have to wait.
        m_manager = std::make_unique<CReportManager>([] { return s_clockSeconds; });
        m_manager->Reset();
        m_manager->SetDeviceOutQueue(&m_toDevice);
        m_manager->SetDeviceInQueue(&m_fromDevice);
        m_manager->SetChannelOutQueue(&m_toChannel);
        m_manager->SetChannelInQueue(&m_fromChannel);
    }

    void TearDown() override
    {
        // The manager goes before the configuration it was built under.
        m_manager.reset();
        DeleteConfiguration();
    }

    // Joined by plain concatenation: Str() has to end in a separator, and so does this result,
    // because callers append a bare file name. The folders below root must match those the manager
    // derives from the RootFolder setting.
    std::string Reports() const { return m_dir.Str() + "root/data/stall/reports/"; }
    bool ReportExists(const std::string& name) const { return std::filesystem::exists(Reports() + name); }
    void WriteReport(const std::string& name, const std::string& text) const
    {
        // The path is relative to the temporary folder and has to name the same place as
        // Reports().
        m_dir.Write("root/data/stall/reports/" + name, text);
    }
    Json::Value ReadReportJson(const std::string& name) const
    {
        return ParseJson(testing_support::ReadFile(Reports() + name));
    }

    // Queues a packet only; nothing is handled until the next Step() or, once Start() was called,
    // by the worker.
    void Send(const std::string& verb, const std::string& resource, const std::string& type = "CMD")
    {
        std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource, type);
        ASSERT_TRUE(m_fromDevice.Push(packet));
    }

    // Takes one answer off the queue, so each answer is checked once and a later HasItems() check
    // sees just what came after it.
    void ExpectAnswer(const std::string& resource)
    {
        std::unique_ptr<CAppBusPacket> answer = m_toDevice.Pop();
        ASSERT_TRUE(answer) << "no answer to " << resource;
        EXPECT_TRUE(answer->Matches("POST", resource));
        EXPECT_EQ(answer->GetType(), "CMD");
    }

    // Idle, Boot, then the first Run step (which persists the new streams and stores what start queued).
    void Boot()
    {
        Send("POST", "/boot");
        m_manager->Step();
        m_manager->Step();
        // The answer is due after the second step, so it is taken before the Run step begins to
        // store anything.
        ExpectAnswer("/boot");
        m_manager->Step();
    }

    // The packet needs three steps before its answer is there. Afterwards the manager accepts a
    // new /boot, which the clean shutdown test relies on.
    void Shutdown()
    {
        Send("POST", "/shutdown");
        m_manager->Step();
        m_manager->Step();
        m_manager->Step();
        ExpectAnswer("/shutdown");
    }

    // Stream pointers from the manager are looked up and used inside one such call. A failing
    // ASSERT in the operation returns from the operation alone, so Unlock still runs.
    void Locked(const std::function<void()>& operation)
    {
        m_manager->Lock();
        operation();
        m_manager->Unlock();
    }

    // Opens a new connection for each query, so it sees what the manager has committed. Each row
    // comes back as one string with its columns joined by '|'.
    std::vector<std::string> Rows(const std::string& sql)
    {
        return OutsideConnection(Reports() + "Stall_Report.db").Rows(sql);
    }

    // The end time and end payload of every stored trace of a type.
    std::vector<std::string> Ends(const std::string& type)
    {
        // The type goes into the SQL text as it stands, so pass a plain stream type name without
        // quotes.
        return Rows("SELECT EndTimeUTC, EndPayload FROM Traces WHERE StreamType = '" + type + "';");
    }

    // Hands over the records logged since the last call and removes them. A test with several
    // checks on the same records must keep the returned list, and a bare call discards what was
    // logged so far.
    std::vector<std::string> Messages() { return m_log.Messages(); }

    // Shared by all tests in the process and not set back between them, so tests may rely on
    // differences in time but not on the value itself.
    static inline int64_t s_clockSeconds = 1000;
    TempDir m_dir;
    LogCapture m_log;
    CAppBusQueue m_fromDevice;
    CAppBusQueue m_toDevice;
    CAppBusQueue m_fromChannel;
    CAppBusQueue m_toChannel;
    // Declared last and therefore destroyed first, while the queues it holds pointers to still
    // exist.
    std::unique_ptr<CReportManager> m_manager;
};

TEST_F(ReportManagerTest, FirstStartRegistersTheFixedStreamsStampsAndPersistsIntoFileA)
{
    Boot();

    const std::vector<std::string> messages = Messages();
    EXPECT_THAT(messages, Contains("Info | **** Boot started."));
    EXPECT_THAT(messages, Contains("Warning | No valid persisted streams file exists, starting with fresh streams"));
    EXPECT_THAT(messages, Contains("Info | **** Boot Complete"));
    EXPECT_THAT(messages, Not(Contains(HasSubstr("dirty shutdown time"))));
    EXPECT_TRUE(std::filesystem::is_directory(Reports() + "generated"));
    EXPECT_TRUE(ParseDateTimeT(testing_support::ReadFile(Reports() + "process_1.ts")).IsSet());
    EXPECT_FALSE(ReportExists("process_2.ts"));

    std::vector<std::string> expectedKeys;
    for (const std::unique_ptr<CBaseStateStream>& stream : CreateFixedStateStreams()) {
        expectedKeys.push_back(stream->GetKey());
    }
    // GetStreams is expected to walk its streams in ascending key order, so just the expected list
    // needs sorting.
    std::sort(expectedKeys.begin(), expectedKeys.end());
    std::vector<std::string> keys;
    Locked([&] {
        for (const auto& [key, stream] : m_manager->GetStreams()) {
            keys.push_back(key);
        }
        EXPECT_EQ(m_manager->FindStreamByClass<CBadSensorStateStream>("Sonar"),
                  m_manager->FindStream("BadSensor", "Sonar"));
        EXPECT_EQ(m_manager->GetStreamsByClass<CBadSensorStateStream>().size(), 3u);
        // The class matches here but the ID does not, and the lookup needs both.
        EXPECT_EQ(m_manager->FindStreamByClass<CCarStateStream>("x"), nullptr);
    });
    EXPECT_EQ(keys, expectedKeys);

    const Json::Value persisted = ReadReportJson("state_streams_a.json");
    EXPECT_EQ(persisted["Streams"].size(), expectedKeys.size());
    EXPECT_TRUE(ParseDateTimeT(persisted["Timestamp"].asString()).IsSet());
    EXPECT_FALSE(ReportExists("state_streams_b.json"));

    // Nothing changed since: the file is not written again.
    m_manager->Step();
    // The two files are written in turn, so another write would have created file B.
    EXPECT_FALSE(ReportExists("state_streams_b.json"));
}

// How the last run ended, read back from the trace the restored Running stream closes at start.
TEST_F(ReportManagerTest, DetectsHowTheLastRunEndedFromStampsPersistedTimeAndCrashRecord)
{
    const std::string persistedTime = "2021-03-04T05:00:00.000";
    // What the last run left on disk, and what the closed Running trace must then show. An empty
    // string still creates a file, unlike a null pointer.
    struct Case {
        const char* name;
        const char* stamp1;  // null: no file
        const char* stamp2;
        const char* crash;
        const char* endTime;
        int reason;
        const char* logged;
    };
    // The persisted time is 05:00. With stamps of 05:06 and 05:07 the later one wins and the trace
    // ends at 05:07; if neither stamp can be read, the end falls back to 05:00. Without any marker
    // the reason is 101, a stamp file gives 0 even when it holds garbage, and a crash record alone
    // gives 21.
    const Case cases[] = {
        { "clean", nullptr, nullptr, nullptr, "2021-03-04 05:00:00.000", 101, nullptr },
        { "second stamp only readable", "garbage", "2021-03-04T05:07:00.000", nullptr, "2021-03-04 05:07:00.000", 0,
          "Info | Using second timestamp as dirty shutdown time, 2021-03-04T05:07:00.000" },
        { "later first stamp", "2021-03-04T05:08:00.000", "2021-03-04T05:07:00.000", nullptr, "2021-03-04 05:08:00.000",
          0, "Info | Using first timestamp as dirty shutdown time, 2021-03-04T05:08:00.000" },
        { "later second stamp", "2021-03-04T05:06:00.000", "2021-03-04T05:07:00.000", nullptr,
          "2021-03-04 05:07:00.000", 0,
          "Info | Using second timestamp as dirty shutdown time, 2021-03-04T05:07:00.000" },
        { "both stamps garbage", "x", "", nullptr, "2021-03-04 05:00:00.000", 0,
          "Info | Dirty shutdown detected, but both files are corrupted. Using timestamp (2021-03-04T05:00:00.000) "
          "from persisted streams." },
        { "crash record only", nullptr, nullptr, "frame 1\nframe 2", "2021-03-04 05:00:00.000", 21,
          "Info | Crash report file detected" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager has to be gone before its folder is deleted, since it works on the database
        // file in there. The framework's own TearDown then matches the last SetUp of the loop.
        TearDown();
        std::filesystem::remove_all(m_dir.Str() + "root");
        SetUp();

        CRunningStateStream running;
        running.StartRunning(CSystemTime(2021, 3, 4), "1.2", "", {});
        WriteReport("state_streams_a.json", StreamsFile({ Persisted(running) }, persistedTime));
        const std::pair<const char*, const char*> files[] = { { "process_1.ts", c.stamp1 },
                                                              { "process_2.ts", c.stamp2 },
                                                              { "crash_record.txt", c.crash } };
        for (const auto& [file, text] : files) {
            if (text) {
                WriteReport(file, text);
            }
        }
        Boot();

        const std::vector<std::string> ends = Ends("Running");
        // A trace reaches the table when it is closed, so the one row is the restored trace; the
        // Running trace of the new run is still open.
        ASSERT_EQ(ends.size(), 1u);
        // The row reads as end time, '|', payload. Splitting at the first '|' is right because the
        // time contains none, whatever the payload holds.
        const Json::Value endPayload = ParseJson(ends[0].substr(ends[0].find('|') + 1));
        EXPECT_EQ(ends[0].substr(0, ends[0].find('|')), c.endTime);
        EXPECT_EQ(endPayload["ShutdownReason"].asInt(), c.reason);
        if (c.crash) {
            EXPECT_EQ(endPayload["CrashCallStack"].asString(), c.crash);
        }
        if (c.logged) {
            EXPECT_THAT(Messages(), Contains(c.logged));
        }
        // Every marker of the last run is gone; this run has written its first stamp.
        EXPECT_FALSE(ReportExists("crash_record.txt"));
        EXPECT_FALSE(ReportExists("process_2.ts"));
        EXPECT_TRUE(ReportExists("process_1.ts"));
    }
}

TEST_F(ReportManagerTest, StampsEveryMinuteIntoTheTwoFilesInTurn)
{
    Boot();
    const std::string first = testing_support::ReadFile(Reports() + "process_1.ts");
    // With the boot stamp at 1000, the step at 1059 is still within the minute, the one at 1060
    // writes process_2.ts, and the one at 1120 goes back to process_1.ts.
    s_clockSeconds += 59;
    m_manager->Step();
    EXPECT_FALSE(ReportExists("process_2.ts"));

    s_clockSeconds += 1;
    m_manager->Step();
    EXPECT_TRUE(ParseDateTimeT(testing_support::ReadFile(Reports() + "process_2.ts")).IsSet());
    EXPECT_EQ(testing_support::ReadFile(Reports() + "process_1.ts"), first) << "the older stamp stays";

    // With the old file gone, the next stamp shows by the file's return, without comparing two
    // times that lie close together.
    std::filesystem::remove(Reports() + "process_1.ts");
    s_clockSeconds += 60;
    m_manager->Step();
    EXPECT_TRUE(ParseDateTimeT(testing_support::ReadFile(Reports() + "process_1.ts")).IsSet());
}

TEST_F(ReportManagerTest, APersistedFileThatCannotBeWrittenIsLoggedAndTheNextWriteGoesToTheOther)
{
    // A folder under the name of file A makes opening it for writing fail, whatever rights the
    // test runs with.
    std::filesystem::create_directories(Reports() + "state_streams_a.json");
    Boot();
    EXPECT_THAT(Messages(),
                Contains("Error | Failed to persist state streams to file -- trace information could be lost"));
    EXPECT_FALSE(ReportExists("state_streams_b.json"));

    // Opening a trace gives the manager a change to persist. That write goes to file B, so the
    // failed write has used up A's turn.
    Locked([&] { m_manager->FindStreamByClass<CCarStateStream>("")->OpenTraceNow(); });
    m_manager->Step();
    EXPECT_EQ(ReadReportJson("state_streams_b.json")["Streams"].size(), CreateFixedStateStreams().size());
}

TEST_F(ReportManagerTest, DirtyStopWithoutAnyReadableTimeUsesNow)
{
    // The stamp file marks a dirty stop but holds no time, and without a persisted file there is
    // no time to fall back on either.
    WriteReport("process_2.ts", "not a time");
    Boot();

    EXPECT_THAT(Messages(), Contains("Error | Dirty shutdown detected, but no valid timestamp acquired (even from "
                                     "persisted streams). Using now as the timestamp."));
    // A dirty stop opens the disconnected trace at the stop time, here now.
    Locked([&] {
        const CBaseStateStream* disconnected = m_manager->FindStream("StallDisconnected", "");
        ASSERT_TRUE(disconnected);
        EXPECT_TRUE(disconnected->IsTraceOpen());
        EXPECT_TRUE(disconnected->GetStartTime().IsSet());
    });
}

TEST_F(ReportManagerTest, LoadsTheNewerUsablePersistedFile)
{
    // The two start times differ so that the restored car stream shows which file was chosen.
    const CSystemTime aStart(2021, 1, 1, 1);
    const CSystemTime bStart(2021, 2, 2, 2);
    struct Case {
        const char* name;
        std::string fileA;
        std::string fileB;
        CSystemTime carStart;
        const char* logged;
    };
    // On equal timestamps file A wins, and one millisecond more, .009 against .008, is enough for
    // B. In the last three cases B is dated 2020, so it is chosen because A cannot be used and not
    // because it is newer.
    const Case cases[] = {
        { "equal timestamps", StreamsFile({ OpenCarStream(aStart) }, "2021-03-04T05:06:07.008"),
          StreamsFile({ OpenCarStream(bStart) }, "2021-03-04T05:06:07.008"), aStart,
          "Info | Loading persisted streams (ts 2021-03-04T05:06:07.008) from file A" },
        { "B newer", StreamsFile({ OpenCarStream(aStart) }, "2021-03-04T05:06:07.008"),
          StreamsFile({ OpenCarStream(bStart) }, "2021-03-04T05:06:07.009"), bStart,
          "Info | Loading persisted streams (ts 2021-03-04T05:06:07.009) from file B" },
        { "A cut short", StreamsFile({ OpenCarStream(aStart) }, "2021-03-04T05:06:07.008").substr(0, 40),
          StreamsFile({ OpenCarStream(bStart) }, "2020-01-01T00:00:00.000"), bStart,
          "Warning | Persisted stream file A is corrupted" },
        { "A without timestamp", R"({ "Streams": [] })",
          StreamsFile({ OpenCarStream(bStart) }, "2020-01-01T00:00:00.000"), bStart,
          "Warning | Persisted stream file A has invalid contents" },
        { "A not an object", "[1, 2]", StreamsFile({ OpenCarStream(bStart) }, "2020-01-01T00:00:00.000"), bStart,
          "Warning | Persisted stream file A is corrupted" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        std::filesystem::remove_all(m_dir.Str() + "root");
        SetUp();
        WriteReport("state_streams_a.json", c.fileA);
        WriteReport("state_streams_b.json", c.fileB);

        Boot();

        EXPECT_THAT(Messages(), Contains(c.logged));
        // The car trace left open by the chosen file is closed at start.
        Locked([&] {
            const CCarStateStream* car = m_manager->FindStreamByClass<CCarStateStream>("");
            ASSERT_TRUE(car);
            // Closing a trace leaves its start time in the stream, so the origin can still be read
            // after boot.
            EXPECT_EQ(car->GetStartTime(), c.carStart);
        });
    }
}

TEST_F(ReportManagerTest, RestoresPersistedElementsByType)
{
    CModalStateStream modal("LearnMoreModal");
    modal.OpenTrace(CSystemTime(2021, 3, 4, 5));
    CSoftwareInstallStateStream install("pkg-7");
    install.StartRunning();
    // The two bad elements, one with a number as its ID and one of an unknown type, come before
    // the good ones. The good ones load only if a bad element is skipped without ending the load.
    Json::Value badId;
    badId["ID"] = 5;
    badId["Type"] = "Car";
    Json::Value unknown;
    unknown["ID"] = "";
    unknown["Type"] = "Teleporter";
    WriteReport("state_streams_a.json",
                StreamsFile({ badId, unknown, Persisted(modal), Persisted(install) }, "2021-03-04T06:00:00.000"));

    Boot();

    const std::vector<std::string> messages = Messages();
    EXPECT_THAT(messages, Contains(HasSubstr("Error | Invalid format of stream object while loading streams: {")));
    // The two spaces are correct: the empty ID stands between the type and the next word.
    EXPECT_THAT(messages, Contains("Warning | Unknown stream Teleporter  contained in persisted file"));
    Locked([&] {
        // The two dynamic streams are treated differently: the modal's trace is closed and its
        // stream dropped, while the install stays with its trace open.
        EXPECT_EQ(m_manager->FindStream("Modal", "LearnMoreModal"), nullptr);
        const CBaseStateStream* restored = m_manager->FindStreamByClass<CSoftwareInstallStateStream>("pkg-7");
        ASSERT_TRUE(restored);
        EXPECT_TRUE(restored->IsTraceOpen());
    });
    // The modal of the last run was closed and stored with this stall's identity.
    EXPECT_THAT(Rows("SELECT StreamIdentifier, StartTimeUTC, Store, Stall, StallType FROM Traces "
                     "WHERE StreamType = 'Modal';"),
                ElementsAre("LearnMoreModal|2021-03-04 05:00:00.000|12|4|VOLM4"));
}

TEST_F(ReportManagerTest, StoresEventsAndTracesWithTheStallIdentityOfANeverSetUpStall)
{
    // SetUp has already built the manager with store 12 and stall 4. Rows carrying -1 show that
    // the identity is not fixed at that point.
    g_pConfiguration->SetInt("Setup", "StoreNumber", -1, "Test");
    g_pConfiguration->SetInt("Setup", "StallNumber", -1, "Test");
    Boot();

    Locked([&] {
        // VisitPhaseName(2) gives PreOrder_RedBtn, and starting that phase is what records the Red
        // Button Push event. Its own trace stays open, so the Traces table holds the car alone.
        m_manager->FindStreamByClass<CVisitPhaseStateStream>("")->StartPhase(VisitPhaseName(2), 3);
        CCarStateStream* car = m_manager->FindStreamByClass<CCarStateStream>("");
        car->OpenTraceNow();
        car->CloseTraceNow();
    });
    m_manager->Step();

    EXPECT_THAT(Rows("SELECT Event, Store, Stall, StallType FROM Events;"), ElementsAre("Red Button Push|-1|-1|VOLM4"));
    EXPECT_THAT(Rows("SELECT StreamType, Store, Stall, StallType FROM Traces;"), ElementsAre("Car|-1|-1|VOLM4"));
    EXPECT_EQ(OutsideConnection(Reports() + "Stall_Report.db").Rows("PRAGMA integrity_check;"),
              std::vector<std::string> { "ok" });
}

TEST_F(ReportManagerTest, RemovedStreamIsDroppedAtTheNextStepAndLeavesThePersistedFile)
{
    Boot();
    Locked([&] {
        // Adding the same type and ID twice is deliberate: the second stream replaces the first
        // with a warning, and the trace is then opened on the one that stayed.
        m_manager->AddStream(std::make_unique<CModalStateStream>("LearnMoreModal"));
        m_manager->AddStream(std::make_unique<CModalStateStream>("LearnMoreModal"));
        m_manager->FindStreamByClass<CModalStateStream>("LearnMoreModal")->OpenTraceNow();
    });
    m_manager->Step();
    EXPECT_THAT(Messages(), Contains("Warning | Duplicate dynamic state stream Modal_LearnMoreModal -- replacing old "
                                     "with new, may cause data loss"));
    const auto persistedKeys = [&](const std::string& file) {
        std::vector<std::string> keys;
        // Kept in a variable because the loop walks a reference into it; a temporary document
        // would be destroyed before the first pass.
        const Json::Value document = ReadReportJson(file);
        for (const Json::Value& stream : document["Streams"]) {
            keys.push_back(stream["Type"].asString() + "_" + stream["ID"].asString());
        }
        return keys;
    };
    // The files take turns: boot wrote A, the added stream goes to B, and its removal goes to A
    // again.
    EXPECT_THAT(persistedKeys("state_streams_b.json"), Contains("Modal_LearnMoreModal"));

    Locked([&] {
        // Removal takes effect in the next step, so a pointer found under the same lock stays
        // valid until then. An unknown stream is reported at once.
        m_manager->RemoveStream("Modal", "LearnMoreModal");
        m_manager->RemoveStream("Modal", "Nothing");
        EXPECT_NE(m_manager->FindStream("Modal", "LearnMoreModal"), nullptr) << "kept until the next step";
    });
    EXPECT_THAT(Messages(), Contains("Error | Attempt to delete nonexistent state stream Modal_Nothing"));
    m_manager->Step();

    Locked([&] { EXPECT_EQ(m_manager->FindStream("Modal", "LearnMoreModal"), nullptr); });
    EXPECT_THAT(persistedKeys("state_streams_a.json"), Not(Contains("Modal_LearnMoreModal")));
}

TEST_F(ReportManagerTest, LogsUnexpectedDevicePacketsAndGoesOn)
{
    // Before boot a stray packet costs a warning and leaves the manager idle, so the boot that
    // follows works as usual.
    Send("GET", "/status");
    m_manager->Step();
    EXPECT_THAT(Messages(), ElementsAre("Warning | (Idle) Unexpected stall device packet GET,/status"));

    Boot();
    // Discards the records of the boot, so the exact list below covers the five packets alone.
    Messages();
    Send("POST", "/boot");
    Send("GET", "/report", "RQST");
    Send("POST", "/thing", "DATA");
    Send("POST", "/reload/config");
    Send("POST", "/stall/local");
    // One step handles all five packets. The last two are accepted without a log line, which is
    // why just three errors are expected, and none of the five is answered.
    m_manager->Step();
    EXPECT_THAT(Messages(), ElementsAre("Error | Unhandled cmd packet (POST,/boot)",
                                        "Error | Unhandled request packet in run local (GET,/report)",
                                        "Error | Unknown packet type DATA (POST,/thing)"));
    EXPECT_FALSE(m_toDevice.HasItems());
}

TEST_F(ReportManagerTest, CleanShutdownPersistsOpenTracesRemovesMarkersAndBootsAgain)
{
    Boot();
    // Boot removes a crash record it finds, so this one is written afterwards and is left for the
    // shutdown to remove.
    WriteReport("crash_record.txt", "written after start");
    Locked([&] { m_manager->FindStreamByClass<CCarStateStream>("")->OpenTrace(CSystemTime(2021, 3, 4, 5)); });
    m_manager->Step();

    Shutdown();

    EXPECT_THAT(Messages(), Contains("Info | **** Shutdown Complete"));
    for (const char* marker : { "process_1.ts", "process_2.ts", "crash_record.txt" }) {
        EXPECT_FALSE(ReportExists(marker)) << marker;
    }
    // Writes so far: the first Run step (A), the car's change (B), the shutdown (A).
    const Json::Value persisted = ReadReportJson("state_streams_a.json");
    EXPECT_EQ(persisted["Streams"].size(), CreateFixedStateStreams().size());
    bool carFound = false;
    for (const Json::Value& stream : persisted["Streams"]) {
        if (stream["Type"] == "Car") {
            carFound = true;
            EXPECT_TRUE(stream["IsTraceOpen"].asBool());
            EXPECT_EQ(stream["StartTime"].asString(), "2021-03-04T05:00:00.000");
        }
    }
    EXPECT_TRUE(carFound);

    // A later boot restores from the newer file, finds the run ended cleanly and closes the car trace at the
    // time of the shutdown's write.
    Boot();
    // The check for the completed shutdown has already taken the earlier records, so this looks at
    // the second boot alone.
    EXPECT_THAT(Messages(), Not(Contains(HasSubstr("dirty shutdown"))));
    // The persisted time has a T between date and time where the database has a space, so it is
    // parsed and formatted again before the two are compared.
    EXPECT_THAT(Rows("SELECT StartTimeUTC, EndTimeUTC FROM Traces WHERE StreamType = 'Car';"),
                ElementsAre("2021-03-04 05:00:00.000|" +
                            std::string(FormatDateTime(ParseDateTimeT(persisted["Timestamp"].asString())))));
}

TEST_F(ReportManagerTest, RebuildsACorruptDatabaseAndSetsAsideAnOldOne)
{
    struct Case {
        const char* name;
        // Runs after SetUp and before Boot, so the manager finds the prepared file when it opens
        // the database.
        std::function<void(const std::string& path)> prepare;
        const char* logged;
        bool generated;
    };
    // A block of 4096 x characters has no SQLite header and cannot be read as a database. The
    // other file is valid but carries version 4.
    const Case cases[] = {
        { "corrupt", [&](const std::string&) { WriteReport("Stall_Report.db", std::string(4096, 'x')); },
          "Warning | Corrupt database, recovering now", false },
        { "old schema",
          [&](const std::string& path) {
              std::filesystem::create_directories(Reports());
              // The connection ends with the lambda, so it no longer holds the file when the
              // manager opens it.
              OutsideConnection old(path);
              ASSERT_TRUE(old.Run("CREATE TABLE SchemaInfo (Timestamp TEXT, SchemaVersion TEXT);"
                                  "INSERT INTO SchemaInfo VALUES ('2020-01-01 00:00:00.000', '4');"));
          },
          "Info | Detected old schema version, generating and refreshing", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        std::filesystem::remove_all(m_dir.Str() + "root");
        SetUp();
        c.prepare(Reports() + "Stall_Report.db");

        Boot();

        EXPECT_THAT(Messages(), Contains(c.logged));
        EXPECT_EQ(Rows("PRAGMA integrity_check;"), std::vector<std::string> { "ok" });
        EXPECT_EQ(Rows("SELECT SchemaVersion FROM SchemaInfo;"),
                  std::vector<std::string> { std::to_string(CSQLiteReportDatabase::kSchemaVersion) });
        // A file set aside leaves a report in the generated folder. The corrupt one is replaced
        // without a copy, so the folder stays empty.
        EXPECT_EQ(!std::filesystem::is_empty(Reports() + "generated"), c.generated);
    }
}

TEST_F(ReportManagerTest, ConfigurationSecretsReachNeitherTheStreamFilesNorTheDatabase)
{
    g_pConfiguration->SetString("App", "AdminLogin", "s3cret-admin", "Test");
    g_pConfiguration->MarkSecret("App", "AdminLogin");
    Json::Value config;
    // The same value goes into all six configurations handed to StartConfig, so a copy that slips
    // through from one of them is enough to fail the search.
    config["App"]["AdminLogin"] = "s3cret-admin";
    Boot();
    Locked([&] {
        auto* stream = m_manager->FindStreamByClass<CCurrentConfigStateStream>("");
        stream->StartConfig(config, config, config, config, config, config);
    });
    m_manager->Step();
    // The open trace was written to a stream file by the step before. Closing it makes the next
    // step store it in the database, so both kinds of storage have handled the payload.
    Locked([&] { m_manager->FindStreamByClass<CCurrentConfigStateStream>("")->CloseTraceNow(); });
    m_manager->Step();
    Shutdown();

    // Shows that the trace was stored at all; without that, the search below would pass on a
    // database that never held the configuration.
    ASSERT_EQ(Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = 'CurrentConfig';"),
              std::vector<std::string> { "1" });
    for (const char* file : { "state_streams_a.json", "state_streams_b.json", "Stall_Report.db" }) {
        // The files are searched as raw bytes, the database included, so text in any of its pages
        // would be found.
        EXPECT_EQ(testing_support::ReadFile(Reports() + file).find("s3cret-admin"), std::string::npos) << file;
    }
}

TEST_F(ReportManagerTest, FacadeThreadsChangeStreamsWhileTheWorkerStoresThem)
{
    // From here on the manager's own thread does the stepping, so the test waits for results and
    // does not call Step().
    ASSERT_TRUE(m_manager->Start());
    Send("POST", "/boot");
    ASSERT_TRUE(testing_support::WaitFor([&] { return m_toDevice.HasItems(); }));
    ExpectAnswer("/boot");

    constexpr int kTraces = 100;
    std::thread facade([&] {
        for (int i = 0; i < kTraces; ++i) {
            // Each EndTrace() yields one stored trace, so 100 calls must end as 100 rows. Fewer
            // would mean that a change was lost between the two threads.
            Locked([&] { m_manager->FindStreamByClass<CRedButtonStateStream>("")->EndTrace(); });
        }
    });
    // Info records come from the managers' own threads, without the manager lock.
    m_manager->SetSoftwareInfo(std::make_unique<CVOLM4_SoftwareStatus>());
    // A second record of the same kind follows at once, so it may arrive while the worker has yet
    // to deal with the first.
    m_manager->SetSoftwareInfo(std::make_unique<CVOLM4_SoftwareStatus>());
    m_manager->SetMarketingInfo(std::make_unique<CVOLM4_MarketingStatus>());
    facade.join();
    // The worker stores the traces in its own time, so the count is polled until it reaches the
    // expected number.
    EXPECT_TRUE(testing_support::WaitFor([&] {
        return Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = 'RedButton';") ==
               std::vector<std::string> { std::to_string(kTraces) };
    }));

    Send("POST", "/shutdown");
    ASSERT_TRUE(testing_support::WaitFor([&] { return m_toDevice.HasItems(); }));
    ExpectAnswer("/shutdown");
    EXPECT_TRUE(m_manager->Stop());
    // Released after the worker has stopped, so no thread of the manager can still be using the
    // records.
    m_manager->ReleaseInfoRecords();
}

// The worker writes the database and the persisted file after it has let go of the manager lock: a disk that
// holds a write up holds up no other caller of the streams. The next persisted file is a pipe here, so the
// worker's write waits until the test reads it.
TEST_F(ReportManagerTest, AWriteThatHangsHoldsUpNoCallerOfTheStreams)
{
    Boot();
    // Boot has written file A, so the next write goes to B. The pipe is made after boot for that
    // reason, and opening it for writing blocks until a reader opens the other end.
    ASSERT_EQ(mkfifo((Reports() + "state_streams_b.json").c_str(), 0600), 0);
    Locked([&] { m_manager->FindStreamByClass<CRedButtonStateStream>("")->EndTrace(); });
    std::thread worker([&] { m_manager->Step(); });
    // The trace is stored just before the file is written.
    ASSERT_TRUE(testing_support::WaitFor([&] {
        // Once the row can be seen, the worker is past the part that needs the lock and is about
        // to write the file.
        return Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = 'RedButton';") == std::vector<std::string> { "1" };
    }));

    // Atomic because this thread polls it while the caller thread sets it.
    std::atomic<bool> called = false;
    std::thread caller([&] {
        Locked([&] { m_manager->FindStreamByClass<CRedButtonStateStream>("")->EndTrace(); });
        called = true;
    });
    // An EXPECT, so that a failure still goes on to read the pipe; returning here would leave the
    // worker blocked in its write.
    EXPECT_TRUE(testing_support::WaitFor([&] { return called.load(); }));

    // Reading lets the worker's write go on, whatever happened above. The worker first opens the file only to make
    // sure it exists: a read that meets that opening ends empty, and the next one waits for the write.
    std::string text;
    // The limit ends the test if the worker never writes, where the loop would otherwise spin for
    // ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (text.empty() && std::chrono::steady_clock::now() < deadline) {
        text = testing_support::ReadFile(Reports() + "state_streams_b.json");
    }
    // Both threads are joined before the next ASSERT, which returns from the test on failure:
    // destroying a std::thread that is still joinable ends the program.
    worker.join();
    caller.join();
    ASSERT_FALSE(text.empty()) << "the worker wrote nothing";
    EXPECT_TRUE(ParseJson(text)["Streams"].isArray());

    // The second trace is stored by the next pass.
    m_manager->Step();
    // That pass persists into file A, an ordinary file, so it does not wait for a reader.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Traces WHERE StreamType = 'RedButton';"), std::vector<std::string> { "2" });
}

// Records the database could not take (another connection holds it past the busy limit) are stored by a later
// pass, before the records that came after them.
TEST_F(ReportManagerTest, RecordsABusyDatabaseRefusedAreStoredLaterInTheirOrder)
{
    Boot();
    OutsideConnection holder(Reports() + "Stall_Report.db");
    // An exclusive transaction keeps other connections from writing, so the next step gives up on
    // the insert and the record stays queued.
    ASSERT_TRUE(holder.Run("BEGIN EXCLUSIVE;"));
    Locked([&] { m_manager->FindStreamByClass<CRedButtonStateStream>("")->EndTrace(); });
    m_manager->Step();
    Locked([&] { m_manager->FindStreamByClass<CCarStateStream>("")->OpenTraceNow(); });
    Locked([&] { m_manager->FindStreamByClass<CCarStateStream>("")->CloseTraceNow(); });
    // The hold ends before the next step, which then finds the old RedButton record and the new
    // Car record waiting together.
    ASSERT_TRUE(holder.Run("COMMIT;"));
    m_manager->Step();

    // Rowids grow in the order of insertion, so sorting by them shows that the refused record went
    // in first.
    EXPECT_THAT(Rows("SELECT StreamType FROM Traces ORDER BY rowid;"), ElementsAre("RedButton", "Car"));
}

TEST(VisitPhaseName, NamesTheSevenPhasesAndNothingElse)
{
    // The names cover 0 to 6; -1 and 7 lie just outside on either side and must give Unknown.
    const std::pair<int, const char*> cases[] = {
        { -1, "Unknown" },       { 0, "Empty" }, { 1, "PreOrder" },  { 2, "PreOrder_RedBtn" }, { 3, "Ordering" },
        { 4, "WaitForPayment" }, { 5, "Paid" },  { 6, "Delivered" }, { 7, "Unknown" }
    };
    for (const auto& [phase, name] : cases) {
        EXPECT_EQ(VisitPhaseName(phase), name) << phase;
    }
}

}  // namespace

}  // namespace report_manager_test
