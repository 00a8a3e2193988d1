#include "stall/core/filetransfer/FileTransferManager.h"

#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/VOLM4_FileTransferMessage.h"
#include "data/volm4/VOLM4_PackageMessage.h"
#include "stall/StallConfig.h"
#include "utilities/Md5.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/transport/volm_4.0/VOLM4Transport.h"

#include "support/LogCapture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WaitFor;

namespace {

class SteppedManager : public CFileTransferManager {
public:
    using CFileTransferManager::Step;
};

std::string Md5OfText(const std::string& text)
{
    CMD5 md5;
    md5.Update(text.data(), static_cast<unsigned>(text.size()));
    return md5.Finalize().HexDigest();
}

std::string Content(size_t size, int seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 13 + seed);
    return text;
}

// What the test's store does with the next answer of a file; a held answer comes when the test releases it.
// Invalid: a status the manager does not know.
enum class Answer { Good, Lose, Corrupt, Unreadable, Missing, Hold, Invalid };

// A manager stepped by the test in a root folder of its own; the test is its stall device and its store,
// which serves files from a map by their remote names.
class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", Root(), "Test");
        g_pConfiguration->SetInt("FileTransfer", "BlockSizeBytes", 1000, "Test");
        g_pConfiguration->SetInt("FileTransfer", "BlocksInFlight", 3, "Test");
        fs::create_directories(Root());
        fs::create_directories(Outside());
        NewManager();
    }

    void TearDown() override
    {
        m_manager.reset();
        DeleteConfiguration();
    }

    void NewManager()
    {
        m_manager = std::make_unique<SteppedManager>();
        CFileTransferManager::Timing timing;
        timing.blockAnswerTimeout = m_answerWait;
        timing.longestBlockAnswerWait = m_longestAnswerWait;
        timing.firstRetryPause = std::chrono::milliseconds(20);
        timing.longestRetryPause = std::chrono::milliseconds(40);
        timing.retries = 2;
        timing.now = m_now;
        timing.freeBytes = m_freeBytes;
        m_manager->SetTiming(timing);
        m_manager->SetStoreLinkReceivedBytes(m_linkBytes);
        m_manager->Initialize();
        m_manager->SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_manager->SetChannelQueues(&m_toChannel, &m_fromChannel);
    }

    // Drops the manager as a kill would: nothing runs at its end, only its files stay.
    void Restart(bool online = true)
    {
        m_manager.reset();
        while (m_toChannel.Pop()) {
        }
        while (m_toDevice.Pop()) {
        }
        while (m_fromChannel.Pop()) {
        }
        NewManager();
        Boot(online);
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Outside() const { return m_dir.Str() + "outside"; }
    std::string Dest() const { return Root() + "/data/stall/marketing/pkg"; }
    std::string StatePath() const { return Root() + "/data/stall/filetransfer/downloadstate.json"; }
    std::string ListPath() const { return Root() + "/data/stall/filetransfer/packagelist.json"; }

    void Send(std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(m_fromDevice.Push(packet)); }
    void SendDevice(const char* verb, const char* resource)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource(verb, resource);
        Send(std::move(packet));
    }

    void Boot(bool online = true)
    {
        SendDevice("POST", "/boot");
        m_manager->Step();
        m_manager->Step();
        ASSERT_EQ(m_manager->GetMode(), ComponentMode::Run);
        auto answer = m_toDevice.Pop();
        ASSERT_TRUE(answer && answer->Matches("POST", "/boot"));
        if (online)
            SendDevice("POST", "/stall/online");
    }

    // A file the store holds, and its entry.
    CPackageFileEntry StoreFile(const std::string& local, const std::string& content)
    {
        m_store["remote/" + local] = content;
        return CPackageFileEntry(local, "remote/" + local, static_cast<int32_t>(content.size()), Md5OfText(content), 0);
    }

    void QueuePackage(const std::vector<CPackageFileEntry>& entries, int persistence = 0,
                      const std::string& requester = "marketing", const std::string& dest = "")
    {
        auto package = std::make_unique<CFileTransferPackage>();
        package->SetDestinationFolder(dest.empty() ? Dest() : dest);
        package->SetPkgRequestSource(requester);
        package->SetPkgPersistence(persistence);
        for (const CPackageFileEntry& entry : entries)
            package->AddEntry(entry.localFilename, entry.remoteFilename, entry.size, entry.md5, entry.status);
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("GET", "/package");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(package));
        Send(std::move(packet));
    }

    // One step, then the store answers every block request (by the plan of the file's next answers).
    void StepAndServe()
    {
        m_heldNow += m_clockStep;
        m_manager->Step();
        while (std::unique_ptr<CAppBusPacket> packet = m_toChannel.Pop()) {
            auto* message = packet->GetPayload<CVOLM4_FileTransferMessage>(CAppBusPacket::PayloadIndex::First);
            ASSERT_NE(message, nullptr);
            if (message->GetFor() != "BLOCK")
                continue;
            CVOLM4_FileBlock* block = message->GetFileBlock();
            ++m_requests;
            m_requestedOffsets.push_back(block->GetOffsetBytes());
            Answer answer = Answer::Good;
            auto& plan = m_plans[block->GetLocalName()];
            if (!plan.empty()) {
                answer = plan.front();
                plan.erase(plan.begin());
            }
            if (answer == Answer::Lose)
                continue;
            const std::string& content = m_store[block->GetRemoteName()];
            // Past its end a file has nothing more, as the store's reads find.
            const size_t offset = std::min(content.size(), static_cast<size_t>(block->GetOffsetBytes()));
            std::string bytes = content.substr(offset, static_cast<size_t>(block->GetSizeBytes()));
            if (const auto cap = m_answerCap.find(block->GetLocalName()); cap != m_answerCap.end())
                bytes.resize(std::min(bytes.size(), cap->second));
            if (answer == Answer::Corrupt && !bytes.empty())
                bytes[0] = static_cast<char>(bytes[0] ^ 0x5a);
            message->SetType("RESP");
            message->SetStatus(answer == Answer::Unreadable ? 2
                               : answer == Answer::Missing  ? 3
                               : answer == Answer::Invalid  ? 9
                                                            : 1);
            if (const auto extra = m_oversize.find(block->GetLocalName()); extra != m_oversize.end())
                bytes.resize(bytes.size() + extra->second, 'x');
            if (answer == Answer::Good || answer == Answer::Corrupt || answer == Answer::Hold)
                block->SetBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            packet->SetType("DATA");
            if (answer == Answer::Hold)
                m_held.push_back(std::move(packet));
            else
                ASSERT_TRUE(m_fromChannel.Push(packet));
        }
    }

    // The held answers reach the manager, in the order they were asked for.
    void ReleaseHeld()
    {
        for (std::unique_ptr<CAppBusPacket>& packet : m_held)
            ASSERT_TRUE(m_fromChannel.Push(packet));
        m_held.clear();
    }

    // Steps and serves until the finished package reaches the stall device; null when it does not.
    std::unique_ptr<CFileTransferPackage> RunToFinish(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_ptr<CFileTransferPackage> finished;
        WaitFor(
            [&] {
                StepAndServe();
                while (auto packet = m_toDevice.Pop()) {
                    if (packet->Matches("GET", "/package") && packet->IsType("RESP")) {
                        EXPECT_EQ(packet->GetDestination(), m_lastRequester);
                        finished = packet->TakePayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First);
                    }
                }
                return finished != nullptr;
            },
            limit);
        return finished;
    }

    // Steps and serves until the file has received at least that many bytes.
    void RunUntilReceived(const std::string& path, uintmax_t bytes)
    {
        ASSERT_TRUE(WaitFor([&] {
            StepAndServe();
            std::error_code ec;
            return fs::file_size(path, ec) >= bytes && !ec;
        }));
    }

    TempDir m_dir;
    CAppBusQueue m_fromDevice;
    CAppBusQueue m_toDevice;
    CAppBusQueue m_fromChannel;
    CAppBusQueue m_toChannel;
    std::unique_ptr<SteppedManager> m_manager;
    std::map<std::string, std::string> m_store;
    std::map<std::string, std::vector<Answer>> m_plans;
    std::vector<std::unique_ptr<CAppBusPacket>> m_held;
    // Bytes the store adds to every answer of a file, past what was asked.
    std::map<std::string, size_t> m_oversize;
    // The most bytes the store puts in an answer of a file.
    std::map<std::string, size_t> m_answerCap;
    std::vector<int32_t> m_requestedOffsets;
    int m_requests = 0;
    // Empty: the manager reads the steady clock.
    std::function<std::chrono::steady_clock::time_point()> m_now;
    std::chrono::steady_clock::time_point m_heldNow;
    // How far the held time moves on before each step the test serves.
    std::chrono::milliseconds m_clockStep { 0 };
    // Null: the manager has no measure of its link, and no answer counts as on its way.
    std::shared_ptr<CVOLM4ReceivedBytes> m_linkBytes;
    std::chrono::milliseconds m_answerWait { 100 };
    std::chrono::milliseconds m_longestAnswerWait { 200 };
    // Empty: the manager reads the disk's free space.
    std::function<std::optional<uint64_t>(const std::string&)> m_freeBytes;
    std::string m_lastRequester = "marketing";
};

std::vector<int32_t> Statuses(const CFileTransferPackage& package)
{
    std::vector<int32_t> statuses;
    for (int i = 0; i < package.GetEntryCount(); ++i)
        statuses.push_back(package.GetEntry(i)->status);
    return statuses;
}

TEST_F(FileTransferTest, FetchesEveryFileBlockByBlockAndAnswersTheRequester)
{
    Boot();
    const std::string big = Content(4500, 1);
    QueuePackage({ StoreFile("media/deep/menu.png", big), StoreFile("EMPTY.txt", ""),
                   StoreFile("win\\style.bin", Content(999, 2)) });
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished), (std::vector<int32_t> { 3, 3, 3 }));
    EXPECT_EQ(testing_support::ReadFile(Dest() + "/media/deep/menu.png"), big);
    EXPECT_TRUE(fs::is_regular_file(Dest() + "/EMPTY.txt"));
    EXPECT_EQ(testing_support::ReadFile(Dest() + "/win/style.bin"), Content(999, 2));
    // Five blocks of the big file, one of the third, none for the empty one.
    EXPECT_EQ(m_requests, 6);
    EXPECT_EQ(testing_support::ReadFile(ListPath()), "[]\n");
    EXPECT_NE(testing_support::ReadFile(StatePath()).find("\"PkgMode\" : 0"), std::string::npos);
}

TEST_F(FileTransferTest, NamesLeadingOutOfThePackageFolderAreNeitherWrittenNorDeleted)
{
    fs::create_directories(Dest());
    std::ofstream(Outside() + "/victim.txt") << "keep";
    fs::create_symlink(Outside(), Dest() + "/out");
    fs::create_symlink(Outside() + "/victim.txt", Dest() + "/victim-link");
    Boot();
    const std::string hostile[] = { "../../../../outside/victim.txt",
                                    "/etc/hostname",
                                    "sub/../../x.txt",
                                    "out/victim.txt",
                                    "victim-link",
                                    "..\\..\\x.txt",
                                    "" };
    std::vector<CPackageFileEntry> entries;
    for (const std::string& name : hostile)
        entries.push_back(StoreFile(name, "evil"));
    entries.push_back(StoreFile("fine.txt", "good"));
    testing_support::LogCapture log;
    QueuePackage(entries, 2);
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    std::vector<int32_t> expected(std::size(hostile), CFileTransferPackage::kStatusMissing);
    expected.push_back(3);
    EXPECT_EQ(Statuses(*finished), expected);
    EXPECT_EQ(testing_support::ReadFile(Outside() + "/victim.txt"), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 1);
    EXPECT_TRUE(log.Has("Refusing file out/victim.txt"));
    EXPECT_EQ(m_requests, 1);

    // A cancel deleting every file of such a package leaves the outside alone too.
    QueuePackage({ StoreFile("out/victim.txt", "evil"), StoreFile("big.bin", Content(5000, 3)) }, 2);
    RunUntilReceived(Dest() + "/big.bin", 1000);
    auto cancel = std::make_unique<CAppBusPacket>();
    cancel->SetVerbResource("CANCEL", "/package");
    auto request = std::make_unique<CPackageRequest>();
    request->SetRequestSource("marketing");
    request->SetPackageKind(1);
    cancel->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(request));
    Send(std::move(cancel));
    m_manager->Step();
    EXPECT_FALSE(fs::exists(Dest() + "/big.bin"));
    EXPECT_EQ(testing_support::ReadFile(Outside() + "/victim.txt"), "keep");
}

// A size below 0 names no file: without an MD5 it would pass as a whole empty file, with one it would be fetched
// four times for nothing. It is refused as a file the store does not have, and the package goes on.
TEST_F(FileTransferTest, AnEntryWhoseSizeIsBelowZeroIsRefusedWithoutAFileOrARequest)
{
    Boot();
    CPackageFileEntry unchecked = StoreFile("unchecked.bin", Content(1500, 7));
    unchecked.size = -1;
    unchecked.md5.clear();
    CPackageFileEntry checked = StoreFile("checked.bin", Content(1500, 8));
    checked.size = -1500;
    testing_support::LogCapture log;
    QueuePackage({ unchecked, checked, StoreFile("fine.bin", "good") });
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished),
              (std::vector<int32_t> { CFileTransferPackage::kStatusMissing, CFileTransferPackage::kStatusMissing, 3 }));
    EXPECT_FALSE(fs::exists(Dest() + "/unchecked.bin"));
    EXPECT_FALSE(fs::exists(Dest() + "/checked.bin"));
    EXPECT_EQ(m_requests, 1);
    EXPECT_TRUE(log.Has("Refusing file unchecked.bin of the package for marketing: its size -1 is no size"));
}

TEST_F(FileTransferTest, FailedFilesAreFetchedAgainAfterAPauseThenGivenUp)
{
    struct Case {
        const char* name;
        size_t size;  // 2000: two blocks, 10: one
        std::vector<Answer> plan;
        int32_t status;
        int requests;
    };
    const Case cases[] = {
        { "md5-once", 2000, { Answer::Corrupt }, 3, 4 },
        { "md5-always", 2000, { Answer::Corrupt, Answer::Good, Answer::Corrupt, Answer::Good, Answer::Corrupt }, 4, 6 },
        { "unreadable-once", 10, { Answer::Unreadable }, 3, 2 },
        { "unreadable-always", 10, { Answer::Unreadable, Answer::Unreadable, Answer::Unreadable }, 5, 3 },
        { "missing", 10, { Answer::Missing }, 7, 1 },
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_requests = 0;
        m_plans[c.name] = c.plan;
        testing_support::LogCapture log;
        const auto started = std::chrono::steady_clock::now();
        QueuePackage({ StoreFile(c.name, Content(c.size, 4)) });
        const auto finished = RunToFinish();
        ASSERT_TRUE(finished);
        EXPECT_EQ(Statuses(*finished), std::vector<int32_t> { c.status });
        EXPECT_EQ(m_requests, c.requests);
        EXPECT_EQ(fs::exists(Dest() + "/" + c.name), c.status == 3);
        if (c.status == 4 || c.status == 5) {
            // Two pauses (20 and 40 ms) before it was given up.
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60));
            EXPECT_TRUE(log.Has("fetching it again in 40 ms"));
        }
    }
}

TEST_F(FileTransferTest, AnUnansweredBlockRequestIsAskedAgainFromTheAcceptedOffset)
{
    // The time stands still until the test moves it: a step slowed by a loaded disk cannot reach the time-out
    // before the block after the lost one is asked for.
    m_heldNow = std::chrono::steady_clock::now();
    m_now = [this] { return m_heldNow; };
    NewManager();
    Boot();
    m_plans["lost.bin"] = { Answer::Good, Answer::Lose, Answer::Good };
    const std::string content = Content(3500, 5);
    testing_support::LogCapture log;
    QueuePackage({ StoreFile("lost.bin", content) });
    ASSERT_TRUE(WaitFor([&] {
        StepAndServe();
        return m_requestedOffsets.size() >= 4;
    }));
    StepAndServe();
    EXPECT_FALSE(log.Has("asking again"));
    m_heldNow += std::chrono::milliseconds(100);
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished), std::vector<int32_t> { 3 });
    EXPECT_EQ(testing_support::ReadFile(Dest() + "/lost.bin"), content);
    EXPECT_TRUE(log.Has("asking again from offset 1000"));
    // The block after the lost one was rejected for its order; both are asked again.
    EXPECT_EQ(m_requestedOffsets, (std::vector<int32_t> { 0, 1000, 2000, 3000, 1000, 2000, 3000 }));
}

// Answers still coming are waited for, those of other channels count for nothing: a message still being received
// that grows may be one of the answers, whole messages of other channels are not. A repeat that brings the same
// answers twice (a slow link, nothing lost) doubles the wait for good, however many blocks come after; one that
// brings a lost answer brings the first wait back.
TEST_F(FileTransferTest, BlocksAreAskedAgainOnlyWhenTheirOwnAnswersStopAfterAWaitThatGrowsWhileRepeatsBringNothingNew)
{
    m_heldNow = std::chrono::steady_clock::now();
    m_now = [this] { return m_heldNow; };
    m_linkBytes = std::make_shared<CVOLM4ReceivedBytes>();
    m_longestAnswerWait = std::chrono::milliseconds(400);
    NewManager();
    Boot();
    const Answer hold = Answer::Hold;
    const Answer lose = Answer::Lose;
    const Answer good = Answer::Good;
    m_plans["slow.bin"] = { hold, hold, hold, hold, hold, hold, hold, hold, hold, hold, hold, hold,
                            lose, good, good, good, good, good, good, lose, good, good, good };
    const std::string content = Content(12000, 6);
    testing_support::LogCapture log;
    QueuePackage({ StoreFile("slow.bin", content) });
    ASSERT_TRUE(WaitFor([&] {
        StepAndServe();
        return m_requests >= 3;
    }));
    // The time moves on by ms while the link receives: the part of a message not yet whole, and the total.
    const auto advance = [&](int ms, uint64_t partial = 0, uint64_t total = 0) {
        m_heldNow += std::chrono::milliseconds(ms);
        m_linkBytes->partial = partial;
        m_linkBytes->total += total;
        StepAndServe();
        StepAndServe();
        return m_requests;
    };
    const auto release = [&] {
        ReleaseHeld();
        StepAndServe();
        StepAndServe();
        return m_requests;
    };
    // 30 bytes of a message still coming in 100 ms: the answers may be on their way.
    EXPECT_EQ(advance(100, 30, 30), 3);
    // 500 bytes of whole messages of other channels: nothing of these answers.
    EXPECT_EQ(advance(100, 0, 500), 6);
    // The answers and the repeat's come: the next three are asked for. The repeat brought nothing new, and the
    // wait stays doubled after the blocks it took.
    EXPECT_EQ(release(), 9);
    EXPECT_EQ(advance(100), 9);
    EXPECT_EQ(advance(100), 12);
    // Again, with the wait doubled once more (400 ms); an answer is lost at the store this time, the two after it
    // come out of order.
    EXPECT_EQ(release(), 15);
    EXPECT_EQ(advance(200), 15);
    // The repeat brings the lost answer and the two after it, and the next three are asked for. The first of them
    // came once: the repeat was needed, and the first wait is back for the next lost answer.
    EXPECT_EQ(advance(200), 21);
    EXPECT_EQ(advance(0), 21);
    EXPECT_EQ(advance(100), 23);
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished), std::vector<int32_t> { 3 });
    EXPECT_EQ(testing_support::ReadFile(Dest() + "/slow.bin"), content);
    EXPECT_EQ(m_requestedOffsets,
              (std::vector<int32_t> { 0,    1000, 2000, 0,    1000, 2000, 3000, 4000,  5000,  3000,  4000, 5000,
                                      6000, 7000, 8000, 6000, 7000, 8000, 9000, 10000, 11000, 10000, 11000 }));
    const std::string text = log.Text();
    int repeats = 0;
    for (size_t at = text.find("; asking again from offset"); at != std::string::npos;
         at = text.find("; asking again from offset", at + 1))
        ++repeats;
    EXPECT_EQ(repeats, 4);
}

// A repeat of a file's last blocks has no later block of the file to be judged by. Once the file is whole it counts
// as one that brought a lost answer, and the next file's first wait is the first one; when its answers come again
// behind it (nothing was lost: they were slow) it counts as one that brought nothing new after all.
TEST_F(FileTransferTest, ARepeatOfAFilesLastBlocksIsJudgedOnceTheFileIsWholeAndByAnswersThatComeTwiceAfter)
{
    m_heldNow = std::chrono::steady_clock::now();
    m_now = [this] { return m_heldNow; };
    m_longestAnswerWait = std::chrono::milliseconds(800);
    NewManager();
    Boot();
    // a.bin's answers are slow: its repeat's come first, its own after the file is whole. b.bin loses its first
    // answer, c.bin its last.
    m_plans["a.bin"] = { Answer::Hold, Answer::Hold };
    m_plans["b.bin"] = { Answer::Lose };
    m_plans["c.bin"] = { Answer::Good, Answer::Lose };
    const std::vector<std::string> names { "a.bin", "b.bin", "c.bin" };
    std::vector<CPackageFileEntry> entries;
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back(StoreFile(names[i], Content(2000, static_cast<int>(i))));
    testing_support::LogCapture log;
    QueuePackage(entries);
    const auto requestsReach = [&](int count) {
        return WaitFor([&] {
            StepAndServe();
            return m_requests >= count;
        });
    };
    const auto advance = [&](int ms) {
        m_heldNow += std::chrono::milliseconds(ms);
        StepAndServe();
        StepAndServe();
        return m_requests;
    };
    ASSERT_TRUE(requestsReach(2));
    // a.bin asked again, whole from the repeat's answers; b.bin's two asked for.
    EXPECT_EQ(advance(100), 4);
    ASSERT_TRUE(requestsReach(6));
    // a.bin's own answers come now: its repeat brought nothing new, and b.bin's loss waits the doubled wait.
    ReleaseHeld();
    EXPECT_EQ(advance(0), 6);
    EXPECT_EQ(advance(100), 6);
    EXPECT_EQ(advance(100), 8);
    // b.bin's repeat brought its lost answer: c.bin's loss of its last answer waits the first wait.
    ASSERT_TRUE(requestsReach(10));
    EXPECT_EQ(advance(0), 10);
    EXPECT_EQ(advance(100), 11);
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished), (std::vector<int32_t> { 3, 3, 3 }));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(testing_support::ReadFile(Dest() + "/" + names[i]), Content(2000, static_cast<int>(i)));
    EXPECT_EQ(m_requestedOffsets, (std::vector<int32_t> { 0, 1000, 0, 1000, 0, 1000, 0, 1000, 0, 1000, 1000 }));
}

TEST_F(FileTransferTest, ARestartKeepsDropsOrDeletesThePackageByItsPersistence)
{
    for (int persistence : { 0, 1, 2 }) {
        SCOPED_TRACE(persistence);
        m_manager.reset();
        fs::remove_all(Root());
        fs::create_directories(Root());
        NewManager();
        Boot();
        const std::string content = Content(6000, 6);
        QueuePackage({ StoreFile("done.txt", "first"), StoreFile("part/big.bin", content) }, persistence);
        RunUntilReceived(Dest() + "/part/big.bin", 2000);
        // An append that outlived the saved position (as a kill between the two would leave).
        std::ofstream(Dest() + "/part/big.bin", std::ios::app) << "stale bytes";
        m_requestedOffsets.clear();
        Restart();
        if (persistence == 0) {
            const auto finished = RunToFinish();
            ASSERT_TRUE(finished);
            EXPECT_EQ(Statuses(*finished), (std::vector<int32_t> { 3, 3 }));
            EXPECT_EQ(testing_support::ReadFile(Dest() + "/part/big.bin"), content);
            ASSERT_FALSE(m_requestedOffsets.empty());
            EXPECT_GE(m_requestedOffsets.front(), 2000);
        } else {
            for (int i = 0; i < 5; ++i)
                StepAndServe();
            EXPECT_EQ(testing_support::ReadFile(ListPath()), "[]\n");
            EXPECT_FALSE(fs::exists(Dest() + "/part/big.bin"));
            EXPECT_EQ(fs::exists(Dest() + "/done.txt"), persistence == 1);
            EXPECT_EQ(fs::exists(Dest() + "/part"), persistence == 1);
            EXPECT_TRUE(m_requestedOffsets.empty());
        }
    }
}

TEST_F(FileTransferTest, UnreadableStateFilesResetTheQueue)
{
    for (const char* text : { "{", "[{\"Entries\":5}]", "{}" }) {
        SCOPED_TRACE(text);
        fs::create_directories(Root() + "/data/stall/filetransfer");
        std::ofstream(ListPath()) << text;
        std::ofstream(StatePath()) << "{\"PkgMode\":4,\"CurrentFileIdx\":0}";
        testing_support::LogCapture log;
        Restart();
        EXPECT_TRUE(log.Has("Failed to load persistent Package List from file"));
        EXPECT_FALSE(fs::exists(ListPath()));
    }
    // A saved state naming folders outside the package: nothing outside goes.
    fs::create_directories(Outside() + "/keep");
    Json::Value list(Json::arrayValue);
    CFileTransferPackage package;
    package.SetDestinationFolder(Dest());
    package.SetPkgPersistence(2);
    package.AddEntry("../../../../../outside/keep/x", "r", 1, "", 1);
    list.append(package.ToJson());
    std::ofstream(ListPath()) << list.toStyledString();
    std::ofstream(StatePath()) << "{\"PkgMode\":4,\"DirectoriesCreated\":[\"" + Outside() + "/keep\",\"" + Dest() +
                                      "/../../../../../outside/keep\"]}";
    std::ofstream(Outside() + "/keep/x") << "x";
    Restart();
    EXPECT_TRUE(fs::exists(Outside() + "/keep/x"));
}

TEST_F(FileTransferTest, CancellingAQueuedPackageLeavesTheCurrentOneRunning)
{
    Boot();
    const std::string content = Content(3000, 7);
    QueuePackage({ StoreFile("a.bin", content) }, 0, "marketing");
    QueuePackage({ StoreFile("b.bin", "software file") }, 0, "software");
    RunUntilReceived(Dest() + "/a.bin", 1000);

    auto pending = std::make_unique<CAppBusPacket>();
    pending->SetVerbResource("GET", "/pending/package");
    pending->SetFrom("software");
    pending->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>("software"));
    Send(std::move(pending));
    auto cancel = std::make_unique<CAppBusPacket>();
    cancel->SetVerbResource("CANCEL", "/package");
    auto request = std::make_unique<CPackageRequest>();
    request->SetRequestSource("software");
    request->SetPackageKind(2);
    cancel->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(request));
    Send(std::move(cancel));
    m_manager->Step();
    auto answer = m_toDevice.Pop();
    ASSERT_TRUE(answer && answer->Matches("GET", "/pending/package"));
    EXPECT_TRUE(answer->GetSuccess());
    EXPECT_EQ(answer->GetDestination(), "software");
    ASSERT_NE(answer->GetPayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::Second), nullptr);

    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->GetPkgRequestSource(), "marketing");
    EXPECT_EQ(testing_support::ReadFile(Dest() + "/a.bin"), content);
    EXPECT_FALSE(fs::exists(Dest() + "/b.bin"));
    EXPECT_EQ(testing_support::ReadFile(ListPath()), "[]\n");
}

TEST_F(FileTransferTest, TheStoreReadsOnlyFilesUnderTheRootFolder)
{
    Boot();
    const std::string content = Content(5000, 8);
    std::ofstream(Root() + "/logs.txt") << content;
    std::ofstream(Outside() + "/secret.txt") << "secret";
    fs::create_symlink(Outside() + "/secret.txt", Root() + "/link.txt");
    struct Case {
        std::string remote;
        int32_t offset;
        int32_t size;
        int32_t status;
        std::string bytes;
    };
    const Case cases[] = {
        { "\\" + Root().substr(1) + "\\logs.txt", 0, 1000, 1, content.substr(0, 1000) },
        { Root() + "/logs.txt", 4500, 1000, 2, content.substr(4500) },
        // A store asking for more than a block gets one block, not the whole file in memory.
        { Root() + "/logs.txt", 1000, 2147483647, 1, content.substr(1000, 1000) },
        { Outside() + "/secret.txt", 0, 6, 2, "" },
        { Root() + "/../outside/secret.txt", 0, 6, 2, "" },
        { Root() + "/link.txt", 0, 6, 2, "" },
        { Root() + "/missing.txt", 0, 6, 2, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        auto block = std::make_unique<CVOLM4_FileBlock>();
        block->SetRemoteName(c.remote);
        block->SetOffsetBytes(c.offset);
        block->SetSizeBytes(c.size);
        auto message = std::make_unique<CVOLM4_FileTransferMessage>();
        message->SetType("RQST");
        message->SetFor("BLOCK");
        message->SetFileBlock(std::move(block));
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", "channel/data");
        packet->SetType("DATA");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
        ASSERT_TRUE(m_fromChannel.Push(packet));
        m_manager->Step();
        auto answer = m_toChannel.Pop();
        ASSERT_TRUE(answer);
        const auto* reply = answer->GetPayload<CVOLM4_FileTransferMessage>(CAppBusPacket::PayloadIndex::First);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->GetType(), "RESP");
        EXPECT_EQ(reply->GetStatus(), c.status);
        const std::vector<uint8_t>* bytes = reply->GetFileBlock()->GetBytes();
        EXPECT_EQ(bytes ? std::string(bytes->begin(), bytes->end()) : std::string(), c.bytes);
        EXPECT_EQ(reply->GetFileBlock()->GetSizeBytes(), static_cast<int32_t>(c.bytes.size()));
    }
}

// Too little room is told as such, and the package is not complete; too many files end it as missing would.
TEST_F(FileTransferTest, APackageThatWouldLeaveTooLittleRoomOrHasTooManyFilesIsRefused)
{
    const uint64_t margin = CFileTransferManager::kFreeSpaceMarginBytes;
    struct Case {
        const char* name;
        uint64_t free;
        size_t entries;
        bool refused;
        int32_t status;
        const char* ending;
    };
    const Case cases[] = {
        { "fits", margin + 20000, 2, false, 3, "complete!" },
        { "its files together leave too little room", margin + 7000, 2, true, CFileTransferPackage::kStatusNoRoom,
          "stopped: no room on the disk" },
        { "too many files", margin + 20000, CFileTransferManager::kMaxPackageEntries + 1, true,
          CFileTransferPackage::kStatusMissing, "complete!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_freeBytes = [&c](const std::string&) { return std::optional<uint64_t>(c.free); };
        Restart();
        fs::remove_all(Dest());
        m_requests = 0;
        std::vector<CPackageFileEntry> entries { StoreFile("a.bin", Content(5000, 1)),
                                                 StoreFile("b.bin", Content(5000, 2)) };
        while (entries.size() < c.entries)
            entries.push_back(StoreFile("empty" + std::to_string(entries.size()), ""));
        testing_support::LogCapture log;
        QueuePackage(entries);
        const auto finished = RunToFinish();
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->GetEntry(0)->status, c.status);
        EXPECT_EQ(finished->GetEntry(finished->GetEntryCount() - 1)->status, c.status);
        EXPECT_EQ(m_requests, c.refused ? 0 : 10);
        EXPECT_EQ(fs::exists(Dest() + "/a.bin"), !c.refused);
        EXPECT_EQ(log.Has("Refusing package for marketing"), c.refused);
        EXPECT_TRUE(log.Has("Package transfer for marketing to " + Dest() + " " + c.ending));
        EXPECT_EQ(log.Has("complete!"), std::string(c.ending) == "complete!");
    }
}

// The disk fills in the middle of a file: the files done stay, the one cut short is deleted, and the package goes
// back at once with the rest refused for want of room, not fetched again here nor blamed on the store.
TEST_F(FileTransferTest, AFileTheDiskHasNoRoomForHandsThePackageBackRefusedForWantOfRoom)
{
    fs::create_directories(Dest());
    testing_support::RunOnSmallDisk(Dest(), "1m", [&] {
        m_freeBytes = [](const std::string&) { return std::optional<uint64_t>(1ull << 40); };
        g_pConfiguration->SetInt("FileTransfer", "BlockSizeBytes", 65536, "Test");
        Restart();
        testing_support::LogCapture log;
        QueuePackage({ StoreFile("small.bin", Content(5000, 1)), StoreFile("large.bin", Content(3 << 20, 2)),
                       StoreFile("after.bin", Content(5000, 3)) });
        const auto finished = RunToFinish();
        ASSERT_TRUE(finished);
        const int32_t noRoom = CFileTransferPackage::kStatusNoRoom;
        EXPECT_EQ(Statuses(*finished), (std::vector<int32_t> { 3, noRoom, noRoom }));
        EXPECT_EQ(Content(5000, 1), testing_support::ReadFile(Dest() + "/small.bin"));
        EXPECT_FALSE(fs::exists(Dest() + "/large.bin"));
        EXPECT_FALSE(fs::exists(Dest() + "/after.bin"));
        EXPECT_TRUE(log.Has("Unable to write block for file large.bin (error 28)"));
        EXPECT_TRUE(log.Has("stopped: no room on the disk"));
        EXPECT_FALSE(log.Has("fetching it again"));
        EXPECT_FALSE(log.Has("Package transfer for marketing to " + Dest() + " complete!"));
    });
}

TEST_F(FileTransferTest, ABlockAnswerLongerThanAskedIsNotWritten)
{
    Boot();
    const std::string content = Content(2500, 9);
    // The store answers the last block with far more than the file's announced size.
    m_oversize["tail.bin"] = 3 * 1024 * 1024;
    testing_support::LogCapture log;
    QueuePackage({ CPackageFileEntry("tail.bin", "remote/tail.bin", 2500, "", 0) });
    m_store["remote/tail.bin"] = content;
    // A 3 MiB answer is made and read under the sanitizers: on a busy machine that alone can take seconds.
    const auto finished = RunToFinish(std::chrono::seconds(60));
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished), (std::vector<int32_t> { CFileTransferPackage::kStatusUnreadable }));
    EXPECT_FALSE(fs::exists(Dest() + "/tail.bin"));
    EXPECT_TRUE(log.Has("longer than asked"));
}

// The store's file ends before the size its package names: the answers past its end carry no bytes. The file fails
// (fetched again as any failed file is) and the package behind it is fetched, a restart in the middle included.
TEST_F(FileTransferTest, AFileThatEndsBeforeItsSizeFailsAndThePackageBehindItIsFetched)
{
    // Nothing is lost here: no answer waits for a repeat.
    m_answerWait = m_longestAnswerWait = std::chrono::hours(1);
    NewManager();
    Boot();
    struct Case {
        const char* name;
        int32_t size;
        bool restart;
        int requests;  // -1: not counted
    };
    const Case cases[] = {
        // Three tries of 0, 1000, 2000 (500 bytes come) and then 2500, 3500, 4500 (nothing comes).
        { "past-the-end.bin", 5500, false, 18 },
        // The last block comes short and nothing is left asked for: 2500 is asked for one byte.
        { "one-byte-past.bin", 2501, false, 12 },
        { "restarted.bin", 5500, true, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_requests = 0;
        testing_support::LogCapture log;
        CPackageFileEntry entry = StoreFile(c.name, Content(2500, 3));
        entry.size = c.size;
        QueuePackage({ entry });
        QueuePackage({ StoreFile("behind.bin", Content(1500, 4)) }, 0, "software");
        if (c.restart) {
            RunUntilReceived(Dest() + "/" + c.name, 1000);
            Restart();
        }
        const auto failed = RunToFinish();
        ASSERT_TRUE(failed);
        EXPECT_EQ(Statuses(*failed), std::vector<int32_t> { CFileTransferPackage::kStatusUnreadable });
        EXPECT_FALSE(fs::exists(Dest() + "/" + c.name));
        EXPECT_TRUE(log.Has("came without bytes; the file ends before its size"));
        EXPECT_TRUE(log.Has("fetching it again in 40 ms"));
        if (c.requests >= 0) {
            EXPECT_EQ(m_requests, c.requests);
        }
        m_lastRequester = "software";
        const auto behind = RunToFinish();
        m_lastRequester = "marketing";
        ASSERT_TRUE(behind);
        EXPECT_EQ(Statuses(*behind), std::vector<int32_t> { 3 });
        EXPECT_EQ(testing_support::ReadFile(Dest() + "/behind.bin"), Content(1500, 4));
    }
}

// A store that answers less than a block asks for: the rest is asked for from where each answer ended, at once.
TEST_F(FileTransferTest, AShortAnswerIsFollowedByRequestsFromWhereItEnded)
{
    m_answerWait = m_longestAnswerWait = std::chrono::hours(1);
    NewManager();
    Boot();
    m_answerCap["capped.bin"] = 600;
    const std::string content = Content(2500, 5);
    QueuePackage({ StoreFile("capped.bin", content) });
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished), std::vector<int32_t> { 3 });
    EXPECT_EQ(testing_support::ReadFile(Dest() + "/capped.bin"), content);
    // The requests after each short answer were for the wrong offsets: their answers are dropped.
    EXPECT_EQ(m_requestedOffsets, (std::vector<int32_t> { 0, 1000, 2000, 600, 1600, 1200, 2200, 1800, 2400 }));
}

// A store that never answers a file's blocks usefully (it loses them, or answers with a status nobody knows): after
// its repeats the file fails, is not fetched again here, and the package behind it is fetched.
TEST_F(FileTransferTest, AFileWhoseBlocksNeverComeFailsAfterItsRepeatsAndThePackageBehindItIsFetched)
{
    m_heldNow = std::chrono::steady_clock::now();
    m_now = [this] { return m_heldNow; };
    m_clockStep = m_longestAnswerWait;
    NewManager();
    Boot();
    for (const auto& [name, answer] : { std::pair { "lost.bin", Answer::Lose }, { "unknown.bin", Answer::Invalid } }) {
        SCOPED_TRACE(name);
        m_requests = 0;
        m_plans[name] = std::vector<Answer>(100, answer);
        testing_support::LogCapture log;
        QueuePackage({ StoreFile(name, Content(2500, 6)) });
        QueuePackage({ StoreFile("next.bin", "next") }, 0, "software");
        const auto failed = RunToFinish();
        ASSERT_TRUE(failed);
        EXPECT_EQ(Statuses(*failed), std::vector<int32_t> { CFileTransferPackage::kStatusUnreadable });
        // The first three requests and five repeats of them.
        EXPECT_EQ(m_requests, 3 * (1 + CFileTransferManager::kMostRepeatsWithoutABlock));
        EXPECT_TRUE(log.Has(std::string("No block of file ") + name + " came after 5 repeats"));
        EXPECT_FALSE(log.Has("fetching it again"));
        EXPECT_FALSE(fs::exists(Dest() + "/" + name));
        m_lastRequester = "software";
        const auto next = RunToFinish();
        m_lastRequester = "marketing";
        ASSERT_TRUE(next);
        EXPECT_EQ(Statuses(*next), std::vector<int32_t> { 3 });
    }
}

// What a store sets for the transfer, read at boot and again on "/reload/config": a value past either end of its
// range is held to that end with a Warning, a value inside it applies as it stands.
TEST_F(FileTransferTest, TuningValuesAreHeldToTheRangeInWhichTransfersGoOn)
{
    m_freeBytes = [](const std::string&) { return std::optional<uint64_t>(1ull << 40); };
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        int value;
        int inFlight;
        int blockBytes;
    };
    const Case cases[] = {
        { "BlocksInFlight", 0, 1, 1000 },          { "BlocksInFlight", -1, 1, 1000 },
        { "BlocksInFlight", least, 1, 1000 },      { "BlocksInFlight", 1, 1, 1000 },
        { "BlocksInFlight", 5, 5, 1000 },          { "BlocksInFlight", 64, 64, 1000 },
        { "BlocksInFlight", 65, 64, 1000 },        { "BlocksInFlight", most, 64, 1000 },
        { "BlockSizeBytes", 0, 3, 128 },           { "BlockSizeBytes", -1, 3, 128 },
        { "BlockSizeBytes", 127, 3, 128 },         { "BlockSizeBytes", 128, 3, 128 },
        { "BlockSizeBytes", 1 << 20, 3, 1 << 20 }, { "BlockSizeBytes", (1 << 20) + 1, 3, 1 << 20 },
        { "BlockSizeBytes", most, 3, 1 << 20 },
    };
    for (const bool reloaded : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value) + (reloaded ? " reloaded" : " at boot"));
            m_manager.reset();
            fs::remove_all(Root() + "/data");
            g_pConfiguration->SetInt("FileTransfer", "BlockSizeBytes", 1000, "Test");
            g_pConfiguration->SetInt("FileTransfer", "BlocksInFlight", 3, "Test");
            testing_support::LogCapture log;
            if (!reloaded)
                g_pConfiguration->SetInt("FileTransfer", c.name, c.value, "Test");
            NewManager();
            Boot();
            if (reloaded) {
                g_pConfiguration->SetInt("FileTransfer", c.name, c.value, "Test");
                SendDevice("POST", "/reload/config");
            }
            QueuePackage({ CPackageFileEntry("big.bin", "remote/big.bin", 100 << 20, "", 0) });
            for (int i = 0; i < 4; ++i)
                m_manager->Step();
            std::vector<int32_t> sizes;
            while (std::unique_ptr<CAppBusPacket> packet = m_toChannel.Pop())
                sizes.push_back(packet->GetPayload<CVOLM4_FileTransferMessage>(CAppBusPacket::PayloadIndex::First)
                                    ->GetFileBlock()
                                    ->GetSizeBytes());
            EXPECT_EQ(sizes, std::vector<int32_t>(static_cast<size_t>(c.inFlight), c.blockBytes));
            const bool inFlight = std::string(c.name) == "BlocksInFlight";
            const int held = inFlight ? c.inFlight : c.blockBytes;
            EXPECT_EQ(log.Has("| Setting FileTransfer." + std::string(c.name) + " of " + std::to_string(c.value) +
                              " lies outside " + (inFlight ? "1 to 64" : "128 to 1048576") + "; " +
                              std::to_string(held) + " is used"),
                      held != c.value)
                << log.Text();
        }
    }
}

// A smaller block size read again in the middle of a file applies to the requests after it; the answers to those
// asked before it are still taken whole.
TEST_F(FileTransferTest, ABlockSizeReadAgainMidFileAppliesWithoutFailingTheAnswersAskedBefore)
{
    m_answerWait = m_longestAnswerWait = std::chrono::hours(1);
    NewManager();
    Boot();
    m_plans["resized.bin"] = { Answer::Hold, Answer::Hold, Answer::Hold };
    const std::string content = Content(5000, 7);
    testing_support::LogCapture log;
    QueuePackage({ StoreFile("resized.bin", content) });
    ASSERT_TRUE(WaitFor([&] {
        StepAndServe();
        return m_requests >= 3;
    }));
    g_pConfiguration->SetInt("FileTransfer", "BlockSizeBytes", 400, "Test");
    SendDevice("POST", "/reload/config");
    StepAndServe();
    ReleaseHeld();
    const auto finished = RunToFinish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Statuses(*finished), std::vector<int32_t> { 3 });
    EXPECT_EQ(testing_support::ReadFile(Dest() + "/resized.bin"), content);
    EXPECT_FALSE(log.Has("longer than asked"));
    EXPECT_EQ(m_requestedOffsets, (std::vector<int32_t> { 0, 1000, 2000, 3000, 3400, 3800, 4200, 4600 }));
}

}  // namespace
