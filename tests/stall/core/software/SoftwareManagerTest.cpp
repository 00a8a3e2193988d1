/*
 * Drives the software manager through its packet queues and checks downloads, installs, version
 * upgrades, shutdown and status reporting against a real folder tree. A fixture holds the other
 * end of each queue: helpers push packets as the stall device, the store or the module manager,
 * run a counted number of steps on the test's own thread, then drain what the manager sent. Time
 * for the timers stands still until a test moves the shared clock, so pauses can be checked to the
 * second. Files written before a step act as downloads or leftovers from an earlier run, and the
 * scripts in them really run. Most tests boot the manager first, since it must be in Run mode
 * before it does its work. The last tests call the schedule lists and the time reading directly,
 * without a manager.
 */
#include "stall/core/software/SoftwareManager.h"

#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/VOLM4_SoftwareMessage.h"
#include "data/volm4/VOLM4_SoftwareStatus.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ZoneScope.h"
#include "utilities/IsoTime.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Slot = CAppBusPacket::PayloadIndex;
using State = CSoftwareManager::SoftwareCheckState;
using testing_support::LogCapture;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ZoneScope;

// Seconds, as the manager's timers see them. Nothing but a test moves this, so any number of steps
// can run without a timer expiring; SetUp puts it back to 1000 because it outlives each fixture.
int64_t g_now = 1000;
int64_t TestClock() { return g_now; }

// The manager with its step run on the test's thread.
class SteppedManager : public CSoftwareManager {
public:
    using CSoftwareManager::Step;
};

// One packet taken from a queue. The verb and resource are copied out for easy comparison, while
// the packet itself is kept so that a test can still look at or take its payload.
struct Sent {
    std::string verb;
    std::string resource;
    std::unique_ptr<CAppBusPacket> packet;
};

// A software manager in a root folder of the test's own, with the test as its stall device, module manager
// and software channel. Time zone pinned to UTC; the timers run on a clock the test moves.
class SoftwareManagerTest : public ::testing::Test {
public:
    // The order matters: the configuration must exist before the root folder is set in it, and the
    // clock, folders and queues are given to the manager before Initialize.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        g_now = 1000;
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", Root(), "Test");
        m_manager.SetClockForTest(&TestClock);
        // The last folder name makes v1 the running version. The upgrade tests rely on this when
        // they expect v1 as the backup, or a switch to v1 that needs no restart.
        m_manager.SetProgramFolderForTest(Root() + "bin/stall/versions/v1/");
        // In each pair the first queue is the one the manager writes and the test drains; the
        // second is the one the test fills and the manager reads.
        m_manager.SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_manager.SetModuleManagerQueues(&m_toModules, &m_fromModules);
        m_manager.SetChannelQueues(&m_toChannel, &m_fromChannel);
        m_manager.Initialize();
    }

    // The manager is cleaned up while the configuration still exists, and the configuration goes
    // last.
    void TearDown() override
    {
        m_manager.Cleanup();
        DeleteConfiguration();
    }

    // Ends with a slash, so Path can simply append a relative name, and folder paths built from it
    // compare equal to those the manager builds.
    std::string Root() const { return m_dir.Str() + "root/"; }
    std::string Path(const std::string& relative) const { return Root() + relative; }
    // Looks at the entry itself and does not follow a link, so a link that points nowhere still
    // counts as existing.
    bool Exists(const std::string& relative) const { return fs::exists(fs::symlink_status(Path(relative))); }
    // The "root/" prefix must match Root(), since the path given here is relative to the temporary
    // folder and not to the manager's root.
    void Write(const std::string& relative, const std::string& text) const { m_dir.Write("root/" + relative, text); }

    // Tests often ask for more steps than the work needs. The extra ones show that nothing further
    // happens while the clock stands still.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_manager.Step();
        }
    }

    // The fill function runs here, before the packet is queued, so callers may capture locals by
    // reference. A failed push ends this helper with a recorded failure, but the calling test goes
    // on.
    void FromDevice(const std::string& verb, const std::string& resource, std::function<void(CAppBusPacket&)> fill = {})
    {
        auto packet = MakePacket(verb, resource, "RQST");
        if (fill) {
            fill(*packet);
        }
        ASSERT_TRUE(m_fromDevice.Push(packet));
    }

    // The message travels in the first payload slot, the same slot in which StoreMessages looks
    // for the manager's own messages.
    void FromChannel(std::unique_ptr<CVOLM4_SoftwareMessage> message)
    {
        auto packet = MakePacket("POST", "channel/data", "DATA");
        packet->SetPayload(Slot::First, std::move(message));
        ASSERT_TRUE(m_fromChannel.Push(packet));
    }

    static std::unique_ptr<CVOLM4_SoftwareMessage> Message(const std::string& type, const std::string& what,
                                                           const std::vector<std::string>& ids = {})
    {
        auto message = std::make_unique<CVOLM4_SoftwareMessage>();
        message->SetType(type);
        message->SetFor(what);
        for (const std::string& id : ids) {
            message->AddPkgId(id);
        }
        return message;
    }

    // Answers one proposal. With false it is a refusal, after which the manager is expected to
    // propose again.
    void AllowRestart(bool allowed = true)
    {
        auto packet = MakePacket("POST", "/propose/upgrade", "RESP");
        packet->SetSuccess(allowed);
        ASSERT_TRUE(m_fromModules.Push(packet));
    }

    // Every packet the manager sent on a queue since the last look.
    static std::vector<Sent> Take(CAppBusQueue& queue)
    {
        // Empties the queue, so a second call sees just what was sent in between. Tests also call
        // it and drop the result to clear packets they do not want counted later.
        std::vector<Sent> sent;
        while (std::unique_ptr<CAppBusPacket> packet = queue.Pop()) {
            // The braces evaluate from left to right, so the verb and resource are read before the
            // packet is moved away.
            sent.push_back({ packet->GetVerb(), packet->GetResource(), std::move(packet) });
        }
        return sent;
    }
    static std::vector<std::string> Names(const std::vector<Sent>& sent)
    {
        std::vector<std::string> names;
        for (const Sent& s : sent) {
            names.push_back(s.verb + " " + s.resource);
        }
        return names;
    }
    // "Type For" of each message sent to the store.
    std::vector<std::string> StoreMessages()
    {
        // Drains the channel queue like Take. A packet without a software message shows up as "?",
        // so it makes a comparison fail instead of being skipped.
        std::vector<std::string> names;
        for (Sent& s : Take(m_toChannel)) {
            const auto* message = s.packet->GetPayload<CVOLM4_SoftwareMessage>(Slot::First);
            names.push_back(message ? message->GetType() + " " + message->GetFor() : "?");
        }
        return names;
    }

    void Boot()
    {
        // Twelve steps are enough for the whole start. The boot answer is taken off the queue
        // here, so later looks at the device queue begin empty.
        FromDevice("POST", "/boot");
        Steps(12);
        ASSERT_EQ(ComponentMode::Run, m_manager.GetMode());
        ASSERT_EQ(std::vector<std::string> { "POST /boot" }, Names(Take(m_toDevice)));
    }

    // Online, the transfer manager holding nothing and the store knowing of nothing: waiting for "/installs".
    void BootIdleOnline()
    {
        Boot();
        FromDevice("POST", "/stall/online");
        Steps(1);
        ASSERT_EQ(std::vector<std::string> { "POST /stall/version" }, StoreMessages());
        ASSERT_EQ(std::vector<std::string> { "GET /pending/package" }, Names(Take(m_toDevice)));
        // A failed answer is how the transfer manager says it holds no package.
        FromDevice("GET", "/pending/package", [](CAppBusPacket& p) { p.SetFailed(); });
        Steps(1);
        ASSERT_EQ(std::vector<std::string> { "GET /downloading/packages" }, StoreMessages());
        // An answer with neither an id nor a package means that the store knows of no download,
        // which ends the checks.
        FromChannel(Message("GET", "/downloading/packages"));
        Steps(1);
        ASSERT_EQ(State::IdleOnline, m_manager.GetCheckState());
    }

    // Booted and online: the transfer manager says it holds a package for this folder (null: none), and the store
    // answers the check with these ids, with a package when it has one.
    void CheckOnline(const char* pendingFolder, const std::vector<std::string>& qrnIds, bool qrnPackage)
    {
        GoOnline();
        AnswerPending(pendingFolder);
        Steps(1);
        // Throws away the question to the store, so that what a test reads afterwards was sent in
        // reaction to the store's answer.
        StoreMessages();
        AnswerCheck(qrnIds, qrnPackage);
        Steps(1);
    }

    // The steps of that check, each answer only queued.
    void GoOnline()
    {
        // Leaves the manager waiting for the transfer manager's answer, with both outgoing queues
        // emptied. Callers that expect exact messages later depend on those empty queues.
        Boot();
        FromDevice("POST", "/stall/online");
        Steps(1);
        StoreMessages();
        Take(m_toDevice);
    }
    void AnswerPending(const char* pendingFolder)
    {
        // Queues the answer without stepping, so a test can put another packet right behind it and
        // have both read in the same step.
        FromDevice("GET", "/pending/package", [&](CAppBusPacket& p) {
            if (pendingFolder) {
                auto package = Package({ 0 });
                package->SetDestinationFolder(pendingFolder);
                // The pending package goes in the second slot, unlike a finished package, which
                // ReturnPackage puts in the first.
                p.SetPayload(Slot::Second, std::move(package));
            } else {
                p.SetFailed();
            }
        });
    }
    void AnswerCheck(const std::vector<std::string>& qrnIds, bool qrnPackage)
    {
        // The ids and the package are set independently. The package's own entries do not matter
        // to the checks, so a single unfinished file will do.
        auto answer = Message("GET", "/downloading/packages", qrnIds);
        if (qrnPackage) {
            answer->SetPackage(Package({ 0 }));
        }
        FromChannel(std::move(answer));
    }

    static std::unique_ptr<CFileTransferPackage> Package(const std::vector<int>& statuses)
    {
        auto package = std::make_unique<CFileTransferPackage>();
        for (size_t i = 0; i < statuses.size(); ++i) {
            // Files are named by position, so statuses { 3, 4, 0 } give f0, f1 and f2 with remote
            // names remote/f0 and so on. Tests use these names to see which files are asked for
            // again.
            const std::string name = "f" + std::to_string(i);
            package->AddEntry(name, "remote/" + name, 3, "md5", statuses[i]);
        }
        return package;
    }

    // A package of the id as the transfer manager hands it back, its files with these statuses.
    std::unique_ptr<CFileTransferPackage> Finished(const std::string& id, const std::vector<int>& statuses) const
    {
        // The destination folder is what ties a returned package to its id, so it must have the
        // same form as the folder the manager put in its request.
        auto package = Package(statuses);
        package->SetDestinationFolder(Path("inbox/stall/software/" + id + "/"));
        return package;
    }

    // Sends "/installs" for the id and returns the package the manager asks the transfer manager for.
    std::unique_ptr<CFileTransferPackage> RequestInstall(const std::string& id)
    {
        // The manager must be in IdleOnline for this to lead to a download. The package has two
        // files, f0 and f1, both with status 0.
        auto message = Message("POST", "/installs", { id });
        message->SetPackage(Package({ 0, 0 }));
        FromChannel(std::move(message));
        Steps(1);
        // Null comes back unless exactly one packet was sent and it asks for a package, so a
        // refused id and a wrong reaction both read as "no request". The device queue is empty
        // afterwards either way.
        std::vector<Sent> sent = Take(m_toDevice);
        if (sent.size() != 1 || sent[0].resource != "/package") {
            return nullptr;
        }
        // Ownership passes to the caller, who can then set the statuses in the very package the
        // manager sent and hand it back.
        return sent[0].packet->TakePayload<CFileTransferPackage>(Slot::First);
    }

    void ReturnPackage(std::unique_ptr<CFileTransferPackage> package)
    {
        // The package is captured by reference because a std::function must be copyable and a
        // unique_ptr is not. That is sound here since the function runs before FromDevice returns.
        FromDevice("GET", "/package", [&](CAppBusPacket& p) { p.SetPayload(Slot::First, std::move(package)); });
    }

    // A package in the inbox as the download leaves it.
    void DownloadedPackage(const std::string& id, const std::string& script,
                           const std::string& activation = std::string())
    {
        // Holds what the mover needs: a script, a file in a subfolder to show that the copy goes
        // deep, and the done marker. An activation file is added only if its text is not empty.
        Write("inbox/stall/software/" + id + "/install.bat", script);
        Write("inbox/stall/software/" + id + "/sub/data.txt", "data");
        Write("inbox/stall/software/" + id + "/package.done", "");
        if (!activation.empty()) {
            Write("inbox/stall/software/" + id + "/activation.json", activation);
        }
    }

    // Lets the 15-second timers expire once.
    void Expire()
    {
        // Fifteen seconds is also the pace of the inbox scan, so tests that start from a
        // downloaded package call this after Boot to have it picked up.
        g_now += 15;
        Steps(1);
    }

    // Whether a line holding the text was logged since the last look.
    bool Logged(const std::string& part)
    {
        // Reading the messages uses them up. Two calls in a row therefore cannot both find lines
        // from the same stretch; a test that checks several texts takes the messages once and
        // searches the copy.
        bool found = false;
        for (const std::string& line : m_log.Messages()) {
            found = found || line.find(part) != std::string::npos;
        }
        return found;
    }

    // Members are destroyed in reverse order. The manager holds pointers to the queues, so it is
    // declared after them and goes first, and the folder outlives them both.
    TempDir m_dir;
    LogCapture m_log;
    CAppBusQueue m_toDevice, m_fromDevice, m_toModules, m_fromModules, m_toChannel, m_fromChannel;
    SteppedManager m_manager;
};

// ---- Download checker ----------------------------------------------------------------------------------------

TEST_F(SoftwareManagerTest, DownloadsThePackageTheStoreSendsAndMarksItDoneBeforeTellingTheStore)
{
    // The happy path in full: idle, request, files finished, marker written, store told, idle
    // again.
    BootIdleOnline();
    std::unique_ptr<CFileTransferPackage> request = RequestInstall("pkg1");
    ASSERT_TRUE(request);
    EXPECT_EQ(Path("inbox/stall/software/pkg1/"), request->GetDestinationFolder());
    EXPECT_EQ("software", request->GetPkgRequestSource());
    EXPECT_EQ(0, request->GetPkgPersistence());
    EXPECT_EQ(State::Downloading, m_manager.GetCheckState());

    // Status 3 stands for a finished file throughout these tests. With both files at 3 the package
    // counts as complete.
    for (int i = 0; i < request->GetEntryCount(); ++i) {
        request->SetEntryStatus(i, 3);
    }
    ReturnPackage(std::move(request));
    Steps(1);
    // The marker has to be there by the time the store hears "/downloaded", because after that the
    // store no longer offers the package.
    EXPECT_TRUE(Exists("inbox/stall/software/pkg1/package.done"));
    EXPECT_EQ(std::vector<std::string> { "POST /downloaded" }, StoreMessages());
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
}

TEST_F(SoftwareManagerTest, ADownloadWhoseDoneMarkerCannotBeMadeIsNotReportedDownloaded)
{
    BootIdleOnline();
    std::unique_ptr<CFileTransferPackage> request = RequestInstall("pkg1");
    ASSERT_TRUE(request);
    // A file where the package's folder should be.
    Write("inbox/stall/software/pkg1", "in the way");
    // The package comes back complete, so the marker is the one thing that fails: its path runs
    // through a plain file. The store must hear nothing, yet the manager has to be ready for the
    // next request.
    ReturnPackage(Finished("pkg1", { 3 }));
    Steps(1);
    EXPECT_TRUE(StoreMessages().empty());
    EXPECT_TRUE(m_log.Has("Failed to create done file in package pkg1"));
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
}

// The file transfer manager has already tried each failed file several times: the package is asked again once,
// after a pause, for its unfinished files, and a file that fails again has the download given up.
TEST_F(SoftwareManagerTest, AFailedDownloadIsAskedAgainAfterAPauseAndGivenUpWhenTheSameFileFailsAgain)
{
    BootIdleOnline();
    ASSERT_TRUE(RequestInstall("pkg1"));
    Write("inbox/stall/software/pkg1/f0", "done");
    // Of the three, f0 is finished, f1 failed and f2 was not finished, so f1 and f2 are what the
    // next request must name.
    ReturnPackage(Finished("pkg1", { 3, 4, 0 }));
    Steps(3);
    EXPECT_TRUE(Take(m_toDevice).empty()) << "asked again at once";
    // Nine seconds are still too few and the tenth brings the request, which pins the pause at
    // exactly 10 s.
    g_now += 9;
    Steps(2);
    EXPECT_TRUE(Take(m_toDevice).empty());
    g_now += 1;
    Steps(1);
    std::vector<Sent> sent = Take(m_toDevice);
    ASSERT_EQ(1U, sent.size());
    const auto* again = sent[0].packet->GetPayload<CFileTransferPackage>(Slot::First);
    ASSERT_TRUE(again);
    ASSERT_EQ(2, again->GetEntryCount());
    EXPECT_EQ("f1", again->GetEntry(0)->localFilename);
    EXPECT_EQ("f2", again->GetEntry(1)->localFilename);
    // The status is put back to 0 in the new request; otherwise the old failure would travel with
    // it.
    EXPECT_EQ(0, again->GetEntry(0)->status);
    EXPECT_EQ(State::Downloading, m_manager.GetCheckState());

    // Now f1 is finished but f2 fails. Having come back unfinished the first time as well, f2
    // reaches two downloads in a row and the whole package is given up.
    ReturnPackage(Finished("pkg1", { 3, 3, 4 }));
    Steps(1);
    EXPECT_TRUE(m_log.Has("File f2 of package pkg1 failed in 2 downloads in a row. Cancelling transfer."));
    // Giving up removes the folder with the files already fetched, f0 included, and the store is
    // not told that anything was downloaded.
    EXPECT_FALSE(Exists("inbox/stall/software/pkg1"));
    EXPECT_TRUE(StoreMessages().empty());
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
}

TEST_F(SoftwareManagerTest, AFileMissingOnTheServerCancelsTheDownload)
{
    BootIdleOnline();
    ASSERT_TRUE(RequestInstall("pkg1"));
    // A file already on disk, so that the check below shows a removal and not just a folder that
    // was never made.
    Write("inbox/stall/software/pkg1/f0", "part");
    // Status 7 means the server does not have the file. Asking again would not help, so the
    // download ends on the first such answer, without the pause and second try that status 4 gets.
    ReturnPackage(Finished("pkg1", { 3, 7 }));
    Steps(1);
    EXPECT_FALSE(Exists("inbox/stall/software/pkg1"));
    EXPECT_TRUE(m_log.Has("File remote/f1 does not exist on the server."));
    EXPECT_TRUE(StoreMessages().empty());
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
}

// A download refused for want of room is asked again, less and less often, however many times: the files done
// stay, and the rest is fetched once the disk takes it.
TEST_F(SoftwareManagerTest, ADownloadRefusedForWantOfRoomIsAskedAgainAfterAGrowingWaitUntilItFits)
{
    const int32_t noRoom = CFileTransferPackage::kStatusNoRoom;
    BootIdleOnline();
    ASSERT_TRUE(RequestInstall("pkg1"));
    Write("inbox/stall/software/pkg1/f0", "done");
    ReturnPackage(Finished("pkg1", { 3, noRoom, noRoom }));
    // The wait doubles from 15 s and stops growing at 240 s; the second 240 shows the cap.
    for (const int64_t wait : { 15, 30, 60, 120, 240, 240 }) {
        SCOPED_TRACE(wait);
        Steps(1);
        EXPECT_TRUE(
            m_log.Has("No room on the disk for package pkg1; asking for it again in " + std::to_string(wait) + " s"));
        // One second short of the wait nothing may be sent, and the next second must bring exactly
        // one request.
        g_now += wait - 1;
        Steps(2);
        EXPECT_TRUE(Take(m_toDevice).empty()) << "asked again before its wait";
        g_now += 1;
        Steps(1);
        std::vector<Sent> sent = Take(m_toDevice);
        ASSERT_EQ(1U, sent.size());
        auto again = sent[0].packet->TakePayload<CFileTransferPackage>(Slot::First);
        ASSERT_TRUE(again);
        // The finished f0 is left out of each new request, while the two files refused for room
        // are named again.
        ASSERT_EQ(2, again->GetEntryCount());
        EXPECT_EQ("f1", again->GetEntry(0)->localFilename);
        EXPECT_EQ("f2", again->GetEntry(1)->localFilename);
        // Refused once more. This reaches the manager in the first step of the next round, which
        // logs the next, longer wait.
        again->SetEntryStatus(0, noRoom);
        again->SetEntryStatus(1, noRoom);
        ReturnPackage(std::move(again));
    }
    // The last round of the loop left one more refusal queued. This step takes it, and after
    // another 240 s the request follows that is finally answered with finished files.
    Steps(1);
    g_now += 240;
    Steps(1);
    std::vector<Sent> sent = Take(m_toDevice);
    ASSERT_EQ(1U, sent.size());
    ReturnPackage(Finished("pkg1", { 3, 3 }));
    Steps(1);
    EXPECT_TRUE(Exists("inbox/stall/software/pkg1/f0"));
    EXPECT_TRUE(Exists("inbox/stall/software/pkg1/package.done"));
    EXPECT_EQ(std::vector<std::string> { "POST /downloaded" }, StoreMessages());
    // However many refusals there were, want of room must not count as failed downloads, which
    // would have cancelled the package after two.
    EXPECT_FALSE(Logged("Cancelling transfer"));
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
}

TEST_F(SoftwareManagerTest, PackageIdsThatAreNotOnePlainFolderNameAreRefused)
{
    // Files that must survive: a neighbour in the inbox and one outside it. An empty id or "."
    // would name the inbox folder itself, so a cleanup for such an id could take the neighbour
    // along.
    Write("inbox/stall/software/keep/file", "kept");
    Write("outside/file", "kept");
    BootIdleOnline();
    for (const std::string id : { "", ".", "..", "../../outside", "a/b", "..\\x", "/abs" }) {
        // Refusal shows as no request to the transfer manager and no change of state, so a proper
        // "/installs" can still follow.
        EXPECT_FALSE(RequestInstall(id)) << id;
        EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState()) << id;
    }
    EXPECT_EQ("kept", ReadFile(Path("inbox/stall/software/keep/file")));
    EXPECT_EQ("kept", ReadFile(Path("outside/file")));
}

TEST_F(SoftwareManagerTest, TheFileTransferAndStoreChecksAgreeOrTheStoresPackageIsFetched)
{
    struct Case {
        const char* pending;  // DestinationFolder of the transfer manager's package, null for none
        std::vector<std::string> qrnIds;
        bool qrnPackage;
        State after;
        bool fetches;
    };
    // When both name p1, the running download is simply waited for. When the store names p2, that
    // is fetched as well. When just the transfer manager has one, it is waited for without a
    // fetch. An id such as "../up" is ignored even though a package comes with it.
    const Case cases[] = {
        { "/x/inbox/stall/software/p1/", { "p1" }, true, State::Downloading, false },
        { "/x/inbox/stall/software/p1/", { "p2" }, true, State::Downloading, true },
        { nullptr, {}, false, State::IdleOnline, false },
        { "/x/inbox/stall/software/p1/", {}, false, State::Downloading, false },
        { nullptr, { "../up" }, true, State::IdleOnline, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qrnIds.empty() ? "none" : c.qrnIds[0]);
        // Starts the same manager over for each case, so that CheckOnline can boot it again.
        m_manager.Initialize();
        CheckOnline(c.pending, c.qrnIds, c.qrnPackage);
        EXPECT_EQ(c.after, m_manager.GetCheckState());
        // CheckOnline emptied this queue before the transfer manager answered, so whatever is here
        // now is a fetch.
        EXPECT_EQ(c.fetches ? 1U : 0U, Take(m_toDevice).size());
        StoreMessages();
    }
}

// A stop between the done marker and "/downloaded": the store still names the package at the next start. It is
// not fetched again into the inbox that holds it whole (the mover would take files cut short), the store is told.
TEST_F(SoftwareManagerTest, APackageDownloadedBeforeAStopIsNotFetchedAgainAndTheStoreIsTold)
{
    // Written before the boot, with its done marker, as if the program had stopped right after the
    // marker was made.
    DownloadedPackage("p1", "exit 0\n");
    CheckOnline(nullptr, { "p1" }, true);
    // The package sent along with the store's answer is not requested; the marker on disk is
    // enough to report the download.
    EXPECT_EQ(std::vector<std::string> { "POST /downloaded" }, StoreMessages());
    EXPECT_TRUE(Take(m_toDevice).empty());
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
    EXPECT_TRUE(Exists("inbox/stall/software/p1/sub/data.txt"));
}

// The transfer manager holds p1 from before a restart; the store names p2, which is fetched behind it. p1 finished
// first is not the download the manager waits for: it is dropped with its files, and p2 is the one marked done and
// told to the store. Strays whose folders are not theirs alone in the inbox keep their files.
TEST_F(SoftwareManagerTest, APackageHandedBackWhileAnotherDownloadsIsDroppedWithItsFilesAndTheDownloadGoesOn)
{
    // Three folders for three strays: p1 is an unfinished inbox package, "done" has its marker and
    // so is whole, and p3 lies outside the inbox. Only the first may be deleted.
    Write("inbox/stall/software/p1/f0", "p1!");
    Write("inbox/stall/software/done/f0", "whole");
    Write("inbox/stall/software/done/package.done", "");
    Write("elsewhere/p3/f0", "not the inbox");
    const std::string p1 = Path("inbox/stall/software/p1/");
    // The two sides disagree, so p2 is requested and becomes the awaited download, while the
    // transfer manager still holds p1.
    CheckOnline(p1.c_str(), { "p2" }, true);
    std::vector<Sent> sent = Take(m_toDevice);
    ASSERT_EQ(1U, sent.size());
    std::unique_ptr<CFileTransferPackage> p2 = sent[0].packet->TakePayload<CFileTransferPackage>(Slot::First);
    ASSERT_TRUE(p2);
    StoreMessages();

    for (const std::string& folder : { p1, Path("inbox/stall/software/done/"), Path("elsewhere/p3/") }) {
        auto stray = Package({ 3 });
        stray->SetDestinationFolder(folder);
        ReturnPackage(std::move(stray));
        Steps(1);
        // Checked right after each step, since a look at the log uses up the lines. The folder in
        // the text tells the strays apart.
        EXPECT_TRUE(Logged("Out-of-band file transfer package (" + folder + ") received in Downloading, dropping it"));
    }
    EXPECT_TRUE(StoreMessages().empty());
    EXPECT_FALSE(Exists("inbox/stall/software/p1"));
    // No stray may be taken for the awaited package, which would have made p2's folder with a done
    // marker in it.
    EXPECT_FALSE(Exists("inbox/stall/software/p2"));
    EXPECT_TRUE(Exists("inbox/stall/software/done/f0"));
    EXPECT_TRUE(Exists("elsewhere/p3/f0"));
    EXPECT_EQ(State::Downloading, m_manager.GetCheckState());

    // Finishing the real request shows that the three strays did not disturb the state that
    // identifies it.
    for (int i = 0; i < p2->GetEntryCount(); ++i) {
        p2->SetEntryStatus(i, 3);
    }
    ReturnPackage(std::move(p2));
    Steps(1);
    EXPECT_EQ(std::vector<std::string> { "POST /downloaded" }, StoreMessages());
    EXPECT_TRUE(Exists("inbox/stall/software/p2/package.done"));
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
}

// The package the transfer manager named as its own finishes while the store is asked which one downloads (its
// hand-back may even come with the transfer manager's answer). It is not handed back again: it waits for the
// store's answer, and is the download when the store names it; otherwise (or when the link goes down first) it is
// dropped with its files.
TEST_F(SoftwareManagerTest, ThePendingPackageFinishedDuringTheChecksWaitsForTheStoresAnswer)
{
    struct Case {
        bool withPendingAnswer;  // handed back in the same step as the transfer manager's answer
        bool linkLost;           // the link goes down in place of the store's answer
        std::vector<std::string> qrnIds;
        std::vector<std::string> toStore;
        bool p1Done;  // p1's files kept and marked done
        State after;
        bool fetches;
    };
    // The first two rows differ only in when p1 comes back and must end alike, as must the next
    // two. If the store names p1 or nothing, p1 is the download and gets its marker. If it names
    // p2, or the link is lost, p1's files go.
    const Case cases[] = {
        { false, false, { "p1" }, { "POST /downloaded" }, true, State::IdleOnline, false },
        { true, false, { "p1" }, { "POST /downloaded" }, true, State::IdleOnline, false },
        { false, false, { "p2" }, {}, false, State::Downloading, true },
        { true, false, { "p2" }, {}, false, State::Downloading, true },
        // A store that does not know it: the download goes on, as with a package finished a step later.
        { false, false, {}, { "POST /downloaded" }, true, State::IdleOnline, false },
        { false, true, {}, {}, false, State::IdleOffline, false },
    };
    const std::string p1 = Path("inbox/stall/software/p1/");
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        m_manager.Initialize();
        // Removes what the previous case left, before p1's file is written and the boot looks at
        // the folders.
        fs::remove_all(Root());
        Write("inbox/stall/software/p1/f0", "p1!");
        GoOnline();
        AnswerPending(p1.c_str());
        // Queued right behind the pending answer and before any step, so the manager can meet the
        // package before it has asked the store anything.
        if (c.withPendingAnswer) {
            ReturnPackage(Finished("p1", { 3 }));
        }
        Steps(1);
        if (!c.withPendingAnswer) {
            ReturnPackage(Finished("p1", { 3 }));
        }
        Steps(2);
        // Exactly one question and no "/downloaded": although p1 is finished, two further steps do
        // not settle the matter before the store has spoken.
        EXPECT_EQ(std::vector<std::string> { "GET /downloading/packages" }, StoreMessages());
        EXPECT_EQ(State::CheckQRN, m_manager.GetCheckState());
        if (c.linkLost) {
            FromDevice("POST", "/stall/local");
        } else {
            // The store sends a package whenever it names an id, so p2 can be fetched from the
            // answer itself.
            AnswerCheck(c.qrnIds, !c.qrnIds.empty());
        }
        Steps(2);
        EXPECT_EQ(c.toStore, StoreMessages());
        EXPECT_EQ(c.p1Done, Exists("inbox/stall/software/p1/package.done"));
        EXPECT_EQ(c.p1Done, Exists("inbox/stall/software/p1/f0"));
        EXPECT_EQ(c.after, m_manager.GetCheckState());
        EXPECT_EQ(c.fetches ? 1U : 0U, Take(m_toDevice).size());
    }
}

TEST_F(SoftwareManagerTest, AStrayPackageIsDroppedAndAQrnAnswerWithTwoIdsIgnored)
{
    Boot();
    // This package has no destination folder and arrives while nothing is being downloaded, so
    // there is nothing to match it with.
    ReturnPackage(Package({ 3 }));
    Steps(1);
    EXPECT_TRUE(m_log.Has("received in IdleOffline, dropping it"));
    FromDevice("POST", "/stall/online");
    Steps(1);
    FromDevice("GET", "/pending/package", [](CAppBusPacket& p) { p.SetFailed(); });
    Steps(1);
    // Two ids leave it unclear which one downloads. The answer is ignored and the state stays
    // CheckQRN, still open to a proper answer.
    FromChannel(Message("GET", "/downloading/packages", { "a", "b" }));
    Steps(1);
    EXPECT_TRUE(m_log.Has("Received multiple packages at once in QRN check response"));
    EXPECT_EQ(State::CheckQRN, m_manager.GetCheckState());
    // Going offline is a way out of the check as well, even though the store never gave a usable
    // answer.
    FromDevice("POST", "/stall/local");
    Steps(1);
    EXPECT_EQ(State::IdleOffline, m_manager.GetCheckState());
}

// A store that leaves the download check unanswered is asked again each minute; after the third ask the checker goes
// on as if the store knew of no download, so that its next "/installs" is taken.
TEST_F(SoftwareManagerTest, AnUnansweredDownloadCheckIsAskedAgainAndThenGivenUp)
{
    GoOnline();
    AnswerPending(nullptr);
    Steps(1);
    ASSERT_EQ(std::vector<std::string> { "GET /downloading/packages" }, StoreMessages());
    // The first question was sent above; this loop covers the second and third. At 59 s there is
    // silence and at 60 s the question goes out again.
    for (int ask = 2; ask <= 3; ++ask) {
        g_now += 59;
        Steps(2);
        EXPECT_TRUE(StoreMessages().empty());
        g_now += 1;
        Steps(1);
        EXPECT_EQ(std::vector<std::string> { "GET /downloading/packages" }, StoreMessages()) << ask;
        EXPECT_EQ(State::CheckQRN, m_manager.GetCheckState());
    }
    EXPECT_TRUE(m_log.Has("No answer from QRN to the download check within 60 s; asking again"));
    // After the third question another full minute passes before the checker stops waiting, and no
    // fourth question is sent.
    g_now += 60;
    Steps(2);
    EXPECT_TRUE(m_log.Has("No answer from QRN to 3 download checks; going on as if it knew of no download"));
    EXPECT_EQ(State::IdleOnline, m_manager.GetCheckState());
    EXPECT_TRUE(StoreMessages().empty());
    // Proves that giving up leads to a working idle state and not just to a different state value.
    EXPECT_TRUE(RequestInstall("p1"));
    EXPECT_EQ(State::Downloading, m_manager.GetCheckState());
}

// ---- Inbox mover and install scheduler -----------------------------------------------------------------------

// The script records each run with its variables in a file outside the package, then exits with `code`.
std::string RecordingScript(int code)
{
    // The script's paths are relative to the package folder it runs in: three levels up from
    // data/stall/software/pkg1 is data, so the runs land in data/runs.txt. Each run appends a
    // line, so counting lines counts runs, and the file outlives the deleted package.
    return "echo \"run $BATCH_DIRECTORY $CURRENT_APP_DIRECTORY $(cat sub/data.txt)\" >> ../../../runs.txt\n"
           "echo output\nexit " +
           std::to_string(code) + "\n";
}

TEST_F(SoftwareManagerTest, ADownloadedPackageIsMovedInWholeAndItsScriptRunsOnceWithItsVariables)
{
    DownloadedPackage("pkg1", RecordingScript(0));
    // The program's own environment is not the script's to change.
    setenv("CURRENT_APP_DIRECTORY", "mine", 1);
    Boot();
    // The inbox is looked at when its timer expires; the ten steps after that cover moving,
    // scheduling and running the script.
    Expire();
    Steps(10);
    EXPECT_FALSE(Exists("inbox/stall/software/pkg1"));
    EXPECT_FALSE(Exists("data/stall/software/pkg1"));
    EXPECT_FALSE(Exists("data/stall/software-staging/pkg1"));
    // Both variables are folder paths with a closing slash. The word "data" at the end comes from
    // the file in the subfolder, so it shows that the package was copied in depth before the
    // script ran.
    EXPECT_EQ("run " + Path("data/stall/software/pkg1/") + " " + Path("bin/stall/versions/v1/") + " data\n",
              ReadFile(Path("data/runs.txt")));
    // The variables belong to the script's process alone: one that was unset here stays unset, and
    // one that was set keeps its value.
    EXPECT_EQ(nullptr, getenv("BATCH_DIRECTORY"));
    EXPECT_STREQ("mine", getenv("CURRENT_APP_DIRECTORY"));
    unsetenv("CURRENT_APP_DIRECTORY");
    EXPECT_FALSE(Exists("data/stall/software/install.log"));
    EXPECT_TRUE(m_log.Has("Successfully installed package pkg1"));
    EXPECT_EQ(CSoftwareManager::InstallState::Watch, m_manager.GetInstallState());
    // Another timer round. If the package were still known anywhere, a second line would appear in
    // the runs.
    Expire();
    Steps(5);
    const std::string runs = ReadFile(Path("data/runs.txt"));
    EXPECT_EQ(1, std::count(runs.begin(), runs.end(), '\n'));
}

TEST_F(SoftwareManagerTest, APackageHeldByAnotherStaysInTheInbox)
{
    DownloadedPackage("pkg1", RecordingScript(0));
    // An flock belongs to the open file and not to the process, so this lock holds the manager off
    // even though it runs in the same process.
    const int held = open(Path("inbox/stall/software/pkg1/package.done").c_str(), O_RDONLY);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    Boot();
    Expire();
    Steps(5);
    EXPECT_TRUE(m_log.Has("Failed to lock inbox package pkg1"));
    EXPECT_TRUE(Exists("inbox/stall/software/pkg1/install.bat"));
    // Closing the descriptor releases the lock. The next timer round must then take the package
    // without any further help.
    close(held);
    Expire();
    Steps(10);
    EXPECT_FALSE(Exists("inbox/stall/software/pkg1"));
    EXPECT_FALSE(ReadFile(Path("data/runs.txt")).empty());
}

TEST_F(SoftwareManagerTest, InstallExitCodesActAsTheTableSays)
{
    struct Case {
        std::string script;  // empty: no install script
        std::vector<std::string> toDevice;
        bool proposes;
        const char* logged;
    };
    // Code 0 ends quietly and 105 has the configuration reloaded at once. Codes 100, 102 and 104
    // stop or restart something, so they need the module manager's permission first. An unknown
    // code or an absent script is logged and leads to no command.
    const Case cases[] = {
        { RecordingScript(0), {}, false, "Successfully installed package p" },
        { RecordingScript(105), { "POST /reload/config" }, false, "Successfully installed package p" },
        { RecordingScript(100), { "POST /stall/application/shutdown" }, true, "Successfully installed package p" },
        { RecordingScript(102), { "POST /stall/os/reboot/hard" }, true, "Successfully installed package p" },
        { RecordingScript(104), { "POST /stall/os/shutdown/hard" }, true, "Successfully installed package p" },
        { RecordingScript(7), {}, false, "Install script for package p exited with unknown code 7" },
        { "", {}, false, "No install script present for package p" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged + std::string(" ") + (c.toDevice.empty() ? "" : c.toDevice[0]));
        m_manager.Initialize();
        fs::remove_all(Root());
        DownloadedPackage("p", c.script);
        // DownloadedPackage writes the script file even for an empty text, so the file is removed
        // to get a package with no script at all.
        if (c.script.empty()) {
            fs::remove(Path("inbox/stall/software/p/install.bat"));
        }
        Boot();
        Expire();
        Steps(10);
        // Looks just at lines logged since the previous case, because several cases expect the
        // same text.
        EXPECT_TRUE(Logged(c.logged));
        std::vector<Sent> modules = Take(m_toModules);
        EXPECT_EQ(c.proposes ? 1U : 0U, modules.size());
        if (c.proposes) {
            // A refusal is asked again; the command waits for the permission.
            EXPECT_TRUE(Take(m_toDevice).empty());
            // After a refusal a new proposal must go out, or the restart would never happen.
            AllowRestart(false);
            Steps(1);
            EXPECT_EQ(1U, Take(m_toModules).size());
            AllowRestart();
            Steps(1);
        }
        std::vector<Sent> sent = Take(m_toDevice);
        EXPECT_EQ(c.toDevice, Names(sent));
        if (c.proposes && !sent.empty()) {
            // The payload gives the reason for the restart; a version upgrade sends "Upgrade" in
            // the same place.
            EXPECT_EQ("Install", PayloadText(*sent[0].packet, Slot::First));
            EXPECT_EQ(CSoftwareManager::InstallState::Restarting, m_manager.GetInstallState());
        }
        // Brings the machines to Idle before the next Initialize, and the answers to the shutdown
        // are then thrown away so they are not counted in the next case.
        FromDevice("POST", "/shutdown");
        Steps(10);
        EXPECT_EQ(ComponentMode::Idle, m_manager.GetMode());
        Take(m_toDevice);
    }
}

TEST_F(SoftwareManagerTest, ActivationFilesScheduleOrDropPackages)
{
    // Installed earlier and interrupted: deleted at boot, never run.
    Write("data/stall/software/stale/install.bat", RecordingScript(0));
    // The marker is written before a script starts, so finding it at boot means that the script
    // may have run already.
    Write("data/stall/software/stale/package.installed", "");
    // Bad activation files: deleted unrun.
    Write("data/stall/software/notime/install.bat", RecordingScript(0));
    Write("data/stall/software/notime/activation.json", R"({"Other": "2020-01-01 00:00:00.000"})");
    Write("data/stall/software/notjson/install.bat", RecordingScript(0));
    // The odd capitals are part of the check: the file must still be recognised. Taken as absent,
    // the package would count as due and its script would run.
    Write("data/stall/software/notjson/Activation.JSON", "not json");
    // Due later.
    Write("data/stall/software/later/install.bat", RecordingScript(0));
    Write("data/stall/software/later/activation.json", R"({"ActivationTime": "2999-01-01 00:00:00.000"})");
    Boot();
    // No timer is moved, so packages already in the data folder are sorted out by the boot and the
    // steps that follow it.
    Steps(5);
    EXPECT_FALSE(Exists("data/stall/software/stale"));
    EXPECT_FALSE(Exists("data/stall/software/notime"));
    EXPECT_FALSE(Exists("data/stall/software/notjson"));
    EXPECT_TRUE(Exists("data/stall/software/later/install.bat"));
    // The runs file would exist if any of the deleted packages had been run before it was removed.
    EXPECT_FALSE(Exists("data/runs.txt"));
    std::unique_ptr<CVOLM4_SoftwareStatus> status = m_manager.BuildSoftwareStatus();
    ASSERT_EQ(1U, status->installSchedule.size());
    EXPECT_EQ("later", status->installSchedule[0].id);
    EXPECT_EQ(CSystemTime(2999, 1, 1), status->installSchedule[0].time);
}

// An activation time as a store may write it, relative to the stall's clock at the test's start.
struct WrittenTime {
    const char* what;
    std::string text;
    // True if the package or version must be acted on at once. A text that is no time has false
    // here: it must not be taken as "now".
    bool dueNow;
    // False if the text cannot be read as a time, in which case a package is dropped and a version
    // is left unscheduled.
    bool reads;
};

// In a zone six hours behind UTC: tomorrow night and an hour ago in every form, and texts that are no time.
std::vector<WrittenTime> WrittenTimes()
{
    // Cuts the point and three digits from the end, so "23:59:59.000" becomes "23:59:59".
    const auto withoutMilliseconds = [](const CTString& text) { return text.substr(0, text.size() - 4); };
    // Takes the time by value, so the caller's own time is not changed.
    const auto shifted = [](CSystemTime t, int seconds) {
        AddSeconds(t, seconds);
        return t;
    };
    // Set to a whole second, because some of the forms below carry no milliseconds and must still
    // name the same instant.
    CSystemTime tomorrowNight = GetLocalNow();
    AddDays(tomorrowNight, 1);
    tomorrowNight = CSystemTime(tomorrowNight.wYear, tomorrowNight.wMonth, tomorrowNight.wDay, 23, 59, 59);
    const CSystemTime hourAgo = shifted(GetLocalNow(), -3600);
    const CSystemTime hourAhead = shifted(GetLocalNow(), 3600);
    // The zone must be set before this is called, since the times come from the local clock. For
    // an offset, the UTC time is moved by it and the offset is then written behind. At 06:00
    // local, or 12:00 UTC, an hour ago is 20:00+09:00, which looks 14 hours ahead, and in an hour
    // is 02:00-11:00, which looks 4 hours behind.
    return {
        { "tomorrow night, T", FormatDateTimeT(tomorrowNight), false, true },
        { "tomorrow night, T without milliseconds", withoutMilliseconds(FormatDateTimeT(tomorrowNight)), false, true },
        { "tomorrow night, Z", FormatDateTimeT(LocalToUtc(tomorrowNight)) + "Z", false, true },
        { "tomorrow night, offset", FormatDateTimeT(shifted(LocalToUtc(tomorrowNight), 2 * 3600)) + "+02:00", false,
          true },
        { "an hour ago, T", withoutMilliseconds(FormatDateTimeT(hourAgo)), true, true },
        { "an hour ago, blank", FormatDateTime(hourAgo), true, true },
        // Local fields far ahead of the stall's clock, and behind it: only the offset tells.
        { "an hour ago, +09:00", FormatDateTimeT(shifted(LocalToUtc(hourAgo), 9 * 3600)) + "+09:00", true, true },
        { "in an hour, -11:00", FormatDateTimeT(shifted(LocalToUtc(hourAhead), -11 * 3600)) + "-11:00", false, true },
        { "empty", "", false, false },
        { "words", "next Tuesday 03:00", false, false },
        { "hour 25", "25:00", false, false },
    };
}

// The instant a status time names, read as the store reads it.
int64_t StatusInstant(const CSystemTime& utc)
{
    // The status holds times in UTC and the text made here names no zone, so the fields are used
    // as they stand. WrittenInstant differs in just this point.
    CIsoTime read;
    EXPECT_TRUE(ReadIsoTime(std::string(FormatDateTimeT(utc)), read)) << FormatDateTimeT(utc);
    return read.utcMilliseconds;
}

// The instant a text names in the zone six hours behind UTC.
int64_t WrittenInstant(const std::string& text)
{
    CIsoTime read;
    EXPECT_TRUE(ReadIsoTime(text, read)) << text;
    // A text without a zone is local time, six hours behind UTC, so its instant lies 21,600,000 ms
    // later than the same fields read as UTC. With a zone written, the reader has already allowed
    // for it.
    return read.utcMilliseconds + (read.zoneWritten ? 0 : 6 * 3600 * 1000);
}

TEST_F(SoftwareManagerTest, APackageRunsAtTheInstantItsActivationTimeNamesAndOneThatDoesNotReadIsDroppedUnrun)
{
    // In this notation the number counts hours west of Greenwich, so 6 means six hours behind UTC.
    // It must be set before WrittenTimes is called, and the same six hours are built into
    // WrittenInstant.
    ZoneScope zone("<-06>6");
    for (const WrittenTime& c : WrittenTimes()) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.text);
        m_manager.Initialize();
        fs::remove_all(Root());
        // Uses up the lines of the previous case, so that the check for the unreadable time sees
        // this case alone.
        m_log.Messages();
        DownloadedPackage("p", RecordingScript(0), R"({"ActivationTime": ")" + c.text + "\"}");
        Boot();
        Expire();
        Steps(10);
        // Each text has one of three ends: run now, kept for later, or dropped without a run. The
        // next lines check each end, and a package that was run is no longer in the data folder.
        EXPECT_EQ(c.dueNow, Exists("data/runs.txt"));
        EXPECT_EQ(c.reads && !c.dueNow, Exists("data/stall/software/p/install.bat"));
        EXPECT_EQ(!c.reads, Logged("Activation time \"" + c.text + "\" of package p does not read as a time"));
        // The schedule is copied out of the status, which is itself gone at the end of this
        // statement.
        const auto pending = m_manager.BuildSoftwareStatus()->installSchedule;
        EXPECT_EQ(c.reads && !c.dueNow ? 1U : 0U, pending.size());
        if (!pending.empty()) {
            // Compares instants and not fields, so a wrong zone shift would show even when the
            // package was rightly kept for later.
            EXPECT_EQ(WrittenInstant(c.text), StatusInstant(pending[0].time));
        }
        FromDevice("POST", "/shutdown");
        Steps(10);
        Take(m_toDevice);
    }
}

TEST_F(SoftwareManagerTest, AHalfCopiedPackageIsNeverScheduled)
{
    DownloadedPackage("p", RecordingScript(0));
    // A file that cannot be copied: the copy fails part way, again and again.
    fs::create_symlink(Path("nowhere"), Path("inbox/stall/software/p/broken"));
    Boot();
    Expire();
    // The package folder under its final name must not appear while the copy is incomplete, since
    // a folder found there is taken as ready to schedule.
    Steps(9);
    EXPECT_TRUE(Logged("Failed to copy package p from the inbox. Cleaning up and trying again"));
    EXPECT_FALSE(Exists("data/stall/software/p"));
    // The program killed now and started again.
    m_manager.Cleanup();
    m_manager.Initialize();
    Boot();
    Steps(5);
    // The second start finds whatever the failed copy left behind and must not run any of it.
    EXPECT_FALSE(Exists("data/runs.txt"));
    EXPECT_FALSE(Logged("install script"));
}

// A copy that keeps failing is tried again after a pause, not at every step.
TEST_F(SoftwareManagerTest, AFailedCopyIsTriedAgainOnlyAfterAPause)
{
    DownloadedPackage("p", RecordingScript(0));
    fs::create_symlink(Path("nowhere"), Path("inbox/stall/software/p/broken"));
    Boot();
    Expire();
    // Counts the failures logged since the last call, as reading the messages uses them up. Each
    // expectation below therefore covers just the steps before it.
    const auto failures = [&] {
        const std::vector<std::string> lines = m_log.Messages();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Failed to copy package p from the inbox") != std::string::npos;
        });
    };
    // Forty steps at a standing clock give one failure, so the retry is tied to time and not to
    // steps.
    Steps(40);
    EXPECT_EQ(failures(), 1);
    // Nine seconds bring no new try and the tenth brings one, so the pause is 10 s.
    g_now += 9;
    Steps(10);
    EXPECT_EQ(failures(), 0);
    g_now += 1;
    Steps(10);
    EXPECT_EQ(failures(), 1);
}

// An install script that never ends is ended with what it started once its time is up, and the install goes on.
TEST_F(SoftwareManagerTest, AnInstallScriptPastItsTimeIsEndedWithWhatItStarted)
{
    // This limit runs in real time, as the test's clock is not moved while the script runs. The
    // steps below therefore take about a second.
    m_manager.SetScriptTimeoutForTest(1);
    // The script starts a long sleep in the background, records its process id in data/child.pid
    // and waits for it. Ending the script alone would leave the sleep running.
    DownloadedPackage("p", "sleep 300 &\necho $! > ../../../child.pid\nwait\n");
    Boot();
    Expire();
    Steps(10);
    // Taken once, since the messages are used up by reading and two texts are looked for.
    const std::vector<std::string> lines = m_log.Messages();
    const auto has = [&](const std::string& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("install.bat still running after 1 seconds; ended it"));
    // 137 is 128 + 9, the usual shell form for a process ended by SIGKILL. It falls under the
    // unknown codes, so the scheduler goes back to watching.
    EXPECT_TRUE(has("Install script for package p exited with unknown code 137"));
    EXPECT_EQ(CSoftwareManager::InstallState::Watch, m_manager.GetInstallState());
    const int child = std::atoi(ReadFile(Path("data/child.pid")).c_str());
    // Needed before the probing below: if no id was recorded, atoi gives 0, and kill with 0 would
    // address the test's own process group.
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Signal 0 sends nothing and just asks whether the process exists. The sleep is not a direct
    // child of the test, so it can linger a moment until it is reaped; hence the polling with a
    // limit of 20 s.
    while (kill(child, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(kill(child, 0), 0);
}

TEST_F(SoftwareManagerTest, AnInstallKilledMidScriptIsNotRunAgain)
{
    // What a kill -9 during the script leaves: the marker written before the script started.
    Write("data/stall/software/p/install.bat", RecordingScript(0));
    Write("data/stall/software/p/package.installed", "");
    // A copy cut off in the staging folder. It must neither be run there nor be moved on as if it
    // were whole.
    Write("data/stall/software-staging/q/install.bat", RecordingScript(0));
    Boot();
    Expire();
    Steps(5);
    EXPECT_FALSE(Exists("data/runs.txt"));
    EXPECT_FALSE(Exists("data/stall/software/p"));
    EXPECT_FALSE(Exists("data/stall/software/q"));
}

// ---- Upgrade scheduler ---------------------------------------------------------------------------------------

class UpgradeTest : public SoftwareManagerTest {
public:
    // A version folder holds the program under the running program's own name.
    void Program(const std::string& id)
    {
        // The name is the test program's own without its folder, since that is what the running
        // program is called here.
        const std::string path = "bin/stall/versions/" + id + "/" + program_invocation_short_name;
        // Shorter than an executable header it would be taken for a file cut by a power loss.
        Write(path, "#!/bin/sh\n" + std::string(64, '#') + "\nexit 0\n");
        fs::permissions(Path(path), fs::perms::owner_all);
    }

    void Version(const std::string& id, const std::string& time, const std::string& script)
    {
        // Builds a complete version folder: the program, the done marker and the activation time.
        // With an empty script no upgrade.bat is written, which is a valid version that needs no
        // script.
        const std::string folder = "bin/stall/versions/" + id + "/";
        Program(id);
        Write(folder + "package.done", "");
        Write(folder + "activation.json", R"({"ActivationTime": ")" + time + "\"}");
        if (!script.empty()) {
            Write(folder + "upgrade.bat", script);
        }
    }

    Json::Value ActiveVersion()
    {
        Json::Value value;
        Json::Reader().parse(ReadFile(Path("bin/stall/versions/active-version.json")), value);
        return value;
    }

    // Boots, lets the due version be proposed and allowed; the stall commands sent then.
    std::vector<Sent> RunUpgrade()
    {
        // An empty result means that there was not exactly one proposal, or that no command
        // followed the permission. Callers expecting no command accept either.
        Boot();
        Steps(2);
        if (Take(m_toModules).size() != 1) {
            return {};
        }
        AllowRestart();
        Steps(3);
        return Take(m_toDevice);
    }
};

TEST_F(UpgradeTest, TheLatestDueVersionIsActivatedAndTheProgramRestarted)
{
    // Due, but older than v3. Its script would ask for a reboot and leave a file behind, so the
    // expected program restart also shows that this script did not decide the outcome.
    Version("v2", "2020-01-01 00:00:00.000",
            "echo \"$NEW_APP_DIRECTORY $CURRENT_APP_DIRECTORY\" > ../v.txt\nexit 101\n");
    Version("v3", "2021-01-01 00:00:00", "exit 0\n");
    // Latest of the three but not due yet, so it must not win over v3.
    Version("v4", "2999-01-01 00:00:00", "exit 0\n");
    Write("bin/stall/versions/active-version.json", R"({"ActiveStall": "v1", "BackupStall": "v0"})");
    std::vector<Sent> sent = RunUpgrade();
    ASSERT_EQ(std::vector<std::string> { "POST /stall/application/shutdown" }, Names(sent));
    EXPECT_EQ("Upgrade", PayloadText(*sent[0].packet, Slot::First));
    // The version active until now becomes the backup, which pushes out v0. The new version is
    // marked as activated and loses its done marker.
    EXPECT_EQ("v3", ActiveVersion()["ActiveStall"].asString());
    EXPECT_EQ("v1", ActiveVersion()["BackupStall"].asString());
    EXPECT_TRUE(Exists("bin/stall/versions/v3/activation.json.activated"));
    EXPECT_FALSE(Exists("bin/stall/versions/v3/package.done"));
    // The version passed over is left as it was.
    EXPECT_TRUE(Exists("bin/stall/versions/v2/package.done"));
    EXPECT_EQ(CSoftwareManager::UpgradeState::Restarting, m_manager.GetUpgradeState());
}

TEST_F(UpgradeTest, UpgradeExitCodesChooseTheRestart)
{
    // Each code from 100 to 104 picks its own kind of stop or restart. The last row has no script,
    // and the new version is then activated with a plain program restart.
    const std::pair<std::string, std::string> cases[] = {
        { "exit 100\n", "POST /stall/application/shutdown" }, { "exit 101\n", "POST /stall/os/reboot/soft" },
        { "exit 102\n", "POST /stall/os/reboot/hard" },       { "exit 103\n", "POST /stall/os/shutdown/soft" },
        { "exit 104\n", "POST /stall/os/shutdown/hard" },     { "", "POST /stall/application/shutdown" },
    };
    for (const auto& [script, command] : cases) {
        SCOPED_TRACE(command + " " + script);
        m_manager.Initialize();
        fs::remove_all(Root());
        Version("v2", "2020-01-01 00:00:00.000", script);
        EXPECT_EQ(std::vector<std::string> { command }, Names(RunUpgrade()));
        EXPECT_EQ("v2", ActiveVersion()["ActiveStall"].asString());
        EXPECT_TRUE(Exists("bin/stall/versions/v2/activation.json.activated"));
    }
}

TEST_F(UpgradeTest, AFailedUpgradeKeepsTheRunningVersionAndIsNotProposedAgain)
{
    struct Case {
        const char* what;
        std::function<void(UpgradeTest&)> prepare;
        std::vector<std::string> toDevice;
    };
    // Code 105, which an install script may use, is unknown for an upgrade: the program is still
    // restarted, but on the old version. In the second case upgrade.bat is a folder and cannot be
    // started, so no command is sent at all.
    const Case cases[] = {
        { "unknown exit code",
          [](UpgradeTest& t) { t.Version("v2", "2020-01-01 00:00:00", "exit 105\n"); },
          { "POST /stall/application/shutdown" } },
        { "script does not start",
          [](UpgradeTest& t) {
              t.Version("v2", "2020-01-01 00:00:00", "");
              fs::create_directories(t.Path("bin/stall/versions/v2/upgrade.bat"));
          },
          {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_manager.Initialize();
        fs::remove_all(Root());
        // Written after the root was emptied and before the boot, so the expectations can show
        // that neither entry was changed.
        Write("bin/stall/versions/active-version.json", R"({"ActiveStall": "v1", "BackupStall": "v0"})");
        c.prepare(*this);
        EXPECT_EQ(c.toDevice, Names(RunUpgrade()));
        EXPECT_EQ("v1", ActiveVersion()["ActiveStall"].asString());
        EXPECT_EQ("v0", ActiveVersion()["BackupStall"].asString());
        // The activation file keeps its plain name, so the folder looks as it did before the try.
        // What keeps the version from being proposed again is not a changed file name.
        EXPECT_FALSE(Exists("bin/stall/versions/v2/activation.json.activated"));
        EXPECT_TRUE(Exists("bin/stall/versions/v2/activation.json"));
        // Two timer rounds with the version still due. A new proposal here would make the stall
        // try the same failed upgrade over and over.
        Expire();
        Steps(5);
        Expire();
        Steps(5);
        EXPECT_TRUE(Take(m_toModules).empty());
        FromDevice("POST", "/shutdown");
        Steps(10);
        Take(m_toDevice);
    }
}

TEST_F(UpgradeTest, AVersionWithABadActivationFileIsNotScheduled)
{
    Write("bin/stall/versions/v2/package.done", "");
    // Proper JSON with the right name, but the value is a number and not a text.
    Write("bin/stall/versions/v2/activation.json", R"({"ActivationTime": 5})");
    Boot();
    Steps(3);
    EXPECT_TRUE(m_log.Has("Failed to read activation time from version v2, not scheduling"));
    EXPECT_TRUE(Take(m_toModules).empty());
    EXPECT_TRUE(m_manager.BuildSoftwareStatus()->versionSchedule.empty());
}

TEST_F(UpgradeTest, AVersionIsActivatedAtTheInstantItsActivationTimeNamesAndOneThatDoesNotReadIsNotScheduled)
{
    ZoneScope zone("<-06>6");
    for (const WrittenTime& c : WrittenTimes()) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.text);
        m_manager.Initialize();
        fs::remove_all(Root());
        m_log.Messages();
        Version("v2", c.text, "exit 0\n");
        const std::vector<Sent> sent = RunUpgrade();
        // For a time still ahead or unreadable RunUpgrade returns nothing, so the comparison is
        // false just as dueNow is.
        EXPECT_EQ(c.dueNow, Names(sent) == std::vector<std::string> { "POST /stall/application/shutdown" });
        EXPECT_EQ(c.dueNow, Exists("bin/stall/versions/v2/activation.json.activated"));
        // One look at the log serves both checks below, because reading the messages uses them up.
        const std::vector<std::string> logged = m_log.Messages();
        const auto has = [&](const std::string& part) {
            return std::any_of(logged.begin(), logged.end(),
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
        };
        EXPECT_EQ(!c.reads, has("Activation time \"" + c.text + "\" of version v2 does not read as a time"));
        EXPECT_EQ(!c.reads, has("Failed to read activation time from version v2, not scheduling"));
        // An unreadable time must leave the schedule empty, while a later one must be listed with
        // the right instant.
        if (!c.dueNow) {
            const auto schedule = m_manager.BuildSoftwareStatus()->versionSchedule;
            EXPECT_EQ(c.reads ? 1U : 0U, schedule.size());
            if (!schedule.empty()) {
                EXPECT_EQ(WrittenInstant(c.text), StatusInstant(schedule[0].time));
            }
        }
        FromDevice("POST", "/shutdown");
        Steps(10);
        Take(m_toDevice);
    }
}

TEST_F(UpgradeTest, AVersionSwitchIsAnsweredAndTakesEffectOnlyForAnActivatedVersion)
{
    // The marker shows that v0 was activated at some time, which is what makes it a valid target
    // for a switch.
    Write("bin/stall/versions/v0/activation.json.activated", "");
    Program("v0");
    Boot();
    // The running v1 is a success with nothing to do, the unknown v9 is refused, and v0 is
    // accepted. Each request gets exactly one answer.
    for (const auto& [version, success] :
         std::vector<std::pair<std::string, bool>> { { "v1", true }, { "v9", false }, { "v0", true } }) {
        auto message = Message("POST", "/stall/version/switch");
        message->SetStallVersion(version);
        FromChannel(std::move(message));
        Steps(1);
        std::vector<Sent> answers = Take(m_toChannel);
        ASSERT_EQ(1U, answers.size());
        const auto* answer = answers[0].packet->GetPayload<CVOLM4_SoftwareMessage>(Slot::First);
        ASSERT_TRUE(answer);
        EXPECT_EQ(success, answer->GetSuccess()) << version;
    }
    // Only the switch to v0 asks for a restart.
    EXPECT_EQ(1U, Take(m_toModules).size());
    // The switch follows the same path as an upgrade: permission first, then the change of the
    // active version and the restart.
    AllowRestart();
    Steps(3);
    EXPECT_EQ(std::vector<std::string> { "POST /stall/application/shutdown" }, Names(Take(m_toDevice)));
    EXPECT_EQ("v0", ActiveVersion()["ActiveStall"].asString());
    // No file named the active version before, so v1 as the backup comes from the version that is
    // running.
    EXPECT_EQ("v1", ActiveVersion()["BackupStall"].asString());
}

// ---- Frame and status ----------------------------------------------------------------------------------------

TEST_F(SoftwareManagerTest, AShutdownDuringBootWaitsForRunAndTheMachinesStopInReverse)
{
    FromDevice("POST", "/boot");
    // Queued before the first step, so the shutdown is already waiting while the boot is under
    // way. The boot must be answered first, and thirty steps are enough for both.
    FromDevice("POST", "/shutdown");
    Steps(30);
    EXPECT_EQ((std::vector<std::string> { "POST /boot", "POST /shutdown" }), Names(Take(m_toDevice)));
    EXPECT_EQ(ComponentMode::Idle, m_manager.GetMode());
}

TEST_F(SoftwareManagerTest, TheStatusMasksSecretSettings)
{
    g_pConfiguration->SetString("Payment", "Password", "hunter2", "Test");
    g_pConfiguration->MarkSecret("Payment", "Password");
    // The settings file on disk holds the password in clear, so masking has to be applied to the
    // file's contents as well as to the loaded configuration.
    Write("conf/stall/payment-config.json", R"({"Payment": {"Password": "hunter2"}})");
    Boot();
    std::unique_ptr<CVOLM4_SoftwareStatus> status = m_manager.BuildSoftwareStatus();
    const std::string text = status->ToJson().toStyledString();
    // Searches the complete text of the status, so the password may not appear in any part of it,
    // not just in the payment section.
    EXPECT_EQ(std::string::npos, text.find("hunter2"));
    EXPECT_EQ("********", status->paymentConfig["Payment"]["Password"].asString());
    EXPECT_EQ("7.0.0.484", status->activeVersion);
}

// ---- Schedules -----------------------------------------------------------------------------------------------

TEST(SoftwareScheduleTest, ListsChooseAndOrderByTime)
{
    // The latest time that is not ahead of now wins, and of b and c, which share a time, the one
    // added last. A time equal to now counts as due, and if nothing is due the id is empty.
    CVersionList versions;
    versions.Add("a", CSystemTime(2020, 1, 1));
    versions.Add("b", CSystemTime(2021, 1, 1));
    versions.Add("c", CSystemTime(2021, 1, 1));
    versions.Add("d", CSystemTime(2030, 1, 1));
    EXPECT_EQ("c", versions.ChooseActive(CSystemTime(2025, 1, 1)));
    EXPECT_EQ("a", versions.ChooseActive(CSystemTime(2020, 1, 1)));
    EXPECT_EQ("", versions.ChooseActive(CSystemTime(2019, 1, 1)));

    CPendingInstallList installs;
    // Inserted out of order on purpose: the due ids must come out by time, earliest first.
    installs.Insert("late", CSystemTime(2022, 1, 1));
    installs.Insert("early", CSystemTime(2020, 1, 1));
    installs.Insert("future", CSystemTime(2030, 1, 1));
    EXPECT_EQ((std::vector<std::string> { "early", "late" }), installs.DueIds(CSystemTime(2025, 1, 1)));
    // Asking for the due ids does not remove them from the list.
    EXPECT_EQ(3U, installs.Entries().size());
}

TEST(SoftwareScheduleTest, ActivationFilesAndTimes)
{
    // Six hours behind UTC: the local time of the instant each text names.
    ZoneScope zone("<-06>6");
    // Without a zone the fields are taken as local time, and a date alone means midnight. With a
    // zone they are converted: 03:00-09:00 is 12:00 UTC and so 06:00 here, and 00:30+05:30 is
    // 19:00 UTC the day before, so 13:00 on the 4th.
    const std::pair<const char*, CSystemTime> readable[] = {
        { "2024-03-05 06:07:08.009", CSystemTime(2024, 3, 5, 6, 7, 8, 9) },
        { "2024-03-05T06:07:08.009", CSystemTime(2024, 3, 5, 6, 7, 8, 9) },
        { "2024-03-05T14:30:00", CSystemTime(2024, 3, 5, 14, 30) },
        { "2024-03-05", CSystemTime(2024, 3, 5) },
        { "2024-03-05T12:07:08Z", CSystemTime(2024, 3, 5, 6, 7, 8) },
        { "2024-03-05T03:00:00-09:00", CSystemTime(2024, 3, 5, 6) },
        { "2024-03-05T00:30:00+05:30", CSystemTime(2024, 3, 4, 13) },
    };
    for (const auto& [text, expected] : readable) {
        CSystemTime time;
        EXPECT_TRUE(ParseActivationTime(text, time)) << text;
        EXPECT_EQ(expected, time) << text;
    }
    // No time, and never now: the time is left as it was. The last one's UTC form has a fifth year digit.
    for (const char* text : { "", "next Tuesday 03:00", "25:00", "2024-03-05T25:00", "2024-02-30 10:00",
                              "2024-03-05 06:07 and more", "9999-12-31T23:00" }) {
        // Starts with a recognisable time, so that the check below shows the output was not
        // touched by a failed read.
        CSystemTime time(2000, 1, 1);
        EXPECT_FALSE(ParseActivationTime(text, time)) << text;
        EXPECT_EQ(CSystemTime(2000, 1, 1), time) << text;
    }

    CSystemTime time;
    std::string written;
    EXPECT_EQ(ActivationRead::Ok, ReadActivationTime(R"({"ActivationTime": "2024-03-05 06:07"})", time, written));
    EXPECT_EQ(CSystemTime(2024, 3, 5, 6, 7), time);
    // A text that is no time differs from having no text at all: the text itself is handed back so
    // that it can be named in the log.
    EXPECT_EQ(ActivationRead::BadTime, ReadActivationTime(R"({"ActivationTime": "tonight"})", time, written));
    EXPECT_EQ("tonight", written);
    EXPECT_EQ(ActivationRead::NotJson, ReadActivationTime("{", time, written));
    // A bare number counts as not being JSON here, while an array, or an object whose time is a
    // number, is reported as having no time.
    EXPECT_EQ(ActivationRead::NotJson, ReadActivationTime("5", time, written));
    EXPECT_EQ(ActivationRead::NoTime, ReadActivationTime("[1]", time, written));
    EXPECT_EQ(ActivationRead::NoTime, ReadActivationTime(R"({"ActivationTime": 5})", time, written));
    // The line break becomes a backslash and an n, so a log entry stays on one line. The text is
    // cut after 64 of its own characters: a, the break, b and 61 times c, followed by three dots.
    EXPECT_EQ("a\\nb" + std::string(61, 'c') + "...", TextForLog("a\nb" + std::string(70, 'c')));
    for (const char* name : { "", ".", "..", "a/b", "a\\b", "/a" }) {
        EXPECT_FALSE(IsPlainFolderName(name)) << name;
    }
    EXPECT_TRUE(IsPlainFolderName("pkg-1.2"));
    EXPECT_EQ("/stall/os/reboot/hard", std::string(RestartCommand(102)));
    // Code 105 asks for a reload and not a restart, so it has no restart command; 99 lies just
    // below the known codes.
    EXPECT_EQ(nullptr, RestartCommand(105));
    EXPECT_EQ(nullptr, RestartCommand(99));
}

}  // namespace
