/*
 * Lets a controller act through its item: calls pass to the item and do nothing while there is
 * none. Deferred events take a longer path, in which InvokeEvent wraps the event name and its data
 * in a record and posts it through the item as an INVOKE notification. The record owns the data,
 * and the release delegate posted with it frees both.
 */
#include "lumenkraft/core/LKItemController.h"

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKNotification.h"

namespace Core {

namespace {

void ReleasePointerCopy(void* data) { delete static_cast<LKPointerData*>(data); }

// The first argument is the delegate's receiver, null for these records. The data goes first,
// since its deleter is stored in the record that is deleted after it.
void ReleaseInvokeRecord(void*, void* data)
{
    auto* record = static_cast<InvokeNotificationData*>(data);
    if (record && record->releaseData) {
        record->releaseData(record->data);
    }
    delete record;
}

}  // namespace

CLKBaseItem* CLKItemController::FindChild(const CTString& id) const { return m_item ? m_item->FindChild(id) : nullptr; }

CLKBaseItem* CLKItemController::FindItem(const CTString& path) const
{
    return m_item ? m_item->FindItem(path) : nullptr;
}

void CLKItemController::SetKeyFocus()
{
    if (m_item) {
        m_item->SetKeyFocus();
    }
}

void CLKItemController::ReleaseKeyFocus()
{
    if (m_item) {
        m_item->ReleaseKeyFocus();
    }
}

bool CLKItemController::HasKeyFocus() const { return m_item && m_item->HasKeyFocus(); }

void CLKItemController::CapturePointer(int flags)
{
    if (m_item) {
        m_item->CapturePointer(flags);
    }
}

void CLKItemController::DeclareEvent(const CTString& name)
{
    if (m_item) {
        m_item->DeclareEvent(name);
    }
}

void CLKItemController::FireEvent(const CTString& name)
{
    if (m_item) {
        m_item->FireEvent(name);
    }
}

void CLKItemController::ConnectEvent(const CTString& path, const CTString& name, void* receiver,
                                     LKEventDelegate::Callback callback)
{
    if (m_item) {
        m_item->ConnectEvent(path, name, receiver, callback);
    }
}

void CLKItemController::ConnectEvent(const CTString& path, const CTString& name, const LKEventDelegate& handler)
{
    if (m_item) {
        m_item->ConnectEvent(path, name, handler);
    }
}

void CLKItemController::DisconnectEvent(const CTString& path, const CTString& name)
{
    if (m_item) {
        m_item->DisconnectEvent(path, name);
    }
}

void CLKItemController::DisconnectOwnEvent(const CTString& name)
{
    if (m_item) {
        m_item->RemoveEvent(name);
    }
}

void CLKItemController::PostNotification(const CTString& command, const CTString& notificationClass, void* data,
                                         const LKReleaseDelegate& release)
{
    if (m_item) {
        m_item->PostNotification(command, notificationClass, data, release);
    } else {
        // Nobody else would free the data of a post that is dropped, so it is released here.
        release.Call(data);
    }
}

// There is no release delegate, so the data stays the caller's.
void CLKItemController::SendNotification(const CTString& command, const CTString& notificationClass, void* data)
{
    if (m_item) {
        m_item->SendNotification(command, notificationClass, data);
    }
}

void CLKItemController::Invalidate()
{
    if (m_item) {
        m_item->Invalidate();
    }
}

bool CLKItemController::HasEventHandler(const CTString& name) const { return m_item && m_item->HasEventHandler(name); }

void CLKItemController::InvokeEvent(const CTString& name, const void* pointerData)
{
    if (!HasEventHandler(name)) {
        return;
    }
    if (!pointerData) {
        // The third argument selects the general form, which then posts a record with neither data
        // nor deleter.
        InvokeEvent(name, nullptr, nullptr);
        return;
    }
    // The event is fired after this call returns, when the caller's pointer data may be gone, so
    // it carries a copy. The cast checks nothing: the source must really be an LKPointerData.
    InvokeEvent(name, new LKPointerData(*static_cast<const LKPointerData*>(pointerData)), &ReleasePointerCopy);
}

void CLKItemController::InvokeEvent(const CTString& name, void* data, void (*deleter)(void*))
{
    if (!HasEventHandler(name)) {
        // The data was handed over with the call, so it is freed even though no record is made.
        if (data && deleter) {
            deleter(data);
        }
        return;
    }
    auto* record = new InvokeNotificationData;
    record->eventName = name;
    record->data = data;
    record->releaseData = data ? deleter : nullptr;
    // HasEventHandler is true only with an item, so m_item is not null here.
    m_item->PostNotification("INVOKE", "InvokeNotificationData", record,
                             LKReleaseDelegate { nullptr, &ReleaseInvokeRecord });
}

}  // namespace Core
