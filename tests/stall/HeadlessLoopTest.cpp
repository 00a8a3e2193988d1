/*
 * Checks how the headless stall handles packets meant for its UI. Each test fills the
 * modules-to-UI queue, makes one call to ForwardHeadlessUIPackets, then reads what arrived on the
 * UI-to-modules queue. Each packet built here carries a payload that raises a shared counter when
 * destroyed, so the tests can tell a packet passed on from one dropped.
 */
#include "stall/StallApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A payload that tells when its packet has been deleted.
struct DeleteMarker {
    explicit DeleteMarker(int& counter)
        : deleted(counter)
    {
    }
    ~DeleteMarker() { ++deleted; }
    // Refers to the test's own int, so the count can still be read after the packet and its
    // payload are gone.
    int& deleted;
};

std::unique_ptr<CAppBusPacket> UIPacket(const std::string& verb, const std::string& resource, const std::string& to,
                                        int& deleted)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource(verb, resource);
    packet->SetTo(to);
    packet->SetFrom("Admin Module");
    packet->SetPayload(CAppBusPacket::PayloadIndex::Fourth, std::make_unique<DeleteMarker>(deleted));
    return packet;
}

TEST(HeadlessLoopTest, SendsShowShutdownBackToTheAdminModuleAndDeletesEveryOtherPacket)
{
    CAppBusQueue modulesToUI;
    CAppBusQueue uiToModules;
    int deleted = 0;
    struct Case {
        const char* verb;
        const char* resource;
        const char* to;
    };
    const Case cases[] = {
        { "POST", "/boot/message", "UIMgr" },
        { "SHOW", "/shutdown", "UI Mgr" },
        { "PUT", "/ui/layout", "UI Mgr|Admin" },
        // Only SHOW "/shutdown" is turned back, whatever its route holds behind the UI manager.
        { "SHOW", "/shutdown", "UI Mgr|Admin" },
        { "HIDE", "/shutdown", "UI Mgr" },
        { "SHOW", "/boot", "UI Mgr" },
    };
    for (const Case& c : cases) {
        std::unique_ptr<CAppBusPacket> packet = UIPacket(c.verb, c.resource, c.to, deleted);
        ASSERT_TRUE(modulesToUI.Push(packet));
    }

    StallApp::ForwardHeadlessUIPackets(modulesToUI, uiToModules);

    EXPECT_FALSE(modulesToUI.HasItems());
    // Six packets went in and two match SHOW "/shutdown", so four are gone by now.
    EXPECT_EQ(deleted, 4);
    // The leading "UI Mgr" gives way to the new route and the rest is kept: "UI Mgr|Admin" becomes
    // "Module Mgr|AdminModule|Admin". Order is that of pushing.
    const std::string expectedTo[] = { "Module Mgr|AdminModule", "Module Mgr|AdminModule|Admin" };
    for (const std::string& to : expectedTo) {
        std::unique_ptr<CAppBusPacket> forwarded = uiToModules.Pop();
        ASSERT_TRUE(forwarded);
        EXPECT_TRUE(forwarded->Matches("SHOW", "/shutdown"));
        EXPECT_EQ(forwarded->GetTo(), to);
        // UIPacket set "Admin Module", so this value shows that forwarding rewrites the sender.
        EXPECT_EQ(forwarded->GetFrom(), "Admin Mode");
        EXPECT_TRUE(forwarded->HasPayload(CAppBusPacket::PayloadIndex::Fourth)) << "the same packet goes on";
    }
    EXPECT_FALSE(uiToModules.HasItems());
    // Each forwarded packet died at the end of its loop pass, taking the count from 4 to 6.
    EXPECT_EQ(deleted, 6);
}

}  // namespace

namespace {

TEST(HeadlessLoopTest, AnswersMarketingDataAsTheRetailUIModeDoesOnceItShowsTheNewMarketing)
{
    CAppBusQueue modulesToUI;
    CAppBusQueue uiToModules;
    int deleted = 0;
    std::unique_ptr<CAppBusPacket> data = UIPacket("POST", "/marketing/data", "UI Mgr|Retail", deleted);
    ASSERT_TRUE(modulesToUI.Push(data));

    StallApp::ForwardHeadlessUIPackets(modulesToUI, uiToModules);

    // Already 1 before the answer is popped, so the answer is a different packet from the one
    // pushed.
    EXPECT_EQ(deleted, 1) << "the record is taken and dropped";
    std::unique_ptr<CAppBusPacket> answer = uiToModules.Pop();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->Matches("POST", "/marketing/updated"));
    EXPECT_EQ(answer->GetTo(), "ModuleMgr|RetailModule|RetailMktgDriver");
    EXPECT_EQ(answer->GetFrom(), "");
    EXPECT_FALSE(uiToModules.HasItems());
}

}  // namespace
