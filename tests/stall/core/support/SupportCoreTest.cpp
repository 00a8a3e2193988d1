/*
 * Drives a support core step by step on a fake clock and checks what it sends to its stall device
 * and to the store. The fixture joins the core to four queues: a test pushes a packet into one,
 * steps the core and pops the answers from another. File requests go through Request, which
 * returns the first answer and keeps the rest in m_pending, where ReceiveFile begins. SetUp ends
 * with Boot, so a test starts with the core in Run mode and the boot answer already taken.
 */
#include "stall/core/support/SupportCore.h"

#include "data/volm4/VOLM4_SupportMessage.h"
#include "stall/StallConfig.h"
#include "utilities/Base64.h"
#include "utilities/JsonRead.h"
#include "utilities/configuration/ConfigWriter.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// The fake time in seconds. No test sets it back, so it carries over from one test to the next in
// the same process; tests rely on how far it moves, not on its value.
int64_t g_now = 1000;
int64_t FakeSeconds() { return g_now; }

// Gives the core the fake clock and makes Step public, so that the test decides when the core
// works and what time it sees.
class SteppedSupportCore : public CSupportCore {
public:
    SteppedSupportCore()
        : CSupportCore(&FakeSeconds)
    {}
    using CSupportCore::Step;
};

// Test bytes that include zeros. i * 7 alone would repeat every 256 bytes; i / 300 shifts the
// pattern, so bytes 0 and 256 are both 0 but byte 512 is 3584 + 1, cut to 1. That helps a
// comparison notice chunks that are swapped or repeated.
std::string Content(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 7 + i / 300);
    return text;
}

// A support core stepped by the test on a fake clock in a root folder of its own; the test is its stall
// device and the store.
class SupportCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConfigDefaults();
        // Set after the defaults are registered and before Initialize, so that the core starts
        // with the test's own folder.
        g_pConfiguration->SetString("App", "RootFolder", Root(), "Test");
        fs::create_directories(Root());
        m_core.Initialize();
        m_core.SetStallDeviceQueues(&m_toDevice, &m_fromDevice);
        m_core.SetChannelQueues(&m_toChannel, &m_fromChannel);
        Boot();
    }
    void TearDown() override { DeleteConfiguration(); }

    std::string Root() const { return m_dir.Str() + "root"; }

    // A failed ASSERT in this helper, as in the others, ends the helper and not the test that
    // called it; the failure is still recorded.
    void SendDevice(const char* resource)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", resource);
        ASSERT_TRUE(m_fromDevice.Push(packet));
    }

    // Gives the core up to five steps to reach Run, then takes the boot answer off the queue. Left
    // there, it would be the first thing a later m_toDevice.Pop() returns. Also used to start the
    // core again after a shutdown.
    void Boot()
    {
        SendDevice("/boot");
        for (int i = 0; i < 5 && m_core.GetMode() != ComponentMode::Run; ++i)
            m_core.Step();
        ASSERT_EQ(m_core.GetMode(), ComponentMode::Run);
        auto answer = m_toDevice.Pop();
        ASSERT_TRUE(answer && answer->Matches("POST", "/boot"));
    }

    void SendStore(const char* verb, const char* resource, const std::string& path = "")
    {
        auto message = std::make_unique<CVOLM4_SupportMessage>();
        message->SetRequest(verb, resource);
        message->SetFilePath(path);
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", "/channel/data");
        packet->SetType("DATA");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
        ASSERT_TRUE(m_fromChannel.Push(packet));
    }

    // A request as the store writes it, read as the support channel reads it.
    void SendStoreJson(const std::string& text)
    {
        // Going through the JSON text keeps differences that the setters of SendStore do not
        // express, such as a member that is absent, null or of the wrong kind.
        Json::Value json;
        ASSERT_TRUE(ParseJsonText(text, json)) << text;
        auto message = std::make_unique<CVOLM4_SupportMessage>();
        ASSERT_TRUE(message->FromJson(json)) << text;
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", "/channel/data");
        packet->SetType("DATA");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
        ASSERT_TRUE(m_fromChannel.Push(packet));
    }

    // The messages sent to the store in one step.
    std::vector<std::unique_ptr<CVOLM4_SupportMessage>> StepAndTake()
    {
        m_core.Step();
        std::vector<std::unique_ptr<CVOLM4_SupportMessage>> sent;
        // Empties the queue, so anything left by steps taken outside this helper comes out here
        // too. Packets without a support message and "/wireless/info" messages are dropped, so
        // that tests can count exact answers.
        while (auto packet = m_toChannel.Pop()) {
            auto message = packet->TakePayload<CVOLM4_SupportMessage>(CAppBusPacket::PayloadIndex::First);
            if (message && message->GetResource() != "/wireless/info")
                sent.push_back(std::move(message));
        }
        return sent;
    }

    // Requests the file and takes the answer.
    std::unique_ptr<CVOLM4_SupportMessage> Request(const std::string& path)
    {
        SendStore("GET", "/stall/file", path);
        auto sent = StepAndTake();
        if (sent.empty())
            return nullptr;
        // The end of an empty file follows in the same step.
        for (size_t i = 1; i < sent.size(); ++i)
            m_pending.push_back(std::move(sent[i]));
        return std::move(sent.front());
    }

    // Receives the file being sent, a second per step, until its end: its bytes and the chunk count.
    std::pair<std::string, int> ReceiveFile()
    {
        std::string bytes;
        int chunks = 0;
        // Tick 0 reads what Request left in m_pending without stepping; each later tick steps the
        // core one second further on. For an empty file the end is already pending, so the result
        // is no bytes and 0 chunks. The limit of 100 ticks turns a transfer that never ends into a
        // failure instead of a hang.
        for (int tick = 0; tick < 100; ++tick, ++g_now) {
            auto sent = tick == 0 ? std::move(m_pending) : StepAndTake();
            m_pending.clear();
            for (const auto& message : sent) {
                if (message->GetResource() == "/stall/file/end")
                    return { bytes, chunks };
                EXPECT_EQ(message->GetResource(), "/stall/file/chunk");
                const std::string decoded = Base64Decode(message->GetChunk());
                // The length in the message counts the decoded bytes, not the Base64 text.
                EXPECT_EQ(static_cast<int32_t>(decoded.size()), message->GetChunkLength());
                bytes += decoded;
                ++chunks;
            }
        }
        ADD_FAILURE() << "no end of file";
        return { bytes, chunks };
    }

    // Members are destroyed in reverse order, so the core goes before the queues whose addresses
    // it holds, and the folder goes last.
    TempDir m_dir;
    CAppBusQueue m_fromDevice;
    CAppBusQueue m_toDevice;
    CAppBusQueue m_fromChannel;
    CAppBusQueue m_toChannel;
    SteppedSupportCore m_core;
    std::vector<std::unique_ptr<CVOLM4_SupportMessage>> m_pending;
};

TEST_F(SupportCoreTest, SendsTheFileOrItsCompressedTwinInChunksByteForByte)
{
    const std::string exact = Content(CSupportCore::kChunkBytes);
    const std::string longer = Content(CSupportCore::kChunkBytes * 2 + 5);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before it is requested.
    std::ofstream(Root() + "/exact.log", std::ios::binary) << exact;
    std::ofstream(Root() + "/plain.log", std::ios::binary) << "plain";
    std::ofstream(Root() + "/plain.log.gz", std::ios::binary) << longer;
    std::ofstream(Root() + "/only-plain.log", std::ios::binary) << "only plain";
    std::ofstream(Root() + "/empty.log", std::ios::binary) << "";
    struct Case {
        const char* path;
        bool gzipped;
        std::string bytes;
        int chunks;
    };
    // A file of exactly one chunk brings no empty chunk after it. plain.log has a .gz beside it,
    // so the .gz is sent as it is stored: 2 * kChunkBytes + 5 bytes make two full chunks and one
    // of 5. The third path names a .gz that does not exist and gets the plain file, its leading
    // backslash accepted.
    const Case cases[] = {
        { "exact.log", false, exact, 1 },
        { "plain.log", true, longer, 3 },
        { "\\only-plain.log.gz", false, "only plain", 1 },
        { "empty.log", false, "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto answer = Request(c.path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetType(), "RESP");
        EXPECT_TRUE(answer->GetSuccess()) << answer->GetStatus();
        EXPECT_EQ(answer->GetGzipped(), c.gzipped);
        EXPECT_EQ(answer->GetFileSize(), static_cast<int32_t>(c.bytes.size()));
        const auto [bytes, chunks] = ReceiveFile();
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(chunks, c.chunks);
    }
}

TEST_F(SupportCoreTest, RefusesPathsOutsideTheRootAndRequestsWhileBusy)
{
    fs::create_directories(m_dir.Str() + "outside");
    std::ofstream(m_dir.Str() + "outside/secret.txt") << "secret";
    fs::create_symlink(m_dir.Str() + "outside", Root() + "/out");
    fs::create_symlink(m_dir.Str() + "outside/secret.txt", Root() + "/secret.txt");
    std::ofstream(Root() + "/big.log") << Content(CSupportCore::kChunkBytes * 2);
    // Two dots are refused even inside a name, as in a..b.txt. A link that leads out of the root,
    // whether a folder or a file, gets the same status as a missing file.
    const std::pair<const char*, const char*> cases[] = {
        { "../outside/secret.txt", "\"..\" is not allowed in the file path." },
        { "logs/a..b.txt", "\"..\" is not allowed in the file path." },
        { "out/secret.txt", "Stall could not open file for reading" },
        { "secret.txt", "Stall could not open file for reading" },
        { "missing.log", "Stall could not open file for reading" },
        { "", "Stall could not open file for reading" },
    };
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        const auto answer = Request(path);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->GetSuccess());
        EXPECT_EQ(answer->GetStatus(), status);
    }
    ASSERT_TRUE(Request("big.log")->GetSuccess());
    // The first transfer is still running, so this one is refused. Should the same step also send
    // a chunk, Request keeps it in m_pending and the count below includes it.
    const auto busy = Request("big.log");
    EXPECT_FALSE(busy->GetSuccess());
    EXPECT_EQ(busy->GetStatus(), "Stall is not ready to send the file");
    // Both chunks still arrive: the refused request neither stops nor restarts the running
    // transfer.
    EXPECT_EQ(ReceiveFile().second, 2);
}

TEST_F(SupportCoreTest, CancelAnswersOnlyARunningTransfer)
{
    // Three chunks, so that some of the file is still unsent when the cancel arrives.
    std::ofstream(Root() + "/big.log") << Content(CSupportCore::kChunkBytes * 3);
    testing_support::LogCapture log;
    SendStore("CANCEL", "/stall/file");
    EXPECT_TRUE(StepAndTake().empty());
    EXPECT_TRUE(log.Has("Received cancel stall file request but not currently sending"));

    ASSERT_TRUE(Request("big.log")->GetSuccess());
    ++g_now;
    EXPECT_EQ(StepAndTake().size(), 1u);
    SendStore("CANCEL", "/stall/file");
    const auto sent = StepAndTake();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->GetType(), "RESP");
    EXPECT_EQ(sent[0]->GetResource(), "/stall/file");
    // Time enough for further chunks if the transfer were still alive; neither a chunk nor an end
    // may follow the cancel.
    g_now += 5;
    EXPECT_TRUE(StepAndTake().empty());
}

// Only what the next start reads whole replaces a configuration file: a set-up file overwritten with anything else
// (no object, a group that is no object, a set-up value of the wrong kind) would start the stall next time as a stall
// never set up. The store is not answered; the reload follows either way.
TEST_F(SupportCoreTest, AConfigUpdateTheNextStartWouldNotReadLeavesTheFileAsItWas)
{
    testing_support::LogCapture log;
    const std::string setupPath = Root() + "/conf/stall/setup-config.json";
    const std::string setup = R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12 } })";
    fs::create_directories(Root() + "/conf/stall");
    std::ofstream(setupPath) << setup;
    // Each first text is spliced in right after "SETUP", hence the leading comma; the empty one
    // leaves ConfigUpdate out and is refused like a null. One wrong value refuses the whole
    // update: StallNumber 5 beside a numeric StoreIP changes nothing.
    const std::pair<const char*, const char*> refused[] = {
        { "", "a JSON null; only an object replaces it" },
        { R"(, "ConfigUpdate": null)", "a JSON null; only an object replaces it" },
        { R"(, "ConfigUpdate": "{\"Setup\": {\"StallNumber\": 5}}")", "a JSON string; only an object replaces it" },
        { R"(, "ConfigUpdate": 0)", "a JSON integer; only an object replaces it" },
        { R"(, "ConfigUpdate": [1])", "a JSON array; only an object replaces it" },
        { R"(, "ConfigUpdate": true)", "a JSON boolean; only an object replaces it" },
        { R"(, "ConfigUpdate": { "Setup": { "StallNumber": "five" } })",
          "a JSON string as Setup.StallNumber; that setting takes a whole number" },
        { R"(, "ConfigUpdate": { "Setup": { "StallNumber": 1e20 } })",
          "a JSON real as Setup.StallNumber; that setting takes a whole number" },
        { R"(, "ConfigUpdate": { "Setup": { "StallNumber": 5.5 } })",
          "a JSON real as Setup.StallNumber; that setting takes a whole number" },
        { R"(, "ConfigUpdate": { "Setup": { "StallNumber": 5, "StoreIP": 2130706433 } })",
          "a JSON integer as Setup.StoreIP; that setting takes a text" },
        { R"(, "ConfigUpdate": { "Setup": "StallNumber=5" })",
          "a JSON string as group Setup; only an object is read as a group" },
        { R"(, "ConfigUpdate": { "Setup": [ 5 ] })", "a JSON array as group Setup; only an object is read as a group" },
    };
    const auto update = [&](const std::string& member) {
        SendStoreJson(R"({ "Type": "RQST", "Verb": "POST", "Resource": "/stall/update/config",
                           "Payloads": { "FileIdentifier": "SETUP")" +
                      member + " } }");
        EXPECT_TRUE(StepAndTake().empty());
        // Taken on every call, so that the reload of one update cannot pass for that of the next.
        const auto reload = m_toDevice.Pop();
        EXPECT_TRUE(reload && reload->Matches("POST", "/reload/config"));
    };
    for (const auto& [member, refusal] : refused) {
        SCOPED_TRACE(member);
        update(member);
        EXPECT_EQ(testing_support::ReadFile(setupPath), setup);
        EXPECT_TRUE(log.Has("| Refusing to replace config file " + setupPath + " with " + refusal + "\n"));
    }

    // A null setting does not refuse the update. The new object replaces the file whole and is not
    // merged into it: StoreNumber 12 from the old set-up is gone afterwards.
    Json::Value sound;
    sound["Setup"]["StallNumber"] = 5;
    sound["Setup"]["Note"] = Json::Value();
    update(R"(, "ConfigUpdate": { "Setup": { "StallNumber": 5, "Note": null } })");
    EXPECT_EQ(testing_support::ReadFile(setupPath), StyledJsonText(sound));
}

TEST_F(SupportCoreTest, AShutdownClosesTheFileBeingSent)
{
    std::ofstream(Root() + "/big.log") << Content(CSupportCore::kChunkBytes * 3);
    ASSERT_TRUE(Request("big.log")->GetSuccess());
    SendDevice("/shutdown");
    for (int i = 0; i < 5 && m_core.GetMode() != ComponentMode::Idle; ++i)
        m_core.Step();
    ASSERT_EQ(m_core.GetMode(), ComponentMode::Idle);
    // Takes the shutdown answer, which Boot would otherwise pop in place of the boot answer.
    ASSERT_TRUE(m_toDevice.Pop());
    // Lets time pass, so that a transfer that outlived the shutdown would have chunks due. They
    // would reach the channel queue ahead of the new answer, and Request would return one of them
    // first.
    g_now += 5;
    Boot();
    // Nothing left from the old transfer; a new request is served from the start.
    const auto answer = Request("big.log");
    EXPECT_TRUE(answer->GetSuccess()) << answer->GetStatus();
    // Comparing the whole content shows that sending began again at the first byte and did not go
    // on from the old position.
    EXPECT_EQ(ReceiveFile().first, Content(CSupportCore::kChunkBytes * 3));
}

}  // namespace
