#pragma once

#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/VOLM4_PackageMessage.h"
#include "stall/StallConfig.h"
#include "stall/core/marketing/MarketingManager.h"
#include "utilities/Md5.h"
#include "utilities/configuration/Configuration.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A marketing manager stepped by hand on the test's thread in a root folder of the test's own, with the
// test as its stall device, marketing channel and retail module. Its inbox clock is the test's.
class MarketingManagerFixture : public ::testing::Test {
protected:
    static constexpr const char* kPast = "2000-01-01 00:00:00.000";
    static constexpr const char* kFuture = "2999-01-01 00:00:00.000";

    static void SetUpTestSuite()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }

    void SetUp() override
    {
        s_clock = 1000;
        RegisterConfigDefaults();
        g_pConfiguration->SetString("App", "RootFolder", Root(), "Test");
        m_manager = std::make_unique<CMarketingManager>([] { return s_clock; });
        m_manager->SetStallDeviceQueues(&m_deviceOut, &m_deviceIn);
        m_manager->SetChannelQueues(&m_channelOut, &m_channelIn);
        m_manager->SetRetailModuleQueues(&m_retailOut, &m_retailIn);
        m_manager->Initialize();
    }

    void TearDown() override
    {
        m_manager->Cleanup();
        m_manager.reset();
        DeleteConfiguration();
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Data() const { return Root() + "/data/stall/marketing/"; }
    std::string Inbox() const { return Root() + "/inbox/stall/marketing/"; }

    static std::unique_ptr<CAppBusPacket> Packet(const char* verb, const char* resource)
    {
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource(verb, resource);
        packet->SetType("CMD");
        return packet;
    }
    static void Push(CAppBusQueue& queue, std::unique_ptr<CAppBusPacket> packet) { ASSERT_TRUE(queue.Push(packet)); }
    void Device(const char* resource, const char* verb = "POST") { Push(m_deviceIn, Packet(verb, resource)); }
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            m_manager->RunOneStep();
        }
    }
    static std::vector<std::unique_ptr<CAppBusPacket>> Take(CAppBusQueue& queue)
    {
        std::vector<std::unique_ptr<CAppBusPacket>> packets;
        while (auto packet = queue.Pop()) {
            packets.push_back(std::move(packet));
        }
        return packets;
    }
    // "VERB RESOURCE" of each packet the manager sent to the queue.
    static std::vector<std::string> Commands(CAppBusQueue& queue)
    {
        std::vector<std::string> commands;
        for (const auto& packet : Take(queue)) {
            commands.push_back(packet->GetVerb() + " " + packet->GetResource());
        }
        return commands;
    }

    void Boot()
    {
        Device("/boot");
        Step(2);
        ASSERT_EQ(m_manager->GetRunStateForTest(), CMarketingManager::RunState::RunLocalSinceBoot);
        ASSERT_EQ(Commands(m_deviceOut), std::vector<std::string> { "POST /boot" });
    }
    void GoOnline()
    {
        Device("/stall/online");
        Step();
    }

    // Campaign file with the media it lists, without MD5s: a listed file that exists counts as present. The cases
    // that check the media's content list MD5s of their own.
    void WriteCampaign(const std::string& folder, const std::string& name, const char* activation, const char* end,
                       const char* version = "5.6", const std::vector<std::string>& media = {}) const
    {
        Json::Value file;
        file["Header"]["DeploymentID"] = "id-" + name;
        file["Header"]["ActivationDate"] = activation;
        file["Header"]["EndDate"] = end;
        file["Campaign"]["Version"] = version;
        file["Distribution"]["MediaList"] = MediaList(media);
        m_dir.Write(Relative(folder) + "Campaigns/" + name + "/campaign.json", file.toStyledString());
    }
    void WriteCatalog(const std::string& folder, const std::string& name, const char* activation,
                      const std::vector<std::string>& media = {}) const
    {
        Json::Value file;
        file["Header"]["DeploymentID"] = "cat-" + name;
        file["Header"]["ActivationDate"] = activation;
        file["Distribution"]["MediaList"] = MediaList(media);
        m_dir.Write(Relative(folder) + "ProductCatalogs/" + name + "/productcatalog.json", file.toStyledString());
    }
    Json::Value MediaList(const std::vector<std::string>& media) const
    {
        Json::Value list(Json::arrayValue);
        for (const std::string& name : media) {
            Json::Value item;
            item["RelativeFileName"] = name;
            if (auto listed = m_listedContent.find(name); listed != m_listedContent.end()) {
                item["MD5"] = Md5Of(listed->second);
            }
            list.append(item);
        }
        return list;
    }
    static std::string Md5Of(const std::string& content)
    {
        CMD5 md5;
        md5.Update(content.data(), static_cast<unsigned>(content.size()));
        return md5.Finalize().HexDigest();
    }
    std::string Relative(const std::string& folder) const { return folder.substr(m_dir.Str().size()); }

    int32_t CampaignStatusOf(const std::string& name) const
    {
        for (const auto& entry : m_manager->GetSchedule().campaigns) {
            if (entry.name == name) {
                return entry.status;
            }
        }
        return -1;
    }
    int32_t CatalogStatusOf(const std::string& name) const
    {
        for (const auto& entry : m_manager->GetSchedule().catalogs) {
            if (entry.name == name) {
                return entry.status;
            }
        }
        return -1;
    }

    // A package message from the store through the marketing channel.
    void FromStore(const char* type, const char* what, std::unique_ptr<CFileTransferPackage> package)
    {
        auto message = std::make_unique<CVOLM4_PackageMessage>();
        message->SetType(type);
        message->SetFor(what);
        message->SetPackage(std::move(package));
        auto packet = Packet("POST", "channel/data");
        packet->SetType("DATA");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
        Push(m_channelIn, std::move(packet));
    }
    // The file transfer manager's answer: the package back with each entry's final Status.
    void TransferEnds(std::unique_ptr<CFileTransferPackage> package)
    {
        auto packet = Packet("GET", "/package");
        packet->SetType("RESP");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(package));
        Push(m_deviceIn, std::move(packet));
    }
    // Boots with campaign "c" of one picture and goes online: the package of the media the manager then asks the
    // store for, null (a failure added) when it asks for none.
    std::unique_ptr<CFileTransferPackage> BootAskingTheStoreForMedia()
    {
        WriteCampaign(Data(), "c", kPast, kFuture, "5.6", { "media/a.png" });
        Boot();
        GoOnline();
        Step();
        auto requests = Take(m_channelOut);
        const auto* asked = requests.size() == 2u
                                ? requests[1]->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First)
                                : nullptr;
        if (!asked || asked->GetFor() != "/mktg/media" || !asked->GetPackage()) {
            ADD_FAILURE() << "no media request among " << requests.size() << " requests";
            return nullptr;
        }
        return asked->GetPackage()->Clone();
    }
    // The package of the one "GET" "/package" the manager sent to the stall device.
    std::unique_ptr<CFileTransferPackage> TakeTransferRequest()
    {
        std::unique_ptr<CFileTransferPackage> found;
        for (auto& packet : Take(m_deviceOut)) {
            if (packet->Matches("GET", "/package")) {
                EXPECT_FALSE(found) << "more than one transfer started";
                found = packet->TakePayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First);
            }
        }
        return found;
    }
    void PassInboxPoll() { s_clock += 15; }
    // Steps a second at a time for that long, or until the first request: the simulated seconds at which media
    // were asked for, the package of the last request kept.
    std::vector<int64_t> MediaRequestTimes(int64_t seconds, bool untilAsked = false)
    {
        std::vector<int64_t> times;
        for (const int64_t end = s_clock + seconds; s_clock < end && !(untilAsked && !times.empty());) {
            ++s_clock;
            Step();
            for (auto& packet : Take(m_channelOut)) {
                auto* message = packet->GetPayload<CVOLM4_PackageMessage>(CAppBusPacket::PayloadIndex::First);
                if (message && message->GetFor() == "/mktg/media" && message->GetPackage()) {
                    times.push_back(s_clock);
                    m_lastAsked = message->GetPackage()->Clone();
                }
            }
        }
        return times;
    }

    static inline int64_t s_clock = 0;
    testing_support::TempDir m_dir;
    testing_support::LogCapture m_log { 0 };
    CAppBusQueue m_deviceIn;
    CAppBusQueue m_deviceOut;
    CAppBusQueue m_channelIn;
    CAppBusQueue m_channelOut;
    CAppBusQueue m_retailIn;
    CAppBusQueue m_retailOut;
    std::unique_ptr<CMarketingManager> m_manager;
    // Media the lists written from now on name with the MD5 of this content (name -> content).
    std::map<std::string, std::string> m_listedContent;
    // The package of the last media request MediaRequestTimes saw.
    std::unique_ptr<CFileTransferPackage> m_lastAsked;
};
