#pragma once

// A headless screen for input tests: the core package, a graph with a headless host and a fixed-width
// measurer, and synthetic pointer and key events in root coordinates.

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/core/LKResponderChain.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKPackageManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

// Every character 7 wide; line height = font size, descent 3, overhang 1.
class FixedWidthMeasurer : public ILKTextMeasurer {
public:
    static constexpr float kCharWidth = 7.0f;

    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override
    {
        metrics.lineHeight = font.size;
        metrics.descent = 3;
        metrics.overhang = 1;
        metrics.internalLeading = 2;
    }
    LKPoint MeasureText(const LKFont& font, const std::string& text) override
    {
        return LKPoint(kCharWidth * static_cast<float>(text.size()), font.size);
    }
};

class InputHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        CLKPackageManager& manager = GetPackageManager();
        manager.LoadPackage("Core", new CLKCorePackage);
        manager.PushPackage("Core");
        m_host.Connect(*m_graph.GetNotificationSink());
        m_host.SetTextMeasurer(&m_measurer);
        m_graph.SetSize(LKPoint(400, 300));
        m_root = new Core::CLKItem;
        m_root->Initialize();
        m_root->SetFrame(LKRect(0, 0, 400, 300));
        m_graph.AddRoot("screen", m_root);
    }
    void TearDown() override
    {
        // Posted records name their sender: serve them while the senders live.
        m_host.RunPosted();
        m_graph.RemoveRoot("screen");
        m_host.RunPosted();
        GetPackageManager().UnloadAll();
    }

    // A new item of a registered type, framed and added to the screen.
    template <typename Item = Core::CLKItem>
    Item* Add(const char* typeName, const char* id, const LKRect& frame)
    {
        auto* item = dynamic_cast<Item*>(GetPackageManager().CreateItem(typeName));
        EXPECT_TRUE(item) << typeName;
        if (item) {
            item->SetFrame(frame);
            m_root->AddChild(id, item);
        }
        return item;
    }

    bool Pointer(int kind, float x, float y, int flags, int clicks = 1, int wheel = 0)
    {
        LKPointerData data;
        data.kind = kind;
        data.position = LKPoint(x, y);
        data.flags = flags;
        data.clickCount = clicks;
        data.wheelDelta = wheel;
        return m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Pointer, &data));
    }
    bool Press(float x, float y, int modifiers = 0, int clicks = 1)
    {
        return Pointer(LKPointerData::PrimaryButton, x, y, LKPrimaryHeld | modifiers, clicks);
    }
    bool Release(float x, float y, int flags = 0) { return Pointer(LKPointerData::PrimaryButton, x, y, flags); }
    bool Move(float x, float y, int flags = 0) { return Pointer(LKPointerData::Move, x, y, flags); }
    bool Wheel(float x, float y, int notches) { return Pointer(LKPointerData::Wheel, x, y, 0, 1, notches); }
    bool Key(int virtualKey, int flags = 0)
    {
        LKKeyData data;
        data.kind = LKKeyData::KeyDown;
        data.virtualKey = virtualKey;
        data.flags = flags;
        return m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Keyboard, &data));
    }
    bool Character(int character, int flags = 0)
    {
        LKKeyData data;
        data.kind = LKKeyData::Character;
        data.character = character;
        data.flags = flags;
        return m_graph.DispatchEvent(CLKInputEvent(CLKInputEvent::Keyboard, &data));
    }
    void Type(const std::string& text)
    {
        for (char c : text) {
            Character(static_cast<unsigned char>(c));
        }
    }

    // Records every firing of an item's event as "id:event".
    void Watch(CLKBaseItem* item, const char* event)
    {
        LKEventDelegate handler;
        handler.method = [this, item, name = std::string(event)](CLKBaseItem*, const LKEventArgument& argument) {
            m_journal.push_back(item->GetId() + ":" + name);
            m_lastArgument = argument.data;
        };
        item->SetEventHandler(event, handler);
    }
    CLKBaseItem* Focus() const { return m_graph.GetResponderChain()->GetKeyFocus(); }

    FixedWidthMeasurer m_measurer;
    // The host lets go of the graph's notification sink when it goes, so it goes first.
    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    Core::CLKItem* m_root = nullptr;
    std::vector<std::string> m_journal;
    const void* m_lastArgument = nullptr;
};

}  // namespace testing_support
