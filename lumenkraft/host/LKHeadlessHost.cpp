/*
 * Serves the notifications of items without a window, keeping the clipboard, caret, timers and
 * last menu as plain state. Connect hooks the host to a sink; sent notifications are served at
 * once, while posted ones wait until RunPosted. Both ways lead through ServeNotification, which
 * logs the command, runs it and releases the notification. Timers and menu choices do not happen
 * by themselves: the caller fires a timer by name and sets a choice before the menu opens.
 */
#include "lumenkraft/host/LKHeadlessHost.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKNotification.h"

namespace Commands = LKHostCommands;

CLKHeadlessHost::~CLKHeadlessHost()
{
    // Items torn down later must not reach a host that is gone.
    if (m_sink && m_sink->postDelegate.receiver == this) {
        m_sink->postDelegate = LKNotificationDelegate();
        m_sink->sendDelegate = LKNotificationDelegate();
    }
    // What was never served is released without being run.
    while (!m_posted.empty()) {
        CLKNotification* notification = m_posted.front();
        m_posted.pop_front();
        Release(notification);
    }
}

// The sink is remembered for the destructor, so it must outlive the host.
void CLKHeadlessHost::Connect(CLKNotificationSink& sink)
{
    m_sink = &sink;
    sink.postDelegate = LKNotificationDelegate { this, &CLKHeadlessHost::OnPost };
    sink.sendDelegate = LKNotificationDelegate { this, &CLKHeadlessHost::OnSend };
}

void CLKHeadlessHost::OnPost(void* receiver, CLKNotification* notification)
{
    auto* host = static_cast<CLKHeadlessHost*>(receiver);
    // A redraw request is released at once, as the window does; the caller draws when it likes.
    if (notification->command == Commands::kRedraw) {
        ++host->m_redraws;
        host->m_commands.push_back(notification->command);
        host->Release(notification);
        return;
    }
    host->m_posted.push_back(notification);
}

void CLKHeadlessHost::OnSend(void* receiver, CLKNotification* notification)
{
    static_cast<CLKHeadlessHost*>(receiver)->ServeNotification(notification);
}

// Each notification leaves the queue before it is served. Serving may post more; these join the
// back and are served and counted in the same run, so the loop ends only when nothing new arrives.
int CLKHeadlessHost::RunPosted()
{
    int served = 0;
    while (!m_posted.empty()) {
        CLKNotification* notification = m_posted.front();
        m_posted.pop_front();
        ServeNotification(notification);
        ++served;
    }
    return served;
}

void CLKHeadlessHost::ServeNotification(CLKNotification* notification)
{
    if (!notification) {
        return;
    }
    // Logged before serving, so a command comes ahead of those sent while it runs. One whose
    // sender is gone is logged and released but not run.
    m_commands.push_back(notification->command);
    if (!notification->IsSenderGone()) {
        Serve(notification);
    }
    Release(notification);
}

// The data goes first, because its release delegate lives in the notification. A notification that
// is not owned stays with its sender; an owned one must not be touched afterwards.
void CLKHeadlessHost::Release(CLKNotification* notification)
{
    if (notification->data) {
        notification->release.Call(notification->data);
    }
    if (notification->owned) {
        delete notification;
    }
}

// The command word alone decides what data is cast to, so a sender must pair each word with its
// record type. Without a measurer the measuring records stay as they were sent.
void CLKHeadlessHost::Serve(CLKNotification* notification)
{
    const CTString& command = notification->command;
    void* data = notification->data;
    if (command == Commands::kGetFontMetrics) {
        if (data && m_measurer) {
            auto* record = static_cast<LKFontMetricsRecord*>(data);
            m_measurer->MeasureFont(record->font, *record);
        }
    } else if (command == Commands::kGetTextExtent) {
        if (data && m_measurer) {
            auto* record = static_cast<LKTextExtentRecord*>(data);
            m_measurer->MeasureFont(record->font, record->metrics);
            // Built from the length, since the text need not be terminated; null text or a length
            // of 0 or less measures the empty string.
            const std::string text =
                record->text && record->length > 0 ? std::string(record->text, record->length) : std::string();
            const LKPoint size = m_measurer->MeasureText(record->font, text);
            record->width = size.x;
            record->height = size.y;
        }
    } else if (command == Commands::kGetCharABCWidths) {
        if (data && m_measurer) {
            m_measurer->MeasureABCWidth(*static_cast<LKABCWidthsRecord*>(data));
        }
    } else if (command == Commands::kGetDirectWriteMetrics) {
        if (data && m_measurer) {
            m_measurer->MeasureDirectWriteWidth(*static_cast<LKDirectWriteMetricsRecord*>(data));
        }
    } else if (command == Commands::kSetClipboard) {
        if (data) {
            const auto* record = static_cast<const LKClipboardRecord*>(data);
            if (record->type == LKClipboardRecord::kText) {
                SetClipboardText(record->text);
            } else {
                ClearClipboard();
            }
        }
    } else if (command == Commands::kGetClipboard) {
        auto* record = static_cast<LKClipboardRecord*>(data);
        // The sender asks by setting the type to text. With no text to give, only the type
        // changes, and the record's text stays as it was.
        if (record && record->type == LKClipboardRecord::kText) {
            if (m_clipboardHasText) {
                record->text = m_clipboard;
            } else {
                record->type = LKClipboardRecord::kNone;
            }
        }
    } else if (command == Commands::kGetClipboardType) {
        if (data) {
            static_cast<LKClipboardRecord*>(data)->type =
                m_clipboardHasText ? LKClipboardRecord::kText : LKClipboardRecord::kNone;
        }
    } else if (command == Commands::kShowCaret || command == Commands::kSetCaretPos) {
        PlaceCaret(*notification, command == Commands::kShowCaret);
    } else if (command == Commands::kHideCaret) {
        m_caret.shown = false;
    } else if (command == Commands::kShowMenu) {
        if (data) {
            ShowMenu(*static_cast<const LKMenuRecord*>(data));
        }
    } else if (command == Commands::kStartTimer) {
        if (data) {
            const auto* record = static_cast<const LKTimerRecord*>(data);
            // Starting a timer under a name already in use replaces its interval and callback.
            m_timers[record->name] = *record;
        }
    } else if (command == Commands::kKillTimer) {
        if (data) {
            m_timers.erase(static_cast<const LKTimerRecord*>(data)->name);
        }
    } else if (command == Commands::kRedraw) {
        ++m_redraws;
    } else if (command == "INVOKE") {
        // The event fires now, from the loop, with the copy of its argument the sender made.
        const auto* record = static_cast<const InvokeNotificationData*>(data);
        if (record && notification->sender) {
            notification->sender->FireEvent(record->eventName, LKEventArgument { record->data });
        }
    }
}

void CLKHeadlessHost::PlaceCaret(const CLKNotification& notification, bool show)
{
    const auto* record = static_cast<const LKCaretRecord*>(notification.data);
    if (!record) {
        return;
    }
    // A plain move leaves size and visibility alone, so moving a hidden caret does not show it.
    if (show) {
        m_caret.shown = true;
        m_caret.width = record->width;
        m_caret.height = record->height;
    }
    m_caret.position =
        notification.sender ? notification.sender->ToRootCoordinates(record->position) : record->position;
}

void CLKHeadlessHost::ShowMenu(const LKMenuRecord& menu)
{
    ++m_menus;
    m_lastMenu = menu;
    const int choice = m_menuChoice;
    // A choice serves one menu. It is cleared before the action runs, so a menu opened by that
    // action does not reuse it, and a choice set there is kept.
    m_menuChoice = -1;
    if (choice < 0) {
        return;
    }
    // Commands are numbered without the separators, as the window numbers its menu ids.
    int number = 0;
    for (const LKMenuEntry& entry : menu.entries) {
        if (entry.kind != LKMenuEntry::kCommand) {
            continue;
        }
        // For Cut, a separator and Paste, choice 1 is Paste, and its action is called with 1. A
        // disabled entry keeps its number but does not run; a number past the last command does
        // nothing.
        if (number == choice) {
            if (entry.enabled) {
                entry.action.Call(number);
            }
            return;
        }
        ++number;
    }
}

// Runs the callback at once, whatever the interval, and leaves the timer registered. Returns false
// for a name that is not running.
bool CLKHeadlessHost::FireTimer(const CTString& name)
{
    const auto found = m_timers.find(name);
    if (found == m_timers.end()) {
        return false;
    }
    // The callback may kill or restart the timer.
    const LKTimerCallback callback = found->second.callback;
    callback.Call();
    return true;
}

float CLKHeadlessHost::GetTimerInterval(const CTString& name) const
{
    const auto found = m_timers.find(name);
    // An unknown timer gives 0, the same as one started with interval 0.
    return found == m_timers.end() ? 0 : found->second.interval;
}

void CLKHeadlessHost::SetClipboardText(const CTString& text)
{
    // Kept apart from the text, so an empty string still counts as clipboard text.
    m_clipboardHasText = true;
    m_clipboard = text;
}

void CLKHeadlessHost::ClearClipboard()
{
    m_clipboardHasText = false;
    m_clipboard.clear();
}
