#pragma once

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/core/LKNotification.h"

#include <string>
#include <vector>

// Items and controllers that write every lifecycle and input call into one shared journal.
using Journal = std::vector<std::string>;

class RecordingItem : public Core::CLKItem {
public:
    explicit RecordingItem(Journal* journal = nullptr, bool handles = false)
        : m_journal(journal)
        , m_handles(handles)
    {}

    void Layout() override
    {
        Note("Layout");
        Core::CLKItem::Layout();
    }
    void Invalidate() override
    {
        // Counted instead of journalled, so repeated invalidations do not disturb exact journal
        // comparisons.
        ++invalidations;
        Core::CLKItem::Invalidate();
    }
    void OnVisibilityChanged() override
    {
        // The state is read before the base call, so the entry shows whether the item was already
        // invalidated when the change arrived.
        Note(IsInvalidated() ? "OnVisibilityChanged(invalidated)" : "OnVisibilityChanged");
        Core::CLKItem::OnVisibilityChanged();
    }
    void OnParentSet() override
    {
        Note("OnParentSet");
        Core::CLKItem::OnParentSet();
    }
    void OnParentCleared() override
    {
        Note("OnParentCleared");
        Core::CLKItem::OnParentCleared();
    }
    void OnAttached() override
    {
        Note("OnAttached");
        Core::CLKItem::OnAttached();
    }
    void OnDetached() override
    {
        Note("OnDetached");
        Core::CLKItem::OnDetached();
    }
    void OnKeyFocus() override
    {
        Note("OnKeyFocus");
        Core::CLKItem::OnKeyFocus();
    }
    void OnKeyFocusLost() override
    {
        Note("OnKeyFocusLost");
        Core::CLKItem::OnKeyFocusLost();
    }
    bool HandleEvent(const CLKInputEvent& event) override
    {
        Note("HandleEvent");
        // An item built with handles set claims the event and the base class is not asked;
        // otherwise the base class decides.
        return m_handles || Core::CLKItem::HandleEvent(event);
    }

    // Prefixes the entry with the item's id, as in "field:OnKeyFocus"; without a journal nothing
    // is recorded.
    void Note(const std::string& what)
    {
        if (m_journal) {
            m_journal->push_back(GetId() + ":" + what);
        }
    }

    int invalidations = 0;

private:
    Journal* m_journal;
    bool m_handles;
};

// Controller entries carry no id. The journal must not be null here, and it must still exist when
// the destructor writes its entry.
class RecordingController : public Core::CLKItemController {
public:
    explicit RecordingController(Journal* journal)
        : m_journal(journal)
    {}
    ~RecordingController() override { Note("~Controller"); }

    void RegisterProperties(CLKPropertyMap& properties) override
    {
        Note("RegisterProperties");
        properties.Add("level", CLKPropertyT<int>::NewForMember("level", &level));
        // Both property names are bound to the same integer.
        properties.Add("x", CLKPropertyT<int>::NewForMember("x", &level));
    }
    void DeclareEvents(bool declare) override { Note(declare ? "DeclareEvents(1)" : "DeclareEvents(0)"); }
    void Connect(bool connect) override { Note(connect ? "Connect(1)" : "Connect(0)"); }
    void CreateChildren() override { Note("CreateChildren"); }
    void OnAttached() override { Note("C.OnAttached"); }
    void OnDetached() override { Note("C.OnDetached"); }
    void OnShow() override { Note("OnShow"); }
    void OnHide() override { Note("OnHide"); }
    bool HandleEvent(const CLKInputEvent&) override
    {
        Note("C.HandleEvent");
        return handles;
    }

    int level = 0;
    bool handles = false;

private:
    void Note(const std::string& what) { m_journal->push_back(what); }
    Journal* m_journal;
};

// A new initialised item; the caller hands it to a parent.
inline RecordingItem* NewItem(Journal* journal = nullptr, bool handles = false)
{
    auto* item = new RecordingItem(journal, handles);
    item->Initialize();
    return item;
}

// Collects the notifications that reach the host through a graph's sink.
struct HostRecorder {
    // Copies the command and class before the notification can be deleted. The release call needs
    // the data field, so it has to come before the delete, which happens only for owned
    // notifications. Afterwards lastData is just an address to compare, not to read through.
    static void OnPost(void* receiver, CLKNotification* notification)
    {
        auto* self = static_cast<HostRecorder*>(receiver);
        self->posted.push_back(notification->command);
        self->lastData = notification->data;
        self->lastClass = notification->notificationClass;
        notification->release.Call(notification->data);
        if (notification->owned) {
            delete notification;
        }
    }
    // Records the command only; unlike OnPost it neither releases the data nor deletes the
    // notification.
    static void OnSend(void* receiver, CLKNotification* notification)
    {
        static_cast<HostRecorder*>(receiver)->sent.push_back(notification->command);
    }
    // Both delegates keep this recorder's address, so it must not move or die while the sink can
    // still call it.
    void Install(CLKNotificationSink& sink)
    {
        sink.postDelegate = { this, &OnPost };
        sink.sendDelegate = { this, &OnSend };
    }

    std::vector<std::string> posted;
    std::vector<std::string> sent;
    void* lastData = nullptr;
    std::string lastClass;
};
